/*
 * Both run helpers parse the words with ParsePlayerOptions, report a parse failure through
 * EXPECT_TRUE and return -1 without running anything. The captured run wraps RunPlayer in gtest's
 * stdout capture and clears the close request before it hands back the text. ReadPng fills an sPng
 * from ReadPngFile.
 */
#include "app/player_run_support.h"

#include <gtest/gtest.h>

#include "app/player.h"
#include "app/player_options.h"
#include "base/report.h"
#include "graphics/png.h"

namespace player_run_support {

int RunPlayerArgs(const std::vector<std::string>& args) {
  std::string error;
  auto o = ParsePlayerOptions(args, error);
  EXPECT_TRUE(o) << error;
  return o ? RunPlayer(*o) : -1;
}

int RunPlayerCaptured(const std::vector<std::string>& args, std::string* out) {
  std::string error;
  auto o = ParsePlayerOptions(args, error);
  EXPECT_TRUE(o) << error;
  if (!o) return -1;
  testing::internal::CaptureStdout();
  const int rc = RunPlayer(*o);
  const std::string printed = testing::internal::GetCapturedStdout();
  ResetCloseRequest();
  if (out) *out = printed;
  return rc;
}

sPng ReadPng(const std::filesystem::path& file) {
  sPng png;
  png.ok = ReadPngFile(file, png.w, png.h, png.px);
  return png;
}

}  // namespace player_run_support
