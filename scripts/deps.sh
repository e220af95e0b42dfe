#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, only those that are missing.
# Usage: scripts/deps.sh [play|test]
set -euo pipefail
want=(cmake ninja-build g++ pkg-config libsdl2-dev libfreetype-dev libfontconfig-dev fontconfig
      libfluidsynth-dev fluid-soundfont-gm libvorbis-dev libpng-dev libcli11-dev nlohmann-json3-dev
      fonts-ipafont-gothic fonts-ipafont-mincho fonts-vlgothic libgtest-dev libbenchmark-dev)
if [ "${1:-play}" = test ]; then
  want+=(clang-14 libclang-rt-14-dev xvfb xauth x11-utils imagemagick)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
