#!/bin/bash
# The boss's speech at the day start, on the test game in the shipped engine, one box a left
# click: the first day's (its box, then out), a later day's four boxes (the day made the second
# during the walk to the boss), and a later day's with the image too low (3): the boss fires the
# manager, the sequence waits for a click and the game starts again at the new-game screen. Each
# run twice with the same state, no halt.
. "$(dirname "$0")/game_test.bash"
# current_room, game_state, the speech's step, the station the boss fires, the day and the image of
# station 1 (player_record 1 + 21), relative to the load segment.
R=39D4:838C G=39D4:7C78 S=39D4:7A0E F=39D4:7A54 D=39D4:71E4 I=39D4:8C08
# The new-game screen's start ends by frame 1250 with the walk to the boss under way; in the room
# by frame 1800; a box takes its click within 90 frames; leaving ends within 400.
speech() {  # day, image, clicks
  [ "$1" != 1 ] && echo "1250 poke16 $D $1"
  [ -n "$2" ] && echo "1250 poke16 $I $2"
  echo "1800 peek16 $R"
  echo "1800 peek16 $F"
  local f=1800
  for _ in $(seq "$3"); do
    echo "$f peek16 $S"
    echo "$((f + 10)) click 160 60"
    f=$((f + 100))
  done
}
{ speech 1 "" 1; printf '2500 peek16 %s\n2500 peek16 %s\n2500 hash\n2501 quit\n' $R $S; } >"$T/first.txt"
{ speech 2 "" 4; printf '2600 peek16 %s\n2600 peek16 %s\n2600 hash\n2601 quit\n' $R $S; } >"$T/later.txt"
# Fired: three boxes, the slide, and a click on the end pictures.
{ speech 2 3 3; printf '2500 click 160 60\n3200 peek16 %s\n3200 peek16 %s\n3200 peek16 %s\n3200 hash\n3201 quit\n' \
  $R $G $S; } >"$T/fired.txt"
for n in first later fired; do
  for i in 1 2; do
    (cd "$T" && exec "$E" --headless --nosound --new-game --args e --game "$T/game" --script "$T/$n.txt" \
      >"$T/$n$i" 2>"$T/$n.err$i") &
    pids[i]=$!
  done
  for i in 1 2; do
    wait "${pids[i]}" || fail "$n run $i status $?: $(tail -3 "$T/$n.err$i")"
  done
  s1=$(grep '^STATE' "$T/${n}1") s2=$(grep '^STATE' "$T/${n}2")
  [ -n "$s1" ] && [ "$s1" = "$s2" ] || fail "$n: STATE lines differ: '$s1' '$s2'"
done
peek() { grep -q "PEEK frame $2 $3 $4\$" "$T/${1}1" || fail "$1: frame $2 $3 not $4: $(cat "$T/${1}1")"; }
# The first day: the greeting box (step 1), its click ends the speech.
peek first 1800 $R 3
peek first 1800 $S 1
peek first 2500 $R 0
peek first 2500 $S 0
# A later day: steps 1, 2, 3, 4, then out.
peek later 1800 $F 0
for k in 1 2 3 4; do peek later $((1700 + 100 * k)) $S $k; done
peek later 2600 $R 0
peek later 2600 $S 0
# Fired: the first box names the station fired and skips the remarks (step 1, then 3, 4).
peek fired 1800 $F 1
peek fired 1800 $S 1
peek fired 1900 $S 3
peek fired 2000 $S 4
peek fired 3200 $R 65
peek fired 3200 $G 1
peek fired 3200 $S 0
exit 0
