#pragma once
// One axis of the stage camera: following the player or scrolling by itself, always
// inside the stage's scroll limits.

class cCameraAxis {
 public:
  // axis 0 horizontal, 1 vertical; mapBlocks is W or H, mapDots the stage's map size in
  // dots; limits in blocks with their enable flags; autoSpeed in tenths of a dot per frame.
  void Layout(int axis, int mapBlocks, int mapDots, bool lowerOn, int lowerBlocks, bool upperOn, int upperBlocks,
              bool autoOn, int autoSpeed, int subSteps);
  // Keeps the position inside the limits; sets the held flag.
  void Clamp();
  // One sub-step of auto-scrolling (nothing on an axis that follows).
  void AutoStep();
  // Centres a box of the given start and size (integer half) on this axis.
  void Follow(double boxStart, int boxSize);
  // Changes the auto-scroll speed (tenths of a dot per frame).
  void SetAutoSpeed(int speed, int subSteps);
  // Switches auto-scrolling on or off; the speed stays what it was.
  void SetAuto(bool on) {
    m_bAuto = on;
    SetAutoSpeed(m_nAutoSpeed, m_nSubSteps);
  }

  // The base velocity of synchronised objects: the step, 0 while held at a limit.
  double SyncStep() const { return m_bHeld ? 0.0 : m_dAutoStep; }
  bool AutoScrolls() const { return m_bAuto; }

  int m_nAxis = 0;
  int m_nScreen = 640;
  int m_nMargin = 10;
  int m_nPaddedBlocks = 0;
  int m_nPaddedDots = 0;
  int m_nLowest = 320;
  int m_nHighest = 0;
  double m_dLower = 320;
  double m_dUpper = 0;
  double m_dPos = 320;
  double m_dAutoStep = 0;
  // The speed as set (kept while the scroll is off) and the sub-steps it is divided by.
  int m_nAutoSpeed = 0;
  int m_nSubSteps = 1;
  bool m_bAuto = false;
  bool m_bHeld = false;
};
