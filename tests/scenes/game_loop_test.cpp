// The game thread against a main thread that serves its requests, as in a windowed run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "scenes/main_thread_queue.h"
#include "scenes/scene_manager.h"
#include "graphics/video_output.h"
#include "test_support.h"

namespace {
// Serves the game thread's requests until `done` holds or two seconds of real time pass.
bool ServeUntil(cMainThreadQueue& q, const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    q.WaitAndServe(1);
  }
  return true;
}
}  // namespace

TEST(GameLoop, StandsStillWhileInactiveAndStopsCooperativelyWithARequestPending) {
  testing_support::HeadlessEnv env;
  cBlankVideoOutput video;
  cMainThreadQueue queue(false);
  cSceneManager manager(env.platform(), video, queue);
  std::atomic<bool> quit{false}, active{false};
  std::atomic<int> rc{0};
  std::thread game([&] { rc = GameLoop(manager, quit, active); });

  // Inactive: no frame runs, however long the main thread serves.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  ServeUntil(queue, [&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(manager.FrameCount(), 0u);

  active = true;
  ASSERT_TRUE(ServeUntil(queue, [&] { return manager.FrameCount() >= 3; }));

  // Stop while the game thread is (or soon will be) waiting for its picture to be shown:
  // the request is answered "cancelled" and the thread leaves between frames.
  quit = true;
  queue.Cancel();
  game.join();
  EXPECT_EQ(rc.load(), 1);
  EXPECT_TRUE(queue.Cancelled());
}

namespace {
class cVSyncOutput : public cBlankVideoOutput {
 public:
  cVSyncOutput() : cBlankVideoOutput(true) {}
  bool VSync() const override { return true; }
};
}  // namespace

// Vertical sync with a present that does not wait for the display: the loop keeps 60
// frames per second itself instead of running as fast as the machine allows.
TEST(GameLoop, VerticalSyncWithoutAWaitingPresentIsStillPaced) {
  testing_support::HeadlessEnv env;
  ASSERT_FALSE(env.platform().PresentWaitsForVBlank());
  cVSyncOutput video;
  cMainThreadQueue queue(true);
  cSceneManager manager(env.platform(), video, queue);
  manager.Frame();
  uint32_t start = env.platform().NowMs();
  for (int i = 0; i < 60; ++i) manager.Frame();
  uint32_t elapsed = env.platform().NowMs() - start;
  EXPECT_GE(elapsed, 950u);  // whole-millisecond steps of the pacing scheme; unpaced would be 0
  EXPECT_LE(elapsed, 1010u);
}
