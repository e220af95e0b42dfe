// The frame loop's fixed cost and the project path resolver.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/player.h"
#include "app/player_options.h"
#include "scenes/main_thread_queue.h"
#include "tool/tool.h"
#include "scenes/scene_manager.h"
#include "data/paths.h"
#include "base/report.h"
#include "graphics/video_output.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {
// A scratch project folder for the benchmarks, removed at the end of the benchmark.
struct BenchFolder {
  fs::path path;
  explicit BenchFolder(const std::string& tag) {
    path = fs::temp_directory_path() / ("vsn-bench-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A folder "bmp" holding `count` files "Chara000.bmp" ... and "data\stg4" holding the
// same number of stage revisions "s.stg4_000" ...
void FillProject(const fs::path& root, int count) {
  fs::create_directories(root / "bmp");
  fs::create_directories(root / "data" / "stg4");
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "Chara%03d.bmp", i);
    std::ofstream(root / "bmp" / name) << 'x';
    std::snprintf(name, sizeof name, "other.stg4_%03d", i);
    std::ofstream(root / "data" / "stg4" / name) << 'x';
  }
}
}  // namespace

// One frame of the loop with nothing to do: pacing on the virtual clock, input poll,
// the placeholder title scene, composing and presenting the black picture.
static void BM_EmptyFrame(benchmark::State& state) {
  BenchFolder dir("frame");
  InitReport(dir.path.string());
  cHeadlessPlatform platform;
  SetCurrentPlatform(&platform);
  cBlankVideoOutput video;
  cMainThreadQueue queue(true);
  cSceneManager manager(platform, video, queue);
  for (auto _ : state) benchmark::DoNotOptimize(manager.Frame());
  SetCurrentPlatform(nullptr);
}
BENCHMARK(BM_EmptyFrame);

// Resolving "bmp\\<name>" in a folder of N files: the exact name, and a name whose case
// differs from the one on disk (the folder must be searched).
static void ResolveIn(benchmark::State& state, bool mismatch) {
  BenchFolder dir(mismatch ? "paths-case" : "paths");
  InitReport(dir.path.string());
  int count = static_cast<int>(state.range(0));
  FillProject(dir.path, count);
  char path[64];
  std::snprintf(path, sizeof path, mismatch ? "BMP\\chara%03d.BMP" : "bmp\\Chara%03d.bmp", count / 2);
  for (auto _ : state) {
    auto p = ResolveProjectPath(dir.path, path);
    if (!p) state.SkipWithError("not found");
    benchmark::DoNotOptimize(p);
  }
}
static void BM_ResolvePath(benchmark::State& state) { ResolveIn(state, false); }
static void BM_ResolvePathCaseMismatch(benchmark::State& state) { ResolveIn(state, true); }
BENCHMARK(BM_ResolvePath)->Arg(1000);
BENCHMARK(BM_ResolvePathCaseMismatch)->Arg(1000);

// The newest revision search over a folder of N other files with one revision _003:
// every candidate from _999 down is missing until _003.
static void BM_FindNewestRevision(benchmark::State& state) {
  BenchFolder dir("rev");
  InitReport(dir.path.string());
  int count = static_cast<int>(state.range(0));
  FillProject(dir.path, count);
  std::ofstream(dir.path / "data" / "stg4" / "s.stg4_003") << 'x';
  std::string out;
  for (auto _ : state) {
    bool found = FindNewestRevision(dir.path, out, "data\\stg4\\S.stg4_010", "stg4");
    if (!found) state.SkipWithError("not found");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FindNewestRevision)->Arg(1000)->Unit(benchmark::kMillisecond);

// From nothing to the first title frame of the demo game, headless: the report, the
// project's data (system data, databases, world map, common palette), the graphics, the
// system pictures of the title and the three fonts, then one frame of the title scene.
// Quoted against BM_StageLoad/large.
static void BM_ProjectStart(benchmark::State& state) {
  BenchFolder dir("start");
  const fs::path project = dir.path / "demo";
  if (RunTool({"make-demo", project.string()}) != 0) {
    state.SkipWithError("make-demo failed");
    return;
  }
  PlayerOptions o;
  o.projectDir = project.string();
  o.headless = true;
  o.frames = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunPlayer(o));
    ResetCloseRequest();
  }
}
BENCHMARK(BM_ProjectStart)->Name("BM_ProjectStart/demo")->Unit(benchmark::kMillisecond);
