#!/bin/bash
# A joined human seat draws its TV family only with sprites it has loaded: two engines play the
# test game through `launcher serve --seats 2` at twenty times the game's speed, where seat 1 first
# sees an hour change in the middle of a programme that goes on. With this seed its family used to
# be drawn from null banks, over the interrupt vectors and seat 0's series table, and both engines
# ended on a resource no file holds. SEAT_CHECK reports any write of one seat into another's memory.
NEEDS="$1/bin/launcher"
. "$(dirname "$0")/game_test.bash"
offline_launcher_env

d=$T/g
mkdir -p "$d"
serve_seats "$d" 2 200
printf '1900 rclick 160 60\n1900 seat 1 rclick 160 60\n2000 poke16 39D4:72A2 600\n3000 quit\n' >"$d/script"
pids=()
for k in 0 1; do
  (cd "$d" && SEAT_CHECK=1 QLM_MP_KEY=$SEAT_KEY exec timeout 150 "$E" --args e --headless --nosound --fixes \
    --logical-time --new-game --difficulty 2 --names Ann,Bo, --seed 24874 --humans 1,2 --seat "$k" \
    --mp "127.0.0.1:$PORT" --game "$T/game" --script "$d/script" >"$d/out$k" 2>"$d/err$k") &
  pids+=($!)
done
wait_seats "$d" "${pids[@]}"
for k in 0 1; do
  grep -q "^$k 0$" "$d/status" || fail "engine $k: $(cat "$d/status"): $(grep -v '^\[fixes' "$d/err$k" | tail -5)"
  grep -q "^\[seat check\]" "$d/out$k" && fail "engine $k: a seat wrote into another's memory: $(grep -m 3 '^\[seat check\]' "$d/out$k")"
done
exit 0
