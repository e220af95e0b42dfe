// Loading a large stage, compared with reading and copying the same file's bytes
// (BM_RawRead/large runs on the file made here). Stage loading is not a hot path: the
// record reader is kept plain, and loading is expected to stay within five times the
// raw read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "data_bench.h"
#include "authoring/stage_builder.h"

namespace fs = std::filesystem;

namespace {
// 2,000 x 60 blocks, 100,000 of them placed; 2,000 characters with three flows each;
// 500 items with a command each.
cStageBuilder LargeStage() {
  cStageBuilder b(2000, 60);
  b.Name("large").HitLevel(3);
  b.Fill(0, 10, 1999, 59, 1);
  b.Player(1, 9);
  b.Flow(FlowOn(kTriggerAlways).Key(KeyPressed({kKeyRight})).KeyRepeat().Then(MoveCmd(kMoveRight, 30, 1)));
  for (int i = 1; i < 2000; ++i) {
    cCharaDef& c = b.Chara(i, 9 - i % 5, EnemyDef(2 + i % 7));
    c.m_nScore = i;
    b.Flow(FlowOn(kTriggerAlways).Group(1).Then(MoveCmd(kMoveLeft, 10, 20)).Then(WaitCmd(5)).Then(
        MoveCmd(kMoveRight, 10, 20)));
    b.Flow(FlowOn(1).When(VarCond(3, 0, 2, 3)).Then(Cmd(kCmdStatus, std::vector<int32_t>(18, 1))));
    cEdShot shot;
    shot.m_nCount = 1;
    shot.m_nGraphic = 3;
    b.Flow(FlowOn(9).Id(2).Then(ShotCmd(shot, 2)));
  }
  for (int i = 0; i < 500; ++i) b.Item(i * 4, 8, ItemDefOf(1)).m_Cmds.push_back(ItemCmd(7, {1, 0, 0, 2, 10}));
  return b;
}
}  // namespace

const fs::path& LargeStageFile() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / "vessorin-bench-large.stg4_000";
    LargeStage().Build().SaveFile(p);
    return p;
  }();
  return path;
}

// Loading only: the stage loaded in one iteration is freed with the clock stopped, as
// the raw read reuses its buffers. BM_StageLoadAndFree/large counts the freeing too.
static void RunStageLoad(benchmark::State& state, bool timeFreeing) {
  const fs::path& file = LargeStageFile();
  size_t blocks = 0;
  for (auto _ : state) {
    auto s = std::make_unique<cStage>();
    cStageLoad r = LoadStageFile(file, "data\\stg4\\large.stg4_000", *s);
    if (!r.ok()) {
      state.SkipWithError(r.detail.c_str());
      return;
    }
    blocks = s->m_Blocks.size();
    benchmark::DoNotOptimize(s->m_Blocks.data());
    if (!timeFreeing) state.PauseTiming();
    s.reset();
    if (!timeFreeing) state.ResumeTiming();
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

static void BM_StageLoad(benchmark::State& state) { RunStageLoad(state, false); }
BENCHMARK(BM_StageLoad)->Name("BM_StageLoad/large")->Unit(benchmark::kMillisecond);

static void BM_StageLoadAndFree(benchmark::State& state) { RunStageLoad(state, true); }
BENCHMARK(BM_StageLoadAndFree)->Name("BM_StageLoadAndFree/large")->Unit(benchmark::kMillisecond);
