// Stage files whose characters act by their flows, played the way the harness plays
// them: the file is loaded from a project folder, the stage-play state machine runs it
// with the flow engine as its hooks, and the input comes from an input script.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/player.h"
#include "app/player_options.h"
#include "base/random.h"
#include "base/report.h"
#include "engine/flow_runtime.h"
#include "app/input_script.h"
#include "authoring/stage_builder.h"
#include "engine/stage_dump.h"
#include "scenes/stage_play.h"
#include "engine/stage_setup.h"
#include "test_support.h"

namespace {

constexpr int kFloorRow = 12;
constexpr double kFloorTop = (kFloorRow + 10) * 32.0;

// A floor, walls at both ends, the player standing at column 4 with the usual controls.
// No start banner: play begins with the second frame.
cStageBuilder WalkStage(int hitLevel, const sPlayerControls& controls = {}) {
  cStageBuilder b(30, 15);
  b.Name("歩いて跳ぶ").HitLevel(hitLevel).Gravity(1.0);
  b.Header().m_nShowBanner = 0;
  b.Fill(0, kFloorRow, 29, kFloorRow, 1);
  b.Fill(0, 0, 0, kFloorRow - 1, 1);
  b.Fill(29, 0, 29, kFloorRow - 1, 1);
  b.Player(4, kFloorRow - 1);
  b.AddStandardPlayerControls(controls);
  return b;
}

// Past set-up and the start banner.
void ToPlay(cStagePlay& play) {
  for (int i = 0; i < 1000 && (play.m_nState != STAGE_PLAY || play.m_World.m_nFrame == 0); ++i)
    play.Frame(sFrameInput{});
}

// Loads the stage back from a project folder, as the harness does.
sStageDesc Load(const cStageBuilder& b, const testing_support::ScratchDir& dir) {
  EXPECT_TRUE(b.Write(dir.path(), "data\\stg4\\t.stg4_000"));
  sStageDesc d;
  std::string error;
  EXPECT_TRUE(LoadStageDesc(dir.path().string(), "data\\stg4\\t.stg4_000", d, error)) << error;
  return d;
}

struct sTrace {
  double startX = 0, startTop = 0;
  double endX = 0, endTop = 0, highest = 1e9;
  uint64_t hash = 0;
  int state = 0;
};

// Plays the script from the first play frame to its end (plus `extra` idle frames).
sTrace Play(const sStageDesc& d, const std::string& script, int extra = 0) {
  cInputScript in;
  std::string error;
  EXPECT_TRUE(in.Parse(script, error)) << error;
  int64_t total = extra;
  for (const sScriptRun& r : in.Runs()) total += r.frames;
  GameRandom().Seed(11);
  cStagePlay play(d);
  play.m_bFixedSeed = true;
  sTrace t;
  bool started = false;
  for (int guard = 0; play.m_World.m_nFrame < total && guard < 100000; ++guard) {
    sFrameInput f;
    in.At(play.m_World.m_nFrame, f.dir, f.buttons);
    if (!started && play.m_nState >= STAGE_BANNER && play.m_World.Player()) {
      t.startX = play.m_World.Player()->m_dLeft;
      t.startTop = play.m_World.Player()->m_dTop;
      started = true;
    }
    play.Frame(f);
    if (const cPlayerChara* p = play.m_World.Player()) t.highest = std::min(t.highest, p->m_dTop);
  }
  const cPlayerChara* p = play.m_World.Player();
  EXPECT_NE(p, nullptr);
  if (p) {
    t.endX = p->m_dLeft;
    t.endTop = p->m_dTop;
  }
  t.hash = HashStageState(play.m_World);
  t.state = play.m_nState;
  return t;
}

}  // namespace

TEST(StageFlows, PlayerWalksRightAndJumpsByItsFlows) {
  testing_support::HeadlessEnv env;
  testing_support::ScratchDir dir("flows-walk");
  const std::string script = "120 right\n1 b1\n30 -\n";
  for (int level : {1, 4, 10}) {
    SCOPED_TRACE(level);
    sStageDesc d = Load(WalkStage(level), dir);
    ASSERT_TRUE(d.scripts);
    sTrace a = Play(d, script);
    EXPECT_EQ(a.state, STAGE_PLAY);
    EXPECT_DOUBLE_EQ(a.startTop + 24, kFloorTop);   // standing on the floor
    EXPECT_GT(a.endX, a.startX + 300);              // 3 dots a frame for two seconds
    EXPECT_LT(a.highest, a.startTop - 16);          // rose (the speed limit caps the climb)
    EXPECT_EQ(std::floor(a.endTop), a.startTop);    // and came down on the floor again
    sTrace b = Play(d, script);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_DOUBLE_EQ(a.endX, b.endX);
  }
}

TEST(StageFlows, WithoutInputThePlayerRestsAndLeftWalksLeft) {
  testing_support::HeadlessEnv env;
  testing_support::ScratchDir dir("flows-rest");
  sStageDesc d = Load(WalkStage(4), dir);
  sTrace rest = Play(d, "600 -\n");
  EXPECT_DOUBLE_EQ(rest.endX, rest.startX);
  EXPECT_EQ(std::floor(rest.endTop), rest.startTop);
  EXPECT_EQ(rest.hash, Play(d, "600 -\n").hash);
  // Left runs into the wall at column 0 and stops there.
  sTrace left = Play(d, "200 left\n");
  EXPECT_DOUBLE_EQ(left.endX, (1 + 10) * 32.0);
  // With the key-adjusted height, releasing the button early makes the jump lower.
  sPlayerControls adjusted;
  adjusted.jumpMode = 1;
  sStageDesc d2 = Load(WalkStage(4, adjusted), dir);
  sTrace tap = Play(d2, "10 -\n1 b1\n40 -\n");
  sTrace hold = Play(d2, "10 -\n25 b1\n20 -\n");
  EXPECT_LT(hold.highest, tap.highest - 16);
  EXPECT_LT(tap.highest, tap.startTop);
  EXPECT_EQ(Play(d, "10 -\n1 b1\n40 -\n").highest, Play(d, "10 -\n25 b1\n20 -\n").highest);
}

TEST(StageFlows, PatrollingEnemyTurnsBackAtWalls) {
  testing_support::HeadlessEnv env;
  testing_support::ScratchDir dir("flows-patrol");
  cStageBuilder b(20, 15);
  b.HitLevel(4).Gravity(1.0);
  b.Fill(0, kFloorRow, 19, kFloorRow, 1);
  b.Fill(0, 0, 0, kFloorRow - 1, 1);
  b.Fill(19, 0, 19, kFloorRow - 1, 1);
  b.Player(2, kFloorRow - 1);
  cCharaDef& e = b.Chara(10, kFloorRow - 1, EnemyDef(2));
  e.m_nFacing = 1;
  e.m_nActivation = 3;
  b.AddPatrol(20);
  sStageDesc d = Load(b, dir);
  cStagePlay play(d);
  play.m_bFixedSeed = true;
  ToPlay(play);
  int turns = 0, facing = -1;
  double minX = 1e9, maxX = -1e9;
  for (int f = 0; f < 900; ++f) {
    play.Frame(sFrameInput{});
    if (play.m_World.m_Charas.empty()) continue;
    const cChara& c = *play.m_World.m_Charas[0];
    if (facing >= 0 && c.m_nFacing != facing) ++turns;
    facing = c.m_nFacing;
    minX = std::min(minX, c.m_dLeft);
    maxX = std::max(maxX, c.m_dRight);
    EXPECT_EQ(std::floor(c.m_dBottom) + 1, kFloorTop);  // on the floor (the last dot row of the cell above)
  }
  // Two dots a frame over 16 blocks: about four seconds a length.
  EXPECT_GE(turns, 3);
  // Against the left wall's face and the right one's (the turn comes an update later).
  EXPECT_NEAR(minX, 1 * 32.0 + 10 * 32, 1.0);
  EXPECT_NEAR(maxX, 19 * 32.0 + 10 * 32 - 1, 1.0);
}

TEST(StageFlows, CarriedItemGoesToThePlayerOnDefeat) {
  testing_support::HeadlessEnv env;
  testing_support::ScratchDir dir("flows-carried");
  cStageBuilder b(20, 15);
  b.HitLevel(1).Gravity(1.0);
  b.Fill(0, kFloorRow, 19, kFloorRow, 1);
  b.Player(2, kFloorRow - 1);
  // A flyer that dies on blocks, diving into the floor.
  cCharaDef& e = b.Chara(10, 5, EnemyDef(2));
  e.m_nFlying = 3;
  e.m_nActivation = 3;
  e.m_nPlacement = 0;
  e.m_nScore = 50;
  b.Flow(FlowOn(kTrigAlways).Then(MoveCmd(kMoveDown, 40, 1)));
  // Its item adds a flow to whoever takes it.
  cItemDef item = ItemDefOf(3);
  cFlowCmd add = ItemCmd(1, {0, 7});
  add.m_Flows.push_back(FlowOn(kTrigAlways).Id(7).Then(WaitCmd(1)));
  item.m_Cmds.push_back(add);
  b.Item(15, kFloorRow - 1, item);
  sStageDesc d = Load(b, dir);
  cStagePlay play(d);
  play.m_bFixedSeed = true;
  ToPlay(play);
  ASSERT_EQ(play.m_World.m_Items.size(), 0u);  // carried, not on the map
  const int pid = play.m_World.Player()->m_nId;
  const size_t before = play.Engine().FlowsOf(play.m_World, *play.m_World.Player()).m_Defs.size();
  for (int f = 0; f < 200 && !play.m_World.m_Charas.empty(); ++f) play.Frame(sFrameInput{});
  EXPECT_TRUE(play.m_World.m_Charas.empty());  // defeated on the floor
  EXPECT_EQ(play.m_World.m_nScore, 50);
  ASSERT_NE(play.Engine().FindFlows(pid), nullptr);
  EXPECT_EQ(play.Engine().FindFlows(pid)->m_Defs.size(), before + 1);
}

TEST(StageFlows, AppearanceConditionsComeFromTheFile) {
  testing_support::HeadlessEnv env;
  testing_support::ScratchDir dir("flows-appear");
  cStageBuilder b(20, 15);
  b.HitLevel(1);
  b.Fill(0, kFloorRow, 19, kFloorRow, 1);
  b.Player(2, kFloorRow - 1);
  cCharaDef& e = b.Chara(8, kFloorRow - 1, EnemyDef(2));
  e.m_Conds.push_back(VarCond(1, 5, 0, 1));  // common variable 5 is 1
  sStageDesc d = Load(b, dir);
  cStagePlay play(d);
  play.m_bFixedSeed = true;
  ToPlay(play);
  play.Frame(sFrameInput{});
  ASSERT_EQ(play.m_World.m_Charas.size(), 1u);
  EXPECT_FALSE(play.m_World.m_Charas[0]->m_bActive);
  play.m_World.m_CommonVars[5] = 1;
  play.Frame(sFrameInput{});
  EXPECT_TRUE(play.m_World.m_Charas[0]->m_bActive);
}

// The harness itself: the dump shows the player right of its start and in the air
// during the jump, and the same run prints the same hash.
TEST(StageFlows, HarnessDumpShowsTheWalkAndTheJump) {
  testing_support::ScratchDir dir("flows-harness");
  ASSERT_TRUE(WalkStage(1).Write(dir.path(), "data\\stg4\\walk.stg4_000"));
  dir.Write("walk.txt", "120 right\n1 b1\n30 -\n");
  PlayerOptions o;
  o.projectDir = dir.path().string();
  o.playFile = "data\\stg4\\walk.stg4_000";
  o.headless = true;
  o.seed = 3;
  o.inputScript = (dir / "walk.txt").string();
  auto run = [&](int frames, nlohmann::json& j) {
    o.frames = frames;
    o.dumpState = (dir / "out.json").string();
    testing::internal::CaptureStdout();
    int rc = RunPlayer(o);
    std::string out = testing::internal::GetCapturedStdout();
    ResetCloseRequest();
    EXPECT_EQ(rc, 0);
    std::ifstream in(o.dumpState);
    j = nlohmann::json::parse(in);
    size_t at = out.find("state hash: ");
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? std::string() : out.substr(at + 12, 16);
  };
  const double startX = (4 + 10) * 32.0 + 8;
  nlohmann::json mid, end1, end2;
  run(128, mid);  // set-up, then 127 play frames: six into the jump
  EXPECT_EQ(mid["frame"].get<int>(), 127);
  EXPECT_GT(mid["player"]["x"].get<double>(), startX + 300);
  EXPECT_LT(mid["player"]["y"].get<double>() + 24, kFloorTop - 16);  // in the air
  EXPECT_TRUE(mid["player"]["flags"]["jumping"].get<bool>());
  std::string h1 = run(300, end1), h2 = run(300, end2);
  EXPECT_EQ(h1, h2);
  EXPECT_EQ(std::floor(end1["player"]["y"].get<double>()) + 24, kFloorTop);
  EXPECT_EQ(end1, end2);
}
