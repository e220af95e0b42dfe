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
args=("$demo")
[ -f "$demo/demo.txt" ] && read -r stage <"$demo/demo.txt" && args+=("$stage")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/vessorin "${args[@]}"
fi
shots="$PWD/out/screenshots"
mkdir -p "$shots"
extra=()
[ -f "$demo/demo-input.txt" ] && extra+=(--input "$demo/demo-input.txt")
build/vessorin --headless --frames 600 --screenshot-at 599 --screenshot-dir "$shots" "${extra[@]}" "${args[@]}"
echo "No display: played 600 frames headless. Screenshot: $(ls -1 "$shots"/*.png 2>/dev/null | tail -1 || echo none written yet)"
