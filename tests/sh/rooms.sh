#!/bin/bash
# Room clicks played from outside on the test game in the test engine (stand-ins at the routines
# this build lacks): a new game, out of the boss's room by a right click, a click on the station's
# office door, the walk in, the transmitter map opened from the office with the new game's network
# (the west satellite held). The run twice with the same state, no halt. Clicks inside the map do
# not reach its handler in this engine yet (the room's own loop is still a stand-in).
. "$(dirname "$0")/game_test.bash"
# current_room (39D4:838C) and room_mode (39D4:8BA4), relative to the load segment; station 1's
# satellites' reach: the west one (39D4:1EE9) and the east one (39D4:1EF7).
R=39D4:838C M=39D4:8BA4 WR=39D4:1EE9 ER=39D4:1EF7
# In the boss's room by frame 1800 (the new game's walk), out by 2100; the office door at x 80..96
# on floor 5 (in by 2800); its transmitter map button at (298..303, 4..75).
cat >"$T/s.txt" <<S
1900 rclick 160 60
2100 peek16 $R
2410 click 88 70
2800 peek16 $R
2900 click 300 40
3100 peek16 $R
3100 peek16 $M
3100 peek32 $WR
3100 peek32 $ER
3100 hash
3101 quit
S
for i in 1 2; do
  (cd "$T" && "$E" --headless --nosound --new-game --args e --game "$T/game" --script "$T/s.txt" >"$T/out$i" 2>"$T/err$i") ||
    fail "run $i status $?: $(tail -3 "$T/err$i")"
done
peek() { grep -q "PEEK frame $1 $2 $3\$" "$T/out1" || fail "frame $1 $2 not $3: $(cat "$T/out1")"; }
peek 2100 $R 0
peek 2800 $R 1
peek 3100 $R 25
peek 3100 $M 0
# The new game holds the west satellite only.
grep -q "PEEK frame 3100 $WR [1-9][0-9]*\$" "$T/out1" || fail "no west satellite: $(cat "$T/out1")"
peek 3100 $ER 0
s1=$(grep '^STATE' "$T/out1") s2=$(grep '^STATE' "$T/out2")
[ -n "$s1" ] && [ "$s1" = "$s2" ] || fail "STATE lines differ: '$s1' '$s2'"
