// The stage-play scene recording the runs of a stage that the player fails and retries:
// each run's log holds its own frames and nothing of the run before, the game's common
// variables a run starts from are in its snapshot, and the replay of any run comes back
// to the state the run reached live.
#include <gtest/gtest.h>

#include "authoring/stage_builder.h"
#include "base/random.h"
#include "base/report.h"
#include "data/player_files.h"
#include "data/ranking.h"
#include "data/system_data.h"
#include "engine/overlays.h"
#include "engine/stage_dump.h"
#include "platform/platform.h"
#include "graphics/video_output.h"
#include "input/input.h"
#include "scenes/main_thread_queue.h"
#include "scenes/menu_scenes.h"
#include "scenes/mode_flow.h"
#include "scenes/replay_session.h"
#include "scenes/scene_manager.h"
#include "scenes/stage_scene.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Frames 0 to 19 stand still, then walk right (jumping at frame 40) off the end of the
// floor: the player falls below the screen and dies. Every run starts with a stand-still
// word, every run ends walking right.
bool WalkOffTheLedge(int64_t f, int64_t, int64_t, uint16_t& dir, uint16_t& buttons) {
  dir = f < 20 ? 0 : 2;
  buttons = f == 40 ? 1 : 0;
  return true;
}

// A floor of 10 blocks on a map of 24; the player counts its starts in common variable 5
// and its jumps in common variable 7, so what a run starts from shows in the state.
cStage LedgeStage() {
  cStageBuilder b(24, 8);
  b.Fill(0, 6, 9, 6, 1);
  b.Player(2, 5);
  b.AddStandardPlayerControls();
  b.Flow(FlowOn(kTrigStageStart).Then(CodeCmd("C5 = C5 + 1")));
  b.Flow(FlowOn(kTrigAlways).Key(KeyPressed({kKeyButton1})).Then(CodeCmd("C7 = C7 + C5")));
  return b.Build();
}

struct SceneFixture {
  testing_support::HeadlessEnv env;
  cBlankVideoOutput video;
  cMainThreadQueue queue{true};
  cSceneManager manager{env.platform(), video, queue};
  explicit SceneFixture(const cStage& stage) {
    SystemData() = cSystemData();
    SystemData().m_nReplayOn = 1;
    PlayState() = cPlayState();
    ResetForNewStory(PlayState());
    PlayState().m_StagePath = "data\\stg4\\ledge.stg4_000";
    PlayState().m_nLivesAtStart = 5;
    PlayState().m_nSpareLives = 4;
    PlayState().m_Values[5] = 40;  // what the game's variables hold as the stage begins
    SetSaveFolder(env.dir() / "ud");
    if (GameInput().players.empty()) GameInput().players.resize(1);
    Replays().Reset();
    cReplayFile holder;
    holder.m_Stage = stage;
    auto desc = std::make_shared<sStageDesc>();
    std::string why;
    EXPECT_TRUE(ReplayStageDesc(holder, *desc, why)) << why;
    SetStageToPlay(desc, true, false);
    SetStageInputSource(WalkOffTheLedge);
    RegisterGameScenes(manager);
    manager.m_nPlayMode = PLAY_FREE;
    manager.m_nModeIndex = MODE_FREE;
    manager.m_nScene = manager.m_nNextScene = SCENE_STAGE;
    GameRandom().Seed(777);
  }
  ~SceneFixture() {
    SetStageInputSource(nullptr);
    SetStageToPlay(nullptr);
    Replays().Reset();
    SetSaveFolder("user_data");
    SystemData() = cSystemData();
    PlayState() = cPlayState();
    PlayerInput(0) = cInput();
  }
  cStagePlay* Play() {
    auto* scene = dynamic_cast<cStageScene*>(manager.m_pScenes[SCENE_STAGE].get());
    return scene ? scene->Play() : nullptr;
  }
};

uint16_t FirstWord(const cReplayLog& log) {
  cReplayLog copy = log;
  copy.Rewind();
  uint16_t dir = 0xFFFF, buttons = 0xFFFF;
  EXPECT_TRUE(copy.NextFrame(dir, buttons));
  return dir;
}

sReplayOutcome PlayBack(const sReplayTake& take) {
  auto file = std::make_shared<cReplayFile>();
  EXPECT_TRUE(Replays().MakeFile(take, *file));
  std::string why;
  auto back = ReadReplayBytes(file->SaveBytes(), why);
  EXPECT_TRUE(back) << why;
  sStageDesc desc;
  EXPECT_TRUE(ReplayStageDesc(*back, desc, why)) << why;
  cReplaySession keep = Replays();  // playing back must not touch the recorded takes
  PlayState().m_Values.assign(PlayState().m_Values.size(), 12345);  // whatever the game holds now
  const sReplayOutcome o = PlayReplayOnce(back, desc, 0);
  Replays() = keep;
  return o;
}

}  // namespace

TEST(StageSceneRecording, ADeathAndRetryKeepEachRunsFramesInItsOwnLog) {
  SceneFixture f(LedgeStage());
  // Plays until the player has died twice and the third run has played 30 frames; notes
  // each run's play frames.
  std::vector<int64_t> runFrames;
  int64_t lastFrame = -1;
  int attempts = 0;
  for (int i = 0; i < 3000; ++i) {
    f.manager.Frame();
    cStagePlay* play = f.Play();
    if (!play) continue;
    if (play->m_nAttempts != attempts) {
      // The frame that ended the death was a play frame of the run before.
      if (attempts > 0) runFrames.push_back(lastFrame + 1);
      attempts = play->m_nAttempts;
      // The run before ended in this frame; the previous take is what it recorded.
      if (attempts > 1) {
        EXPECT_EQ(Replays().Previous().log.Frames(), runFrames.back()) << "attempt " << attempts;
        EXPECT_EQ(FirstWord(Replays().Previous().log), 0);
      }
      if (attempts == 3) {
        ASSERT_EQ(runFrames.size(), 2u);
      }
    }
    lastFrame = play->m_World.m_nFrame;
    if (attempts == 3 && play->m_nState == STAGE_PLAY && play->m_World.m_nFrame == 30) break;
  }
  cStagePlay* play = f.Play();
  ASSERT_NE(play, nullptr);
  ASSERT_EQ(play->m_nAttempts, 3);
  ASSERT_EQ(play->m_World.m_nFrame, 30);
  // The run in progress: its own 30 frames, beginning with its own first word.
  const cReplayLog& current = Replays().Current().log;
  EXPECT_EQ(current.Frames(), 30);
  EXPECT_EQ(FirstWord(current), 0);

  // Each retry started from what the game's variables held then (the jumps' sums kept
  // adding up), and the snapshot says the same.
  EXPECT_EQ(play->m_World.m_CommonVars[7], 80);
  EXPECT_EQ(Replays().Current().state.m_Values[7], 80);
  EXPECT_EQ(Replays().Previous().state.m_Values[7], 40);

  // The run in progress plays back to the state it has reached live.
  const uint64_t live = HashStageState(play->m_World);
  const sReplayOutcome now = PlayBack(Replays().Current());
  EXPECT_EQ(now.end, "log");
  EXPECT_EQ(now.frames, 30);
  EXPECT_EQ(now.hash, live);
  // The run before plays back to its own death, frame for frame.
  const sReplayOutcome before = PlayBack(Replays().Previous());
  EXPECT_EQ(before.end, "death");
  EXPECT_EQ(before.frames, runFrames.back());
}

namespace {

// A stage cleared on its first play frame: the result screen with the run summary.
cStage ClearedAtOnce() {
  cStageBuilder b(10, 6);
  b.Fill(0, 5, 9, 5, 1);
  b.Player(1, 4).m_Flows.push_back(FlowOn(kTriggerAlways).Then(Cmd(17, {3}, 0)));
  return b.Build();
}

struct ResultFixture : SceneFixture {
  std::vector<int> sounds;
  explicit ResultFixture(int playMode) : SceneFixture(ClearedAtOnce()) {
    SetStageInputSource(nullptr);
    SetSystemSoundPlayer([this](int n) { sounds.push_back(n); });
    manager.m_nPlayMode = playMode;
  }
  ~ResultFixture() {
    SetSystemSoundPlayer(nullptr);
    OptionData() = cOptionData();
  }
  cStageScene* Scene() { return dynamic_cast<cStageScene*>(manager.m_pScenes[SCENE_STAGE].get()); }
  void Frame(uint16_t buttons = 0) {
    PlayerInput(0).m_nButtonBits = buttons;
    manager.Frame();
    PlayerInput(0).m_nButtonBits = 0;
  }
  // Runs to the result screen, shown in full.
  bool ToResult() {
    for (int i = 0; i < 400; ++i) {
      Frame();
      if (Play() && Play()->m_nState == STAGE_END && Play()->m_nStep >= cStagePlay::kEndShown) return true;
    }
    return false;
  }
};

}  // namespace

// The press of button 1 that closes the table shown after F3 closes the table only; the
// result screen takes a fresh press.
TEST(StageSceneRanking, ClosingTheTableAfterF3LeavesTheResultScreenStanding) {
  ResultFixture f(PLAY_FREE);
  f.manager.m_bRankingOn = 1;
  OptionData().m_nRankingMode = 1;  // F3, the options' name
  OptionData().m_Name = "vsn";
  ASSERT_TRUE(f.ToResult());
  cStageScene* scene = f.Scene();
  ASSERT_TRUE(scene->Ranking().NewRecord());
  EXPECT_TRUE(scene->F3Hint());
  f.env.platform().SetKeyDown(vk::F3, true);
  f.Frame();
  f.env.platform().SetKeyDown(vk::F3, false);
  ASSERT_TRUE(scene->RankingViewOpen());
  EXPECT_TRUE(scene->Ranking().Registered());
  EXPECT_FALSE(scene->F3Hint());
  f.Frame();
  f.Frame(1);  // closes the table
  EXPECT_FALSE(scene->RankingViewOpen());
  EXPECT_EQ(f.sounds.back(), 1);
  for (int i = 0; i < 5; ++i) f.Frame(1);  // still held: the result stays
  EXPECT_EQ(f.Play()->m_nState, STAGE_END);
  f.Frame();
  f.Frame(1);  // a new press leaves
  EXPECT_EQ(f.Play()->m_nState, STAGE_LEAVE);
}

// The run summary and its places come with every result screen: with the mode's ranking
// switch off (nothing can be registered then, and no F3 hint asks for it), and in a
// replay, which follows the replay mode's switch.
TEST(StageSceneRanking, SummaryShowsWithTheRankingSwitchOffAndInAReplay) {
  {
    ResultFixture f(PLAY_FREE);
    f.manager.m_bRankingOn = 0;
    OptionData().m_nRankingMode = 1;
    ASSERT_TRUE(f.ToResult());
    cStageScene* scene = f.Scene();
    EXPECT_TRUE(scene->Ranking().NewRecord());
    EXPECT_FALSE(scene->F3Hint());
    f.env.platform().SetKeyDown(vk::F3, true);
    f.Frame();
    f.env.platform().SetKeyDown(vk::F3, false);
    EXPECT_FALSE(scene->Ranking().Registered());
    EXPECT_FALSE(scene->RankingViewOpen());
    EXPECT_FALSE(fs::exists(f.env.dir() / "ud" / "free"));
  }
  {
    // A replay of the same clear.
    ResultFixture live(PLAY_FREE);
    ASSERT_TRUE(live.ToResult());
    auto file = std::make_shared<cReplayFile>();
    ASSERT_TRUE(Replays().MakeFile(Replays().Current(), *file));
    const int32_t clearTime = live.Scene()->Ranking().Value(RANK_CLEAR_TIME);
    Replays().SetPlayback(file, "user_data\\rpl4\\clear_00.rpl4_772", true);
    ResultFixture f(PLAY_REPLAY);
    Replays().SetPlayback(file, "user_data\\rpl4\\clear_00.rpl4_772", true);
    f.manager.m_nModeIndex = MODE_REPLAY;
    f.manager.m_bRankingOn = 0;
    SystemData().m_Rankings[MODE_REPLAY].m_Kinds.assign(kRankingKinds, 1);  // the replay mode shows them all
    ASSERT_TRUE(f.ToResult());
    cStageScene* scene = f.Scene();
    EXPECT_TRUE(scene->Ranking().NewRecord());
    EXPECT_EQ(scene->Ranking().Value(RANK_CLEAR_TIME), clearTime);
    EXPECT_FALSE(scene->F3Hint());
  }
}

// Replays of a free stage or a challenge are named after the stage alone; the world-map
// entry's numbers come in only for a stage started from the world map.
TEST(StageSceneRecording, ReplayNamesCarryTheEntrysNumbersOnlyFromTheWorldMap) {
  for (int mode : {PLAY_FREE, PLAY_NEW}) {
    SceneFixture f(LedgeStage());
    PlayState().m_aNaming[0] = 1;
    PlayState().m_aNaming[1] = 7;
    PlayState().m_aNaming[2] = 2;
    f.manager.m_nPlayMode = mode;
    for (int i = 0; i < 120; ++i) f.manager.Frame();
    const fs::path saved = Replays().SaveFrame(0, f.env.dir() / "rpl4");
    EXPECT_EQ(saved.filename().string(), mode == PLAY_NEW ? "ledge_c007_2_00.rpl4_772" : "ledge_00.rpl4_772");
  }
}

// A stage that cannot be set up ends a replay's check by its own name, not as a game over.
TEST(ReplayCheck, ASetUpFailureIsNamedAsSuch) {
  testing_support::HeadlessEnv env;
  cReplayFile holder;
  holder.m_Stage = ClearedAtOnce();
  auto replay = std::make_shared<cReplayFile>(holder);
  replay->m_Log.AppendFrame(0, 0);
  sStageDesc desc;
  std::string why;
  ASSERT_TRUE(ReplayStageDesc(*replay, desc, why)) << why;
  desc.charas.clear();  // no player left to set up
  const sReplayOutcome o = PlayReplayOnce(replay, desc, 0);
  EXPECT_EQ(o.end, "set-up failed");
  EXPECT_EQ(o.frames, 0);
  ResetCloseRequest();
}
