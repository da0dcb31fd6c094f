#!/bin/bash
# The real game on the test game with two human seats as two engines through `launcher serve
# --seats 2` on loopback: a new game (names, seed, difficulty) played over two nights gives every
# engine the same state and parts lines and the same night's savegames, and a second game does it
# alike; a seat whose connection is cut comes back and the game goes on alike; a seat that changes
# a shared word ends both engines with the desync; a game resumed from the second day's savegame by
# two new engines plays on alike, and the savegame loads back unchanged.
# Both engines' scripts speed the game clock up by the same poke at the same frame (the shared
# world stays equal), so the days pass in a few thousand frames.
NEEDS="$1/bin/launcher"
. "$(dirname "$0")/game_test.bash"
offline_launcher_env

# game DIR SCRIPT engine options...: one game of two engines (seats 0 and 1) with the same script
# (SCRIPT.K instead where it exists); records DIR/eK/r, savegames DIR/sK, outputs DIR/outK and
# DIR/errK, statuses in DIR/status, each WANT (0 by default). With CUT_SEAT, that seat's engine
# talks to the server through the relay, which cuts its first connection.
game() {
  local d="$1" script="$2"
  shift 2
  mkdir -p "$d"
  serve_seats "$d" 2 400
  local port=$PORT pids=()
  [ -n "${CUT_SEAT:-}" ] && relay_start "$d" "$port" 3000
  for k in 0 1; do
    local to=$port sk=$script
    [ "$k" = "${CUT_SEAT:-}" ] && to=$RELAY_PORT
    [ -f "$script.$k" ] && sk="$script.$k"
    mkdir -p "$d/s$k" "$d/e$k"
    (cd "$d/e$k" && QLM_MP_KEY=$SEAT_KEY exec timeout 360 "$E" --args e --headless --nosound --logical-time --humans 1,2 --seat "$k" \
      --mp "127.0.0.1:$to" --game "$T/game" --record "$d/e$k/r" --mp-save "$d/s$k" --script "$sk" "$@" \
      >"$d/out$k" 2>"$d/err$k") &
    pids+=($!)
  done
  wait_seats "$d" "${pids[@]}"
  if [ -n "${CUT_SEAT:-}" ]; then
    kill "$RELAY_PID" 2>/dev/null
    RELAY_PID=
  fi
  for k in 0 1; do
    grep -q "^$k ${WANT:-0}$" "$d/status" || fail "$d: engine $k: $(cat "$d/status"): $(tail -5 "$d/err$k")"
  done
}

# Both seats leave the boss's room on the first day; the clock runs twenty times as fast from frame
# 2000 (game_speed 39D4:72A2); game_day (39D4:71E4) is 3 by frame 15000.
cat >"$T/s.txt" <<'S'
1900 rclick 160 60
1900 seat 1 rclick 160 60
2000 poke16 39D4:72A2 600
7000 peek16 39D4:71E4
15000 peek16 39D4:71E4
15000 hash
15001 quit
S
game "$T/a" "$T/s.txt" --new-game --names Ann,Bob --seed 4242 --difficulty 2 --knock 15
for k in 0 1; do
  grep -q "PEEK frame 7000 39D4:71E4 2$" "$T/a/out$k" || fail "engine $k: no second day: $(cat "$T/a/out$k")"
  grep -q "PEEK frame 15000 39D4:71E4 3$" "$T/a/out$k" || fail "engine $k: no third day: $(cat "$T/a/out$k")"
done
n=$(states "$T/a/e0/r" | grep -c "state")
[ "$n" -ge 100 ] || fail "only $n state lines: $(tail -5 "$T/a/err0")"
states "$T/a/e0/r" | grep -q "^# parts " || fail "no parts lines"
[ "$(states "$T/a/e0/r")" = "$(states "$T/a/e1/r")" ] || fail "seat 1's state lines differ from seat 0's"
[ "$(grep '^STATE' "$T/a/out0")" = "$(grep '^STATE' "$T/a/out1")" ] || fail "the engines' STATE lines differ"
for day in tag-002.qlmmp tag-003.qlmmp; do
  [ -s "$T/a/s0/$day" ] || fail "no $day: $(ls "$T/a/s0")"
  cmp -s "$T/a/s0/$day" "$T/a/s1/$day" || fail "seat 1's $day differs"
done

# The same game again is the same game.
game "$T/a2" "$T/s.txt" --new-game --names Ann,Bob --seed 4242 --difficulty 2 --knock 15
[ "$(states "$T/a/e0/r")" = "$(states "$T/a2/e0/r")" ] || fail "a second game's state lines differ from the first's"
[ "$(grep '^STATE' "$T/a/out0")" = "$(grep '^STATE' "$T/a2/out0")" ] || fail "a second game's STATE lines differ"
cmp -s "$T/a/s0/tag-003.qlmmp" "$T/a2/s0/tag-003.qlmmp" || fail "a second game's third-day savegame differs"

# Seat 1's connection is cut mid-game: it comes back on a new one, seat 0 waits for it, and the
# game goes on as the one without the cut.
printf '%s\n' "1900 rclick 160 60" "1900 seat 1 rclick 160 60" "2000 poke16 39D4:72A2 600" "4000 hash" "4001 quit" >"$T/c.txt"
CUT_SEAT=1 game "$T/r" "$T/c.txt" --new-game --names Ann,Bob --seed 4242 --difficulty 2 --knock 15
grep -q "^\[net\] back on a new connection" "$T/r/err1" || fail "cut: seat 1 did not come back: $(tail -5 "$T/r/err1")"
grep -q "^\[net\] WAIT seat 1 lost its connection" "$T/r/err0" || fail "cut: seat 0 did not wait: $(tail -5 "$T/r/err0")"
[ "$(states "$T/r/e0/r")" = "$(states "$T/r/e1/r")" ] || fail "cut: seat 1's state lines differ from seat 0's"
n=$(states "$T/r/e0/r" | wc -l)
[ "$(states "$T/r/e0/r")" = "$(states "$T/a/e0/r" | head -n "$n")" ] || fail "cut: the game differs from the one without the cut"

# Desync: seat 1 changes the shared day word at frame 650; both engines end with status 4, and the
# records name the part.
printf '%s\n' "650 poke16 39D4:71E4 77" "4000 quit" >"$T/d.txt.1"
echo "4000 quit" >"$T/d.txt"
WANT=4 game "$T/d" "$T/d.txt" --new-game --names Ann,Bob --seed 4242 --difficulty 2
for k in 0 1; do
  grep -q "^# desync at frame 700 (.*ds:" "$T/d/e$k/r" || fail "desync: record $k: $(tail -3 "$T/d/e$k/r")"
  grep -q "^\[end\] .*(desync)" "$T/d/err$k" || fail "desync: no [end] line from engine $k: $(tail -3 "$T/d/err$k")"
done

# The second day's savegame loads back into the same image (the game loads it once the start-up is
# through, well before frame 3000).
echo "3000 quit" >"$T/quit.txt"
(cd "$T/a/e0" && MPSAVE_CHECK=1 "$E" --args e --headless --nosound --logical-time --humans 1,2 \
  --mp-load "$T/a/s0/tag-002.qlmmp" --game "$T/game" --script "$T/quit.txt" >"$T/load.out" 2>"$T/load.err") ||
  fail "the --mp-load game: $(tail -5 "$T/load.err")"
grep -q "^\[mpsave\] round trip: the same [0-9]* bytes$" "$T/load.out" || fail "round trip: $(cat "$T/load.out") $(tail -5 "$T/load.err")"
grep -q "^\[mpsave\] loaded day 2, 2 humans$" "$T/load.out" || fail "not loaded: $(cat "$T/load.out")"

# Two new engines resume the network game from that savegame: the same state on both, and on to
# the third day again.
cat >"$T/r.txt" <<'S'
9000 peek16 39D4:71E4
9000 hash
9001 quit
S
cp "$T/a/s0/tag-002.qlmmp" "$T/resume.qlmmp"
game "$T/b" "$T/r.txt" --mp-load "$T/resume.qlmmp"
for k in 0 1; do
  grep -q "^\[mpsave\] loaded day 2, 2 humans$" "$T/b/out$k" || fail "resume: engine $k did not load: $(cat "$T/b/out$k")"
  grep -q "PEEK frame 9000 39D4:71E4 3$" "$T/b/out$k" || fail "resume: engine $k: no third day: $(cat "$T/b/out$k")"
done
[ "$(states "$T/b/e0/r")" = "$(states "$T/b/e1/r")" ] || fail "resume: seat 1's state lines differ from seat 0's"
[ "$(grep '^STATE' "$T/b/out0")" = "$(grep '^STATE' "$T/b/out1")" ] || fail "resume: the engines' STATE lines differ"
[ -s "$T/b/s0/tag-003.qlmmp" ] && cmp -s "$T/b/s0/tag-003.qlmmp" "$T/b/s1/tag-003.qlmmp" ||
  fail "resume: the third day's savegames differ or are missing: $(ls "$T/b/s0" "$T/b/s1")"
exit 0
