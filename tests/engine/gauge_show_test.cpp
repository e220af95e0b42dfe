// Which changes of life and the second gauge are shown on a character's gauges: damage,
// a status operation with its show switch and code that changed the value; a status
// operation without the switch changes the value unseen.
#include <gtest/gtest.h>

#include "engine/flow_fixture.h"

using namespace flow_test;

namespace {

int Exec(World& t, cChara& c, const cFlowCmd& cmd) {
  cFlowRun run;
  cCmdRun cr;
  return t.e->GameCommand(t.w, c, run, cr, cmd, cmd.m_nType);
}

// Status operation on the executing character: status (1 life, 2 second gauge),
// operation, value, show switch.
cFlowCmd StatusOp(int status, int op, int value, bool show) {
  std::vector<int32_t> p(18, 0);
  p[3] = 0;
  p[4] = status;
  p[5] = op;
  p[7] = value;
  p[16] = show ? 1 : 0;
  return Cmd(22, p, 0);
}

}  // namespace

TEST(GaugeShow, OnlyShownChangesCountAndKeepTheValueBefore) {
  World t;
  t.Add(3, 12, 0);
  t.Add(8, 12, 1);
  t.d.charas[1].m_nMaxLife = 40;
  t.d.charas[1].m_nMaxGauge = 20;
  ASSERT_TRUE(t.Start());
  cChara& e = t.Com(0);
  ASSERT_EQ(e.m_GaugeShows[0], 0u);
  ASSERT_EQ(e.m_GaugeShows[1], 0u);

  struct Step {
    const char* what;
    cFlowCmd cmd;
    uint32_t lifeShows, gaugeShows;
    int lifeFrom, gaugeFrom;
  };
  const Step steps[] = {
      {"life - 5 unseen", StatusOp(1, 2, 5, false), 0, 0, 0, 0},
      {"life - 5 shown", StatusOp(1, 2, 5, true), 1, 0, 35, 0},
      {"gauge - 4 unseen", StatusOp(2, 2, 4, false), 1, 0, 35, 0},
      {"gauge + 2 shown", StatusOp(2, 1, 2, true), 1, 1, 35, 16},
      // The switch shows the gauge even when nothing changed.
      {"life + 0 shown", StatusOp(1, 1, 0, true), 2, 1, 30, 16},
      {"code changes life", CodeCmd("hp = 10"), 3, 1, 30, 16},
      {"code leaves them", CodeCmd("C1 = hp"), 3, 1, 30, 16},
      {"code changes the gauge", CodeCmd("sp = 3"), 3, 2, 30, 18},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Exec(t, e, s.cmd);
    EXPECT_EQ(e.m_GaugeShows[0], s.lifeShows);
    EXPECT_EQ(e.m_GaugeShows[1], s.gaugeShows);
    EXPECT_EQ(e.m_GaugeFrom[0], s.lifeFrom);
    EXPECT_EQ(e.m_GaugeFrom[1], s.gaugeFrom);
  }
  // Damage always shows the life gauge, from the life before it.
  t.w.ApplyDamage(e, 4);
  EXPECT_EQ(e.m_nHp, 6);
  EXPECT_EQ(e.m_GaugeShows[0], 4u);
  EXPECT_EQ(e.m_GaugeFrom[0], 10);
}
