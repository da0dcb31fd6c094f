#!/usr/bin/env bash
# Kill tests: kill -9 at random moments during settings writes (engine and launcher), pack builds,
# the game's savegame writes and the engine's save tidy, then check that no file is mixed, no save
# is lost and no temporary is left after the next start. With strace installed, the savegame is
# also killed at each of its first writes in turn (the moments between two writes that a random
# kill rarely hits). Not part of ctest or CI: bench/kill-tests.sh [ROUNDS]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZORBEL_BUILD:-$root/build}
rounds=${1:-50}
cmake --build "$build" --target kill_writers make_test_game >/dev/null || exit 1
ew=$build/bench/kill_engine_writer
lw=$build/bench/kill_launcher_writer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0

# A random pause of 0 to 49 ms before the kill.
pause() { sleep "0.0$(( RANDOM % 50 ))"; }

# run_kill WRITER MODE PATH: start a writer, kill it at a random moment.
run_kill() {
  "$1" "$2" "$3" 2>/dev/null &
  local pid=$!
  pause
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

check() {
  if ! "$@" 2>>"$work/log"; then
    fails=$((fails + 1))
    echo "FAIL: $*" >&2
  fi
}

for ((i = 0; i < rounds; i++)); do
  d=$work/engine-settings; mkdir -p "$d"
  run_kill "$ew" settings "$d/settings.ini"
  check "$ew" check-settings "$d/settings.ini"

  d=$work/launcher-settings; mkdir -p "$d"
  run_kill "$lw" settings "$d"
  check "$lw" check-settings "$d"

  d=$work/pack
  [ -d "$d/game" ] || "$build/tools/make_test_game" "$d/game" || exit 1
  run_kill "$lw" pack "$d"
  check "$lw" check-pack "$d"

  d=$work/save-$i
  "$ew" save-plant "$d" 2>/dev/null || { echo "no test game" >&2; exit 1; }
  run_kill "$ew" save "$d"
  check "$ew" check-save "$d"
  rm -rf "$d"

  d=$work/tidy-$i
  "$build/tools/make_test_game" "$d" && "$ew" plant "$d" || { echo "no test game" >&2; exit 1; }
  run_kill "$ew" tidy "$d"
  check "$ew" check-tidy "$d"
  "$ew" tidy "$d" 2>/dev/null   # the next start
  check "$ew" check-tidy "$d"
  rm -rf "$d"
done

# The savegame killed at its n-th write, for the writes of three saves (three each: the image, the
# directory entry, the image again through the index). Each save changes its slot's length.
if command -v strace >/dev/null; then
  "$ew" save-plant "$work/save-base" 2>/dev/null || exit 1
  for ((n = 1; n <= 9; n++)); do
    d=$work/save-write-$n
    rm -rf "$d" && cp -r "$work/save-base" "$d"
    strace -qq -o /dev/null -e trace=write -e inject=write:signal=KILL:when=$n "$ew" save "$d" 2>/dev/null
    check "$ew" check-save "$d"
  done
else
  echo "strace is not installed: the write-by-write savegame kills are left out" >&2
fi

echo "kill tests: $rounds rounds, $fails failures"
[ "$fails" -eq 0 ]
