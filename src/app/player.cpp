#include "app/player.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <thread>

#include "app/main_thread_queue.h"
#include "app/random.h"
#include "app/scene_manager.h"
#include "diag/report.h"
#include "diag/system_report.h"
#include "graphics/video_output.h"
#include "input/input.h"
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
  std::thread game([&] {
    try {
      GameLoop(manager, quit, active);
    } catch (const std::exception& e) {
      // A text thrown out of a frame ends the program in order, never by terminate().
      WriteReportText(e.what());
      PostCloseRequest();
    }
    queue.Wake();
  });
  std::vector<PlatformEvent> events;
  for (;;) {
    events.clear();
    platform.PumpEvents(events);
    for (const PlatformEvent& e : events) {
      switch (e.type) {
        case PlatformEvent::Quit:
          PostCloseRequest();
          break;
        case PlatformEvent::FocusLost:
          active.store(false);
          break;
        case PlatformEvent::FocusGained:
          active.store(true);
          break;
        case PlatformEvent::KeyDown:
          // The main window closes on Escape at any time; other keys are read as states.
          if (e.key == vk::Escape) PostCloseRequest();
          break;
        default:
          break;
      }
    }
    if (o.frames >= 0 && static_cast<int64_t>(manager.FrameCount()) >= o.frames) PostCloseRequest();
    if (CloseRequested()) {
      // Nobody may wait for the main thread once it stops serving: the game thread's
      // pending request comes back "cancelled", it sees the quit flag between frames
      // and ends by itself.
      quit.store(true);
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

  WindowOptions wo;
  wo.fullscreen = o.fullscreen;
  wo.integerScale = o.integerScale;
  std::unique_ptr<IPlatform> platform;
  bool headless = o.headless || !DisplayAvailable();
  if (!headless) {
    platform = CreateSdlPlatform();
    if (platform && !platform->OpenWindow(wo)) platform.reset();
    if (!platform) {
      std::fprintf(stderr, "vessorin: no window could be opened; running headless\n");
      WriteReport("no window could be opened; running headless");
      headless = true;
    }
  }
  if (headless) {
    platform = std::make_unique<cHeadlessPlatform>();
    platform->OpenWindow(wo);
  }
  SetCurrentPlatform(platform.get());
  GameRandom().Seed(o.seed);
  cBlankVideoOutput video(false);
  ReportDisplay(!platform->IsFullscreen(), 32, platform->VideoDriverName(), "DirectDraw");
  cMainThreadQueue queue(headless);
  int rc = 0;
  {
    cSceneManager manager(*platform, video, queue);
    manager.m_nFrameRate = FRAME_RATE;
    manager.m_nFadeSpeed = 10;
    // Player 1's record is polled every frame; menu scenes then filter it (the latch
    // with their button mask, then the auto-repeat).
    InitInput(GameInput(), o.projectDir);
    IPlatform& devices = *platform;
    manager.SetInputPoller([&devices] { PollInput(PlayerInput(0), GameInput().config, devices); });
    manager.SetMenuInputStep([](int buttonMask) {
      cInput& in = PlayerInput(0);
      ApplyButtonLatch(in, buttonMask);
      ApplyMenuRepeat(in);
    });
    rc = headless ? RunHeadless(manager, o) : RunWindowed(*platform, manager, queue, o);
  }
  platform->CloseWindow();
  SetCurrentPlatform(nullptr);
  return rc;
}
