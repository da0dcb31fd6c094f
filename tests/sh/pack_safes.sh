#!/bin/bash
# A pack selection's safe follows the game files, through the shipped launcher's page server: with
# game folder A a tape is saved in the selection's safe; with folder B the selection plays B's files
# from a safe of its own that holds none of A's tapes; with A again A's tape is back. One game per
# pack safe: a second start from the same safe is refused (page and command line), one with the
# other folder's files is not.
. "$(dirname "$0")/pages_test.bash"
film_pack selftest
# The engine: a stand-in that notes the folder it plays from and runs while $t/hold exists.
printf '#!/bin/sh\necho "$2" >>"%s/played"\nwhile [ -e "%s/hold" ]; do sleep 0.05; done\n' "$t" "$t" >"$root/build/bin/qlm-dec"
chmod +x "$root/build/bin/qlm-dec"
"$build/tools/make_test_game" "$t/A" >/dev/null 2>&1 || { echo "no test game"; exit 1; }
# Folder B: the same game with one resource more (number 598, "GAME-B-MARK"), so other game files.
cp -r "$t/A" "$t/B"
python3 - "$t/B/SOURCE1.RSC" <<'PY'
import struct, sys
p = sys.argv[1]
b = bytearray(open(p, 'rb').read())
mark = b'GAME-B-MARK'
b[6 * 598:6 * 598 + 6] = struct.pack('<IH', len(b), len(mark))
b += mark
open(p, 'wb').write(b)
PY

get() { api "http://127.0.0.1:$port/api/$1"; }
post() { api -X POST --data "$2" "http://127.0.0.1:$port/api/$1"; }
# field DOC EXPRESSION: a value of the JSON document (d), "ERR" when it is none.
field() { python3 -c 'import json,sys; d=json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$1" "$2" 2>/dev/null || echo ERR; }
tape3() { field "$1" '(lambda s: s["name"] if s["saved"] else "-")(d["slots"][2])'; }
listed() { field "$1" '",".join(s["spec"] + ":" + "/".join(s["names"]) for s in d["safes"])'; }
# wait_played N: until the stand-in engine has started N times.
wait_played() { for _ in $(seq 200); do [ "$(wc -l <"$t/played" 2>/dev/null || echo 0)" -ge "$1" ] && return 0; sleep 0.05; done; return 1; }

# ---- folder A: a tape in the selection's safe
start_pages "$t/A" || { echo "no page server: $(cat "$t/pages.out")"; exit 1; }
built=$(post mods/selftest/build '{}')
dirA=$(field "$built" 'd["built"]')
[[ $dirA =~ ^build/mods/selftest/[0-9a-f]{16}$ ]] || fail "A: built into $built"
doc=$(post saves/testsave '{"mod": "selftest", "slot": 3, "name": "TAPE A", "day": 5}')
[ "$(tape3 "$doc")" = "TAPE A" ] || fail "A: the tape: $doc"
[ "$(field "$doc" 'd["safe"]')" = "$dirA" ] || fail "A: the safe: $doc"
[ "$(listed "$doc")" = "selftest:TAPE A" ] || fail "A: the safes: $(listed "$doc")"
# One game per pack safe: a second start, from the page and from the command line, is refused.
touch "$t/hold"
r=$(post launch '{"mod": "selftest"}')
[ "$(field "$r" 'd["pid"] > 0')" = True ] || fail "A: the start: $r"
wait_played 1 || fail "A: the engine did not start"
[ "$(tail -1 "$t/played")" = "$root/$dirA" ] || fail "A: the engine plays from $(tail -1 "$t/played"), not $root/$dirA"
r=$(post launch '{"mod": "selftest"}')
case $r in *"a game plays from this safe already"*) ;; *) fail "A: a second start from the page: $r" ;; esac
out=$(GAME=$t/A "$L" --mod selftest 2>&1); rc=$?
case $rc:$out in
  "2:play: a game plays from this safe already (since "*") -- end it first") ;;
  *) fail "A: a second start from the command line: status $rc: $out" ;;
esac
# The same selection with B's files is another safe: its start is not refused.
GAME=$t/B "$L" --mod selftest >"$t/b-cli.out" 2>&1 &
bcli=$!
wait_played 2 || fail "B: the start beside A's game: $(cat "$t/b-cli.out")"
rm -f "$t/hold"
wait $bcli
ended=
for _ in $(seq 200); do [ "$(field "$(get 'saves?mod=selftest')" 'd["playing"]')" = None ] && ended=1 && break; sleep 0.05; done
[ -n "$ended" ] || fail "A: the safe still says a game plays after it ended"
stop_pages

# ---- folder B: the selection plays B's files, from a safe without A's tape
start_pages "$t/B" || { echo "no page server: $(cat "$t/pages.out")"; exit 1; }
built=$(post mods/selftest/build '{}')
dirB=$(field "$built" 'd["built"]')
[[ $dirB =~ ^build/mods/selftest/[0-9a-f]{16}$ && $dirB != "$dirA" ]] || fail "B: built into $built (A: $dirA)"
grep -q GAME-B-MARK "$root/$dirB/SOURCE1.RSC" || fail "B: the build holds not B's files"
grep -q GAME-B-MARK "$root/$dirA/SOURCE1.RSC" && fail "A's build took B's files"
doc=$(get 'saves?mod=selftest')
[ "$(tape3 "$doc")" = "-" ] || fail "B: A's tape shows: $doc"
[ "$(field "$doc" 'd["dir"]')" = "$dirB" ] || fail "B: the safe read: $doc"
[ "$(listed "$doc")" = "" ] || fail "B: the safes: $(listed "$doc")"
stop_pages

# ---- folder A again: its tape is back
start_pages "$t/A" || { echo "no page server: $(cat "$t/pages.out")"; exit 1; }
doc=$(get 'saves?mod=selftest')
[ "$(tape3 "$doc")" = "TAPE A" ] || fail "A again: the tape: $doc"
[ "$(field "$doc" 'd["dir"]')" = "$dirA" ] || fail "A again: the safe read: $doc"
stop_pages

[ $fails = 0 ] && echo "pack safes: all cases pass"
exit $fails
