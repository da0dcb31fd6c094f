#!/bin/bash
# The computer players over five days of the test game in the shipped engine: a new game whose
# human station stays in the boss's room but for a transmitter bought by script on day 2 (a site
# of at most 250000), a hash
# each day, under the original rules, with every fix, and with the computer players' improvement
# at its strong level. Each way twice: the same STATE lines and the same "[ai-improve]" lines, no
# halt, no resource missing.
. "$(dirname "$0")/game_test.bash"
# A game day takes about 75,000 frames (game_day 39D4:71E4).
{
  echo "@2.1 txbuy 1 250000"
  for d in 1 2 3 4 5; do
    echo "$((75000 * d)) peek16 39D4:71E4"
    echo "$((75000 * d)) hash"
  done
  echo "375001 quit"
} >"$T/s.txt"
ways=(classic all strong)
opts() {
  case $1 in
    classic) echo --classic ;;
    all) echo --fixes=all ;;
    strong) echo --ai-improve=strong ;;
  esac
}
# The six runs side by side: each is long.
for w in "${ways[@]}"; do
  for i in 1 2; do
    # shellcheck disable=SC2046
    (cd "$T" && exec "$E" --headless --nosound --new-game --args e $(opts $w) --game "$T/game" --script "$T/s.txt" \
      >"$T/$w$i" 2>"$T/$w.err$i") &
    pids+=($!)
  done
done
k=0
for w in "${ways[@]}"; do
  for i in 1 2; do
    wait "${pids[k]}" || fail "$w run $i status $?: $(tail -3 "$T/$w.err$i")"
    k=$((k + 1))
  done
done
for w in "${ways[@]}"; do
  grep -q "PEEK frame 375000 39D4:71E4 6$" "$T/${w}1" || fail "$w: not on day 6: $(grep PEEK "$T/${w}1")"
  [ "$(grep -c '^STATE' "$T/${w}1")" = 5 ] || fail "$w: STATE lines: $(cat "$T/${w}1")"
  cmp -s <(grep '^STATE' "$T/${w}1") <(grep '^STATE' "$T/${w}2") || fail "$w: STATE lines differ"
  cmp -s <(grep '^\[ai-improve\]' "$T/$w.err1") <(grep '^\[ai-improve\]' "$T/$w.err2") || fail "$w: [ai-improve] lines differ"
  # The kit's thinly settled corner has sites below the 250000 step: the day-2 line buys one.
  grep -q '^\[human-plan\] day 2 player 1 bought [0-9]*,[0-9]*: .*, price [0-9]*, ' "$T/$w.err1" ||
    fail "$w: no purchase: $(grep 'script\|human-plan' "$T/$w.err1")"
  grep -q 'txbuy .* bought nothing' "$T/$w.err1" && fail "$w: $(grep -m1 'bought nothing' "$T/$w.err1")"
  grep -q '^\[res\].*missing' "$T/$w.err1" && fail "$w: $(grep -m1 '^\[res\]' "$T/$w.err1")"
done
# The improvement acts only at its level: strong shows its lines, the original rules none.
grep -q '^\[ai-improve\]' "$T/strong.err1" || fail "strong: no [ai-improve] lines"
grep -q '^\[ai-improve\]' "$T/classic.err1" && fail "classic: [ai-improve] lines"
exit 0
