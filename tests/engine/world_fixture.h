#pragma once
// Tiny stages made in code for the engine's scenario tests, and hooks that stand in for
// the flows: a mover sets a character's velocity where a movement command would.
#include <functional>
#include <string>
#include <vector>

#include "engine/stage_world.h"

namespace stage_test {

struct Stage {
  sStageDesc d;
  explicit Stage(int w = 20, int h = 15, int level = 1, double gravity = 1.0) {
    d.width = w;
    d.height = h;
    d.widthDots = w * 32;
    d.heightDots = h * 32;
    d.hitLevel = level;
    d.gravity = gravity;
  }
  Stage& Block(int x, int y, int solid = 1, int effect = 0, int value = 0) {
    sBlockInfo b;
    b.m_nX = x;
    b.m_nY = y;
    b.m_nGraphic = 1;
    b.m_nSolid = solid;
    b.m_nEffect = effect;
    b.m_nEffectValue = value;
    b.defIndex = static_cast<int>(d.blocks.size());
    d.blocks.push_back(b);
    return *this;
  }
  Stage& Row(int y, int x0, int x1, int solid = 1) {
    for (int x = x0; x <= x1; ++x) Block(x, y, solid);
    return *this;
  }
  Stage& Column(int x, int y0, int y1, int solid = 1) {
    for (int y = y0; y <= y1; ++y) Block(x, y, solid);
    return *this;
  }
  sCharaInfo& Player(int x, int y) {
    sCharaInfo c;
    c.m_nX = x;
    c.m_nY = y;
    c.m_nSide = 0;
    c.m_nGraphic = 1;
    c.m_nFaction = 0;
    c.defIndex = static_cast<int>(d.charas.size());
    d.charas.push_back(c);
    return d.charas.back();
  }
  sCharaInfo& Com(int x, int y) {
    sCharaInfo c;
    c.m_nX = x;
    c.m_nY = y;
    c.m_nSide = 1;
    c.m_nGraphic = 1;
    c.m_nFaction = 1;
    c.m_nActivation = 3;
    c.defIndex = static_cast<int>(d.charas.size());
    d.charas.push_back(c);
    return d.charas.back();
  }
  // A computer character others stand on and are stopped by, kept up without gravity.
  sCharaInfo& FlyingBlockChara(int x, int y) {
    sCharaInfo& c = Com(x, y);
    c.m_nBlockChara = 1;
    c.m_nFlying = 1;
    return c;
  }
};

class Hooks : public IStageHooks {
 public:
  std::function<void(cStageWorld&, cChara&)> mover;
  std::vector<std::pair<int, int>> triggers;  // (character id, trigger)
  std::vector<int> sounds;
  bool recordTriggers = false;
  void RaiseTrigger(cStageWorld&, cChara& c, int trigger, cChara*) override {
    if (recordTriggers) triggers.emplace_back(c.m_nId, trigger);
  }
  bool Behaviour(cStageWorld& w, cChara& c) override {
    if (mover) mover(w, c);
    return false;
  }
  void PlaySound(cStageWorld&, int n) override { sounds.push_back(n); }
  bool Heard(int n) const {
    for (int s : sounds)
      if (s == n) return true;
    return false;
  }
};

// A world set up from a stage, with the hooks above.
struct World {
  Hooks hooks;
  cStageWorld w;
  explicit World(const Stage& s) {
    w.SetHooks(&hooks);
    ok = w.SetStage(s.d);
  }
  bool ok = false;
  int Frames(int n, uint16_t dir = 0) {
    int r = 0;
    for (int i = 0; i < n && r == 0; ++i) r = w.PlayFrame(sFrameInput{dir, 0, false});
    return r;
  }
  cPlayerChara& P() { return *w.Player(); }
};

}  // namespace stage_test
