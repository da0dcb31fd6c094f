#!/bin/bash
# The real game on the test game with two human seats as two engines through `launcher serve
# --seats 2` on loopback: a new game (names, seed, difficulty) played over two nights gives every
# engine the same state and parts lines and the same night's savegames; a game resumed from the
# second day's savegame by two new engines plays on alike, and the savegame loads back unchanged.
# Both engines' scripts speed the game clock up by the same poke at the same frame (the shared
# world stays equal), so the days pass in a few thousand frames.
NEEDS="$1/bin/launcher"
. "$(dirname "$0")/game_test.bash"
export ZORBEL_SERVER=http://127.0.0.1:9 KI_BASE=http://127.0.0.1:9
export XDG_CONFIG_HOME="$T/config" ZORBEL_MODS="$T/mods" ZORBEL_MP_SAVES="$T/mpsaves"

# game DIR SCRIPT engine options...: one game of two engines (seats 0 and 1) with the same script;
# records DIR/eK/r, savegames DIR/sK, outputs DIR/outK and DIR/errK, statuses in DIR/status.
game() {
  local d="$1" script="$2"
  shift 2
  mkdir -p "$d"
  serve_seats "$d" 2 400
  local port=$PORT pids=()
  for k in 0 1; do
    mkdir -p "$d/s$k" "$d/e$k"
    (cd "$d/e$k" && exec timeout 360 "$E" --args e --headless --nosound --logical-time --humans 1,2 --seat "$k" \
      --mp "127.0.0.1:$port" --game "$T/game" --record "$d/e$k/r" --mp-save "$d/s$k" --script "$script" "$@" \
      >"$d/out$k" 2>"$d/err$k") &
    pids+=($!)
  done
  wait_seats "$d" "${pids[@]}"
  for k in 0 1; do
    grep -q "^$k 0$" "$d/status" || fail "$d: engine $k: $(cat "$d/status"): $(tail -5 "$d/err$k")"
  done
}

# The state and parts lines of a record.
states() { grep -E '^# (frame [0-9]+ state|parts) ' "$1"; }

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

# The second day's savegame loads back into the same image (the game loads it once the start-up is
# through, well before frame 3000).
(cd "$T/a/e0" && MPSAVE_CHECK=1 "$E" --args e --headless --nosound --logical-time --humans 1,2 \
  --mp-load "$T/a/s0/tag-002.qlmmp" --game "$T/game" --script <(echo "3000 quit") >"$T/load.out" 2>"$T/load.err") ||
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
