#pragma once
// The game's sound: the mixer on the platform's audio device, the sound effects and the
// music channel, and the sound log. Everything is asked for from the game thread; the
// requests of a frame reach the mixer together at the frame's end.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sound/mixer.h"
#include "sound/music.h"
#include "sound/sound_effects.h"

class IPlatform;
class cMidiSynth;

struct sSoundSetup {
  std::filesystem::path projectDir;
  bool device = true;       // open the platform's audio device
  int seLevel = 10;         // the option's sound-effect level 0..10
  bool musicOn = true;      // the option's music switch
  std::string soundFont;    // "" = the Debian General MIDI soundfont
  std::string soundLog;     // "" = no sound log
};

class cSoundSystem {
 public:
  // Opens the device (when asked and possible) and loads the sound list. Without a
  // device the game runs silent; requests are still written to the sound log.
  cSoundSystem(IPlatform* platform, const sSoundSetup& setup, const std::vector<sSoundEntry>& soundList);
  ~cSoundSystem();
  cSoundSystem(const cSoundSystem&) = delete;
  cSoundSystem& operator=(const cSoundSystem&) = delete;

  // The music database's file names, by entry number (entry 0 stands for none).
  void SetMusicFiles(std::vector<std::string> files) { m_MusicFiles = std::move(files); }
  // A sound-list entry.
  void PlaySound(int number);
  // A music change: slots 0 to 3 are the menu scenes' music, slot 4 the stage's;
  // `number` is the music database entry (0 stops).
  void ChangeMusic(int slot, int number, bool loop = true);
  // Plays a system music file (title: "bgm\Title.ogg", falling back to the .mid).
  void PlaySystemMusic(int slot);
  void StopMusic();
  // The stage music remembered by the last change of slot 4.
  int StageMusic() const { return m_nStageMusic; }

  // End of a game frame: the frame's requests go to the mixer together.
  void EndFrame();
  int64_t Frame() const { return m_nFrame; }

  bool HasDevice() const { return m_pMixer != nullptr; }
  cMixer* Mixer() { return m_pMixer.get(); }
  cSoundEffects& Effects() { return m_Effects; }
  cMusic& Music() { return m_Music; }

 private:
  void Log(const std::string& what);
  IPlatform* m_pPlatform;
  std::unique_ptr<cMixer> m_pMixer;
  cSoundEffects m_Effects;
  cMusic m_Music;
  bool m_bMusicOn;
  int m_nStageMusic = 0;
  std::vector<std::string> m_MusicFiles;
  int64_t m_nFrame = 0;
  std::ofstream m_Log;
};

// The process-wide sound system (null when none was made: tools, tests).
cSoundSystem* GameSound();
void SetGameSound(cSoundSystem* sound);

// The soundfont path: `--soundfont` wins, then the player's setting, then Debian's.
std::string ChooseSoundFont(const std::string& option, const std::string& setting);

// Whether set-up starts the stage's music N: when it differs from the music now playing,
// or, on a continuing start, also when the stage does not keep the music (K = 0).
bool StageStartsMusic(int n, int keep, bool continuing, int playing);
