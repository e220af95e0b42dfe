/*
 * Checks the player's command-line parser, which takes the argument list and an error string and
 * returns an options value that is empty, with a message, when the line is refused. Flags may come
 * before or after the project folder, and a later --window or --fullscreen undoes an earlier one.
 * Repeated --screenshot-at lists are joined in the order given, while a repeated --frames keeps
 * the last value. --help parses without any project, and the usage text names every flag.
 */
#include "app/player_options.h"

#include <gtest/gtest.h>

TEST(PlayerOptions, ParsesHarnessFlags) {
  std::string err;
  // The two words that are not flags become the project folder and then the file to play, with the
  // backslashes of the second kept as written.
  auto o = ParsePlayerOptions({"--headless", "--frames", "600", "--seed", "7", "--screenshot-at", "1,60", "game",
                               "data\\stg4\\a.stg4_000"},
                              err);
  ASSERT_TRUE(o) << err;
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(o->frames, 600);
  EXPECT_EQ(o->seed, 7u);
  EXPECT_EQ(o->screenshotAt, (std::vector<int64_t>{1, 60}));
  EXPECT_EQ(o->projectDir, "game");
  EXPECT_EQ(o->playFile, "data\\stg4\\a.stg4_000");
}

TEST(PlayerOptions, RefusesBadInputWithAMessage) {
  // Each line is refused: an unknown flag, --frames with no value, a negative count, a count with
  // trailing letters, no words at all, three folders, an eleven-digit seed, an empty item in a
  // frame list, and a --stage that leaves two words behind.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus", "dir"}, {"--frames"}, {"--frames", "-3", "dir"}, {"--frames", "12x", "dir"}, {}, {"a", "b", "c"},
      {"--seed", "99999999999", "d"}, {"--screenshot-at", "1,,2", "d"}, {"--stage", "s", "d", "t"}};
  for (const auto& args : bad) {
    std::string err;
    EXPECT_FALSE(ParsePlayerOptions(args, err));
    EXPECT_FALSE(err.empty());
  }
}

TEST(PlayerOptions, LaterFlagsWinAndFrameListsAddUp) {
  const struct {
    std::vector<std::string> args;
    bool fullscreen, window;
    std::vector<int64_t> shots;
    int64_t frames;
  } cases[] = {
      {{"--fullscreen", "--window", "d"}, false, true, {}, -1},
      {{"--window", "--fullscreen", "d"}, true, false, {}, -1},
      {{"--screenshot-at", "5", "d", "--screenshot-at", "1,9"}, false, false, {5, 1, 9}, -1},
      {{"--frames", "10", "--frames", "0", "d"}, false, false, {}, 0},
  };
  for (const auto& c : cases) {
    std::string err;
    auto o = ParsePlayerOptions(c.args, err);
    ASSERT_TRUE(o) << err;
    EXPECT_EQ(o->projectDir, "d");
    EXPECT_EQ(o->fullscreen, c.fullscreen);
    EXPECT_EQ(o->window, c.window);
    EXPECT_EQ(o->screenshotAt, c.shots);
    EXPECT_EQ(o->frames, c.frames);
  }
}

TEST(PlayerOptions, HelpNeedsNoProjectAndNamesEveryFlag) {
  std::string err;
  auto o = ParsePlayerOptions({"--help"}, err);
  ASSERT_TRUE(o) << err;
  EXPECT_TRUE(o->help);
  const std::string usage = PlayerUsage();
  for (const char* flag : {"--headless", "--fullscreen", "--window", "--integer-scale", "--frames", "--stage", "--seed",
                           "--input", "--dump-state", "--screenshot-at", "--screenshot-dir", "--font", "--help"})
    EXPECT_NE(usage.find(flag), std::string::npos) << flag;
}
