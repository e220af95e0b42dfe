#include "app/player_options.h"

#include <gtest/gtest.h>

TEST(PlayerOptions, ParsesHarnessFlags) {
  std::string err;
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
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus", "dir"}, {"--frames"}, {"--frames", "-3", "dir"}, {"--frames", "12x", "dir"}, {}, {"a", "b", "c"},
      {"--seed", "99999999999", "d"}, {"--screenshot-at", "1,,2", "d"}, {"--stage", "s", "d", "t"}};
  for (const auto& args : bad) {
    std::string err;
    EXPECT_FALSE(ParsePlayerOptions(args, err));
    EXPECT_FALSE(err.empty());
  }
}
