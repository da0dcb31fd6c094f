#!/bin/bash
# The game from its own prompt on the test game in the shipped engine: the language by a key, the new game by a click on the new-game screen (its own click and drawing), the walk to the boss, out
# by a right click, a pause by the space bar and back by a right click, then a click on the
# station's office door (floor 5, slot 0, beside the boss's), the walk into the office and out by a
# right click; other starts ask for slots 1 and 2 of the safe, which have no names. Each run twice
# with the same state, no halt.
# Then the rooms walked by door clicks from a new game, each walk twice with the same states: on
# floor 5 the newsroom and its news show, the archive, the office and from it the transmitter map and
# the planner;
# down the building the estate agent (floor 4), the station's studio (3), the script agency (2),
# the supermarket with its menu and the film dealer with its auction board (1) and the ad agency
# (2); up the building the room board (12), Vizar and the porter (13). In each room its screen: the
# room's number, a picture of its own (the screen's hash differs from every other room's and the
# building's), left by a right click.
. "$(dirname "$0")/game_test.bash"
# current_room (39D4:838C), game_state (39D4:7C78), text_language (39D4:055C), room_owner
# (39D4:7A36) and room_mode (39D4:8BA4), relative to the load segment.
R=39D4:838C G=39D4:7C78 L=39D4:055C O=39D4:7A36 M=39D4:8BA4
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

# walk NAME STEP...: a script from a new game (out of the boss's room at 1900), a step "X Y ROOM
# WAIT" a click at (X, Y) and WAIT frames later the room's number and the screen's hash, then a
# right click; the next step 300 frames on. A step "X Y ROOM WAIT in" stays in the room (a room or
# screen opened from it follows), "X Y ROOM WAIT - MODE" expects the room's mode too, "out" after
# a step leaves the room it is in, "go X Y WAIT" a click on a floor and WAIT frames for the ride. The figure waits for the
# elevator and for doors that another station's figure holds, so the waits are long.
walk() {
  local n=$1 f=2100 x y r w k m
  shift
  {
    echo "1900 rclick 160 60"
    for step in "$@"; do
      read -r x y r w k m <<<"$step"
      if [ "$x" = out ]; then
        echo "$f rclick 160 60"
        f=$((f + 300))
        continue
      fi
      if [ "$x" = go ]; then
        echo "$f click $y $r"
        f=$((f + w))
        continue
      fi
      echo "$f click $x $y"
      f=$((f + w))
      echo "$f peek16 $R"
      echo "$f peek16 $M"
      echo "$f hash"
      echo "$n $f $r $m" >>"$T/$n.rooms"
      [ "$k" = in ] || echo "$((f + 10)) rclick 160 60"
      f=$((f + 300))
    done
    echo "$f peek16 $R"
    echo "$f hash"
    echo "$n $f 0" >>"$T/$n.rooms"
    echo "$((f + 1)) quit"
  } >"$T/$n.txt"
}
# Floor 5 (the camera at 90): a door at x..x+16 at y 70. In the newsroom its own news show (the
# desk at 69..146, 73..112; mode 1) opened and closed, then the room left. From the office the
# transmitter map (300 40) and the planner (260 65).
walk floor5 "122 70 2 500 in" "100 90 2 100 - 1" "out" "222 70 4 500" "88 70 1 500 in" "300 40 25 400" \
  "260 65 31 400" "out"
# Down: a floor below the figure's at y 95, its own at y 70 (floor 1's at y 95: the camera stops at 0).
# The supermarket's menu (its counter at 8..41, 22..113) and the dealer's auction board (the
# corner at 17..58, 17..55) opened and closed, then the room left.
walk down "122 95 10 500" "88 95 5 1100" "188 95 9 2700" "222 95 12 2200 in" "24 60 12 300 - 1" "out" \
  "122 95 8 1200 in" "37 35 8 300 - 4" "out" "88 70 11 2200"
# Up: two floors a ride (a point of the floor at y 10, between its doors), the room board on floor
# 12 (x 180), Vizar (x 116) and the porter (x 216) on floor 13.
walk up "go 100 10 2000" "go 100 10 2000" "go 100 10 2000" "188 35 13 2000" "122 35 14 2000" "222 70 64 1500"
pids=()
for n in floor5 down up; do
  for i in 1 2; do
    (cd "$T" && exec "$E" --headless --nosound --args e --new-game --game "$T/game" --script "$T/$n.txt" >"$T/$n$i" 2>"$T/$n.err$i") &
    pids+=("$!:$n:$i")
  done
done
for p in "${pids[@]}"; do
  IFS=: read -r pid n i <<<"$p"
  wait "$pid" || fail "$n run $i status $?: $(tail -3 "$T/$n.err$i")"
done
screens=()
for n in floor5 down up; do
  s1=$(grep '^STATE' "$T/${n}1") s2=$(grep '^STATE' "$T/${n}2")
  [ -n "$s1" ] && [ "$s1" = "$s2" ] || fail "$n: STATE lines differ: '$s1' '$s2'"
  while read -r _ f r m; do
    peek "$n" "$f" $R "$r"
    [ -z "$m" ] || peek "$n" "$f" $M "$m"
    screens+=("$(grep "^HASH frame $f " "$T/${n}1" | sed 's/.* vram //') $n/$r")
  done <"$T/$n.rooms"
done
# Fourteen rooms, the news show, the menu and the auction board, and the building seen three times:
# a picture for each, none the building's.
[ "${#screens[@]}" = 20 ] || fail "rooms: ${screens[*]}"
dup=$(printf '%s\n' "${screens[@]}" | grep -v '/0$' | awk '{print $1}' | sort | uniq -d)
[ -z "$dup" ] || fail "rooms with the same screen: $(printf '%s\n' "${screens[@]}" | grep -F "${dup%%$'\n'*}")"
for b in $(printf '%s\n' "${screens[@]}" | grep '/0$' | awk '{print $1}'); do
  printf '%s\n' "${screens[@]}" | grep -v '/0$' | grep -q "^$b " && fail "a room shows the building: $b"
done
exit 0
