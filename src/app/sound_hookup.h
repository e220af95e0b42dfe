#pragma once
// The game's sound for one run of the player: the sound list and the music files of the
// project, the audio device (a window's run) or the headless twin (only when the run's
// audio is written out with --audio-out), the sound log, and the WAV of the run.
#include <memory>

#include "app/player_options.h"

class IPlatform;
class cSoundSystem;

class cGameSoundRun {
 public:
  cGameSoundRun(IPlatform& platform, const PlayerOptions& options, bool headless);
  ~cGameSoundRun();
  // Headless with --audio-out: one game frame of samples after each frame.
  void AfterFrame();
  // Writes the --audio-out file; false (with a message) when it cannot.
  bool Finish();

 private:
  IPlatform& m_Platform;
  PlayerOptions m_Options;
  bool m_bCapture = false;
  std::unique_ptr<cSoundSystem> m_pSound;
  std::vector<int16_t> m_Captured;
};
