#!/bin/bash
# The test game as a player first sees it, against its goldens (tests/engine/host/golden/testgame_*):
# the new-game panel, the building while the new game's walk begins, the office's save/load box,
# the office after a save, the studio's menu and the planner, each with words on it and nothing
# left over from the picture before; the new-game panel, the save/load box and the studio's menu
# once more in German. The clicks are tests/sh/week.script's (its random base too). With
# ZORBEL_UPDATE_GOLDENS set the shots become the goldens.
. "$(dirname "$0")/game_test.bash"
G="$(dirname "$0")/../engine/host/golden"

# run LANG SUFFIX SHOTS: the week's clicks up to the last shot in the language LANG (e or d), the
# shots "FRAME NAME" written as testgame_NAME$SUFFIX.png and compared with their goldens.
run() {
  local lang=$1 suffix=$2 shots=$3 last
  last=$(tail -1 <<<"$shots" | cut -d' ' -f1)
  seed_for 2100 "$T/game" --args "$lang"
  {
    grep -v '^[@#]' "$(dirname "$0")/week.script" | awk -v last="$last" '$1 < last'
    while read -r f n; do echo "$f shot $T/testgame_$n$suffix.png"; done <<<"$shots"
    echo "$((last + 1)) quit"
  } | sort -s -n -k1,1 >"$T/s.txt"
  (cd "$T" && "$E" --headless --nosound --new-game --seed "$SEED" --args "$lang" --game "$T/game" --script "$T/s.txt" >"$T/out" 2>"$T/err") ||
    fail "engine ($lang): $(tail -3 "$T/err")"
  while read -r f n; do
    local shot="testgame_$n$suffix.png"
    [ -f "$T/$shot" ] || fail "no shot at frame $f ($lang): $(tail -3 "$T/err")"
    if [ -n "${ZORBEL_UPDATE_GOLDENS:-}" ]; then
      cp "$T/$shot" "$G/$shot"
    else
      cmp -s "$T/$shot" "$G/$shot" || fail "frame $f: $shot differs from its golden"
    fi
  done <<<"$shots"
}

# The save/load box is open from frame 3200 to the click on "save" (3300); the studio's menu from
# its click (8410) to the click on a new list (8510).
run e "" "300 newgame
1000 building
3250 saveload
3915 office_saved
8450 studio_menu
10700 planner"
run d _de "300 newgame
3250 saveload
8450 studio_menu"
echo "ok"
