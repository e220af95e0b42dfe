/*
 * Turns animation definitions into step lists that always end in a control step, then plays one of
 * them an update at a time. AnimStart and AnimChange choose the animation, AnimTick advances it
 * and AnimValue reads the current picture without advancing.
 */
#include "base/anim.h"

#include "base/safe_at.h"

namespace {
// Cuts the list after its first negative value, so values 5, -2, 7 keep 5, -2; a list without one
// gets a HOLD step appended.
std::vector<ANIMSTEP> Terminated(std::vector<ANIMSTEP> steps) {
  for (size_t i = 0; i < steps.size(); ++i)
    if (steps[i].value < 0) {
      steps.resize(i + 1);
      return steps;
    }
  steps.push_back(ANIMSTEP{ANIM_HOLD, 0, 0});
  return steps;
}
}  // namespace

void cAnim::AnimSetup(const std::vector<std::vector<int32_t>>& definitions) {
  std::vector<std::vector<ANIMSTEP>> anims;
  anims.reserve(definitions.size());
  for (const auto& def : definitions) {
    std::vector<ANIMSTEP> steps;
    // A trailing group of fewer than three values is dropped.
    for (size_t i = 0; i + 3 <= def.size(); i += 3) {
      steps.push_back(ANIMSTEP{def[i], def[i + 1], def[i + 2] & 0xFF});
      if (def[i] < 0) break;
    }
    anims.push_back(std::move(steps));
  }
  AnimSetup(anims);
}

void cAnim::AnimSetup(const std::vector<std::vector<ANIMSTEP>>& animations) {
  m_Anims.clear();
  for (const auto& a : animations) m_Anims.push_back(Terminated(a));
  // Any set-up rewinds to step 0 of animation 0.
  m_nAnim = m_nStep = m_nCount = 0;
}

ANIMSTEP& cAnim::CurrentStep() { return SafeAt(SafeAt(m_Anims, m_nAnim), m_nStep); }

bool cAnim::AnimStart(int animation, bool force) {
  // A locked current step refuses a start that is not forced; with no animations there is nothing
  // to lock.
  if (!force && !m_Anims.empty() && CurrentStep().lock) return false;
  m_nAnim = animation;
  m_nStep = 0;
  m_nCount = 0;
  return true;
}

bool cAnim::AnimChange(int animation, bool force) {
  if (animation == m_nAnim) return true;
  return AnimStart(animation, force);
}

int32_t cAnim::AnimTick() {
  if (m_Anims.empty()) return 0;
  ++m_nCount;
  // A step of 3 frames shows for three ticks: counts 1 and 2 stay, count 3 moves on.
  if (m_nCount >= CurrentStep().frames) {
    m_nCount = 0;
    ++m_nStep;
    const ANIMSTEP& s = CurrentStep();
    if (s.value == ANIM_JUMP) {
      AnimStart(s.frames, true);
    } else if (s.value == ANIM_LOOP) {
      m_nStep = 0;
    } else if (s.value == ANIM_HOLD) {
      // Steps back onto the picture before the HOLD; the counter restarts, so the HOLD is reached
      // again after that step's frames.
      --m_nStep;
    }
  }
  return CurrentStep().value;
}

int32_t cAnim::AnimValue() const {
  if (m_Anims.empty()) return 0;
  return CurrentStep().value;
}
