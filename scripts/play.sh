#!/usr/bin/env bash
# Installs what is missing, builds, and plays the bundled demo game: in a window when a
# display exists, otherwise headless for 600 frames, writing a PNG screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh play
# Only what playing needs: the player and the tool that writes the demo.
scripts/build.sh release vessorin vessorin-tool
demo=out/demo
rm -rf "$demo"; mkdir -p "$demo"
if build/vessorin-tool help 2>/dev/null | grep -q make-demo; then
  build/vessorin-tool make-demo "$demo"
fi
# The game opens on its title.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/vessorin "$demo"
fi
shots="$PWD/out/screenshots"
rm -rf "$shots"; mkdir -p "$shots"
extra=()
[ -f "$demo/demo-story-input.txt" ] && extra+=(--input "$demo/demo-story-input.txt")
# Headless: the script goes from the title through the world map into the first stage
# and plays it; the pictures are the title (frame 15), the world map with its question (76), the stage's
# start with its greeting window (240), a stomped enemy bursting apart while the landing shakes the
# screen (292) and the stage further on (599).
build/vessorin --headless --frames 600 --screenshot-at 15,76,240,292,599 --screenshot-dir "$shots" "${extra[@]}" "$demo"
echo "No display: played 600 frames headless from the title. Screenshots:"
ls -1 "$shots"/*.png 2>/dev/null || echo "none written"
