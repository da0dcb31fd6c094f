#!/bin/bash
# News content the pack editor's fields allow, on the shipped engine and the test game: every node
# value at 127 (above every price class) and every node leading nowhere play through the first game
# day; topics without any phrase (which the pack checks refuse) end the start of the first story with
# a message naming the template and the topic, within seconds.
. "$(dirname "$0")/game_test.bash"

# news GAME PYTHON: a copy of the test game whose SOURCE1.RSC resource N's bytes `r` PYTHON changes
# (the resource's number in n).
news() {
  rm -rf "$1" && cp -r "$T/game" "$1"
  python3 - "$1/SOURCE1.RSC" "$2" <<'PY' || fail "patch $2"
import struct, sys
path, code = sys.argv[1], sys.argv[2]
data = bytearray(open(path, "rb").read())
def patch(n, change):
    off, length = struct.unpack_from("<IH", data, 6 * n)
    r = data[off:off + length]
    change(r)
    data[off:off + length] = r
exec(code)
open(path, "wb").write(data)
PY
}

# A game day takes about 68,000 frames: frame 75,000 is on day 2.
printf '75000 peek16 39D4:71E4\n75001 quit\n' >"$T/day.txt"
day_one() {
  (cd "$T" && timeout 300 "$E" --headless --nosound --fast --new-game --args e --game "$1" --script "$T/day.txt" \
    >"$T/out" 2>"$T/err") || fail "$1: status $?: $(tail -3 "$T/err")"
  grep -q "HALT" "$T/err" && fail "$1: $(grep HALT "$T/err")"
  grep -q "PEEK frame 75000 39D4:71E4 2$" "$T/out" || fail "$1: not on day 2: $(tail -3 "$T/out")"
}

news "$T/v127" '
def f(r):
    for i in range(1, len(r) // 10): r[10 * i + 8] = 127
patch(205, f)'
day_one "$T/v127"

news "$T/dead" '
def f(r):
    for i in range(1, len(r) // 10): r[10 * i:10 * i + 8] = bytes(8)
patch(205, f)'
day_one "$T/dead"

news "$T/nophrase" '
def f(r):
    for v in range(1, len(r) // 56): r[56 * v + 45:56 * v + 55] = bytes(10)
patch(206, f)'
(cd "$T" && timeout 60 "$E" --headless --nosound --fast --new-game --args e --game "$T/nophrase" --script "$T/day.txt" \
  >"$T/out" 2>"$T/err")
st=$?
[ $st = 124 ] && fail "no phrase: no end within 60 s"
[ $st = 0 ] && fail "no phrase: status 0"
grep -qE "news templates #[0-9]+, parts: news topics #[0-9]+ has no phrase" "$T/err" || fail "no phrase: $(tail -3 "$T/err")"
echo ok
