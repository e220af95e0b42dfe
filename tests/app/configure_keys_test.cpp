// `vessorin --configure-keys PROJECT` as a player would use it, on the headless twin with
// keys pressed at set times: button 1 becomes J, the file is written in its stored
// layout, and leaving the screen ends the program.
#include <gtest/gtest.h>

#include "app/player.h"
#include "app/player_run_support.h"
#include "base/file_util.h"
#include "data/key_config.h"
#include "test_support.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {
// Keys pressed at set times, from two seconds in: each held for 50 ms, 100 ms apart.
struct sKeyPresses {
  std::vector<std::pair<uint32_t, int>> presses;  // time, key
  uint32_t t = 2000;
  void Press(int key, int times = 1) {
    for (int i = 0; i < times; ++i) {
      presses.push_back({t, key});
      t += 100;
    }
  }
  void Pause() { t += 200; }
  // Walks `downs` rows down, opens the row and, after a pause, presses `key` for it.
  void Bind(int downs, int key) {
    Press(vk::Down, downs);
    Press('Z');
    Pause();
    Press(key);
    Pause();
  }
  // Walks `downs` rows down to "save" and takes it.
  void Leave(int downs) {
    Press(vk::Down, downs);
    Press('Z');
  }
};

// The default configuration, switched on, with the key of row `row` made `code`.
KEYCONFIGDATA DefaultWith(int row, uint16_t code) {
  KEYCONFIGDATA want = DefaultKeyConfig();
  want.assign[row].code = code;
  want.enabled = 1;
  return want;
}

// Runs `vessorin --headless --configure-keys` on `game` with the presses queued and gives
// what the program returned.
int RunConfigureKeys(const fs::path& game, const sKeyPresses& keys) {
  SetHeadlessStartHook([&](cHeadlessPlatform& p) {
    for (const auto& [ms, key] : keys.presses) {
      p.QueueEventAt(ms, {PlatformEvent::KeyDown, key});
      p.QueueEventAt(ms + 50, {PlatformEvent::KeyUp, key});
    }
  });
  const int rc =
      player_run_support::RunPlayerArgs({"--headless", "--configure-keys", "--frames", "100000", game.string()});
  SetHeadlessStartHook(nullptr);
  return rc;
}
}  // namespace

TEST(ConfigureKeys, RebindsButtonOneAndEndsTheProgram) {
  testing_support::ScratchDir dir("configure_keys");
  const fs::path game = dir / "demo";
  ASSERT_EQ(RunTool({"make-demo", game.string()}), 0);
  sKeyPresses keys;
  keys.Bind(4, 'J');
  keys.Leave(8);
  // Leaving the screen ends the run long before the bound on frames (a run that went on
  // would take many seconds here).
  EXPECT_EQ(RunConfigureKeys(game, keys), 0);

  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(game / "user_data" / "KeyConfig.dat", bytes));
  EXPECT_EQ(bytes, KeyConfigBytes(DefaultWith(4, 'J')));
  EXPECT_EQ(KeyConfigBytes(LoadKeyConfig(game)), bytes);
}

// BackSpace during a wait gives up only the wait: the screen stays, the binding made after
// it is saved, and the program ends only when the player leaves through "save".
TEST(ConfigureKeys, BackSpaceInAWaitKeepsTheScreen) {
  testing_support::ScratchDir dir("configure_keys_cancel");
  const fs::path game = dir / "demo";
  ASSERT_EQ(RunTool({"make-demo", game.string()}), 0);
  sKeyPresses keys;
  // Button 2 (row 5) becomes K, button 1 (row 4) is given up with BackSpace.
  keys.Bind(4, vk::Back);
  keys.Bind(1, 'K');
  keys.Leave(7);
  EXPECT_EQ(RunConfigureKeys(game, keys), 0);

  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(game / "user_data" / "KeyConfig.dat", bytes));
  EXPECT_EQ(bytes, KeyConfigBytes(DefaultWith(5, 'K')));
}
