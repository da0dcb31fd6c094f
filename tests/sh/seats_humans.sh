#!/bin/bash
# The game on the test game with three human seats as three engines through `launcher serve
# --seats 3` on loopback, over two game days: on the first, Bob knocks at the advertising agency
# while Ann is inside, and she has to leave for him; on the second, Cy's boss fires him and he is
# out (OUT); the third day runs with Cy watching. Every engine shows the same state and parts lines,
# the same knock and the same firing, and writes the same night's savegame; three new engines resume
# the game from it alike; the server's log replays to the same hashes. A run with
# a spectator seat (--seats 2) keeps a plain run's STATE lines, with SEAT_CHECK silent.
NEEDS="$1/bin/launcher"
. "$(dirname "$0")/game_test.bash"
offline_launcher_env

START=(--new-game --names "Ann,Bob,Cy" --seed 4242 --difficulty 2)

# game DIR SCRIPT engine options...: one game of three engines (three_seats) on the test game, with
# the same STATE lines.
game() {
  local d="$1" k
  three_seats "$d" "$2" 450 --knock 15 "${@:3}"
  for k in 1 2; do
    [ "$(grep '^STATE' "$d/out0")" = "$(grep '^STATE' "$d/out$k")" ] || fail "$d: engine $k's STATE lines differ"
  done
}

# Everyone leaves the boss's room; from frame 2000 the clock runs twenty times as fast
# (game_speed 39D4:72A2). Ann's and Bob's managers (figures 0 and 1 at 39D4:7B42 + 30f: target x
# +4, floor +6, back x +8, door +18) are sent to the agency's door (floor 2, door 0) by way of the
# lift, as a click on it does; Ann, nearer, is in first. Cy's image (station 3's record, 39D4:8C21
# + 21) drops to 3: the day's end marks him, and at his boss on the second day (game_day
# 39D4:71E4) his clicks go through the speech to the firing.
{
  printf '1900 rclick 160 60\n1900 seat 1 rclick 160 60\n1900 seat 2 rclick 160 60\n2000 poke16 39D4:72A2 600\n'
  for fig in 7B42 7B60; do
    b=$((16#$fig))
    printf '2000 poke16 39D4:%X 153\n2000 poke16 39D4:%X 2\n2000 poke16 39D4:%X 0\n2000 poke16 39D4:%X 0\n' \
      $((b + 4)) $((b + 6)) $((b + 8)) $((b + 18))
  done
  printf '2000 poke16 39D4:8C36 3\n3000 peek16 39D4:838C\n7000 peek16 39D4:71E4\n'
  for f in $(seq 7100 100 9900); do echo "$f seat 2 click 160 100"; done
  # At the second night Ann and Bob leave their boss, who tells each of them that Cy was fired; the
  # game goes on once each has clicked the notice away.
  for f in $(seq 10000 100 10800); do echo "$f click 160 100"; echo "$f seat 1 click 160 100"; done
  printf '11000 peek16 39D4:71E4\n11000 hash\n13000 peek16 39D4:71E4\n13000 hash\n13001 quit\n'
} >"$T/a.txt"
game "$T/a" "$T/a.txt" "${START[@]}"
grep -q "PEEK frame 3000 39D4:838C 11$" "$T/a/out0" || fail "Ann is not in the agency: $(cat "$T/a/out0")"
grep -q "^\[notice\] Bob knocks: you must leave in 15 min\.$" "$T/a/err0" || fail "no knock for Ann: $(grep notice "$T/a/err0")"
grep -q "^\[notice\] Time is up: it is Bob's turn\.$" "$T/a/err0" || fail "Ann's time is not up: $(grep notice "$T/a/err0")"
grep -q "^\[notice\] Ann is out, it is your turn\.$" "$T/a/err1" || fail "not Bob's turn: $(grep notice "$T/a/err1")"
out=$(grep "^\[seats\] seat 2 (station 3) is out of the game, frame [0-9]*$" "$T/a/out0")
[ -n "$out" ] || fail "Cy is not out: $(cat "$T/a/out0")"
for k in 0 1 2; do
  grep -q "PEEK frame 7000 39D4:71E4 2$" "$T/a/out$k" || fail "engine $k: no second day: $(cat "$T/a/out$k")"
  grep -q "PEEK frame 13000 39D4:71E4 3$" "$T/a/out$k" || fail "engine $k: no third day: $(cat "$T/a/out$k")"
  grep -qxF "$out" "$T/a/out$k" || fail "engine $k: Cy is not out alike: $(grep seats "$T/a/out$k")"
  for n in 002 003; do
    [ -s "$T/a/s$k/tag-$n.qlmmp" ] || fail "engine $k wrote no tag-$n.qlmmp: $(ls "$T/a/s$k")"
    cmp -s "$T/a/s0/tag-$n.qlmmp" "$T/a/s$k/tag-$n.qlmmp" || fail "engine $k's tag-$n.qlmmp differs"
  done
done

# The server's log replayed in one engine with its head's options, the new game's options (which
# the log lacks) and the script's own lines (pokes, hashes) gives the engines' hashes.
replay_opts "$T/a/L"
{ grep -v "^#" "$T/a/L"; grep -E "^[0-9]+ (poke16|hash|quit)( |$)" "$T/a.txt"; } | sort -s -n -k1,1 >"$T/replay.txt"
# shellcheck disable=SC2086
(cd "$T" && "$E" --headless --nosound --game "$T/game" "${START[@]}" --script "$T/replay.txt" $REPLAY_OPTS \
  >"$T/replay.out" 2>"$T/replay.err") || fail "replay: $(tail -3 "$T/replay.err")"
for f in 11000 13000; do
  h=$(grep "^STATE frame $f " "$T/a/out0" | cut -d' ' -f1-4)
  [ -n "$h" ] && [ "$(grep "^STATE frame $f " "$T/replay.out" | cut -d' ' -f1-4)" = "$h" ] ||
    fail "replay: frame $f is not '$h': $(grep STATE "$T/replay.out")"
done

# Three new engines resume the game from the second day's savegame: it loads back unchanged, and
# they play on alike.
resume_day2 "$T/b" "$T/a/s0/tag-002.qlmmp"

# A spectator seat beside the world changes nothing the world does, and no seat writes the world.
printf '1900 rclick 160 60\n2500 hash\n3000 hash\n3001 quit\n' >"$T/c.txt"
for opt in "" "--seats 2"; do
  # shellcheck disable=SC2086
  (cd "$T" && SEAT_CHECK=1 "$E" --args e --headless --nosound --logical-time --game "$T/game" "${START[@]}" \
    --script "$T/c.txt" $opt >"$T/c$opt.out" 2>"$T/c.err") || fail "run '$opt': $(tail -3 "$T/c.err")"
done
grep -q "^\[seats\] seat 1 joins as a spectator" "$T/c--seats 2.out" || fail "no spectator: $(cat "$T/c--seats 2.out")"
[ "$(grep -c '^STATE' "$T/c.out")" = 2 ] || fail "no STATE lines: $(cat "$T/c.out")"
[ "$(grep '^STATE' "$T/c.out")" = "$(grep '^STATE' "$T/c--seats 2.out")" ] || fail "--seats 2 changes the STATE lines"
grep -q "^\[seat check\]" "$T/c--seats 2.out" && fail "SEAT_CHECK: $(grep "^\[seat check\]" "$T/c--seats 2.out")"
exit 0
