/*
 * Sets up and moves one camera axis. Layout derives the screen size, padded map size and scroll
 * limits, then puts the position at the lower limit. AutoStep or Follow moves the position, and
 * Clamp keeps it within [lower, upper - screen], recording whether it was held.
 */
#include "engine/camera.h"

void cCameraAxis::Layout(int axis, int mapBlocks, int mapDots, bool lowerOn, int lowerBlocks, bool upperOn,
                         int upperBlocks, bool autoOn, int autoSpeed, int subSteps) {
  m_nAxis = axis;
  m_nScreen = axis == 0 ? 640 : 480;
  m_nMargin = 10;
  m_nPaddedBlocks = mapBlocks + 20;
  m_nPaddedDots = mapDots + 640;
  m_nLowest = m_nMargin * 32;
  m_nHighest = (mapBlocks + 10) * 32;
  m_bAuto = autoOn;
  // Must come after m_bAuto is set, since the step is 0 while auto is off.
  SetAutoSpeed(autoSpeed, subSteps);
  m_dLower = lowerOn ? 320.0 + static_cast<double>(lowerBlocks) * 32.0 : 320.0;
  if (upperOn) {
    m_dUpper = 320.0 + static_cast<double>(upperBlocks) * 32.0 + 32.0;
    if (m_dUpper < m_dLower) m_dUpper = m_dLower;
  } else {
    m_dUpper = m_nHighest;
  }
  m_dPos = m_dLower;
  m_bHeld = false;
}

void cCameraAxis::SetAutoSpeed(int speed, int subSteps) {
  m_nAutoSpeed = speed;
  m_nSubSteps = subSteps;
  // Example: speed 30, subSteps 3 gives 1.0 dot per sub-step; subSteps below 1 count as 1.
  m_dAutoStep = m_bAuto ? static_cast<double>(speed) * 0.1 / static_cast<double>(subSteps < 1 ? 1 : subSteps) : 0.0;
}

void cCameraAxis::Clamp() {
  m_bHeld = false;
  if (m_dPos < m_dLower) {
    m_dPos = m_dLower;
    m_bHeld = true;
  } else if (m_dPos + m_nScreen >= m_dUpper) {
    m_dPos = m_dUpper - m_nScreen;
    // When the limits are less than a screen apart, the lower limit wins.
    if (m_dPos < m_dLower) m_dPos = m_dLower;
    m_bHeld = true;
  }
}

void cCameraAxis::AutoStep() {
  if (!m_bAuto) return;
  m_dPos += m_dAutoStep;
  Clamp();
}

void cCameraAxis::Follow(double boxStart, int boxSize) {
  if (m_bAuto) return;
  // Integer halves: screen 640, box 17 puts the position 312 before boxStart.
  m_dPos = boxStart - static_cast<double>(m_nScreen / 2 - boxSize / 2);
  Clamp();
}
