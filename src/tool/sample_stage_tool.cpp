// vessorin-tool sample-stage DIR: a small playable stage for trying the headless harness,
// written below DIR as data\stg4\sample.stg4_000 (DIR is created when missing).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "authoring/sample_stages.h"
#include "authoring/stage_builder.h"
#include "tool/tool.h"

namespace {

// Relative to the project folder, with backslashes like the game's own data paths.
constexpr const char* kSamplePath = "data\\stg4\\sample.stg4_000";

int RunSampleStage(const std::filesystem::path& dir) {
  // Write creates DIR when needed. On failure, nothing is printed to stdout and 1 is returned.
  if (!MakeSampleStage().Write(dir, kSamplePath)) {
    std::fprintf(stderr, "vessorin-tool: cannot write %s below %s\n", kSamplePath, dir.string().c_str());
    return 1;
  }
  // ProjectFilePath shows where the file actually went below DIR.
  std::printf("wrote %s\n", ProjectFilePath(dir, kSamplePath).string().c_str());
  // Suggests a headless run of the new stage. SCRIPT is left for the user to supply.
  std::printf("try: vessorin --headless %s --stage '%s' --frames 300 --input SCRIPT --dump-state out.json\n",
              dir.string().c_str(), kSamplePath);
  return 0;
}

std::function<int()> SetUpSampleStage(CLI::App& cmd) {
  // Shared so the parsed folder outlives SetUpSampleStage and is read when the closure runs.
  auto dir = std::make_shared<std::string>();
  cmd.add_option("DIR", *dir, "the project folder (created when missing)")->required();
  return [dir] { return RunSampleStage(*dir); };
}

const bool kReg = RegisterToolCommand("sample-stage", "write a small playable stage into DIR (for the harness)",
                                      SetUpSampleStage);

}  // namespace
