// Frames of the stage engine per second on stages the builder makes.
#include <benchmark/benchmark.h>

#include "authoring/sample_stages.h"
#include "engine/patrol_hooks.h"
#include "engine/stage_world.h"

namespace {
void RunFrames(benchmark::State& state, const sStageDesc& desc) {
  cPatrolHooks hooks;
  cStageWorld w;
  w.SetHooks(&hooks);
  w.SetStage(desc);
  // Let the crowd settle on the floors first.
  for (int i = 0; i < 60; ++i) w.PlayFrame({});
  int64_t frames = 0;
  for (auto _ : state) {
    w.PlayFrame({});
    ++frames;
    if (w.Player() && w.Player()->m_bDead) {
      state.PauseTiming();
      w.SetStage(desc);
      state.ResumeTiming();
    }
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["charas"] = static_cast<double>(w.m_Charas.size());
}

void BM_StageFrame_demo(benchmark::State& state) {
  static const sStageDesc desc = MakeDemoStageDesc();
  RunFrames(state, desc);
}
void BM_StageFrame_heavy(benchmark::State& state) {
  static const sStageDesc desc = MakeHeavyStageDesc();
  RunFrames(state, desc);
}
}  // namespace

BENCHMARK(BM_StageFrame_demo)->Name("BM_StageFrame/demo");
BENCHMARK(BM_StageFrame_heavy)->Name("BM_StageFrame/heavy")->Unit(benchmark::kMillisecond);
