// `vessorin --configure-keys PROJECT` as a player would use it, on the headless twin with
// keys pressed at set times: button 1 becomes J, the file is written in its stored
// layout, and leaving the screen ends the program.
#include <gtest/gtest.h>

#include "app/player.h"
#include "app/player_options.h"
#include "base/file_util.h"
#include "data/key_config.h"
#include "test_support.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

TEST(ConfigureKeys, RebindsButtonOneAndEndsTheProgram) {
  testing_support::ScratchDir dir("configure_keys");
  const fs::path game = dir / "demo";
  ASSERT_EQ(RunTool({"make-demo", game.string()}), 0);
  std::vector<std::pair<uint32_t, int>> presses;  // time, key; each held for 50 ms
  uint32_t t = 2000;
  auto press = [&](int key) {
    presses.push_back({t, key});
    t += 100;
  };
  for (int i = 0; i < 4; ++i) press(vk::Down);
  press('Z');
  t += 200;
  press('J');
  t += 200;
  for (int i = 0; i < 8; ++i) press(vk::Down);
  press('Z');
  SetHeadlessStartHook([&](cHeadlessPlatform& p) {
    for (const auto& [ms, key] : presses) {
      p.QueueEventAt(ms, {PlatformEvent::KeyDown, key});
      p.QueueEventAt(ms + 50, {PlatformEvent::KeyUp, key});
    }
  });
  std::string error;
  auto o = ParsePlayerOptions({"--headless", "--configure-keys", "--frames", "100000", game.string()}, error);
  ASSERT_TRUE(o) << error;
  // Leaving the screen ends the run long before the bound on frames (a run that went on
  // would take many seconds here).
  EXPECT_EQ(RunPlayer(*o), 0);
  SetHeadlessStartHook(nullptr);

  KEYCONFIGDATA want = DefaultKeyConfig();
  want.assign[4].code = 'J';
  want.enabled = 1;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(game / "user_data" / "KeyConfig.dat", bytes));
  EXPECT_EQ(bytes, KeyConfigBytes(want));
  EXPECT_EQ(KeyConfigBytes(LoadKeyConfig(game)), bytes);
}

// BackSpace during a wait gives up only the wait: the screen stays, the binding made after
// it is saved, and the program ends only when the player leaves through "save".
TEST(ConfigureKeys, BackSpaceInAWaitKeepsTheScreen) {
  testing_support::ScratchDir dir("configure_keys_cancel");
  const fs::path game = dir / "demo";
  ASSERT_EQ(RunTool({"make-demo", game.string()}), 0);
  std::vector<std::pair<uint32_t, int>> presses;
  uint32_t t = 2000;
  auto press = [&](int key) {
    presses.push_back({t, key});
    t += 100;
  };
  // Button 2 (row 5) becomes K, button 1 (row 4) is given up with BackSpace.
  for (int i = 0; i < 4; ++i) press(vk::Down);
  press('Z');
  t += 200;
  press(vk::Back);
  t += 200;
  press(vk::Down);
  press('Z');
  t += 200;
  press('K');
  t += 200;
  for (int i = 0; i < 7; ++i) press(vk::Down);
  press('Z');
  SetHeadlessStartHook([&](cHeadlessPlatform& p) {
    for (const auto& [ms, key] : presses) {
      p.QueueEventAt(ms, {PlatformEvent::KeyDown, key});
      p.QueueEventAt(ms + 50, {PlatformEvent::KeyUp, key});
    }
  });
  std::string error;
  auto o = ParsePlayerOptions({"--headless", "--configure-keys", "--frames", "100000", game.string()}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(RunPlayer(*o), 0);
  SetHeadlessStartHook(nullptr);

  KEYCONFIGDATA want = DefaultKeyConfig();
  want.assign[5].code = 'K';
  want.enabled = 1;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(game / "user_data" / "KeyConfig.dat", bytes));
  EXPECT_EQ(bytes, KeyConfigBytes(want));
}
