#include "scenes/scene_manager.h"

#include <exception>
#include <new>

#include "scenes/main_thread_queue.h"
#include "scenes/placeholder_scene.h"
#include "base/report.h"
#include "graphics/video_output.h"
#include "platform/platform.h"
#include "sound/mixer.h"
#include "sound/sound_system.h"

namespace {
cScene* g_CurrentStage = nullptr;
}

cScene* CurrentStage() { return g_CurrentStage; }

cSceneManager::cSceneManager(IPlatform& platform, IVideoOutput& video, cMainThreadQueue& mainThread)
    : m_Platform(platform), m_Video(video), m_MainThread(mainThread), m_Frame(kScreenWidth * kScreenHeight, 0) {}

cSceneManager::~cSceneManager() {
  for (auto& scene : m_pScenes) scene.reset();
  g_CurrentStage = nullptr;
}

void cSceneManager::SetSceneFactory(int type, SceneFactory factory) {
  if (type >= 0 && type < SCENE_COUNT) m_Factories[static_cast<size_t>(type)] = std::move(factory);
}

void cSceneManager::SwitchScene(int type) {
  for (int i = 0; i < SCENE_COUNT; ++i) {
    cScene* scene = m_pScenes[static_cast<size_t>(i)].get();
    if (!scene || (i == type && !scene->m_bLeft)) continue;
    if (i == SCENE_STAGE) g_CurrentStage = nullptr;
    m_pScenes[static_cast<size_t>(i)].reset();
  }
  if (type < 0 || type >= SCENE_COUNT) return;
  auto& slot = m_pScenes[static_cast<size_t>(type)];
  if (slot) return;
  try {
    const SceneFactory& factory = m_Factories[static_cast<size_t>(type)];
    slot = factory ? factory(*this, type) : std::make_unique<cPlaceholderScene>(*this, type);
  } catch (const std::bad_alloc&) {
    OutOfMemoryExit();
    return;
  }
  if (type == SCENE_STAGE) g_CurrentStage = slot.get();
}

void cSceneManager::WaitFrameTime() {
  if (m_Video.IsDirect3D()) return;
  // Fast-forward paces by fractions of a millisecond: the whole-millisecond step of the
  // game's own pacing would be far off at x3 (333 -> 3 ms) and none at all from x17 up.
  // The fractional pacer is free here (the Direct3D one paces in Present).
  if (m_nPacedMultiplier > 1) {
    m_PacerD3D.Wait(
        PacedRate(), [this] { return m_Platform.NowMs(); }, [this](uint32_t ms) { m_Platform.SleepMs(ms); });
    return;
  }
  m_PacerDD.Wait(
      PacedRate(), [this] { return m_Platform.NowMs(); }, [this](uint32_t ms) { m_Platform.SleepMs(ms); });
}

bool cSceneManager::RestoreLostSurfaces() { return m_Video.RestoreLostSurfaces(); }

void cSceneManager::PollInput() {
  if (m_InputPoller) m_InputPoller();
}

void cSceneManager::Present() {
  m_Video.ComposeFrame(m_Frame.data());
  // With vertical sync the original let the flip wait; where the platform's present
  // does not wait, the loop keeps the pace itself so the game never runs fast.
  // Fast-forward never waits for a vertical blank: it paces itself at its own rate.
  if (m_Video.IsDirect3D() &&
      (!m_Video.VSync() || !m_Platform.PresentWaitsForVBlank() || m_nPacedMultiplier > 1)) {
    m_PacerD3D.Wait(
        PacedRate(), [this] { return m_Platform.NowMs(); }, [this](uint32_t ms) { m_Platform.SleepMs(ms); });
  }
  // Fast-forward shows one frame in `multiplier`: the screen cannot show more, and the
  // trip to the main thread is the frame's dearest part.
  if (m_nPacedMultiplier > 1 && (m_nFrames.load(std::memory_order_relaxed) + 1) % m_nPacedMultiplier != 0) {
    ++m_nSkippedPresents;
    return;
  }
  m_MainThread.Call([this] { m_Platform.Present(m_Frame.data()); });
}

void cSceneManager::ShowPauseMark() {
  m_bPauseMarked = true;
  // Two white bars, outlined in black, in the top right corner: seen on any picture.
  std::vector<uint32_t> marked = m_Frame;
  for (int y = 10; y < 40; ++y) {
    for (int x = 596; x < 630; ++x) {
      const bool bar = y >= 12 && y < 38 && ((x >= 600 && x < 609) || (x >= 617 && x < 626));
      const bool edge = (x >= 598 && x < 611) || (x >= 615 && x < 628);
      if (bar) marked[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)] = 0xFFFFFF;
      else if (edge) marked[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)] = 0x000000;
    }
  }
  m_MainThread.Call([this, &marked] { m_Platform.Present(marked.data()); });
}

void cSceneManager::ApplySoundHold(bool paused) {
  cSoundSystem* sound = GameSound();
  cMixer* mixer = sound ? sound->Mixer() : nullptr;
  if (!mixer) return;
  // Paused, the sound stands still with the game; fast, it is muted (sped-up effects
  // and music running at their own pace would not match what is seen).
  mixer->SetOutput(paused ? cMixer::kOutputFrozen
                          : m_nPacedMultiplier > 1 ? cMixer::kOutputMuted : cMixer::kOutputNormal);
}

bool cSceneManager::Frame() {
  // The player's pause holds everything but the window: no input is read and no time
  // passes for the game. A frame step runs one whole frame, as at speed.
  if (!m_Pacing.TakeFrame()) {
    ApplySoundHold(true);
    if (!m_bPauseMarked) ShowPauseMark();
    m_Platform.SleepMs(1);
    return true;
  }
  m_bPauseMarked = false;
  const int multiplier = m_Pacing.Multiplier();
  if (multiplier != m_nPacedMultiplier) {
    // A new pace starts from now rather than catching up with the old one.
    m_nPacedMultiplier = multiplier;
    m_PacerDD.Reset();
    m_PacerD3D.Reset();
  }
  ApplySoundHold(false);
  WaitFrameTime();
  uint32_t start = m_Platform.NowMs();
  if (!m_Video.IsDirect3D() && !RestoreLostSurfaces()) return false;
  PollInput();
  try {
    SwitchScene(m_nScene);
  } catch (const std::exception& e) {
    DebugLogAndClose(e.what());
    WriteReportText(e.what());
  }
  if (m_nScene >= 0 && m_nScene < SCENE_COUNT) {
    if (cScene* scene = m_pScenes[static_cast<size_t>(m_nScene)].get()) scene->Frame();
  }
  uint32_t now = m_Platform.NowMs();
  m_FpsCounter.Count(now);
  uint32_t frameMs = now - start;
  if (m_pScenes[SCENE_STAGE] && m_StageFpsSink) m_StageFpsSink(m_FpsCounter.Figure());
  if (m_nShowFps != 0) {
    m_FrameRing.Add(frameMs);
    m_nAvgFrameMs = m_FrameRing.Average();
    m_Video.DrawFps(m_FpsCounter.Figure(), m_nAvgFrameMs, m_nShowFps);
  }
  Present();
  // The frame's sound requests reach the mixer together.
  if (cSoundSystem* sound = GameSound()) sound->EndFrame();
  ++m_nFrames;
  return true;
}

int GameLoop(cSceneManager& manager, const std::atomic<bool>& quit, const std::atomic<bool>& active) {
  for (;;) {
    if (quit.load()) {
      DebugLog("GameLoop WM_QUIT!");
      return 1;
    }
    if (!active.load()) {
      manager.Platform().SleepMs(1);
      continue;
    }
    if (!manager.Frame()) {
      PostCloseRequest();
      return 1;
    }
  }
}
