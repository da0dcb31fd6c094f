#!/bin/bash
# The shipped engine tells the game server when its window goes into the background: two engines
# play the test game through `launcher serve --seats 2` on loopback; seat 1's window loses the focus
# (the script's focus line, the same event the window system sends) and the server notes that seat
# as away; seat 0, whose window keeps it, is never noted.
NEEDS="$1/bin/launcher"
. "$(dirname "$0")/game_test.bash"
offline_launcher_env

d=$T/g
mkdir -p "$d"
serve_seats "$d" 2 200
printf '600 quit\n' >"$d/script0"
printf '300 focus lost\n320 focus gained\n600 quit\n' >"$d/script1"
pids=()
for k in 0 1; do
  (cd "$d" && QLM_MP_KEY=$SEAT_KEY exec timeout 150 "$E" --args e --headless --nosound --logical-time --humans 1,2 --seat "$k" \
    --mp "127.0.0.1:$PORT" --game "$T/game" --script "$d/script$k" >"$d/out$k" 2>"$d/err$k") &
  pids+=($!)
done
wait_seats "$d" "${pids[@]}"
for k in 0 1; do
  grep -q "^$k 0$" "$d/status" || fail "engine $k: $(cat "$d/status"): $(tail -5 "$d/err$k")"
done
grep -q "^\[window\] frame 300: focus lost" "$d/err1" || fail "no focus event: $(tail -5 "$d/err1")"
grep -q "seat 1 is away (its app in the background)" "$d/srv.err" "$d/L" ||
  fail "the server did not hear seat 1 is away: $(cat "$d/srv.err")"
grep -q "seat 0 is away" "$d/srv.err" "$d/L" && fail "seat 0 noted away: $(cat "$d/srv.err")"
exit 0
