#!/bin/bash
# kill -9 in the middle of the writes that replace files which must stay whole, through the shipped
# programs: a picture set (`qlm-dec --make-ki ... --ki-out`), a pack build's two resource files
# (`launcher build`) and the two settings files that share keys (PUT /api/settings of the page
# server). strace kills the writer at a chosen system call; afterwards (and after the next start)
# each file is the old one or the new one and each pair is old or new together, never a mix.
# Needs strace that may trace here; without it the test is skipped (exit 77).
src=$2
command -v strace >/dev/null && strace -qq -o /dev/null true 2>/dev/null || { echo "no strace here: skipped"; exit 77; }
. "$(dirname "$0")/pages_test.bash"
"$build/tools/make_test_game" "$t/game" >/dev/null 2>&1 || { echo "no test game"; exit 1; }
RENAMES=rename,renameat,renameat2

# ---- a pack build: SOURCE1.RSC and SOURCE2.RSC of the selection's folder --------------------
film_pack one
# The selection's safe for these game files: build/mods/one/<their hash>.
out=$("$L" build one --game "$t/game" 2>/dev/null) || fail "no build: $("$L" build one --game "$t/game" 2>&1)"
[[ $out == "$root/build/mods/one/"[0-9a-f]*[0-9a-f] ]] || fail "pack: built into $out"
mkdir -p "$t/new" && cp "$out"/SOURCE?.RSC "$t/new/"
# The old pair: the game's own files (a build of them gives the new pair again).
pair_is() { cmp -s "$out/SOURCE1.RSC" "$1/SOURCE1.RSC" && cmp -s "$out/SOURCE2.RSC" "$1/SOURCE2.RSC"; }
for n in 1 2 3 4; do
  rm -rf "$out" && mkdir -p "$out" && cp "$t/game"/SOURCE?.RSC "$out/"
  (strace -f -qq -o /dev/null -e trace=$RENAMES -e inject=$RENAMES:signal=KILL:when=$n "$L" build one --game "$t/game") >/dev/null 2>&1
  rc=$?
  # The next start of the build's reader completes a build a kill interrupted.
  "$L" build one --game "$t/game" >/dev/null 2>&1 || fail "pack: the build after a kill at rename $n"
  pair_is "$t/new" || fail "pack: after a kill at rename $n and a new build the pair is not the new one"
  [ -z "$(find "$out" -name '*.new' -o -name '*.next' -o -name '*.old' -o -name '*.journal')" ] || fail "pack: left behind: $(ls -a "$out")"
  [ $rc -ne 137 ] && break
done
# And between the kill and the next build: the folder holds the old pair or the new one, or the
# journal that the next reader completes (below, with the page server).
for n in 2 3; do
  rm -rf "$out" && mkdir -p "$out" && cp "$t/game"/SOURCE?.RSC "$out/"
  (strace -f -qq -o /dev/null -e trace=$RENAMES -e inject=$RENAMES:signal=KILL:when=$n "$L" build one --game "$t/game") >/dev/null 2>&1
  [ -f "$out/.build.journal" ] && continue
  pair_is "$t/game" || pair_is "$t/new" || fail "pack: a kill at rename $n leaves one new file and one old"
done

# ---- the settings files: a shared key goes to settings.ini and multiplayer.ini -------------------
# Ends the page server, and under strace the traced launcher too (it outlives a killed strace):
# a stop_pages of its own here.
stop_pages() {
  local kids
  kids=$(ps -o pid= --ppid "$srv" 2>/dev/null)
  kill -9 $srv $kids 2>/dev/null
  wait $srv 2>/dev/null
  for k in $kids; do
    while kill -0 "$k" 2>/dev/null; do sleep 0.02; done
  done
  srv=
} 2>/dev/null
scale() { api "http://127.0.0.1:$port/api/settings$1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["values"]["display"]["scale"])'; }
# Both files written once, so the start itself writes neither.
start_pages "$t/game" || fail "no page server: $(cat "$t/pages.out")"
api -X PUT --data '{"values": {"display": {"scale": 2}}}' "http://127.0.0.1:$port/api/settings?mp=1" >/dev/null
stop_pages
for n in 1 2 3 4; do
  start_pages "$t/game" strace -f -qq -o /dev/null -e trace=$RENAMES -e inject=$RENAMES:signal=KILL:when=$n || { fail "settings: no start $n"; break; }
  api -X PUT --data "{\"values\": {\"display\": {\"scale\": $((n + 2))}}}" "http://127.0.0.1:$port/api/settings" >/dev/null
  alive=0
  kill -0 $srv 2>/dev/null && alive=1
  stop_pages
  start_pages "$t/game" || { fail "settings: no start after the kill"; break; }
  a=$(scale "") b=$(scale "?mp=1")
  stop_pages
  [ "$a" = "$b" ] || fail "settings: after a kill at rename $n settings.ini has scale $a, multiplayer.ini $b"
  [ $alive = 1 ] && break
done

# ---- a pack build killed between the renames of its two files, then read ----------------------
# The first rename swaps SOURCE1.RSC in and the kill at the second leaves SOURCE2.RSC staged with the
# journal: the saves of the selection, read through the page server, complete the build first and
# show the new pair, never SOURCE1 new beside SOURCE2 old.
printf '#!/bin/sh\nexit 0\n' >"$root/build/bin/qlm-dec" && chmod +x "$root/build/bin/qlm-dec"
for reader in saves start; do
  rm -rf "$out" && mkdir -p "$out" && cp "$t/game"/SOURCE?.RSC "$out/"
  # The renames: the journal's, SOURCE1.RSC's, SOURCE2.RSC's.
  (strace -f -qq -o /dev/null -e trace=$RENAMES -e inject=$RENAMES:signal=KILL:when=3 "$L" build one --game "$t/game") >/dev/null 2>&1
  [ -f "$out/.build.journal" ] || { fail "pack: no journal after a kill at the second rename"; break; }
  cmp -s "$out/SOURCE1.RSC" "$t/new/SOURCE1.RSC" && cmp -s "$out/SOURCE2.RSC" "$t/game/SOURCE2.RSC" ||
    fail "pack: the kill was not between the renames"
  start_pages "$t/game" || { fail "pack: no page server: $(cat "$t/pages.out")"; break; }
  if [ $reader = saves ]; then
    doc=$(api "http://127.0.0.1:$port/api/saves?mod=one")
    python3 -c 'import json,sys; d=json.loads(sys.argv[1]); assert d["built"] and d["dir"].startswith("build/mods/one/"), d' "$doc" ||
      fail "pack: the saves after the kill: $doc"
  else
    # A game's start from the selection (the engine here is a stand-in that ends at once).
    api -X POST --data '{"mod": "one"}' "http://127.0.0.1:$port/api/launch" >"$t/launch.out"
    grep -q '"pid"' "$t/launch.out" || fail "pack: the start after the kill: $(cat "$t/launch.out")"
  fi
  stop_pages
  pair_is "$t/new" || fail "pack: $reader after a kill between the renames: not the new pair"
  [ ! -e "$out/.build.journal" ] || fail "pack: $reader left the journal"
done

# ---- a picture set written over an older one ----------------------------------------------------
mkdir -p "$t/ki/dump" "$t/ki/from"
"$build/bin/qlm-dec" --make-ki none.onnx --game "$t/game" --ki-dump "$t/ki/dump" >/dev/null 2>&1 || fail "ki: no dump"
python3 "$src/tools/ppm_up4.py" "$t/ki/dump" "$t/ki/from"
set_=$t/ki/s.ki
make_ki() { ("$@" "$build/bin/qlm-dec" --make-ki none.onnx --game "$t/game" --ki-out "$set_" --ki-from "$t/ki/from") >/dev/null 2>&1; }
# A clean run, traced: which write of its thread writes the set first.
printf 'an older set' >"$set_"
make_ki strace -f -qq -y -e trace=write -o "$t/ki/trace" || fail "ki: no set"
cp "$set_" "$t/ki/new.ki"
first=$(python3 - "$t/ki/trace" "$set_" <<'EOF'
import re, sys
counts = {}
for line in open(sys.argv[1]):
    m = re.match(r'(\d+)\s+write\(\d+<([^>]*)>', line)
    if not m:
        continue
    counts[m[1]] = counts.get(m[1], 0) + 1
    if m[2] == sys.argv[2] or re.fullmatch(re.escape(sys.argv[2]) + r'\.\d+-\d+\.new', m[2]):
        print(counts[m[1]])
        break
EOF
)
[ -n "$first" ] || fail "ki: no write of the set in the trace"
printf 'an older set' >"$t/ki/old.ki"
for kill in "write:when=${first:-1}" "write:when=$(( ${first:-1} + 1 ))" "$RENAMES:when=1"; do
  cp "$t/ki/old.ki" "$set_"
  make_ki strace -f -qq -o /dev/null -e inject=${kill%%:*}:signal=KILL:${kill#*:}
  cmp -s "$set_" "$t/ki/old.ki" || cmp -s "$set_" "$t/ki/new.ki" || fail "ki: a kill at $kill leaves $(stat -c %s "$set_") bytes, neither set"
done
make_ki || fail "ki: the run after the kills"
cmp -s "$set_" "$t/ki/new.ki" || fail "ki: the run after the kills made another set"
[ -z "$(find "$t/ki" -maxdepth 1 -name 's.ki.*')" ] || fail "ki: left behind: $(ls "$t/ki")"

[ $fails = 0 ] && echo "kill writes: all whole"
[ $fails = 0 ]
