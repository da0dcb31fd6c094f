#!/bin/bash
# Three test engines running the stand-in game as seats 0, 1 and 2 of one network game through
# `launcher serve --seats 3` on loopback: every record shows the same state and parts lines, every
# engine writes the same night's savegames, and a second game does it all again alike; a game
# started from one of those savegames loads it back unchanged; one engine that changes a shared
# word makes all three end with the desync; the server's log replayed in one engine gives the
# records' hashes.
NEEDS="$1/bin/launcher"
ENGINE=qlm-dec-standins . "$(dirname "$0")/game_test.bash"
offline_launcher_env

# game DIR QUIT_FRAME [extra script lines for seat 2] [engine options...]: one game of three
# engines; records DIR/eK/r, savegames DIR/sK, the server's log DIR/L; the engines' statuses in
# DIR/status.
game() {
  local d="$1" quit="$2" extra="$3"
  shift 3
  mkdir -p "$d"
  serve_seats "$d" 3 300
  local port=$PORT
  local pids=() relay=
  if [ -n "${CUT_SEAT:-}" ]; then
    # The relay cuts that seat's first connection after 3,000 bytes from the server.
    relay_start "$d" "$port" 3000
    relay=$RELAY_PID
  fi
  for k in 0 1 2; do
    local to=$port
    [ "$k" = "${CUT_SEAT:-}" ] && to=$RELAY_PORT
    mkdir -p "$d/s$k" "$d/e$k"
    # Each engine's own seat clicks once (a script line for seat K says so).
    local who=""
    [ "$k" != 0 ] && who="seat $k "
    printf '%d %sclick %d %d\n' $((100 + 50 * k)) "$who" $((30 + k)) $((40 + k)) >"$d/script$k"
    [ "$k" = 2 ] && [ -n "$extra" ] && printf '%s\n' "$extra" >>"$d/script$k"
    printf '%s quit\n' "$quit" >>"$d/script$k"
    (cd "$d/e$k" && QLM_MP_KEY=$SEAT_KEY exec timeout 240 "$E" --standin-game --new-game --args e --headless --nosound --logical-time --humans 1,2,3 --seat "$k" \
      --mp "127.0.0.1:$to" --game "$T/game" --record "$d/e$k/r" --mp-save "$d/s$k" --script "$d/script$k" "$@" \
      >"$d/out$k" 2>"$d/err$k") &
    pids+=($!)
  done
  wait_seats "$d" "${pids[@]}"
  [ -n "$relay" ] && kill "$relay" 2>/dev/null
  return 0
}


# One seat alone is a run without seats: the same STATE lines.
printf '350 hash\n700 hash\n701 quit\n' >"$T/hash.txt"
for opt in "" "--seats 1"; do
  # shellcheck disable=SC2086
  (cd "$T" && "$E" --standin-game --new-game --args e --headless --nosound --logical-time --game "$T/game" \
    --script "$T/hash.txt" $opt >"$T/plain$opt.out" 2>"$T/plain.err") || fail "run '$opt': $(tail -3 "$T/plain.err")"
done
[ "$(grep -c '^STATE' "$T/plain.out")" = 2 ] || fail "no STATE lines: $(cat "$T/plain.out")"
[ "$(grep '^STATE' "$T/plain.out")" = "$(grep '^STATE' "$T/plain--seats 1.out")" ] || fail "--seats 1 changes the STATE lines"

# The first game's engines have a key (from the environment, as the launcher gives it): it shows
# in no output, record, log or savegame.
KEY=5eed5eed5eed5eed5eed5eed5eed5eed
QLM_MP_KEY=$KEY game "$T/a" 1500 ""
grep -rqa "$KEY" "$T/a" && fail "the key shows in $(grep -rla "$KEY" "$T/a")"
for k in 0 1 2; do
  grep -q "^$k 0$" "$T/a/status" || fail "engine $k: $(cat "$T/a/status"): $(tail -5 "$T/a/err$k")"
done
n=$(states "$T/a/e0/r" | grep -c "state")
[ "$n" -ge 20 ] || fail "only $n state lines: $(tail -5 "$T/a/err0")"
states "$T/a/e0/r" | grep -q "^# parts 1400 " || fail "no parts line at frame 1400"
for k in 1 2; do
  [ "$(states "$T/a/e0/r")" = "$(states "$T/a/e$k/r")" ] || fail "seat $k's state lines differ from seat 0's"
done
for day in tag-002.qlmmp tag-003.qlmmp; do
  [ -s "$T/a/s0/$day" ] || fail "no $day: $(ls "$T/a/s0")"
  for k in 1 2; do
    cmp -s "$T/a/s0/$day" "$T/a/s$k/$day" || fail "seat $k's $day differs"
  done
done

# The server's log replayed in one engine with its head's options (and hash lines) gives the
# records' hashes.
replay_opts "$T/a/L"
grep -c "click" "$T/a/L" | grep -q "^3$" || fail "the log does not hold the three clicks: $(cat "$T/a/L")"
(grep -v "^#" "$T/a/L"; printf '700 hash\n1400 hash\n1401 quit\n') | sort -s -n -k1,1 >"$T/replay.txt"
# shellcheck disable=SC2086
(cd "$T" && "$E" --standin-game --new-game --headless --nosound --game "$T/game" --script "$T/replay.txt" $REPLAY_OPTS \
  >"$T/replay.out" 2>"$T/replay.err") || fail "replay: $(tail -3 "$T/replay.err")"
for f in 700 1400; do
  h=$(sed -n "s/^# frame $f state //p" "$T/a/e0/r")
  grep -q "^STATE frame $f $h " "$T/replay.out" || fail "replay: frame $f is not $h: $(cat "$T/replay.out")"
done

# A second game is the first again.
game "$T/b" 1500 ""
[ "$(states "$T/a/e0/r")" = "$(states "$T/b/e0/r")" ] || fail "a second game's state lines differ"
cmp -s "$T/a/s0/tag-003.qlmmp" "$T/b/s0/tag-003.qlmmp" || fail "a second game's savegame differs"

# A game from the second day's savegame: the world loads back into the same image.
echo "20 quit" >"$T/quit.txt"
(cd "$T/a/e0" && MPSAVE_CHECK=1 "$E" --standin-game --new-game --args e --headless --nosound --logical-time --humans 1,2,3 \
  --mp-load "$T/a/s0/tag-002.qlmmp" --game "$T/game" --script "$T/quit.txt" >"$T/load.out" 2>"$T/load.err") ||
  fail "the --mp-load game: $(tail -5 "$T/load.err")"
grep -q "^\[mpsave\] round trip: the same [0-9]* bytes$" "$T/load.out" || fail "round trip: $(cat "$T/load.out")"
grep -q "^\[mpsave\] loaded day 2, 3 humans$" "$T/load.out" || fail "not loaded: $(cat "$T/load.out")"

# Resume: seat 1's connection is cut mid-game; it comes back on a new one, the others wait for it,
# and the game goes on alike.
CUT_SEAT=1 game "$T/r" 1500 ""
for k in 0 1 2; do
  grep -q "^$k 0$" "$T/r/status" || fail "resume: engine $k: $(cat "$T/r/status"): $(tail -3 "$T/r/err$k")"
done
grep -q "^\[net\] back on a new connection" "$T/r/err1" || fail "resume: seat 1 did not come back: $(tail -5 "$T/r/err1")"
for k in 0 2; do
  grep -q "^\[net\] WAIT seat 1 lost its connection" "$T/r/err$k" || fail "resume: engine $k did not wait: $(tail -5 "$T/r/err$k")"
  [ "$(states "$T/r/e1/r")" = "$(states "$T/r/e$k/r")" ] || fail "resume: seat $k's state lines differ from seat 1's"
done
[ "$(states "$T/a/e0/r")" = "$(states "$T/r/e0/r")" ] || fail "resume: the game differs from one without the cut"

# Desync: seat 2 changes the shared day word at frame 650; all three end with status 4.
game "$T/c" 1500 "650 poke16 39D4:71E4 77"
for k in 0 1 2; do
  grep -q "^$k 4$" "$T/c/status" || fail "desync: engine $k: $(cat "$T/c/status"): $(tail -3 "$T/c/err$k")"
  grep -q "^# desync at frame 700 (.*ds:" "$T/c/e$k/r" || fail "desync: record $k: $(tail -3 "$T/c/e$k/r")"
  grep -q "^\[end\] .*(desync)" "$T/c/err$k" || fail "desync: no [end] line from engine $k: $(tail -3 "$T/c/err$k")"
  [ -s "$T/c/e$k/state-700.bin" ] || fail "desync: engine $k kept no state of frame 700"
done
cmp -s "$T/c/e0/state-700.bin" "$T/c/e1/state-700.bin" || fail "desync: the two engines that agree kept other states"
cmp -s "$T/c/e0/state-700.bin" "$T/c/e2/state-700.bin" && fail "desync: the poking engine's state is the same"
# The two snapshot files ("TRSKPRT1", frame, part count, record bytes; per part its name and hash;
# then records of name, kind, address, length and bytes) differ only in the records of the parts
# whose hashes differ, and the records name those parts.
differ=$(python3 - "$T/c/e0/state-700.bin" "$T/c/e2/state-700.bin" <<'PY'
import struct, sys
def snap(path):
    b = open(path, "rb").read()
    assert b[:8] == b"TRSKPRT1", path
    count, length = struct.unpack_from("<II", b, 16)
    assert len(b) == 24 + 20 * count + length, path
    name = lambda at: b[at:at + 12].rstrip(b"\0").decode()
    hashes = {name(24 + 20 * i): b[36 + 20 * i:44 + 20 * i] for i in range(count)}
    records, at = {}, 24 + 20 * count
    while at < len(b):
        n = struct.unpack_from("<I", b, at + 20)[0]
        records.setdefault(name(at), []).append(b[at:at + 24 + n])
        at += 24 + n
    return hashes, records
(ha, ra), (hb, rb) = snap(sys.argv[1]), snap(sys.argv[2])
assert ha.keys() == hb.keys(), "other parts"
by_hash = sorted(k for k in ha if ha[k] != hb[k])
by_bytes = sorted(k for k in ha if ra.get(k) != rb.get(k))
assert by_hash and by_hash == by_bytes, (by_hash, by_bytes)
print(" ".join(by_hash))
PY
) || fail "desync: the snapshot files: $differ"
for part in $differ; do
  grep -qE "^# desync at frame 700 \((.*[ ,])?$part([ ,].*)?\)$" "$T/c/e0/r" || fail "desync: the record does not name $part: $(grep desync "$T/c/e0/r")"
done
exit 0
