#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, then the tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer, then each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
scripts/build.sh release
(cd build && ctest --output-on-failure -j2)
scripts/build.sh asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2)
if command -v clang++-14 >/dev/null && ls fuzz/*.cpp >/dev/null 2>&1; then
  scripts/build.sh fuzz
  scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
fi
