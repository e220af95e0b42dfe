#pragma once
// The player's own hand on the clock: fast-forward (held or toggled), a pause of the
// whole program and single frames while paused. None of it reaches the simulation:
// frames run exactly as they would, each polling its own input, only closer together
// (and not every one is shown) or not at all while paused. So a script or a replay,
// both counted in frames, gives the same run.
//
// Threads: the main thread feeds keys (OnKey); the game thread asks before each frame.
#include <atomic>
#include <cstdint>

#include "platform/platform.h"

// The keys, chosen among those nothing of the game reads (it reads F1 to F3 and the
// keys of the key configuration, which cannot take these; F12 is the screenshot).
constexpr int kFastHoldKey = vk::F5;     // held: fast-forward at the hold multiplier
constexpr int kFastToggleKey = vk::F6;   // pressed: fast-forward at the toggle multiplier, on or off
constexpr int kPauseKey = vk::F7;        // pressed: pause or go on (the Pause key does the same)
constexpr int kFrameStepKey = vk::F8;    // while paused: one frame

// The multipliers, from vessorin.ini (SetSettings; a replay scene gives its own x4 and x8 while it plays).
struct sPacingSettings {
  int holdMultiplier = 3;
  int toggleMultiplier = 10;
};
constexpr int kMaxFastMultiplier = 64;

class cPlayerPacing {
 public:
  void SetSettings(const sPacingSettings& s);
  sPacingSettings Settings() const;

  // A key went down or up (main thread). True when the key is one of the pacing keys.
  bool OnKey(int virtualKey, bool down);
  static bool IsPacingKey(int virtualKey);

  void SetHeld(bool held) { m_bHeld.store(held); }
  void TogglePause();
  void SetPaused(bool paused);
  // While paused: one more frame may run.
  void Step();

  bool Paused() const { return m_bPaused.load(); }
  // Frames per shown frame: 1 at normal speed; the larger multiplier when both hold.
  int Multiplier() const;

  // Game thread, before a frame: true when the frame may run (not paused, or a step is
  // owed, which it then takes).
  bool TakeFrame();

 private:
  std::atomic<int> m_nHold{3};
  std::atomic<int> m_nToggle{10};
  std::atomic<bool> m_bHeld{false};
  std::atomic<bool> m_bToggled{false};
  std::atomic<bool> m_bPaused{false};
  std::atomic<int> m_nSteps{0};
};
