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

# Every kind of write killed at each of its system calls in turn: for each call kind, the writer is
# killed at its first call of that kind, then at its second, and so on until it runs to its end.
# Each kill is checked as the next start sees it: every file, and every pair of files that belong
# together (the two settings files, a build's two resource files, a picture set and the set it
# replaces), old or new, never a mix.
kills=0
CALLS="openat write fsync close rename renameat renameat2 unlink unlinkat link linkat"
# kill_at CALL N CHECK WRITER...: the writer killed at its N-th system call CALL, then CHECK (shell
# text); false when the writer ran to its end instead.
kill_at() {
  local sc=$1 n=$2 chk=$3 rc
  shift 3
  (strace -f -qq -o /dev/null -e trace=$sc -e inject=$sc:signal=KILL:when=$n "$@") >/dev/null 2>&1
  rc=$?
  check eval "$chk"
  [ $rc -ne 137 ] && return 1
  kills=$((kills + 1))
}
# sweep PREPARE CHECK -- WRITER...: PREPARE (shell text) before each kill, CHECK after it.
sweep() {
  local prep=$1 chk=$2 n sc
  shift 3
  for sc in $CALLS; do
    for ((n = 1; n <= 2000; n++)); do
      eval "$prep"
      kill_at "$sc" "$n" "$chk" "$@" || break
    done
  done
}
# up4 FROM TO: the dumped pictures enlarged four times (what a model would give, made here).
up4() { python3 "$root/tools/ppm_up4.py" "$1" "$2"; }
if command -v strace >/dev/null; then
  d=$work/sweep-settings
  mkdir -p "$d"
  "$lw" settings-once "$d" 1 2>/dev/null
  # Each check leaves both files at scale 3 (the next start's write); each kill writes 5.
  sweep : '"$lw" check-settings "$d"' -- "$lw" settings-once "$d" 5
  d=$work/sweep-pack
  mkdir -p "$d"
  [ -d "$d/game" ] || "$build/tools/make_test_game" "$d/game" || exit 1
  sweep '"$lw" pack-plant "$d" 2>/dev/null' '"$lw" check-pack "$d"' -- "$lw" pack-once "$d"
  # The picture set: the calls of each kind from the set's first write on (before it the run reads
  # the game and makes the pictures, and the old set is not touched).
  d=$work/sweep-ki
  mkdir -p "$d/dump" "$d/from"
  [ -d "$d/game" ] || "$build/tools/make_test_game" "$d/game" || exit 1
  qd=$build/bin/qlm-dec
  "$qd" --make-ki none.onnx --game "$d/game" --ki-dump "$d/dump" >/dev/null 2>&1
  up4 "$d/dump" "$d/from"
  printf 'an older set' >"$d/old.ki"
  ki=("$qd" --make-ki none.onnx --game "$d/game" --ki-out "$d/s.ki" --ki-from "$d/from")
  cp "$d/old.ki" "$d/s.ki"
  strace -f -qq -y -e trace=write,fsync,close,rename,unlink -o "$d/trace" "${ki[@]}" >/dev/null 2>&1
  cp "$d/s.ki" "$d/new.ki"
  for sc in write fsync close rename unlink; do
    # Calls of this kind in the set writer's thread before its first write of the set.
    from=$(python3 - "$d/trace" "$d/s.ki" "$sc" <<'PY'
import re, sys
counts = {}
for line in open(sys.argv[1]):
    m = re.match(r'(\d+)\s+(\w+)\(', line)
    if not m:
        continue
    if m[2] == sys.argv[3]:
        counts[m[1]] = counts.get(m[1], 0) + 1
    if m[2] == 'write' and sys.argv[2] in line:
        print(counts.get(m[1], 0) + (0 if m[2] == sys.argv[3] else 1))
        break
PY
)
    for ((n = ${from:-1}; n <= ${from:-1} + 40; n++)); do
      cp "$d/old.ki" "$d/s.ki"
      kill_at "$sc" "$n" 'cmp -s "$d/s.ki" "$d/old.ki" || cmp -s "$d/s.ki" "$d/new.ki"' "${ki[@]}" || break
    done
  done
  "${ki[@]}" >/dev/null 2>&1
  check eval '[ -z "$(find "$d" -maxdepth 1 -name "s.ki.*")" ]'
else
  echo "strace is not installed: the sweeps over every kind of write are left out" >&2
fi

echo "kill tests: $rounds rounds, ${kills:-0} kills in the sweeps, $fails failures"
[ "$fails" -eq 0 ]
