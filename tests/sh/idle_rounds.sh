#!/bin/bash
# Logical time steps over idle room-loop rounds: the shipped engine plays the first day of
# tests/sh/week.script under --logical-time (the office, the screenplay agency, the studio, the
# planner), then the game clock runs twenty times as fast (game_speed 39D4:72A2) into the second
# day while the computer stations play; a hash every 1,000 frames. With the step (the default) and
# with --no-idle-skip: the same STATE and PEEK lines and the same clock, registers and day at the
# quit; the step went over rounds, and --no-idle-skip went over none. Alone, and again with a
# spectator's seat (--seats 2), whose scheduler runs between seat 0's rounds: the seats' rounds and
# turns (SEAT_STATS) come out alike as well.
. "$(dirname "$0")/game_test.bash"
DAY1=12000 END=19000
week_day_script "$T/day.txt" $DAY1 $END 1
# run NAME options...: one engine on its own copy of the test game.
run() {
  cp -r "$T/game" "$T/g_$1"
  (cd "$T" && ENGINE_STATS=1 SEAT_STATS=1 "$E" --headless --nosound --new-game --args e --game "$T/g_$1" --script "$T/day.txt" \
    --logical-time "${@:2}" >"$T/$1" 2>"$T/$1.err") || fail "$1: status $?: $(tail -3 "$T/$1.err")"
  grep -q 'HALT\|^\[res\]' "$T/$1.err" && fail "$1: $(grep -m3 'HALT\|^\[res\]' "$T/$1.err")"
  return 0
}
lines() { grep '^STATE\|^PEEK' "$T/$1"; }
seats() { grep '^\[seats\]' "$T/$1"; }
quit() { grep -A1 '^\[quit\]' "$T/$1.err"; }
gone() { sed -n 's/^\[engine\] idle room-loop rounds gone over \([0-9]*\)$/\1/p' "$T/$1.err"; }
# check NAME options...: the day with and without the step, alike.
check() {
  local n=$1 a b
  shift
  run "$n.skip" "$@" &
  a=$!
  run "$n.every" --no-idle-skip "$@" &
  b=$!
  wait $a || exit 1
  wait $b || exit 1
  [ "$(lines "$n.skip" | grep -c '^STATE')" = $((END / 1000)) ] || fail "$n: not every hash line: $(lines "$n.skip" | tail -2)"
  [ "$(lines "$n.skip")" = "$(lines "$n.every")" ] ||
    fail "$n: the lines differ: $(diff <(lines "$n.skip") <(lines "$n.every") | head -4)"
  [ "$(seats "$n.skip")" = "$(seats "$n.every")" ] ||
    fail "$n: the seats' rounds and turns differ: $(diff <(seats "$n.skip") <(seats "$n.every") | head -4)"
  grep -q "PEEK frame $END 39D4:71E4 2$" "$T/$n.skip" || fail "$n: not in the second day: $(grep 71E4 "$T/$n.skip" | tail -1)"
  [ -n "$(quit "$n.skip")" ] && [ "$(quit "$n.skip")" = "$(quit "$n.every")" ] ||
    fail "$n: the quit differs: '$(quit "$n.skip")' '$(quit "$n.every")'"
  [ "$(gone "$n.skip")" -gt 0 ] 2>/dev/null || fail "$n: no round gone over: '$(gone "$n.skip")'"
  [ "$(gone "$n.every")" = 0 ] || fail "$n: --no-idle-skip went over '$(gone "$n.every")' rounds"
  echo "$n: $(gone "$n.skip") idle rounds gone over"
}
# One player; the same with a spectator's seat beside the player's (seat 0 plays the world).
check alone
check spectator --seats 2
exit 0
