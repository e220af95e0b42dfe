#pragma once
// The single frame-and-scene manager. A scene never calls another: it writes the
// number of the next scene here and leaves; the manager deletes the old scene and
// creates the new one at the start of the next frame.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "scenes/frame_pacing.h"
#include "scenes/player_pacing.h"
#include "scenes/scene.h"

class IPlatform;
class IVideoOutput;
class cMainThreadQueue;

using SceneFactory = std::function<std::unique_ptr<cScene>(cSceneManager&, int sceneNumber)>;

class cSceneManager {
 public:
  cSceneManager(IPlatform& platform, IVideoOutput& video, cMainThreadQueue& mainThread);
  ~cSceneManager();

  // Scene objects; each null while that scene does not exist.
  std::array<std::unique_ptr<cScene>, SCENE_COUNT> m_pScenes;
  int m_nScene = SCENE_TITLE;
  int m_nNextScene = SCENE_TITLE;
  int m_nPrevScene = SCENE_TITLE;
  int m_nPlayMode = PLAY_NEW;
  int m_nModeIndex = 0;
  int m_bRankingOn = 0;
  int m_nChallengeCursor = 0;
  int m_nChallengeScroll = 0;
  int m_nFrameRate = FRAME_RATE;
  int m_nFadeSpeed = 10;
  int m_nCurrentMusic = 0;
  uint32_t m_nAvgFrameMs = 0;
  int m_nShowFps = 0;  // the ShowFps setting

  // One frame; false only when lost surfaces cannot be restored.
  bool Frame();
  void SwitchScene(int type);
  void WaitFrameTime();
  bool RestoreLostSurfaces();
  void PollInput();
  void Present();

  // Who builds each scene. Scenes not yet provided run as placeholders.
  void SetSceneFactory(int type, SceneFactory factory);
  // Called every frame to fill player 1's input record.
  void SetInputPoller(std::function<void()> poller) { m_InputPoller = std::move(poller); }
  // Menu scenes' input step: auto-repeat and the button latch with the scene's mask.
  void SetMenuInputStep(std::function<void(int)> step) { m_MenuInputStep = std::move(step); }
  void ApplyMenuInput(int buttonMask) {
    if (m_MenuInputStep) m_MenuInputStep(buttonMask);
  }
  // Called with the frame-rate figure while a stage-play scene exists.
  void SetStageFpsSink(std::function<void(int)> sink) { m_StageFpsSink = std::move(sink); }

  // Fast-forward, pause and frame advance: keys go in from the main thread.
  cPlayerPacing& Pacing() { return m_Pacing; }
  // Frames that ran but were not handed to the platform (fast-forward).
  uint64_t SkippedPresents() const { return m_nSkippedPresents.load(std::memory_order_relaxed); }

  cScene* CurrentStageScene() const { return m_pScenes[SCENE_STAGE].get(); }
  int FrameRateFigure() const { return m_FpsCounter.Figure(); }
  // Frames run so far; the main thread may read it while the game thread runs.
  uint64_t FrameCount() const { return m_nFrames.load(std::memory_order_relaxed); }
  IPlatform& Platform() { return m_Platform; }
  IVideoOutput& Video() { return m_Video; }
  cMainThreadQueue& MainThread() { return m_MainThread; }
  // The last picture handed to the platform (0x00RRGGBB).
  const std::vector<uint32_t>& FramePixels() const { return m_Frame; }

 private:
  IPlatform& m_Platform;
  IVideoOutput& m_Video;
  cMainThreadQueue& m_MainThread;
  std::array<SceneFactory, SCENE_COUNT> m_Factories;
  std::function<void()> m_InputPoller;
  std::function<void(int)> m_MenuInputStep;
  std::function<void(int)> m_StageFpsSink;
  cFramePacerDD m_PacerDD;
  cFramePacerD3D m_PacerD3D;
  cFrameRateCounter m_FpsCounter;
  cFrameTimeRing m_FrameRing;
  std::vector<uint32_t> m_Frame;
  std::atomic<uint64_t> m_nFrames{0};
  cPlayerPacing m_Pacing;
  int m_nPacedMultiplier = 1;
  std::atomic<uint64_t> m_nSkippedPresents{0};
  // The paced rate: the game's own, times the fast-forward multiplier.
  int PacedRate() const { return m_nFrameRate * m_nPacedMultiplier; }
  void ApplySoundHold(bool paused);
  // Shows the last picture with a pause mark (the game's own picture stays as it is).
  void ShowPauseMark();
  bool m_bPauseMarked = false;
};

// The process-wide current stage: published while a stage-play scene exists.
cScene* CurrentStage();

// Thread body of the game thread: frames until a quit request, or until a frame fails
// (then a close request is posted). `active` is the application-active flag written by
// the main thread. Returns 1.
int GameLoop(cSceneManager& manager, const std::atomic<bool>& quit, const std::atomic<bool>& active);
