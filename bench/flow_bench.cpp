// Frames per second of a stage whose characters all run flows: the always-trigger is
// offered to every flow of every character in every sub-step.
#include <benchmark/benchmark.h>

#include <map>

#include "engine/flow_runtime.h"
#include "authoring/stage_builder.h"
#include "engine/stage_world.h"

namespace {

constexpr int kCharas = 1000;



// Three flows: walk right while right is held and a character variable is 0, walk
// left while left is held, and a wait while a common variable is small and button 1
// is not pressed.
std::vector<cFlow> CrowdFlows() {
  std::vector<cFlow> flows(3);
  for (auto& f : flows) f.m_nKeyRepeat = 1;
  cKeyStep right;
  right.m_nAnyHold = 1;
  right.m_Keys[2] = 1;
  flows[0].m_KeySteps = {right};
  flows[0].m_Conds = {VarCond(3, 0, 0, 0)};
  flows[0].m_Cmds = {MoveCmd(3, 5, 2)};
  cKeyStep left = right;
  left.m_Keys[2] = 0;
  left.m_Keys[1] = 1;
  flows[1].m_KeySteps = {left};
  flows[1].m_Conds = {VarCond(1, 5, 5, 10)};
  flows[1].m_Cmds = {MoveCmd(2, 5, 2)};
  cKeyStep noButton;
  noButton.m_Keys[11] = 2;
  flows[2].m_KeySteps = {noButton};
  flows[2].m_Conds = {VarCond(1, 5, 5, 10), VarCond(2, 0, 2, 0)};
  flows[2].m_nCondMode = 0;
  cFlowCmd wait;
  wait.m_nType = 1;
  wait.m_nTimeBase = 3;
  flows[2].m_Cmds = {wait};
  return flows;
}

sStageDesc CrowdStage() {
  sStageDesc d;
  d.width = 220;
  d.height = 15;
  d.widthDots = d.width * 32;
  d.heightDots = d.height * 32;
  d.hitLevel = 10;
  d.stageVarCount = 4;
  for (int x = 0; x < d.width; ++x) {
    sBlockInfo b;
    b.m_nX = x;
    b.m_nY = 14;
    b.m_nGraphic = 1;
    b.m_nSolid = 1;
    b.defIndex = x;
    d.blocks.push_back(b);
  }
  auto add = [&](int x, int y, int side) {
    sCharaInfo c;
    c.m_nX = x;
    c.m_nY = y;
    c.m_nSide = side;
    c.m_nGraphic = 1;
    c.m_nFaction = side == 0 ? 0 : 1;
    c.m_nActivation = 3;
    c.m_nKeepMoving = 1;
    c.defIndex = static_cast<int>(d.charas.size());
    d.charas.push_back(c);
  };
  add(5, 12, 0);
  for (int i = 0; i < kCharas; ++i) add(10 + i % 200, 13 - (i / 200) % 4, 1);
  return d;
}

void BM_StageFrameFlows(benchmark::State& state) {
  static const sStageDesc desc = CrowdStage();
  static const std::vector<cFlow> flows = CrowdFlows();
  cFlowEngine engine([](const cChara&) { return &flows; });
  cStageWorld w;
  w.SetHooks(&engine);
  w.SetStage(desc);
  sFrameInput in;
  for (int i = 0; i < 60; ++i) w.PlayFrame(in);
  int64_t frames = 0;
  for (auto _ : state) {
    // Right for a second, then left for a second.
    in.dir = (frames / 60) % 2 ? 1 : 2;
    w.PlayFrame(in);
    ++frames;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["xRealTime"] =
      benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
  state.counters["charas"] = static_cast<double>(w.m_Charas.size());
  state.counters["ticks/frame"] = frames ? static_cast<double>(engine.m_nCmdTicks) / static_cast<double>(frames) : 0;
}

// Every character runs a code command of fourteen operators on every update (the
// command lasts ten seconds and starts again when it ends). Its reference,
// BM_StageFrame/code_empty, runs the same stage with an empty text: the difference is
// the code's own cost.
void RunCodeFrames(benchmark::State& state, const char* text) {
  static const sStageDesc desc = CrowdStage();
  const std::vector<cFlow> flows = [text] {
    cFlowCmd code = CodeCmd(text);
    code.m_nTimeBase = 100;
    cFlow f;
    f.m_Cmds = {code};
    return std::vector<cFlow>{f};
  }();
  cFlowEngine engine([&flows](const cChara&) { return &flows; });
  cStageWorld w;
  w.SetHooks(&engine);
  w.SetStage(desc);
  sFrameInput in;
  for (int i = 0; i < 60; ++i) w.PlayFrame(in);
  const int64_t ticksBefore = engine.m_nCmdTicks;
  int64_t frames = 0;
  for (auto _ : state) {
    w.PlayFrame(in);
    ++frames;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["xRealTime"] =
      benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
  state.counters["codes/frame"] =
      frames ? static_cast<double>(engine.m_nCmdTicks - ticksBefore) / static_cast<double>(frames) : 0;
  w.SetHooks(nullptr);
}
void BM_StageFrameCode(benchmark::State& state) {
  RunCodeFrames(state, "v1 = v1 + 1 v2 = v1 * 3 - v2 / 2 + hp % 7 C3 = C3 + my.v1 - v2 * 2 S1 = S1 + 1");
}
void BM_StageFrameCodeEmpty(benchmark::State& state) { RunCodeFrames(state, ""); }

}  // namespace

BENCHMARK(BM_StageFrameCode)->Name("BM_StageFrame/code")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageFrameCodeEmpty)->Name("BM_StageFrame/code_empty")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageFrameFlows)->Name("BM_StageFrame/flows")->Unit(benchmark::kMillisecond);
