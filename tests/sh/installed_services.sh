#!/bin/bash
# What the engine's start-up installs, shown on the shipped engine with the test game, headless:
# - the series card with the topicality rows (series_topicality on): the planner's archive, the
#   cursor on series 1, whose next episode takes the card's episode line to three lines; the card
#   stands (13 rows) and the game goes on; with the option off it has its 12;
# - the production-time fix's door text: the own studio in production refuses its door (244); the
#   message box reads differently with the fix for the own studio, for a rival's and without it;
# - the dealer's case tooltip: a case place past the carried tapes shows a card without the fixes
#   and none with the case-corner fix;
# - two humans in one engine: the second human's open planner is redrawn at :05 (the hour's
#   programme greyed), and not in the minutes around it.
. "$(dirname "$0")/game_test.bash"
export XDG_CONFIG_HOME="$T/config"
# The box and the room's picture out of a shot (PPM, 320 x 200): crop NAME X0 Y0 X1 Y1 prints a hash.
crop() {
  python3 -c '
import hashlib, sys
d = open(sys.argv[1], "rb").read()
i = 0
for _ in range(3):
    i = d.index(b"\n", i) + 1
x0, y0, x1, y1 = map(int, sys.argv[2:6])
print(hashlib.md5(b"".join(d[i + 3 * (320 * y + x0):i + 3 * (320 * y + x1)] for y in range(y0, y1))).hexdigest())
' "$@"
}
pids=()
names=()
# run NAME SCRIPT options...: the engine in the background, its output in $T/NAME and $T/NAME.err.
run() {
  local n=$1 s=$2
  shift 2
  (cd "$T" && exec "$E" --headless --nosound --new-game --seed 7 --args e --game "$T/game" --script "$s" "$@" \
    >"$T/$n" 2>"$T/$n.err") &
  pids+=($!)
  names+=("$n")
}
wait_all() {
  local k
  for k in "${!pids[@]}"; do
    wait "${pids[k]}" || fail "${names[k]} status $?: $(tail -3 "$T/${names[k]}.err")"
    grep -q 'HALT' "$T/${names[k]}.err" && fail "${names[k]}: $(grep -m2 HALT "$T/${names[k]}.err")"
  done
  pids=()
  names=()
}
peek() {  # name frame place value
  grep -q "PEEK frame $2 $3 $4\$" "$T/$1" || fail "$1: frame $2 $3 not $4: $(grep "frame $2 " "$T/$1")"
}

# The series card: out of the boss's room, the office, its planner (room 31), the archive, the
# series list (mode 2), the cursor on its first row; the card's row count (39D4:8FA6) stands only in
# the frame that draws it, so every frame is looked at.
{
  printf '1900 rclick 160 60\n2410 click 88 70\n2800 peek16 39D4:838C\n3000 click 260 65\n3400 peek16 39D4:838C\n'
  printf '3500 click 304 50\n3600 click 240 94\n3700 goto 200 76\n'
  for f in $(seq 3700 3800); do echo "$f peek16 39D4:8FA6"; done
  printf '3800 peek16 39D4:8BA4\n3800 peek16 39D4:0E82\n3900 peek16 39D4:838C\n3901 quit\n'
} >"$T/card.txt"
run card_on "$T/card.txt" --series-topicality=yes
run card_off "$T/card.txt" --series-topicality=no

# The studio door: to floor 3 by the lift, studio 1 (station 1's: 39D4:6175, renter +3) put into
# production (done day +10 tomorrow, hour +12 20:00, busy +14, its owner +15 kept); its door clicked;
# the refusal (39D4:79EA) shows its box (cells 8..22, 1..6).
door() {  # name, renter pokes...
  {
    printf '1900 rclick 160 60\n2000 click 130 111\n2500 poke16 39D4:617F 2\n2500 poke16 39D4:6181 20\n'
    printf '2500 poke16 39D4:6183 257\n'
    [ -n "${1:-}" ] && printf '2500 poke16 39D4:6177 %s\n' "$1"
    printf '3000 click 88 70\n3600 peek16 39D4:79EA\n3600 peek16 39D4:838C\n3600 shot %s\n3601 quit\n' "$2"
  }
}
door "" "$T/own.ppm" >"$T/own.txt"
door 514 "$T/rival.ppm" >"$T/rival.txt"  # size 2, renter station 2
door "" "$T/classic.ppm" >"$T/classic.txt"
run own "$T/own.txt" --fixes=all
run rival "$T/rival.txt" --fixes=all
run classic "$T/classic.txt" --classic

# The dealer (floor 1, x 116) from floor 3 by its door at y 111; a word in the case's first place
# (39D4:2483) while the case carries nothing (39D4:734A 0); the cursor on that place.
printf '1900 rclick 160 60\n2000 click 130 111\n4010 click 124 111\n6000 peek16 39D4:838C\n6000 peek16 39D4:734A
6010 poke16 39D4:2483 5\n6020 goto 228 38\n6100 peek16 39D4:0E82\n6101 quit\n' >"$T/case.txt"
run case_classic "$T/case.txt" --classic
run case_fixes "$T/case.txt" --fixes=all

# Two humans: seat 1 (station 2, floor 8) out of its boss's room into its office and planner; the
# game clock at half speed (39D4:72A2) gives every minute; seat 1's room, hour, minute and picture
# every 20 frames about 18:00.
{
  printf '1900 rclick 160 60\n1900 seat 1 rclick 160 60\n2000 poke16 39D4:72A2 60\n2410 seat 1 click 88 70\n'
  printf '3010 seat 1 click 260 65\n'
  for f in $(seq 4900 20 5700); do
    echo "$f seat 1 peek16 39D4:838C"
    echo "$f seat 1 peek16 39D4:71EA"
    echo "$f seat 1 peek16 39D4:71EC"
    echo "$f seat 1 shot $T/p$f.ppm"
  done
  echo "5701 quit"
} >"$T/seats.txt"
run seats "$T/seats.txt" --humans 1,2
wait_all

for n in card_on card_off; do
  peek $n 3400 39D4:838C 31
  peek $n 3800 39D4:8BA4 2
  peek $n 3800 39D4:0E82 1001
  peek $n 3900 39D4:838C 31
done
grep -q "39D4:8FA6 13$" "$T/card_on" || fail "no card of 13 rows: $(grep 8FA6 "$T/card_on" | sort -u -k5 | head -3)"
grep -q "39D4:8FA6 12$" "$T/card_off" || fail "no card of 12 rows: $(grep 8FA6 "$T/card_off" | sort -u -k5 | head -3)"
grep -q "39D4:8FA6 1[34]$" "$T/card_off" && fail "the bar's rows with the option off"

for n in own rival classic; do
  peek $n 3600 39D4:79EA 244
  peek $n 3600 39D4:838C 0
done
a=$(crop "$T/own.ppm" 64 8 184 56) b=$(crop "$T/rival.ppm" 64 8 184 56) c=$(crop "$T/classic.ppm" 64 8 184 56)
[ "$a" != "$b" ] && [ "$a" != "$c" ] && [ "$b" != "$c" ] || fail "the door's boxes: own $a, rival $b, classic $c"

for n in case_classic case_fixes; do
  peek $n 6000 39D4:838C 8
  peek $n 6000 39D4:734A 0
done
peek case_classic 6100 39D4:0E82 5
peek case_fixes 6100 39D4:0E82 0

# Seat 1's planner: one picture through 18:01..18:04, another through 18:06..18:09.
pics() {  # minute: the hashes of seat 1's room pictures at 18:minute in the planner, one a line
  local f
  for f in $(seq 4900 20 5700); do
    grep -q "PEEK seat 1 frame $f 39D4:838C 31$" "$T/seats" || continue
    grep -q "PEEK seat 1 frame $f 39D4:71EA 18$" "$T/seats" || continue
    grep -q "PEEK seat 1 frame $f 39D4:71EC $1$" "$T/seats" || continue
    crop "$T/p$f.ppm" 0 0 320 120
  done
}
before=$(for m in 1 2 3 4; do pics $m; done | sort -u) after=$(for m in 6 7 8 9; do pics $m; done | sort -u)
[ "$(echo "$before" | wc -w)" = 1 ] || fail "seat 1's planner changed within 18:01..18:04: $before"
[ "$(echo "$after" | wc -w)" = 1 ] || fail "seat 1's planner changed within 18:06..18:09: $after"
[ "$before" != "$after" ] || fail "seat 1's planner was not redrawn at 18:05"
exit 0
