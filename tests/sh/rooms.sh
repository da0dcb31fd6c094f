#!/bin/bash
# Room clicks played from outside on the test game in the shipped engine, each script run twice with the same STATE line and no halt, its peeks against
# the expectations written on them:
# - the map: a new game, out of the boss's room by a right click, a click on the station's office
#   door, the walk in, the transmitter map opened from the office with the new game's network (the
#   west satellite held); "build" starts a transmitter's drag (mode 1), a right click ends it; a
#   second drag placed on the map's thinly settled south-east corner (slot 6, bought today); the
#   own transmitters browsed (west satellite, 3, 4, 5, 6): the one bought today "sold" is simply
#   taken back; slot 5 (held, on the corner, the 50000 step) offered for sale: both computer
#   stations bid, the first offer taken (cash and ledger 13, the site in station 2's first free
#   slot); slot 4 (the 500000 step: their accounts pay no share of it) draws no offer and is given
#   up (reach 0, day status 2, no money).
# - the boss: the day-1 speech clicked through, back in through the door, the dialog's answers
#   stepped with the arrows: the whole credit paid back (cash and credit to 0, ledger 16), then,
#   in a second visit, credit asked with none owed (200000 granted at image 34, ledger 13).
# - the dealer: a film of the archive (list 5) carried into the case and sold at the dealer's auction
#   corner (ledger 11); a film taken from the shelf (cash and ledger 1 down), dropped into the
#   case, picked up again and given back on the shelf (both back), a cheaper one bought and kept (in
#   the archive once the room is left); a bid on the auction board's second lot, held (bidder - 100)
#   until the room is left, then placed one step up.
# - the planner: from the office, tomorrow's rows; series 2 (list 11) dropped on 19:00; film 5 (three
#   hours, list 5) dropped on 18:00, where one empty hour lies before the series: the series is
#   displaced into the hand and dropped again on 22:00.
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
# line must be the first's. A peek line with a value after its place ("3500 peek16 39D4:8BA4 0")
# expects that value in the first run.
play() {
  local n=$1 g=$2
  shift 2
  awk -v want="$T/$n.want" 'NF == 4 && $2 ~ /^peek/ { print $1, $3, $4 >want; print $1, $2, $3; next } { print }' \
    "$T/$n.txt" >"$T/$n.script"
  for i in 1 2; do
    if [ "${FRESH:-0}" = 1 ]; then rm -rf "$g" && cp -r "$T/game" "$g"; fi
    (cd "$T" && "$E" --headless --nosound --args e --game "$g" --script "$T/$n.script" "$@" >"$T/$n$i" 2>"$T/$n.err$i") ||
      fail "$n run $i status $?: $(tail -3 "$T/$n.err$i")"
  done
  s1=$(grep '^STATE' "$T/${n}1") s2=$(grep '^STATE' "$T/${n}2")
  [ -n "$s1" ] && [ "$s1" = "$s2" ] || fail "$n: STATE lines differ: '$s1' '$s2'"
  [ -f "$T/$n.want" ] && expect "$n" <"$T/$n.want"
  return 0
}
# The scripts' clicks and the values they expect were written for the new game's random base 2100
# (the starting programmes in the archive, the offers): every new game here starts from it.
seed_for 2100 "$T/game" --args e
# expect NAME: every "frame place value" line on standard input is a PEEK line of the first run.
expect() {
  while read -r f p v; do
    [ -n "$f" ] || continue
    grep -q "^PEEK frame $f $p $v\$" "$T/${1}1" || fail "$1: frame $f $p not $v: $(grep PEEK "$T/${1}1")"
  done
}

# In the boss's room by frame 1800 (the new game's walk), out by 2100; the office door at x 80..96
# on floor 5 (in by 2800); its transmitter map button at (298..303, 4..75), the map's "build"
# button at (264..311, 23..33), browse (264..311, 36..46), next (277..290, 49..59), sell
# (291..311, 49..59), the sale dialog's give-up (88..143, 84..93). While a transmitter is dragged
# the cursor stays in the map (48..200, 4..97) and a click's pointer starts at its corner: "click
# 140 92" puts the site at map place (140, 92).
TS() { printf '39D4:%X' $((0x1D09 + 462 + 14 * $1 + $2)); }      # station 1's slot $1, field $2
BS() { printf '39D4:%X' $((0x1D09 + 2 * 462 + 14 * $1 + $2)); }  # station 2's
SEL=39D4:79C8 O0=39D4:8F0D O1=39D4:8F11
cat >"$T/map.txt" <<S
1900 rclick 160 60
2100 peek16 $R 0
2410 click 88 70
2800 peek16 $R 1
2900 click 300 40
3100 peek16 $R 25
3100 peek16 $M 0
3100 peek32 $WR
3100 peek32 $ER 0
3110 click 280 28
3200 peek16 $M 1
3200 peek16 $R 25
3210 rclick 100 50
3300 peek16 $M 0
3310 click 280 28
3410 click 140 92
3500 peek16 $M 0
3500 peek32 $(TS 6 4) 208
3500 peek16 $(TS 6 8) 140
3500 peek16 $(TS 6 10) 92
3500 peek16 $(TS 6 12) 1
3510 click 280 40
3600 peek16 $M 3
3600 peek16 $SEL 1
3610 click 284 54
3710 click 284 54
3810 click 284 54
3910 click 284 54
4000 peek16 $SEL 6
4010 click 300 54
4100 peek16 $M 3
4100 peek16 $SEL 1
4100 peek32 $(TS 6 4) 0
4100 peek16 $(TS 6 12) 0
4110 click 284 54
4210 click 284 54
4310 click 284 54
4400 peek16 $SEL 5
4410 click 300 54
4500 peek16 $M 4
4500 peek32 $K
4500 peek32 $O0
4500 peek32 $O1
4510 click 100 55
4600 peek16 $M 3
4600 peek16 $SEL 1
4600 peek32 $K
4600 peek32 $L13
4600 peek32 $(TS 5 4) 0
4600 peek16 $(TS 5 12) 2
4600 peek16 $(BS 5 8) 120
4600 peek16 $(BS 5 10) 92
4610 click 284 54
4710 click 284 54
4800 peek16 $SEL 4
4810 click 300 54
4900 peek16 $M 4
4900 peek32 $O0 4294967295
4900 peek32 $O1 4294967295
4910 click 100 88
5000 peek16 $M 3
5000 peek32 $(TS 4 4) 0
5000 peek16 $(TS 4 12) 2
5000 peek32 $K
5010 rclick 100 50
5100 peek16 $M 0
5110 rclick 100 50
5300 peek16 $R 1
5300 hash
5301 quit
S
play map "$T/game" --new-game --seed "$SEED"

# The new game holds the west satellite only.
grep -q "PEEK frame 3100 $WR [1-9][0-9]*\$" "$T/map1" || fail "no west satellite: $(cat "$T/map1")"
# The offers come from the computer stations' random share of the price, and the game seeds its
# random numbers from the clock a new game starts at, which moves with the start-up's load costs
# (the kit's banks): both stations bid, and the first offer is what the sale earns.
val() { grep -o "^PEEK frame $2 $3 [0-9]*\$" "$T/${1}1" | cut -d' ' -f5; }
o0=$(val map 4500 $O0) o1=$(val map 4500 $O1) k0=$(val map 4500 $K)
[ -n "$k0" ] && [ "${o0:-0}" -gt 0 ] && [ "${o1:-0}" -gt 0 ] && [ "$o0" -lt 4294967295 ] && [ "$o1" -lt 4294967295 ] ||
  fail "map: not two offers: $(grep 'frame 4500 ' "$T/map1")"
expect map <<X
4600 $K $((k0 + o0))
4600 $L13 $o0
5000 $K $((k0 + o0))
X

# The boss: a click ends the day-1 speech (the room is left); the door at x 180..196. In the
# dialog (mode 2) the answer box is (172..299, 76..107), the arrows up (156..171, 76..91) and down
# (156..171, 92..107). Paying back: answers 1 -> 3 (pay back), then 1 -> 3 (the whole credit):
# cash 200000 at most the amount, so the cash is paid. Credit: answers 1 -> 2.
cat >"$T/boss.txt" <<S
1800 peek16 $R 3
1800 peek32 $C 200000
1800 peek32 $K 200000
1900 click 160 60
2100 click 188 70
2500 peek16 $R 3
2500 peek16 $M 2
2500 peek16 $D 0
2510 click 230 90
2560 click 160 100
2610 click 160 100
2660 click 230 90
2700 peek16 $D 5
2710 click 160 100
2760 click 160 100
2800 peek16 $A 3
2810 click 230 90
2860 peek16 $D 65535
2860 peek32 $C 0
2860 peek32 $K 0
2860 peek32 $L16 200000
2870 click 230 90
2950 peek16 $R 0
3000 click 188 70
3400 peek16 $R 3
3410 click 230 90
3460 click 160 100
3510 click 230 90
3560 peek16 $D 65535
3560 peek32 $C 200000
3560 peek32 $K 200000
3560 peek32 $L13 200000
3570 click 230 90
3650 peek16 $R 0
3650 peek16 $D 65534
3650 hash
3651 quit
S
play boss "$T/game" --new-game --seed "$SEED"

# The dealer. The archive's door at x 216..232 on floor 5; its count button (235..277, 13..56),
# the count popup's line of list 5 at y 44..51, the shelf's first place at x 160..168 and the case
# (16..127, 40..87). Then down to floor 3 (the floors band ends at y 112), and to the dealer's door
# on floor 1 (x 116..132); his room loads by frame 4200. The case's first slot at (224..232,
# 28..57), the auction corner (17..58, 17..55), the shelf's offers 3 (92..107, 65..99; film 50 at
# 110000) and 4 (99..117, 65..97, the part right of offer 3; film 89 of list 9 at 94000), the
# board's second place (20..156, 31..49; lot 2 at 30000). The stations' reach makes the dealer's
# shelf one of large stations (no cheap films kept on it). A drag's hot point lies above the cursor
# by the grab offset (20 rows from the case).
N=39D4:734A B0=39D4:2483 I=39D4:8F09 L1=39D4:71F9 L11=39D4:7221 S5=39D4:6FEA S9=39D4:6FEE
LB=39D4:1B21 LW=39D4:1B25
cat >"$T/dealer.txt" <<S
1900 rclick 160 60
2100 click 224 70
2500 peek16 $R 4
2510 click 250 30
2610 click 180 46
2710 click 163 60
2810 click 40 70
2900 peek16 $N 1
2900 peek16 $B0 5
2900 peek8 $S5 0
2900 peek8 $S9 0
2910 rclick 40 70
3010 click 100 111
3600 click 124 111
4000 peek16 $R 8
4200 click 228 40
4300 peek16 $M 5
4300 peek16 $I 5
4310 click 30 50
4400 peek16 $M 0
4400 peek16 $N 0
4400 peek32 $K 257000
4400 peek32 $L11 57000
4410 click 100 80
4500 peek16 $M 1
4500 peek16 $I 10050
4500 peek32 $K 147000
4500 peek32 $L1 110000
4510 click 240 60
4600 peek16 $N 1
4600 peek16 $B0 50
4610 click 228 40
4700 peek16 $M 5
4700 peek16 $I 10050
4710 click 100 90
4800 peek16 $M 0
4800 peek16 $N 0
4800 peek32 $K 257000
4800 peek32 $L1 0
4810 click 112 80
4910 click 240 60
5000 peek16 $B0 89
5000 peek32 $K 163000
5000 peek32 $L1 94000
5010 click 30 30
5100 peek16 $M 4
5100 peek8 $LW 0
5110 click 80 40
5200 peek8 $LW 156
5210 rclick 80 40
5300 peek16 $M 0
5310 rclick 80 40
5500 peek16 $R 0
5500 peek16 $N 0
5500 peek8 $S9 1
5500 peek32 $LB 33000
5500 peek8 $LW 1
5500 peek32 $K 163000
5500 hash
5501 quit
S
play dealer "$T/game" --new-game --seed "$SEED"

# The planner: the office's planner button (235..294, 45..90); tomorrow (12..27, 30..45), the
# archive (296..311, 42..57), the genre counts' lines (y 12 + 8 (list - 1)), a list's first title
# (y 72..81). A title is grabbed 44 and 3 pixels left of and above the cursor, a displaced programme
# at (72, its row's top): the drops aim at the rows 16 pixels high from y 4 (slots 8.. tomorrow).
PS() { printf '39D4:%X' $((0x4471 + 2 * $1)); }  # station 1's programme word of slot $1
PI=39D4:79D6
cat >"$T/planner.txt" <<S
1900 rclick 160 60
2410 click 88 70
2900 click 260 70
3100 peek16 $R 31
3110 click 20 38
3210 click 303 50
3310 click 240 94
3410 click 200 75
3500 peek16 $M 3
3500 peek16 $PI 2
3510 click 144 25
3600 peek16 $M 0
3600 peek16 $(PS 9) 1002
3610 click 303 50
3710 click 240 46
3810 click 200 75
3900 peek16 $PI 5
3910 click 144 13
4000 peek16 $M 3
4000 peek16 $PI 1002
4000 peek16 $(PS 8) 5
4000 peek16 $(PS 9) 9999
4000 peek16 $(PS 10) 9999
4000 peek16 $(PS 11) 0
4010 click 172 79
4100 peek16 $M 0
4100 peek16 $(PS 11) 0
4100 peek16 $(PS 12) 1002
4100 peek16 $(PS 13) 0
4100 peek16 $(PS 1) 8
4110 rclick 100 50
4200 peek16 $R 1
4200 hash
4201 quit
S
play planner "$T/game" --new-game --seed "$SEED"

# The save: the office's save/load button (62..90, 8..62), "save" (123..174, 64..77), slot 3 (x
# 64..142, y 59..66) named "AAA" and Enter; the save leaves the room back into the office.
cat >"$T/save.txt" <<S
1900 click 160 60
2100 click 88 70
2500 peek16 $R 1
2510 click 70 30
2700 peek16 $R 58
2700 peek16 $M 2
2710 click 130 75
2800 peek16 $M 3
2810 click 100 62
2900 key a
2901 key a
2902 key a
2950 key enter
2951 key enter
2952 key enter
3200 peek16 $R 1
3200 peek16 $M 0
3200 hash
3201 quit
S
FRESH=1 play save "$T/saved" --new-game --seed "$SEED"
cmp -s "$T/game/SOURCE1.RSC" "$T/saved/SOURCE1.RSC" && fail "save: the resource file is unchanged"
# The load's clicks on the setup screen take their frames; the "[load-slot]" line comes after them.
cat >"$T/load.txt" <<S
900 peek16 $G 3
900 peek16 $R 1
900 peek32 $C 200000
900 hash
901 quit
S
play load "$T/saved" --load-slot 3
grep -q "^\[load-slot\] slot 3 loaded: day 1$" "$T/load.err1" || fail "load: $(tail -3 "$T/load.err1")"
exit 0
