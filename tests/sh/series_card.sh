#!/bin/bash
# The series card with the topicality bar (series_topicality on) in the shipped engine: in the
# planner's archive the series list (mode 2), the cursor on station 1's first series, whose next
# episode's line runs to three lines on the card; the card stands with its two more rows (13 lines)
# and the game goes on, no halt.
. "$(dirname "$0")/game_test.bash"
cat >"$T/s.txt" <<'S'
1900 rclick 160 60
2410 click 88 70
2800 peek16 39D4:838C
3000 click 260 65
3400 peek16 39D4:838C
3500 click 304 50
3600 click 240 94
3700 goto 200 76
3800 peek16 39D4:8BA4
3800 peek16 39D4:0E82
3800 peek16 39D4:8FA6
3900 peek16 39D4:838C
3901 quit
S
run() {  # name, options...
  local n=$1
  shift
  (cd "$T" && "$E" --headless --nosound --new-game --args e --game "$T/game" --script "$T/s.txt" "$@" >"$T/$n" 2>"$T/$n.err") ||
    fail "$n: status $?: $(tail -3 "$T/$n.err")"
  grep -q 'HALT' "$T/$n.err" && fail "$n: $(grep -m2 HALT "$T/$n.err")"
  grep -q "PEEK frame 3400 39D4:838C 31$" "$T/$n" || fail "$n: not in the planner: $(grep 'frame 3400' "$T/$n")"
  grep -q "PEEK frame 3800 39D4:8BA4 2$" "$T/$n" || fail "$n: no series list: $(grep 'frame 3800' "$T/$n")"
  grep -q "PEEK frame 3800 39D4:0E82 10[0-9][0-9]$" "$T/$n" || fail "$n: no series card: $(grep 'frame 3800' "$T/$n")"
  grep -q "PEEK frame 3900 39D4:838C 31$" "$T/$n" || fail "$n: the game did not go on: $(grep 'frame 3900' "$T/$n")"
}
run on --series-topicality=yes
grep -q "PEEK frame 3800 39D4:8FA6 13$" "$T/on" || fail "the card's rows with the bar: $(grep 'frame 3800 39D4:8FA6' "$T/on")"
run off --series-topicality=no
grep -q "PEEK frame 3800 39D4:8FA6 12$" "$T/off" || fail "the card's rows without the bar: $(grep 'frame 3800 39D4:8FA6' "$T/off")"
exit 0
