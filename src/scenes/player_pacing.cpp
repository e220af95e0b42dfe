/*
 * Keeps all pacing state in atomics, so the main thread's keys and the game thread's questions
 * share it without locks. OnKey sets hold, toggle, pause and steps, while Multiplier and TakeFrame
 * read them each frame.
 */
#include "scenes/player_pacing.h"

#include <algorithm>

namespace {
int ClampMultiplier(int m) { return std::clamp(m, 1, kMaxFastMultiplier); }
}  // namespace

void cPlayerPacing::SetSettings(const sPacingSettings& s) {
  m_nHold.store(ClampMultiplier(s.holdMultiplier));
  m_nToggle.store(ClampMultiplier(s.toggleMultiplier));
}

sPacingSettings cPlayerPacing::Settings() const { return {m_nHold.load(), m_nToggle.load()}; }

bool cPlayerPacing::IsPacingKey(int k) {
  return k == kFastHoldKey || k == kFastToggleKey || k == kPauseKey || k == vk::Pause || k == kFrameStepKey;
}

// A release changes only the hold key; for any other pacing key it still returns true but does
// nothing.
bool cPlayerPacing::OnKey(int k, bool down) {
  if (k == kFastHoldKey) {
    SetHeld(down);
  } else if (!down) {
    return IsPacingKey(k);
  } else if (k == kFastToggleKey) {
    m_bToggled.store(!m_bToggled.load());
  } else if (k == kPauseKey || k == vk::Pause) {
    TogglePause();
  } else if (k == kFrameStepKey) {
    Step();
  } else {
    return false;
  }
  return true;
}

void cPlayerPacing::TogglePause() { SetPaused(!m_bPaused.load()); }

void cPlayerPacing::SetPaused(bool paused) {
  // Steps owed from before are dropped, so a pause always stands still first.
  m_nSteps.store(0);
  m_bPaused.store(paused);
}

void cPlayerPacing::Step() {
  // Steps only count while paused; at speed a step key does nothing.
  if (m_bPaused.load()) m_nSteps.fetch_add(1);
}

int cPlayerPacing::Multiplier() const {
  // Both on, with hold 3 and toggle 10, gives 10.
  int m = 1;
  if (m_bHeld.load()) m = std::max(m, m_nHold.load());
  if (m_bToggled.load()) m = std::max(m, m_nToggle.load());
  return m;
}

bool cPlayerPacing::TakeFrame() {
  if (!m_bPaused.load()) return true;
  int owed = m_nSteps.load();
  // A failed exchange reloads `owed`, so a Step racing in is not lost; each success takes exactly
  // one owed step, and at 0 the frame waits.
  while (owed > 0) {
    if (m_nSteps.compare_exchange_weak(owed, owed - 1)) return true;
  }
  return false;
}
