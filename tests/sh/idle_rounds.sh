#!/bin/bash
# Logical time steps over idle room-loop rounds: the shipped engine plays the first day of
# tests/sh/week.script under --logical-time (the office, the screenplay agency, the studio, the
# planner), then the game clock runs twenty times as fast (game_speed 39D4:72A2) into the second
# day while the computer stations play; a hash every 1,000 frames. With the step (the default) and
# with --no-idle-skip: the same STATE and PEEK lines and the same clock, registers and day at the
# quit; the step went over rounds, and --no-idle-skip went over none.
. "$(dirname "$0")/game_test.bash"
DAY1=12000 END=19000
week_day_script "$T/day.txt" $DAY1 $END 1
run() {  # name, options...
  cp -r "$T/game" "$T/g_$1"
  (cd "$T" && ENGINE_STATS=1 "$E" --headless --nosound --new-game --args e --game "$T/g_$1" --script "$T/day.txt" \
    --logical-time "${@:2}" >"$T/$1" 2>"$T/$1.err") || fail "$1: status $?: $(tail -3 "$T/$1.err")"
  grep -q 'HALT\|^\[res\]' "$T/$1.err" && fail "$1: $(grep -m3 'HALT\|^\[res\]' "$T/$1.err")"
  return 0
}
run skip &
a=$!
run every --no-idle-skip &
b=$!
wait $a || exit 1
wait $b || exit 1
lines() { grep '^STATE\|^PEEK' "$T/$1"; }
[ "$(lines skip | grep -c '^STATE')" = $((END / 1000)) ] || fail "not every hash line: $(lines skip | tail -2)"
[ "$(lines skip)" = "$(lines every)" ] || fail "the lines differ: $(diff <(lines skip) <(lines every) | head -4)"
grep -q "PEEK frame $END 39D4:71E4 2$" "$T/skip" || fail "not in the second day: $(grep 71E4 "$T/skip" | tail -1)"
quit() { grep -A1 '^\[quit\]' "$T/$1.err"; }
[ -n "$(quit skip)" ] && [ "$(quit skip)" = "$(quit every)" ] || fail "the quit differs: '$(quit skip)' '$(quit every)'"
gone() { sed -n 's/^\[engine\] idle room-loop rounds gone over \([0-9]*\)$/\1/p' "$T/$1.err"; }
[ "$(gone skip)" -gt 0 ] 2>/dev/null || fail "no round gone over: '$(gone skip)'"
[ "$(gone every)" = 0 ] || fail "--no-idle-skip went over '$(gone every)' rounds"
exit 0
