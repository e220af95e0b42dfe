/*
 * Sets up a fixed three-character stage and runs code texts against it through the flow engine.
 * The private sImpl owns the engine and the world, and the engine is installed as the world's
 * hooks before the stage is set. Run compiles each text with the first listed character as `self`
 * and collects the trace. Set turns NAME=VALUE into such a run, except for lives.
 */
#include "tool/code_scratch.h"

#include <cstdlib>

#include "base/random.h"
#include "base/text_codec.h"
#include "engine/expression.h"
#include "engine/flow_runtime.h"
#include "engine/stage_world.h"

struct cCodeScratch::sImpl {
  cFlowEngine engine;
  cStageWorld world;
};

cCodeScratch::cCodeScratch() : m_p(std::make_unique<sImpl>()) {
  sStageDesc d;
  d.width = 20;
  d.height = 15;
  d.widthDots = 20 * 32;
  d.heightDots = 15 * 32;
  d.stageVarCount = 10;
  d.timeLimitOn = 1;
  d.timeLimit = 300;
  for (int x = 0; x < d.width; ++x) {
    sBlockInfo b;
    b.m_nX = x;
    b.m_nY = 14;
    b.m_nGraphic = 1;
    b.defIndex = x;
    d.blocks.push_back(b);
  }
  auto add = [&](int x, int side) {
    sCharaInfo c;
    c.m_nX = x;
    c.m_nY = 12;
    c.m_nSide = side;
    c.m_nGraphic = 1;
    c.m_nFaction = side == 0 ? 0 : 1;
    c.m_nMaxLife = 300;
    c.m_nMaxGauge = 100;
    c.m_nActivation = 3;
    c.defIndex = static_cast<int>(d.charas.size());
    d.charas.push_back(c);
  };
  add(3, 0);
  add(6, 1);
  add(9, 1);
  m_p->world.SetHooks(&m_p->engine);
  m_p->world.SetStage(d);
  // Gives the player and both listed characters 50 SP after the stage has created them.
  for (cChara* c : {static_cast<cChara*>(m_p->world.Player()), &Runner(), &Target()}) c->m_nSp = 50;
  // The second listed character goes into the runner's target slot index 0.
  m_p->engine.SetTargetSlot(m_p->world, Runner(), 0, &Target());
}

// Detaches the engine from the world before sImpl and its members are destroyed.
cCodeScratch::~cCodeScratch() { m_p->world.SetHooks(nullptr); }

cStageWorld& cCodeScratch::World() { return m_p->world; }
cFlowEngine& cCodeScratch::Engine() { return m_p->engine; }
cChara& cCodeScratch::Runner() { return *m_p->world.m_Charas[0]; }
cChara& cCodeScratch::Target() { return *m_p->world.m_Charas[1]; }

bool cCodeScratch::Set(const std::string& assignment, std::string& error) {
  const size_t eq = assignment.find('=');
  // Splits at the first '=', so the value may contain more; a missing name or value is refused.
  if (eq == std::string::npos || eq == 0 || eq + 1 == assignment.size()) {
    error = "--set wants NAME=VALUE, not \"" + assignment + "\"";
    return false;
  }
  const std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  if (name == "lives") {
    // Non-numeric text gives 0 through atoi.
    m_p->engine.m_nLives = std::atoi(value.c_str());
    return true;
  }
  // "my.hp=10" runs as "my.hp = 10"; a failure's error carries each trace line.
  sResult r = Run(name + " = " + value, false);
  if (!r.ok) {
    error = "--set " + assignment + " could not be done";
    for (const std::string& line : r.trace) error += "\n  " + line;
    return false;
  }
  return true;
}

cCodeScratch::sResult cCodeScratch::Run(const std::string& utf8Code, bool compat) {
  sResult r;
  // The code is converted to Shift-JIS before compiling.
  cCodeProgram program(Utf8ToSjis(utf8Code));
  sCodeContext ctx;
  ctx.world = &m_p->world;
  ctx.engine = &m_p->engine;
  ctx.self = &Runner();
  ctx.compat = compat;
  ctx.trace = &r.trace;
  r.value = EvaluateCode(program, ctx, r.ok);
  return r;
}
