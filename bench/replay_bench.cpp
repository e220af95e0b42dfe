// Verifying replays headless: the demo's pinned replays played from their logs, without
// drawing or sound. The counter "x_realtime" is play time checked per second of work
// (60 play frames = one second of play), the figure the replay check is judged by.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/project_start.h"
#include "base/report.h"
#include "data/replay_file.h"
#include "scenes/replay_session.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

static void BM_ReplayVerify(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("vsn-bench-replay-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  InitReport(dir.string());
  if (RunTool({"make-demo", (dir / "demo").string()}) != 0 || !LoadProjectData(dir / "demo", nullptr)) {
    state.SkipWithError("the demo could not be made");
    return;
  }
  struct sOne {
    std::shared_ptr<cReplayFile> replay;
    sStageDesc desc;
  };
  std::vector<sOne> replays;
  const fs::path pinned = fs::path(VESSORIN_SOURCE_DIR) / "tests/data/replays";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pinned, ec)) {
    if (!IsReplayFileName(e.path().filename().string())) continue;
    std::string why;
    sOne one;
    one.replay = ReadReplayFile(e.path(), why);
    if (one.replay && ReplayStageDesc(*one.replay, one.desc, why)) replays.push_back(std::move(one));
  }
  if (replays.empty()) {
    state.SkipWithError("no pinned replays");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    for (const sOne& one : replays) {
      sReplayOutcome o = PlayReplayOnce(one.replay, one.desc, 600);
      frames += o.frames;
      benchmark::DoNotOptimize(o.hash);
    }
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_ReplayVerify)->Name("BM_ReplayVerify/demo")->Unit(benchmark::kMillisecond);
