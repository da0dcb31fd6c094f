#!/bin/bash
# The game's main routine from outside, on the test game in the shipped engine: a new game from the start-up through the day start into the boss's
# room and out by a right click, twice with the same state; the game on to its third day; a run
# that goes to the intro.
. "$(dirname "$0")/game_test.bash"
# Room (39D4:838C is current_room, relative to the load segment) and game state after the day
# start, then after the right click; the clock (hour 39D4:71EA, minute 39D4:71EC) has moved on from
# the day's 17:00 by then.
cat >"$T/s.txt" <<'S'
1800 peek16 39D4:838C
1800 peek16 39D4:7C78
1900 down 2
1910 up 2
2100 peek16 39D4:838C
3000 peek16 39D4:71EA
3000 peek16 39D4:71EC
3000 hash
3001 quit
S
for i in 1 2; do
  (cd "$T" && "$E" --headless --nosound --new-game --args e --game "$T/game" --script "$T/s.txt" >"$T/out$i" 2>"$T/err$i") ||
    fail "run $i status $?: $(tail -3 "$T/err$i")"
done
grep -q "PEEK frame 1800 39D4:838C 3$" "$T/out1" || fail "not in the boss's room: $(cat "$T/out1")"
grep -q "PEEK frame 1800 39D4:7C78 3$" "$T/out1" || fail "game not running"
grep -q "PEEK frame 2100 39D4:838C 0$" "$T/out1" || fail "the right click did not leave the room"
grep -q "PEEK frame 3000 39D4:71EA 17$" "$T/out1" && grep -q "PEEK frame 3000 39D4:71EC 0$" "$T/out1" &&
  fail "the clock stands at 17:00: $(grep 71E "$T/out1")"
grep -q "PEEK frame 3000 39D4:71EA 17$" "$T/out1" || fail "the clock left the evening's first hour: $(grep 71E "$T/out1")"
s1=$(grep '^STATE' "$T/out1") s2=$(grep '^STATE' "$T/out2")
[ -n "$s1" ] && [ "$s1" = "$s2" ] || fail "STATE lines differ: '$s1' '$s2'"

# The game played on to day 3 (game_day 39D4:71E4) through two nights: the walk home, the day
# change and the walk to the boss; twice with the same state, and on to day 2 with a spectator
# seat (it joins after the first night) under SEAT_CHECK: the same state, no seat changes the world.
cat >"$T/d.txt" <<'S'
80000 peek16 39D4:71E4
80000 hash
150000 peek16 39D4:71E4
150000 peek16 39D4:71EA
150000 hash
150001 quit
S
# The seat check copies the memory every turn: that run stops on day 2.
sed -n '1,2p' "$T/d.txt" >"$T/d2.txt" && echo "80001 quit" >>"$T/d2.txt"
# The runs side by side: each is long.
for i in 1 2 3; do
  run=("$E") script="$T/d.txt"
  [ $i = 3 ] && run=(env SEAT_CHECK=1 "$E" --seats 2) script="$T/d2.txt"
  (cd "$T" && exec "${run[@]}" --headless --nosound --new-game --args e --game "$T/game" --script "$script" \
    >"$T/day$i" 2>"$T/day.err$i") &
  pids[i]=$!
done
for i in 1 2 3; do
  wait "${pids[i]}" || fail "day run $i status $?: $(tail -3 "$T/day.err$i")"
done
grep -q "PEEK frame 80000 39D4:71E4 2$" "$T/day1" || fail "no second day: $(cat "$T/day1")"
grep -q "PEEK frame 150000 39D4:71E4 3$" "$T/day1" || fail "no third day: $(cat "$T/day1")"
s1=$(grep '^STATE' "$T/day1") s2=$(grep '^STATE' "$T/day2")
[ -n "$s1" ] && [ "$s1" = "$s2" ] || fail "day runs: STATE lines differ: '$s1' '$s2'"
grep -q "seat 1 joins as a spectator" "$T/day3" || fail "no spectator: $(cat "$T/day3")"
grep -q "seat check" "$T/day3" && fail "a seat changed the world: $(grep "seat check" "$T/day3" | head -3)"
[ "$(grep '^STATE' "$T/day3")" = "$(echo "$s1" | head -1)" ] || fail "--seats 2 changed the state: $(grep '^STATE' "$T/day3")"

# Without --new-game and --skip-intro the start-up plays the intro: its scene word (39D4:9052)
# moves on; with --skip-intro it stays 0.
printf '1500 peek16 39D4:9052\n1501 quit\n' >"$T/q.txt"
(cd "$T" && "$E" --headless --nosound --args e --game "$T/game" --script "$T/q.txt" >"$T/out3" 2>"$T/err3") ||
  fail "intro run status $?"
grep -q "PEEK frame 1500 39D4:9052 [1-9]" "$T/out3" || fail "no intro: $(cat "$T/out3")"
(cd "$T" && "$E" --headless --nosound --args e --skip-intro --game "$T/game" --script "$T/q.txt" >"$T/out4" 2>"$T/err4") ||
  fail "skip-intro run status $?"
grep -q "PEEK frame 1500 39D4:9052 0$" "$T/out4" || fail "--skip-intro played the intro: $(cat "$T/out4")"
exit 0
