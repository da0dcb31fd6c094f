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
SHORT=${SHORT:-1000}
LONG=${LONG:-11000}
building_script "$SHORT"
building_script "$LONG"
rates=()
for _ in $(seq "$N"); do
  rates+=("$(frames_rate "$SHORT" "$LONG")")
done
echo "game frames per second in the building (median of $N): $(median "${rates[@]}") (aim 3500)"
