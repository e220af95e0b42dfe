// The demo's headless screenshots as scripts/play.sh takes them: the frame it shows a
// character mid-effect still has one, with the screen shaking, and the picture is written.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "app/player.h"
#include "app/player_options.h"
#include "base/report.h"
#include "test_support.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

TEST(DemoScreenshots, TheEffectShotShowsADefeatedEnemyBurstingWhileTheScreenShakes) {
  testing_support::ScratchDir dir("demo_shots");
  const fs::path game = dir / "demo";
  testing::internal::CaptureStdout();
  ASSERT_EQ(RunTool({"make-demo", game.string()}), 0);
  std::string error;
  // The frame of play.sh's fourth screenshot (frames 15, 76, 240, 292 and 599).
  auto o = ParsePlayerOptions({"--headless", "--frames", "292", "--screenshot-at", "292", "--screenshot-dir",
                               (dir / "shots").string(), "--input", (game / "demo-story-input.txt").string(),
                               "--dump-state", (dir / "state.json").string(), game.string()},
                              error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(RunPlayer(*o), 0);
  testing::internal::GetCapturedStdout();
  ResetCloseRequest();
  EXPECT_TRUE(fs::exists(dir / "shots" / "frame_000292.png"));
  std::ifstream in(dir / "state.json");
  const nlohmann::json j = nlohmann::json::parse(in);
  int bursting = 0;
  for (const auto& c : j["charas"])
    if (c["flags"]["dead"].get<bool>() && c.contains("effect") && c["effect"]["kind"] == 1) {
      ++bursting;
      // Under way, not at its start or its end (0 to 24 dots).
      EXPECT_GT(c["effect"]["current"].get<double>(), 2.0);
      EXPECT_LT(c["effect"]["current"].get<double>(), 20.0);
    }
  EXPECT_EQ(bursting, 1);
  ASSERT_TRUE(j.contains("screenEffect"));
  EXPECT_EQ(j["screenEffect"]["kind"], 3);
}
