// The dump and the hash walk the same state: a change to any value the dump shows
// changes the hash too.
#include "engine/stage_dump.h"

#include <gtest/gtest.h>

#include <functional>

#include "world_fixture.h"

namespace {
using namespace stage_test;

// Every case starts from this layout: a block row at y 14 over x 0 to 19, the player at (3, 13),
// one computer character at (8, 13), one item at (5, 13) and four stage variables. A fresh copy
// per case means each change is measured against the same starting state.
Stage Scene() {
  Stage s;
  s.Row(14, 0, 19);
  s.Player(3, 13);
  s.Com(8, 13);
  s.d.items.resize(1);
  s.d.items[0].m_nX = 5;
  s.d.items[0].m_nY = 13;
  s.d.stageVarCount = 4;
  return s;
}

// Each case alters exactly one value in a fresh world. Requiring both the dump and the hash to
// differ from the base catches state that one of them walks and the other skips.
TEST(StageDump, EveryValueOfTheDumpMovesTheHash) {
  struct sCase {
    const char* what;
    std::function<void(cStageWorld&)> change;
  };
  // The cases that use this assume SetStage leaves at least one entry in m_Charas. Index 0 is
  // taken to be the Scene's computer character.
  auto com = [](cStageWorld& w) -> cChara& { return *w.m_Charas[0]; };
  // Tiny changes such as 1e-9 on the player's x check that the hash and the dump keep full double
  // precision. "no player" checks that an empty player list still changes both.
  const sCase cases[] = {
      {"frame", [](cStageWorld& w) { ++w.m_nFrame; }},
      {"camera x", [](cStageWorld& w) { w.m_Camera[0].m_dPos += 0.5; }},
      {"camera held", [](cStageWorld& w) { w.m_Camera[1].m_bHeld = !w.m_Camera[1].m_bHeld; }},
      {"player x", [](cStageWorld& w) { w.Player()->m_dLeft += 1e-9; }},
      {"player knock", [](cStageWorld& w) { w.Player()->m_dKnockVy = 2; }},
      {"player box", [](cStageWorld& w) { ++w.Player()->m_nWidth; }},
      {"player max hp", [](cStageWorld& w) { ++w.Player()->m_Info.m_nMaxLife; }},
      {"player ride", [](cStageWorld& w) { w.Player()->m_bRiding = true, w.Player()->m_nRideId = 2; }},
      {"player flag, last", [](cStageWorld& w) { w.Player()->m_bDown = !w.Player()->m_bDown; }},
      {"player block mode", [](cStageWorld& w) { w.Player()->m_Info.m_nFlying = 3; /* dies on blocks */ }},
      {"player variable", [](cStageWorld& w) { w.Player()->m_Vars[7] = 1; }},
      {"player block effect", [](cStageWorld& w) { w.Player()->m_nEffectLeft = 3; }},
      {"character lifetime", [&](cStageWorld& w) { com(w).m_nLifetime = 5; }},
      {"character flag, first", [&](cStageWorld& w) { com(w).m_bActive = !com(w).m_bActive; }},
      {"character gone", [&](cStageWorld& w) { com(w).m_bRemove = true; }},
      {"item taken", [](cStageWorld& w) { w.m_Items[0]->m_bTaken = true; }},
      {"item height", [](cStageWorld& w) { ++w.m_Items[0]->m_nHeight; }},
      {"a shot", [](cStageWorld& w) { w.AddShot(); }},
      {"timer", [](cStageWorld& w) { --w.m_nTimer; }},
      {"timer active", [](cStageWorld& w) { w.m_bTimerActive = !w.m_bTimerActive; }},
      {"score", [](cStageWorld& w) { w.m_nScore = 10; }},
      {"input", [](cStageWorld& w) { w.m_nInputButtons = 4; }},
      {"common variable", [](cStageWorld& w) { w.m_CommonVars[999] = -1; }},
      {"stage variable", [](cStageWorld& w) { w.m_StageVars[0] = 1; }},
      {"no player", [](cStageWorld& w) { w.m_Players.clear(); }},
  };
  World base(Scene());
  ASSERT_TRUE(base.ok);
  const uint64_t h0 = HashStageState(base.w);
  const nlohmann::json j0 = DumpStageState(base.w);
  for (const sCase& c : cases) {
    World r(Scene());
    ASSERT_TRUE(r.ok);
    // The fresh world must match the base before the change. That way a failure below is blamed on
    // the case's one change, not on setup differing between runs.
    ASSERT_EQ(HashStageState(r.w), h0) << c.what;
    c.change(r.w);
    // c.what names the case, so a value missed by only the dump or only the hash fails on its own
    // line.
    EXPECT_NE(DumpStageState(r.w), j0) << c.what;
    EXPECT_NE(HashStageState(r.w), h0) << c.what;
  }
}

// The JSON prints -0.0, but as a number it equals 0, and so it hashes.
TEST(StageDump, NegativeZeroHashesAsZero) {
  World a(Scene()), b(Scene());
  ASSERT_TRUE(a.ok && b.ok);
  a.P().m_dVx = 0.0;
  // The two values compare equal as doubles but differ in their sign bit. A hash of the raw bits
  // would tell them apart, and this test requires that it does not.
  b.P().m_dVx = -0.0;
  EXPECT_EQ(HashStageState(a.w), HashStageState(b.w));
  // nlohmann::json compares floating numbers by value, so the two dumps are equal even though one
  // prints -0.0.
  EXPECT_EQ(DumpStageState(a.w), DumpStageState(b.w));
}

}  // namespace
