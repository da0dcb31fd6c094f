#!/bin/bash
# The game week's first day as a network game of three test engines through `launcher serve
# --seats 3` on loopback, each with a game folder of its own: station 1's human plays the first
# day of tests/sh/week.script (the office, the screenplay agency, the studio, the planner; not the
# save/load screen, which the office does not open in a network game), the humans of stations 2 and 3 leave the boss's room; then the game clock runs twenty
# times as fast (game_speed 39D4:72A2) into the second day. Every engine's record holds the same
# state and parts lines (every 70th frame) and its output the same STATE and PEEK lines; the day's
# steps come out alike in every engine (the screenplay, the shopping list, the resource files);
# every engine writes the same network savegame at the day change, and three new engines resume
# the game from it alike; the server's log replayed in one engine gives the records' hashes.
NEEDS="$1/bin/launcher"
. "$(dirname "$0")/game_test.bash"
offline_launcher_env
DAY1=12000 END=19000

# game DIR SCRIPT engine options...: one game of three engines (three_seats), each on its own copy
# of the test game (DIR/gK), with no halt or resource message and the same STATE and PEEK lines.
game() {
  local d="$1" k
  SEAT_GAMES=own three_seats "$d" "$2" 500 "${@:3}"
  for k in 0 1 2; do
    grep -q 'HALT\|^\[res\]' "$d/err$k" && fail "$d: engine $k: $(grep -m3 'HALT\|^\[res\]' "$d/err$k")"
  done
  for k in 1 2; do
    [ "$(grep '^STATE\|^PEEK' "$d/out0")" = "$(grep '^STATE\|^PEEK' "$d/out$k")" ] ||
      fail "$d: engine $k's STATE and PEEK lines differ: $(diff <(grep '^STATE\|^PEEK' "$d/out0") <(grep '^STATE\|^PEEK' "$d/out$k") | head -4)"
  done
  return 0
}

# The week's first day (station 1's, seat 0), the others out of the boss's room, the fast clock;
# the day word and a hash every 1,000 frames.
week_day_script "$T/week.txt" $DAY1 $END '$1 < 2900 || $1 > 3900' \
  "$(printf '1900 seat 1 rclick 160 60\n1900 seat 2 rclick 160 60')"

game "$T/a" "$T/week.txt" --new-game
peek() { grep -q "PEEK frame $1 $2 $3\$" "$T/a/out0" || fail "frame $1 $2 not $3: $(grep "frame $1 " "$T/a/out0")"; }
# The office; the screenplay bought and put into the studio with a shopping list;
# the planner; the second day.
peek 2800 39D4:838C 1
peek 4100 39D4:838C 0
peek 7100 39D4:7674 1
grep -q "PEEK frame 8400 39D4:6175 [1-9][0-9]*$" "$T/a/out0" || fail "no screenplay in the studio: $(grep 'frame 8400 ' "$T/a/out0")"
peek 8600 39D4:7482 1
peek 10500 39D4:838C 31
peek $END 39D4:71E4 2
# The resource files come out alike in every engine.
for k in 1 2; do
  for f in SOURCE1.RSC SOURCE2.RSC; do
    cmp -s "$T/a/g0/$f" "$T/a/g$k/$f" || fail "engine $k's $f differs"
  done
done
# The network savegame of the day change, the same in every engine.
for k in 0 1 2; do
  [ -s "$T/a/s$k/tag-002.qlmmp" ] || fail "engine $k wrote no tag-002.qlmmp: $(ls "$T/a/s$k")"
  cmp -s "$T/a/s0/tag-002.qlmmp" "$T/a/s$k/tag-002.qlmmp" || fail "engine $k's tag-002.qlmmp differs"
done

# The server's log replayed in one engine with its head's options (and hash lines) gives the
# records' hashes.
replay_opts "$T/a/L"
(grep -v "^#" "$T/a/L"; printf '%d poke16 39D4:72A2 600\n6020 hash\n18970 hash\n18971 quit\n' $DAY1) | sort -s -n -k1,1 >"$T/replay.txt"
cp -r "$T/game" "$T/greplay"
# shellcheck disable=SC2086
(cd "$T" && "$E" --new-game --headless --nosound --game "$T/greplay" --script "$T/replay.txt" $REPLAY_OPTS \
  >"$T/replay.out" 2>"$T/replay.err") || fail "replay: $(tail -3 "$T/replay.err")"
for f in 6020 18970; do
  h=$(sed -n "s/^# frame $f state //p" "$T/a/e0/r")
  [ -n "$h" ] || fail "no state line of frame $f in the record"
  grep -q "^STATE frame $f $h " "$T/replay.out" || fail "replay: frame $f is not $h: $(grep '^STATE' "$T/replay.out")"
done

# Three new engines resume the game from the day change's savegame: it loads back unchanged, and
# they play on alike.
resume_day2 "$T/b" "$T/a/s0/tag-002.qlmmp"
exit 0
