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
NO_SKIP=${NO_SKIP:-0}
plain=() logical=() every=()
for _ in $(seq "$N"); do
  plain+=("$(frames_rate "$SHORT" "$LONG")")
  logical+=("$(frames_rate "$SHORT" "$LONG" --logical-time)")
  if [ "$NO_SKIP" = 1 ]; then
    every+=("$(frames_rate "$SHORT" "$LONG" --logical-time --no-idle-skip)")
  fi
done
p=$(median "${plain[@]}") l=$(median "${logical[@]}")
echo "game frames per second in the building (median of $N): $p without logical time (the anchor), $l with it"
awk -v p="$p" -v l="$l" 'BEGIN { printf "cost of a frame with logical time: %.2fx the cost without (aim 1.3x or less)\n", p / l }'
if [ "$NO_SKIP" = 1 ]; then
  k=$(median "${every[@]}")
  awk -v p="$p" -v k="$k" 'BEGIN { printf "with --no-idle-skip: %d frames per second, %.2fx the cost without\n", k, p / k }'
fi
