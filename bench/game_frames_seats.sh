#!/usr/bin/env bash
# What logical time costs in a game with seats (always on in network play): three local human
# seats (--humans 1,2,3) leave the boss's room, then the building's frames run with and without
# --logical-time, interleaved, on one core; the cost of a frame with it as a ratio of the cost
# without (the anchor, measured in the same run). Idle room-loop rounds of seat 0 are gone over
# with seats as without them. Run by hand (never in ctest). NO_SKIP=1 measures logical time with
# --no-idle-skip (every idle round run) against the same anchor as well.
#
#   bench/game_frames_seats.sh [BUILD_DIR] [REPEATS]
. "$(dirname "$0")/game_bench.bash"
N=${2:-5}
SHORT=${SHORT:-2000}
LONG=${LONG:-14000}
# seats_script N: $T/sN.txt, every seat out of the boss's room by a right click, then the building
# until the quit frame N.
seats_script() {
  printf '1900 rclick 160 60\n1900 seat 1 rclick 160 60\n1900 seat 2 rclick 160 60\n%d quit\n' "$1" >"$T/s$1.txt"
}
seats_script "$SHORT"
seats_script "$LONG"
logical_cost "with three seats" "$N" "$SHORT" "$LONG" --humans 1,2,3
