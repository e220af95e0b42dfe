// The title, the world map and the mode flow after a stage, driven frame by frame with
// player 1's menu input.
#include "scenes/menu_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "app/input_script.h"
#include "authoring/sample_stages.h"
#include "authoring/stage_builder.h"
#include "data/player_files.h"
#include "data/system_data.h"
#include "data/world_map.h"
#include "graphics/video_output.h"
#include "input/input.h"
#include "scenes/main_thread_queue.h"
#include "scenes/mode_flow.h"
#include "scenes/scene_manager.h"
#include "scenes/stage_play.h"
#include "engine/world_fixture.h"
#include "base/file_util.h"
#include "base/random.h"
#include "base/text_codec.h"
#include "base/report.h"
#include "data/key_config.h"
#include "scenes/key_settings.h"
#include "test_support.h"
#include "scenes/replay_session.h"
#include "scenes/stage_scene.h"
#include "data/ranking.h"

namespace fs = std::filesystem;
using namespace stage_test;

namespace {
struct Fixture {
  testing_support::HeadlessEnv env;
  cBlankVideoOutput video;
  cMainThreadQueue queue{true};
  cSceneManager manager{env.platform(), video, queue};
  std::vector<int> sounds;
  Fixture() {
    SystemData() = cSystemData();
    WorldMap() = cWorldMap();
    PlayState() = cPlayState();
    SetGameProject(env.dir().path(), true);
    // Whatever a test saves stays in its scratch folder.
    SetSaveFolder(env.dir() / "ud");
    if (GameInput().players.empty()) GameInput().players.resize(1);
    SetSystemSoundPlayer([this](int n) { sounds.push_back(n); });
    RegisterGameScenes(manager);
  }
  ~Fixture() {
    SetSystemSoundPlayer(nullptr);
    SetSaveFolder("user_data");
    SystemData() = cSystemData();
    WorldMap() = cWorldMap();
    PlayState() = cPlayState();
    PlayerInput(0) = cInput();
  }
  // One frame with this input held.
  void Frame(uint16_t dir = 0, uint16_t buttons = 0) {
    cInput& in = PlayerInput(0);
    in.m_nDirBits = dir;
    in.m_nButtonBits = buttons;
    manager.Frame();
    in.m_nDirBits = in.m_nButtonBits = 0;
  }
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) Frame();
  }
  template <class T>
  T* Scene(int n) {
    return dynamic_cast<T*>(manager.m_pScenes[static_cast<size_t>(n)].get());
  }
  // Runs until the scene `n` is current and its first menu phase has begun.
  template <class T>
  T* Reach(int n) {
    for (int i = 0; i < 100; ++i) {
      T* s = Scene<T>(n);
      if (manager.m_nScene == n && s && s->m_nPhase >= 1) return s;
      Frame();
    }
    return nullptr;
  }
  // Shows the title items numbered in `shown` and hides the rest.
  void ShowTitleItems(std::initializer_list<size_t> shown) {
    auto& items = SystemData().m_TitleItems;
    for (size_t i = 0; i < items.size(); ++i)
      items[i].m_nVisible = std::find(shown.begin(), shown.end(), i) != shown.end() ? 1 : 0;
  }
  // A title with only "free stage" shown, the sample stage as the project's one stage and
  // the replay switch as given, with nothing recorded yet.
  bool FreeSampleStage(int replayOn) {
    Replays().Reset();
    SystemData().m_nReplayOn = replayOn;
    ShowTitleItems({3});
    return MakeSampleStage().Write(env.dir().path(), "data\\stg4\\a.stg4_000");
  }
};

// A 6 x 3 map: road on row 1 from x = 0 to 5, rough (impassable) ground elsewhere, and
// a stage entry at (3, 1).
cWorldStageRecord& SmallMap(const std::string& stagePath) {
  cWorldMap& map = WorldMap();
  map.Resize(6, 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) map.SetChip(x, y, y == 1 ? 5 : 0);
  map.m_nStartX = 1;
  map.m_nStartY = 1;
  cWorldStageRecord e;
  e.m_nStageNumber = 1;
  e.m_Path = stagePath;
  map.EventCell(3, 1).m_Stages.push_back(e);
  return map.EventCell(3, 1).m_Stages.back();
}
}  // namespace

TEST(TitleScene, ShowsVisibleItemsAndFallsBackToNewStory) {
  Fixture f;
  for (auto& item : SystemData().m_TitleItems) item.m_nVisible = 0;
  auto* title = f.Reach<cTitleScene>(SCENE_TITLE);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->Items(), std::vector<int>{0});
}

TEST(TitleScene, CursorStartsOnTheItemOfThePlayMode) {
  Fixture f;
  f.ShowTitleItems({0, 3, 5});
  f.manager.m_nPlayMode = 5;  // coming back from the options
  auto* title = f.Reach<cTitleScene>(SCENE_TITLE);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->CursorItem(), 5);
  f.Frame(kDirDown);  // wraps to the first item
  EXPECT_EQ(title->CursorItem(), 0);
}

TEST(TitleScene, NewStoryResetsThePlayStateAndOpensTheWorldMap) {
  Fixture f;
  SystemData().m_UnlimitedLives[MODE_STORY] = 0;
  SystemData().m_Lives[MODE_STORY] = 3;
  SmallMap("data\\stg4\\none.stg4_000");
  PlayState().m_nRunTotal = 500;
  ASSERT_NE(f.Reach<cTitleScene>(SCENE_TITLE), nullptr);
  f.Frame(0, 1);
  auto* map = f.Reach<cWorldMapScene>(SCENE_WORLD_MAP);
  ASSERT_NE(map, nullptr);
  const cPlayState& s = PlayState();
  EXPECT_EQ(s.m_nRunTotal, 0);
  EXPECT_EQ(s.m_nLivesAtStart, 3);
  EXPECT_EQ(s.m_nSpareLives, 2);
  EXPECT_EQ(s.m_Cleared[0], 1);
  EXPECT_EQ(map->CursorX(), 1);
  EXPECT_EQ(map->CursorY(), 1);
  EXPECT_EQ(f.sounds.front(), 1);
}

TEST(TitleScene, FreeStageListRefusesADamagedStageAndStays) {
  Fixture f;
  const auto& root = f.env.dir().path();
  ASSERT_TRUE(MakeSampleStage().Write(root, "data\\stg4\\a.stg4_000"));
  f.env.dir().Write("data/stg4/b.stg4_000", std::string(64, '\x01'));
  f.ShowTitleItems({3});
  auto* title = f.Reach<cTitleScene>(SCENE_TITLE);
  ASSERT_NE(title, nullptr);
  f.Frame(0, 1);
  ASSERT_TRUE(title->FreeListOpen());
  EXPECT_EQ(title->FreeFiles(), (std::vector<std::string>{"data\\stg4\\a.stg4_000", "data\\stg4\\b.stg4_000"}));
  f.Frame(kDirDown);
  f.sounds.clear();
  f.Frame(0, 1);  // the damaged one
  EXPECT_TRUE(title->FreeListOpen());
  EXPECT_EQ(f.sounds, std::vector<int>{3});
  EXPECT_EQ(f.manager.m_nScene, SCENE_TITLE);
  ASSERT_EQ(f.env.platform().Messages().size(), 1u);  // one message, and the game goes on
  EXPECT_NE(f.env.platform().Messages()[0].text.find("b.stg4_000"), std::string::npos);
  EXPECT_FALSE(CloseRequested());
  EXPECT_TRUE(PlayState().m_StagePath.empty());  // set only by a stage that loaded
  f.Frame(kDirUp);
  f.Frame(0, 1);
  f.Idle(20);
  EXPECT_EQ(f.manager.m_nScene, SCENE_STAGE);
  EXPECT_EQ(PlayState().m_StagePath, "data\\stg4\\a.stg4_000");
  EXPECT_EQ(f.manager.m_nPlayMode, PLAY_FREE);
}

// The replay item lists the player's replays: none is a refusal; a damaged one is refused
// and the list stays; a good one plays in replay mode from its log.
TEST(TitleScene, ReplayListPlaysTheChosenReplayAndRefusesADamagedOne) {
  Fixture f;
  Replays().Reset();
  f.ShowTitleItems({4});
  auto* title = f.Reach<cTitleScene>(SCENE_TITLE);
  ASSERT_NE(title, nullptr);
  f.Frame(0, 1);
  EXPECT_FALSE(title->ReplayListOpen());
  EXPECT_EQ(f.sounds, std::vector<int>{3});

  cReplayFile replay;
  replay.m_Stage = MakeSampleStage().Build();
  for (int i = 0; i < 300; ++i) replay.m_Log.AppendFrame(2, 0);
  replay.m_State.m_nLivesAtStart = 3;
  std::filesystem::create_directories(f.env.dir() / "ud/rpl4");
  ASSERT_TRUE(WriteReplayFile(f.env.dir() / "ud/rpl4/a_00.rpl4_772", replay));
  f.env.dir().Write("ud/rpl4/b_00.rpl4_772", std::string(100, '\x02'));
  f.sounds.clear();
  f.Frame(0, 1);
  ASSERT_TRUE(title->ReplayListOpen());
  EXPECT_EQ(title->FreeFiles(), (std::vector<std::string>{"a_00.rpl4_772", "b_00.rpl4_772"}));
  f.Frame(kDirDown);
  f.sounds.clear();
  f.Frame(0, 1);  // the damaged one
  EXPECT_TRUE(title->ReplayListOpen());
  EXPECT_EQ(f.sounds, std::vector<int>{3});
  EXPECT_FALSE(CloseRequested());
  f.Frame(kDirUp);
  f.Frame(0, 1);
  // The stage's start banner frames show the replay banner instead, and play follows.
  int bannerFrames = 0;
  int64_t playedAtBannerEnd = -1;
  for (int i = 0; i < 200; ++i) {
    f.Frame();
    auto* scene = dynamic_cast<cStageScene*>(f.manager.CurrentStageScene());
    if (!scene || !scene->Play()) continue;
    if (scene->ReplayBannerShown()) {
      ++bannerFrames;
      EXPECT_EQ(scene->Play()->m_nState, STAGE_BANNER);
      playedAtBannerEnd = Replays().Playback()->m_Log.Played();
    }
  }
  EXPECT_EQ(bannerFrames, 80);
  EXPECT_EQ(playedAtBannerEnd, 0);
  EXPECT_EQ(f.manager.m_nScene, SCENE_STAGE);
  EXPECT_EQ(f.manager.m_nPlayMode, PLAY_REPLAY);
  EXPECT_EQ(PlayState().m_nLivesAtStart, 3);
  EXPECT_GT(Replays().Playback()->m_Log.Played(), 0);
  Replays().Reset();
}

// Damaged replays of every kind are refused where they are chosen: sound 3 and a message
// box naming the file; the list stays open, and the replay and play state already loaded
// are untouched.
TEST(TitleScene, DamagedReplaysGetSound3AndAMessageAndChangeNothing) {
  Fixture f;
  Replays().Reset();
  f.ShowTitleItems({4});
  cReplayFile good;
  good.m_Stage = MakeSampleStage().Build();
  for (int i = 0; i < 40; ++i) good.m_Log.AppendFrame(static_cast<uint16_t>(i < 20 ? 2 : 1), static_cast<uint16_t>(i % 9 == 0));
  good.m_State.m_nLivesAtStart = 3;
  const std::string bytes = good.SaveBytes();
  // The log's held-value count: after the version, the stage and the log's base part.
  const size_t at = 4 + (good.m_Stage.SaveBytes().size() - 4) + 12;
  auto withI32 = [&](size_t offset, int32_t v) {
    std::string b = bytes;
    std::memcpy(b.data() + offset, &v, 4);
    return b;
  };
  cReplayFile unequal = good;
  unequal.m_Log.m_PressedRuns.push_back(7);
  cReplayFile zeroRun = good;
  zeroRun.m_Log.m_HeldRuns[0] = 0;
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"b_cut.rpl4_772", bytes.substr(0, bytes.size() - 300)},
      {"c_negative.rpl4_772", withI32(at, -5)},
      {"d_huge.rpl4_772", withI32(at, 0x7FFFFFF0)},
      {"e_unequal.rpl4_772", unequal.SaveBytes()},
      {"f_zero_run.rpl4_772", zeroRun.SaveBytes()},
  };
  fs::create_directories(f.env.dir() / "ud/rpl4");
  ASSERT_TRUE(WriteReplayFile(f.env.dir() / "ud/rpl4/a_good.rpl4_772", good));
  for (const auto& [name, b] : damaged) f.env.dir().Write("ud/rpl4/" + name, b);
  // A replay loaded before (as a earlier choice left it) and a play state of the moment.
  std::string error;
  ASSERT_TRUE(LoadReplayForPlay(f.env.dir() / "ud/rpl4/a_good.rpl4_772", "user_data\\rpl4\\a_good.rpl4_772", true, error))
      << error;
  const auto loaded = Replays().Playback();
  PlayState().m_nLivesAtStart = 9;
  PlayState().m_StagePath = "data\\stg4\\now.stg4_000";

  auto* title = f.Reach<cTitleScene>(SCENE_TITLE);
  ASSERT_NE(title, nullptr);
  f.Frame(0, 1);
  ASSERT_TRUE(title->ReplayListOpen());
  ASSERT_EQ(title->FreeFiles().size(), damaged.size() + 1);
  for (size_t i = 0; i < damaged.size(); ++i) {
    f.Frame(kDirDown);
    f.sounds.clear();
    const size_t shown = f.env.platform().Messages().size();
    f.Frame(0, 1);
    const std::string& name = damaged[i].first;
    EXPECT_EQ(f.sounds, std::vector<int>{3}) << name;
    ASSERT_EQ(f.env.platform().Messages().size(), shown + 1) << name;
    const auto& box = f.env.platform().Messages().back();
    EXPECT_EQ(box.caption, "エラー") << name;
    EXPECT_NE(box.text.find(name), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("読み込めません"), std::string::npos) << box.text;
    EXPECT_TRUE(title->ReplayListOpen()) << name;
    EXPECT_EQ(f.manager.m_nScene, SCENE_TITLE) << name;
    EXPECT_EQ(Replays().Playback(), loaded) << name;
    EXPECT_EQ(Replays().PlaybackPath(), "user_data\\rpl4\\a_good.rpl4_772") << name;
    EXPECT_EQ(PlayState().m_nLivesAtStart, 9) << name;
    EXPECT_EQ(PlayState().m_StagePath, "data\\stg4\\now.stg4_000") << name;
  }
  EXPECT_FALSE(CloseRequested());
  Replays().Reset();
}

// A free stage records its runs while the system data's replay switch is on, and nothing
// with it off.
TEST(TitleScene, FreeStageRecordsOnlyWithTheReplaySwitchOn) {
  for (int on : {1, 0}) {
    Fixture f;
    ASSERT_TRUE(f.FreeSampleStage(on));
    auto* title = f.Reach<cTitleScene>(SCENE_TITLE);
    ASSERT_NE(title, nullptr);
    f.Frame(0, 1);
    f.Frame(0, 1);
    f.Idle(200);
    ASSERT_EQ(f.manager.m_nScene, SCENE_STAGE);
    EXPECT_EQ(Replays().Current().log.Empty(), on == 0) << on;
    if (on) {
      EXPECT_EQ(Replays().Current().stagePath, "data\\stg4\\a.stg4_000");
    }
    Replays().Reset();
  }
}

// A new stage scene starts the recording afresh: within one scene F2 keeps the attempt
// before a retry; once the stage is left and a stage begins again, neither take of the
// scene before is kept.
TEST(TitleScene, ANewStageSceneStartsTheRecordingAfresh) {
  Fixture f;
  ASSERT_TRUE(f.FreeSampleStage(1));
  auto enterStage = [&] {
    ASSERT_NE(f.Reach<cTitleScene>(SCENE_TITLE), nullptr);
    f.Frame(0, 1);
    f.Frame(0, 1);
    f.Idle(150);
    ASSERT_EQ(f.manager.m_nScene, SCENE_STAGE);
  };
  enterStage();
  auto* scene = dynamic_cast<cStageScene*>(f.manager.CurrentStageScene());
  ASSERT_TRUE(scene && scene->Play());
  EXPECT_FALSE(scene->ReplayBannerShown());  // live play shows its own banners
  const int64_t first = Replays().Current().log.Frames();
  ASSERT_GT(first, 0);
  scene->Play()->Restart();
  f.Idle(100);  // past the start banner
  EXPECT_EQ(Replays().Previous().log.Frames(), first);

  // Leave through the pause menu's last entry (to the title), and play the stage again.
  f.env.platform().SetKeyDown(vk::Space, true);
  f.Frame();
  f.env.platform().SetKeyDown(vk::Space, false);
  ASSERT_EQ(scene->Play()->m_nState, STAGE_PAUSE);
  f.Frame(kDirUp);
  f.Frame(0, 1);
  enterStage();
  EXPECT_TRUE(Replays().Previous().log.Empty());
  EXPECT_GT(Replays().Current().log.Frames(), 0);
  EXPECT_LT(Replays().Current().log.Frames(), 150);
  Replays().Reset();
}

// The seed of each attempt: with the replay switch on every run takes a new one from the
// clock (and the recording keeps it); with it off a retry seeds the generator again with
// the seed the scene already holds, however far the clock has moved.
TEST(TitleScene, RetrySeedIsRenewedOnlyWithTheReplaySwitchOn) {
  for (int on : {1, 0}) {
    Fixture f;
    ASSERT_TRUE(f.FreeSampleStage(on));
    ASSERT_NE(f.Reach<cTitleScene>(SCENE_TITLE), nullptr);
    f.env.platform().AdvanceMs(12345);
    f.Frame(0, 1);
    f.Frame(0, 1);
    f.Idle(100);
    auto* scene = dynamic_cast<cStageScene*>(f.manager.CurrentStageScene());
    ASSERT_TRUE(scene && scene->Play()) << on;
    cStagePlay& play = *scene->Play();
    play.m_bFixedSeed = false;  // a headless project fixes the seed; the player's clock is wanted here
    std::vector<uint32_t> seeds;  // the generator as each run starts
    if (!on) play.m_OnRunStart = [&seeds](cStagePlay&) { seeds.push_back(GameRandom().State()); };
    const uint32_t first = play.m_nSeed;
    for (int retry = 0; retry < 3; ++retry) {
      f.env.platform().AdvanceMs(1000 + 777 * static_cast<uint32_t>(retry));
      play.Restart();
      if (on) seeds.push_back(static_cast<uint32_t>(Replays().Current().log.m_nSeed));
      f.Idle(30);
    }
    ASSERT_EQ(seeds.size(), 3u);
    if (on) {
      EXPECT_NE(seeds[0], first);
      EXPECT_NE(seeds[0], seeds[1]);
      EXPECT_NE(seeds[1], seeds[2]);
    } else {
      for (uint32_t s : seeds) EXPECT_EQ(s, first);
      EXPECT_EQ(play.m_nSeed, first);
    }
    Replays().Reset();
  }
}

// An input script drives a stage's message wait: play frames stand still while the stage
// waits, so the script's "wait" lines count the waiting frames instead. Without them the
// waiting stage keeps the input of the frame it stopped at and the wait goes on.
TEST(TitleScene, ScriptWaitLinesPressThroughAMessageWait) {
  for (bool waitLines : {true, false}) {
    SCOPED_TRACE(waitLines ? "wait lines" : "no wait lines");
    Fixture f;
    Replays().Reset();
    cStageBuilder b(20, 8);
    b.Fill(0, 7, 19, 7, 1);
    std::vector<int32_t> p(18, 0);
    p[8] = 1;   // the stage waits
    p[14] = 1;  // in a window
    cFlowCmd message = Cmd(kCmdMessage, p);
    message.m_Text = Utf8ToSjis("まって");
    b.Player(2, 6).m_Flows.push_back(
        FlowOn(kTrigAlways).When(VarCond(1, 1, 0, 0)).Then(CodeCmd("C1 = 1")).Then(message).Then(CodeCmd("C2 = 1")));
    ASSERT_TRUE(b.Write(f.env.dir().path(), "data\\stg4\\w.stg4_000"));
    f.ShowTitleItems({3});
    auto script = std::make_shared<cInputScript>();
    std::string error;
    ASSERT_TRUE(script->Parse(std::string("5 -\n200 right\n") + (waitLines ? "wait 20 -\nwait 1 b1\n" : ""), error)) << error;
    std::vector<int64_t> waitFrames;
    SetStageInputSource([&](int64_t frame, int64_t waitFrame, int64_t, uint16_t& dir, uint16_t& buttons) {
      if (waitFrame >= 0) waitFrames.push_back(waitFrame);
      if (waitFrame >= 0 && script->HasWaitLines()) script->WaitAt(waitFrame, dir, buttons);
      else script->At(frame, dir, buttons);
      return true;
    });
    ASSERT_NE(f.Reach<cTitleScene>(SCENE_TITLE), nullptr);
    f.Frame(0, 1);
    f.Frame(0, 1);
    f.Idle(250);
    SetStageInputSource(nullptr);
    auto* scene = dynamic_cast<cStageScene*>(f.manager.CurrentStageScene());
    ASSERT_TRUE(scene && scene->Play());
    const cStageWorld& w = scene->Play()->m_World;
    EXPECT_EQ(w.m_CommonVars[1], 1);
    if (waitLines) {
      // Twenty frames shown, the key pressed in the twenty-first, then play went on.
      ASSERT_EQ(waitFrames.size(), 21u);
      for (size_t i = 0; i < waitFrames.size(); ++i) EXPECT_EQ(waitFrames[i], static_cast<int64_t>(i));
      EXPECT_FALSE(w.m_Overlays.Waiting());
      EXPECT_EQ(w.m_CommonVars[2], 1);
      EXPECT_GT(w.m_nFrame, 100);
    } else {
      EXPECT_GT(waitFrames.size(), 100u);
      EXPECT_TRUE(w.m_Overlays.Waiting());
      EXPECT_EQ(w.m_CommonVars[2], 0);
    }
  }
}

// A free stage cleared at once, with the options' automatic registration under the fixed
// name: leaving the result screen enters the run in the stage's free-mode ranking file
// and shows the table until button 1.
TEST(TitleScene, ClearedFreeStageIsRegisteredWhenLeavingTheResult) {
  Fixture f;
  cStageBuilder b(10, 6);
  b.Fill(0, 5, 9, 5, 1);
  b.Player(1, 4).m_Flows.push_back(FlowOn(kTriggerAlways).Then(Cmd(17, {3}, 0)));
  ASSERT_TRUE(b.Write(f.env.dir().path(), "data\\stg4\\clear.stg4_000"));
  OptionData().m_nRankingMode = 3;
  OptionData().m_Name = "vsn";
  f.ShowTitleItems({3});
  ASSERT_NE(f.Reach<cTitleScene>(SCENE_TITLE), nullptr);
  f.Frame(0, 1);
  f.Frame(0, 1);
  f.Idle(300);
  ASSERT_EQ(f.manager.m_nScene, SCENE_STAGE);
  auto* scene = f.Scene<cStageScene>(SCENE_STAGE);
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->Play()->m_nState, STAGE_END);
  EXPECT_TRUE(scene->Ranking().NewRecord());
  f.sounds.clear();
  f.Frame(0, 1);  // leaves the result: registered, the table shows
  EXPECT_EQ(f.sounds, std::vector<int>{16});
  EXPECT_TRUE(scene->Ranking().Registered());
  cRankingSet set;
  const int32_t none[3] = {0, 0, 0};
  ASSERT_TRUE(LoadRankingFile(RankingFilePath(f.env.dir() / "ud", MODE_FREE, "data\\stg4\\clear.stg4_000", none), set));
  EXPECT_EQ(set.m_aTables[RANK_CLEAR_TIME].m_aEntries[0].m_strName, "vsn");
  f.Idle(5);
  EXPECT_EQ(f.Scene<cStageScene>(SCENE_STAGE), scene);  // still the table
  f.Frame(0, 1);
  f.Idle(5);
  EXPECT_EQ(f.sounds.back(), 1);
  OptionData() = cOptionData();
}

namespace {
// A free stage that clears at once, chosen from the title, standing on its result screen.
cStageScene* ClearedFreeStage(Fixture& f) {
  cStageBuilder b(10, 6);
  b.Fill(0, 5, 9, 5, 1);
  b.Player(1, 4).m_Flows.push_back(FlowOn(kTriggerAlways).Then(Cmd(17, {3}, 0)));
  if (!b.Write(f.env.dir().path(), "data\\stg4\\clear.stg4_000")) return nullptr;
  f.ShowTitleItems({3});
  if (!f.Reach<cTitleScene>(SCENE_TITLE)) return nullptr;
  f.Frame(0, 1);
  f.Frame(0, 1);
  f.Idle(300);
  auto* scene = f.Scene<cStageScene>(SCENE_STAGE);
  if (f.manager.m_nScene != SCENE_STAGE || !scene || scene->Play()->m_nState != STAGE_END) return nullptr;
  return scene;
}

std::string RegisteredName(Fixture& f) {
  cRankingSet set;
  const int32_t none[3] = {0, 0, 0};
  if (!LoadRankingFile(RankingFilePath(f.env.dir() / "ud", MODE_FREE, "data\\stg4\\clear.stg4_000", none), set))
    return "(no file)";
  const cRankingEntry& e = set.m_aTables[RANK_CLEAR_TIME].m_aEntries[0];
  return e.m_bUsed ? e.m_strName : "(none)";
}
}  // namespace

// Each registration mode: what starts the registration (F3 on the result screen in the
// manual modes, leaving it in the automatic ones), and where the name comes from (typed
// in the entry, which becomes the name offered next time, or the options' fixed name).
TEST(StageRanking, EachRegistrationModeTakesItsNameFromWhereItSays) {
  struct Case {
    int mode;
    bool typed;
    bool byF3;
  };
  for (const Case& k : {Case{0, true, true}, Case{1, false, true}, Case{2, true, false}, Case{3, false, false}}) {
    SCOPED_TRACE(k.mode);
    Fixture f;
    OptionData().m_nRankingMode = k.mode;
    OptionData().m_Name = "opt";
    PlayState().m_RankingName = "aaa";
    cStageScene* scene = ClearedFreeStage(f);
    ASSERT_NE(scene, nullptr);
    f.sounds.clear();
    if (k.byF3) {
      f.env.platform().SetKeyDown(vk::F3, true);
      f.Frame();
      f.env.platform().SetKeyDown(vk::F3, false);
    } else {
      f.Frame(0, 1);
    }
    if (k.typed) {
      // The entry stands over the result, the last name offered and text input on; the
      // player types "Bob" (the B replaces the offered name) and confirms with Enter.
      ASSERT_TRUE(scene->NameEntry().IsOpen());
      EXPECT_EQ(scene->NameEntry().Name(), "aaa");
      EXPECT_TRUE(f.env.platform().TextInputActive());
      EXPECT_FALSE(scene->Ranking().Registered());
      f.env.platform().TypeText("Bo");
      f.Frame();
      f.env.platform().TypeText("b");
      f.env.platform().TypeKey(sTextInput::Enter);
      f.Frame();
      EXPECT_FALSE(f.env.platform().TextInputActive());
      EXPECT_EQ(PlayState().m_RankingName, "Bob");
    }
    EXPECT_TRUE(scene->Ranking().Registered());
    EXPECT_TRUE(scene->RankingViewOpen());
    EXPECT_EQ(f.sounds, std::vector<int>{16});
    EXPECT_EQ(RegisteredName(f), k.typed ? "Bob" : "opt");
    // Button 1 closes the table (sound 1); in the manual modes the result screen is still
    // there and a second press leaves it, again with sound 1.
    f.Idle(2);
    f.Frame(0, 1);
    EXPECT_FALSE(scene->RankingViewOpen());
    if (k.byF3) {
      f.Idle(2);
      f.Frame(0, 1);
      EXPECT_EQ(f.sounds, (std::vector<int>{16, 1, 1}));
    } else {
      EXPECT_EQ(f.sounds, (std::vector<int>{16, 1}));
    }
    OptionData() = cOptionData();
  }
}

// Leaving the result screen without a registration says "decided" (sound 1), whether the
// run was not registered in a manual mode or the mode keeps no ranking at all.
TEST(StageRanking, LeavingTheResultWithoutARegistrationPlaysSoundOne) {
  for (int rankingOn : {1, 0}) {
    Fixture f;
    SystemData().m_Rankings[MODE_FREE].m_nOn = rankingOn;
    OptionData().m_nRankingMode = 1;
    cStageScene* scene = ClearedFreeStage(f);
    ASSERT_NE(scene, nullptr);
    // The places are found with the switch off too; only registering needs it.
    EXPECT_TRUE(scene->Ranking().NewRecord());
    f.sounds.clear();
    f.Frame(0, 1);
    EXPECT_EQ(f.sounds, std::vector<int>{1}) << rankingOn;
    EXPECT_FALSE(scene->Ranking().Registered());
    OptionData() = cOptionData();
  }
}

// A ranking that cannot be written: sound 3 after the registration's 16, a note, and the
// table still shown (with the note) in an automatic mode; play goes on.
TEST(StageRanking, AFailedWriteIsHeardAndShownAndTheTableStillFollows) {
  Fixture f;
  OptionData().m_nRankingMode = 3;
  OptionData().m_Name = "opt";
  // A file where the free folder should be: nothing can be written under it.
  f.env.dir().Write("ud/free", "x");
  cStageScene* scene = ClearedFreeStage(f);
  ASSERT_NE(scene, nullptr);
  f.sounds.clear();
  f.Frame(0, 1);
  EXPECT_EQ(f.sounds, (std::vector<int>{16, 3}));
  EXPECT_TRUE(scene->Ranking().Registered());
  EXPECT_FALSE(scene->Ranking().Note().empty());
  EXPECT_TRUE(scene->RankingViewOpen());
  EXPECT_FALSE(CloseRequested());
  f.Idle(2);
  f.Frame(0, 1);
  // Play goes on past the result screen: a free stage is played again by a new scene.
  bool wentOn = false;
  for (int i = 0; i < 60 && !wentOn; ++i) {
    f.Frame();
    auto* now = f.Scene<cStageScene>(SCENE_STAGE);
    wentOn = f.manager.m_nScene != SCENE_STAGE || !now || now->Play()->m_nState != STAGE_END;
  }
  EXPECT_TRUE(wentOn);
  OptionData() = cOptionData();
}

TEST(WorldMap, CurrentEntryFollowsConditionsAndOperatorsWithZero) {
  Fixture f;
  cWorldMap& map = WorldMap();
  auto& stages = map.EventCell(2, 2).m_Stages;
  stages.resize(3);
  stages[0].m_nRequiredStage = 7;                                       // not cleared yet
  stages[1].m_nVariable = 4, stages[1].m_nOperator = 7, stages[1].m_nCompare = 0;  // "not a multiple of 0": never
  stages[2].m_nVariable = 4, stages[2].m_nOperator = 6, stages[2].m_nCompare = 0;  // "a multiple of 0": always
  const int ev = static_cast<int>(map.m_Events.size()) - 1;
  EXPECT_EQ(CurrentStageEntry(ev), 2);
  PlayState().m_Cleared[7] = 1;
  EXPECT_EQ(CurrentStageEntry(ev), 0);
  stages[0].m_nRequiredScore = 100;  // the best challenge totals fall short
  EXPECT_EQ(CurrentStageEntry(ev), 2);
  stages[2].m_nVariable = 5000;  // a variable number beyond the list never holds
  EXPECT_EQ(CurrentStageEntry(ev), -1);
  EXPECT_EQ(CurrentStageEntry(99), -1);
}

TEST(WorldMap, ImpassableChipsTurnTheCursorOnly) {
  Fixture f;
  SmallMap("data\\stg4\\none.stg4_000");
  PlayState().Map().m_nX = 1, PlayState().Map().m_nY = 1;
  f.manager.m_nScene = f.manager.m_nNextScene = SCENE_WORLD_MAP;
  auto* map = f.Reach<cWorldMapScene>(SCENE_WORLD_MAP);
  ASSERT_NE(map, nullptr);
  f.Frame(kDirUp);
  EXPECT_EQ(map->CursorY(), 1);
  EXPECT_EQ(map->Facing(), 1);
  f.Frame(kDirLeft);
  EXPECT_EQ(map->CursorX(), 0);
  f.Frame(kDirLeft);  // the map's edge
  EXPECT_EQ(map->CursorX(), 0);
  EXPECT_EQ(map->Facing(), 2);
}

TEST(WorldMap, StageAsksThenPlaysAndAFailureStepsBack) {
  Fixture f;
  ASSERT_TRUE(MakeSampleStage().Write(f.env.dir().path(), "data\\stg4\\s.stg4_000"));
  SystemData().m_UnlimitedLives[MODE_STORY] = 0;
  SystemData().m_Lives[MODE_STORY] = 4;
  SmallMap("data\\stg4\\s.stg4");  // the newest revision is played
  ResetForNewStory(PlayState());
  PlayState().Map().m_nX = 2;
  f.manager.m_nScene = f.manager.m_nNextScene = SCENE_WORLD_MAP;
  auto* map = f.Reach<cWorldMapScene>(SCENE_WORLD_MAP);
  ASSERT_NE(map, nullptr);
  f.Frame(kDirRight);
  ASSERT_TRUE(map->Asking());
  f.Frame(0, 2);  // no: back to where the step began
  EXPECT_FALSE(map->Asking());
  EXPECT_EQ(map->CursorX(), 2);
  f.Frame(kDirRight);
  f.Frame(kDirUp);  // "challenge the stage"
  f.Frame(0, 1);
  f.Idle(20);
  ASSERT_EQ(f.manager.m_nScene, SCENE_STAGE);
  EXPECT_EQ(PlayState().m_StagePath, "data\\stg4\\s.stg4_000");
  EXPECT_EQ(PlayState().m_nLivesAtStart, 4);  // the spare lives (3) and the one in play
  // The stage is left through a failure: the map puts the cursor back before the stage.
  sStageDesc d;
  cStagePlay play(d);
  EXPECT_EQ(SceneAfterStage(f.manager, play, false, -1), SCENE_WORLD_MAP);
  f.manager.m_pScenes[SCENE_STAGE].reset();
  f.manager.m_nScene = SCENE_WORLD_MAP;
  f.manager.m_nPrevScene = SCENE_STAGE;
  map = f.Reach<cWorldMapScene>(SCENE_WORLD_MAP);
  ASSERT_NE(map, nullptr);
  f.Frame();
  EXPECT_EQ(map->CursorX(), 2);
  EXPECT_FALSE(map->Asking());
}

// The world map and the challenge list show the ranking of the stage under the cursor,
// read from the file the stage-play scene writes for that stage (its newest revision);
// button 4 toggles the table and button 8 steps through the kinds the mode shows, each
// with sound 6; where the mode keeps no ranking, button 4 only switches the table off.
TEST(MenuRanking, TheWorldMapAndTheChallengeListShowTheStagesRanking) {
  struct Case {
    bool challenge;
    int rankingOn;
  };
  for (const Case& k : {Case{false, 1}, Case{false, 0}, Case{true, 1}, Case{true, 0}}) {
    SCOPED_TRACE(testing::Message() << k.challenge << k.rankingOn);
    Fixture f;
    const int mode = k.challenge ? MODE_CHALLENGE : MODE_STORY;
    const std::string stage = k.challenge ? "data\\stg4\\c01-1.stg4" : "data\\stg4\\s.stg4";
    ASSERT_TRUE(MakeSampleStage().Write(f.env.dir().path(), stage + "_001"));
    SystemData().m_Rankings[static_cast<size_t>(mode)].m_nOn = k.rankingOn;
    SystemData().m_Rankings[static_cast<size_t>(mode)].m_Kinds = {1, 0, 1, 0, 0};
    cRankingSet saved;
    InsertRankEntry(saved.m_aTables[RANK_SCORE], "top", 500);
    const int32_t none[3] = {0, 0, 0};
    ASSERT_TRUE(SaveRankingFile(RankingFilePath(f.env.dir() / "ud", mode, stage + "_001", none), saved));
    f.manager.m_nModeIndex = mode;
    f.manager.m_bRankingOn = k.rankingOn;
    PlayState() = cPlayState();
    PlayState().m_nRankingShown = 1;
    PlayState().m_nRankingKind = 1;  // a kind the mode does not show: the table settles on the next
    const cRankingSet* shown = nullptr;
    if (k.challenge) {
      f.manager.m_nScene = f.manager.m_nNextScene = SCENE_CHALLENGE;
      auto* list = f.Reach<cChallengeScene>(SCENE_CHALLENGE);
      ASSERT_NE(list, nullptr);
      shown = &list->Ranking();
    } else {
      SmallMap(stage);
      ResetForNewStory(PlayState());
      PlayState().m_nRankingShown = 1;
      PlayState().m_nRankingKind = 1;
      PlayState().Map().m_nX = 2;
      f.manager.m_nScene = f.manager.m_nNextScene = SCENE_WORLD_MAP;
      auto* map = f.Reach<cWorldMapScene>(SCENE_WORLD_MAP);
      ASSERT_NE(map, nullptr);
      f.Frame(kDirRight);  // onto the stage: its ranking is read, the question opens
      ASSERT_TRUE(map->Asking());  // buttons 4 and 8 act here as on the map
      shown = &map->Ranking();
    }
    f.Idle(2);
    const cRankingEntry& top = shown->m_aTables[RANK_SCORE].m_aEntries[0];
    EXPECT_EQ(top.m_bUsed != 0, k.rankingOn == 1);  // loaded only where the mode keeps rankings
    if (k.rankingOn) {
      EXPECT_EQ(top.m_strName, "top");
    }
    EXPECT_EQ(PlayState().m_nRankingKind, k.rankingOn ? 2 : 1);  // settled on the clear time by the drawing
    f.sounds.clear();
    f.Frame(0, 0x80);  // the next kind
    EXPECT_EQ(PlayState().m_nRankingKind, k.rankingOn ? 0 : 1);
    f.Frame(0, 8);  // the table off
    EXPECT_EQ(PlayState().m_nRankingShown, 0);
    f.Frame(0, 8);  // and on again, where the mode keeps rankings
    EXPECT_EQ(PlayState().m_nRankingShown, k.rankingOn);
    EXPECT_EQ(f.sounds, k.rankingOn ? (std::vector<int>{6, 6, 6}) : std::vector<int>{});
  }
}

TEST(ModeFlow, AClearedChallengeUnlocksTheNextAndKeepsTheBestTotal) {
  Fixture f;
  f.manager.m_nPlayMode = PLAY_CHALLENGE;
  cPlayState& s = PlayState();
  s.m_nWorld = 2;
  s.m_nChallengesUnlocked = 2;
  s.m_Challenges.resize(3);
  s.m_Challenges[1].m_nBestTotal = 300;
  s.m_nBestTotalSum = 300;
  sStageDesc d;
  cStagePlay play(d);
  s.m_nRunTotal = 100;  // worse than the best: kept
  EXPECT_EQ(SceneAfterStage(f.manager, play, true, -1), SCENE_CHALLENGE);
  EXPECT_EQ(s.m_Challenges[1].m_nBestTotal, 300);
  EXPECT_EQ(s.m_nBestTotalSum, 300);
  EXPECT_EQ(s.m_nChallengesUnlocked, 3);
  s.m_nRunTotal = 450;
  SceneAfterStage(f.manager, play, true, -1);
  EXPECT_EQ(s.m_Challenges[1].m_nBestTotal, 450);
  EXPECT_EQ(s.m_nBestTotalSum, 450);
  EXPECT_EQ(s.m_Challenges[1].m_nCleared, 1);
}

TEST(ModeFlow, WhatFollowsAStageByPlayMode) {
  Fixture f;
  sStageDesc d;
  cStagePlay play(d);
  f.manager.m_nPlayMode = PLAY_FREE;
  EXPECT_EQ(SceneAfterStage(f.manager, play, true, -1), SCENE_STAGE);  // the free stage again
  EXPECT_EQ(SceneAfterStage(f.manager, play, false, -1), SCENE_TITLE);
  f.manager.m_nPlayMode = PLAY_NEW;
  PlayState().m_nEntryStageNumber = 3;
  PlayState().m_nEntryAfterClear = 0;
  EXPECT_EQ(SceneAfterStage(f.manager, play, true, -1), SCENE_WORLD_MAP);
  EXPECT_EQ(PlayState().m_Cleared[3], 1);
  EXPECT_EQ(SceneAfterStage(f.manager, play, false, 2), SCENE_TITLE);  // the pause menu's title
  // A clear that moves the map's cursor is kept inside the map.
  cStagePlay moved(d);
  moved.m_World.m_Clear.next = 3;
  moved.m_World.m_Clear.setMapPos = true;
  moved.m_World.m_Clear.mapX = 99;
  moved.m_World.m_Clear.mapY = 2;
  EXPECT_EQ(SceneAfterStage(f.manager, moved, true, -1), SCENE_WORLD_MAP);
  EXPECT_EQ(PlayState().Map().m_nX, WorldMap().m_nWidth - 1);
  EXPECT_EQ(PlayState().Map().m_nY, 2);
  PlayState().m_nEntryAfterClear = 1;  // a second playthrough
  EXPECT_EQ(SceneAfterStage(f.manager, play, true, -1), SCENE_WORLD_MAP);
  EXPECT_EQ(PlayState().m_Cleared[3], 0);
  EXPECT_EQ(PlayState().Map().m_nPlaythrough, 1);
}

TEST(ModeFlow, FollowingStagePaths) {
  struct Case {
    std::string current;
    sClearRequest request;
    std::string next;
  } cases[] = {
      {"data\\stg4\\c01-1.stg4_002", {0, 0, ""}, "data\\stg4\\c01-2.stg4"},
      {"data\\stg4\\c01-1.stg4", {1, 5, ""}, "data\\stg4\\c01-5.stg4"},
      {"data\\stg4\\c01-1.stg4", {2, 0, "data\\stg4\\x.stg4"}, "data\\stg4\\x.stg4"},
      {"data\\stg4\\c01-1.stg4", {3, 0, ""}, ""},
      {"data\\stg4\\plain.stg4", {0, 0, ""}, ""},  // no stage number to count on
      {"data\\stg4\\c01-1.stg4", {1, 0, ""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FollowingStagePath(c.current, c.request), c.next) << c.current;
}

TEST(Saves, SavingThenContinuingRestoresLivesScoreAndCursor) {
  Fixture f;
  const auto ud = f.env.dir() / "ud";
  SetSaveFolder(ud);
  SystemData().m_UnlimitedLives[MODE_STORY] = 0;
  SystemData().m_Lives[MODE_STORY] = 5;
  SmallMap("data\\stg4\\none.stg4_000");
  cPlayState& s = PlayState();
  ResetForNewStory(s);
  s.m_nSpareLives = 2;
  s.m_nRunTotal = 1234;
  s.Map().m_nX = 4;
  s.m_Cleared[1] = 1;
  ASSERT_TRUE(SaveToSlot(0));
  EXPECT_TRUE(std::filesystem::exists(ud / "story" / "Story01.dat"));
  PlayState() = cPlayState();
  // From the title: "continue", the first slot.
  f.ShowTitleItems({0, 1});
  auto* title = f.Reach<cTitleScene>(SCENE_TITLE);
  ASSERT_NE(title, nullptr);
  f.Frame(kDirDown);
  f.Frame(0, 1);
  ASSERT_TRUE(title->SlotListOpen());
  f.Frame(0, 1);
  auto* map = f.Reach<cWorldMapScene>(SCENE_WORLD_MAP);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(f.manager.m_nPlayMode, PLAY_CONTINUE);
  EXPECT_EQ(PlayState().m_nSpareLives, 2);
  EXPECT_EQ(PlayState().m_nRunTotal, 1234);
  EXPECT_EQ(PlayState().m_Cleared[1], 1);
  EXPECT_EQ(PlayState().m_nSaveSlot, 0);
  EXPECT_EQ(map->CursorX(), 4);
  SetSaveFolder("user_data");
}

TEST(Saves, DamagedAndNewerSlotsAreShownAsDamagedAndNeverLoaded) {
  Fixture f;
  const auto ud = f.env.dir() / "ud";
  SetSaveFolder(ud);
  cPlayState s;
  ASSERT_TRUE(SavePlayStateFile(SaveSlotPath(ud, 0), s));
  ASSERT_TRUE(SavePlayStateFile(SaveSlotPath(ud, 1), s));
  ASSERT_TRUE(SavePlayStateFile(SaveSlotPath(ud, 2), s));
  // Slot 2 cut short, slot 3 made by a newer version.
  const std::string whole = f.env.dir().Read("ud/story/Story02.dat");
  f.env.dir().Write("ud/story/Story02.dat", whole.substr(0, whole.size() - 9));
  std::string newer = whole;
  newer[0] = '\x05';  // version 773
  f.env.dir().Write("ud/story/Story03.dat", newer);
  const auto slots = ScanSaveSlots(ud);
  EXPECT_TRUE(slots[0].exists);
  EXPECT_FALSE(slots[1].exists);
  EXPECT_TRUE(slots[1].damaged);
  EXPECT_FALSE(slots[2].exists);
  EXPECT_TRUE(slots[2].damaged);
  EXPECT_FALSE(slots[3].exists || slots[3].damaged);
  PlayState().m_nRunTotal = 77;
  EXPECT_FALSE(LoadFromSlot(1));
  EXPECT_EQ(PlayState().m_nRunTotal, 77);  // nothing half loaded
  SetSaveFolder("user_data");
}

TEST(Saves, AFolderThatCannotBeWrittenRefusesTheSaveVisibly) {
  Fixture f;
  const auto ud = f.env.dir() / "ud";
  SetSaveFolder(ud);
  // "story" is a file: no save can be made below it (whoever runs the test).
  f.env.dir().Write("ud/story", "in the way");
  PlayState().m_nSaveSlot = -1;
  f.sounds.clear();
  EXPECT_FALSE(SaveToSlot(3));
  EXPECT_EQ(f.sounds, std::vector<int>{3});
  EXPECT_FALSE(f.env.platform().Messages().empty());
  EXPECT_EQ(PlayState().m_nSaveSlot, -1);  // nothing changed
  SetSaveFolder("user_data");
}

TEST(Saves, PlayStateRoundTripsAndFixesItsListSizes) {
  cPlayState s;
  s.m_StagePath = "data\\stg4\\a.stg4_001";
  s.m_nWorld = 3;
  s.m_Values[1000] = -5;
  s.m_Challenges.resize(2);
  s.m_Challenges[1].m_nBestTotal = 900;
  const std::string bytes = s.SaveBytes();
  cPlayState r;
  ASSERT_TRUE(r.LoadBytes(bytes));
  EXPECT_EQ(r.SaveBytes(), bytes);
  EXPECT_EQ(r.m_Values[1000], -5);
  EXPECT_EQ(r.m_Challenges[1].m_nBestTotal, 900);
  r.m_Cleared.resize(3);
  r.m_nChallengesUnlocked = 50000;
  cPlayState back;
  ASSERT_TRUE(back.LoadBytes(r.SaveBytes()));
  EXPECT_EQ(back.m_Cleared.size(), 1000u);
  EXPECT_EQ(back.m_nChallengesUnlocked, cPlayState::kMaxChallenges);
}

TEST(OptionScene, EditsWrapApplyAtOnceAndCancelRestores) {
  Fixture f;
  const auto ud = f.env.dir() / "ud";
  SetSaveFolder(ud);
  int applied = 0;
  SetOptionApplier([&] { ++applied; });
  OptionData() = cOptionData();
  OptionData().m_nVolume = 10;
  f.ShowTitleItems({0, 5});
  ASSERT_NE(f.Reach<cTitleScene>(SCENE_TITLE), nullptr);
  f.Frame(kDirDown);
  f.Frame(0, 1);
  auto* opt = f.Reach<cOptionScene>(SCENE_OPTION);
  ASSERT_NE(opt, nullptr);
  ASSERT_EQ(opt->CursorItem(), 0);
  f.Frame(0, 1);  // the colour tone
  ASSERT_TRUE(opt->Editing());
  f.Frame(kDirDown);  // 0 down wraps to 23
  EXPECT_EQ(OptionData().m_nTone, 23);
  f.Frame(0, 1);
  f.Frame(kDirDown);
  f.Frame(kDirDown);
  ASSERT_EQ(opt->CursorItem(), 2);  // the volume
  f.Frame(0, 1);
  f.Frame(kDirUp);  // 10 up wraps to 0
  EXPECT_EQ(OptionData().m_nVolume, 0);
  f.Frame(kDirUp);
  f.Frame(kDirUp);
  EXPECT_EQ(OptionData().m_nVolume, 2);
  const int before = applied;
  f.Frame(0, 2);  // cancel: back to 10, applied again at once
  EXPECT_EQ(OptionData().m_nVolume, 10);
  EXPECT_EQ(applied, before + 1);
  EXPECT_FALSE(opt->Editing());
  f.Frame(0, 2);  // leave to the title
  auto* title = f.Reach<cTitleScene>(SCENE_TITLE);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->CursorItem(), 5);  // back on the options
  cOptionData saved;
  ASSERT_TRUE(saved.Load(ud));
  EXPECT_EQ(saved.m_nTone, 23);
  EXPECT_EQ(saved.m_nVolume, 10);
  SetOptionApplier(nullptr);
  OptionData() = cOptionData();
  SetSaveFolder("user_data");
}

TEST(ChallengeList, AClearUnlocksTheNextAndIsKeptInChallengeDat) {
  Fixture f;
  const auto ud = f.env.dir() / "ud";
  SetSaveFolder(ud);
  SystemData().m_nFixedChallenges = 0;
  SystemData().m_nChallengeCount = 5;
  f.ShowTitleItems({2});
  ASSERT_NE(f.Reach<cTitleScene>(SCENE_TITLE), nullptr);
  f.Frame(0, 1);
  auto* list = f.Reach<cChallengeScene>(SCENE_CHALLENGE);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 1);  // only the challenges unlocked
  f.sounds.clear();
  f.Frame(0, 1);  // its stage is missing: refused, the list stays
  EXPECT_EQ(f.sounds, std::vector<int>{3});
  EXPECT_EQ(f.manager.m_nScene, SCENE_CHALLENGE);
  ASSERT_TRUE(MakeSampleStage().Write(f.env.dir().path(), "data\\stg4\\c01-1.stg4_002"));
  f.Frame(0, 1);
  f.Idle(20);
  ASSERT_EQ(f.manager.m_nScene, SCENE_STAGE);
  EXPECT_EQ(PlayState().m_StagePath, "data\\stg4\\c01-1.stg4_002");
  EXPECT_EQ(PlayState().m_nChallengeOn, 1);
  sStageDesc d;
  cStagePlay play(d);
  PlayState().m_nRunTotal = 250;
  EXPECT_EQ(SceneAfterStage(f.manager, play, true, -1), SCENE_CHALLENGE);
  PlayState() = cPlayState();
  ASSERT_TRUE(LoadChallengeProgress());
  EXPECT_EQ(PlayState().m_nChallengesUnlocked, 2);
  EXPECT_EQ(PlayState().m_Challenges[0].m_nCleared, 1);
  EXPECT_EQ(PlayState().m_Challenges[0].m_nBestTotal, 250);
  EXPECT_EQ(PlayState().m_nBestTotalSum, 250);
  EXPECT_EQ(ChallengeCount(), 2);
  SetSaveFolder("user_data");
}

TEST(StagePause, TheMenuLeavesForTheMapOrTitleAndTheMapStepsBack) {
  Fixture f;
  Stage st;
  st.Row(10, 0, 19);
  st.Player(5, 9);
  cStagePlay play(st.d);
  play.m_bFixedSeed = true;
  play.m_bPauseOffersMap = true;
  play.Frame({});
  play.Frame({});
  ASSERT_EQ(play.Frame({0, 0, true}), STAGE_PAUSE);
  EXPECT_EQ(play.m_PauseEntries,
            (std::vector<int>{cStagePlay::PAUSE_CONTINUE, cStagePlay::PAUSE_RETRY, cStagePlay::PAUSE_MAP, cStagePlay::PAUSE_TITLE}));
  play.Frame({kDirDown, 0, false});
  play.Frame({0, 0, false});
  play.Frame({kDirDown, 0, false});
  play.Frame({0, 0, false});
  EXPECT_EQ(play.Frame({0, 1, false}), STAGE_LEAVE);
  EXPECT_EQ(play.m_nPauseChoice, cStagePlay::PAUSE_MAP);
  f.manager.m_nPlayMode = PLAY_NEW;
  EXPECT_EQ(SceneAfterStage(f.manager, play, false, 1), SCENE_WORLD_MAP);
  EXPECT_EQ(PlayState().m_nReturnedToMap, 1);
  // The lives left in the stage are carried back as spare lives.
  play.m_nLives = 3;
  SceneAfterStage(f.manager, play, false, 1);
  EXPECT_EQ(PlayState().m_nSpareLives, 2);
}

TEST(StagePause, RetrySetsTheStageUpAgain) {
  Stage st;
  st.Row(10, 0, 19);
  st.Player(5, 9);
  cStagePlay play(st.d);
  play.m_bFixedSeed = true;
  play.Frame({});
  play.Frame({});
  const int attempts = play.m_nAttempts;
  play.Frame({0, 0, true});
  play.Frame({kDirDown, 0, false});
  play.Frame({0, 1, false});
  EXPECT_EQ(play.m_nAttempts, attempts + 1);
  EXPECT_NE(play.m_nState, STAGE_PAUSE);
}

TEST(ModeFlow, StatusIsStoredAtAClearAndTakenOverByTheNextStage) {
  Fixture f;
  Stage st;
  st.Row(10, 0, 19);
  st.Player(5, 9);
  st.d.storeStatus = 1;
  cStagePlay first(st.d);
  first.m_bFixedSeed = true;
  first.Frame({});
  ASSERT_NE(first.m_World.Player(), nullptr);
  first.m_World.Player()->m_nHp = 3;
  StoreStatus(first);
  EXPECT_TRUE(PlayState().m_Stored.valid);
  st.d.storeStatus = 0;
  st.d.takeOverStatus = 1;
  cStagePlay next(st.d);
  next.m_bFixedSeed = true;
  next.m_OnState = [](cStagePlay& p, int, int to) {
    if (to == STAGE_BANNER) TakeOverStatus(p);
  };
  next.Frame({});
  EXPECT_EQ(next.m_World.Player()->m_nHp, 3);
  st.d.takeOverStatus = 0;  // a stage that does not take over starts afresh
  cStagePlay plain(st.d);
  plain.Frame({});
  EXPECT_NE(plain.m_World.Player()->m_nHp, 3);
}

TEST(Saves, CancellingTheSlotListKeepsTheCursorOnContinue) {
  Fixture f;
  SetSaveFolder(f.env.dir() / "ud");
  f.ShowTitleItems({0, 1, 6});
  auto* title = f.Reach<cTitleScene>(SCENE_TITLE);
  ASSERT_NE(title, nullptr);
  f.Frame(kDirDown);
  f.Frame(0, 1);
  ASSERT_TRUE(title->SlotListOpen());
  f.sounds.clear();
  f.Frame(0, 1);  // an empty slot refuses
  EXPECT_EQ(f.sounds, std::vector<int>{3});
  f.Frame(0, 2);
  EXPECT_FALSE(title->SlotListOpen());
  EXPECT_EQ(title->CursorItem(), 1);
  SetSaveFolder("user_data");
}

TEST(Saves, TheMapMenuSavesAndAutoSaveNeedsASaveFirst) {
  Fixture f;
  const auto ud = f.env.dir() / "ud";
  SetSaveFolder(ud);
  SmallMap("data\\stg4\\none.stg4_000");
  ResetForNewStory(PlayState());
  f.manager.m_nScene = f.manager.m_nNextScene = SCENE_WORLD_MAP;
  auto* map = f.Reach<cWorldMapScene>(SCENE_WORLD_MAP);
  ASSERT_NE(map, nullptr);
  f.Frame(0, 2);  // the map's menu
  ASSERT_TRUE(map->MenuOpen());
  f.Frame(kDirDown);
  f.Frame(0, 1);  // auto-save before any save: the notice, and it stays off
  EXPECT_EQ(map->MenuPhaseNumber(), 8);
  f.Frame(0, 1);
  EXPECT_EQ(PlayState().m_nAutoSave, 0);
  f.Frame(kDirUp);
  f.Frame(0, 1);  // save: the slot list, then "save"
  EXPECT_EQ(map->MenuPhaseNumber(), 4);
  f.Frame(0, 1);
  f.Frame(0, 1);
  EXPECT_TRUE(std::filesystem::exists(ud / "story" / "Story01.dat"));
  EXPECT_EQ(PlayState().m_nSaveSlot, 0);
  f.Frame(0, 2);  // back to the menu
  f.Frame(kDirDown);
  f.Frame(0, 1);  // auto-save: on
  ASSERT_EQ(map->MenuPhaseNumber(), 6);
  f.Frame(kDirUp);
  f.Frame(0, 1);
  EXPECT_EQ(PlayState().m_nAutoSave, 1);
  // Entering the map from a stage writes the slot in use.
  std::filesystem::remove(ud / "story" / "Story01.dat");
  f.manager.m_pScenes[SCENE_WORLD_MAP].reset();
  f.manager.m_nPrevScene = SCENE_STAGE;
  ASSERT_NE(f.Reach<cWorldMapScene>(SCENE_WORLD_MAP), nullptr);
  EXPECT_TRUE(std::filesystem::exists(ud / "story" / "Story01.dat"));
  SetSaveFolder("user_data");
}

TEST(ModeFlow, AStageWithoutAPlayerIsRefusedWhereItWasChosen) {
  Fixture f;
  cStageBuilder b(20, 15);
  b.Name("empty");
  ASSERT_TRUE(b.Write(f.env.dir().path(), "data\\stg4\\empty.stg4_000"));
  f.sounds.clear();
  EXPECT_FALSE(LoadStageForPlay("data\\stg4\\empty.stg4_000", false));
  EXPECT_EQ(f.sounds, std::vector<int>{3});
  EXPECT_FALSE(CloseRequested());
  EXPECT_NE(f.env.ReportText().find("主人公が配置されていない"), std::string::npos);
}

// The key settings screen, reached from the options: button 1 is bound to another key by
// pressing it, the file is written in its stored layout and the game reads the new key
// from then on; a file that cannot be written leaves the old one and says so.
TEST(OptionScene, KeySettingsRebindWriteAndAreReadBack) {
  Fixture f;
  cHeadlessPlatform& p = f.env.platform();
  const fs::path root = f.env.dir().path();
  fs::create_directories(root / "user_data");
  const KEYCONFIGDATA before = GameInput().config;
  f.manager.m_nScene = f.manager.m_nNextScene = SCENE_OPTION;
  auto* opt = f.Reach<cOptionScene>(SCENE_OPTION);
  ASSERT_NE(opt, nullptr);
  // The key settings stand just above "back", at the end of the list.
  ASSERT_GE(opt->Items().size(), 2u);
  EXPECT_EQ(opt->Items()[opt->Items().size() - 2], kOptionItemKeys);
  EXPECT_EQ(opt->Items().back(), 5);
  f.Frame(kDirUp);
  f.Frame(kDirUp);
  ASSERT_EQ(opt->CursorItem(), kOptionItemKeys);
  f.Frame(0, 1);
  ASSERT_NE(opt->Keys(), nullptr);
  for (int i = 0; i < 4; ++i) f.Frame(kDirDown);
  ASSERT_EQ(opt->Keys()->Cursor(), 4);  // button 1
  f.Frame(0, 1);
  ASSERT_TRUE(opt->Keys()->Waiting());
  f.Frame();
  p.SetKeyDown(vk::Escape, true);  // the program's own key: refused
  f.Frame();
  EXPECT_TRUE(opt->Keys()->Waiting());
  EXPECT_EQ(f.sounds.back(), 3);
  p.SetKeyDown(vk::Escape, false);
  f.Frame();
  p.SetKeyDown('J', true);
  f.Frame();
  p.SetKeyDown('J', false);
  ASSERT_FALSE(opt->Keys()->Waiting());
  EXPECT_EQ(opt->Keys()->Config().assign[4].code, 'J');
  EXPECT_EQ(GameInput().config.assign[4].code, before.assign[4].code);  // not yet saved

  // Saving fails first: a folder stands where the file goes.
  fs::create_directories(root / "user_data/KeyConfig.dat");
  for (int r = 4; r < cKeySettings::kRowSave; ++r) f.Frame(kDirDown);
  f.Frame(0, 1);
  ASSERT_NE(opt->Keys(), nullptr);
  EXPECT_NE(opt->KeyMessage().find("保存できませんでした"), std::string::npos);
  EXPECT_NE(f.env.ReportText().find("KeyConfig.dat could not be written"), std::string::npos);
  EXPECT_EQ(GameInput().config.assign[4].code, before.assign[4].code);
  fs::remove(root / "user_data/KeyConfig.dat");
  f.Frame();
  f.Frame(0, 1);  // again, now that it can be written
  EXPECT_EQ(opt->Keys(), nullptr);

  KEYCONFIGDATA want = before;
  want.assign[4] = {kKeyDeviceKeyboard, 'J', 0};
  want.enabled = 1;
  want.count = 12;
  want.joystickCount = std::max(1, before.joystickCount);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(root / "user_data/KeyConfig.dat", bytes));
  EXPECT_EQ(bytes, KeyConfigBytes(want));
  EXPECT_EQ(KeyConfigBytes(LoadKeyConfig(root)), bytes);
  EXPECT_EQ(KeyConfigBytes(GameInput().config), bytes);
  // The game reads J as button 1 now, and Z no more.
  cInput in;
  p.SetKeyDown('J', true);
  PollInput(in, GameInput().config, p);
  EXPECT_EQ(in.m_nButtonBits, 0x1);
  p.SetKeyDown('J', false);
  p.SetKeyDown('Z', true);
  PollInput(in, GameInput().config, p);
  EXPECT_EQ(in.m_nButtonBits, 0);
  p.SetKeyDown('Z', false);
  GameInput().config = before;
}

// A stored file of another hand (joysticks, a padding field set) goes through the screen
// unchanged byte for byte when nothing is rebound; a joystick button binds too.
TEST(KeySettings, UnchangedFilesRoundTripAndJoysticksBind) {
  testing_support::HeadlessEnv env;
  cHeadlessPlatform& p = env.platform();
  KEYCONFIGDATA stored = DefaultKeyConfig();
  stored.assign[2] = {1, kJoyAxisUp, 0};
  stored.assign[7] = {0, 0x10, 0x1234};
  stored.enabled = 1;
  stored.joystickCount = 2;
  const std::string image = KeyConfigBytes(stored);
  KEYCONFIGDATA loaded;
  ASSERT_TRUE(KeyConfigFromBytes(reinterpret_cast<const uint8_t*>(image.data()), image.size(), loaded));
  cKeySettings k(loaded);
  std::string written;
  auto save = [&](const KEYCONFIGDATA& c) {
    written = KeyConfigBytes(c);
    return true;
  };
  for (int i = 0; i < cKeySettings::kRowSave; ++i) k.Frame(kDirDown, 0, p, save);
  EXPECT_EQ(k.Frame(0, 1, p, save), cKeySettings::kSaved);
  EXPECT_EQ(written, image);

  // Down: joystick 3's stick pushed down (the joysticks read grow to three).
  cKeySettings j(loaded);
  for (int i = 0; i < 3; ++i) j.Frame(kDirDown, 0, p, save);
  j.Frame(0, 1, p, save);
  j.Frame(0, 0, p, save);  // everything let go
  JoystickState s;
  s.connected = true;
  s.axes = {0, 0};
  s.buttons = {false, false};
  JoystickState pushed = s;
  pushed.axes = {0, 32767};
  p.SetJoysticks({s, s, pushed});
  EXPECT_EQ(j.Frame(0, 0, p, save), cKeySettings::kBound);
  EXPECT_EQ(j.Config().assign[3].device, 2);
  EXPECT_EQ(j.Config().assign[3].code, kJoyAxisDown);
  // Button 2: joystick 1's second button.
  p.SetJoysticks({s});
  j.Frame(kDirDown, 0, p, save);
  j.Frame(kDirDown, 0, p, save);
  j.Frame(0, 1, p, save);
  j.Frame(0, 0, p, save);
  JoystickState button = s;
  button.buttons = {false, true};
  p.SetJoysticks({button});
  EXPECT_EQ(j.Frame(0, 0, p, save), cKeySettings::kBound);
  EXPECT_EQ(j.Config().assign[5].device, 0);
  EXPECT_EQ(j.Config().assign[5].code, 0x2);
  p.SetJoysticks({});
  // A wait given up with BackSpace keeps the old key.
  j.Frame(0, 1, p, save);
  j.Frame(0, 0, p, save);
  p.SetKeyDown(cKeySettings::kCancelKey, true);
  EXPECT_EQ(j.Frame(0, 0, p, save), cKeySettings::kWaitCancelled);
  EXPECT_FALSE(j.Waiting());
  EXPECT_EQ(j.Config().assign[5].code, 0x2);
  p.SetKeyDown(cKeySettings::kCancelKey, false);
  // A failed save keeps the screen's choice and says so to its caller.
  while (j.Cursor() != cKeySettings::kRowSave) j.Frame(kDirDown, 0, p, save);
  EXPECT_EQ(j.Frame(0, 1, p, [](const KEYCONFIGDATA&) { return false; }), cKeySettings::kSaveFailed);
  EXPECT_EQ(j.Config().assign[3].code, kJoyAxisDown);
  EXPECT_TRUE(j.Changed());
  EXPECT_EQ(j.Frame(0, 1, p, save), cKeySettings::kSaved);
  KEYCONFIGDATA back;
  ASSERT_TRUE(KeyConfigFromBytes(reinterpret_cast<const uint8_t*>(written.data()), written.size(), back));
  EXPECT_EQ(back.joystickCount, 3);
}
