#!/bin/bash
# The test game as a player first sees it, against its goldens (tests/engine/host/golden/testgame_*):
# the new-game panel, the building while the new game's walk begins, the office after a save and
# the planner, each with words on it and nothing left over from the picture
# before. The clicks are tests/sh/week.script's (its random base too). With ZORBEL_UPDATE_GOLDENS
# set the shots become the goldens.
. "$(dirname "$0")/game_test.bash"
G="$(dirname "$0")/../engine/host/golden"
seed_for 2100 "$T/game" --args e
shots="300 newgame
1000 building
3915 office_saved
10700 planner"
{
  grep -v '^[@#]' "$(dirname "$0")/week.script" | awk '$1 < 10700'
  while read -r f n; do echo "$f shot $T/testgame_$n.png"; done <<<"$shots"
  echo "10701 quit"
} | sort -s -n -k1,1 >"$T/s.txt"
(cd "$T" && "$E" --headless --nosound --new-game --seed "$SEED" --args e --game "$T/game" --script "$T/s.txt" >"$T/out" 2>"$T/err") ||
  fail "engine: $(tail -3 "$T/err")"
while read -r f n; do
  [ -f "$T/testgame_$n.png" ] || fail "no shot at frame $f: $(tail -3 "$T/err")"
  if [ -n "${ZORBEL_UPDATE_GOLDENS:-}" ]; then
    cp "$T/testgame_$n.png" "$G/testgame_$n.png"
  else
    cmp -s "$T/testgame_$n.png" "$G/testgame_$n.png" || fail "frame $f: testgame_$n.png differs from its golden"
  fi
done <<<"$shots"
echo "ok"
