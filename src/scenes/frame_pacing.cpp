/*
 * Paces frames and keeps frame-rate figures, always reading time from the clock the caller passes
 * in. Each pacer sleeps in 1 ms steps until the frame may start. The DirectDraw pacer waits for
 * one next-start tick. The Direct3D pacer waits for a fractional due time inside a window of
 * `frameRate` frames. The counter and the ring only record, and each expects one call per frame.
 */
#include "scenes/frame_pacing.h"

void cFramePacerDD::Wait(int frameRate, const NowFn& now, const SleepFn& sleep) {
  if (frameRate <= 0) frameRate = 60;
  uint32_t t = now();
  if (!m_bStarted) {
    m_bStarted = true;
    m_NextStart = t;
  }
  // Compared as a signed difference so the tick counter may wrap.
  while (static_cast<int32_t>(t - m_NextStart) < 0) {
    sleep(1);
    t = now();
  }
  // Integer step: at 60 fps a frame gets 16 ms, not 16.67.
  m_NextStart = t + static_cast<uint32_t>(1000 / frameRate);
}

void cFramePacerD3D::Wait(int frameRate, const NowFn& now, const SleepFn& sleep) {
  if (frameRate <= 0) frameRate = 60;
  uint32_t t = now();
  if (!m_bStarted) {
    m_bStarted = true;
    m_WindowStart = t;
    m_nFrameInWindow = 0;
  }
  // At 60 fps frame 3 is due 50.0 ms after the window start. The fraction keeps a whole window at
  // 1000 ms.
  double due = m_nFrameInWindow * (1000.0 / frameRate);
  while (static_cast<double>(static_cast<int32_t>(t - m_WindowStart)) < due) {
    sleep(1);
    t = now();
  }
  if (++m_nFrameInWindow >= frameRate) {
    m_nFrameInWindow = 0;
    m_WindowStart = t;
  }
}

void cFrameRateCounter::Count(uint32_t now) {
  if (!m_bStarted) {
    m_bStarted = true;
    m_WindowStart = now;
  }
  // Unsigned subtraction keeps this right across a wrap of the tick counter.
  if (now - m_WindowStart > 999) {
    // The frame that closes a window counts in neither window.
    m_nFigure = m_nCount;
    m_WindowStart = now;
    m_nCount = 0;
  } else {
    ++m_nCount;
  }
}

void cFrameTimeRing::Add(uint32_t frameMs) {
  m_Ring[m_nIndex] = frameMs;
  if (++m_nIndex >= 16) {
    m_nIndex = 0;
    uint32_t sum = 0;
    for (uint32_t v : m_Ring) sum += v;
    m_nAvgFrameMs = sum >> 4;
  }
}
