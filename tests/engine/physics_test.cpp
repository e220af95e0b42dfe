// Scenario tests of the stage engine: tiny stages made in code, run frame by frame.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/stage_dump.h"
#include "engine/world_fixture.h"
#include "test_support.h"

using namespace stage_test;

namespace {
// Truncates a dot coordinate and takes the remainder by 32, the dot offset inside a 32-dot cell; a
// result of 31 means an edge sits on the last dot of its cell. It is used only on non-negative
// coordinates here.
int Mod32(double d) { return static_cast<int>(d) % 32; }
}  // namespace

// The grid has a border of 10 cells on every side. Map cell (0, 0) lives at grid cell (10, 10),
// and a 15-row map takes 15 + 2 * 10 = 35 rows.
TEST(MapGrid, PitchAndBoundedLookups) {
  EXPECT_EQ(cMapGrid::PitchFor(20), 64);  // 39 has six binary digits
  EXPECT_EQ(cMapGrid::PitchFor(12), 32);  // 31 has five binary digits
  cMapGrid g;
  ASSERT_TRUE(g.Allocate(20, 15));
  EXPECT_EQ(g.Rows(), 35);
  sBlockInfo b;
  b.m_nX = 0;
  b.m_nY = 0;
  b.m_nGraphic = 1;
  b.m_nSolid = 1;
  b.defIndex = 0;
  // Place takes map coordinates, so this block lands at grid cell (10, 10). At takes grid
  // coordinates, as the next check shows.
  EXPECT_TRUE(g.Place(b));
  EXPECT_EQ(g.At(10, 10).solid, 1);
  // Outside the grid on every side: an empty cell, never a read out of bounds.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {1000, 10}, {10, 1000}, {-100000, -100000}})
    EXPECT_TRUE(g.At(x, y).Empty());
  // AtDot takes dot positions; negative, NaN and huge values must all come back as the empty cell.
  EXPECT_TRUE(g.AtDot(-5.0, 10.0).Empty());
  EXPECT_TRUE(g.AtDot(NAN, 10.0).Empty());
  EXPECT_TRUE(g.AtDot(1e300, 10.0).Empty());
  // x 20 is one past the last column of a 20-wide map, so Place refuses the block and returns
  // false.
  b.m_nX = 20;
  EXPECT_FALSE(g.Place(b));
}

// Zero or negative sizes and sizes whose cell count would be too large all make Allocate return
// false.
TEST(MapGrid, OversizedMapsAreRefused) {
  cMapGrid g;
  EXPECT_FALSE(g.Allocate(0, 10));
  EXPECT_FALSE(g.Allocate(10, -3));
  EXPECT_FALSE(g.Allocate(2147483647, 2147483647));
  EXPECT_FALSE(g.Allocate(100000, 100000));
}

// A 200000 x 200000 map fails set-up. The world is not ok, a close is requested, and the report
// still holds the "In SetStage" line written before the failure.
TEST(StageSetup, HugeMapGivesTheMemoryMessage) {
  testing_support::HeadlessEnv env;
  Stage s(200000, 200000);
  s.Player(1, 1);
  World r(s);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(CloseRequested());
  EXPECT_NE(env.ReportText().find("In SetStage"), std::string::npos);
}

TEST(StageSetup, PlacementCameraAndOutsideObjects) {
  testing_support::HeadlessEnv env;
  Stage s(40, 30);
  s.Player(5, 5);
  s.Com(50, 3);   // outside the map: skipped
  s.Com(7, 5);
  sBlockInfo b;
  b.m_nX = -1;
  b.m_nY = 4;
  b.m_nGraphic = 1;
  b.m_nSolid = 1;
  s.d.blocks.push_back(b);
  World r(s);
  ASSERT_TRUE(r.ok);
  // Map cell 5 plus the 10 border cells gives 15 * 32 = 480 dots, and the player stands 8 dots
  // further in.
  EXPECT_EQ(r.P().m_dLeft, 15 * 32 + 8);
  EXPECT_EQ(r.P().m_dTop, 15 * 32 + 8);
  // Only the character at (7, 5) remains; the one at x 50 lies past the 40-column map.
  EXPECT_EQ(r.w.m_Charas.size(), 1u);
  // The camera centres the player's box, kept within the limits.
  EXPECT_EQ(r.w.m_Camera[0].m_dPos, 320);
  EXPECT_EQ(r.w.m_Camera[1].m_dPos, 320);
  std::string rep = env.ReportText();
  EXPECT_NE(rep.find("Placed character at (50, 3) lies outside"), std::string::npos);
  EXPECT_NE(rep.find("Placed block at (-1, 4) lies outside"), std::string::npos);
  // Each set-up marker must appear as a whole line of the report, from "In SetStage" to "Out
  // SetStage".
  for (const char* mark : {"In SetStage", "A", "B", "10", "11", "12", "C", "D", "Out SetStage"})
    EXPECT_NE(rep.find(std::string(mark) + "\n"), std::string::npos) << mark;
}

TEST(StageSetup, CarriedItemIsNotPlacedAndFactionsAreClamped) {
  Stage s;
  s.Player(2, 2);
  auto& c = s.Com(5, 2);
  c.m_nPlacement = 1;
  c.m_nFaction = 200;
  s.d.items.resize(2);
  s.d.items[0].m_nX = 3;
  s.d.items[1].m_nX = 4;
  World r(s);
  ASSERT_TRUE(r.ok);
  // Of the two items, only the one at x 3 becomes a world item.
  ASSERT_EQ(r.w.m_Items.size(), 1u);
  EXPECT_EQ(r.w.m_Items[0]->m_Info.m_nX, 3);
  EXPECT_EQ(r.w.m_Charas[0]->m_nPlacement, 1);
  // Faction 200 is clamped to 7, and the character is listed in group 7.
  EXPECT_EQ(r.w.m_Charas[0]->m_nFaction, 7);
  EXPECT_EQ(r.w.m_Groups[7].size(), 1u);
}

TEST(StageSetup, ShotHitTable) {
  struct Case {
    int level, passes;
    std::vector<uint8_t> want;
  };
  // Each table has one entry per sub-step of the level, with 1 where shots are checked. With level
  // 4 and 2 checks they go to sub-steps 1 and 3; with 0 checks every sub-step checks.
  for (const Case& k : {Case{4, 3, {1, 1, 1, 0}}, Case{4, 0, {1, 1, 1, 1}}, Case{10, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                        Case{4, 2, {1, 0, 1, 0}}, Case{3, 5, {1, 1, 1}},
                        // More shot checks than sub-steps: every sub-step checks.
                        Case{4, 7, {1, 1, 1, 1}}, Case{10, 20, std::vector<uint8_t>(10, 1)},
                        Case{10, 4, {1, 0, 1, 0, 0, 1, 0, 1, 0, 0}}}) {
    Stage s(20, 15, k.level);
    s.d.shotHitPasses = k.passes;
    s.Player(2, 2);
    World r(s);
    EXPECT_EQ(r.w.m_ShotHitTable, k.want) << k.level << " " << k.passes;
  }
}

TEST(Camera, LimitsAndAutoScroll) {
  cCameraAxis a;
  // A map narrower than the screen: fixed at the lower limit.
  a.Layout(0, 10, 320, false, 0, false, 0, false, 0, 1);
  a.m_dPos = 500;
  a.Clamp();
  EXPECT_EQ(a.m_dPos, 320);
  EXPECT_TRUE(a.m_bHeld);
  // An upper limit left of the lower limit: fixed at the lower limit.
  a.Layout(0, 100, 3200, true, 30, true, 10, false, 0, 1);
  // With the upper-limit option at cell 30, the upper limit falls left of the lower limit. It is
  // raised to equal the lower limit, so the camera cannot move.
  EXPECT_EQ(a.m_dLower, 320 + 30 * 32);
  EXPECT_EQ(a.m_dUpper, a.m_dLower);
  a.m_dPos = 5000;
  a.Clamp();
  EXPECT_EQ(a.m_dPos, a.m_dLower);
  // Speed 10 with five sub-steps: 0.2 dots per sub-step, 1 dot per frame.
  a.Layout(0, 100, 3200, false, 0, false, 0, true, 10, 5);
  EXPECT_DOUBLE_EQ(a.m_dAutoStep, 0.2);
  for (int i = 0; i < 5; ++i) a.AutoStep();
  // The new layout starts the position at the lower limit 320, and five steps of 0.2 add one dot,
  // giving 321.
  EXPECT_NEAR(a.m_dPos, 321, 1e-9);
  EXPECT_FALSE(a.m_bHeld);
  // It stops at its limit, and synchronised objects then get no base velocity.
  a.m_dPos = (100 + 10) * 32 - 640 - 0.1;
  a.AutoStep();
  EXPECT_EQ(a.m_dPos, (100 + 10) * 32 - 640);
  EXPECT_TRUE(a.m_bHeld);
  EXPECT_EQ(a.SyncStep(), 0);
}

TEST(Physics, GravityAndSpeedLimitPerSubStep) {
  // At level 4 there are 4 sub-steps, and gravity 1.0 becomes 1 / 4² = 0.0625 per sub-step.
  sSubSteps s = DeriveSubSteps(4, 1.0);
  EXPECT_EQ(s.S, 4);
  EXPECT_DOUBLE_EQ(s.g, 0.0625);
  EXPECT_DOUBLE_EQ(s.vmax, 6);
  s = DeriveSubSteps(15, 1.0);
  // Level 15 gives 5 sub-steps and the higher speed limit of 12.
  EXPECT_EQ(s.S, 5);
  EXPECT_DOUBLE_EQ(s.vmax, 12);
  EXPECT_EQ(DeriveSubSteps(0, 1.0).S, 1);
  // Levels of 20 and above run that many sub-steps; only absurd ones are capped.
  EXPECT_EQ(DeriveSubSteps(25, 1.0).S, 25);
  EXPECT_DOUBLE_EQ(DeriveSubSteps(25, 1.0).vmax, 6);
  // Level 0 still gets one sub-step, while level 5000 is capped at kMaxHitLevel.
  EXPECT_EQ(DeriveSubSteps(5000, 1.0).S, kMaxHitLevel);
  Stage st(20, 15, 4);
  st.Player(5, 2);
  World r(st);
  // The mover sets a fall speed of 7, above the limit. The limit of 6 plus at most one gravity
  // step of 0.0625 is all that may remain.
  r.hooks.mover = [](cStageWorld&, cChara& c) { c.m_dVy = 7; };
  r.Frames(1);
  EXPECT_LE(r.P().m_dVy, 6.0 + 0.0625);
}

// Falls from row 2 to a floor at row 10 and rests with its bottom just above it.
class Landing : public ::testing::TestWithParam<int> {};

// Runs at levels 1, 4 and 10, so the rest position must not depend on the sub-step count.
TEST_P(Landing, RestsOnTheCellBoundary) {
  Stage s(20, 15, GetParam());
  s.Row(10, 0, 19);
  s.Player(5, 2);
  World r(s);
  // Observe every sub-step: each landing puts the bottom on the last dot of the row above.
  struct Watch : Hooks {
    int landings = 0;
    void RaiseTrigger(cStageWorld&, cChara& c, int trigger, cChara*) override {
      if (trigger == 15 && c.IsPlayer()) {
        ++landings;
        // Floor row 10 is grid row 20, whose top dot is 20 * 32 = 640, so a landed bottom sits at
        // 639.
        EXPECT_EQ(c.m_dBottom, (10 + 10) * 32 - 1);
        EXPECT_EQ(Mod32(c.m_dBottom), 31);
      }
    }
  } watch;
  r.w.SetHooks(&watch);
  for (int f = 0; f < 600; ++f) {
    r.Frames(1);
    // By frame 100 the fall has ended, and every later frame must keep the player resting without
    // bouncing.
    if (f > 100) {
      // Resting: never more than a dot into the floor row, never airborne.
      EXPECT_EQ(static_cast<int>(r.P().m_dBottom), (10 + 10) * 32 - 1);
      EXPECT_FALSE(r.P().m_bAirborne);
    }
  }
  EXPECT_GT(watch.landings, 10);
  EXPECT_FALSE(r.P().m_bDead);
}
INSTANTIATE_TEST_SUITE_P(SubSteps, Landing, ::testing::Values(1, 4, 10));

TEST(Physics, WallsStopAtTheCellBoundary) {
  Stage s;
  // Walls fill columns 9 and 2 over rows 5 to 9, on either side of the player at x 5 and on the
  // floor at row 10.
  s.Row(10, 0, 19).Column(9, 5, 9).Column(2, 5, 9);
  s.Player(5, 9);
  World r(s);
  r.hooks.recordTriggers = true;
  r.hooks.mover = [](cStageWorld&, cChara& c) { c.m_dVx = 3.3; };
  r.Frames(60);
  EXPECT_EQ(Mod32(r.P().m_dRight), 31);
  // Column 9 starts at grid dot (9 + 10) * 32 = 608, so the right edge stops at 607.
  EXPECT_EQ(static_cast<int>(r.P().m_dRight), (9 + 10) * 32 - 1);
  EXPECT_TRUE(r.P().m_bRight);
  auto has = [&](int t) {
    for (auto& [id, tr] : r.hooks.triggers)
      if (id == r.P().m_nId && tr == t) return true;
    return false;
  };
  // The right-wall stop raises triggers 9, 10 and 12; the left-wall stop below raises trigger 11.
  EXPECT_TRUE(has(9) && has(10) && has(12));
  r.hooks.mover = [](cStageWorld&, cChara& c) { c.m_dVx = -5; };
  r.Frames(60);
  // Column 2 ends at grid dot (2 + 10 + 1) * 32 - 1 = 415, so the left edge rests at 416.
  EXPECT_EQ(r.P().m_dLeft, (2 + 10 + 1) * 32);
  EXPECT_TRUE(r.P().m_bLeft && has(11));
}

TEST(Physics, CeilingStopsARise) {
  Stage s(20, 15, 11);  // one sub-step with the high speed limit
  s.Row(10, 0, 19).Row(6, 0, 19);
  s.Player(5, 9);
  World r(s);
  // Two frames let the player settle on the floor before the jump.
  r.Frames(2);
  double v = r.w.JumpVelocity(8, true);
  bool first = true;
  // The jump velocity is given once, on the player's first mover call; after that the mover leaves
  // the velocity alone.
  r.hooks.mover = [&](cStageWorld&, cChara& c) {
    if (first && c.IsPlayer()) c.m_dVy = v;
    first = false;
  };
  bool hit = false;
  for (int f = 0; f < 30 && !hit; ++f) {
    r.Frames(1);
    if (r.P().m_bUp) {
      hit = true;
      // Ceiling row 6 ends at grid dot (6 + 10 + 1) * 32 - 1 = 543, so the top stops at 544. The
      // rise speed is cleared, but the jumping flag stays set.
      EXPECT_EQ(r.P().m_dTop, (6 + 10 + 1) * 32);
      EXPECT_TRUE(r.P().m_bJumping);
      EXPECT_EQ(r.P().m_dVy, 0);
    }
  }
  EXPECT_TRUE(hit);
}

TEST(Physics, FallingOffTheBottomKills) {
  testing_support::HeadlessEnv env;
  Stage s;
  s.Player(5, 2);
  World r(s);
  // With no floor, the player falls past the bottom of the map; Frames returns 2 for the death and
  // the reason "Dead 2" is written to the report.
  int outcome = r.Frames(200);
  EXPECT_EQ(outcome, 2);
  EXPECT_TRUE(r.P().m_bDead);
  EXPECT_EQ(r.w.m_LastDeath, "Dead 2");
  EXPECT_TRUE(r.hooks.Heard(8));
  EXPECT_NE(env.ReportText().find("Dead 2"), std::string::npos);
}

TEST(Physics, DeadlyBlockKillsThePlayerOnly) {
  Stage s;
  // The floor row is built from blocks of kind 2, which kill the player with "Dead 4" but leave
  // the other character standing.
  s.Row(10, 0, 19, 2);
  s.Player(5, 8);
  s.Com(12, 8);
  World r(s);
  EXPECT_EQ(r.Frames(60), 2);
  EXPECT_TRUE(r.P().m_bDead);
  EXPECT_EQ(r.w.m_LastDeath, "Dead 4");
  r.Frames(60);
  ASSERT_EQ(r.w.m_Charas.size(), 1u);
  const cChara& c = *r.w.m_Charas[0];
  EXPECT_FALSE(c.m_bDead);
  // The surviving character rests with its bottom at 20 * 32 - 1 = 639, on top of the deadly row.
  EXPECT_EQ(static_cast<int>(c.m_dBottom), 20 * 32 - 1);
}

TEST(Physics, PassFactionAndBlockWithoutGraphic) {
  Stage s;
  s.Row(10, 0, 19);
  // Row pushes its blocks in order, so index 5 is cell (5, 10) and indices 20 to 39 are the second
  // row.
  s.d.blocks[5].m_nPassFaction = 0;  // the player's faction passes block (5, 10)
  s.Row(12, 0, 19);
  for (int i = 20; i < 40; ++i) s.d.blocks[static_cast<size_t>(i)].m_nGraphic = 0;  // never solid
  s.Player(5, 8);
  World r(s);
  r.Frames(120);
  EXPECT_TRUE(r.P().m_bDead);  // through both rows and off the map
}

TEST(BlockEffects, JumpSpeedPushAndNoJump) {
  struct Case {
    int effect, value;
  };
  for (Case k : {Case{1, 6}, Case{2, 0}, Case{3, 50}, Case{4, 20}, Case{5, 20}}) {
    Stage s(20, 15, 2);
    // The effect block is appended, then moved over index 5 so that it replaces the plain floor
    // cell (5, 10) under the player.
    s.Row(10, 0, 19).Block(5, 10, 1, k.effect, k.value);
    s.d.blocks[5] = s.d.blocks.back();
    s.d.blocks.pop_back();
    s.Player(5, 9);
    World r(s);
    r.hooks.mover = [](cStageWorld&, cChara& c) {
      if (c.IsPlayer()) c.m_dVx = 1.0;
    };
    // Stand still first, to land on the block.
    double x0 = 0;
    bool seen = false;
    for (int f = 0; f < 40 && !seen; ++f) {
      x0 = r.P().m_dLeft;
      r.Frames(1);
      // Effect 1 throws the player upward, effect 2 forbids jumping and effect 3 slows the player.
      // Effects 4 and 5 push by one dot per sub-step at level 2, to the left and to the right.
      switch (k.effect) {
        case 1:
          if (r.P().m_dVy < -1) {
            seen = true;
            EXPECT_TRUE(r.hooks.Heard(10));
            EXPECT_TRUE(r.P().m_bAirborne);
          }
          break;
        case 2:
          if (r.P().m_bJumpForbidden) seen = true;
          break;
        case 3:
          if (r.P().m_nEffect == 3) {
            seen = true;
            EXPECT_LT(r.P().m_dVx, 1.0);
          }
          break;
        case 4:
        case 5:
          if (r.P().m_nEffect == k.effect || r.P().m_nEffectLeft > 0) seen = true;
          if (seen) {
            EXPECT_NEAR(r.P().m_dVx, k.effect == 4 ? 1.0 - 1.0 : 1.0 + 1.0, 1e-9) << k.effect;
          }
          break;
      }
    }
    (void)x0;
    EXPECT_TRUE(seen) << "effect " << k.effect;
  }
}

TEST(BlockEffects, EffectRunsForSSubStepsThenAddsOne) {
  struct Case {
    int effect, value;
    double vx;  // after one sub-step of the effect, from vx = 2
  };
  // At level 4, value 50 halves vx from 2 to 1. Value 40 pushes by exactly one dot per sub-step,
  // left for effect 4 and right for effect 5.
  for (Case k : {Case{3, 50, 1.0}, Case{4, 40, 2.0 - 1.0}, Case{5, 40, 2.0 + 1.0}}) {
    Stage s(20, 15, 4);
    s.Row(10, 0, 19);
    s.d.blocks[5].m_nEffect = k.effect;
    s.d.blocks[5].m_nEffectValue = k.value;
    s.Player(5, 9);
    World r(s);
    cPlayerChara& p = r.P();
    // Grid cell (15, 20) is map block (5, 10), so ApplyBlockUnderFeet can be called directly
    // without running a frame.
    p.m_pUnderFeet = &r.w.m_Grid.At(15, 20);
    p.m_dPushVx = k.effect == 4 ? 0.5 : -0.5;  // cancelled when it opposes the push
    for (int i = 0; i < 4; ++i) {
      p.m_dVx = 2.0;
      p.m_dVy = 0.0;
      r.w.ApplyBlockUnderFeet(p);
      EXPECT_DOUBLE_EQ(p.m_dVx, k.vx) << k.effect;
      // The effect lasts one call per sub-step, so its count falls 3, 2, 1, 0 over four calls.
      EXPECT_EQ(p.m_nEffectLeft, 3 - i);
    }
    EXPECT_DOUBLE_EQ(p.m_dVy, 1.0);  // the effect ended while not rising
    if (k.effect != 3) {
      EXPECT_EQ(p.m_dPushVx, 0.0);
    }
    // Standing on it again starts it again.
    r.w.ApplyBlockUnderFeet(p);
    EXPECT_EQ(p.m_nEffectLeft, 3);
  }
}

TEST(ScreenEdges, AutoScrollPushesAndCrushesAgainstAWall) {
  testing_support::HeadlessEnv env;
  Stage s(60, 15, 1);
  s.d.autoScrollOn[0] = 1;
  s.d.autoScrollSpeed[0] = 20;  // 2 dots per frame
  s.Row(10, 0, 59);
  s.Player(2, 9);
  World r(s);
  double start = r.P().m_dLeft;
  r.Frames(40);
  // Speed 20 moves the camera 2 dots per frame, so 40 frames move it 80 dots from 320 to 400. The
  // screen's left edge drags the player along.
  EXPECT_EQ(r.w.m_Camera[0].m_dPos, 320 + 80);
  EXPECT_EQ(r.P().m_dLeft, r.w.m_Camera[0].m_dPos);
  EXPECT_GT(r.P().m_dLeft, start);
  EXPECT_FALSE(r.P().m_bDead);

  Stage t(60, 15, 1);
  t.d.autoScrollOn[0] = 1;
  t.d.autoScrollSpeed[0] = 20;
  // A wall at column 4 stops the player while the screen edge keeps pushing, so the player is
  // crushed with "Dead SP", left and right flags both set.
  t.Row(10, 0, 59).Column(4, 5, 9);
  t.Player(2, 9);
  World q(t);
  q.Frames(200);
  EXPECT_TRUE(q.P().m_bDead);
  EXPECT_EQ(q.w.m_LastDeath, "Dead SP");
  EXPECT_NE(env.ReportText().find("Player[P1].LRUD = 1,1,"), std::string::npos);
}

TEST(ScreenEdges, FlyingPlayerStaysOnScreen) {
  Stage s(60, 40);
  s.Player(5, 5).m_nFlying = 1;
  World r(s);
  r.hooks.mover = [](cStageWorld&, cChara& c) {
    c.m_dVx = -6;
    c.m_dVy = -6;
  };
  r.Frames(100);
  // A flying player driven up and left is held at the lower camera limits on both axes.
  EXPECT_EQ(r.P().m_dLeft, r.w.m_Camera[0].m_dLower);
  EXPECT_EQ(r.P().m_dTop, r.w.m_Camera[1].m_dLower);
  r.hooks.mover = [](cStageWorld&, cChara& c) {
    c.m_dVx = 6;
    c.m_dVy = 6;
  };
  r.Frames(400);
  EXPECT_LT(r.P().m_dRight, r.w.m_Camera[0].m_dUpper);
  EXPECT_LT(r.P().m_dBottom, r.w.m_Camera[1].m_dUpper);
}

TEST(BlockCharas, RidingAMovingBlockCharacter) {
  Stage s(40, 15, 2);
  s.Row(12, 0, 39);
  s.FlyingBlockChara(6, 9);
  s.Player(6, 7);
  World r(s);
  // At this point the block character is the only entry in m_Charas, so its id is the ride id
  // expected below.
  int bid = r.w.m_Charas[0]->m_nId;
  r.Frames(30);  // lands on it
  ASSERT_TRUE(r.P().m_bRiding);
  EXPECT_EQ(r.P().m_nRideId, bid);
  cChara& bc = *r.w.m_Charas[0];
  EXPECT_EQ(r.P().m_dBottom, bc.m_dTop - 1);
  r.hooks.mover = [&](cStageWorld&, cChara& c) {
    if (c.m_bBlockChara) {
      c.m_dVx = 1.0;   // 2 dots per frame to the right
      c.m_dVy = -0.5;  // rising
    }
  };
  double px = r.P().m_dLeft, bx = bc.m_dLeft;
  r.Frames(20);
  // At level 2, 1.0 per sub-step is 2 dots per frame, so 20 frames move it 40 dots. The rider must
  // move the same 40 and stay one dot above its top.
  EXPECT_NEAR(bc.m_dLeft - bx, 40, 1e-9);
  EXPECT_NEAR(r.P().m_dLeft - px, 40, 1e-9);
  EXPECT_TRUE(r.P().m_bRiding);
  EXPECT_EQ(r.P().m_dBottom, bc.m_dTop - 1);
  EXPECT_FALSE(r.P().m_bDead);
}

TEST(BlockCharas, PushedSidewaysEndsClear) {
  Stage s(40, 15, 1);
  s.Row(10, 0, 39);
  s.FlyingBlockChara(3, 9);
  s.Player(6, 9);
  World r(s);
  r.Frames(3);
  cChara& bc = *r.w.m_Charas[0];
  r.hooks.mover = [&](cStageWorld&, cChara& c) {
    if (c.m_bBlockChara) c.m_dVx = 2.0;
  };
  r.Frames(60);
  EXPECT_FALSE(r.P().m_bDead);
  // The block character shoves the player along the floor without killing it, and the player ends
  // 1.5 dots clear of the block's right edge.
  EXPECT_DOUBLE_EQ(r.P().m_dLeft, bc.m_dRight + 1.5);
}

TEST(BlockCharas, CrushedAgainstTheFloor) {
  testing_support::HeadlessEnv env;
  Stage s(40, 15, 1);
  s.Row(10, 0, 39);
  s.FlyingBlockChara(6, 6);
  s.Player(6, 9);
  World r(s);
  r.hooks.mover = [&](cStageWorld&, cChara& c) {
    // The block character descends onto the standing player until the floor below leaves no room,
    // which ends in death "Dead 6".
    if (c.m_bBlockChara) c.m_dVy = 2.0;
  };
  r.Frames(120);
  EXPECT_TRUE(r.P().m_bDead);
  EXPECT_EQ(r.w.m_LastDeath, "Dead 6");
  EXPECT_NE(env.ReportText().find("Dead 6"), std::string::npos);
}

TEST(Frame, DeletionAreasOnlyInSubStepOne) {
  Stage s(60, 15, 2);
  // Deletion areas are switched on for all four sides, so a character far off the screen is
  // removed.
  s.d.deleteAreas[0].on = {1, 1, 1, 1};
  s.Player(2, 2);
  auto& c = s.Com(5, 2);
  c.m_nFlying = 1;
  World r(s);
  ASSERT_EQ(r.w.m_Charas.size(), 1u);
  int calls = 0;
  r.hooks.mover = [&](cStageWorld& w, cChara& ch) {
    if (ch.IsPlayer()) return;
    if (w.m_nSubStep == 2 && calls++ == 0) {
      ch.m_dLeft = 55 * 32;  // far off the screen, moved in sub-step 2
      ch.Recompute();
    }
  };
  r.Frames(1);
  // The character left the screen in sub-step 2, after the deletion test of sub-step 1, so it
  // survives until the next frame's first sub-step.
  EXPECT_EQ(r.w.m_Charas.size(), 1u);  // not tested again before the next frame
  r.Frames(1);
  EXPECT_EQ(r.w.m_Charas.size(), 0u);
}

TEST(Frame, LifetimesCountSubSteps) {
  Stage s(20, 15, 4);
  s.Player(2, 2);
  s.Com(5, 2).m_nFlying = 1;
  World r(s);
  r.w.m_Charas[0]->m_nLifetime = 5;
  r.Frames(1);
  // A lifetime of 5 loses one per sub-step: four sub-steps leave 1, and the next frame removes the
  // character.
  EXPECT_EQ(r.w.m_Charas[0]->m_nLifetime, 1);
  r.Frames(1);
  EXPECT_TRUE(r.w.m_Charas.empty());
}

TEST(Frame, TimerKillsThePlayerAtZero) {
  Stage s;
  s.Row(10, 0, 19);
  s.Player(5, 9);
  s.d.timeLimitOn = 1;
  s.d.timeLimit = 2;
  s.d.timeWarning = 1;
  World r(s);
  EXPECT_EQ(r.w.m_nTimer, 2);
  EXPECT_EQ(r.Frames(119), 0);
  // Limit 2 is still 1 after 119 frames and reaches 0 on frame 120. The warning at 1 raises event
  // 13, and the player dies at 0.
  EXPECT_EQ(r.w.m_nTimer, 1);
  EXPECT_TRUE(r.hooks.Heard(13));
  EXPECT_EQ(r.Frames(1), 2);
  EXPECT_EQ(r.w.m_nTimer, 0);
  EXPECT_TRUE(r.P().m_bDead);
  Stage u;
  u.Row(10, 0, 19);
  u.Player(5, 9);
  World q(u);
  q.Frames(200);
  // Without a time limit the timer shows 999 and never kills.
  EXPECT_EQ(q.w.m_nTimer, 999);
  EXPECT_FALSE(q.P().m_bDead);
}

TEST(Frame, DeathInASubStepEndsTheFrame) {
  Stage s(20, 15, 4);
  s.Row(10, 0, 19);
  s.Player(5, 9);
  s.Com(8, 9);
  World r(s);
  struct Killer : Hooks {
    int comSteps = 0;
    int killAt = 2;
    bool Behaviour(cStageWorld& w, cChara& c) override {
      if (!c.IsPlayer()) ++comSteps;
      // Returning true from the player's behaviour at sub-step 2 kills the player there.
      return c.IsPlayer() && w.m_nSubStep == killAt;
    }
  } k;
  r.w.SetHooks(&k);
  EXPECT_EQ(r.Frames(1), 2);
  // The frame ends at the player's death in sub-step 2, before the other character's turn, so it
  // has only its step from sub-step 1.
  EXPECT_EQ(k.comSteps, 1);  // sub-step 1 only
  EXPECT_EQ(r.w.m_nSubStep, 2);
  EXPECT_TRUE(r.P().m_bDead);
  r.Frames(1);
  // The next frame runs all four sub-steps for it, giving 1 + 4 = 5.
  EXPECT_EQ(k.comSteps, 5);  // the others go on moving while the player is dead
}

TEST(Jump, VelocityAndRiseTime) {
  Stage s(20, 15, 1, 1.0);
  s.Player(2, 2);
  World r(s);
  double v = r.w.JumpVelocity(4, false);
  // Height 4 gives 1 + 8 * 16 * 4 = 513 under the root, so v is -(1 + 22.65) / 2, about -11.82.
  EXPECT_DOUBLE_EQ(v, -(1 + std::sqrt(1 * (1 + 8 * 16 * 4.0))) / 2);
  EXPECT_DOUBLE_EQ(r.w.JumpVelocity(4, true), v * (0.99 - 0.025));
  // With v at -11.82, the integer part is -11, so (1 + 11) / 6 + 1 = 3 frames.
  EXPECT_EQ(r.w.JumpRiseTime(v), (1 - static_cast<int>(v / 1.0)) / 1 / 6 + 1);
}

TEST(Jump, BadGravityGivesNoJump) {
  // Zero, negative, NaN and infinite gravity each give jump velocity 0 and rise time 1. Each is
  // named in the report, and the player's position never becomes NaN.
  for (double g : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    testing_support::HeadlessEnv env;
    Stage s(20, 15, 1, g);
    s.Player(2, 2);
    World r(s);
    ASSERT_TRUE(r.ok);
    double v = r.w.JumpVelocity(6, true);
    EXPECT_EQ(v, 0.0) << g;
    EXPECT_EQ(r.w.JumpRiseTime(v), 1) << g;
    EXPECT_NE(env.ReportText().find("gravity"), std::string::npos) << g;
    r.Frames(10);
    EXPECT_FALSE(std::isnan(r.P().m_dTop));
  }
}

TEST(BlockCharas, StandingPressedInTheAirKeepsItsPlace) {
  // A standing character with no floor, pressed from both sides: it goes back to where
  // it was and loses both side flags, so the squeeze alone does not crush it.
  Stage s(40, 15, 1);
  s.Row(12, 0, 39);
  s.FlyingBlockChara(5, 9);
  s.FlyingBlockChara(7, 9);
  s.Player(6, 5);
  World r(s);
  for (auto& c : r.w.m_Charas) {
    // The left block character moves 6 dots right and the right one 6 dots left, so both overlap
    // the player's column.
    c->m_dLeft += c->m_Info.m_nX == 5 ? 6 : -6;  // overlap the player's column
    c->Recompute();
  }
  r.P().m_dTop = r.w.m_Charas[0]->m_dTop;
  r.P().Recompute();
  // Previous boxes are set equal to the current ones, so the contact step sees no motion from an
  // earlier frame.
  r.P().m_PrevBox = r.P().Box();
  for (auto& c : r.w.m_Charas) c->m_PrevBox = c->Box();
  double left = r.P().m_dLeft;
  r.w.m_bBroadPhase = false;
  r.P().m_bLeft = r.P().m_bRight = false;
  // Run only the contact step, as the frame does after the player's own moves.
  r.w.PlayFrame({});  // builds the block-character list
  // PlayFrame may move the player, so its place and previous box are put back before
  // ContactBlockCharas runs on its own.
  r.P().m_dLeft = left;
  r.P().Recompute();
  r.P().m_PrevBox = r.P().Box();
  int res = r.w.ContactBlockCharas(r.P());
  EXPECT_EQ(res, MOVE_OK);
  EXPECT_FALSE(r.P().m_bLeft);
  EXPECT_FALSE(r.P().m_bRight);
  EXPECT_EQ(r.P().m_dLeft, left);
}

TEST(BlockCharas, KnockBackUpwardsEndsTheRide) {
  Stage s(40, 15, 2);
  s.Row(12, 0, 39);
  s.FlyingBlockChara(6, 9);
  s.Player(6, 7);
  World r(s);
  r.Frames(30);
  ASSERT_TRUE(r.P().m_bRiding);
  // A knock-back upward of 3 lifts the rider off, so the ride ends and the bumped flag is set
  // within one frame.
  r.P().m_dKnockVy = -3;
  r.Frames(1);
  EXPECT_FALSE(r.P().m_bRiding);
  EXPECT_TRUE(r.P().m_bBumped);
}

TEST(Physics, FlyingBlockModes) {
  // Mode 0 passes through blocks; mode 2 dies on the first solid cell.
  for (int flying : {1, 3}) {
    Stage s(40, 15, 1);
    s.Column(10, 0, 14);
    s.Player(2, 2).m_nFlying = 1;
    s.Com(6, 5).m_nFlying = flying;
    World r(s);
    r.hooks.mover = [](cStageWorld&, cChara& c) {
      if (!c.IsPlayer()) c.m_dVx = 3;
    };
    r.Frames(60);
    // With flying value 1 the character passes the solid column at 10 and ends past grid dot (10 +
    // 11) * 32. With value 3 it is removed on reaching the column and event 9 is heard.
    if (flying == 1) {
      ASSERT_EQ(r.w.m_Charas.size(), 1u);
      EXPECT_GT(r.w.m_Charas[0]->m_dLeft, (10 + 11) * 32);
    } else {
      EXPECT_TRUE(r.w.m_Charas.empty());
      EXPECT_TRUE(r.hooks.Heard(9));
    }
  }
}
