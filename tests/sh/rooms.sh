#!/bin/bash
# Room clicks played from outside on the test game in the shipped engine, each script run twice with the same STATE line and no halt, its peeks against
# the expectations written beside it:
# - the map: a new game, out of the boss's room by a right click, a click on the station's office
#   door, the walk in, the transmitter map opened from the office with the new game's network (the
#   west satellite held); "build" starts a transmitter's drag (mode 1).
# - the boss: the day-1 speech clicked through, back in through the door, the dialog's answers
#   stepped with the arrows: the whole credit paid back (cash and credit to 0, ledger 16), then,
#   in a second visit, credit asked with none owed (200000 granted at image 34, ledger 13).
# - the save: from the office into the save/load screen, "save", slot 3 named by keys, the room
#   left; a second start loads slot 3 with --load-slot (its "[load-slot]" line).
. "$(dirname "$0")/game_test.bash"
# Places relative to the load segment (DGROUP 39D4): current_room, room_mode, station 1's
# satellites' reach (west, east), boss_dialog_state, boss_answer, boss_credit, station 1's cash
# (player_record 1 + 8), ledger categories 13 and 16 of today, game_state, the figure's floor.
R=39D4:838C M=39D4:8BA4 WR=39D4:1EE9 ER=39D4:1EF7 D=39D4:7A8E A=39D4:7A90 C=39D4:7ADE K=39D4:8BFB
L13=39D4:7229 L16=39D4:7235 G=39D4:7C78

# play NAME GAME OPTIONS...: the script $T/NAME.txt run twice on the game folder (with FRESH=1 on
# a fresh copy of the test game each time: a save changes the folder); the second run's STATE
# line must be the first's.
play() {
  local n=$1 g=$2
  shift 2
  for i in 1 2; do
    if [ "${FRESH:-0}" = 1 ]; then rm -rf "$g" && cp -r "$T/game" "$g"; fi
    (cd "$T" && "$E" --headless --nosound --args e --game "$g" --script "$T/$n.txt" "$@" >"$T/$n$i" 2>"$T/$n.err$i") ||
      fail "$n run $i status $?: $(tail -3 "$T/$n.err$i")"
  done
  s1=$(grep '^STATE' "$T/${n}1") s2=$(grep '^STATE' "$T/${n}2")
  [ -n "$s1" ] && [ "$s1" = "$s2" ] || fail "$n: STATE lines differ: '$s1' '$s2'"
}
# expect NAME: every "frame place value" line on standard input is a PEEK line of the first run.
expect() {
  while read -r f p v; do
    [ -n "$f" ] || continue
    grep -q "^PEEK frame $f $p $v\$" "$T/${1}1" || fail "$1: frame $f $p not $v: $(grep PEEK "$T/${1}1")"
  done
}

# In the boss's room by frame 1800 (the new game's walk), out by 2100; the office door at x 80..96
# on floor 5 (in by 2800); its transmitter map button at (298..303, 4..75), the map's "build"
# button at (264..311, 23..33).
cat >"$T/map.txt" <<S
1900 rclick 160 60
2100 peek16 $R
2410 click 88 70
2800 peek16 $R
2900 click 300 40
3100 peek16 $R
3100 peek16 $M
3100 peek32 $WR
3100 peek32 $ER
3110 click 280 28
3200 peek16 $M
3200 peek16 $R
3200 hash
3201 quit
S
play map "$T/game" --new-game
expect map <<X
2100 $R 0
2800 $R 1
3100 $R 25
3100 $M 0
3100 $ER 0
3200 $M 1
3200 $R 25
X
# The new game holds the west satellite only.
grep -q "PEEK frame 3100 $WR [1-9][0-9]*\$" "$T/map1" || fail "no west satellite: $(cat "$T/map1")"

# The boss: a click ends the day-1 speech (the room is left); the door at x 180..196. In the
# dialog (mode 2) the answer box is (172..299, 76..107), the arrows up (156..171, 76..91) and down
# (156..171, 92..107). Paying back: answers 1 -> 3 (pay back), then 1 -> 3 (the whole credit):
# cash 200000 at most the amount, so the cash is paid. Credit: answers 1 -> 2.
cat >"$T/boss.txt" <<S
1800 peek16 $R
1800 peek32 $C
1800 peek32 $K
1900 click 160 60
2100 click 188 70
2500 peek16 $R
2500 peek16 $M
2500 peek16 $D
2510 click 230 90
2560 click 160 100
2610 click 160 100
2660 click 230 90
2700 peek16 $D
2710 click 160 100
2760 click 160 100
2800 peek16 $A
2810 click 230 90
2860 peek16 $D
2860 peek32 $C
2860 peek32 $K
2860 peek32 $L16
2870 click 230 90
2950 peek16 $R
3000 click 188 70
3400 peek16 $R
3410 click 230 90
3460 click 160 100
3510 click 230 90
3560 peek16 $D
3560 peek32 $C
3560 peek32 $K
3560 peek32 $L13
3570 click 230 90
3650 peek16 $R
3650 peek16 $D
3650 hash
3651 quit
S
play boss "$T/game" --new-game
expect boss <<X
1800 $R 3
1800 $C 200000
1800 $K 200000
2500 $R 3
2500 $M 2
2500 $D 0
2700 $D 5
2800 $A 3
2860 $D 65535
2860 $C 0
2860 $K 0
2860 $L16 200000
2950 $R 0
3400 $R 3
3560 $D 65535
3560 $C 200000
3560 $K 200000
3560 $L13 200000
3650 $R 0
3650 $D 65534
X

# The save: the office's save/load button (62..90, 8..62), "save" (123..146, 64..87), slot 3 (x
# 64..142, y 59..66) named "AAA" and Enter; the save leaves the room back into the office.
cat >"$T/save.txt" <<S
1900 click 160 60
2100 click 88 70
2500 peek16 $R
2510 click 70 30
2700 peek16 $R
2700 peek16 $M
2710 click 130 75
2800 peek16 $M
2810 click 100 62
2900 key a
2901 key a
2902 key a
2950 key enter
2951 key enter
2952 key enter
3200 peek16 $R
3200 peek16 $M
3200 hash
3201 quit
S
FRESH=1 play save "$T/saved" --new-game
expect save <<X
2500 $R 1
2700 $R 58
2700 $M 2
2800 $M 3
3200 $R 1
3200 $M 0
X
cmp -s "$T/game/SOURCE1.RSC" "$T/saved/SOURCE1.RSC" && fail "save: the resource file is unchanged"
# The load's clicks on the setup screen take their frames; the "[load-slot]" line comes after them.
cat >"$T/load.txt" <<S
900 peek16 $G
900 peek16 $R
900 peek32 $C
900 hash
901 quit
S
play load "$T/saved" --load-slot 3
grep -q "^\[load-slot\] slot 3 loaded: day 1$" "$T/load.err1" || fail "load: $(tail -3 "$T/load.err1")"
expect load <<X
900 $G 3
900 $R 1
900 $C 200000
X
exit 0
