#include "engine/movement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/flow_fixture.h"

using namespace flow_test;

namespace {
struct Mover {
  World t;
  Mover(bool flying) {
    t.Add(3, 12, 0);
    t.Add(10, 6, 1);
    t.d.charas.back().m_nFlying = flying ? 1 : 0;
    t.d.charas.back().m_nCommandFacing = 0;
    EXPECT_TRUE(t.Start());
  }
  cChara& c() { return t.Com(0); }
  // Runs `cmd` for one sub-step on the character; false when the command ends itself.
  bool Step(cFlowCmd cmd, sMoveWork& mw, int& duration, bool first = true) {
    if (first) InitMoveWork(t.w, c(), cmd, 0, mw, duration);
    sMoveCall call{t.w, c(), cmd, mw, first, 0, nullptr, false};
    c().m_dVx = c().m_dVy = 0;
    return RunMoveStep(call);
  }
};
}  // namespace

TEST(Movement, AngleNinetyIsVerticalOnlyForFlyers) {
  cFlowCmd up = MoveCmd(2, 10, 10);
  up.m_Move->m_nAngle = 90;
  for (bool flying : {false, true}) {
    Mover m(flying);
    sMoveWork mw;
    int d = 60;
    ASSERT_TRUE(m.Step(up, mw, d));
    EXPECT_NEAR(m.c().m_dVx, 0, 1e-12);
    EXPECT_NEAR(m.c().m_dVy, flying ? -1.0 : 0.0, 1e-12);
  }
}

TEST(Movement, ZeroDivisorsGiveNoVelocity) {
  Mover m(true);
  // Speed and distance with speed 0: the move ends at once.
  cFlowCmd bySpeed = MoveCmd(3, 0, 10);
  bySpeed.m_Move->m_nGivenPair = 2;
  bySpeed.m_Move->m_nDistance = 4;
  sMoveWork mw;
  int d = 60;
  InitMoveWork(m.t.w, m.c(), bySpeed, 0, mw, d);
  EXPECT_EQ(d, 0);
  // Time and distance with time 0: no speed.
  cFlowCmd byTime = MoveCmd(3, 0, 0);
  byTime.m_Move->m_nGivenPair = 1;
  byTime.m_Move->m_nDistance = 4;
  d = 0;
  InitMoveWork(m.t.w, m.c(), byTime, 0, mw, d);
  EXPECT_EQ(mw.v, 0.0);
  // A circle with no time has no angular speed.
  cFlowCmd circle = MoveCmd(3, 10, 0);
  circle.m_nType = 4;
  circle.m_Move->m_nRadiusOrLag = 2;
  circle.m_Move->m_nDistance = 90;
  d = 0;
  EXPECT_FALSE(m.Step(circle, mw, d));
  EXPECT_EQ(m.c().m_dVx, 0.0);
  EXPECT_EQ(m.c().m_dVy, 0.0);
  // A circle of no sweep idles for its time instead of ending.
  cFlowCmd still = MoveCmd(3, 10, 10);
  still.m_nType = 4;
  still.m_Move->m_nRadiusOrLag = 2;
  still.m_Move->m_nDistance = 0;
  d = 60;
  EXPECT_TRUE(m.Step(still, mw, d));
  EXPECT_EQ(m.c().m_dVx, 0.0);
  // An inertial move without a maximum speed idles for its time too.
  cFlowCmd inertial = MoveCmd(3, 10, 10);
  inertial.m_Move->m_nInertia = 1;
  d = 60;
  EXPECT_TRUE(m.Step(inertial, mw, d));
  EXPECT_EQ(m.c().m_dPushVx, 0.0);
}

TEST(Movement, InertiaAcceleratesPushVelocityUpToItsMaximum) {
  Mover m(true);
  cFlowCmd inertial = MoveCmd(3, 10, 10);
  inertial.m_Move->m_nInertia = 1;
  inertial.m_Move->m_nMaxSpeed = 20;  // 2 dots a frame at most
  sMoveWork mw;
  int d = 60;
  ASSERT_TRUE(m.Step(inertial, mw, d));
  EXPECT_DOUBLE_EQ(m.c().m_dPushVx, 1.0);
  for (int i = 0; i < 5; ++i) m.Step(inertial, mw, d, false);
  EXPECT_DOUBLE_EQ(m.c().m_dPushVx, 2.0);
  EXPECT_FALSE(m.c().m_bPushDecayX);
}

TEST(Movement, CircleTurnsAndHomingFollowsTheTarget) {
  Mover m(true);
  cFlowCmd circle = MoveCmd(3, 0, 10);
  circle.m_nType = 4;
  circle.m_Move->m_nRadiusOrLag = 2;  // radius 2 hbl
  circle.m_Move->m_nDistance = 360;  // the end angle: a full turn over the duration
  sMoveWork mw;
  int d = 60;
  ASSERT_TRUE(m.Step(circle, mw, d));
  EXPECT_DOUBLE_EQ(mw.omega, 6.0);
  EXPECT_LT(m.c().m_dVx, 0);  // at angle 0 it moves left
  cChara* targets[4] = {&m.t.Player(), nullptr, nullptr, nullptr};
  cFlowCmd homing = MoveCmd(3, 20, 10);
  homing.m_nType = 6;
  sMoveWork hw;
  int hd = 60;
  InitMoveWork(m.t.w, m.c(), homing, 0, hw, hd);
  sMoveCall call{m.t.w, m.c(), homing, hw, true, 0, targets, false};
  m.c().m_dVx = m.c().m_dVy = 0;
  ASSERT_TRUE(RunMoveStep(call));
  EXPECT_LT(m.c().m_dVx, 0);  // the player is to the left
  EXPECT_GT(m.c().m_dVy, 0);  // and below
  EXPECT_NEAR(std::hypot(m.c().m_dVx, m.c().m_dVy), 2.0, 1e-9);
}
