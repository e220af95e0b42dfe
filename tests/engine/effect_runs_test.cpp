// Character and screen effect runs: how long each kind runs in each mode, the blink
// phases, the screen colour's modes, and what a defeat effect does to a character.
#include <gtest/gtest.h>

#include "engine/effect_runs.h"
#include "engine/stage_dump.h"
#include "authoring/stage_builder.h"
#include "flow_fixture.h"
#include "test_support.h"
#include "world_fixture.h"

namespace {

// A table with entry 0 (none) and entry 1 of the given kind, both directions.
std::shared_ptr<sPreparedEffects> One(bool screen, int kind, std::array<int32_t, 5> p) {
  auto t = std::make_shared<sPreparedEffects>();
  auto prep = [&](bool back) {
    return screen ? PrepareScreenEffect(kind, p, back) : PrepareCharaEffect(kind, p, back);
  };
  auto none = screen ? PrepareScreenEffect(0, {}, false) : PrepareCharaEffect(0, {}, false);
  auto& f = screen ? t->screenForward : t->charaForward;
  auto& b = screen ? t->screenBackward : t->charaBackward;
  f = {none, prep(false)};
  b = {none, prep(true)};
  return t;
}

// Frames until the run reports finished (-1: not within `limit`).
int FramesToFinish(bool screen, int kind, std::array<int32_t, 5> p, int mode, int repeat, int limit = 100000) {
  auto t = One(screen, kind, p);
  sEffectRun run;
  StartEffectRun(run, t.get(), screen, 1, mode, repeat);
  for (int f = 1; f <= limit; ++f)
    if (AdvanceEffectRun(run, t.get())) return f;
  return -1;
}

struct sRunCase {
  const char* what;
  bool screen;
  int kind;
  std::array<int32_t, 5> p;
  int mode, repeat;
  int lastFrame;  // -1: never ends
};

TEST(EffectRuns, LastFrameByKindAndParameters) {
  const sRunCase cases[] = {
      // 32 dots over 30 frames: the 31st frame passes the end value.
      {"burst", false, 1, {5, 0, 32, 0, 0}, 0, 0, 31},
      {"burst backward", false, 1, {5, 0, 32, 0, 0}, 1, 0, 31},
      {"burst forward then backward", false, 1, {5, 0, 32, 0, 0}, 2, 0, 62},
      {"burst repeated", false, 1, {5, 0, 32, 0, 0}, 0, 1, -1},
      {"forward and backward for ever", false, 1, {5, 0, 32, 0, 0}, 2, 1, -1},
      // Start equal to end: the value is held for P1 x 6 frames.
      {"held value", false, 15, {10, 4, 4, 0, 0}, 0, 0, 61},
      {"rotation", false, 7, {10, 0, 1440, 0, 0}, 0, 0, 61},
      // Blinks count their time from 0 to P1: the 61st frame passes P1 = 10.
      {"blink", false, 6, {10, 2, 0, 0, 0}, 0, 0, 61},
      {"translucent blink", false, 14, {10, 9999, 0, 0, 0}, 0, 0, 61},
      // The screen run truncates before comparing: 66 sixths stay below 11.
      {"screen move", true, 1, {10, 0, 0, 640, 0}, 0, 0, 67},
      {"screen shake", true, 2, {10, 4, 4, 0, 0}, 0, 0, 67},
      {"screen blink", true, 8, {10, 10, 0, 0, 0}, 0, 0, 67},
      // 60 is reached on the 60th frame, but only a truncation above 60 ends it.
      {"screen mosaic", true, 13, {10, 1, 60, 0, 0}, 0, 0, 62},
      // A running time of 0 or less counts as a tenth of a second.
      {"no running time", false, 1, {0, 0, 32, 0, 0}, 0, 0, 7},
      {"negative running time", true, 2, {-5, 4, 4, 0, 0}, 0, 0, 12},
      // An end past the editor's range (999) is brought inside it.
      {"end beyond its range", false, 1, {5, 0, 100000, 0, 0}, 0, 0, 31},
      {"kind none", false, 0, {10, 0, 0, 0, 0}, 0, 0, -2},
  };
  for (const sRunCase& c : cases) {
    if (c.lastFrame == -2) {
      auto t = One(c.screen, c.kind, c.p);
      sEffectRun run;
      StartEffectRun(run, t.get(), c.screen, 1, c.mode, c.repeat);
      EXPECT_FALSE(run.Running()) << c.what;
      continue;
    }
    EXPECT_EQ(FramesToFinish(c.screen, c.kind, c.p, c.mode, c.repeat, 2000), c.lastFrame) << c.what;
  }
}

TEST(EffectRuns, ForwardThenBackwardReturnsToTheStart) {
  auto t = One(false, 1, {5, 0, 32, 0, 0});
  sEffectRun run;
  StartEffectRun(run, t.get(), false, 1, 2, 0);
  double peak = 0;
  while (!AdvanceEffectRun(run, t.get())) peak = std::max(peak, run.m_Shown.e.current);
  EXPECT_GT(peak, 31.0);
  EXPECT_LT(run.m_Shown.e.current, 1.5);  // the last frame shown is back near 0
  EXPECT_EQ(run.number, 0);
}

TEST(EffectRuns, BlinkStartsHiddenWithALongerFirstPhase) {
  auto t = One(false, 6, {10, 2, 0, 0, 0});
  sEffectRun run;
  StartEffectRun(run, t.get(), false, 1, 0, 0);
  std::string shown;
  for (int f = 1; f <= 9; ++f) {
    AdvanceEffectRun(run, t.get());
    shown += run.m_Shown.e.toggle ? 'S' : '-';
  }
  EXPECT_EQ(shown, "---SS--SS");
}

TEST(EffectRuns, ScreenShakeTurnsAtItsAmplitude) {
  auto t = One(true, 2, {10, 4, 4, 0, 0});
  sEffectRun run;
  StartEffectRun(run, t.get(), true, 1, 0, 0);
  double lo = 0, hi = 0;
  while (!AdvanceEffectRun(run, t.get())) {
    lo = std::min(lo, run.e.offset);
    hi = std::max(hi, run.e.offset);
  }
  EXPECT_DOUBLE_EQ(hi, 4.0);
  EXPECT_DOUBLE_EQ(lo, -4.0);
}

TEST(EffectRuns, NumberOutsideTheTableRunsNothing) {
  testing_support::HeadlessEnv env;
  auto t = One(false, 1, {5, 0, 32, 0, 0});
  sEffectRun run;
  StartEffectRun(run, t.get(), false, 7, 0, 0);
  EXPECT_FALSE(run.Running());
  StartEffectRun(run, t.get(), false, -1, 0, 0);
  EXPECT_FALSE(run.Running());
  EXPECT_NE(env.ReportText().find("err V[7]"), std::string::npos);
}

TEST(EffectRuns, KindTablesNameEveryKind) {
  EXPECT_STREQ(CharaEffectKind(7).name, "回転A");
  EXPECT_EQ(CharaEffectKind(4).params[4].def, 2);
  EXPECT_EQ(ScreenEffectKind(6).params[4].def, 8);
  EXPECT_EQ(ScreenEffectKind(12).params[1].max, 1500);
  EXPECT_STREQ(CharaEffectKind(99).name, "なし");
}

// ---------------------------------------------------------------- screen colour

std::vector<int> Levels(sScreenColour& s, int frames) {
  std::vector<int> out;
  for (int i = 0; i < frames; ++i) {
    AdvanceScreenColour(s);
    out.push_back(s.shown ? s.shownLevel : 255);
  }
  return out;
}

TEST(ScreenColour, NormalModeReachesItsStrengthAndStays) {
  sScreenColour s;
  SetScreenColour(s, {255, 0, 0, 100, 0, 1, 0, 0});  // six frames to full strength
  const auto l = Levels(s, 10);
  EXPECT_EQ(l[0], 255);
  EXPECT_EQ(l[3], 127);  // 255 - 255 * 3 / 6, truncated
  EXPECT_EQ(l[6], 0);
  EXPECT_EQ(l[9], 0);
  EXPECT_TRUE(s.active);
  // Returning fades from the level reached back to none, then ends.
  SetScreenColour(s, {0, 0, 0, 0, 1, 1, 0, 0});
  const auto r = Levels(s, 8);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[3], 127);
  EXPECT_EQ(r[6], 255);
  EXPECT_FALSE(s.active);
}

TEST(ScreenColour, FlashCountEndsItAndZeroFlashesForEver) {
  sScreenColour s;
  SetScreenColour(s, {255, 255, 255, 100, 0, 1, 1, 2});
  // The first cycle counts from 0 (7 frames); the end of a cycle sets the counter to 0
  // and the frame's step takes it to 1, so every later cycle is 6 frames.
  const std::vector<int> two = Levels(s, 12);
  EXPECT_EQ(two, (std::vector<int>{255, 212, 170, 127, 85, 42, 255, 212, 170, 127, 85, 42}));
  EXPECT_TRUE(s.active);
  EXPECT_EQ(Levels(s, 1), std::vector<int>{255});  // the second cycle's end
  EXPECT_FALSE(s.active);
  SetScreenColour(s, {255, 255, 255, 100, 0, 1, 1, 0});
  Levels(s, 7 + 6 * 99);
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.flashesDone, 100);
}

TEST(ScreenColour, ReturnWithoutAColourDoesNothing) {
  sScreenColour s;
  SetScreenColour(s, {1, 2, 3, 50, 1, 10, 0, 0});
  EXPECT_FALSE(s.active);
  SetScreenColour(s, {0, 0, 0, 0, 0, 0, 0, 0});  // strength 0 at once: ends
  AdvanceScreenColour(s);
  EXPECT_FALSE(s.active);
}

// ---------------------------------------------------------------- defeat

TEST(EffectRuns, DefeatEffectKeepsTheCharacterUntilItEnds) {
  using namespace stage_test;
  Stage st;
  st.Row(10, 0, 19);
  st.Player(2, 9);
  sCharaInfo& withEffect = st.Com(8, 9);
  withEffect.m_nDefeatEffect = 1;
  st.Com(12, 9);  // no defeat effect
  World wd(st);
  ASSERT_TRUE(wd.ok);
  wd.w.m_pEffects = One(false, 1, {5, 0, 32, 0, 0});
  cChara* a = wd.w.m_Charas[0].get();
  cChara* b = wd.w.m_Charas[1].get();
  wd.w.DefeatChara(*a);
  wd.w.DefeatChara(*b);
  EXPECT_TRUE(b->m_bRemove);
  EXPECT_FALSE(a->m_bRemove);
  EXPECT_TRUE(a->m_Effect.Running());
  EXPECT_NE(DumpStageState(wd.w).dump().find("\"effect\""), std::string::npos);
  wd.Frames(30);
  EXPECT_FALSE(a->m_bRemove);
  wd.Frames(1);
  EXPECT_TRUE(a->m_bRemove);
}

// A death flow runs before the character is marked dead: a character effect it starts
// does not replace the defeat effect, which alone decides when the character goes (a
// repeating effect would keep it for ever). Without a defeat effect it goes at once.
TEST(EffectRuns, DeathFlowsCannotReplaceTheDefeatEffect) {
  auto table = std::make_shared<sPreparedEffects>(*One(false, 1, {5, 0, 32, 0, 0}));
  const auto blink = One(false, 6, {10, 2, 0, 0, 0});
  table->charaForward.push_back(blink->charaForward[1]);
  table->charaBackward.push_back(blink->charaBackward[1]);
  const struct {
    int defeatEffect;
    int removedAfter;  // frames after the defeat; 0: at once
  } cases[] = {{1, 31}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defeatEffect);
    flow_test::World t;
    t.Add(3, 13, 0);
    const int com = t.Add(8, 13, 1, {flow_test::FlowOn(3, {Cmd(30, {2, 0, 1})})});
    t.d.charas[static_cast<size_t>(com)].m_nDefeatEffect = static_cast<int16_t>(c.defeatEffect);
    ASSERT_TRUE(t.Start());
    t.w.m_pEffects = table;
    cChara& victim = t.Com(0);
    t.w.DefeatChara(victim);
    EXPECT_EQ(victim.m_Effect.number, c.defeatEffect);
    EXPECT_EQ(victim.m_bRemove, c.removedAfter == 0);
    if (c.removedAfter == 0) continue;
    for (int f = 1; f < c.removedAfter; ++f) t.w.AdvanceEffects();
    EXPECT_FALSE(victim.m_bRemove);
    t.w.AdvanceEffects();
    EXPECT_TRUE(victim.m_bRemove);
  }
  // Alive, the same command starts the effect.
  flow_test::World t;
  t.Add(3, 13, 0);
  t.Add(8, 13, 1, {flow_test::FlowOn(0, {Cmd(30, {2, 0, 1})})});
  ASSERT_TRUE(t.Start());
  t.w.m_pEffects = table;
  t.Frame();
  EXPECT_EQ(t.Com(0).m_Effect.number, 2);
}

TEST(EffectRuns, PlayerDefeatEffectRunsOnDeath) {
  using namespace stage_test;
  Stage st;
  st.Row(10, 0, 19);
  sCharaInfo& p = st.Player(2, 9);
  p.m_nDefeatEffect = 1;
  World wd(st);
  ASSERT_TRUE(wd.ok);
  wd.w.m_pEffects = One(false, 1, {5, 0, 32, 0, 0});
  wd.w.DefeatChara(wd.P());
  EXPECT_TRUE(wd.P().m_bDead);
  EXPECT_TRUE(wd.P().m_Effect.Running());
}

// ---------------------------------------------------------------- commands and set-up

TEST(EffectCommands, StartTheRunsAndSetTheScreenColour) {
  flow_test::World t;
  auto both = std::make_shared<sPreparedEffects>(*One(false, 1, {5, 0, 32, 0, 0}));
  const auto screen = One(true, 2, {10, 4, 4, 0, 0});
  both->screenForward = screen->screenForward;
  both->screenBackward = screen->screenBackward;
  t.w.m_pEffects = both;
  t.Add(3, 13, 0,
        {flow_test::FlowOn(0, {Cmd(30, {1, 2, 1}), Cmd(31, {1, 0, 0}), Cmd(33, {255, 0, 0, 50, 0, 1, 0, 0}),
                               WaitCmd(200)})});
  const int placed = t.Add(8, 13, 1);
  t.d.charas[static_cast<size_t>(placed)].m_nStartEffect = 1;
  t.d.charas[static_cast<size_t>(placed)].m_nStartEffectMode = 1;
  ASSERT_TRUE(t.Start());
  // Placed with an effect: it runs from set-up, backward as its definition says.
  EXPECT_TRUE(t.Com(0).m_Effect.Running());
  EXPECT_EQ(t.Com(0).m_Effect.backward, 1);
  for (int f = 0; f < 3; ++f) t.Frame();  // the commands run one an update
  EXPECT_TRUE(t.Player().m_Effect.Running());
  EXPECT_EQ(t.Player().m_Effect.mode, 2);
  EXPECT_TRUE(t.w.m_ScreenEffect.Running());
  EXPECT_TRUE(t.w.m_ScreenColour.active);
  const std::string dump = DumpStageState(t.w).dump();
  EXPECT_NE(dump.find("screenEffect"), std::string::npos);
  EXPECT_NE(dump.find("screenColour"), std::string::npos);
  // Repeated forward and backward: it never ends; the screen shake does.
  for (int f = 0; f < 200; ++f) t.Frame();
  EXPECT_TRUE(t.Player().m_Effect.Running());
  EXPECT_FALSE(t.w.m_ScreenEffect.Running());
}

}  // namespace
