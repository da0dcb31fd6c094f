#!/bin/bash
# Room clicks played from outside on the test game in the test engine (stand-ins at the routines
# this build lacks): a new game, out of the boss's room by a right click, a click on the station's
# office door, the walk in, the transmitter map opened from the office, the west satellite rented
# and the rental taken back. The run twice with the same state, no halt.
set -u
B="$1"
E="$B/bin/qlm-dec-standins"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$E" ] || { echo "no $E"; exit 77; }
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

"$B/tools/make_test_game" "$T/game" || fail "test game"
# current_room (39D4:838C) and room_mode (39D4:8BA4), relative to the load segment; station 1's
# west satellite: reach (39D4:1EE9) and day status (39D4:1EF1).
R=39D4:838C M=39D4:8BA4 SR=39D4:1EE9 SS=39D4:1EF1
# In the boss's room by frame 1800 (the new game's walk), out by 2100; the office door at x 80..96
# on floor 5 (in by 2800); its transmitter map button at (298..303, 4..75); the west satellite at
# (5..44, 70..106).
cat >"$T/s.txt" <<S
1900 rclick 160 60
2100 peek16 $R
2410 click 88 70
2800 peek16 $R
2900 click 300 40
3100 peek16 $R
3100 peek16 $M
3100 peek32 $SR
3200 click 20 90
3300 peek32 $SR
3300 peek16 $SS
3400 click 20 90
3500 peek32 $SR
3500 peek16 $SS
3500 hash
3501 quit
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
peek 3100 $SR 0
# Rented: the west half's people, bought today; the second click takes the rental back.
grep -q "PEEK frame 3300 $SR [1-9][0-9]*\$" "$T/out1" || fail "no rental: $(cat "$T/out1")"
peek 3300 $SS 1
peek 3500 $SR 0
peek 3500 $SS 0
s1=$(grep '^STATE' "$T/out1") s2=$(grep '^STATE' "$T/out2")
[ -n "$s1" ] && [ "$s1" = "$s2" ] || fail "STATE lines differ: '$s1' '$s2'"
