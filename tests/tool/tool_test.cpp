// The command line of vessorin-tool: help for the tool and for each command, and one way
// of refusing a command line that does not fit.
#include <gtest/gtest.h>

#include "tool/tool.h"

namespace {

// Exit code and both captured streams of one tool run.
struct sRun {
  int rc;
  std::string out, err;
};

sRun RunCaptured(const std::vector<std::string>& args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int rc = RunTool(args);
  std::string out = testing::internal::GetCapturedStdout();
  return {rc, out, testing::internal::GetCapturedStderr()};
}

// The commands whose names the help must show; only these are checked.
const char* const kCommands[] = {"draw-text", "info", "make-demo", "new", "pack",
                                 "render-stage", "sample-stage", "seed-corpus", "unpack"};

}  // namespace

TEST(ToolCommandLine, HelpListsEveryCommand) {
  // All three spellings of help must succeed and list every command.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"help"}, {"--help"}, {"-h"}}) {
    const sRun r = RunCaptured(args);
    EXPECT_EQ(r.rc, 0) << args[0];
    for (const char* c : kCommands) EXPECT_NE(r.out.find(c), std::string::npos) << args[0] << " " << c;
  }
}

TEST(ToolCommandLine, EveryCommandHasItsOwnHelp) {
  for (const char* c : kCommands) {
    // Both ways of asking for one command's help must succeed and print a usage line starting
    // "vessorin-tool" and the command name.
    for (const std::vector<std::string>& args : {std::vector<std::string>{c, "--help"}, {"help", c}}) {
      const sRun r = RunCaptured(args);
      EXPECT_EQ(r.rc, 0) << args[0] << " " << args[1];
      EXPECT_NE(r.out.find(std::string("vessorin-tool ") + c), std::string::npos) << r.out;
    }
  }
}

TEST(ToolCommandLine, CommandLinesThatDoNotFitAreRefusedAlike) {
  // Each line fails differently: no command, an unknown command, missing or extra arguments, an
  // unknown flag, an option without its value, or an option value that is refused.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"nonsense"},
      {"help", "nonsense"},
      {"info"},
      {"info", "a", "b"},
      {"unpack", "f", "--bogus"},
      {"new", "system"},
      {"pack", "f.json", "-o"},
      {"draw-text", "x", "-o", "x.png", "--font", "12"},
      {"draw-text", "x", "-o", "x.png", "--scale", "17"},
      {"draw-text", "x", "-o", "x.png", "--scale", "two"},
      {"render-stage", "s.stg4_000"},
      {"make-demo"},
      {"seed-corpus", "a", "b"},
  };
  for (const auto& args : bad) {
    // Labels each case by its first one or two arguments.
    SCOPED_TRACE(args.empty() ? "(nothing)" : args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const sRun r = RunCaptured(args);
    // Every refusal ends alike: exit 2, the hint on stderr and nothing on stdout.
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("Run with --help for more information."), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}
