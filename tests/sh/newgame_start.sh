#!/bin/bash
# The new-game screen's start on the test game in the shipped engine shows the game's busy cursor
# while it sets up the stations and runs the first day change (its auction lots are drawn at
# random, a new draw only with each tick of the timer, which can take seconds): from the frame
# after the click until the start is done, every frame shows the busy cursor or the start is over.
# After the start the arrow is back. Frames only, no time.
. "$(dirname "$0")/game_test.bash"
# current_room, game_state, cursor_mode and cursor_show_count, relative to the load segment.
R=39D4:838C G=39D4:7C78 C=39D4:79D2 N=39D4:8ACC
# The language by a key (three frames in a row, as game_rooms.sh says why), the new-game screen
# up by frame 350, the start's click at (60,100): the button goes down at frame 410, where the
# start runs.
{
  printf '40 key e\n41 key e\n42 key e\n350 peek16 %s\n400 click 60 100\n' "$R"
  for f in $(seq 409 481); do printf '%d hash\n%d peek16 %s\n%d peek16 %s\n%d peek16 %s\n%d peek16 %s\n' \
    "$f" "$f" "$R" "$f" "$G" "$f" "$C" "$f" "$N"; done
  printf '2200 peek16 %s\n2200 peek16 %s\n2200 peek16 %s\n2201 quit\n' "$G" "$C" "$N"
} >"$T/s.txt"
(cd "$T" && "$E" --headless --nosound --skip-intro --game "$T/game" --script "$T/s.txt" >"$T/out" 2>"$T/err") ||
  fail "status $?: $(tail -3 "$T/err")"
at() { sed -n "s/^PEEK frame $1 $2 \([0-9]*\)\$/\1/p" "$T/out"; }
[ "$(at 350 $R)" = 65 ] || fail "no new-game screen at frame 350: $(head -3 "$T/out")"
[ "$(at 409 $C)" = 1 ] && [ "$(at 409 $N)" = 1 ] || fail "frame 409: no arrow before the start"
before=$(sed -n 's/^HASH frame 409 .* vram //p' "$T/out")
# Within the second after the click (70 frames) each frame either still starts, under the busy
# cursor drawn at the click, or has left the new-game screen.
busy=0
for f in $(seq 411 481); do
  if [ "$(at $f $R)" = 65 ] && [ "$(at $f $G)" != 2 ]; then
    [ "$(at $f $C)" = 3 ] && [ "$(at $f $N)" = 1 ] ||
      fail "frame $f: the start runs without the busy cursor (shape $(at $f $C), shown $(at $f $N))"
    busy=$((busy + 1))
  fi
  v=$(sed -n "s/^HASH frame $f .* vram //p" "$T/out")
  [ -n "$v" ] && [ "$v" != "$before" ] || fail "frame $f: the picture of the click's frame"
done
echo "busy frames within the second: $busy"
# The start is over by frame 2200, and the arrow is back, shown as the game's first day shows it.
[ "$(at 2200 $G)" != 0 ] || fail "frame 2200: the game has not started"
[ "$(at 2200 $C)" = 1 ] || fail "frame 2200: cursor shape $(at 2200 $C), not the arrow"
exit 0
