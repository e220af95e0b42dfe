/*
 * Measures reading the bench data files: RunRawRead times reading and copying a file's bytes, the
 * floor a loader is compared with, and BM_DatabaseListLoad times parsing the same animation list
 * into records. LargeAnimeFile writes that list once per process, on its first call, into the
 * temporary folder. LargeStageFile is a weak symbol returning the animation file unless another
 * definition is linked, so BM_RawRead/large reads whichever file that gives.
 */
#include "data_bench.h"

#include <cstring>
#include <string>

#include "base/file_util.h"
#include "data/database.h"

namespace fs = std::filesystem;

void RunRawRead(benchmark::State& state, const fs::path& file) {
  std::string bytes, copy;
  for (auto _ : state) {
    if (!ReadWholeFile(file, bytes)) {
      state.SkipWithError("cannot read the file");
      return;
    }
    // After the first iteration the size is unchanged, so resize does not reallocate and only the
    // copy is timed.
    copy.resize(bytes.size());
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  // Uses the size of the last read, so the byte rate assumes the file keeps one size across
  // iterations.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

namespace {
// A large animation list: 2,000 animations of 60 steps.
const fs::path& LargeAnimeFile() {
  // The lambda runs once, on the first call; later calls return the same path without writing
  // again.
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / "vessorin-bench-Anime.dat";
    cRecordListFile<cAnimeRecord> file;
    file.m_List.resize(2000);
    for (size_t i = 0; i < file.m_List.size(); ++i) {
      file.m_List[i].m_Name = "anime " + std::to_string(i);
      file.m_List[i].m_Steps.resize(60);
      for (size_t s = 0; s < 60; ++s) file.m_List[i].m_Steps[s].m_nValue = static_cast<int32_t>(s);
    }
    file.SaveFile(p);
    return p;
  }();
  return path;
}
}  // namespace

// Stand-in until the stage builder provides the large stage.
__attribute__((weak)) const fs::path& LargeStageFile() { return LargeAnimeFile(); }

static void BM_RawRead(benchmark::State& state) { RunRawRead(state, LargeStageFile()); }
BENCHMARK(BM_RawRead)->Name("BM_RawRead/large")->Unit(benchmark::kMillisecond);

static void BM_RawReadAnime(benchmark::State& state) { RunRawRead(state, LargeAnimeFile()); }
BENCHMARK(BM_RawReadAnime)->Name("BM_RawRead/anime")->Unit(benchmark::kMillisecond);

static void BM_DatabaseListLoad(benchmark::State& state) {
  for (auto _ : state) {
    cRecordListFile<cAnimeRecord> file;
    // The list is declared inside the loop, so its destruction at the end of each iteration is
    // timed along with the load.
    if (!file.LoadFile(LargeAnimeFile())) {
      state.SkipWithError("load failed");
      return;
    }
    benchmark::DoNotOptimize(file.m_List.data());
  }
}
BENCHMARK(BM_DatabaseListLoad)->Name("BM_DatabaseListLoad/anime")->Unit(benchmark::kMillisecond);
