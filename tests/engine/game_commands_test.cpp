// The game commands: stage clear, game wait, warp, target setting, the status operations
// and vanish, through flows and item lists.
#include <gtest/gtest.h>

#include "engine/flow_fixture.h"
#include "engine/status_access.h"

using namespace flow_test;

namespace {

int Exec(World& t, cChara& c, const cFlowCmd& cmd) {
  cFlowRun run;
  cCmdRun cr;
  const int type = cmd.m_nFamily == 0 ? cmd.m_nType : cmd.m_nType + 15;
  return t.e->GameCommand(t.w, c, run, cr, cmd, type);
}

// Status operation: what (0 status, 1 variable), subject, status, operation, constant.
cFlowCmd StatusOp(int subject, int status, int op, int value, int p15 = 0, int p17 = 0) {
  std::vector<int32_t> p(18, 0);
  p[3] = subject;
  p[4] = status;
  p[5] = op;
  p[7] = value;
  p[15] = p15;
  p[17] = p17;
  return Cmd(22, p, 0);
}

cFlowCmd WarpCmd(int mode, int dir, int hbl) {
  cEdMove m;
  m.m_nTargetMode = static_cast<uint8_t>(mode);
  m.m_nDirection = static_cast<uint8_t>(dir);
  m.m_nDistance = static_cast<int16_t>(hbl);
  cFlowCmd c = Cmd(20, {}, 0);
  c.m_Move = m;
  return c;
}

void Wall(World& t, int x, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) {
    sBlockInfo b;
    b.m_nX = static_cast<int16_t>(x);
    b.m_nY = static_cast<int16_t>(y);
    b.m_nGraphic = 1;
    b.m_nSolid = 1;
    b.defIndex = static_cast<int>(t.d.blocks.size());
    t.d.blocks.push_back(b);
  }
}

}  // namespace

TEST(GameCommands, StageClearEndsTheFrameWithItsNextStage) {
  World t;
  cFlowCmd clear = Cmd(17, {1, 7, 1, 3, 4, 1, 5, 6, 2}, 0);
  t.Add(3, 12, 0, {FlowOn(0, {WaitCmd(2), clear})});
  ASSERT_TRUE(t.Start());
  t.w.m_nStageNumber = 2;
  t.Player().m_nFacing = 1;
  EXPECT_EQ(t.Frame(), 0);
  int result = 0;
  for (int i = 0; i < 20 && result == 0; ++i) result = t.Frame();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(t.w.m_nResult, 1);
  const sStageClear& k = t.w.m_Clear;
  EXPECT_EQ(k.next, 1);
  EXPECT_EQ(k.number, 7);
  EXPECT_TRUE(k.setMapPos);
  EXPECT_EQ(k.mapX, 3);
  EXPECT_EQ(k.mapY, 4);
  EXPECT_TRUE(k.setStart);
  EXPECT_EQ(k.startX, 5);
  EXPECT_EQ(k.startY, 6);
  EXPECT_EQ(k.startFacing, 1);  // the player's facing at the clear
}

TEST(GameCommands, StageClearNextStageForms) {
  World t;
  t.Add(3, 12, 0);
  ASSERT_TRUE(t.Start());
  t.w.m_nStageNumber = 4;
  EXPECT_EQ(Exec(t, t.Player(), Cmd(17, {0}, 0)), 1);
  EXPECT_EQ(t.w.m_Clear.number, 5);
  cFlowCmd byPath = Cmd(17, {2}, 0);
  byPath.m_Text = "data\\stg4\\next.stg4_000";
  Exec(t, t.Player(), byPath);
  EXPECT_EQ(t.w.m_Clear.path, byPath.m_Text);
  byPath.m_Text = "..\\..\\secret.stg4_000";
  Exec(t, t.Player(), byPath);
  EXPECT_EQ(t.w.m_Clear.path, "");  // never outside the project
  byPath.m_Text = "";
  Exec(t, t.Player(), byPath);
  EXPECT_EQ(t.w.m_Clear.path, "");
  Exec(t, t.Player(), Cmd(17, {3, 0, 1, -5, -9}, 0));
  EXPECT_EQ(t.w.m_Clear.next, 3);
  EXPECT_EQ(t.w.m_Clear.mapX, 0);
  EXPECT_EQ(t.w.m_Clear.mapY, 0);
  // In an item list the clear stops the list.
  EXPECT_EQ(t.e->RunItemCommands(t.w, t.Player(), {ItemCmd(2, {0}), ItemCmd(7, {})}), 1);
}

TEST(GameCommands, GameWaitHoldsTheWholeStage) {
  World t;
  t.Add(3, 12, 0, {FlowOn(0, {Cmd(18, {2}, 0), MoveCmd(3, 30, 100)})});
  ASSERT_TRUE(t.Start());
  t.Frame();
  EXPECT_EQ(t.w.m_nWaitFrames, 12);
  const double x = t.Player().m_dLeft;
  const int64_t frame = t.w.m_nFrame;
  for (int i = 0; i < 12; ++i) t.Frame(2, 0);
  EXPECT_EQ(t.w.m_nFrame, frame);  // nothing advanced
  EXPECT_DOUBLE_EQ(t.Player().m_dLeft, x);
  t.Frame();
  EXPECT_EQ(t.w.m_nFrame, frame + 1);
  EXPECT_GT(t.Player().m_dLeft, x);
}

TEST(GameCommands, TwoWaitsInOneFrameAddUp) {
  World t;
  t.Add(3, 12, 0, {FlowOn(0, {Cmd(18, {2}, 0)})});
  t.Add(6, 12, 1, {FlowOn(0, {Cmd(18, {1}, 0)})});
  ASSERT_TRUE(t.Start());
  t.Frame();
  EXPECT_EQ(t.w.m_nWaitFrames, 18);
}

TEST(GameCommands, WarpMovesAndAWallStopsIt) {
  World t;
  t.Add(3, 12, 0);
  t.Add(12, 12, 1);
  Wall(t, 8, 5, 13);
  ASSERT_TRUE(t.Start());
  cChara& p = t.Player();
  p.m_nFacing = 1;
  const double x = p.m_dLeft, y = p.m_dTop;
  Exec(t, p, WarpCmd(0, 0, 4));  // forward 4 half blocks
  EXPECT_DOUBLE_EQ(p.m_dLeft, x + 64);
  EXPECT_DOUBLE_EQ(p.m_dTop, y);
  Exec(t, p, WarpCmd(0, 3, 6));  // right into the wall at column 8
  EXPECT_DOUBLE_EQ(p.m_dLeft, x + 64);
  EXPECT_DOUBLE_EQ(p.m_dRight, x + 64 + p.m_nWidth - 1);
  Exec(t, p, WarpCmd(0, 6, 100));  // far above the stage
  EXPECT_DOUBLE_EQ(p.m_dTop, y);
  // From a target: the box centre on the target's, then displaced.
  t.e->SetTargetSlot(t.w, p, 1, &t.Com(0));
  Exec(t, p, WarpCmd(2, 6, 2));
  EXPECT_DOUBLE_EQ((p.m_dLeft + p.m_dRight) / 2, (t.Com(0).m_dLeft + t.Com(0).m_dRight) / 2);
  EXPECT_DOUBLE_EQ((p.m_dTop + p.m_dBottom) / 2, (t.Com(0).m_dTop + t.Com(0).m_dBottom) / 2 - 32);
  // An empty slot: nothing happens.
  const double before = p.m_dLeft;
  Exec(t, p, WarpCmd(3, 6, 2));
  EXPECT_DOUBLE_EQ(p.m_dLeft, before);
}

TEST(GameCommands, TargetSettingNearestAndWhenNothingIsFound) {
  World t;
  t.Add(3, 12, 0);
  t.Add(6, 12, 1);
  t.Add(15, 12, 1);
  ASSERT_TRUE(t.Start());
  cChara& near = t.Com(0);
  cChara& far = t.Com(1);
  // Nearest of faction 1 seen from the far one: the near one is the only other.
  std::vector<int32_t> p(16, 0);
  p[0] = 0;
  p[1] = 2;
  p[2] = 1;
  p[4] = 1;
  Exec(t, t.Player(), Cmd(21, p, 0));
  EXPECT_EQ(t.e->Target(t.w, t.Player(), 0), &near);
  p[5] = 1;  // never itself
  Exec(t, far, Cmd(21, p, 0));
  EXPECT_EQ(t.e->Target(t.w, far, 0), &near);
  // The only candidate is itself: with "leave it unchanged" the slot keeps its content.
  p[2] = 0;
  p[15] = 1;
  t.e->SetTargetSlot(t.w, t.Player(), 2, &far);
  p[0] = 2;
  Exec(t, t.Player(), Cmd(21, p, 0));
  EXPECT_EQ(t.e->Target(t.w, t.Player(), 2), &far);
  p[15] = 0;
  Exec(t, t.Player(), Cmd(21, p, 0));
  EXPECT_EQ(t.e->Target(t.w, t.Player(), 2), nullptr);
  // By character ID, all factions; the parent and the last child.
  far.m_Info.m_nCid = 9;
  std::vector<int32_t> q(16, 0);
  q[1] = 3;
  q[3] = 1;
  q[9] = 1;
  q[10] = 9;
  Exec(t, t.Player(), Cmd(21, q, 0));
  EXPECT_EQ(t.e->Target(t.w, t.Player(), 0), &far);
  near.m_nParentId = far.m_nId;
  far.m_nLastChildId = near.m_nId;  // as a summon records it
  Exec(t, near, Cmd(21, {1, 4}, 0));
  EXPECT_EQ(t.e->Target(t.w, near, 1), &far);
  Exec(t, far, Cmd(21, {1, 5}, 0));
  EXPECT_EQ(t.e->Target(t.w, far, 1), &near);
}

TEST(GameCommands, StatusOperationOnLife) {
  World t;
  t.Add(3, 12, 0);
  t.Add(6, 12, 1);
  t.Add(9, 12, 1);
  t.d.charas[1].m_nMaxLife = 300;
  t.d.charas[2].m_nMaxLife = 20;
  ASSERT_TRUE(t.Start());
  cChara& big = t.Com(0);
  cChara& small = t.Com(1);
  t.e->SetTargetSlot(t.w, t.Player(), 0, &big);
  t.e->SetTargetSlot(t.w, t.Player(), 1, &small);
  // "=" 50 as a percentage of the maximum: 150 of 300.
  Exec(t, t.Player(), StatusOp(1, 1, 0, 50, 1));
  EXPECT_EQ(big.m_nHp, 150);
  // "-" 30 on 20 HP: 0 and the defeat, invincible or not; the switch p17 spares it.
  small.m_nInvincibleMode = 1;
  Exec(t, t.Player(), StatusOp(2, 1, 2, 30, 0, 1));
  EXPECT_EQ(small.m_nHp, 20);
  Exec(t, t.Player(), StatusOp(2, 1, 2, 30));
  EXPECT_EQ(small.m_nHp, 0);
  EXPECT_TRUE(small.m_bRemove);
  // Never above the maximum.
  Exec(t, t.Player(), StatusOp(1, 1, 1, 999999));
  EXPECT_EQ(big.m_nHp, 300);
}

TEST(GameCommands, StatusOperationArithmeticIsClampedNotWrapped) {
  World t;
  t.Add(3, 12, 0);
  ASSERT_TRUE(t.Start());
  cChara& p = t.Player();
  // A product past 32 bits on a positive score: the maximum.
  t.w.m_nScore = 500000;
  Exec(t, p, StatusOp(5, 3, 3, 10000));
  EXPECT_EQ(t.w.m_nScore, 999999);
  // 20 + 120 on an impact of -20..20: the bound, not a wrapped 8-bit value.
  p.m_Info.m_nBodyImpact = 20;
  Exec(t, p, StatusOp(0, 10, 1, 120));
  EXPECT_EQ(p.m_Info.m_nBodyImpact, 20);
  p.m_Info.m_nStop = 100;
  Exec(t, p, StatusOp(0, 13, 3, 1000));
  EXPECT_EQ(p.m_Info.m_nStop, 200);
  // Division by 0 leaves the value; "X %" rounds halves away from zero.
  Exec(t, p, StatusOp(0, 13, 4, 0));
  EXPECT_EQ(p.m_Info.m_nStop, 200);
  Exec(t, p, StatusOp(0, 13, 6, 25));
  EXPECT_EQ(p.m_Info.m_nStop, 50);
  // Lives: nothing while unlimited.
  Exec(t, p, StatusOp(5, 4, 0, 3));
  EXPECT_EQ(t.e->m_nLives, 999999);
  t.e->m_nLives = 2;
  Exec(t, p, StatusOp(5, 4, 1, 500));
  EXPECT_EQ(t.e->m_nLives, 99);
  // A lower maximum lowers the life with it.
  Exec(t, p, StatusOp(0, 3, 0, 4));
  EXPECT_EQ(p.m_nHp, 4);
  // Variables, and an index outside them writes nothing.
  std::vector<int32_t> v(18, 0);
  v[0] = 1;
  v[2] = 5;
  v[5] = 1;
  v[7] = 999999;
  t.w.m_CommonVars[5] = 10;
  Exec(t, p, Cmd(22, v, 0));
  EXPECT_EQ(t.w.m_CommonVars[5], 999999);
  v[2] = 100000;
  Exec(t, p, Cmd(22, v, 0));
  EXPECT_EQ(t.w.m_CommonVars[0], 0);
}

TEST(GameCommands, StatusOperation2AndTheConditionsSeeIt) {
  World t;
  t.Add(3, 12, 0);
  t.Add(8, 12, 1);
  ASSERT_TRUE(t.Start());
  cChara& c = t.Com(0);
  Exec(t, t.Player(), Cmd(23, {0, 4, 2}, 0));
  EXPECT_EQ(t.Player().m_nInvincibleMode, 2);
  Exec(t, t.Player(), Cmd(23, {0, 1, 1}, 0));
  cCond flag;
  flag.m_nKind = 5;
  flag.m_nLeftStatus = 1;
  flag.m_nLeftIndex = 1;
  EXPECT_TRUE(t.e->EvalCond(t.w, t.Player(), flag));  // transparent
  flag.m_nLeftStatus = 4;
  flag.m_nLeftIndex = 2;
  EXPECT_TRUE(t.e->EvalCond(t.w, t.Player(), flag));  // invincible mode 2
  // Giant: the box grows about its bottom centre.
  const double bottom = t.Player().m_dBottom;
  const int w0 = t.Player().m_nWidth;
  Exec(t, t.Player(), Cmd(23, {0, 5, 2}, 0));
  EXPECT_EQ(t.Player().m_nWidth, w0 * 2);
  EXPECT_DOUBLE_EQ(t.Player().m_dBottom, bottom);
  // The system's scroll switch and the speed the conditions read.
  t.w.m_Camera[0].SetAutoSpeed(15, t.w.m_Sub.S);
  Exec(t, t.Player(), Cmd(23, {5, 0, 1}, 0));
  EXPECT_TRUE(t.w.m_Camera[0].AutoScrolls());
  cCond speed;
  speed.m_nKind = 4;
  speed.m_nLeftSubject = 5;
  speed.m_nLeftStatus = 1;
  speed.m_nValue = 15;
  EXPECT_TRUE(t.e->EvalCond(t.w, t.Player(), speed));
  // Statuses of the live object: Z, mark and sight.
  c.m_Info.m_nZ = 5;
  cCond z;
  z.m_nKind = 4;
  z.m_nLeftStatus = 6;
  z.m_nValue = 5;
  EXPECT_TRUE(t.e->EvalCond(t.w, c, z));
  // Vanish of a computer character: removed, not defeated (no score).
  Exec(t, t.Player(), Cmd(23, {0, 0, 0}, 0));
  EXPECT_FALSE(t.Player().m_bRemove);
  EXPECT_EQ(t.Player().m_nHp, 0);
}

TEST(GameCommands, VanishOnThePlayersFactionKillsThePlayer) {
  World t;
  t.Add(3, 12, 0, {FlowOn(0, {WaitCmd(1), Cmd(24, {0, 0, 1}, 0)})});
  t.Add(8, 12, 1);
  ASSERT_TRUE(t.Start());
  int result = 0;
  for (int i = 0; i < 20 && result == 0; ++i) result = t.Frame();
  EXPECT_EQ(result, 2);
  EXPECT_EQ(t.Player().m_nHp, 0);
  EXPECT_TRUE(t.Player().m_bDead);
  EXPECT_FALSE(t.Com(0).m_bRemove);  // another faction
}

TEST(GameCommands, VanishChildrenAndShots) {
  World t;
  t.Add(3, 12, 0);
  t.Add(6, 12, 1);
  t.Add(8, 12, 1);
  t.Add(10, 12, 1);
  ASSERT_TRUE(t.Start());
  cChara& parent = t.Com(0);
  cChara& child = t.Com(1);
  cChara& grandchild = t.Com(2);
  child.m_nParentId = parent.m_nId;
  grandchild.m_nParentId = child.m_nId;
  cShot* own = t.w.AddShot();
  own->m_nOwnerId = parent.m_nId;
  cShot* childs = t.w.AddShot();
  childs->m_nOwnerId = child.m_nId;
  Exec(t, parent, Cmd(24, {5, 0, 1}, 0));  // children, and the shots of children only
  EXPECT_TRUE(child.m_bRemove);
  EXPECT_TRUE(grandchild.m_bRemove);
  EXPECT_TRUE(childs->m_bRemove);
  EXPECT_FALSE(own->m_bRemove);
  Exec(t, parent, Cmd(24, {3, 0, 1}, 0));
  EXPECT_TRUE(own->m_bRemove);
  EXPECT_FALSE(parent.m_bRemove);
}
