#include "engine/flow_runtime.h"

#include <gtest/gtest.h>

#include "engine/flow_fixture.h"
#include "engine/stage_dump.h"

using namespace flow_test;

namespace {
constexpr int kPosLeft = 1, kPosRight = 2, kPosButton1 = 11;

cFlow Walk(int keyPos, int dirCode) {
  cFlow f = FlowOn(0, {MoveCmd(dirCode, 30, 1)});
  f.m_KeySteps.push_back(KeyHeld({keyPos}));
  f.m_nKeyRepeat = 1;
  return f;
}

cFlow JumpOnButton1() {
  cFlow f = FlowOn(0, {Cmd(10, {0, 0, 4, 0, 0}, 1)});
  f.m_KeySteps.push_back(KeyHeld({kPosButton1}));
  return f;
}

cFlowCmd FlowControlCmd(int op, int scope, int id = 0, int owner = 0) {
  return Cmd(16, {op, scope, id, owner}, 0);
}
}  // namespace

TEST(Flows, PlayerWalksRightThenJumps) {
  auto run = [](uint64_t& hash) {
    World t;
    t.Add(3, 12, 0, {Walk(kPosLeft, 2), Walk(kPosRight, 3), JumpOnButton1()});
    EXPECT_TRUE(t.Start());
    for (int i = 0; i < 30; ++i) t.Frame();  // lands on the floor
    double x0 = t.Player().m_dLeft, y0 = t.Player().m_dTop;
    for (int i = 0; i < 120; ++i) t.Frame(kDirRight, 0);
    double x1 = t.Player().m_dLeft;
    EXPECT_GT(x1, x0 + 300);  // 3 dots a frame
    EXPECT_DOUBLE_EQ(t.Player().m_dTop, y0);
    t.Frame(0, 1);
    double best = y0;
    for (int i = 0; i < 20; ++i) {
      t.Frame(0, 1);
      best = std::min(best, t.Player().m_dTop);
    }
    EXPECT_LT(best, y0 - 16);  // rose (the speed limit caps a jump at 6 dots a frame)
    for (int i = 0; i < 60; ++i) t.Frame();
    EXPECT_DOUBLE_EQ(t.Player().m_dTop, y0);  // and landed again
    hash = HashStageState(t.w);
  };
  uint64_t a = 0, b = 0;
  run(a);
  run(b);
  EXPECT_EQ(a, b);
}

TEST(Flows, StraightMoveSpeedIsPerSubStep) {
  World t(3);
  t.Add(3, 12, 0, {FlowOn(0, {MoveCmd(3, 30, 100)})});
  ASSERT_TRUE(t.Start());
  t.Frame();
  double x = t.Player().m_dLeft;
  t.Frame();
  EXPECT_DOUBLE_EQ(t.Player().m_dLeft - x, 3.0);  // 1 dot in each of 3 sub-steps
}

TEST(Flows, ComputerCharacterPatrolsItsPlatform) {
  World t;
  t.Add(2, 12, 0);
  for (int x = 10; x <= 16; ++x) {
    sBlockInfo b;
    b.m_nX = x;
    b.m_nY = 8;
    b.m_nGraphic = 1;
    b.m_nSolid = 1;
    b.defIndex = static_cast<int>(t.d.blocks.size());
    t.d.blocks.push_back(b);
  }
  cFlowCmd turn = Cmd(3, {}, 10);
  turn.m_Move = cEdMove{};
  turn.m_Move->m_nSpeed = 20;
  t.Add(13, 7, 1, {FlowOn(0, {turn})});
  t.d.charas.back().m_nCommandFacing = 0;
  ASSERT_TRUE(t.Start());
  cChara& c = t.Com(0);
  double minX = 1e9, maxX = -1e9;
  int turns = 0, facing = c.m_nFacing;
  for (int i = 0; i < 600; ++i) {
    t.Frame();
    minX = std::min(minX, c.m_dLeft);
    maxX = std::max(maxX, c.m_dRight);
    if (c.m_nFacing != facing) ++turns, facing = c.m_nFacing;
  }
  EXPECT_GE(turns, 2);
  EXPECT_GE(minX, (10 + 10) * 32 - 16);  // stays on the platform
  EXPECT_LE(maxX, (16 + 10) * 32 + 31 + 16);
  EXPECT_FALSE(c.m_bRemove);
}

TEST(Flows, GroupLetsOnlyTheFirstFlowRun) {
  World t;
  cFlow a = FlowOn(0, {Cmd(1, {}, 1)});
  a.m_nGroup = static_cast<int8_t>(-56);  // 200 as a byte: groups index unsigned
  cFlow b = a;
  t.Add(3, 12, 0, {a, b});
  ASSERT_TRUE(t.Start());
  t.Frame();
  cCharaFlows& cf = t.Flows(t.Player());
  EXPECT_TRUE(cf.m_Runs[0].running);
  EXPECT_FALSE(cf.m_Runs[1].running);
  EXPECT_TRUE(cf.m_GroupBusy[200]);
  for (int i = 0; i < 5; ++i) t.Frame();
  EXPECT_FALSE(cf.m_Runs[1].running);
  // The wait of 6 frames ends; the same flow is first again in the next update.
  t.Frame();
  t.Frame();
  EXPECT_FALSE(cf.m_Runs[1].running);
}

TEST(Flows, EventsStartAFlowOncePerFrameAndFilterByTag) {
  World t;
  auto withId = [](int id) {
    cFlow f = FlowOn(7, {Cmd(1, {}, 10)});
    f.m_nId = static_cast<int8_t>(id);
    return f;
  };
  t.Add(3, 12, 0, {withId(5), withId(0), withId(3)});
  ASSERT_TRUE(t.Start());
  cChara& p = t.Player();
  cCharaFlows& cf = t.Flows(p);
  t.e->RaiseTriggerTagged(t.w, p, 7, nullptr, 5);
  EXPECT_TRUE(cf.m_Runs[0].running);
  EXPECT_FALSE(cf.m_Runs[1].running);
  EXPECT_FALSE(cf.m_Runs[2].running);
  // Stopping it and offering a second event in the same frame does not start it again.
  t.e->StopFlow(cf, cf.m_Runs[0]);
  t.e->RaiseTriggerTagged(t.w, p, 7, nullptr, 0);
  EXPECT_FALSE(cf.m_Runs[0].running);  // started this frame already
  EXPECT_TRUE(cf.m_Runs[1].running);   // the tagged event passed it over unmarked
  EXPECT_TRUE(cf.m_Runs[2].running);
  t.e->StopFlow(cf, cf.m_Runs[1]);
  t.e->RaiseTriggerTagged(t.w, p, 7, nullptr, 0);
  EXPECT_FALSE(cf.m_Runs[1].running);  // a second event in one frame
  t.Frame();
  t.e->RaiseTriggerTagged(t.w, p, 7, nullptr, 0);
  EXPECT_TRUE(cf.m_Runs[0].running);
  EXPECT_TRUE(cf.m_Runs[1].running);
}

TEST(Flows, EmptyTargetSlotAndPercentBounds) {
  World t;
  t.Add(3, 12, 0);
  ASSERT_TRUE(t.Start());
  cChara& p = t.Player();
  p.m_Info.m_nMaxLife = 200;
  p.m_nHp = 50;
  cCond hp;
  hp.m_nKind = 4;
  hp.m_nLeftStatus = 1;  // HP
  hp.m_nOp = 3;          // 以下
  hp.m_nValue = 25;
  hp.m_nPercent = 1;
  EXPECT_TRUE(t.e->EvalCond(t.w, p, hp));
  p.m_nHp = 51;
  hp.m_nValue = 25;
  EXPECT_FALSE(t.e->EvalCond(t.w, p, hp));
  cCond def = hp;
  def.m_nLeftStatus = 11;  // 防御力: the percentage operand is 0
  def.m_nValue = 25;
  def.m_nOp = 0;
  p.m_Info.m_nDefence = 0;
  EXPECT_TRUE(t.e->EvalCond(t.w, p, def));
  // Percentages of huge operands stay within 0..999999.
  hp.m_nValue = INT32_MAX;
  hp.m_nOp = 5;
  EXPECT_TRUE(t.e->EvalCond(t.w, p, hp));
  EXPECT_EQ(hp.m_nValue, INT32_MAX);
  // Target 2 is empty: any status condition on it is false, whatever the operator.
  for (int op = 0; op < 8; ++op) {
    cCond c;
    c.m_nKind = 4;
    c.m_nLeftSubject = 2;
    c.m_nLeftStatus = 1;
    c.m_nOp = static_cast<int8_t>(op);
    EXPECT_FALSE(t.e->EvalCond(t.w, p, c)) << op;
  }
  cCond exists;
  exists.m_nKind = 6;
  exists.m_nLeftSubject = 2;
  exists.m_nLeftStatus = 4;
  exists.m_nOp = 1;  // でないなら
  EXPECT_TRUE(t.e->EvalCond(t.w, p, exists));
  exists.m_nOp = 0;
  EXPECT_FALSE(t.e->EvalCond(t.w, p, exists));
  // Unlimited lives: false as the tested value, 0 as an operand.
  cCond lives;
  lives.m_nKind = 4;
  lives.m_nLeftSubject = 5;
  lives.m_nLeftStatus = 4;
  lives.m_nOp = 2;
  EXPECT_FALSE(t.e->EvalCond(t.w, p, lives));
  cCond asOperand;
  asOperand.m_nKind = 4;
  asOperand.m_nLeftKind = 1;
  asOperand.m_nRightKind = 2;
  asOperand.m_nRightSubject = 5;
  asOperand.m_nRightStatus = 4;
  asOperand.m_nOp = 0;
  EXPECT_TRUE(t.e->EvalCond(t.w, p, asOperand));  // common variable 0 == 0
  EXPECT_EQ(asOperand.m_nValue, 0);
}

TEST(Flows, TargetSlotsEmptyWhenTheTargetLeaves) {
  World t;
  t.Add(3, 12, 0);
  t.Add(8, 12, 1);
  ASSERT_TRUE(t.Start());
  cChara& p = t.Player();
  cChara& c = t.Com(0);
  t.e->SetTargetSlot(t.w, p, 1, &c);
  EXPECT_EQ(t.e->Target(t.w, p, 1), &c);
  ASSERT_EQ(t.Flows(c).m_BackRefs.size(), 1u);
  t.e->SetTargetSlot(t.w, p, 1, &c);  // no second back-reference
  EXPECT_EQ(t.Flows(c).m_BackRefs.size(), 1u);
  t.w.DeleteChara(c);
  EXPECT_EQ(t.e->Target(t.w, p, 1), nullptr);
  t.Frame();
  EXPECT_EQ(t.Flows(p).m_Targets[1], 0);
}

TEST(Flows, EndingThisFlowStopsItsLaterCommands) {
  World t;
  cFlow f = FlowOn(5, {FlowControlCmd(1, 0), Cmd(35, {}, 0)});
  t.Add(3, 12, 0, {f});
  ASSERT_TRUE(t.Start());
  cChara& p = t.Player();
  cCharaFlows& cf = t.Flows(p);
  t.e->RaiseTrigger(t.w, p, 5, nullptr);
  EXPECT_TRUE(cf.m_Runs[0].running);
  t.e->RunFlows(t.w, p, false);
  EXPECT_FALSE(cf.m_Runs[0].running);
  EXPECT_TRUE(t.e->others.empty());
  t.Frame();
  t.e->RaiseTrigger(t.w, p, 5, nullptr);
  EXPECT_TRUE(cf.m_Runs[0].running);
}

TEST(Flows, FlowControlStartsPausesAndDeletesById) {
  World t;
  cFlow target = FlowOn(22, {Cmd(1, {}, 10)});
  target.m_nId = 9;
  cFlow ctl = FlowOn(5, {FlowControlCmd(0, 2, 9), FlowControlCmd(2, 2, 9), FlowControlCmd(4, 2, 9)});
  t.Add(3, 12, 0, {ctl, target});
  ASSERT_TRUE(t.Start());
  cChara& p = t.Player();
  cCharaFlows& cf = t.Flows(p);
  t.e->RaiseTrigger(t.w, p, 5, nullptr);
  t.e->RunFlows(t.w, p, false);
  EXPECT_TRUE(cf.m_Runs[1].running);
  t.e->RunFlows(t.w, p, false);
  EXPECT_TRUE(cf.m_Runs[1].paused);
  t.e->RunFlows(t.w, p, false);
  ASSERT_EQ(cf.m_Runs.size(), 1u);  // deleted at the end of the pass
  EXPECT_EQ(cf.m_Defs.size(), 1u);
  EXPECT_EQ(cf.m_Runs[0].index, 0);
}

TEST(Flows, FlowChangeWhileTheFlowsAreProcessedIsQueued) {
  World t;
  cFlow added = FlowOn(0, {Cmd(1, {}, 1)});
  added.m_KeySteps.push_back(KeyHeld({kPosRight}));
  cFlowCmd change;
  change.m_nFamily = 1;
  change.m_nType = 1;
  change.m_Params = {0, 0};
  change.m_Flows = {added};
  cFlow f = FlowOn(5, {change, Cmd(1, {}, 1)});
  t.Add(3, 12, 0, {f});
  ASSERT_TRUE(t.Start());
  cChara& p = t.Player();
  cCharaFlows& cf = t.Flows(p);
  size_t sizeDuring = 0;
  t.e->onOther = [&](cStageWorld&, cChara&, const cFlowCmd&) { sizeDuring = cf.m_Runs.size(); };
  t.e->RaiseTrigger(t.w, p, 5, nullptr);
  t.e->RunFlows(t.w, p, false);
  ASSERT_EQ(cf.m_Runs.size(), 2u);
  EXPECT_TRUE(cf.m_Runs[1].keyWasTrue);  // a held key does not fire it at once
  EXPECT_EQ(cf.m_ByTrigger[0].size(), 1u);
  EXPECT_TRUE(cf.m_Runs[0].running);  // the changing flow goes on with its next command
  (void)sizeDuring;
  // Outside a walk the change is immediate: delete by id 0 removes all.
  t.e->ChangeFlows(t.w, p, 2, 0, {});
  EXPECT_TRUE(cf.m_Runs.empty());
  EXPECT_TRUE(cf.m_ByTrigger[0].empty());
}

TEST(Flows, StageStartFlowRunsOnlyConcurrentCommandsThatTakeNoTime) {
  World t;
  cFlowCmd sound = Cmd(35, {}, 0);
  sound.m_nConcurrent = 1;
  cFlowCmd plain = Cmd(33, {}, 0);  // not concurrent: passed over
  cFlowCmd move = MoveCmd(3, 30, 5);
  move.m_nConcurrent = 1;
  t.Add(3, 12, 0, {FlowOn(21, {move, plain, sound})});
  ASSERT_TRUE(t.Start());
  ASSERT_EQ(t.e->others.size(), 1u);
  EXPECT_EQ(t.e->others[0].second, 35);
  EXPECT_FALSE(t.Flows(t.Player()).m_Runs[0].running);
}

TEST(Flows, NestedRunsKeepTheOuterContext) {
  World t;
  cFlow death = FlowOn(3, {Cmd(34, {}, 0)});
  t.Add(3, 12, 0, {FlowOn(5, {Cmd(35, {}, 0), Cmd(1, {}, 1)})});
  t.Add(8, 12, 1, {death});
  ASSERT_TRUE(t.Start());
  cChara& p = t.Player();
  cChara& c = t.Com(0);
  const cFlowEngine::sContext* inner = nullptr;
  cChara* innerChara = nullptr;
  cChara* outerAfter = nullptr;
  t.e->onOther = [&](cStageWorld& w, cChara& who, const cFlowCmd& cmd) {
    if (cmd.m_nType == 35) {
      t.e->Defeat(w, c);  // a death raised while this command runs
      outerAfter = t.e->Current()->chara;
    } else {
      inner = t.e->Current();
      innerChara = inner ? inner->chara : nullptr;
      (void)who;
    }
  };
  t.e->RaiseTrigger(t.w, p, 5, nullptr);
  t.e->RunFlows(t.w, p, false);
  EXPECT_EQ(innerChara, &c);     // the death flow ran as the dying character
  EXPECT_EQ(outerAfter, &p);     // and the player's context came back
  EXPECT_TRUE(c.m_bRemove);
  EXPECT_EQ(t.e->ContextDepth(), 0u);
}

TEST(Flows, ConditionsPassedOnceAreNotTestedAgain) {
  World t;
  cFlow f = FlowOn(5, {Cmd(1, {}, 0)});
  f.m_Conds.push_back(VarCond(1, 3, 0, 1));
  f.m_nCondOnce = 1;
  t.Add(3, 12, 0, {f});
  ASSERT_TRUE(t.Start());
  cChara& p = t.Player();
  cCharaFlows& cf = t.Flows(p);
  t.e->RaiseTrigger(t.w, p, 5, nullptr);
  EXPECT_FALSE(cf.m_Runs[0].running);
  t.w.m_CommonVars[3] = 1;
  t.Frame();
  t.e->RaiseTrigger(t.w, p, 5, nullptr);
  EXPECT_TRUE(cf.m_Runs[0].running);
  t.Frame();
  t.w.m_CommonVars[3] = 0;
  t.e->RaiseTrigger(t.w, p, 5, nullptr);
  EXPECT_TRUE(cf.m_Runs[0].running);
}

TEST(Flows, HeldKeyFiresOnceWithoutRepeat) {
  World t;
  cFlow f = FlowOn(0, {Cmd(1, {}, 0)});
  f.m_KeySteps.push_back(KeyHeld({kPosRight}));
  t.Add(3, 12, 0, {f});
  ASSERT_TRUE(t.Start());
  int starts = 0;
  cCharaFlows& cf = t.Flows(t.Player());
  for (int i = 0; i < 10; ++i) {
    t.Frame(kDirRight, 0);
    starts += cf.m_Runs[0].startedThisFrame;
  }
  EXPECT_EQ(starts, 1);
  t.Frame();
  t.Frame(kDirRight, 0);
  EXPECT_TRUE(cf.m_Runs[0].startedThisFrame);
}

TEST(Flows, ArrangeRulesRewriteLaterCommands) {
  World t;
  cFlowCmd arrange = Cmd(38, {2, 0, 1, 2, 0}, 0);  // straight move, 目標X(bl) += chara var 0
  cFlowCmd move = MoveCmd(3, 30, 0);
  move.m_Move->m_nTargetXBlocks = 600;
  t.Add(3, 12, 0, {FlowOn(5, {arrange, move})});
  ASSERT_TRUE(t.Start());
  cChara& p = t.Player();
  p.m_Vars[0] = 100;
  t.e->RaiseTrigger(t.w, p, 5, nullptr);
  for (int i = 0; i < 3; ++i) t.e->RunFlows(t.w, p, false);
  EXPECT_EQ(t.Flows(p).m_Defs[0].m_Cmds[1].m_Move->m_nTargetXBlocks, 640);  // clamped to the range
  // Item lists: the rule rewrites only the next command.
  cFlowCmd a2 = Cmd(38, {2, 0, 0, 2, 0}, 0);
  a2.m_nFamily = 1;
  a2.m_nType = 23;
  EXPECT_EQ(t.e->RunItemCommands(t.w, p, {a2}), 0);
  EXPECT_EQ(t.e->m_ItemRules.size(), 1u);
  // A rule left waiting when the run ends does not reach into the next run (a retry sets
  // the same stage up again with the same engine).
  ASSERT_TRUE(t.w.SetStage(t.d));
  EXPECT_TRUE(t.e->m_ItemRules.empty());
}
