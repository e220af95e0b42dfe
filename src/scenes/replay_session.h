#pragma once
// Recording and playing back replays in the stage-play scene: the current and previous
// runs' logs with the play state each run started from, the replay being played, and
// F1/F2 saving into the player's "rpl4" folder.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/replay_file.h"
#include "engine/stage_desc.h"

class cStagePlay;

// One recorded run: its log, the play state and carried status it started from, the
// stage it played and the names a saved replay is called after.
struct sReplayTake {
  cReplayLog log;
  cPlayState state;
  sCarriedStatus carried;
  std::shared_ptr<const cStage> stage;
  std::string stagePath;
  std::array<int32_t, 3> naming{};
};

class cReplaySession {
 public:
  // --- recording (live play with the system data's replay switch on)
  // A run starts: the current take becomes the previous one and a new one begins with
  // the generator's seed and the play state as they are now. Only a stage started from a
  // world-map entry (the story) names its replays after the entry.
  void BeginRecordedRun(const cStagePlay& play, bool fromWorldMap = false);
  void RecordFrame(uint16_t dir, uint16_t buttons) { m_Current.log.AppendFrame(dir, buttons); }
  // A new stage scene begins: the recording starts afresh, so the first run of the
  // scene leaves no run before it to save.
  void ResetRecording() { m_Current = sReplayTake{}; }
  sReplayTake& Current() { return m_Current; }
  sReplayTake& Previous() { return m_Previous; }
  // Builds the file of a take (false: nothing recorded or no stage model to carry).
  bool MakeFile(const sReplayTake& take, cReplayFile& out) const;

  // --- F1/F2 saving, once per frame of the stage's screens. `which` is what the keys
  // ask for (0 current, 1 previous, -1 none). Refusals (nothing recorded) play sound 3 at
  // most once per 60 frames; a save plays sound 1 and writes under the proposed name in
  // `folder`; a failed write plays sound 3 and leaves a note. Returns the path written
  // (empty when nothing was).
  std::filesystem::path SaveFrame(int which, const std::filesystem::path& folder);
  int RefusalCooldown() const { return m_nCooldown; }
  // The note of the last failed write, and frames left to show it.
  const std::string& Note() const { return m_Note; }
  int NoteFrames() const { return m_nNoteFrames; }
  void CountNote() {
    if (m_nNoteFrames > 0) --m_nNoteFrames;
  }

  // --- playback
  // The replay the next stage-play scenes play (kept in memory for every loop), and
  // whether it starts again when it ends (the player) or stops there (headless checks).
  void SetPlayback(std::shared_ptr<cReplayFile> replay, std::string path, bool loop);
  const std::shared_ptr<cReplayFile>& Playback() const { return m_pPlayback; }
  const std::string& PlaybackPath() const { return m_PlaybackPath; }
  bool Loops() const { return m_bLoop; }
  // Makes `play` take its input from the replay: each run start rewinds the log,
  // seeds the generator with its seed and puts back the play state it was saved with.
  void AttachPlayback(cStagePlay& play);

  // Forgets everything (tests, a new start).
  int m_nPrevSaveKey = -1;
  // Records even when the system data's switch is off (--record-replay).
  bool m_bForceRecording = false;
  void Reset();

 private:
  sReplayTake m_Current, m_Previous;
  std::shared_ptr<cReplayFile> m_pPlayback;
  std::string m_PlaybackPath;
  bool m_bLoop = true;
  int m_nCooldown = 0;
  std::string m_Note;
  int m_nNoteFrames = 0;
};

cReplaySession& Replays();

// The stage of a replay made ready for play (definitions repaired against the project's
// lists as a stage file's are). False with the reason when it cannot be played.
bool ReplayStageDesc(const cReplayFile& replay, sStageDesc& out, std::string& error);
// Reads a replay for playback and makes it the one played: the play state is replaced
// by the replay's (files from version 173 on) only when the whole file has read.
// False (with the reason in `error`, the report written) leaves everything as it was.
bool LoadReplayForPlay(const std::filesystem::path& file, const std::string& shownPath, bool loop,
                       std::string& error);

// One replay played once without drawing or sound, as the headless player plays it,
// stopping where its log ends, at a clear, a game over or the player's death.
struct sReplayOutcome {
  int64_t frames = 0;                 // play frames run
  std::string end;                    // "log", "clear", "death", "game over", "set-up failed"
  uint64_t hash = 0;                  // the state hash at the end
  std::vector<uint64_t> checkpoints;  // the state hash after every K-th play frame
};
// `checkpoint` K: 0 takes none. The play state and the generator are the process's own:
// one replay at a time per process.
sReplayOutcome PlayReplayOnce(const std::shared_ptr<cReplayFile>& replay, const sStageDesc& desc, int checkpoint);

// The replay files of a folder ("*.rpl4_*"), sorted by name.
std::vector<std::filesystem::path> ReplayFilesIn(const std::filesystem::path& folder);
