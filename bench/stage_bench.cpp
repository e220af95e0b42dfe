// Frames of the stage engine per second on stages the builder makes.
#include <benchmark/benchmark.h>

#include "authoring/sample_stages.h"
#include "engine/patrol_hooks.h"
#include "engine/stage_world.h"

namespace {
// Shots that fly on for ever, spread over the stage in all eight groups: still, passing
// blocks and deletion areas, piercing, without power (nothing dies, so the crowd stays).
void AddBattleShots(cStageWorld& w, int count) {
  uint32_t r = 12345;
  auto next = [&r](uint32_t n) {
    r = r * 1103515245u + 12345u;
    return (r >> 8) % n;
  };
  const uint32_t width = static_cast<uint32_t>(w.m_Desc.width) * 32, height = static_cast<uint32_t>(w.m_Desc.height) * 32;
  for (int i = 0; i < count; ++i) {
    cShot& s = *w.AddShot();
    s.m_nFaction = i % 8;
    s.m_nSide = s.m_nFaction == 0 ? 0 : 1;
    s.m_dLeft = 320 + next(width);
    s.m_dTop = 320 + next(height);
    s.Recompute();
    s.m_bPassBlocks = true;
    s.m_bDeleteArea = false;
    s.m_bPierceChara = s.m_bPierceBlockChara = true;
  }
}

void RunFrames(benchmark::State& state, const sStageDesc& desc, int shots = 0) {
  cPatrolHooks hooks;
  cStageWorld w;
  w.SetHooks(&hooks);
  w.SetStage(desc);
  AddBattleShots(w, shots);
  // Let the crowd settle on the floors first.
  for (int i = 0; i < 60; ++i) w.PlayFrame({});
  int64_t frames = 0;
  for (auto _ : state) {
    w.PlayFrame({});
    ++frames;
    if (w.Player() && w.Player()->m_bDead) {
      state.PauseTiming();
      w.SetStage(desc);
      AddBattleShots(w, shots);
      state.ResumeTiming();
    }
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["charas"] = static_cast<double>(w.m_Charas.size());
  state.counters["shots"] = static_cast<double>(w.m_Shots.size());
}

void BM_StageFrame_demo(benchmark::State& state) {
  static const sStageDesc desc = MakeDemoStageDesc();
  RunFrames(state, desc);
}
void BM_StageFrame_heavy(benchmark::State& state) {
  static const sStageDesc desc = MakeHeavyStageDesc();
  RunFrames(state, desc);
}
// 1,000 characters in seven factions and 10,000 live shots at hit-check level 10: the
// hit phases in every sub-step.
void BM_StageFrame_battle(benchmark::State& state) {
  static const sStageDesc desc = MakeHeavyStageDesc(1000, 0);
  RunFrames(state, desc, 10000);
}
}  // namespace

BENCHMARK(BM_StageFrame_battle)->Name("BM_StageFrame/battle")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageFrame_demo)->Name("BM_StageFrame/demo");
BENCHMARK(BM_StageFrame_heavy)->Name("BM_StageFrame/heavy")->Unit(benchmark::kMillisecond);
