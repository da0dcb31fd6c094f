#!/bin/bash
# The game from its own prompt on the test game in the shipped engine: the language by a key, the new game by a click on the new-game screen (its own click and drawing), the walk to the boss, out
# by a right click, a pause by the space bar and back by a right click, then a click on the
# station's office door (floor 5, slot 0, beside the boss's), the walk into the office and out by a
# right click; other starts ask for slots 1 and 2 of the safe, which have no names. Each run twice
# with the same state, no halt.
. "$(dirname "$0")/game_test.bash"
# current_room (39D4:838C), game_state (39D4:7C78), text_language (39D4:055C) and room_owner
# (39D4:7A36), relative to the load segment.
R=39D4:838C G=39D4:7C78 L=39D4:055C O=39D4:7A36
# The prompt waits in the pause room (-5) until the key; a key that comes while the frame routine
# runs is lost (up to two frames in six while the prompt waits), so the key goes in on three frames in a
# row.
# The new-game screen (65) is up by frame 350; the start by its click (the stations' set-up and
# the first day change) leaves it by frame 1400, and the walk to the boss takes its frames at the
# pictures' real cost (there by frame 2100).
cat >"$T/s.txt" <<S
40 key e
41 key e
42 key e
350 peek16 $R
350 peek16 $L
400 click 60 100
2200 peek16 $R
2200 peek16 $G
2300 rclick 160 60
2500 peek16 $R
2510 key space
2600 peek16 $R
2610 rclick 160 60
2800 peek16 $R
2810 click 88 70
3200 peek16 $R
3200 peek16 $O
3210 rclick 160 60
3400 peek16 $R
3400 hash
3401 quit
S
run() {  # name, options...
  local n=$1
  shift
  for i in 1 2; do
    (cd "$T" && "$E" --headless --nosound --skip-intro --game "$T/game" "$@" >"$T/$n$i" 2>"$T/$n.err$i") ||
      fail "$n run $i status $?: $(tail -3 "$T/$n.err$i")"
  done
  s1=$(grep '^STATE' "$T/${n}1") s2=$(grep '^STATE' "$T/${n}2")
  [ -n "$s1" ] && [ "$s1" = "$s2" ] || fail "$n: STATE lines differ: '$s1' '$s2'"
}
peek() { grep -q "PEEK frame $2 $3 $4\$" "$T/${1}1" || fail "$1: frame $2 $3 not $4: $(cat "$T/${1}1")"; }
run prompt --script "$T/s.txt"
peek prompt 350 $R 65
peek prompt 350 $L 1
peek prompt 2200 $R 3
peek prompt 2200 $G 3
peek prompt 2500 $R 0
peek prompt 2600 $R 65531
peek prompt 2800 $R 0
# The door at x 80..96 on floor 5 (the camera at 90 puts y 70 there): 100 pixels' walk, the door
# opened and closed behind the figure (in by frame 3150).
peek prompt 3200 $R 1
peek prompt 3200 $O 1
peek prompt 3400 $R 0

cat >"$T/l.txt" <<S
600 peek16 $G
600 peek16 $R
600 peek16 39D4:71E4
600 hash
601 quit
S
# The kit's safe holds slot contents but no names (the launcher's pages expect an empty safe), so
# slot 1 is refused like the empty slot 2; the scripted saves of rooms.sh and whole_game.sh load.
for s in 1 2; do
  run "slot$s" --args e --load-slot "$s" --script "$T/l.txt"
  grep -q "^\[load-slot\] slot $s not loaded: empty, or refused (the safe says why)$" "$T/slot$s.err1" ||
    fail "slot $s: $(tail -3 "$T/slot$s.err1")"
done
peek slot2 600 $R 58
exit 0
