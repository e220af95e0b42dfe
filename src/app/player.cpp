#include "app/player.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/main_thread_queue.h"
#include "app/random.h"
#include "app/scene_manager.h"
#include "diag/report.h"
#include "diag/system_report.h"
#include "graphics/video_output.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {
int RunHeadless(cSceneManager& manager, const PlayerOptions& o) {
  while (!CloseRequested()) {
    if (o.frames >= 0 && static_cast<int64_t>(manager.FrameCount()) >= o.frames) break;
    if (!manager.Frame()) {
      PostCloseRequest();
      break;
    }
  }
  return 0;
}

int RunWindowed(IPlatform& platform, cSceneManager& manager, cMainThreadQueue& queue, const PlayerOptions& o) {
  std::atomic<bool> quit{false};
  std::atomic<bool> active{true};
  std::thread game([&] { GameLoop(manager, quit, active); });
  std::vector<PlatformEvent> events;
  while (!quit.load()) {
    events.clear();
    platform.PumpEvents(events);
    for (const PlatformEvent& e : events) {
      if (e.type == PlatformEvent::Quit) PostCloseRequest();
      if (e.type == PlatformEvent::FocusLost) active.store(false);
      if (e.type == PlatformEvent::FocusGained) active.store(true);
    }
    if (o.frames >= 0 && static_cast<int64_t>(manager.FrameCount()) >= o.frames) PostCloseRequest();
    if (CloseRequested()) {
      quit.store(true);
      // Nobody may wait for the main thread once it stops serving.
      queue.Cancel();
      break;
    }
    queue.WaitAndServe(4);
  }
  game.join();
  return 0;
}
}  // namespace

int RunPlayer(const PlayerOptions& o) {
  std::error_code ec;
  if (!fs::is_directory(o.projectDir, ec)) {
    std::fprintf(stderr, "vessorin: project folder not found: %s\n", o.projectDir.c_str());
    return 2;
  }
  if (!InitReport(o.projectDir)) {
    std::fprintf(stderr, "vessorin: cannot create %s in %s\n", kReportFileName, o.projectDir.c_str());
    return 2;
  }
  SetDebugLog(false);
  WriteReport("App : ver %s", kAppVersion);
  ReportSystem();

  std::unique_ptr<IPlatform> platform;
  bool headless = o.headless || !DisplayAvailable();
  if (!headless) {
    platform = CreateSdlPlatform();
    if (!platform) {
      std::fprintf(stderr, "vessorin: no window could be opened; running headless\n");
      headless = true;
    }
  }
  if (headless) platform = std::make_unique<cHeadlessPlatform>();
  SetCurrentPlatform(platform.get());
  WindowOptions wo;
  if (!platform->OpenWindow(wo)) {
    std::fprintf(stderr, "vessorin: the window could not be opened\n");
    SetCurrentPlatform(nullptr);
    return 1;
  }
  GameRandom().Seed(o.seed);
  cBlankVideoOutput video(false);
  ReportDisplay(true, 32, platform->VideoDriverName(), "DirectDraw");
  cMainThreadQueue queue(headless);
  int rc = 0;
  {
    cSceneManager manager(*platform, video, queue);
    manager.m_nFrameRate = FRAME_RATE;
    manager.m_nFadeSpeed = 10;
    rc = headless ? RunHeadless(manager, o) : RunWindowed(*platform, manager, queue, o);
  }
  platform->CloseWindow();
  SetCurrentPlatform(nullptr);
  return rc;
}
