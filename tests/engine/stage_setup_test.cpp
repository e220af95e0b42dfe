// From stage files made by the builder to a running stage, and the headless harness end
// to end.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/player.h"
#include "app/player_options.h"
#include "authoring/stage_builder.h"
#include "engine/stage_setup.h"
#include "engine/stage_world.h"
#include "test_support.h"

namespace {
// The stage is 30 by 15 with hit level 4 and gravity 1.0. A row of solid blocks lies at y 12 from
// x 0 to 29, and the player is at (4, 8) above it.
cStageBuilder FloorStage() {
  cStageBuilder b(30, 15);
  b.HitLevel(4).Gravity(1.0);
  b.Fill(0, 12, 29, 12, 1);
  b.Player(4, 8);
  return b;
}
}  // namespace

TEST(StageDescFromModel, HeaderObjectsAndCarriedItems) {
  cStageBuilder b = FloorStage();
  b.Header().m_aComBlockBox[0] = 20;
  b.Header().m_nAutoScrollXOn = 1;
  b.Header().m_nAutoScrollXSpeed = 15;
  b.Stage().m_DelChara.m_aOn[1] = 1;
  b.Stage().m_DelChara.m_aDistance[1] = 3;
  cBlockDef& jump = b.Block(7, 12, 1);
  jump.m_nEffect = 1;
  jump.m_nEffectValue = 4;
  cCharaDef& enemy = b.Chara(10, 11, EnemyDef(3));
  enemy.m_nPlacement = 1;  // carries placed item 1
  enemy.m_nBlockChara = 1;
  enemy.m_nFaction = 9;
  b.Item(12, 11, ItemDefOf(2));
  b.Item(13, 11, ItemDefOf(2));
  // MakeStageDesc turns the built model into the description that SetStage reads. The checks below
  // pair each header or stage field with the field it lands in; for example, m_aComBlockBox[0] =
  // 20 becomes comStand.w.
  sStageDesc d = MakeStageDesc(b.Build());
  EXPECT_EQ(d.width, 30);
  EXPECT_EQ(d.hitLevel, 4);
  EXPECT_EQ(d.comStand.w, 20);
  EXPECT_EQ(d.autoScrollOn[0], 1);
  EXPECT_EQ(d.autoScrollSpeed[0], 15);
  EXPECT_EQ(d.deleteAreas[0].on[1], 1);
  EXPECT_EQ(d.deleteAreas[0].dist[1], 3);
  ASSERT_EQ(d.FindPlayer(), 0);
  bool sawJump = false;
  // The position of a block in d.blocks is not assumed, so the scan looks for the one block at x 7
  // with the jump effect and value.
  for (const sBlockInfo& bl : d.blocks) sawJump |= bl.m_nX == 7 && bl.m_nEffect == 1 && bl.m_nEffectValue == 4;
  EXPECT_TRUE(sawJump);

  cStageWorld w;
  ASSERT_TRUE(w.SetStage(d));
  // One entry, the enemy: the player placed by FloorStage does not appear in m_Charas.
  ASSERT_EQ(w.m_Charas.size(), 1u);
  EXPECT_TRUE(w.m_Charas[0]->m_bBlockChara);
  EXPECT_EQ(w.m_Charas[0]->m_nFaction, 7);  // faction 9 is clamped where it indexes
  EXPECT_EQ(w.m_Charas[0]->m_nPlacement, 1);
  // The enemy's placement 1 names the second item, the one at x 13. So the item left on the map is
  // the one at x 12.
  ASSERT_EQ(w.m_Items.size(), 1u);  // the carried item is not also on the map
  EXPECT_EQ(w.m_Items[0]->m_Info.m_nX, 12);
  // A speed of 15 becomes a step of 15 × 0.1 / 4 = 0.375.
  EXPECT_DOUBLE_EQ(w.m_Camera[0].m_dAutoStep, 15 * 0.1 / 4);
}

// The test runs the headless player twice with the same seed and the same input script. Each run's
// dump file must carry the printed hash, and the two runs must print the same hash.
TEST(StageHarness, RestsOnTheFloorWithTheSameHashEveryRun) {
  testing_support::ScratchDir dir("harness");
  cStageBuilder b = FloorStage();
  ASSERT_TRUE(b.Write(dir.path(), "data\\stg4\\floor.stg4_000"));
  // Going by the script's own comment, each line is a frame count followed by the buttons held for
  // those frames: 100 frames with none, then 20 holding right and b1.
  dir.Write("walk.txt", "# stand, then hold right\n100 -\n20 right+b1\n");
  PlayerOptions o;
  o.projectDir = dir.path().string();
  o.playFile = "data\\stg4\\floor.stg4_000";
  o.headless = true;
  o.frames = 600;
  o.seed = 5;
  o.inputScript = (dir / "walk.txt").string();
  std::string hashes[2];
  for (int run = 0; run < 2; ++run) {
    o.dumpState = (dir / ("out" + std::to_string(run) + ".json")).string();
    testing::internal::CaptureStdout();
    int rc = RunPlayer(o);
    std::string out = testing::internal::GetCapturedStdout();
    // This is reset before the assertions, so an early return on failure still leaves no close
    // request behind for the next run.
    ResetCloseRequest();
    ASSERT_EQ(rc, 0);
    size_t at = out.find("state hash: ");
    ASSERT_NE(at, std::string::npos) << out;
    // 12 is the length of "state hash: ", and the 16 characters after it are the hash in hex.
    hashes[run] = out.substr(at + 12, 16);
    std::ifstream in(o.dumpState);
    nlohmann::json j = nlohmann::json::parse(in);
    EXPECT_EQ(j["hash"], hashes[run]);
    const auto& p = j["player"];
    // The bottom is the last dot row inside the player's box: y plus the box height minus one. The
    // cast drops any fraction.
    double bottom = p["y"].get<double>() + p["box"]["h"].get<int>() - 1;
    EXPECT_EQ(static_cast<int>(bottom), (12 + 10) * 32 - 1);  // resting on the floor
    EXPECT_FALSE(p["flags"]["dead"].get<bool>());
    // More than 500 of the 600 frames ran, so the run did not stop early.
    EXPECT_GT(j["frame"].get<int>(), 500);
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  // The printed hash must be lowercase hex digits only.
  EXPECT_EQ(hashes[0].find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(StageHarness, RefusesWhatItCannotPlay) {
  testing_support::ScratchDir dir("harness-bad");
  PlayerOptions o;
  o.projectDir = dir.path().string();
  o.playFile = "data\\stg4\\missing.stg4_000";
  o.headless = true;
  o.frames = 10;
  testing::internal::CaptureStderr();
  EXPECT_NE(RunPlayer(o), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.stg4_000"), std::string::npos);
  // The flag is cleared after the failed run so the second RunPlayer call starts clean.
  ResetCloseRequest();
  cStageBuilder b = FloorStage();
  ASSERT_TRUE(b.Write(dir.path(), "data\\stg4\\ok.stg4_000"));
  dir.Write("bad.txt", "10 left\n5 kick\n");
  o.playFile = "data\\stg4\\ok.stg4_000";
  o.inputScript = (dir / "bad.txt").string();
  testing::internal::CaptureStderr();
  EXPECT_NE(RunPlayer(o), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("line 2"), std::string::npos);
  ResetCloseRequest();
}
