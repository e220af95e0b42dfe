#!/usr/bin/env bash
# Configures and builds one flavour into build/ (or build-asan/ with "asan").
# Usage: scripts/build.sh [release|asan|fuzz] [TARGET...]  (no targets: everything)
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
[ $# -gt 0 ] && shift
case "$flavour" in
  release) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DVESSORIN_SANITIZE=ON -DVESSORIN_BENCH=OFF) ;;
  fuzz) dir=build-fuzz; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESSORIN_FUZZ=ON -DVESSORIN_BENCH=OFF
                              -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14) ;;
  *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" ${1:+--target "$@"}
