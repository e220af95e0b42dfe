#pragma once
// Animation sequences: which picture pattern an object shows, and for how long.
#include <cstddef>
#include <cstdint>
#include <vector>

// Values of the last step of an animation.
enum : int32_t {
  ANIM_HOLD = -1,   // stay on the previous step
  ANIM_LOOP = -2,   // back to step 0
  ANIM_JUMP = -3,   // start animation number `frames`
  ANIM_END = -4,    // the animation has ended; the owner stops ticking it
};

struct ANIMSTEP {
  int32_t value = 0;   // pattern number or control code
  int32_t frames = 0;  // updates the step lasts; for ANIM_JUMP the next animation
  int32_t lock = 0;    // 1: the animation cannot be interrupted on this step
};

class cAnim {
 public:
  // Copies each definition up to and including its first step with a negative value.
  // Every definition is a flat list of (value, frames, lock) triples; the lock is the
  // low byte of the third value. A definition that never ends gets a held last
  // picture, so a tick never runs off its end.
  void AnimSetup(const std::vector<std::vector<int32_t>>& definitions);
  void AnimSetup(const std::vector<std::vector<ANIMSTEP>>& animations);
  bool AnimStart(int animation, bool force);
  bool AnimChange(int animation, bool force);
  int32_t AnimTick();
  int32_t AnimValue() const;
  // Puts the update counter of the current step (a playback that starts part-way in).
  void AnimSetCounter(int counter) { m_nCount = counter; }

  int Current() const { return m_nAnim; }
  int Step() const { return m_nStep; }
  int Counter() const { return m_nCount; }
  size_t Count() const { return m_Anims.size(); }

 private:
  ANIMSTEP& CurrentStep();
  const ANIMSTEP& CurrentStep() const { return const_cast<cAnim*>(this)->CurrentStep(); }

  std::vector<std::vector<ANIMSTEP>> m_Anims;
  int m_nAnim = 0;
  int m_nStep = 0;
  int m_nCount = 0;
};
