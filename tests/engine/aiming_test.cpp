#include "engine/aiming.h"

#include <gtest/gtest.h>

TEST(Aiming, PlainAndLeading) {
  sVec2 a = AimVelocity(0, 0, 30, 40, 5);
  EXPECT_DOUBLE_EQ(a.x, 3);
  EXPECT_DOUBLE_EQ(a.y, 4);
  sVec2 z = AimVelocity(7, 7, 7, 7, 5);
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 0);
  // A target 100 dots ahead drifting away at 1 a step is met at speed 2 after 100 steps.
  sVec2 lead = LeadVelocity(100, 0, 1, 0, 2, {2, 0});
  EXPECT_DOUBLE_EQ(lead.x, 2);
  EXPECT_DOUBLE_EQ(lead.y, 0);
  // No meeting point (the target outruns the mover): the plain velocity stays.
  sVec2 plain{0.5, 0.25};
  sVec2 outrun = LeadVelocity(100, 0, 0, 5, 1, plain);
  EXPECT_EQ(outrun.x, plain.x);
  EXPECT_EQ(outrun.y, plain.y);
  sVec2 onTop = LeadVelocity(0, 0, 1, 1, 1, plain);
  EXPECT_EQ(onTop.x, plain.x);
}

TEST(Movement, DirectionCodes) {
  EXPECT_EQ(ResolveDirection(0, 1, false, 0), 3);
  EXPECT_EQ(ResolveDirection(1, 1, false, 0), 2);
  EXPECT_EQ(ResolveDirection(12, 0, false, 7), 3);   // up-right held, standing: right
  EXPECT_EQ(ResolveDirection(12, 0, true, 7), 10);   // flying keeps the diagonal
  EXPECT_EQ(ResolveDirection(12, 1, false, 0), 3);   // nothing held: facing
  EXPECT_EQ(ResolveDirection(12, 0, false, 9), 2);   // any other combination: forward
  EXPECT_EQ(ResolveDirection(99, 1, false, 0), 3);
}

