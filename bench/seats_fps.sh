#!/usr/bin/env bash
# Unpaced frames a second in the test engine: without seats, with one seat (the world alone) and
# with three local human seats, for the stand-in game and for the game itself on the test game (a
# new game, everyone out of the boss's room, then frames in the building). The difference per
# frame is what the seats cost (context switches, state images, turns); the aim is below 1 ms a
# frame for three seats. Run by hand.
#
#   bench/seats_fps.sh [BUILD_DIR] [FRAMES]
#
# The game's runs are timed twice, to frame 2000 and FRAMES later, and the difference of the two is
# the net time of those frames, free of the start-up and the walk to the boss. Each figure is the
# median of REPS runs (default 3), as CPU time still varies on a busy machine.
. "$(dirname "$0")/game_bench.bash"
N=${2:-3000}
REPS=${REPS:-3}
echo "$N quit" >"$T/script"
out() { printf '1900 rclick 160 60\n1900 seat 1 rclick 160 60\n1900 seat 2 rclick 160 60\n%d quit\n' "$1" >"$T/game$1"; }
out 2000
out $((2000 + N))

# secs NAME SCRIPT OPTIONS...: one run, its output in $T/NAME.out and .err; prints its CPU seconds.
secs() {
  local name=$1 script=$2
  shift 2
  cpu_secs "$T/$name.out" "$T/$name.err" env SEAT_STATS=1 "$E" --new-game --args e --headless --nosound --fast \
    --logical-time --game "$T/game0" --script "$script" "$@"
}

# run NAME OPTIONS...: the stand-in game's frames a second, the seconds left in $T/NAME.
run() {
  local name=$1 i v=()
  shift
  for ((i = 0; i < REPS; i++)); do v+=("$(secs "$name" "$T/script" --standin-game "$@")"); done
  median "${v[@]}" >"$T/$name"
  printf '%-16s %8.0f frames/s\n' "$name" "$(echo "$N / $(cat "$T/$name")" | bc -l)"
}

# game NAME OPTIONS...: the game's net frames a second, the seconds of N frames left in $T/NAME.
game() {
  local name=$1 a b i v=()
  shift
  for ((i = 0; i < REPS; i++)); do
    a=$(secs "$name-short" "$T/game2000" "$@")
    b=$(secs "$name" "$T/game$((2000 + N))" "$@")
    v+=("$(echo "$b - $a" | bc -l)")
  done
  median "${v[@]}" >"$T/$name"
  printf '%-16s %8.0f frames/s\n' "$name" "$(echo "$N / $(cat "$T/$name")" | bc -l)"
}

cost() {
  printf '%-16s %8.3f ms a frame more than without seats\n' "$2" \
    "$(echo "($(cat "$T/$2") - $(cat "$T/$1")) * 1000 / $N" | bc -l)"
}

run plain
run seats-1 --seats 1
run seats-3 --humans 1,2,3
cost plain seats-1
cost plain seats-3
grep -h "^\[seats\]" "$T/seats-3.err" "$T/seats-3.out" | tail -5 || true

game game-plain
game game-seats-1 --seats 1
game game-seats-3 --humans 1,2,3
cost game-plain game-seats-1
cost game-plain game-seats-3
grep -h "^\[seats\]" "$T/game-seats-3.err" "$T/game-seats-3.out" | tail -5 || true
