#!/usr/bin/env bash
# Sees the SDL window working without a real display: on a virtual X server (Xvfb) it
#  1. runs the window test, which shows a picture of known colours and reads it back, and
#  2. runs the player for FRAMES frames and captures its window while it plays.
# Both screenshots are kept as PNG files.
# Usage: scripts/window-check.sh [FRAMES] [OUT_DIR]     (defaults: 300, build/window-check)
# FRAMES should give the player a second or two at 60 frames per second to be captured.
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

# The capture goes by window id and under a time limit: import waits for a mouse click
# when its window has gone, which would hang a run without a display.
rm -f "$out/player.png"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  build/vessorin --frames "$1" "$2" & pid=$!
  id=
  for _ in $(seq 1 100); do
    id=$(xwininfo -name "Vessorin Player" 2>/dev/null | sed -n "s/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p")
    [ -n "$id" ] && break
    sleep 0.1
  done
  if [ -n "$id" ]; then
    sleep 0.5
    timeout 10 import -window "$id" "$3" || echo "window check: the capture failed (did the player end too soon?)" >&2
  else
    echo "window check: no player window appeared" >&2
  fi
  wait $pid
' _ "$frames" "$project" "$out/player.png"
[ -s "$out/player.png" ] || { echo "window check: no screenshot of the player" >&2; exit 1; }
grep -E "^(Mode|Bpp|Video)" "$project/Report_Game.txt" || true
echo "window check: screenshots in $out/pattern.png and $out/player.png"
