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
NO_SKIP=${NO_SKIP:-0}
plain=() logical=() every=()
for _ in $(seq "$N"); do
  plain+=("$(frames_rate "$SHORT" "$LONG" --humans 1,2,3)")
  logical+=("$(frames_rate "$SHORT" "$LONG" --humans 1,2,3 --logical-time)")
  if [ "$NO_SKIP" = 1 ]; then
    every+=("$(frames_rate "$SHORT" "$LONG" --humans 1,2,3 --logical-time --no-idle-skip)")
  fi
done
p=$(median "${plain[@]}") l=$(median "${logical[@]}")
echo "game frames per second with three seats (median of $N): $p without logical time (the anchor), $l with it"
awk -v p="$p" -v l="$l" 'BEGIN { printf "cost of a frame with logical time: %.2fx the cost without\n", p / l }'
if [ "$NO_SKIP" = 1 ]; then
  k=$(median "${every[@]}")
  awk -v p="$p" -v k="$k" 'BEGIN { printf "with --no-idle-skip: %d frames per second, %.2fx the cost without\n", k, p / k }'
fi
