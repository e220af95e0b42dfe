#pragma once
// Shared pieces of the data benchmarks.
#include <benchmark/benchmark.h>

#include <filesystem>

// The large stage the loaders are measured on, made once per run by whoever owns the
// stage builder (a strong definition elsewhere replaces the stand-in in data_bench.cpp).
const std::filesystem::path& LargeStageFile();

// Reads `file` into memory and copies its bytes once: the floor that a loader of the
// same file is compared with.
void RunRawRead(benchmark::State& state, const std::filesystem::path& file);
