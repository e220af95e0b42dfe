// Fast-forward, the player's pause and frame advance: the frame loop runs closer
// together, stands still or runs one frame, and a scripted run ends in the same state.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/player.h"
#include "app/player_options.h"
#include "graphics/video_output.h"
#include "scenes/main_thread_queue.h"
#include "scenes/player_pacing.h"
#include "scenes/scene_manager.h"
#include "test_support.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

TEST(PlayerPacing, KeysMultipliersPauseAndSteps) {
  cPlayerPacing p;
  EXPECT_EQ(p.Multiplier(), 1);
  EXPECT_TRUE(p.OnKey(kFastHoldKey, true));
  EXPECT_EQ(p.Multiplier(), 3);
  EXPECT_TRUE(p.OnKey(kFastToggleKey, true));
  EXPECT_EQ(p.Multiplier(), 10);  // both: the larger
  p.OnKey(kFastHoldKey, false);
  EXPECT_EQ(p.Multiplier(), 10);
  p.OnKey(kFastToggleKey, true);
  EXPECT_EQ(p.Multiplier(), 1);
  p.SetSettings({4, 8});  // a replay's own choice, say
  p.SetHeld(true);
  EXPECT_EQ(p.Multiplier(), 4);
  p.SetHeld(false);
  p.SetSettings({0, 100000});  // kept within 1 .. the largest
  EXPECT_EQ(p.Settings().holdMultiplier, 1);
  EXPECT_EQ(p.Settings().toggleMultiplier, kMaxFastMultiplier);

  EXPECT_FALSE(p.OnKey(vk::F1, true));  // the game's own keys are not ours
  EXPECT_FALSE(p.OnKey(vk::F12, true));
  EXPECT_FALSE(p.OnKey('Z', true));

  EXPECT_TRUE(p.TakeFrame());
  p.OnKey(kFrameStepKey, true);  // at speed a step means nothing
  p.OnKey(kPauseKey, true);
  EXPECT_TRUE(p.Paused());
  EXPECT_FALSE(p.TakeFrame());
  p.OnKey(kFrameStepKey, true);
  p.OnKey(kFrameStepKey, true);
  EXPECT_TRUE(p.TakeFrame());
  EXPECT_TRUE(p.TakeFrame());
  EXPECT_FALSE(p.TakeFrame());
  p.OnKey(vk::Pause, true);  // the Pause key goes on too
  EXPECT_TRUE(p.TakeFrame());
}

// The frame loop on the virtual clock: x3 runs three frames in the time of one and shows
// one of them; paused, no frame runs however long it waits; each step runs one.
TEST(PlayerPacing, TheFrameLoopRunsFasterStandsStillAndSteps) {
  for (bool direct3D : {false, true}) {
    SCOPED_TRACE(direct3D ? "Direct3D" : "DirectDraw");
    testing_support::HeadlessEnv env;
    cBlankVideoOutput video(direct3D);
    cMainThreadQueue queue(true);
    cSceneManager manager(env.platform(), video, queue);
    manager.Frame();
    uint32_t start = env.platform().NowMs();
    for (int i = 0; i < 60; ++i) manager.Frame();
    const uint32_t normal = env.platform().NowMs() - start;
    int shown = env.platform().PresentCount();

    manager.Pacing().SetHeld(true);
    start = env.platform().NowMs();
    for (int i = 0; i < 60; ++i) manager.Frame();
    const uint32_t fast = env.platform().NowMs() - start;
    EXPECT_LT(fast * 2, normal) << normal << " vs " << fast;
    EXPECT_GT(fast, 0u);  // paced, not as fast as the machine goes
    EXPECT_EQ(env.platform().PresentCount() - shown, 20);
    EXPECT_EQ(manager.SkippedPresents(), 40u);
    manager.Pacing().SetHeld(false);

    const uint64_t frames = manager.FrameCount();
    shown = env.platform().PresentCount();
    manager.Pacing().TogglePause();
    for (int i = 0; i < 100; ++i) manager.Frame();
    EXPECT_EQ(manager.FrameCount(), frames);
    // Shown once, with the pause mark; the game's own picture keeps no trace of it.
    EXPECT_EQ(env.platform().PresentCount(), shown + 1);
    EXPECT_EQ(env.platform().LastFrame()[20 * kScreenWidth + 604], 0xFFFFFFu);
    EXPECT_EQ(manager.FramePixels()[20 * kScreenWidth + 604], 0u);
    manager.Pacing().Step();
    for (int i = 0; i < 100; ++i) manager.Frame();
    EXPECT_EQ(manager.FrameCount(), frames + 1);
    manager.Pacing().TogglePause();
    manager.Frame();
    EXPECT_EQ(manager.FrameCount(), frames + 2);
  }
}

// Fast-forward keeps its multiple on both back ends, high multipliers included: a second
// of game time at x3, x10 or x20 takes a third, a tenth or a twentieth of a second.
TEST(PlayerPacing, FastForwardKeepsItsMultipleOnBothBackEnds) {
  for (bool direct3D : {false, true}) {
    for (int multiplier : {3, 10, 20}) {
      SCOPED_TRACE(std::string(direct3D ? "Direct3D x" : "DirectDraw x") + std::to_string(multiplier));
      testing_support::HeadlessEnv env;
      cBlankVideoOutput video(direct3D);
      cMainThreadQueue queue(true);
      cSceneManager manager(env.platform(), video, queue);
      manager.Pacing().SetSettings({multiplier, 10});
      manager.Pacing().SetHeld(true);
      manager.Frame();
      const uint32_t start = env.platform().NowMs();
      for (int i = 0; i < 60 * multiplier * 3; ++i) manager.Frame();
      const uint32_t took = env.platform().NowMs() - start;
      EXPECT_GE(took, 2900u);
      EXPECT_LE(took, 3100u);
    }
  }
}

namespace {
// The demo's first stage, its own input script, 600 frames headless; the state hash.
std::string DemoRunHash(const fs::path& game, const fs::path& dump) {
  std::string error;
  auto o = ParsePlayerOptions({"--headless", "--frames", "600", "--stage", "data\\stg4\\demo1.stg4_000", "--input",
                               (game / "demo-input.txt").string(), "--dump-state", dump.string(), game.string()},
                              error);
  if (!o || RunPlayer(*o) != 0) return "failed: " + error;
  std::ifstream in(dump);
  return nlohmann::json::parse(in).value("hash", std::string("none"));
}
PlatformEvent Key(int key, bool down) { return {down ? PlatformEvent::KeyDown : PlatformEvent::KeyUp, key}; }
}  // namespace

TEST(PlayerPacing, AScriptedRunEndsTheSameWithFastForwardPauseAndFrameAdvance) {
  testing_support::ScratchDir dir("pacing");
  const fs::path game = dir / "demo";
  ASSERT_EQ(RunTool({"make-demo", game.string()}), 0);
  const std::string plain = DemoRunHash(game, dir / "plain.json");
  ASSERT_EQ(plain.size(), 16u) << plain;

  // Times on the virtual clock (about 16 ms a frame at normal speed): held fast-forward,
  // the toggle, a pause with three single frames in it, then another pause over the end
  // of the walk of the script.
  uint32_t endMs = 0;
  SetHeadlessStartHook([&](cHeadlessPlatform& p) {
    const struct {
      uint32_t ms;
      PlatformEvent e;
    } timeline[] = {{300, Key(kFastHoldKey, true)},   {1500, Key(kFastHoldKey, false)},
                    {1600, Key(kFastToggleKey, true)}, {2200, Key(kFastToggleKey, true)},
                    {2500, Key(kPauseKey, true)},      {2600, Key(kFrameStepKey, true)},
                    {2700, Key(kFrameStepKey, true)},  {2800, Key(kFrameStepKey, true)},
                    {4000, Key(kPauseKey, true)},      {5000, Key(vk::Pause, true)},
                    {5100, Key(kFastToggleKey, true)}, {5300, Key(vk::Pause, true)},
                    {5800, Key(vk::Pause, true)}};
    for (const auto& t : timeline) p.QueueEventAt(t.ms, t.e);
    // Keys the pacing does not own still reach nothing of the run: the script decides.
    p.QueueEventAt(900, Key('Z', true));
    p.QueueEventAt(950, Key('Z', false));
    endMs = 1;
  });
  const std::string paced = DemoRunHash(game, dir / "paced.json");
  SetHeadlessStartHook(nullptr);
  EXPECT_EQ(endMs, 1u);
  EXPECT_EQ(paced, plain);
}
