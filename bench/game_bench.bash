# What the whole-game benchmarks share (sourced; run by hand, never in ctest): S the source tree,
# B the build folder ($1, else S/build), E the shipped engine, T a temporary folder removed at the
# end, the test game made in $T/game0, and the timing helpers below.
set -euo pipefail
S=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
B=$(cd "${1:-$S/build}" && pwd)
E="$B/bin/qlm-dec"
[ -x "$E" ] && [ -x "$B/tools/make_test_game" ] ||
  { echo "no $E or make_test_game: cmake --build $B --target qlm-dec make_test_game first" >&2; exit 1; }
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
