# What the whole-game benchmarks share (sourced; run by hand, never in ctest): S the source tree,
# B the build folder ($1, else S/build), E the shipped engine, T a temporary folder removed at the
# end, the test game made in $T/game0, CPU the core the timed runs take (0 unless given), and the
# timing helpers below.
set -euo pipefail
S=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
B=$(cd "${1:-$S/build}" && pwd)
E="$B/bin/qlm-dec"
[ -x "$E" ] && [ -x "$B/tools/make_test_game" ] ||
  { echo "no $E or make_test_game: cmake --build $B --target qlm-dec make_test_game first" >&2; exit 1; }
CPU=${CPU:-0}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
"$B/tools/make_test_game" "$T/game0" >/dev/null

# cpu_secs OUT ERR COMMAND...: runs COMMAND in $T, its output into OUT and ERR, and prints its CPU
# seconds (user and system), so that a loaded machine does not count.
cpu_secs() {
  local out=$1 err=$2 TIMEFORMAT='%3U %3S' t
  shift 2
  t=$( { time (cd "$T" && "$@" >"$out" 2>"$err"); } 2>&1)
  awk -v t="$t" 'BEGIN { split(t, a, " "); printf "%.3f\n", a[1] + a[2] }'
}

# net_rate N SHORT LONG: frames a second of the N frames a long run has more than a short one,
# from their CPU seconds: free of the start-up both share.
net_rate() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%d\n", n / (b - a) }'; }

# median VALUES...: the middle one of whole numbers.
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# game_secs SCRIPT [OPTIONS...]: CPU seconds of a new game on core CPU played by SCRIPT (in $T) on
# the test game, output dropped; with FRESH_GAME=1 on a fresh copy of it (a run that saves writes
# into the game files).
game_secs() {
  local g=$T/game0
  if [ "${FRESH_GAME:-}" = 1 ]; then
    g=$T/game
    rm -rf "$g" && cp -r "$T/game0" "$g"
  fi
  cpu_secs /dev/null /dev/null taskset -c "$CPU" "$E" --headless --nosound --new-game --args e --game "$g" \
    --script "$T/$1" "${@:2}"
}

# frames_rate SHORT LONG [OPTIONS...]: frames a second of the runs $T/sSHORT.txt and $T/sLONG.txt
# (game_secs), net of the start-up both share.
frames_rate() { net_rate $(($2 - $1)) "$(game_secs "s$1.txt" "${@:3}")" "$(game_secs "s$2.txt" "${@:3}")"; }

# building_script N: $T/sN.txt, out of the boss's room by a right click, then the building until
# the quit frame N.
building_script() { printf '650 down 2\n660 up 2\n%d quit\n' "$1" >"$T/s$1.txt"; }

# logical_cost WHAT REPEATS SHORT LONG [OPTIONS...]: the frames of $T/sSHORT.txt and $T/sLONG.txt
# with OPTIONS, without and with --logical-time, interleaved REPEATS times, and the cost of a frame
# with it as a ratio of the cost without (the anchor); NO_SKIP=1 adds logical time with
# --no-idle-skip against the same anchor. WHAT names the frames in the first line printed.
logical_cost() {
  local what=$1 n=$2 short=$3 long=$4 p l k
  shift 4
  local plain=() logical=() every=()
  for _ in $(seq "$n"); do
    plain+=("$(frames_rate "$short" "$long" "$@")")
    logical+=("$(frames_rate "$short" "$long" "$@" --logical-time)")
    if [ "${NO_SKIP:-0}" = 1 ]; then
      every+=("$(frames_rate "$short" "$long" "$@" --logical-time --no-idle-skip)")
    fi
  done
  p=$(median "${plain[@]}") l=$(median "${logical[@]}")
  echo "game frames per second $what (median of $n): $p without logical time (the anchor), $l with it"
  awk -v p="$p" -v l="$l" 'BEGIN { printf "cost of a frame with logical time: %.2fx the cost without (aim 1.3x or less)\n", p / l }'
  if [ "${NO_SKIP:-0}" = 1 ]; then
    k=$(median "${every[@]}")
    awk -v p="$p" -v k="$k" 'BEGIN { printf "with --no-idle-skip: %d frames per second, %.2fx the cost without\n", k, p / k }'
  fi
}
