#!/usr/bin/env bash
# What logical time (--logical-time: always on in network play and from the launcher) costs: the
# building's frames of bench/game_frames.sh run with and without it, interleaved, on one core, and
# the cost of a frame with it as a ratio of the cost without (the anchor, measured in the same run).
# Run by hand (never in ctest); the aim is 1.3x or less. NO_SKIP=1 measures logical time with
# --no-idle-skip (every idle room-loop round run) against the same anchor as well.
#
#   bench/game_frames_logical.sh [BUILD_DIR] [REPEATS]
. "$(dirname "$0")/game_bench.bash"
N=${2:-5}
SHORT=${SHORT:-1000}
LONG=${LONG:-11000}
building_script "$SHORT"
building_script "$LONG"
logical_cost "in the building" "$N" "$SHORT" "$LONG"
