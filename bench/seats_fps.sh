#!/usr/bin/env bash
# Unpaced frames a second of the stand-in game in the test engine: without seats, with one seat (the world alone)
# and with three local human seats. The difference per frame is what the seats cost (context
# switches, state images, turns); the aim is below 1 ms a frame for three seats. Run by hand.
#
#   bench/seats_fps.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
S=$(cd "$(dirname "$0")/.." && pwd)
B=${1:-$S/build}
N=${2:-3000}
E="$B/bin/qlm-dec-standins"
[ -x "$E" ] || { echo "no $E: cmake --build $B --target qlm-dec-standins make_test_game" >&2; exit 1; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
"$B/tools/make_test_game" "$T/game" >/dev/null
echo "$N quit" >"$T/script"

# run NAME OPTIONS...: prints the frames a second and leaves the seconds in $T/NAME.
run() {
  local name=$1
  shift
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$T" && SEAT_STATS=1 "$E" --standin-game --new-game --args e --headless --nosound --fast --logical-time --game "$T/game" \
    --script "$T/script" "$@" >"$T/$name.out" 2>"$T/$name.err")
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l >"$T/$name"
  printf '%-10s %8.0f frames/s\n' "$name" "$(echo "$N / $(cat "$T/$name")" | bc -l)"
}
run plain
run seats-1 --seats 1
run seats-3 --humans 1,2,3
for k in seats-1 seats-3; do
  printf '%-10s %8.3f ms a frame more than without seats\n' "$k" \
    "$(echo "($(cat "$T/$k") - $(cat "$T/plain")) * 1000 / $N" | bc -l)"
done
grep -h "^\[seats\]" "$T/seats-3.err" "$T/seats-3.out" | tail -5 || true
