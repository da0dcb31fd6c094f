#!/usr/bin/env bash
# A game day and a game week headless, unpaced, native dispatch, on one core: the shipped engine
# (qlm-dec) on the test game. Run by hand (never in ctest).
#
#   bench/game_week.sh [BUILD_DIR] [REPEATS]
#
# The day: a new game left alone for one game day (DAY frames) and a short run (SHORT frames) are
# timed alike; their difference is the net CPU time of the day's frames, free of the start-up.
# Prints the median frames per second and its ratio to real time (70 frames an emulated second;
# the aim is 500 times). The week: tests/sh/week.script played to its end (the human station's
# saves and credit, the computer stations' week), once, its peak resident memory.
# The same day under --interp cannot run on the test game: its program holds no game code (its
# entry ends the program at once), so there is no interpreted ratio to print.
. "$(dirname "$0")/game_bench.bash"
N=${2:-3}
SHORT=${SHORT:-2000}
DAY=${DAY:-70000}
WEEK_END=${WEEK_END:-560000}
printf '%d quit\n' "$SHORT" >"$T/s$SHORT.txt"
printf '%d quit\n' "$DAY" >"$T/s$DAY.txt"
{
  cat "$S/tests/sh/week.script"
  echo "$WEEK_END quit"
} >"$T/week.txt"

rates=()
for _ in $(seq "$N"); do
  rates+=("$(FRESH_GAME=1 frames_rate "$SHORT" "$DAY")")
done
fps=$(median "${rates[@]}")
echo "a game day: $fps frames per second (median of $N), $(awk -v f="$fps" 'BEGIN { printf "%.0f", f / 70 }') times real time (aim 500)"

rm -rf "$T/game" && cp -r "$T/game0" "$T/game"
(cd "$T" && /usr/bin/time -f '%M %U %S' -o "$T/time" taskset -c "$CPU" "$E" --headless --nosound --new-game --args e \
  --game "$T/game" --script "$T/week.txt" >/dev/null 2>&1)
read -r kb user sys <"$T/time"
awk -v u="$user" -v s="$sys" -v n="$WEEK_END" -v kb="$kb" 'BEGIN {
  printf "a game week (%d frames, the week script): peak memory %d MB, %.1f CPU seconds, %d frames per second, %.0f times real time\n",
    n, kb / 1024, u + s, n / (u + s), n / (u + s) / 70 }'

