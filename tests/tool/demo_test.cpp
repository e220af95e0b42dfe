// The demo game as a new user meets it: make-demo writes a project whose first stage
// plays headless and shows the hero, the blocks, an enemy and the background; the map
// tool draws its stages whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/player.h"
#include "app/player_options.h"
#include "diag/report.h"
#include "graphics/demo_art.h"
#include "graphics/png.h"
#include "stage/demo_stages.h"
#include "stage/stage_builder.h"
#include "stage/stage_setup.h"
#include "stage/stage_world.h"
#include "test_support.h"
#include "tool/tool.h"

namespace fs = std::filesystem;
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

}  // namespace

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
      EXPECT_EQ(c.carriedItem, -1);  // nobody hides an item
      if (c.side == 1) (c.blockChara ? lifts : enemies) += 1;
    }
    for (const sBlockInfo& b : d.blocks) deadly += b.solid == 2;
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
    // The hero walks and jumps by its flows: left, right and button 1.
    const cCharaDef& hero = stage.m_Charas[static_cast<size_t>(stage.FindPlayer())];
    EXPECT_EQ(hero.m_Flows.size(), 3u);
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
  std::string error;
  auto o = ParsePlayerOptions({"--headless", "--frames", "120", "--screenshot-at", "119", "--screenshot-dir",
                               (dir / "shots").string(), "--input", (project / "demo-input.txt").string(),
                               project.string(), first},
                              error);
  ASSERT_TRUE(o) << error;
  testing::internal::CaptureStdout();
  const int rc = RunPlayer(*o);
  testing::internal::GetCapturedStdout();
  ResetCloseRequest();
  ASSERT_EQ(rc, 0);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(ReadPngFile(dir / "shots/frame_000119.png", w, h, px));
  ASSERT_EQ(w, 640);
  std::map<int, int> c = DemoColours(px);
  EXPECT_GT(c[DEMO_SKY], 20000);      // the background
  EXPECT_GT(c[DEMO_HILL], 5000);
  EXPECT_GT(c[DEMO_GRASS], 2000);     // the ground blocks
  EXPECT_GT(c[DEMO_STONE], 1000);     // the stone wall and ledge
  EXPECT_GT(c[DEMO_SKIN], 10);        // the hero
  EXPECT_GT(c[DEMO_PURPLE], 50);      // an enemy
  EXPECT_GT(c[DEMO_YELLOW], 50);      // coins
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
