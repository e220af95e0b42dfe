/*
 * Checks cAnim's tick-by-tick output. Each definition is flat triples of value, ticks and lock
 * flag; a negative value is a control step: -1 holds, -2 loops, -3 continues with the animation in
 * the next field, -4 ends.
 */
#include "base/anim.h"

#include <gtest/gtest.h>

#include "base/report.h"
#include "test_support.h"

namespace {

std::vector<int32_t> Ticks(cAnim& a, int n) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(a.AnimTick());
  return v;
}

TEST(Anim, LoopHoldJumpAndEnd) {
  cAnim a;
  a.AnimSetup(std::vector<std::vector<int32_t>>{
      {5, 3, 0, 6, 3, 0, -2, 0, 0},  // 0: loop
      {7, 2, 0, -1, 0, 0},           // 1: hold
      {8, 1, 0, -3, 3, 0},           // 2: continue with 3
      {3, 2, 0, -4, 0, 0},           // 3: end
  });
  ASSERT_TRUE(a.AnimStart(0, false));
  // The start uses one tick of the first step: 5 twice, 6 three times, then -2 returns to 5
  // without costing a tick.
  EXPECT_EQ(Ticks(a, 9), (std::vector<int32_t>{5, 5, 6, 6, 6, 5, 5, 5, 6}));
  ASSERT_TRUE(a.AnimStart(1, false));
  EXPECT_EQ(Ticks(a, 6), (std::vector<int32_t>{7, 7, 7, 7, 7, 7}));
  // Continuing with another animation happens on the same tick.
  ASSERT_TRUE(a.AnimStart(2, false));
  // The start spends animation 2's one-tick step, so this tick meets -3 and shows animation 3's
  // first value.
  EXPECT_EQ(a.AnimTick(), 3);
  EXPECT_EQ(a.Current(), 3);
  EXPECT_EQ(a.Step(), 0);
  EXPECT_EQ(a.AnimTick(), 3);
  EXPECT_EQ(a.AnimTick(), -4);
}

TEST(Anim, LockedHoldRefusesForEverUnlessForced) {
  cAnim a;
  a.AnimSetup(std::vector<std::vector<int32_t>>{{1, 1, 0, -2, 0, 0}, {7, 2, 1, -1, 0, 0}});
  ASSERT_TRUE(a.AnimStart(1, true));
  for (int i = 0; i < 10; ++i) {
    a.AnimTick();
    // The locked step refuses every unforced start, held or not.
    EXPECT_FALSE(a.AnimStart(0, false));
  }
  EXPECT_TRUE(a.AnimStart(0, true));
  EXPECT_EQ(a.Current(), 0);
}

TEST(Anim, ChangeToTheRunningAnimationDoesNotRestartIt) {
  cAnim a;
  a.AnimSetup(std::vector<std::vector<int32_t>>{{1, 2, 0, 2, 2, 0, -2, 0, 0}});
  a.AnimStart(0, false);
  a.AnimTick();
  a.AnimTick();
  a.AnimTick();
  EXPECT_TRUE(a.AnimChange(0, false));
  // Step and counter stay where the three ticks left them.
  EXPECT_EQ(a.Step(), 1);
  EXPECT_EQ(a.Counter(), 1);
}

TEST(Anim, EmptyAndUnterminatedDefinitionsStayInside) {
  testing_support::HeadlessEnv env;
  cAnim a;
  a.AnimSetup(std::vector<std::vector<int32_t>>{});
  EXPECT_EQ(a.AnimTick(), 0);
  EXPECT_EQ(a.AnimValue(), 0);
  a.AnimSetup(std::vector<std::vector<int32_t>>{{4, 1, 0, 5, 1, 0}});  // no control step
  a.AnimStart(0, true);
  // Without a control step the last step repeats, reading nothing past the list.
  EXPECT_EQ(Ticks(a, 4), (std::vector<int32_t>{5, 5, 5, 5}));
  EXPECT_FALSE(CloseRequested());
  // A number outside the list is reported and animation 0 is shown.
  a.AnimStart(9, true);
  EXPECT_EQ(a.AnimValue(), 4);
  EXPECT_NE(env.ReportText().find("err V[9]"), std::string::npos);
  ResetCloseRequest();
}

}  // namespace
