#!/bin/bash
# Logical time steps over idle room-loop rounds in a network game too: the network week's first
# day (tests/sh/net_week.sh: three test engines through `launcher serve --seats 3` on loopback,
# station 1's human plays the week's first day, the others leave the boss's room, then the fast
# clock into the second day), once with the step (the default) and once with --no-idle-skip. Both
# games give the same STATE and PEEK lines, the same records' state and parts lines, the same
# seats' rounds and turns (SEAT_STATS) and the same network savegame at the day change; every engine of the first went over rounds, of the second
# none.
NEEDS="$1/bin/launcher"
. "$(dirname "$0")/game_test.bash"
offline_launcher_env
export ENGINE_STATS=1 SEAT_STATS=1
DAY1=12000 END=19000
week_day_script "$T/week.txt" $DAY1 $END '$1 < 2900 || $1 > 3900' \
  "$(printf '1900 seat 1 rclick 160 60\n1900 seat 2 rclick 160 60')"

# game DIR engine options...: one game of three engines, each on its own copy of the test game.
game() {
  local d="$1" k
  SEAT_GAMES=own three_seats "$d" "$T/week.txt" 500 --new-game "${@:2}"
  for k in 0 1 2; do
    grep -q 'HALT\|^\[res\]' "$d/err$k" && fail "$d: engine $k: $(grep -m3 'HALT\|^\[res\]' "$d/err$k")"
  done
  return 0
}
# The two games one after the other: each has the server of its own.
game "$T/skip"
game "$T/every" --no-idle-skip

lines() { grep '^STATE\|^PEEK' "$T/$1/out$2"; }
seats() { grep '^\[seats\] \(rounds\|seat [0-9] waited\|the world\)' "$T/$1/out$2"; }
gone() { sed -n 's/^\[engine\] idle room-loop rounds gone over \([0-9]*\)$/\1/p' "$T/$1/err$2"; }
[ "$(lines skip 0 | grep -c '^STATE')" = $((END / 1000)) ] || fail "not every hash line: $(lines skip 0 | tail -2)"
grep -q "PEEK frame $END 39D4:71E4 2$" "$T/skip/out0" || fail "not in the second day: $(grep 71E4 "$T/skip/out0" | tail -1)"
for k in 0 1 2; do
  [ "$(lines skip $k)" = "$(lines every $k)" ] ||
    fail "engine $k: the lines differ: $(diff <(lines skip $k) <(lines every $k) | head -4)"
  [ "$(seats skip $k)" ] && [ "$(seats skip $k)" = "$(seats every $k)" ] ||
    fail "engine $k: the seats' rounds and turns differ: $(diff <(seats skip $k) <(seats every $k) | head -4)"
  [ "$(states "$T/skip/e$k/r")" = "$(states "$T/every/e$k/r")" ] ||
    fail "engine $k: the records differ: $(diff <(states "$T/skip/e$k/r") <(states "$T/every/e$k/r") | head -4)"
  [ -s "$T/skip/s$k/tag-002.qlmmp" ] || fail "engine $k wrote no tag-002.qlmmp: $(ls "$T/skip/s$k")"
  cmp -s "$T/skip/s$k/tag-002.qlmmp" "$T/every/s$k/tag-002.qlmmp" || fail "engine $k: the savegames differ"
  [ "$(gone skip $k)" -gt 0 ] 2>/dev/null || fail "engine $k: no round gone over: '$(gone skip $k)'"
  [ "$(gone every $k)" = 0 ] || fail "engine $k: --no-idle-skip went over '$(gone every $k)' rounds"
done
echo "idle rounds gone over by engines 0, 1, 2: $(gone skip 0), $(gone skip 1), $(gone skip 2)"
exit 0
