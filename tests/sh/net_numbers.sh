#!/bin/bash
# The shipped engine in a network game against a small loopback server that speaks the protocol
# itself and sends, among the good lines of a game, lines whose numbers do not fit: inputs with an
# argument beyond int32 or a key code beyond 16 bits, input lines with a seat or frame out of range,
# a batch whose end is no frame, and LEFT, WAIT and LEAD with seats or counts out of range. The
# engine drops each of them (it logs the inputs whose arguments do not fit, the lines outside their
# batch and the LEFT and WAIT lines as they come), never applies a wrapped value, plays on exactly as
# the same game without them (the same record, state lines and STATE hashes), and ends as the
# server's END says.
. "$(dirname "$0")/game_test.bash"
offline_launcher_env

# argv: port file, "bad" to send the bad lines too. One engine (seat 0 of the humans 1 and 2); a
# batch runs 20 frames ahead of the engine's AT; before the batch that an AT of a listed frame
# brings, the messages of that frame go first; END at frame 2500.
SERVER='
import os, socket, struct, sys
portfile, bad = sys.argv[1], sys.argv[2] == "bad"
ls = socket.socket()
ls.bind(("127.0.0.1", 0))
ls.listen(1)
with open(portfile + ".tmp", "w") as f:
    f.write(str(ls.getsockname()[1]))
os.rename(portfile + ".tmp", portfile)
c, _ = ls.accept()
ls.close()
buf = b""
def recv():
    global buf
    while True:
        if len(buf) >= 4:
            n = struct.unpack("<I", buf[:4])[0]
            if len(buf) >= 4 + n:
                m, buf = buf[4:4 + n], buf[4 + n:]
                return m.decode("latin-1")
        d = c.recv(65536)
        if not d:
            sys.exit("the engine hung up")
        buf += d
def send(m):
    b = m.encode("latin-1")
    c.sendall(struct.pack("<I", len(b)) + b)
# (frame the line goes out with, the line)
lines = [(1601, "1601 1 gone"), (1900, "1900 0 rclick 160 60")]
messages = {1500: ["WAIT seat 1 lost its connection (99999999999 s)"], 1600: ["LEFT 1 gone"]}
if bad:
    lines += [(1030, l) for l in ["1030 0 click 2147483648 5", "1030 0 click 4294967397 5", "1030 0 pointer 10 -2147483649",
                                  "1030 0 kcode 10000 0", "1030 7 click 1 1", "1030 2147483647 click 1 1",
                                  "99999999999999999999999 0 click 1 1", "999999 0 click 1 1"]]
    messages[1000] = ["B 99999999999999999999999\n1010 0 click 5 5", "WAIT seat 2147483647 lost its connection (60 s)",
                      "LEFT 2147483647 gone", "LEFT 99999999999999999999 bye", "LEAD 2147483648"]
assert recv().startswith("HELLO 0 ")
send("WELCOME seat 0 of 2 token 0123456789abcdef")
assert recv() == "GO"
send("START")
sent = 0
while True:
    m = recv()
    if not m.startswith("AT "):
        continue
    f = int(m[3:])
    if f >= 2500:
        send("END the game is over")
        break
    for k in sorted(messages):
        if k <= f:
            for x in messages.pop(k):
                send(x)
    upto = f + 20
    if upto > sent:
        send("\n".join(["B %d" % upto] + [l for k, l in lines if sent < k <= upto]))
        sent = upto
c.shutdown(socket.SHUT_WR)
while c.recv(4096):
    pass
'

# play DIR bad|good: the server and one engine against it, the engine's status in DIR/status.
play() {
  local d="$1"
  mkdir -p "$d/s"
  timeout 300 python3 -c "$SERVER" "$d/port" "$2" 2>"$d/srv.err" &
  SRV=$!
  wait_for "$d/port" "[0-9]" || fail "no server: $(cat "$d/srv.err")"
  printf '%s\n' "900 hash" "1300 hash" "2000 hash" "2400 hash" >"$d/script.txt"
  (cd "$d" && exec timeout 300 "$E" --args e --headless --nosound --logical-time --humans 1,2 --seat 0 \
    --mp "127.0.0.1:$(cat "$d/port")" --game "$T/game" --new-game --seed 4242 --record "$d/r" --mp-save "$d/s" \
    --script "$d/script.txt" >"$d/out" 2>"$d/err")
  echo $? >"$d/status"
  wait "$SRV" || fail "$d: the server: $(tail -3 "$d/srv.err") (the engine: status $(cat "$d/status"), $(tail -3 "$d/err"))"
  SRV=
}

play "$T/good" good
play "$T/bad" bad
# Both games play to the server's END ("over": status 0, no end notice) with four STATE lines.
for d in good bad; do
  [ "$(cat "$T/$d/status")" = 0 ] || fail "$d: status $(cat "$T/$d/status"): $(tail -5 "$T/$d/err")"
  grep -q 'HALT\|^\[end\]' "$T/$d/err" && fail "$d: $(grep -m3 'HALT\|^\[end\]' "$T/$d/err")"
  [ "$(tail -1 "$T/$d/err")" = "[net] END the game is over" ] || fail "$d: not ended by the server: $(tail -3 "$T/$d/err")"
  [ "$(grep -c '^STATE' "$T/$d/out")" = 4 ] || fail "$d: not four STATE lines: $(cat "$T/$d/out")"
done
# The good lines did their part: a wait clamped to an hour, seat 1 gone, the right click recorded.
grep -q "^The game waits up to 3600 seconds\.$" "$T/good/err" || fail "no clamped wait: $(grep '^\[notice\]' "$T/good/err")"
grep -q "^\[seats\] seat 1's player is gone, frame 1601" "$T/good/out" || fail "seat 1 not gone: $(cat "$T/good/out")"
grep -q "^1900 rclick 160 60$" "$T/good/r" || fail "no right click in the record: $(grep -v '^#' "$T/good/r")"
# Each input with a number that does not fit is logged and dropped, as is every line of a batch
# whose end is no frame and a line beyond its batch's end.
while read -r l; do
  grep -qxF "[net] $l" "$T/bad/err" || fail "not logged: $l: $(grep '^\[net\]' "$T/bad/err")"
done <<'L'
an input of frame 1030 for seat 0 with a number that does not fit (click 2147483648 5): dropped
an input of frame 1030 for seat 0 with a number that does not fit (click 4294967397 5): dropped
an input of frame 1030 for seat 0 with a number that does not fit (pointer 10 -2147483649): dropped
an input of frame 1030 for seat 0 with a number that does not fit (kcode 10000 0): dropped
an input of frame 1010 in the bundle of frames 1020..0: dropped
an input of frame 999999 in the bundle of frames 1030..1030: dropped
LEFT 2147483647 gone
LEFT 99999999999999999999 bye
WAIT seat 2147483647 lost its connection (60 s)
L
# None of the bad lines reached the game: the same inputs in the record, the same state lines, the
# same output. LEFT and WAIT naming no seat of the game show no notice of a seat; the WAIT still
# holds the game until the next batch, which says that it goes on.
[ "$(grep -v '^#' "$T/bad/r")" = "$(grep -v '^#' "$T/good/r")" ] ||
  fail "the records' inputs differ: $(diff <(grep -v '^#' "$T/good/r") <(grep -v '^#' "$T/bad/r") | head -5)"
[ "$(states "$T/bad/r")" = "$(states "$T/good/r")" ] || fail "the state lines differ"
cmp -s "$T/good/out" "$T/bad/out" || fail "the outputs differ: $(diff "$T/good/out" "$T/bad/out" | head -5)"
[ "$(grep '^\[notice\]' "$T/bad/err")" = "$(printf '[notice] The game goes on.\n'; grep '^\[notice\]' "$T/good/err")" ] ||
  fail "the notices: $(diff <(grep '^\[notice\]' "$T/good/err") <(grep '^\[notice\]' "$T/bad/err"))"
exit 0
