// Shots, swords, hits, damage, defeat and item pick-up on small stages made in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "authoring/stage_builder.h"
#include "data/database.h"
#include "engine/shots.h"
#include "flow_fixture.h"
#include "world_fixture.h"

namespace {

// A shot block flying right at `speed` tenths of a dot per frame, living `life` tenths.
cEdShot Shot(int count, int speed, int life = 50) {
  cEdShot s;
  s.m_nCount = static_cast<uint8_t>(count);
  s.m_nDirection = 3;
  s.m_nSpeed = static_cast<int16_t>(speed);
  s.m_nLifetime = static_cast<int16_t>(life);
  s.m_nUnused18 = 1;  // passes through blocks
  return s;
}

// Fires once and then waits, so the always-trigger does not fire it again soon.
std::vector<cFlow> FireOnce(const cEdShot& s) {
  // ShotCmd's second argument is how many tenths the command runs, with one volley per tenth (see
  // FiresEveryTenthWhileTheCommandRuns). One tenth therefore fires a single volley.
  return {flow_test::FlowOn(0, {ShotCmd(s, 1), WaitCmd(200)})};
}

// Collects the tops of the shots not yet flagged for removal, sorted so rows can be compared by
// position whatever order they were made in.
std::vector<double> Ys(const cStageWorld& w) {
  std::vector<double> ys;
  for (const auto& s : w.m_Shots)
    if (!s->m_bRemove) ys.push_back(s->m_dTop);
  std::sort(ys.begin(), ys.end());
  return ys;
}

}  // namespace

TEST(Shots, VolleyCountAndSpacing) {
  cEdShot s = Shot(3, 0);
  s.m_aFormationValues[0] = 1;   // rows 16 dots apart
  s.m_nExtraClones = 1;          // two clone values
  s.m_nOffsetYPerClone = 100;
  flow_test::World t;
  t.Add(3, 12, 0, FireOnce(s));
  ASSERT_TRUE(t.Start());
  t.Frame();
  std::vector<double> ys = Ys(t.w);
  // Three shots per clone value times two clone values gives 6.
  ASSERT_EQ(ys.size(), 6u);
  const double h = t.d.playerShotH;
  // Rows are 16 dots apart between edges, so their tops differ by 16 plus one shot's height.
  EXPECT_EQ(ys[1] - ys[0], 16 + h);
  EXPECT_EQ(ys[2] - ys[1], 16 + h);
  // ys[3] is the first shot of the second clone value, 100 dots below the first.
  EXPECT_EQ(ys[3] - ys[0], 100);
  // The row stands centred on the user's centre line, just right of its box.
  const cChara& p = t.Player();
  EXPECT_NEAR(ys[1] + h / 2, p.m_dTop + p.m_nHeight / 2, 1.0);
  for (const auto& shot : t.w.m_Shots) EXPECT_EQ(shot->m_dLeft, p.m_dRight + 1);
  // A volley of none fires nothing; one clone value with one shot fires one.
  for (auto [count, clones, want] : {std::tuple{0, 0, 0u}, std::tuple{1, 0, 1u}, std::tuple{2, 3, 8u}}) {
    cEdShot k = Shot(count, 0);
    k.m_nExtraClones = static_cast<uint8_t>(clones);
    flow_test::World u;
    u.Add(3, 12, 0, FireOnce(k));
    ASSERT_TRUE(u.Start());
    u.Frame();
    EXPECT_EQ(Ys(u.w).size(), want) << count << " x " << clones;
  }
}

// At level 2 a tenth is 12 updates, so the three-tenth command spans 36 updates, and 20 frames are
// enough to see all three volleys.
TEST(Shots, FiresEveryTenthWhileTheCommandRuns) {
  flow_test::World t(2);
  t.Add(3, 12, 0, {flow_test::FlowOn(0, {ShotCmd(Shot(1, 0), 3), WaitCmd(200)})});
  ASSERT_TRUE(t.Start());
  for (int f = 0; f < 20; ++f) t.Frame();
  EXPECT_EQ(t.w.m_Shots.size(), 3u);  // at updates 0, 12 and 24 of 36
}

// A lifetime of one tenth keeps the shot through the five frames after it is fired, at both
// levels, and removes it on the sixth.
TEST(Shots, LifetimeEndsOnItsLastSubStep) {
  for (int level : {1, 2}) {
    flow_test::World t(level);
    t.Add(3, 12, 0, FireOnce(Shot(1, 0, 1)));
    ASSERT_TRUE(t.Start());
    for (int f = 1; f <= 5; ++f) {
      t.Frame();
      EXPECT_EQ(Ys(t.w).size(), 1u) << "level " << level << " frame " << f;
    }
    t.Frame();
    EXPECT_EQ(Ys(t.w).size(), 0u) << "level " << level;
  }
  // A lifetime at or below 0 after its increment ends the shot at once.
  cEdShot s = Shot(1, 0, 0);
  flow_test::World t;
  t.Add(3, 12, 0, FireOnce(s));
  ASSERT_TRUE(t.Start());
  t.Frame();
  EXPECT_EQ(Ys(t.w).size(), 0u);
}

TEST(Shots, FlightDistanceAndSpeedZero) {
  // 2 half blocks at 4 dots per frame: 8 sub-steps.
  cEdShot s = Shot(1, 40);
  s.m_nFlightDistance = 2;
  flow_test::World t;
  t.Add(3, 12, 0, FireOnce(s));
  ASSERT_TRUE(t.Start());
  for (int f = 0; f < 7; ++f) t.Frame();
  // Seven frames leave the shot in flight; the eighth frame's sub-steps reach the distance.
  EXPECT_EQ(Ys(t.w).size(), 1u);
  t.Frame();
  EXPECT_EQ(Ys(t.w).size(), 0u);
  // At speed 0 the distance never ends the shot.
  cEdShot z = Shot(1, 0);
  z.m_nFlightDistance = 2;
  flow_test::World u;
  u.Add(3, 12, 0, FireOnce(z));
  ASSERT_TRUE(u.Start());
  for (int f = 0; f < 100; ++f) u.Frame();
  EXPECT_EQ(Ys(u.w).size(), 1u);
  // A distance shorter than one step's travel ends the shot at its first step.
  cEdShot fast = Shot(1, 400);
  fast.m_nFlightDistance = 1;
  fast.m_nLifetime = 999;
  flow_test::World v;
  v.Add(3, 12, 0, FireOnce(fast));
  ASSERT_TRUE(v.Start());
  v.Frame();
  EXPECT_EQ(Ys(v.w).size(), 0u);
}

TEST(Shots, WaveWithoutWidthDoesNotOscillate) {
  cEdShot s = Shot(1, 20);
  // Move type 8 with a second value of 10 but a first value of 0 must keep the vertical speed at 0
  // for 30 frames.
  s.m_nMoveType = 8;
  s.m_aMoveTypeValues[1] = 10;
  flow_test::World t;
  t.Add(3, 8, 0, FireOnce(s));
  ASSERT_TRUE(t.Start());
  for (int f = 0; f < 30; ++f) t.Frame();
  ASSERT_EQ(t.w.m_Shots.size(), 1u);
  EXPECT_EQ(t.w.m_Shots[0]->m_dVy, 0);
  // With a width it leaves its line.
  s.m_aMoveTypeValues[0] = 2;
  flow_test::World u;
  u.Add(3, 8, 0, FireOnce(s));
  ASSERT_TRUE(u.Start());
  const double y0 = [&] { u.Frame(); return u.w.m_Shots[0]->m_dTop; }();
  double most = 0;
  // Tracks the largest vertical distance from the top seen after the first frame; with a first
  // value of 2 it must exceed 10 dots.
  for (int f = 0; f < 40; ++f) {
    u.Frame();
    most = std::max(most, std::fabs(u.w.m_Shots[0]->m_dTop - y0));
  }
  EXPECT_GT(most, 10);
}

TEST(Shots, HugeVolleysAreCapped) {
  cEdShot s = Shot(255, 0);
  s.m_nExtraClones = 255;  // the editor allows 20
  flow_test::World t;
  // No wait follows the shot command, so the flow keeps firing over 200 frames, and the live total
  // may never pass kMaxLiveShots.
  t.Add(3, 12, 0, {flow_test::FlowOn(0, {ShotCmd(s, 1)})});
  ASSERT_TRUE(t.Start());
  for (int f = 0; f < 200; ++f) t.Frame();
  EXPECT_LE(t.w.m_Shots.size(), kMaxLiveShots);
  EXPECT_GT(t.w.m_Shots.size(), 127u * 21u);  // volleys of 127 x 21 went out
}

TEST(Hits, ANonPiercingShotHitsOnlyTheFirstOfTwo) {
  for (bool pierce : {false, true}) {
    cEdShot s = Shot(1, 60);
    s.m_nPower = 3;
    // Power 3 takes the first enemy from 10 to 7. Setting m_nUnused44 to 1 lets the shot go on to
    // the second enemy, which otherwise keeps all 10.
    s.m_nUnused44 = pierce ? 1 : 0;
    flow_test::World t;
    t.Add(3, 13, 0, FireOnce(s));
    t.Add(6, 13, 1);
    t.Add(7, 13, 1);
    ASSERT_TRUE(t.Start());
    for (int f = 0; f < 40; ++f) t.Frame();
    EXPECT_EQ(t.Com(0).m_nHp, 7) << pierce;
    EXPECT_EQ(t.Com(1).m_nHp, pierce ? 7 : 10) << pierce;
  }
}

TEST(Hits, DamageAgainstDefenceAndInvulnerable) {
  stage_test::Stage st;
  st.Row(13, 0, 19);
  st.Player(2, 12);
  st.Com(10, 12).m_nDefence = 9;
  stage_test::World r(st);
  ASSERT_TRUE(r.ok);
  cChara& c = *r.w.m_Charas[0];
  // Defence 9 against power 5 gives no damage rather than a heal, and power 12 takes 3.
  r.w.ApplyDamage(c, 5);
  EXPECT_EQ(c.m_nHp, 10);  // 0 damage, not -4
  r.w.ApplyDamage(c, 12);
  EXPECT_EQ(c.m_nHp, 7);
  r.w.ApplyDamage(c, -100);  // a power below 1 is used as it is: life within its maximum
  EXPECT_EQ(c.m_nHp, 10);
  // ApplyDamage returns true for the blow that empties the life, here a power far past the 32-bit
  // range. It returns false when the character is invulnerable.
  EXPECT_TRUE(r.w.ApplyDamage(c, int64_t{1} << 40));
  EXPECT_EQ(c.m_nHp, 0);
  c.m_nHp = 10;
  c.m_Info.m_nInvulnerable = 1;
  EXPECT_FALSE(r.w.ApplyDamage(c, 50));
  EXPECT_EQ(c.m_nHp, 10);
}

TEST(Hits, KnockBackFromTheImpactFormula) {
  struct Case {
    int level, impact, resist;
    double dx, dy, wantVx, wantVy;
  };
  // The expected speeds have the form (sqrt(1 + 128k) - 1) / 2. k is 1 for impact 1 straight
  // across, one half per axis on the diagonal (65 = 1 + 64), and 20 for impact 30 against
  // resistance 5. s2 divides by 4 instead, for level 2 with k = 2.
  const double one = (std::sqrt(129.0) - 1) / 2;
  const double half = (std::sqrt(65.0) - 1) / 2;
  const double twenty = (std::sqrt(1.0 + 128 * 20) - 1) / 2;
  const double s2 = (std::sqrt(1.0 + 256) - 1) / 4;
  // A negative impact reverses the push, impact 3 against resistance 5 gives none, and a zero
  // direction gives none.
  for (const Case& k : {Case{1, 1, 0, 1, 0, one, 0}, Case{1, 1, 0, 1, 1, half, half}, Case{1, 30, 5, 1, 0, twenty, 0},
                        Case{1, -1, 0, 1, 0, -one, 0}, Case{1, 3, 5, 1, 0, 0, 0}, Case{2, 1, 0, -2, 0, -s2, 0},
                        Case{1, 1, 0, 0, 0, 0, 0}}) {
    stage_test::Stage st(20, 15, k.level);
    st.Row(13, 0, 19);
    st.Player(2, 12);
    st.Com(10, 12).m_nImpactResist = static_cast<uint8_t>(k.resist);
    stage_test::World r(st);
    cChara& c = *r.w.m_Charas[0];
    r.w.ApplyImpact(c, k.impact, k.dx, k.dy);
    EXPECT_NEAR(c.m_dKnockVx, k.wantVx, 1e-9) << k.impact << " " << k.dx << "," << k.dy;
    EXPECT_NEAR(c.m_dKnockVy, k.wantVy, 1e-9) << k.impact << " " << k.dx << "," << k.dy;
  }
}

TEST(Hits, EqualVanishValuesRemoveBoth) {
  // Equal vanish values remove both shots; otherwise only the shot with the smaller value is
  // removed.
  for (auto [va, vb, wantA, wantB] : {std::tuple{3, 3, true, true}, std::tuple{3, 5, true, false},
                                      std::tuple{7, 2, false, true}}) {
    stage_test::Stage st;
    st.Player(2, 12);
    stage_test::World r(st);
    cShot& a = *r.w.AddShot();
    cShot& b = *r.w.AddShot();
    a.m_nFaction = 0;
    b.m_nFaction = 1;
    a.m_dLeft = b.m_dLeft = 500;
    a.m_dTop = b.m_dTop = 500;
    a.Recompute();
    b.Recompute();
    a.m_bCollideShots = b.m_bCollideShots = true;
    a.m_nVanish = va;
    b.m_nVanish = vb;
    r.w.RunHitPhase();
    EXPECT_EQ(a.m_bRemove, wantA) << va << " " << vb;
    EXPECT_EQ(b.m_bRemove, wantB) << va << " " << vb;
  }
}

TEST(Hits, DefeatRunsOnceAndAddsTheScore) {
  cEdShot s = Shot(2, 60);  // two shots side by side reach it in one sub-step
  s.m_aFormationValues[0] = 0;
  s.m_nPower = 5;
  s.m_nUnused44 = 1;  // piercing, so both meet it
  flow_test::World t;
  t.Add(3, 13, 0, FireOnce(s));
  // The enemy's flow on trigger 3 holds command 35. Counting its recorded steps shows that the
  // defeat ran once, even though both shots met the enemy in the same sub-step.
  int enemy = t.Add(6, 13, 1, {flow_test::FlowOn(3, {Cmd(35, std::vector<int32_t>(8, 0))})});
  t.d.charas[static_cast<size_t>(enemy)].m_nMaxLife = 1;
  t.d.charas[static_cast<size_t>(enemy)].m_nScore = 150;
  ASSERT_TRUE(t.Start());
  const int enemyId = t.Com(0).m_nId;
  for (int f = 0; f < 40; ++f) t.Frame();
  int deathSteps = 0;
  for (auto& o : t.e->others)
    if (o.first == enemyId && o.second == 35) ++deathSteps;
  EXPECT_EQ(deathSteps, 1);
  // The score of 150 is added once, and the defeated enemy is gone from the world.
  EXPECT_EQ(t.w.m_nScore, 150);
  EXPECT_EQ(t.w.FindChara(enemyId), nullptr);
}

TEST(Hits, BodyContactHurtsThenInvincibility) {
  flow_test::World t;
  t.Add(5, 13, 0);
  int enemy = t.Add(5, 13, 1);
  t.d.charas[static_cast<size_t>(enemy)].m_nBodyPower = 2;
  t.d.playerInvincible = 30;
  ASSERT_TRUE(t.Start());
  t.Frame();
  // Body power 2 takes the player from 10 to 8 and sets 30 frames of invincibility. The 30th frame
  // after that hits again, down to 6.
  EXPECT_EQ(t.Player().m_nHp, 8);
  EXPECT_EQ(t.Player().m_nInvincible, 30);
  for (int f = 0; f < 29; ++f) t.Frame();
  EXPECT_EQ(t.Player().m_nHp, 8);  // still invincible
  t.Frame();
  EXPECT_EQ(t.Player().m_nHp, 6);
}

TEST(Hits, TheDeathOfThePlayerEndsTheFrame) {
  flow_test::World t;
  t.Add(5, 13, 0);
  int enemy = t.Add(5, 13, 1);
  t.d.charas[static_cast<size_t>(enemy)].m_nBodyPower = 50;
  ASSERT_TRUE(t.Start());
  // Frame is expected to report 2 on the frame in which the body hit of 50 kills the player.
  EXPECT_EQ(t.Frame(), 2);
  EXPECT_TRUE(t.Player().m_bDead);
}

TEST(Items, ModeOneCountsAgainOnlyAfterLeaving) {
  // Touches are the (player id, 8) entries of the trigger log. Mode 0 counts one touch and removes
  // the item, mode 1 counts again after walking off and back, and mode 2 records no touch at all.
  for (int mode : {0, 1, 2}) {
    stage_test::Stage st;
    st.Row(13, 0, 19);
    st.Player(5, 12);
    sItemInfo it;
    it.m_nX = 5;
    it.m_nY = 12;
    it.m_nPickupMode = static_cast<uint8_t>(mode);
    it.defIndex = 0;
    st.d.items.push_back(it);
    stage_test::World r(st);
    r.hooks.recordTriggers = true;
    double vx = 0;
    // Each frame the hook sets only the player's horizontal speed, so changing vx walks the player
    // off the item and back.
    r.hooks.mover = [&](cStageWorld&, cChara& c) {
      if (c.IsPlayer()) c.m_dVx = vx;
    };
    auto touches = [&] {
      return static_cast<int>(std::count(r.hooks.triggers.begin(), r.hooks.triggers.end(),
                                         std::pair<int, int>{r.P().m_nId, 8}));
    };
    r.Frames(10);
    EXPECT_EQ(touches(), mode == 2 ? 0 : 1) << mode;
    vx = 4;
    r.Frames(30);  // walk off
    vx = -4;
    r.Frames(30);  // and back on
    vx = 0;
    r.Frames(10);
    EXPECT_EQ(touches(), mode == 0 ? 1 : (mode == 1 ? 2 : 0)) << mode;
    EXPECT_EQ(r.w.m_Items.size(), mode == 0 ? 0u : 1u);
  }
}

TEST(Items, ConditionOnceKeepsTheItem) {
  // Once the condition has held, m_nCondOnce of 1 keeps the item active after common variable 5
  // drops back to 0. With 0 the item goes inactive again.
  for (int once : {0, 1}) {
    flow_test::World t;
    t.Add(3, 13, 0);
    sItemInfo it;
    it.m_nX = 10;
    it.m_nY = 13;
    it.m_nCondOnce = static_cast<uint8_t>(once);
    it.hasConditions = true;
    it.defIndex = 0;
    t.d.items.push_back(it);
    auto scripts = std::make_shared<sStageScripts>();
    scripts->itemCmds.resize(1);
    scripts->itemConds = {{VarCond(1, 5, 0, 1)}};  // holds while common variable 5 is 1
    ASSERT_TRUE(t.Start());
    t.e->UseScripts(scripts);
    // The scripts are handed over after Start and the stage is set again. The item then starts
    // inactive while variable 5 is still 0.
    ASSERT_TRUE(t.w.SetStage(t.d));
    EXPECT_FALSE(t.w.m_Items[0]->m_bActive);
    t.w.m_CommonVars[5] = 1;
    t.Frame();
    EXPECT_TRUE(t.w.m_Items[0]->m_bActive);
    t.w.m_CommonVars[5] = 0;
    t.Frame();
    EXPECT_EQ(t.w.m_Items[0]->m_bActive, once == 1);
  }
}

TEST(Blocks, AppearanceConditionsDecideSolidity) {
  flow_test::World t;
  t.Add(3, 5, 0);
  t.d.blocks[3].hasConditions = true;  // the floor under the player
  auto scripts = std::make_shared<sStageScripts>();
  scripts->blockConds.resize(t.d.blocks.size());
  scripts->blockConds[3] = {VarCond(1, 7, 0, 1)};
  t.d.scripts = scripts;
  ASSERT_TRUE(t.Start());
  t.e->UseScripts(scripts);
  // Common variable 7 at 0 leaves the condition unmet, so block 3 is absent and the player falls
  // until dead within 60 frames.
  t.w.m_CommonVars[7] = 0;
  for (int f = 0; f < 60; ++f) t.Frame();
  EXPECT_TRUE(t.Player().m_bDead);  // fell through the gap
}

TEST(Swords, FollowsItsUserAndEndsAfterItsFrames) {
  std::vector<cSwordTypeRecord> types(1);
  types[0].m_Frames.resize(2);
  for (auto& fr : types[0].m_Frames) {
    fr.m_nWidth = 20;
    fr.m_nHeight = 10;
    fr.m_nTime = 1;
    fr.m_nPlacement = 0;
  }
  cEdShot s;
  s.m_nMoveType = 0;  // sword type 0
  s.m_nPower = 4;
  cFlowCmd sword = Cmd(12, {}, 2);
  sword.m_Shot = s;
  flow_test::World t;
  t.Add(3, 13, 0, {flow_test::FlowOn(0, {sword, WaitCmd(200)})});
  int enemy = t.Add(4, 13, 1);
  t.d.charas[static_cast<size_t>(enemy)].m_nMaxLife = 10;
  ASSERT_TRUE(t.Start());
  // The sword types are pointed at after Start and before the first frame fires the sword; the
  // local vector must outlive the world's use of it.
  t.w.m_pSwordTypes = &types;
  t.Frame();
  ASSERT_EQ(t.w.m_Shots.size(), 1u);
  const cShot& sw = *t.w.m_Shots[0];
  EXPECT_TRUE(sw.m_bSword);
  const cChara& p = t.Player();
  // In front of a user facing left: its right edge meets the user's left edge.
  EXPECT_EQ(sw.m_dRight + 1, p.m_nFacing == 1 ? p.m_dRight + 1 + 20 : p.m_dLeft);
  // Two frames of one tenth each: 7 sub-steps each at S = 1.
  for (int f = 1; f < 14; ++f) t.Frame();
  // Frames 1 to 13 run out both sword frames, and the sword is removed.
  EXPECT_EQ(t.w.m_Shots.size(), 0u);
}

TEST(Hits, SameFactionNeverTouches) {
  // Within 3 frames, a character of faction 0 produces no trigger-4 touches with the player, while
  // faction 1 does.
  for (int faction : {0, 1}) {
    stage_test::Stage st;
    st.Row(13, 0, 19);
    st.Player(5, 12);
    st.Com(5, 12).m_nFaction = static_cast<uint8_t>(faction);
    stage_test::World r(st);
    r.hooks.recordTriggers = true;
    r.Frames(3);
    const int touches = static_cast<int>(std::count_if(r.hooks.triggers.begin(), r.hooks.triggers.end(),
                                                       [](const auto& t) { return t.second == 4; }));
    EXPECT_EQ(touches > 0, faction != 0) << faction;
  }
}

namespace {
// Effect 1 of the effect database: 10 x 6 dots, one pattern for a tenth.
struct HitEffectDb {
  // Saves the effect list, resizes it to two so that index 1 exists, and rebuilds the runtime
  // tables. The destructor puts the saved list back and rebuilds again, so later tests see the
  // project's effects.
  HitEffectDb() : saved(Database().m_Effects) {
    auto& effects = Database().m_Effects;
    effects.resize(2);
    effects[1].m_nWidth = 10;
    effects[1].m_nHeight = 6;
    effects[1].m_Frames.resize(1);
    effects[1].m_Frames[0].m_nTime = 1;
    Database().BuildRuntimeTables();
  }
  ~HitEffectDb() {
    Database().m_Effects = saved;
    Database().BuildRuntimeTables();
  }
  std::vector<cEffectRecord> saved;
};
}  // namespace

TEST(Hits, DamageStartsTheHitEffectHalfwayBetweenTheBoxes) {
  HitEffectDb db;
  {
    // A body attack: both characters stand still in one cell, so the boxes are known (the
    // player's is the shorter, their middles differ in height).
    flow_test::World t;
    t.Add(5, 13, 0);
    int enemy = t.Add(5, 13, 1);
    t.d.charas[static_cast<size_t>(enemy)].m_nBodyPower = 2;
    t.d.charas[static_cast<size_t>(enemy)].m_nHitEffect = 1;
    ASSERT_TRUE(t.Start());
    const sBox a = t.w.CharaContactBox(t.Com(0)), b = t.w.CharaContactBox(t.Player());
    ASSERT_TRUE(BoxesTouch(a, b));
    t.Frame();
    EXPECT_EQ(t.Player().m_nHp, 8);
    ASSERT_EQ(t.w.m_Overlays.m_Effects.size(), 1u);
    const sEffectOverlay& e = t.w.m_Overlays.m_Effects[0];
    EXPECT_EQ(e.number, 1);
    EXPECT_EQ(e.w, 10);
    EXPECT_EQ(e.h, 6);
    // The effect is centred on the midpoint of the two box centres: the average of the four edges,
    // less half the effect's 10 x 6 size.
    EXPECT_DOUBLE_EQ(e.stageX, (a.left + a.right + b.left + b.right) / 4 - 5);
    EXPECT_DOUBLE_EQ(e.stageY, (a.top + a.bottom + b.top + b.bottom) / 4 - 3);
  }
  {
    // A shot carrying the effect; one without power starts none.
    for (int power : {3, 0}) {
      cEdShot s = Shot(1, 60);
      s.m_nPower = power;
      // The powerless shot carries impact 1 instead, and it is expected to start no hit effect.
      s.m_nImpact = power == 0 ? 1 : 0;
      s.m_nEffect = 1;
      flow_test::World t;
      t.Add(3, 13, 0, FireOnce(s));
      t.Add(7, 13, 1);
      ASSERT_TRUE(t.Start());
      size_t most = 0;
      double x = 0;
      for (int f = 0; f < 40; ++f) {
        t.Frame();
        if (t.w.m_Overlays.m_Effects.size() > most) {
          most = t.w.m_Overlays.m_Effects.size();
          // x records the centre of the first effect at the moment the effect count grows, adding
          // back half its width of 10.
          x = t.w.m_Overlays.m_Effects[0].stageX + 5;
        }
      }
      EXPECT_EQ(most, power ? 1u : 0u) << power;
      if (power) {
        EXPECT_EQ(t.Com(0).m_nHp, 7);
        // Between the shot that came from the left and the character's middle.
        const sBox c = t.w.ShotContactBox(t.Com(0));
        // The centre lies left of the enemy's middle, on the side the shot came from, but within
        // 32 dots of its box.
        EXPECT_LT(x, (c.left + c.right) / 2);
        EXPECT_GT(x, c.left - 32);
      }
    }
  }
}
