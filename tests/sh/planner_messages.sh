#!/bin/bash
# The planner's messages about a film name the film, on the test game in the shipped engine: a new
# game, out of the boss's room, the office, its planner; there message 275 (a live film missed) or
# 347 (a film burnt in the archive) about film 138 is put into station 1's queue, and a click on
# the planner's message mark shows it. The title comes from the film text cache that the message
# loads for itself ("The live show Film title 138 was missed; ..."), so the same message about film
# 137 gives another screen. Each run twice the same, no halt.
. "$(dirname "$0")/game_test.bash"
# current_room, the queue's first entry (type, then its first argument as two words), the count
# byte with the word after it, relative to the load segment.
R=39D4:838C MSG=39D4:60BF ARG=39D4:60C1 ARGHI=39D4:60C3 COUNT=39D4:7247
common() {
  cat <<S
1900 rclick 160 60
2410 click 88 70
2800 peek16 $R
2900 click 260 65
3300 peek16 $R
3300 peek16 $COUNT
S
}
run() {  # name, script
  for i in 1 2; do
    (cd "$T" && exec "$E" --headless --nosound --new-game --args e --game "$T/game" --script "$2") >"$T/$1$i" \
      2>"$T/$1.err$i" || fail "$1 run $i status $?: $(tail -3 "$T/$1.err$i")"
  done
  s1=$(grep '^STATE' "$T/${1}1") s2=$(grep '^STATE' "$T/${1}2")
  [ -n "$s1" ] && [ "$s1" = "$s2" ] || fail "$1: STATE lines differ: '$s1' '$s2'"
}
peek() { grep -q "PEEK frame $2 $3 $4\$" "$T/${1}1" || fail "$1: frame $2 $3 not $4: $(cat "$T/${1}1")"; }

# The way into the planner, and the count byte's word there (the byte after it is not ours to change).
{ common; printf '3300 hash\n3301 quit\n'; } >"$T/way.txt"
run way "$T/way.txt"
peek way 2800 $R 1
peek way 3300 $R 31
word=$(sed -n "s/^PEEK frame 3300 $COUNT \([0-9]*\)$/\1/p" "$T/way1")
[ -n "$word" ] || fail "no count word: $(cat "$T/way1")"
[ $((word & 0xFF)) = 0 ] || fail "the queue is not empty: $word"

# Each message about film 138 and the same about film 137: the screens differ only when the text
# holds the film's title.
for msg in 275 347; do
  for film in 138 137; do
    {
      common
      echo "3310 poke16 $MSG $msg"
      echo "3310 poke16 $ARG $film"
      echo "3310 poke16 $ARGHI 0"
      echo "3310 poke16 $COUNT $((word | 1))"
      echo "3400 click 300 100"
      echo "3600 peek16 $COUNT"
      echo "3600 peek16 $R"
      printf '3600 hash\n3601 quit\n'
    } >"$T/m$msg-$film.txt"
    run "m$msg-$film" "$T/m$msg-$film.txt"
    peek "m$msg-$film" 3600 $COUNT "$((word & 0xFF00))"
    peek "m$msg-$film" 3600 $R 31
  done
  v138=$(sed -n 's/^HASH frame 3600 .* vram //p' "$T/m$msg-1381") v137=$(sed -n 's/^HASH frame 3600 .* vram //p' "$T/m$msg-1371")
  [ -n "$v138" ] && [ "$v138" != "$v137" ] || fail "message $msg shows no film title: both screens $v138"
done
exit 0
