#include <cstdio>
#include <string>
#include <vector>

#include "app/player.h"
#include "app/player_options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Opened from the desktop with no folder: say how to start a game rather than fail
  // silently.
  if (args.empty()) {
    if (const int rc = ExplainHowToStart(); rc >= 0) return rc;
  }
  std::string error;
  auto options = ParsePlayerOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "%s", error.c_str());
    return 2;
  }
  if (options->version) {
    std::printf("vessorin %s\n", PlayerVersion());
    return 0;
  }
  if (options->help) {
    std::printf("%s", PlayerUsage().c_str());
    return 0;
  }
  return RunPlayer(*options);
}
