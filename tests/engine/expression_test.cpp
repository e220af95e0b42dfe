// Authors' code: the table of cases, the random draw, errors, and the code command run
// by flows on every update.
#include "engine/expression.h"

#include <gtest/gtest.h>

#include "base/random.h"
#include "base/report.h"
#include "engine/expression_cases.h"
#include "engine/flow_fixture.h"
#include "tool/code_scratch.h"

using namespace flow_test;

TEST(Code, TableOfCases) {
  for (const code_cases::sCase& k : code_cases::Cases()) {
    SCOPED_TRACE(k.text);
    cCodeScratch s;
    for (const std::string& set : k.sets) {
      std::string error;
      ASSERT_TRUE(s.Set(set, error)) << error;
    }
    cCodeScratch::sResult r = s.Run(k.text, k.compat);
    std::string trace;
    for (const std::string& line : r.trace) trace += line + "\n";
    SCOPED_TRACE(trace);
    EXPECT_EQ(r.ok, k.ok);
    if (k.value) { EXPECT_EQ(r.value, *k.value); }
    if (k.c1) { EXPECT_EQ(s.World().m_CommonVars[1], *k.c1); }
    if (k.c2) { EXPECT_EQ(s.World().m_CommonVars[2], *k.c2); }
    if (k.hp) { EXPECT_EQ(s.Runner().m_nHp, *k.hp); }
    // Nothing ever lands in element 0 by accident.
    EXPECT_EQ(s.World().m_CommonVars[0], 0);
    EXPECT_EQ(s.World().m_StageVars[0], 0);
  }
}

TEST(Code, RandTakesOneDrawOfTheGameGenerator) {
  cCodeScratch s;
  for (uint32_t seed : {1u, 77u, 12345u}) {
    GameRandom().Seed(seed);
    cRandom copy = GameRandom();
    cCodeScratch::sResult r = s.Run("C1 = rand(6, 1)", false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(s.World().m_CommonVars[1], copy.Range(1, 6));
    EXPECT_EQ(GameRandom().State(), copy.State());  // one draw, no more
  }
  // Groups inside the arguments are worked before the draw.
  GameRandom().Seed(5);
  cRandom copy = GameRandom();
  ASSERT_TRUE(s.Run("C1 = rand((2 * 5), 1 + 1) + 100", false).ok);
  EXPECT_EQ(s.World().m_CommonVars[1], copy.Range(10, 2) + 100);
}

TEST(Code, ErrorBoxOncePerRunReportEveryTime) {
  int boxes = 0;
  SetMessageBoxHandler([&](std::string_view, std::string_view) { ++boxes; });
  cCodeScratch s;
  for (int i = 0; i < 3; ++i) {
    cCodeScratch::sResult r = s.Run("C1 = 7 / 0", false);
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.trace.empty());
    EXPECT_EQ(r.trace.back(), "message: 0除算が行われました！(C1 = 7 / 0)");
  }
  EXPECT_EQ(boxes, 1);
  // An empty target slot stops without a message.
  EXPECT_FALSE(s.Run("tg4.hp = 1", false).ok);
  EXPECT_EQ(boxes, 1);
  SetMessageBoxHandler(nullptr);
}

TEST(Code, NestingIsBoundedAndLongTextsRun) {
  cCodeScratch s;
  std::string deep = "C1 = ";
  for (int i = 0; i < kCodeMaxDepth + 5; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < kCodeMaxDepth + 5; ++i) deep += ")";
  EXPECT_FALSE(s.Run(deep, false).ok);
  EXPECT_EQ(s.World().m_CommonVars[1], 0);
  std::string ok = "C1 = ";
  for (int i = 0; i < kCodeMaxDepth - 1; ++i) ok += "(";
  ok += "1";
  for (int i = 0; i < kCodeMaxDepth - 1; ++i) ok += ")";
  EXPECT_TRUE(s.Run(ok, false).ok);
  EXPECT_EQ(s.World().m_CommonVars[1], 1);
  // Far beyond the editor's 5119 bytes, and many groups whose values grow the text.
  std::string lots = "C2 = 0";
  for (int i = 0; i < 3000; ++i) lots += " + (1 * -1000000000)";
  cCodeScratch::sResult r = s.Run(lots, false);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(s.World().m_CommonVars[2], -999999);
}

TEST(Code, AtoiSaturates) {
  EXPECT_EQ(CodeAtoi("12abc"), 12);
  EXPECT_EQ(CodeAtoi("-0x10"), 0);
  EXPECT_EQ(CodeAtoi("abc"), 0);
  EXPECT_EQ(CodeAtoi("99999999999999999999999"), INT32_MAX);
  EXPECT_EQ(CodeAtoi("-99999999999999999999999"), INT32_MIN);
  EXPECT_EQ(CodeAtoi("-2147483648"), INT32_MIN);
  EXPECT_EQ(CodeAtoi("+7"), 7);
}

// A glued value is read as the text then stands: "(2 + 3)4" is the word "54".
TEST(Code, ValueGluedToOtherCharacters) {
  cCodeScratch s;
  EXPECT_TRUE(s.Run("C1 = (2 + 3)4", false).ok);
  EXPECT_EQ(s.World().m_CommonVars[1], 54);
  EXPECT_TRUE(s.Run("C1 = 7 C2 = (1 - 2).v1", false).ok);  // "-1." is dropped: my v1
  EXPECT_EQ(s.World().m_CommonVars[2], 0);
  EXPECT_FALSE(s.Run("(1 - 2).hp = 3", false).ok);  // before any token: unknown object
}

TEST(Code, CommandRunsOnEveryUpdateAndIsReadOnce) {
  World t(2);
  const cFlowCmd count = [] {
    cFlowCmd c = CodeCmd("C1 = C1 + 1 v1 = v1 + 2");
    c.m_nTimeBase = 10;  // a second: 60 frames of 2 updates
    return c;
  }();
  t.Add(3, 12, 0, {FlowOn(0, {count})});
  t.Add(8, 12, 1, {FlowOn(0, {count})});
  ASSERT_TRUE(t.Start());
  t.Frame();
  EXPECT_EQ(t.w.m_CommonVars[1], 4);  // two characters, two updates
  for (int i = 0; i < 9; ++i) t.Frame();
  EXPECT_EQ(t.w.m_CommonVars[1], 40);
  EXPECT_EQ(t.Player().m_Vars[0], 40);
  // Both characters run the one program read from the text.
  const cCmdRun& a = t.Flows(t.Player()).m_Runs[0].cmds[0];
  const cCmdRun& b = t.Flows(t.Com(0)).m_Runs[0].cmds[0];
  ASSERT_NE(a.code, nullptr);
  EXPECT_EQ(a.code, b.code);
}

TEST(Code, LifeBroughtToZeroDefeatsOthersAfterTheCode) {
  World t;
  t.Add(3, 12, 0, {FlowOn(0, {CodeCmd("tg.hp = 0 C1 = tg.hp")})});
  t.Add(8, 12, 1);
  ASSERT_TRUE(t.Start());
  t.e->SetTargetSlot(t.w, t.Player(), 0, &t.Com(0));
  t.Com(0).m_nHp = 5;
  t.Frame();
  EXPECT_EQ(t.w.m_CommonVars[1], 5);  // read before the assignment
  EXPECT_TRUE(t.w.m_Charas.empty() || t.Com(0).m_bRemove);
}

// Texts made of the language's pieces in any order: whatever they say, the code either
// runs or stops, and writes only inside the variables and statuses.
TEST(Code, PiecesInAnyOrderNeverGoAstray) {
  static const char* const kPieces[] = {"C1", "S3", "C999999", "S-1", "(", ")", " ", " ", "+", "-", "*", "/",
                                        "%", "=", "rand(", ",", "tg.", "tg3.", "pl.", "sys.", "xx.", "hp",
                                        "mhp", "imp", "life", "score", "scrly", "9999999999", "-2147483648",
                                        "0", "7", ".", "v8"};
  cRandom pick;
  pick.Seed(11);
  for (int n = 0; n < 3000; ++n) {
    cCodeScratch s;
    std::string text;
    const int len = pick.Range(1, 24);
    for (int i = 0; i < len; ++i) text += kPieces[pick.Range(0, static_cast<int>(std::size(kPieces)) - 1)];
    SCOPED_TRACE(text);
    s.Run(text, n % 2 == 1);
    for (int32_t v : s.World().m_CommonVars) ASSERT_TRUE(v >= -999999 && v <= 999999);
    ASSERT_GE(s.Runner().m_nHp, 0);
    ASSERT_LE(s.Runner().m_nHp, s.Runner().m_Info.m_nMaxLife);
  }
}
