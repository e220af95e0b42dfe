#pragma once
// Runs of the whole player from its command line, as the app's tests make them, and the
// screenshots such a run leaves.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace player_run_support {

// Parses `args` as the player's command line and runs it: what the player returned, or -1
// (with the parse error reported as a test failure) where the line did not parse.
int RunPlayerArgs(const std::vector<std::string>& args);
// The same with what the player prints taken from the test's output (into `out` where
// given) and the close request a run may leave cleared, so the next run starts clean.
int RunPlayerCaptured(const std::vector<std::string>& args, std::string* out = nullptr);

// A PNG picture as read back from a file; `ok` false where it could not be read.
struct sPng {
  bool ok = false;
  int w = 0, h = 0;
  std::vector<uint32_t> px;
};
sPng ReadPng(const std::filesystem::path& file);

}  // namespace player_run_support
