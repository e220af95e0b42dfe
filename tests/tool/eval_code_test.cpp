// vessorin-tool eval-code prints what the engine's table of code cases expects.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/expression_cases.h"
#include "tool/tool.h"

namespace {
// Returns the rest of the first output line that begins with key, or an empty string when no line
// does, so a missing field fails the comparisons below instead of matching. For example, key
// "value: " on the line "value: 14" gives "14".
std::string Field(const std::string& out, const std::string& key) {
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return "";
}
// Pads vars with a space on each side so a name at the very start or end still matches " NAME=",
// and the leading space keeps "C1" from matching inside a longer name ending in C1. A name that is
// absent reads as 0.
int VarIn(const std::string& vars, const std::string& name) {
  const size_t at = (" " + vars + " ").find(" " + name + "=");
  // The match index in the padded string is where the name starts in vars, so the value begins at
  // at + name.size() + 1. For example, vars "C1=5 C2=7" and name "C2" find at 5, so the substring
  // starts at 8 and gives "7"; stoi stops at the next space.
  return at == std::string::npos ? 0 : std::stoi(vars.substr(at + name.size() + 1 - 1 + 1));
}
}  // namespace

TEST(EvalCodeTool, PrintsWhatTheTableExpects) {
  for (const code_cases::sCase& k : code_cases::Cases()) {
    SCOPED_TRACE(k.text);
    std::vector<std::string> args{"eval-code", k.text};
    for (const std::string& s : k.sets) {
      args.push_back("--set");
      args.push_back(s);
    }
    if (k.compat) args.push_back("--compat");
    // Stderr is captured too and thrown away, so messages from cases that stop do not fill the
    // test log.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int rc = RunTool(args);
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    SCOPED_TRACE(out);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(Field(out, "result: "), k.ok ? "ok" : "stopped");
    if (k.value) { EXPECT_EQ(Field(out, "value: "), std::to_string(*k.value)); }
    // The key has no trailing space, so vars keeps its leading space; VarIn's padding copes with
    // that.
    const std::string vars = Field(out, "variables:");
    if (k.c1) { EXPECT_EQ(VarIn(vars, "C1"), *k.c1); }
    if (k.c2) { EXPECT_EQ(VarIn(vars, "C2"), *k.c2); }
    // The hp field reads "N/M" and only the part before '/' is compared; with no '/', find gives
    // npos and the whole field is used.
    if (k.hp) { EXPECT_EQ(Field(out, "my: hp=").substr(0, Field(out, "my: hp=").find('/')), std::to_string(*k.hp)); }
  }
}

TEST(EvalCodeTool, ShowsTokensReductionsAndAssignments) {
  testing::internal::CaptureStdout();
  // Multiplication is reduced first: 3 * 4 = 12, then 2 + 12 = 14, which is assigned to C1.
  ASSERT_EQ(RunTool({"eval-code", "C1 = 2 + 3 * my.hp", "--set", "my.hp=4"}), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("tokens: C1(0) = 2 + 3 * hp(4)"), std::string::npos) << out;
  EXPECT_NE(out.find("reduce: 3 * 4 = 12"), std::string::npos) << out;
  EXPECT_NE(out.find("reduce: 2 + 12 = 14"), std::string::npos) << out;
  EXPECT_NE(out.find("assign: C1 = 14"), std::string::npos) << out;
  testing::internal::CaptureStderr();
  // A --set value with no '=' is a command-line error, exit 2, and the message shows the expected
  // form.
  EXPECT_EQ(RunTool({"eval-code", "C1 = 1", "--set", "nonsense"}), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("NAME=VALUE"), std::string::npos);
}
