#!/usr/bin/env bash
# Headless game frames per second in the building, unpaced, on one core: the shipped engine
# (qlm-dec) on the test game, a new game walked out of the boss's room, then frames in the
# building. Run by hand (never in ctest); the aim is 50 times real time, 3,500 frames a second.
#
#   bench/game_frames.sh [BUILD_DIR] [REPEATS]
#
# A long and a short run are timed alike; the difference of the two is the net time of the extra
# frames, free of the start-up. CPU time is counted, not wall time. Prints the median frames per
# second of the repeats.
. "$(dirname "$0")/game_bench.bash"
N=${2:-5}
CPU=${CPU:-0}
SHORT=${SHORT:-1000}
LONG=${LONG:-11000}
# Out of the boss's room by a right click, then the building until the quit frame.
script() { printf '650 down 2\n660 up 2\n%d quit\n' "$1" >"$T/s$1.txt"; }
script "$SHORT"
script "$LONG"
run() {
  cpu_secs /dev/null /dev/null taskset -c "$CPU" "$E" --headless --nosound --new-game --args e --game "$T/game0" \
    --script "$T/s$1.txt"
}
rates=()
for _ in $(seq "$N"); do
  short=$(run "$SHORT")
  long=$(run "$LONG")
  rates+=("$(net_rate $((LONG - SHORT)) "$short" "$long")")
done
echo "game frames per second in the building (median of $N): $(median "${rates[@]}") (aim 3500)"
