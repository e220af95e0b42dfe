// The demo game as a new user meets it: make-demo writes a project whose first stage
// plays headless and shows the hero, the blocks, an enemy and the background; the map
// tool draws its stages whole.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/input_script.h"
#include "app/player.h"
#include "app/player_options.h"
#include "app/player_run_support.h"
#include "data/database.h"
#include "data/paths.h"
#include "data/ranking.h"
#include "data/system_data.h"
#include "data/world_map.h"
#include "base/random.h"
#include "base/report.h"
#include "authoring/demo_art.h"
#include "graphics/png.h"
#include "base/text_codec.h"
#include "authoring/demo_stages.h"
#include "data/object_defs.h"
#include "authoring/stage_builder.h"
#include "engine/stage_dump.h"
#include "engine/stage_setup.h"
#include "scenes/stage_play.h"
#include "engine/stage_world.h"
#include "test_support.h"
#include "tool/tool.h"

namespace fs = std::filesystem;
using player_run_support::ReadPng;
using player_run_support::RunPlayerCaptured;
using player_run_support::sPng;
using testing_support::ScratchDir;

namespace {

int RunCmd(std::vector<std::string> args, std::string* err = nullptr) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int rc = RunTool(args);
  testing::internal::GetCapturedStdout();
  std::string e = testing::internal::GetCapturedStderr();
  if (err) *err = e;
  return rc;
}

// How many pixels of each demo colour a picture has.
std::map<int, int> DemoColours(const std::vector<uint32_t>& px) {
  std::map<uint32_t, int> byRgb;
  const auto pal = DemoPalette();
  for (int n = 1; n <= DEMO_GOLD_DARK; ++n) byRgb[pal[static_cast<size_t>(n)] & 0xFFFFFF] = n;
  std::map<int, int> count;
  for (uint32_t p : px) {
    auto it = byRgb.find(p & 0xFFFFFF);
    if (it != byRgb.end()) ++count[it->second];
  }
  return count;
}

// The current stage entry of an event cell for a new player who has cleared `cleared`:
// the first entry whose conditions hold (no variables set, no challenge score yet).
const cWorldStageRecord* CurrentEntry(const cWorldEventRecord& e, const std::set<int32_t>& cleared) {
  for (const cWorldStageRecord& s : e.m_Stages)
    if ((s.m_nRequiredStage == 0 || cleared.count(s.m_nRequiredStage)) &&
        (s.m_nVariable == 0 || CompareWorldValue(0, s.m_nOperator, s.m_nCompare)) && s.m_nRequiredScore <= 0)
      return &s;
  return nullptr;
}

// The stages the cursor can reach from the start, walking as the map lets it.
std::vector<const cWorldStageRecord*> ReachableStages(const cWorldMap& map, const std::set<int32_t>& cleared) {
  std::vector<const cWorldStageRecord*> found;
  std::set<std::pair<int, int>> seen{{map.m_nStartX, map.m_nStartY}};
  std::vector<std::pair<int, int>> todo{{map.m_nStartX, map.m_nStartY}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
      const int nx = x + dx, ny = y + dy;
      if (!map.Inside(nx, ny) || seen.count({nx, ny})) continue;
      const cWorldEventRecord* e = map.EventAt(nx, ny);
      const cWorldStageRecord* s = e ? CurrentEntry(*e, cleared) : nullptr;
      const int32_t chip = map.ChipAt(nx, ny);
      const bool impassable = chip < 0 || static_cast<size_t>(chip) >= map.m_Chips.size() ||
                              map.m_Chips[static_cast<size_t>(chip)].m_nImpassable != 0;
      if (s ? s->m_nKind == 2 : impassable) continue;
      seen.insert({nx, ny});
      todo.push_back({nx, ny});
      if (s && s->m_nKind == 0) found.push_back(s);
    }
  }
  return found;
}

// Every regular file below a folder of the project, as paths relative to the project.
std::vector<std::string> FilesBelow(const fs::path& root, const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& f : fs::recursive_directory_iterator(root / folder))
    if (f.is_regular_file()) files.push_back(fs::relative(f.path(), root).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(DemoGame, MakeDemoWritesDataEveryReaderAndInfoAccept) {
  ScratchDir dir;
  const fs::path root = dir / "demo";
  ASSERT_EQ(RunCmd({"make-demo", root.string()}), 0);

  // Every data file, in "data\" and in the "default\" copy, is one "info" reads.
  const std::vector<std::string> data = FilesBelow(root, "data"), defaults = FilesBelow(root, "default");
  EXPECT_EQ(data.size(), 1u + 2u + 10u + kDemoStageCount);  // system, palette, map, databases, stages
  ASSERT_EQ(defaults.size(), data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    SCOPED_TRACE(data[i]);
    std::string err;
    EXPECT_EQ(RunCmd({"info", (root / data[i]).string()}, &err), 0) << err;
    EXPECT_EQ(RunCmd({"info", (root / defaults[i]).string()}, &err), 0) << err;
    EXPECT_EQ(defaults[i], "default" + data[i].substr(4));
    EXPECT_EQ(dir.Read("demo/" + defaults[i]), dir.Read("demo/" + data[i]));
  }

  // And our readers load each of them.
  cSystemData sys;
  EXPECT_TRUE(sys.LoadFile(root / "data/System.dat"));
  cDatabase db;
  ASSERT_TRUE(db.Load(root));
  cCommonPalette palette;
  ASSERT_TRUE(palette.LoadFile(root / "data/CommonPalette.cplt4"));
  EXPECT_GE(palette.m_Blocks.size(), 2u);
  cWorldMap map;
  ASSERT_TRUE(map.LoadFile(root / "data/WorldMap.dat"));
  const cDefLimits limits = DemoProject().Limits();
  for (int n = 0; n < kDemoStageCount; ++n) {
    SCOPED_TRACE(DemoStagePath(n));
    auto file = ResolveProjectPath(root, DemoStagePath(n));
    ASSERT_TRUE(file);
    // Checked against the project's lists, as a story run loads it: nothing needs repair.
    cStageLoadOptions o;
    o.limits = &limits;
    cStage checked, plain;
    cStageLoad r = LoadStageFile(*file, DemoStagePath(n), checked, o);
    ASSERT_TRUE(r.ok()) << r.detail;
    ASSERT_TRUE(LoadStageFile(*file, DemoStagePath(n), plain).ok());
    EXPECT_EQ(checked.SaveBytes(), plain.SaveBytes());
  }

  // The world map: a new story starts on open ground, and the three stages are reached in
  // order, each once the one before it is cleared; every entry names a stage that exists.
  ASSERT_TRUE(map.Inside(map.m_nStartX, map.m_nStartY));
  EXPECT_EQ(map.EventAt(map.m_nStartX, map.m_nStartY), nullptr);
  EXPECT_EQ(map.m_Chips.at(static_cast<size_t>(map.ChipAt(map.m_nStartX, map.m_nStartY))).m_nImpassable, 0);
  std::set<int32_t> numbers;
  for (const cWorldEventRecord& e : map.m_Events) {
    EXPECT_TRUE(map.Inside(e.m_nX, e.m_nY));
    for (const cWorldStageRecord& s : e.m_Stages) {
      if (s.m_nKind != 0) continue;
      EXPECT_TRUE(numbers.insert(s.m_nStageNumber).second) << s.m_nStageNumber;
      EXPECT_GE(s.m_nStageNumber, 1);
      EXPECT_LT(s.m_nStageNumber, 1000);
      std::string resolved;
      EXPECT_TRUE(FindNewestRevision(root, resolved, s.m_Path, "stg4")) << SjisToUtf8(s.m_Path);
    }
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kDemoStageCount));
  std::set<int32_t> cleared;
  for (int n = 0; n < kDemoStageCount; ++n) {
    SCOPED_TRACE(n);
    std::vector<const cWorldStageRecord*> open;
    for (const cWorldStageRecord* s : ReachableStages(map, cleared))
      if (!cleared.count(s->m_nStageNumber)) open.push_back(s);
    ASSERT_EQ(open.size(), 1u);
    std::string resolved;
    ASSERT_TRUE(FindNewestRevision(root, resolved, open[0]->m_Path, "stg4"));
    EXPECT_EQ(resolved, DemoStagePath(n));
    EXPECT_EQ(open[0]->m_Name, DemoStage(n).m_Header.m_Name);
    cleared.insert(open[0]->m_nStageNumber);
  }
  EXPECT_EQ(ReachableStages(map, cleared).size(), static_cast<size_t>(kDemoStageCount));
}

TEST(DemoGame, StagesLoadAndShowWhatTheyPromise) {
  for (int n = 0; n < kDemoStageCount; ++n) {
    SCOPED_TRACE(DemoStagePath(n));
    cStage built = DemoStage(n);
    // Through the file form and back, as the player reads it.
    std::string bytes;
    {
      ScratchDir dir;
      ASSERT_TRUE(WriteProjectFile(dir.path(), "s.stg4_000", built));
      bytes = dir.Read("s.stg4_000");
    }
    cStage stage;
    ASSERT_TRUE(LoadStageBytes(bytes, "s", stage).ok());
    const sStageDesc d = MakeStageDesc(stage);
    cStageWorld w;
    ASSERT_TRUE(w.SetStage(d));
    ASSERT_NE(w.Player(), nullptr);
    int enemies = 0, lifts = 0, deadly = 0, coins = 0;
    for (const sCharaInfo& c : d.charas) {
      EXPECT_EQ(c.m_nPlacement, -1);  // nobody hides an item
      if (c.m_nSide == 1) (c.m_nBlockChara ? lifts : enemies) += 1;
    }
    for (const sBlockInfo& b : d.blocks) deadly += b.m_nSolid == 2;
    coins = static_cast<int>(d.items.size());
    EXPECT_GT(enemies, 0);
    EXPECT_GT(deadly, 0);
    EXPECT_GT(coins, 1);
    if (n < 2) {
      EXPECT_GE(lifts, 2);
    }
    if (n == 2) {
      EXPECT_EQ(d.autoScrollOn[0], 1);
    }
    // The hero acts by its flows: left, right, button 1 jumps, button 2 throws a ball,
    // its feet hurt in the air, and a hit that lands shakes the screen; in the first stage it
    // also greets the player.
    const cCharaDef& hero = stage.m_Charas[static_cast<size_t>(stage.FindPlayer())];
    EXPECT_EQ(hero.m_Flows.size(), n == 0 ? 7u : 6u);
    ASSERT_FALSE(d.backgrounds.empty());
    EXPECT_EQ(d.backgrounds[0].picture, DemoBackgroundFile());
  }
}

TEST(DemoGame, FirstStagePlaysHeadlessWithEverythingInSight) {
  testing_support::HeadlessEnv env;
  ScratchDir dir;
  const fs::path project = dir / "demo";
  ASSERT_EQ(RunCmd({"make-demo", project.string()}), 0);
  std::string first = dir.Read("demo/demo.txt");
  ASSERT_EQ(first, DemoStagePath(0) + "\n");
  first.pop_back();
  ASSERT_EQ(RunPlayerCaptured({"--headless", "--frames", "120", "--screenshot-at", "119", "--screenshot-dir",
                               (dir / "shots").string(), "--input", (project / "demo-input.txt").string(),
                               project.string(), first}),
            0);
  const sPng shot = ReadPng(dir / "shots/frame_000119.png");
  ASSERT_TRUE(shot.ok);
  ASSERT_EQ(shot.w, 640);
  std::map<int, int> c = DemoColours(shot.px);
  EXPECT_GT(c[DEMO_SKY], 20000);      // the background
  EXPECT_GT(c[DEMO_HILL], 5000);
  EXPECT_GT(c[DEMO_GRASS], 2000);     // the ground blocks
  EXPECT_GT(c[DEMO_STONE], 1000);     // the stone wall and ledge
  EXPECT_GT(c[DEMO_SKIN], 10);        // the hero
  EXPECT_GT(c[DEMO_PURPLE], 50);      // an enemy
  EXPECT_GT(c[DEMO_YELLOW], 50);      // coins
}

// The last stage played from its start to the goal flag with make-demo's finish input:
// the judge on the flag adds its bonus by a code command and clears the stage, and the
// dump shows the stage-end state after one attempt.
TEST(DemoGame, LastStageIsClearedAtItsGoal) {
  testing_support::HeadlessEnv env;
  ScratchDir dir;
  const fs::path project = dir / "demo";
  ASSERT_EQ(RunCmd({"make-demo", project.string()}), 0);
  ASSERT_EQ(RunPlayerCaptured({"--headless", "--frames", "3400", "--seed", "1", "--input",
                               (project / "finish-input.txt").string(), "--dump-state", (dir / "end.json").string(),
                               project.string(), DemoStagePath(kDemoStageCount - 1)}),
            0);
  std::ifstream in(dir / "end.json");
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["attempts"].get<int>(), 1);
  EXPECT_EQ(j["state"].get<int>(), 4);   // the stage-end state
  EXPECT_EQ(j["result"].get<int>(), 1);  // cleared
  EXPECT_EQ(j["score"].get<int>(), 1000 + 999 * 10 + 4 * 100);  // the bonus with the untimed stage's 999, and the four walkers the balls defeated
  EXPECT_EQ(j["commonVars"]["1"].get<int>(), 1);
  EXPECT_GT(j["player"]["x"].get<double>(), (93 + 10) * 32.0 - 32);
  // On the result screen the script registered the run with F3 under a typed name: "勇者",
  // then an "x" taken back and a "V".
  cRankingSet set;
  ASSERT_TRUE(LoadRankingFile(project / "user_data" / "free" / "demo3.stg4_000rkg", set));
  EXPECT_EQ(set.m_aTables[RANK_SCORE].m_aEntries[0].m_strName, Utf8ToSjis("勇者V"));
  EXPECT_EQ(set.m_aTables[RANK_SCORE].m_aEntries[0].m_nValue, j["score"].get<int>());
}

TEST(DemoGame, RenderStageDrawsTheWholeMapAndRefusesHugeOnes) {
  ScratchDir dir;
  ASSERT_EQ(RunCmd({"make-demo", (dir / "demo").string()}), 0);
  const fs::path stage = dir / "demo/data/stg4/demo2.stg4_000";
  ASSERT_EQ(RunCmd({"render-stage", stage.string(), "-o", (dir / "map.png").string()}), 0);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(ReadPngFile(dir / "map.png", w, h, px));
  EXPECT_EQ(w, 48 * 32);
  EXPECT_EQ(h, 15 * 32);
  const auto pal = DemoPalette();
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
  EXPECT_EQ(at(47 * 32 + 8, 0 * 32 + 20), pal[DEMO_STONE] & 0xFFFFFF);  // the ceiling's far end
  std::map<int, int> c = DemoColours(px);
  EXPECT_GT(c[DEMO_SKIN], 10);    // the hero as placed
  EXPECT_GT(c[DEMO_PURPLE], 50);  // the enemy
  EXPECT_GT(c[DEMO_RED], 500);    // the spikes

  // Without a project's pictures the demo's art stands in; a map too large for one
  // picture is refused with a reason, and nothing is written.
  cStageBuilder small(6, 4);
  small.Fill(0, 3, 5, 3, DEMO_BLOCK_GROUND);
  ASSERT_TRUE(small.Write(dir / "bare", "s.stg4_000"));
  ASSERT_EQ(RunCmd({"render-stage", (dir / "bare/s.stg4_000").string(), "-o", (dir / "bare.png").string()}), 0);
  ASSERT_TRUE(ReadPngFile(dir / "bare.png", w, h, px));
  EXPECT_EQ(at(16, 3 * 32 + 2), pal[DEMO_GRASS] & 0xFFFFFF);
  cStageBuilder huge(3000, 600);
  ASSERT_TRUE(huge.Write(dir / "bare", "huge.stg4_000"));
  std::string err;
  EXPECT_EQ(RunCmd({"render-stage", (dir / "bare/huge.stg4_000").string(), "-o", (dir / "huge.png").string()}, &err),
            1);
  EXPECT_NE(err.find("too large"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "huge.png"));
  EXPECT_EQ(RunCmd({"render-stage", (dir / "missing.stg4_000").string(), "-o", (dir / "m.png").string()}), 1);
}

// The first demo stage as a player meets it: walking into the first enemy costs a life
// point; a ball thrown at it, or landing on it, defeats it for its 100 points. Played
// twice, the runs end in the same state.
namespace {
struct sDemoRun {
  int hp = 0, score = 0, enemies = 0;
  uint64_t hash = 0;
};
sDemoRun PlayDemo(const std::string& script, int frames) {
  GameRandom().Seed(5);
  cInputScript in;
  std::string error;
  EXPECT_TRUE(in.Parse(script, error)) << error;
  cStagePlay play(MakeStageDesc(DemoStage(0)));
  play.m_bFixedSeed = true;
  for (int f = 0; f < frames; ++f) {
    sFrameInput fi;
    in.At(play.m_World.m_nFrame, fi.dir, fi.buttons);
    play.Frame(fi);
  }
  sDemoRun r;
  const cPlayerChara* p = play.m_World.Player();
  r.hp = p ? p->m_nHp : -1;
  r.score = play.m_World.m_nScore;
  for (const auto& c : play.m_World.m_Charas)
    if (!c->m_bRemove && !c->m_bBlockChara) ++r.enemies;
  r.hash = HashStageState(play.m_World);
  return r;
}
}  // namespace

TEST(DemoGame, CombatTakesLifeAndDefeatsEnemies) {
  // Right into the first enemy: hurt once, then invincible for a while.
  sDemoRun walk = PlayDemo("140 right\n", 140);
  EXPECT_EQ(walk.hp, 2);
  EXPECT_EQ(walk.score, 0);
  EXPECT_EQ(walk.enemies, 3);
  // A few steps right, then throw: the ball meets it first.
  sDemoRun shoot = PlayDemo("60 right\n1 b2\n40 -\n1 b2\n40 -\n", 150);
  EXPECT_EQ(shoot.hp, 3);
  EXPECT_EQ(shoot.score, 100);
  EXPECT_EQ(shoot.enemies, 2);
  EXPECT_EQ(PlayDemo("60 right\n1 b2\n40 -\n1 b2\n40 -\n", 150).hash, shoot.hash);
  // A jump on the way: some timing lands on it, defeating it unhurt.
  int stomps = 0;
  for (int t = 50; t <= 100; t += 2) {
    sDemoRun jump = PlayDemo(std::to_string(t) + " right\n12 right+b1\n40 right\n30 -\n", t + 82);
    if (jump.score == 100 && jump.hp == 3) ++stomps;
  }
  EXPECT_GT(stomps, 0);
}
