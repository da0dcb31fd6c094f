#!/usr/bin/env bash
# The first build's time: what ./play.sh on a fresh clone waits for. Configures and builds the two
# programs (qlm-dec and the launcher, `make programs`' targets) in a new temporary folder with the
# compiler cache off, and prints the configure, build and total wall times, then the slowest
# translation units. Run by hand (never in ctest).
#
#   bench/first_build.sh [SOURCE_DIR]        JOBS=n sets the parallel jobs (default: nproc)
set -eu
SRC=$(cd "${1:-$(dirname "$0")/..}" && pwd)
JOBS=${JOBS:-$(nproc)}
TOP=${TOP:-12}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export CCACHE_DISABLE=1

now() { date +%s.%N; }
t0=$(now)
cmake -S "$SRC" -B "$T" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$T/configure.log" 2>&1 ||
  { tail -n 30 "$T/configure.log"; exit 1; }
t1=$(now)
cmake --build "$T" -j "$JOBS" --target qlm-dec launcher >"$T/build.log" 2>&1 || { tail -n 30 "$T/build.log"; exit 1; }
t2=$(now)

echo "first build of qlm-dec and launcher, $JOBS jobs, no compiler cache:"
awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {
  printf "  configure %6.1f s\n  build     %6.1f s\n  total     %6.1f s\n", b - a, c - b, c - a }'
# .ninja_log: start and end (ms) of every step; the longest compiles and their sum.
echo "slowest steps (s):"
awk -F'\t' 'NR > 1 { d = ($2 - $1) / 1000; sum += d; printf "%8.1f  %s\n", d, $4 } END { printf "%8.1f  (all steps, CPU-ish sum)\n", sum }' \
  "$T/.ninja_log" | sort -rn | head -n "$((TOP + 1))"
