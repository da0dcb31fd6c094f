#!/usr/bin/env bash
# The first build's time: what ./play.sh on a fresh clone waits for. Configures and builds the two
# programs (qlm-dec and the launcher, `make programs`' targets) in a new temporary folder with the
# compiler cache off, and prints the configure, build and total wall times, the build's CPU time
# (user and system, of all the compilers; the steadier figure on a busy machine), then the slowest
# steps. Run by hand (never in ctest).
#
#   bench/first_build.sh [SOURCE_DIR] [CMAKE_ARGS...]    JOBS=n: parallel jobs (default: nproc)
set -eu
SRC=$(cd "${1:-$(dirname "$0")/..}" && pwd)
shift || true
JOBS=${JOBS:-$(nproc)}
TOP=${TOP:-12}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export CCACHE_DISABLE=1
TIMEFORMAT='%R %U %S'

{ time cmake -S "$SRC" -B "$T" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >"$T/configure.log" 2>&1; } 2>"$T/configure.time" ||
  { tail -n 30 "$T/configure.log"; exit 1; }
{ time cmake --build "$T" -j "$JOBS" --target qlm-dec launcher >"$T/build.log" 2>&1; } 2>"$T/build.time" ||
  { tail -n 30 "$T/build.log"; exit 1; }

echo "first build of qlm-dec and launcher, $JOBS jobs, no compiler cache:"
read -r cr _ _ <"$T/configure.time"
read -r br bu bs <"$T/build.time"
awk -v cr="$cr" -v br="$br" -v bu="$bu" -v bs="$bs" 'BEGIN {
  printf "  configure %7.1f s\n  build     %7.1f s  (CPU %.1f s)\n  total     %7.1f s\n", cr, br, bu + bs, cr + br }'
# .ninja_log: start and end (ms) of every step.
echo "slowest steps (s):"
awk -F'\t' 'NR > 1 { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$T/.ninja_log" | sort -rn | head -n "$TOP"
