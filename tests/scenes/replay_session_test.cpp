// Recording runs and playing them back: the current and previous takes, F1/F2 saving with
// its refusal cool-down and proposed names, loading with the version rule, and a
// recorded run played back to the same state.
#include "scenes/replay_session.h"

#include <gtest/gtest.h>

#include "authoring/sample_stages.h"
#include "authoring/stage_builder.h"
#include "base/random.h"
#include "base/text_codec.h"
#include "engine/stage_dump.h"
#include "scenes/mode_flow.h"
#include "scenes/scene_support.h"
#include "scenes/stage_play.h"
#include "scenes/stage_scene.h"
#include "test_support.h"

namespace fs = std::filesystem;
using scene_support::SampleDesc;
using scene_support::sSoundLog;
using testing_support::ScratchDir;

namespace {

struct SessionReset {
  SessionReset() {
    Replays().Reset();
    ResetForNewStory(PlayState());
  }
  ~SessionReset() {
    Replays().Reset();
    ResetForNewStory(PlayState());
    SetStageToPlay(nullptr);
  }
};

// Input of frame f: walk right, jump now and then, walk back.
sFrameInput ScriptAt(int64_t f) {
  sFrameInput in;
  in.dir = f < 150 ? 2 : (f < 260 ? 1 : 0);
  in.buttons = (f % 45 == 10) ? 1 : 0;
  return in;
}

// Plays `frames` scene frames of live play, recording as the stage-play scene does.
void RecordAsTheSceneDoes(cStagePlay& play) {
  play.m_pGameVars = &PlayState().m_Values;
  play.m_OnRunStart = [](cStagePlay& p) { Replays().BeginRecordedRun(p); };
  play.m_OnFrameInput = [](cStagePlay&, uint16_t dir, uint16_t buttons) { Replays().RecordFrame(dir, buttons); };
}

uint64_t RecordLive(cStagePlay& play, int frames) {
  RecordAsTheSceneDoes(play);
  for (int i = 0; i < frames; ++i) play.Frame(ScriptAt(play.m_World.m_nFrame));
  return HashStageState(play.m_World);
}

}  // namespace

TEST(ReplaySession, RecordedRunPlaysBackToTheSameState) {
  testing_support::HeadlessEnv env;
  SessionReset reset;
  const sStageDesc desc = SampleDesc();
  GameRandom().Seed(4242);
  cStagePlay play(desc);
  play.m_bFixedSeed = true;
  const uint64_t live = RecordLive(play, 400);
  const int64_t playFrames = play.m_World.m_nFrame;
  ASSERT_GT(playFrames, 300);

  auto file = std::make_shared<cReplayFile>();
  ASSERT_TRUE(Replays().MakeFile(Replays().Current(), *file));
  EXPECT_EQ(file->m_Log.m_nSeed, 4242);
  EXPECT_EQ(file->m_Log.Frames(), playFrames);
  // Through the file's bytes, as a saved replay comes back.
  std::string why;
  auto back = ReadReplayBytes(file->SaveBytes(), why);
  ASSERT_TRUE(back) << why;
  sStageDesc replayDesc;
  ASSERT_TRUE(ReplayStageDesc(*back, replayDesc, why)) << why;
  GameRandom().Seed(1);  // whatever the generator holds now, playback seeds it from the log
  const sReplayOutcome o = PlayReplayOnce(back, replayDesc, 100);
  EXPECT_EQ(o.end, "log");
  EXPECT_EQ(o.frames, playFrames);
  EXPECT_EQ(o.hash, live);
  EXPECT_EQ(o.checkpoints.size(), static_cast<size_t>(playFrames / 100));
}

TEST(ReplaySession, RetryKeepsTheAttemptBeforeForF2) {
  testing_support::HeadlessEnv env;
  SessionReset reset;
  sSoundLog log;
  ScratchDir dir;
  const sStageDesc desc = SampleDesc();
  cStagePlay play(desc);
  play.m_bFixedSeed = true;
  PlayState().m_StagePath = "data\\stg4\\sample.stg4_000";
  RecordLive(play, 200);
  const int64_t first = Replays().Current().log.Frames();
  ASSERT_GT(first, 100);
  play.Restart();  // a retry starts a new run
  RecordLive(play, 150);
  EXPECT_EQ(Replays().Previous().log.Frames(), first);
  EXPECT_LT(Replays().Current().log.Frames(), first);

  // F2 saves the attempt before; the next save is proposed under the next number.
  const fs::path saved = Replays().SaveFrame(1, dir.path());
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.filename().string(), "sample_00.rpl4_772");
  EXPECT_EQ(log.sounds, std::vector<int>{1});
  std::string why;
  auto back = ReadReplayFile(saved, why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->m_Log.Frames(), first);
  // Held on: no second file. Released and pressed again: the next number.
  EXPECT_TRUE(Replays().SaveFrame(1, dir.path()).empty());
  Replays().SaveFrame(-1, dir.path());
  EXPECT_EQ(Replays().SaveFrame(0, dir.path()).filename().string(), "sample_01.rpl4_772");
}

TEST(ReplaySession, EmptyLogIsRefusedWithSound3AtMostOncePer60Frames) {
  SessionReset reset;
  sSoundLog log;
  ScratchDir dir;
  std::vector<int> refusedAt;
  for (int f = 0; f < 150; ++f) {
    const size_t before = log.sounds.size();
    EXPECT_TRUE(Replays().SaveFrame(0, dir.path()).empty());
    if (log.sounds.size() != before) refusedAt.push_back(f);
  }
  EXPECT_EQ(refusedAt, (std::vector<int>{0, 60, 120}));
  for (int s : log.sounds) EXPECT_EQ(s, 3);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ReplaySession, FailedWritePlaysSound3AndLeavesANote) {
  testing_support::HeadlessEnv env;
  SessionReset reset;
  sSoundLog log;
  ScratchDir dir;
  dir.Write("blocked", "a file where the folder should be");
  cStagePlay play(SampleDesc());
  play.m_bFixedSeed = true;
  RecordLive(play, 150);
  EXPECT_TRUE(Replays().SaveFrame(0, dir / "blocked").empty());
  EXPECT_EQ(log.sounds, (std::vector<int>{1, 3}));
  EXPECT_GT(Replays().NoteFrames(), 0);
  EXPECT_FALSE(Replays().Note().empty());
}

TEST(ReplaySession, LoadingRestoresThePlayStateByVersionAndRefusesDamage) {
  testing_support::HeadlessEnv env;
  SessionReset reset;
  ScratchDir dir;
  cStagePlay play(SampleDesc());
  play.m_bFixedSeed = true;
  // A run begun with 3 spare lives.
  PlayState().m_nLivesAtStart = 4;
  PlayState().m_nSpareLives = 3;
  play.m_nLives = 4;
  RecordLive(play, 90);
  cReplayFile file;
  ASSERT_TRUE(Replays().MakeFile(Replays().Current(), file));
  ASSERT_TRUE(WriteReplayFile(dir / "now.rpl4_772", file));
  dir.Write("old.rpl4_172", file.SaveBytes(172));
  const std::string whole = file.SaveBytes();
  dir.Write("cut.rpl4_772", whole.substr(0, whole.size() - 200));

  auto setLives = [] {
    PlayState().m_nLivesAtStart = 10;
    PlayState().m_nSpareLives = 9;
  };
  std::string error;
  setLives();
  ASSERT_TRUE(LoadReplayForPlay(dir / "now.rpl4_772", "user_data\\rpl4\\now.rpl4_772", false, error)) << error;
  EXPECT_EQ(PlayState().m_nSpareLives, 3);
  EXPECT_EQ(PlayState().m_StagePath, "user_data\\rpl4\\now.rpl4_772");
  // Each run of the replay starts from those lives again.
  cStagePlay again(SampleDesc());
  Replays().AttachPlayback(again);
  again.m_nLives = 1;
  again.Restart();
  EXPECT_EQ(again.m_nLives, 4);

  setLives();
  ASSERT_TRUE(LoadReplayForPlay(dir / "old.rpl4_172", "old.rpl4_172", false, error)) << error;
  EXPECT_EQ(PlayState().m_nSpareLives, 9);  // played with the play state of the moment

  setLives();
  const auto playing = Replays().Playback();
  EXPECT_FALSE(LoadReplayForPlay(dir / "cut.rpl4_772", "cut.rpl4_772", false, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(PlayState().m_nSpareLives, 9);
  EXPECT_EQ(PlayState().m_StagePath, "old.rpl4_172");
  EXPECT_EQ(Replays().Playback(), playing);
}

// The status carried over from the stage before: a replay with our block puts back what the
// run had (held or not); one without it (recorded elsewhere) leaves the play state's alone.
TEST(ReplaySession, CarriedStatusIsTouchedOnlyWhenTheReplayHoldsIt) {
  testing_support::HeadlessEnv env;
  SessionReset reset;
  cReplayFile base;
  base.m_Stage = MakeSampleStage().Build();
  for (int i = 0; i < 30; ++i) base.m_Log.AppendFrame(2, 0);
  base.m_State.m_nLivesAtStart = 3;
  struct sCase {
    const char* what;
    bool block, held;
    bool wantValid;
    int32_t wantHp;
  };
  const sCase cases[] = {
      {"no block", false, false, true, 77},
      {"block, nothing held", true, false, false, -1},
      {"block, status held", true, true, true, 12},
  };
  for (const sCase& c : cases) {
    cReplayFile file = base;
    file.m_bHasCarried = c.block;
    file.m_Carried = {c.held, 12, 5, 30};
    std::string why;
    auto replay = ReadReplayBytes(file.SaveBytes(), why);
    ASSERT_TRUE(replay) << why;
    EXPECT_EQ(replay->m_bHasCarried, c.block) << c.what;
    PlayState().m_Stored.valid = true;
    PlayState().m_Stored.hp = 77;
    cReplaySession session;
    session.SetPlayback(replay, "x.rpl4_772", false);
    sStageDesc desc;
    ASSERT_TRUE(ReplayStageDesc(*replay, desc, why)) << why;
    cStagePlay play(desc);
    session.AttachPlayback(play);
    play.Restart();
    EXPECT_EQ(PlayState().m_Stored.valid, c.wantValid) << c.what;
    if (c.wantHp >= 0) {
      EXPECT_EQ(PlayState().m_Stored.hp, c.wantHp) << c.what;
    }
  }
}
