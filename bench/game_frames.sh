#!/usr/bin/env bash
# Headless game frames per second in the building, unpaced, on one core: the test engine
# (qlm-dec-standins) on the test game, a new game walked out of the boss's room, then frames in the
# building. Run by hand (never in ctest); the aim is 50 times real time, 3,500 frames a second.
#
#   bench/game_frames.sh [BUILD_DIR] [REPEATS]
#
# A long and a short run are timed alike; the difference of the two is the net time of the extra
# frames, free of the start-up. CPU time is counted, not wall time. Prints the median frames per
# second of the repeats.
set -euo pipefail
S=$(cd "$(dirname "$0")/.." && pwd)
B=$(cd "${1:-$S/build}" && pwd)
N=${2:-5}
CPU=${CPU:-0}
SHORT=${SHORT:-1000}
LONG=${LONG:-11000}
E="$B/bin/qlm-dec-standins"
[ -x "$E" ] || { echo "no $E: cmake --build $B --target qlm-dec-standins first" >&2; exit 1; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
"$B/tools/make_test_game" "$T/game"
# Out of the boss's room by a right click, then the building until the quit frame.
script() { printf '650 down 2\n660 up 2\n%d quit\n' "$1" >"$T/s$1.txt"; }
script "$SHORT"
script "$LONG"
# CPU seconds of one run (user and system), so that a loaded machine does not count.
run() {
  local TIMEFORMAT='%3U %3S' t
  t=$( { time (cd "$T" && taskset -c "$CPU" "$E" --headless --nosound --new-game --args e --game "$T/game" \
    --script "$T/s$1.txt" >/dev/null 2>&1); } 2>&1)
  awk -v t="$t" 'BEGIN { split(t, a, " "); printf "%.3f", a[1] + a[2] }'
}
rates=()
for _ in $(seq "$N"); do
  short=$(run "$SHORT")
  long=$(run "$LONG")
  rates+=("$(awk -v n=$((LONG - SHORT)) -v a="$short" -v b="$long" 'BEGIN { printf "%d", n / (b - a) }')")
done
median=$(printf '%s\n' "${rates[@]}" | sort -n | sed -n "$(((N + 1) / 2))p")
echo "game frames per second in the building (median of $N): $median (aim 3500)"
