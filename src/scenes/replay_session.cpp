#include "scenes/replay_session.h"

#include <algorithm>
#include <system_error>

#include "base/random.h"
#include "base/report.h"
#include "base/text_codec.h"
#include "data/database.h"
#include "data/database_limits.h"
#include "engine/stage_dump.h"
#include "engine/stage_setup.h"
#include "scenes/mode_flow.h"
#include "scenes/stage_play.h"
#include "scenes/stage_scene.h"

namespace fs = std::filesystem;

namespace {
constexpr int kSoundDecide = 1;
constexpr int kSoundRefused = 3;
constexpr int kRefusalCooldown = 60;
constexpr int kNoteFrames = 180;
}  // namespace

cReplaySession& Replays() {
  static cReplaySession session;
  return session;
}

void cReplaySession::Reset() {
  m_Current = sReplayTake{};
  m_Previous = sReplayTake{};
  m_pPlayback.reset();
  m_PlaybackPath.clear();
  m_bLoop = true;
  m_nCooldown = 0;
  m_Note.clear();
  m_nNoteFrames = 0;
  m_nPrevSaveKey = -1;
}

void cReplaySession::BeginRecordedRun(const cStagePlay& play, bool fromWorldMap) {
  m_Previous = std::move(m_Current);
  m_Current = sReplayTake{};
  // The generator as this run starts: the clock's seed, or where a fixed seed has got to.
  m_Current.log.m_nSeed = static_cast<int32_t>(GameRandom().State());
  const cPlayState& now = PlayState();
  m_Current.state.CopyFrom(now);
  // The lives this attempt started with (retries inside one stage scene count down
  // there, not in the play state).
  m_Current.state.m_nLivesAtStart = play.m_nLives;
  m_Current.state.m_nSpareLives = play.m_nLives >= cPlayState::kUnlimited ? cPlayState::kUnlimited
                                                                            : std::max(0, play.m_nLives - 1);
  m_Current.carried = {now.m_Stored.valid, now.m_Stored.hp, now.m_Stored.sp, now.m_Stored.timer};
  m_Current.stage = play.m_Desc.model;
  m_Current.stagePath = now.m_StagePath;
  // The play state keeps the naming values of the last world-map entry whatever the mode.
  if (fromWorldMap)
    for (size_t i = 0; i < 3; ++i) m_Current.naming[i] = now.m_aNaming[i];
}

bool cReplaySession::MakeFile(const sReplayTake& take, cReplayFile& out) const {
  if (take.log.Empty() || !take.stage) return false;
  out.m_Stage = *take.stage;
  out.m_Log = take.log;
  out.m_Log.Rewind();
  out.m_State = take.state;
  out.m_bHasState = true;
  out.m_Carried = take.carried;
  out.m_bHasCarried = true;  // held or not, playback puts it back as the run had it
  return true;
}

fs::path cReplaySession::SaveFrame(int which, const fs::path& folder) {
  if (m_nCooldown > 0) --m_nCooldown;
  const bool pressed = which >= 0 && m_nPrevSaveKey < 0;
  m_nPrevSaveKey = which;
  if (which < 0) return {};
  sReplayTake& take = which == 0 ? m_Current : m_Previous;
  if (take.log.Empty() || !take.stage) {
    if (m_nCooldown == 0) {
      PlaySystemSound(kSoundRefused);
      m_nCooldown = kRefusalCooldown;
    }
    return {};
  }
  // Without a dialog between two saves, a held key saves once.
  if (!pressed) return {};
  PlaySystemSound(kSoundDecide);
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string name = ProposeReplayName(folder, take.stagePath, take.naming.data());
  const fs::path path = folder / SjisToUtf8(name);
  cReplayFile file;
  if (!MakeFile(take, file) || !WriteReplayFile(path, file)) {
    PlaySystemSound(kSoundRefused);
    m_Note = Utf8ToSjis("リプレイを保存できませんでした");
    m_nNoteFrames = kNoteFrames;
    WriteReport("リプレイ %s を保存できませんでした", path.string().c_str());
    return {};
  }
  WriteReport("リプレイ %s を保存しました", path.string().c_str());
  return path;
}

void cReplaySession::SetPlayback(std::shared_ptr<cReplayFile> replay, std::string path, bool loop) {
  m_pPlayback = std::move(replay);
  m_PlaybackPath = std::move(path);
  m_bLoop = loop;
}

void cReplaySession::AttachPlayback(cStagePlay& play) {
  std::shared_ptr<cReplayFile> replay = m_pPlayback;
  if (!replay) return;
  const std::string path = m_PlaybackPath;
  play.m_bFixedSeed = true;
  play.m_ReplayInput = [replay](uint16_t& dir, uint16_t& buttons) { return replay->m_Log.NextFrame(dir, buttons); };
  // Older replays play with the play state that was current when they were chosen, at
  // every loop (the common variables a loop changed do not carry into the next).
  std::shared_ptr<cPlayState> chosenWith;
  if (!replay->m_bHasState) {
    chosenWith = std::make_shared<cPlayState>();
    chosenWith->CopyFrom(PlayState());
  }
  play.m_OnRunStart = [replay, path, chosenWith](cStagePlay& p) {
    replay->m_Log.Rewind();
    GameRandom().Seed(static_cast<uint32_t>(replay->m_Log.m_nSeed));
    cPlayState& state = PlayState();
    // Older replays play with the play state that was current when they were chosen.
    state.CopyFrom(replay->m_bHasState ? replay->m_State : *chosenWith);
    state.m_StagePath = path;
    // Replays without our block (recorded elsewhere) say nothing about it.
    if (replay->m_bHasCarried) {
      const sCarriedStatus& c = replay->m_Carried;
      state.m_Stored.valid = c.valid;
      state.m_Stored.hp = c.hp;
      state.m_Stored.sp = c.sp;
      state.m_Stored.timer = c.timer;
    }
    p.m_nLives = state.m_nLivesAtStart;
  };
}

bool ReplayStageDesc(const cReplayFile& replay, sStageDesc& out, std::string& error) {
  auto stage = std::make_shared<cStage>(replay.m_Stage);
  const cDefLimits limits = DatabaseLimits(Database());
  stage->Normalise(limits);
  if (stage->FindPlayer() < 0) {
    error = "主人公が配置されていないのでプレイできません！";
    return false;
  }
  out = MakeStageDesc(*stage);
  out.model = std::move(stage);
  return true;
}

bool LoadReplayForPlay(const fs::path& file, const std::string& shownPath, bool loop, std::string& error) {
  std::string why;
  std::shared_ptr<cReplayFile> replay = ReadReplayFile(file, why);
  auto desc = std::make_shared<sStageDesc>();
  if (replay && !ReplayStageDesc(*replay, *desc, why)) replay.reset();
  if (!replay) {
    error = "リプレイファイル " + SjisToUtf8(shownPath) + " を読み込めません。\n" + why;
    std::string line = error;
    std::replace(line.begin(), line.end(), '\n', ' ');
    WriteReportText(line);
    return false;
  }
  // Everything read: only now does anything change.
  if (replay->m_bHasState) PlayState().CopyFrom(replay->m_State);
  PlayState().m_StagePath = shownPath;
  Replays().SetPlayback(replay, shownPath, loop);
  SetStageToPlay(desc, true, false);
  return true;
}

sReplayOutcome PlayReplayOnce(const std::shared_ptr<cReplayFile>& replay, const sStageDesc& desc, int checkpoint) {
  sReplayOutcome out;
  ResetForNewStory(PlayState());
  cReplaySession session;
  session.SetPlayback(replay, PlayState().m_StagePath, false);
  cStagePlay play(desc);
  play.m_nLives = PlayState().m_nLivesAtStart;
  play.m_pGameVars = &PlayState().m_Values;
  // As the stage-play scene does at these changes of state.
  play.m_OnState = [](cStagePlay& p, int, int to) {
    if (to == STAGE_BANNER) TakeOverStatus(p);
    if (to == STAGE_END) StoreStatus(p);
  };
  session.AttachPlayback(play);
  const sFrameInput none;
  // Banners and set-up frames come on top of the log's frames; a stage that never
  // reaches play again is stopped.
  const int64_t cap = replay->m_Log.Frames() + 100000;
  for (int64_t n = 0; n < cap; ++n) {
    const int64_t before = play.m_World.m_nFrame;
    const int state = play.Frame(none);
    if (play.m_World.m_nFrame != before) {
      ++out.frames;
      if (checkpoint > 0 && out.frames % checkpoint == 0) out.checkpoints.push_back(HashStageState(play.m_World));
    }
    if (play.m_nReplayEnd == cStagePlay::REPLAY_END_LOG) out.end = "log";
    else if (play.m_nReplayEnd == cStagePlay::REPLAY_END_DEATH) out.end = "death";
    else if (play.m_bSetUpFailed) out.end = "set-up failed";
    else if (state == STAGE_END) out.end = "clear";
    else if (state == STAGE_GAME_OVER || state == STAGE_LEAVE) out.end = "game over";
    if (!out.end.empty()) break;
  }
  if (out.end.empty()) out.end = "stopped";
  out.hash = HashStageState(play.m_World);
  return out;
}

std::vector<fs::path> ReplayFilesIn(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && IsReplayFileName(it->path().filename().string())) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}
