#!/usr/bin/env bash
# Sees the SDL window working without a real display: on a virtual X server (Xvfb) it
#  1. runs the window test, which shows a picture of known colours and reads it back, and
#  2. runs the player for FRAMES frames and captures its window while it plays.
# Both screenshots are kept as PNG files.
# Usage: scripts/window-check.sh [FRAMES] [OUT_DIR]     (defaults: 300, build/window-check)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-300}
out=${2:-build/window-check}
mkdir -p "$out"
out=$(cd "$out" && pwd)
[ -x build/vessorin ] && [ -x build/vessorin_tests ] || scripts/build.sh
project=$(mktemp -d)
trap 'rm -rf "$project"' EXIT

# -screen: a 24-bit screen, so colours come back exactly (xvfb-run's default is 8-bit).
export SDL_VIDEODRIVER=x11
xvfb-run -a -s "-screen 0 1024x768x24" env VESSORIN_WINDOW_SHOT="$out/pattern.png" \
  build/vessorin_tests --gtest_filter='SdlWindow.*'

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  build/vessorin --frames "$1" "$2" & pid=$!
  for _ in $(seq 1 100); do
    xwininfo -name "Vessorin Player" >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1
  import -window "Vessorin Player" "$3"
  wait $pid
' _ "$frames" "$project" "$out/player.png"
grep -E "^(Mode|Bpp|Video)" "$project/Report_Game.txt" || true
echo "window check: screenshots in $out/pattern.png and $out/player.png"
