#pragma once
// A test stand-in for patrol flows: hooks that move characters the way simple patrol
// flows would, so the engine can be driven (and timed) without any flow records.
// Walkers turn round every few seconds; block characters sway sideways and up and down.
#include "engine/stage_world.h"

class cPatrolHooks : public IStageHooks {
 public:
  bool Behaviour(cStageWorld& w, cChara& c) override {
    if (c.IsPlayer()) return false;
    const int64_t frame = w.m_nFrame + c.m_nId * 7;
    const double S = w.m_Sub.S;
    if (c.m_bBlockChara) {
      int phase = static_cast<int>((frame / 90) % 4);
      c.m_dVx += (phase == 0 ? 1.0 : phase == 2 ? -1.0 : 0.0) / S;
      c.m_dVy = (phase == 1 ? -0.5 : phase == 3 ? 0.5 : 0.0) / S;
      return false;
    }
    c.m_nFacing = static_cast<int>((frame / 150) % 2);
    c.m_dVx += (c.m_nFacing ? 1.5 : -1.5) / S;
    return false;
  }
};
