#pragma once
// Frame pacing and the frame-rate figures. Each takes the clock from outside so the
// virtual clock of the headless platform makes them exact.
#include <cstdint>
#include <functional>

using NowFn = std::function<uint32_t()>;
using SleepFn = std::function<void(uint32_t)>;

// DirectDraw scheme: at the start of a frame, wait until the next allowed start, then
// allow the next one 1000 / rate (integer) ms later.
class cFramePacerDD {
 public:
  void Wait(int frameRate, const NowFn& now, const SleepFn& sleep);
  void Reset() { m_bStarted = false; }

 private:
  bool m_bStarted = false;
  uint32_t m_NextStart = 0;
};

// Direct3D scheme (vertical sync off): frames are counted in windows of `rate` frames;
// frame k of a window may be shown at window start + k * (1000.0 / rate) ms.
class cFramePacerD3D {
 public:
  void Wait(int frameRate, const NowFn& now, const SleepFn& sleep);
  void Reset() { m_bStarted = false; }

 private:
  bool m_bStarted = false;
  uint32_t m_WindowStart = 0;
  int m_nFrameInWindow = 0;
};

// Frames shown in the last completed window of more than 999 ms.
class cFrameRateCounter {
 public:
  void Count(uint32_t now);
  int Figure() const { return m_nFigure; }

 private:
  bool m_bStarted = false;
  uint32_t m_WindowStart = 0;
  int m_nCount = 0;
  int m_nFigure = 0;
};

// The 16-entry ring of frame times; the average changes once every 16 frames.
class cFrameTimeRing {
 public:
  void Add(uint32_t frameMs);
  uint32_t Average() const { return m_nAvgFrameMs; }

 private:
  uint32_t m_Ring[16] = {};
  int m_nIndex = 0;
  uint32_t m_nAvgFrameMs = 0;
};
