#!/usr/bin/env bash
# Runs every fuzz target for N seconds (default 20) from the seed corpus that our
# builder writes. Longer runs: scripts/fuzz.sh 600
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-20}
[ -d build-fuzz ] || scripts/build.sh fuzz
corpus_root=build-fuzz/corpus
rm -rf "$corpus_root"; mkdir -p "$corpus_root"
if [ -x build/vessorin-tool ] && build/vessorin-tool help 2>/dev/null | grep -q seed-corpus; then
  build/vessorin-tool seed-corpus "$corpus_root"
fi
status=0
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  dir="$corpus_root/$name"; mkdir -p "$dir"
  echo "fuzzing $name for ${secs}s"
  ASAN_OPTIONS=detect_leaks=0 "build-fuzz/$name" -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=0 \
    "$dir" >"build-fuzz/$name.log" 2>&1 || { echo "fuzz target $name failed:"; tail -40 "build-fuzz/$name.log"; status=1; }
done
exit $status
