/*
 * Drives the scene manager over a headless platform, a blank video output and a main-thread queue,
 * with every scene replaced by a probe that logs its creation, Init and deletion together with the
 * manager's frame count. The fixture installs the probe factory for every scene number, then tests
 * step frames and compare the log to find on which frame each scene was made or deleted. The last
 * test checks the queue alone: a worker's call blocks until the main thread serves it, and
 * cancelling releases waiting and later calls.
 */
#include "scenes/scene_manager.h"

#include <gtest/gtest.h>

#include "scenes/main_thread_queue.h"
#include "scenes/placeholder_scene.h"
#include "graphics/video_output.h"
#include "test_support.h"

namespace {
// Records construction and destruction by frame number.
struct Log {
  std::vector<std::string> events;
};

class cProbeScene : public cPlaceholderScene {
 public:
  cProbeScene(cSceneManager& m, int n, Log& log) : cPlaceholderScene(m, n), m_Log(log) {
    m_Log.events.push_back("new " + std::to_string(n) + " @" + std::to_string(m.FrameCount()));
  }
  ~cProbeScene() override {
    m_Log.events.push_back("del " + std::to_string(SceneNumber()) + " @" + std::to_string(m_Manager.FrameCount()));
  }
  void Init() override { m_Log.events.push_back("init " + std::to_string(SceneNumber())); }

 private:
  Log& m_Log;
};

struct Fixture {
  Log log;  // outlives the manager, whose scenes log their deletion
  testing_support::HeadlessEnv env;
  cBlankVideoOutput video;
  cMainThreadQueue queue{true};
  // Declared after env, video and queue, so those are built before the manager and destroyed after
  // it.
  cSceneManager manager{env.platform(), video, queue};
  Fixture() {
    for (int i = 0; i < SCENE_COUNT; ++i)
      manager.SetSceneFactory(i, [this](cSceneManager& m, int n) { return std::make_unique<cProbeScene>(m, n, log); });
  }
  // The cast holds because the fixture's factory makes a probe for every scene number; a scene not
  // alive gives null.
  cProbeScene* Scene(int n) { return static_cast<cProbeScene*>(manager.m_pScenes[static_cast<size_t>(n)].get()); }
  void RunUntil(const std::function<bool()>& done, int limit = 200) {
    // The limit stops a condition that never comes true from hanging the test.
    for (int i = 0; i < limit && !done(); ++i) manager.Frame();
  }
};
}  // namespace

TEST(SceneManager, OldSceneIsDeletedOnTheFrameAfterItLeft) {
  Fixture f;
  f.manager.Frame();  // frame 0 creates the title, runs Init and the first fade-in step
  ASSERT_NE(f.Scene(SCENE_TITLE), nullptr);
  f.RunUntil([&] { return f.Scene(SCENE_TITLE)->m_nPhase == 1; });
  f.Scene(SCENE_TITLE)->RequestScene(SCENE_OPTION);
  f.RunUntil([&] { return f.manager.m_nScene == SCENE_OPTION; });
  // FrameCount has already moved past the frame on which the switch happened, so one less is that
  // frame.
  uint64_t leftOn = f.manager.FrameCount() - 1;
  EXPECT_NE(f.Scene(SCENE_TITLE), nullptr);  // still alive after the frame on which it left
  EXPECT_EQ(f.manager.m_nPrevScene, SCENE_TITLE);
  f.manager.Frame();
  EXPECT_EQ(f.Scene(SCENE_TITLE), nullptr);
  ASSERT_NE(f.Scene(SCENE_OPTION), nullptr);
  std::string del = "del 0 @" + std::to_string(leftOn + 1);
  std::string made = "new 5 @" + std::to_string(leftOn + 1);
  // On the frame after leaving, the old scene is deleted before the new one is made.
  EXPECT_EQ(f.log.events, (std::vector<std::string>{"new 0 @0", "init 0", del, made, "init 5"}));
}

TEST(SceneManager, LeavingForItselfStillFadesAndRecreates) {
  Fixture f;
  f.RunUntil([&] { return f.Scene(SCENE_TITLE) && f.Scene(SCENE_TITLE)->m_nPhase == 1; });
  f.Scene(SCENE_TITLE)->RequestScene(SCENE_TITLE);
  int frames = 0;
  // Runs until the title has been initialised a second time, giving up after 100 frames.
  while (std::count(f.log.events.begin(), f.log.events.end(), "init 0") < 2 && frames < 100) {
    f.manager.Frame();
    ++frames;
  }
  EXPECT_GT(frames, 20);  // 255 / 10: the fade-out takes its frames
  EXPECT_EQ(std::count(f.log.events.begin(), f.log.events.end(), "init 0"), 2);
  EXPECT_EQ(f.manager.m_nPrevScene, SCENE_TITLE);
}

TEST(SceneManager, NumbersOutsideTheSixScenesRunNothingAndDeleteAll) {
  Fixture f;
  f.manager.Frame();
  // 9 is past the last scene number.
  f.manager.m_nScene = 9;
  f.manager.Frame();
  for (int i = 0; i < SCENE_COUNT; ++i) EXPECT_EQ(f.Scene(i), nullptr);
}

TEST(SceneManager, StageSceneIsPublishedAsCurrentStage) {
  Fixture f;
  f.manager.m_nScene = SCENE_STAGE;
  int fpsSeen = -1;
  // Set before the first frame so the figure reported on that frame, 0, is caught.
  f.manager.SetStageFpsSink([&](int fps) { fpsSeen = fps; });
  f.manager.Frame();
  EXPECT_EQ(CurrentStage(), f.Scene(SCENE_STAGE));
  EXPECT_EQ(fpsSeen, 0);
  f.manager.m_nScene = SCENE_TITLE;
  f.manager.Frame();
  EXPECT_EQ(CurrentStage(), nullptr);
}

TEST(SceneManager, PacesOnTheVirtualClockAndPresentsEveryFrame) {
  Fixture f;
  for (int i = 0; i < 120; ++i) f.manager.Frame();
  EXPECT_EQ(f.env.platform().PresentCount(), 120);
  // The virtual clock moves 16 ms between frames, so 120 frames end at 119 × 16 = 1904 ms.
  EXPECT_EQ(f.env.platform().NowMs(), 119u * 16u);
  EXPECT_EQ(f.manager.FrameRateFigure(), 63);  // frames 0..62 fit before 1000 ms passed
}

TEST(SceneManager, ShowFpsZeroLeavesTheRingAlone) {
  Fixture f;
  f.manager.m_nShowFps = 0;
  for (int i = 0; i < 40; ++i) f.manager.Frame();
  // With the display off, 40 frames leave the average frame time at 0.
  EXPECT_EQ(f.manager.m_nAvgFrameMs, 0u);
}

TEST(MainThreadQueue, BlocksUntilServedAndCancelsOnClose) {
  cMainThreadQueue q(false);
  int value = 0;
  // Call blocks on the worker until the main loop below serves it with WaitAndServe.
  std::thread game([&] { EXPECT_EQ(q.Call([&] { value = 42; }), cMainThreadQueue::Result::Done); });
  while (value == 0) q.WaitAndServe(1);
  game.join();
  std::atomic<bool> started{false};
  cMainThreadQueue::Result r = cMainThreadQueue::Result::Done;
  std::thread waiter([&] {
    started = true;
    r = q.Call([] {});
  });
  while (!started) std::this_thread::yield();
  // Gives the waiter time to be inside Call before Cancel is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  q.Cancel();
  waiter.join();
  EXPECT_EQ(r, cMainThreadQueue::Result::Cancelled);
  // Once cancelled, a new call returns Cancelled at once.
  EXPECT_EQ(q.Call([] {}), cMainThreadQueue::Result::Cancelled);
}
