#!/bin/bash
# Five game days of a new game on the test game in the shipped engine, a hash each day and a
# transmitter purchase for the human station on day 2: with the game's own rules, with every fix
# and with the strongest transmitter answer, each twice with the same STATE lines and the same "[ai-improve]" lines.
. "$(dirname "$0")/game_test.bash"
# A game day takes about 68,000 frames; the hashes fall early in days 2 to 6 (game_day 39D4:71E4).
{
  echo "@2.1 txbuy 1 250000"
  for d in 1 2 3 4 5; do
    echo "$((68000 * d + 5000)) hash"
  done
  echo "345000 peek16 39D4:71E4"
  echo "345001 quit"
} >"$T/s.txt"

names=(classic fixes strong)
opts=("--classic" "--fixes=all" "--ai-improve=strong")
# All six runs side by side: each is long.
pids=()
for k in 0 1 2; do
  for i in 1 2; do
    n="${names[k]}$i"
    (cd "$T" && exec "$E" --headless --nosound --new-game --args e ${opts[k]} --game "$T/game" --script "$T/s.txt" \
      >"$T/$n" 2>"$T/$n.err") &
    pids+=($!)
  done
done
j=0
for k in 0 1 2; do
  for i in 1 2; do
    wait "${pids[j]}" || fail "${names[k]} run $i status $?: $(tail -3 "$T/${names[k]}$i.err")"
    j=$((j + 1))
  done
done
for n in "${names[@]}"; do
  grep -q "PEEK frame 345000 39D4:71E4 [56]$" "$T/${n}1" || fail "$n: not five days on: $(cat "$T/${n}1")"
  s1=$(grep '^STATE' "$T/${n}1") s2=$(grep '^STATE' "$T/${n}2")
  [ "$(echo "$s1" | wc -l)" = 5 ] && [ "$s1" = "$s2" ] || fail "$n: STATE lines differ: '$s1' '$s2'"
  a1=$(grep '^\[ai-improve\]' "$T/${n}1.err") a2=$(grep '^\[ai-improve\]' "$T/${n}2.err")
  [ "$a1" = "$a2" ] || fail "$n: [ai-improve] lines differ"
done
exit 0
