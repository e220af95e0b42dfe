#pragma once
// The music channel: each music number has a file, Ogg Vorbis or a Standard MIDI File,
// told by its extension; only one kind sounds at a time. Files are read and prepared
// here, on the game thread; the mixer only renders what it is handed.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class cMixer;
class cMidiSynth;
class IMusicSource;

enum eMusicKind { MUSIC_UNDECIDED = 0, MUSIC_OGG = 1, MUSIC_MIDI = 2 };

// The five system music numbers: title, world map, challenge, option, stage.
constexpr int kSystemMusicCount = 5;
extern const char* const kSystemMusicOgg[kSystemMusicCount];
extern const char* const kSystemMusicMidi[kSystemMusicCount];

class cMusic {
 public:
  // `mixer` may be null (no device): every request then succeeds silently. The MIDI
  // synthesizer is made on first use by `makeSynth`.
  cMusic(cMixer* mixer, std::filesystem::path root, std::function<std::shared_ptr<cMidiSynth>()> makeSynth);
  ~cMusic();

  // Sets the music's names and kind from the file's extension; false when the file
  // name has none.
  bool SetMusicFile(int n, const std::string& path);
  // Plays music n on the channel; true when something plays. Without `force`, the music
  // already playing goes on where it is.
  bool PlayMusic(int channel, int n, bool loop, int stopMode, bool force);
  void StopMusic();

  int Current() const { return m_nCurrent; }
  int ChannelKind() const { return m_nChannelKind; }
  bool OggPlaying() const { return m_nOggChannel >= 0; }
  int Kind(int n) const;

 private:
  bool PlayOgg(const std::string& name, bool loop);
  bool PlayMidi(const std::string& name, bool loop);
  void EnsureSize(int n);

  cMixer* m_pMixer;
  std::filesystem::path m_Root;
  std::function<std::shared_ptr<cMidiSynth>()> m_MakeSynth;
  std::shared_ptr<cMidiSynth> m_pSynth;
  std::vector<std::string> m_OggNames, m_MidiNames;
  std::vector<int> m_Kinds;
  int m_nChannelKind = 0;
  int m_nOggChannel = -1;
  bool m_bMidiLoaded = false;  // a MIDI player exists (playing or paused)
  int m_nCurrent = -1;
};
