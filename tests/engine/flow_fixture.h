/*
 * Builds a small running stage for flow tests and drives it frame by frame. World fills a stage
 * description (a solid floor from the constructor, characters from Add), keeps each character's
 * flows keyed by its placement index, and Start creates the Engine with a lookup over that map,
 * hooks it into the world and loads the stage. Characters must be added before Start, since
 * SetStage reads the description then. Frame feeds one frame of input, and the Engine subclass
 * records each command that reaches OtherCommand.
 */
#pragma once
// A running stage with flows: a floor, the player and computer characters, each with
// the flows the test gives it.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/flow_runtime.h"
#include "authoring/stage_builder.h"
#include "engine/stage_world.h"

namespace flow_test {

// Builds a step that matches while every listed position is held, for any hold length; each
// position indexes m_Keys directly.
inline cKeyStep KeyHeld(std::initializer_list<int> positions) {
  cKeyStep s;
  s.m_nAnyHold = 1;
  for (int p : positions) s.m_Keys[static_cast<size_t>(p)] = 1;
  return s;
}



// The trigger is narrowed to int8_t, so values outside -128..127 wrap.
inline cFlow FlowOn(int trigger, std::vector<cFlowCmd> cmds) {
  cFlow f;
  f.m_nTrigger = static_cast<int8_t>(trigger);
  f.m_Cmds = std::move(cmds);
  return f;
}


// The engine with counters in place of the executors that come later.
class Engine : public cFlowEngine {
 public:
  using cFlowEngine::cFlowEngine;
  std::vector<std::pair<int, int>> others;  // (character id, type)
  std::function<void(cStageWorld&, cChara&, const cFlowCmd&)> onOther;
  // Records before calling back, so the callback already sees this entry in others; always returns
  // 0.
  int OtherCommand(cStageWorld& w, cChara& c, cFlowRun&, cCmdRun&, const cFlowCmd& cmd) override {
    others.emplace_back(c.m_nId, cmd.m_nType);
    if (onOther) onOther(w, c, cmd);
    return 0;
  }
};

struct World {
  sStageDesc d;
  std::map<int, std::vector<cFlow>> flows;  // by placed-character index
  cStageWorld w;
  std::unique_ptr<Engine> e;

  // Floor on row 14 of 15, one solid block per column; at 32 dots a cell the default 40 columns
  // give 1280 by 480 dots.
  explicit World(int level = 1, int width = 40) {
    d.width = width;
    d.height = 15;
    d.widthDots = width * 32;
    d.heightDots = 15 * 32;
    d.hitLevel = level;
    d.gravity = 1.0;
    for (int x = 0; x < width; ++x) {
      sBlockInfo b;
      b.m_nX = x;
      b.m_nY = 14;
      b.m_nGraphic = 1;
      b.m_nSolid = 1;
      b.defIndex = x;
      d.blocks.push_back(b);
    }
  }
  // Side 0 gets faction 0 and every other side faction 1; the returned index is both the position
  // in d.charas and the key into flows.
  int Add(int x, int y, int side, std::vector<cFlow> f = {}) {
    sCharaInfo c;
    c.m_nX = x;
    c.m_nY = y;
    c.m_nSide = side;
    c.m_nGraphic = 1;
    c.m_nFaction = side == 0 ? 0 : 1;
    c.m_nActivation = 3;
    c.defIndex = static_cast<int>(d.charas.size());
    d.charas.push_back(c);
    flows[c.defIndex] = std::move(f);
    return c.defIndex;
  }
  bool Start() {
    // The lookup captures this, so the World must stay in place after Start; characters without an
    // entry get nullptr.
    e = std::make_unique<Engine>([this](const cChara& c) -> const std::vector<cFlow>* {
      auto it = flows.find(c.m_Info.defIndex);
      return it == flows.end() ? nullptr : &it->second;
    });
    // Hooks go in before SetStage so the engine is already in place while the stage is set up.
    w.SetHooks(e.get());
    return w.SetStage(d);
  }
  cChara& Player() { return *w.Player(); }
  cChara& Com(size_t i) { return *w.m_Charas[i]; }
  int Frame(uint16_t dir = 0, uint16_t buttons = 0) {
    sFrameInput in;
    in.dir = dir;
    in.buttons = buttons;
    return w.PlayFrame(in);
  }
  // Goes through e, so only valid after Start.
  cCharaFlows& Flows(cChara& c) { return e->FlowsOf(w, c); }
};

}  // namespace flow_test
