#!/bin/bash
# The launcher's command line: help in both languages, the engine command lines that --print
# shows, and the exit status of each command. The launcher runs from a root of its own.
set -u
build=$1
t=$(mktemp -d)
trap 'kill $srv 2>/dev/null; rm -rf "$t"' EXIT
srv=
root=$t/tarvisk
mkdir -p "$root/build/bin" "$t/game" "$t/cfg"
cp "$build/bin/launcher" "$root/build/bin/launcher"
printf '#!/bin/sh\nexit 0\n' > "$root/build/bin/qlm-dec"
chmod +x "$root/build/bin/qlm-dec"
# The test game's resource files (its program would add a data image to every command line here).
"$build/tools/make_test_game" "$t/game" >/dev/null || { echo "FAIL: make_test_game"; exit 1; }
rm -f "$t/game/QLM_U.EXE"
export GAME=$t/game XDG_CONFIG_HOME=$t/cfg HOME=$t
unset ZORBEL_CMD QLM_MP_KEY
L=$root/build/bin/launcher
fails=0

# expect STATUS WANTED-OUTPUT ARGS...: standard output and error together, ROOT for the root.
expect() {
  local want=$1 text=$2; shift 2
  local out rc
  out=$("$L" "$@" 2>&1); rc=$?
  text=${text//ROOT/$root}
  if [ "$rc" != "$want" ] || [ "$out" != "$text" ]; then
    echo "FAIL: launcher $*"; echo "  status $rc (want $want)"; echo "  got:  $out"; echo "  want: $text"
    fails=$((fails + 1))
  fi
}

# Engine command lines (print mode starts nothing and plays no intro). The unchanged game plays
# from the safe of its game files, run/<their hash>.
"$L" --print >/dev/null
id=$(ls "$root/run")
[[ $id =~ ^[0-9a-f]{16}$ ]] || { echo "FAIL: the safe's folder: run/$id"; fails=$((fails + 1)); }
E="ROOT/build/bin/qlm-dec --game ROOT/run/$id"
expect 0 "$E --logical-time --settings" --print
expect 0 "$E --logical-time --settings" --direct --print
expect 0 "$E --args d --logical-time --settings" --print d
expect 0 "$E --args e --fixes=a,b --logical-time --settings --fullscreen" e --classic --fixes=a,b --print --fullscreen
expect 0 "$E --classic --logical-time --settings=my.ini --scale=3 --scale 4" --fixes=a,b --classic --settings=my.ini --scale=3 --scale 4 --print
expect 0 "ROOT/build/bin/qlm-dec --game ROOT/g2 --logical-time --settings" --game-files g2 --mod x --print
expect 0 "$E --logical-time --settings --mp 127.0.0.1:7000 --seat 2" --print --mp 127.0.0.1:7000 --mp-key SECRET --seat 2
expect 0 "$E --logical-time --settings --tv-back=no" intro --print --tv-back=no

# The play path maps neither libcurl nor the window layer (GTK, WebKit): they are opened on first
# use, as probe shows for libcurl.
loaded() { LD_DEBUG=files "$L" "$@" 2>&1 >/dev/null | grep -o 'file=[^ ]*' | sort -u | tr '\n' ' '; }
at_print=$(loaded --print)
case $at_print in *libcurl*|*gtk*|*webkit*) echo "FAIL: --print loads: $at_print"; fails=$((fails + 1)) ;; esac
case $(loaded probe http://127.0.0.1:1/) in *libcurl.so*) ;; *) echo "FAIL: probe does not load libcurl"; fails=$((fails + 1)) ;; esac

# Option errors: status 2.
expect 2 'play: unknown option "--help" -- the options: ./play.sh -h' d --help
expect 2 'play: --scale needs a value -- the options: ./play.sh -h' --print --scale
expect 2 'play: unknown option "no" -- the options: ./play.sh -h' --tv-back no
expect 2 'play: unknown option "D" -- the options: ./play.sh -h' D
expect 2 'play: --settings=FILE (with =) -- the options: ./play.sh -h' --settings
expect 2 'play: --record plays the original game files, not a mod' --record r --mod p
expect 2 'play: --lifted: build/bin/qlm is not there (an outside program, not built here)' --lifted

# Probe: usage 2, no answer 1, 200 gives 0, another answer 1 with its status.
expect 2 'tarvisk probe URL' probe
expect 2 'tarvisk probe URL' probe a b
expect 1 'probe: Get "http://127.0.0.1:1/": Couldn'"'"'t connect to server' probe http://127.0.0.1:1/
mkdir -p "$t/www" && echo hi > "$t/www/index.html"
# The server takes a port the system picks and says which once it listens.
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$t/www" >"$t/www.out" 2>&1 & srv=$!
port=
for _ in $(seq 300); do
  port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$t/www.out" | head -1)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "FAIL: the probe's server did not listen"; fails=$((fails + 1)); }
expect 0 '' probe "http://127.0.0.1:$port/index.html"
expect 1 'probe: 404 File not found' probe "http://127.0.0.1:$port/none"

# Help: only as the first argument, in the settings' language.
for h in -h -? /? help --help; do
  out=$("$L" "$h"); rc=$?
  [ $rc = 0 ] && [ "${out%%$'\n'*}" = "Tarvisk -- how to start it" ] || { echo "FAIL: help $h"; fails=$((fails + 1)); }
done
mkdir -p "$t/cfg/zorbel"
printf '[game]\nlanguage = German\n' > "$t/cfg/zorbel/settings.ini"
[ "$("$L" help | head -1)" = "Tarvisk -- how to start it" ] || { echo "FAIL: German (capital G) is English"; fails=$((fails + 1)); }
printf '[game]\nlanguage = german\n' > "$t/cfg/zorbel/settings.ini"
[ "$("$L" help | head -1)" = "Tarvisk -- so startet man es" ] || { echo "FAIL: German help"; fails=$((fails + 1)); }
"$L" help | grep -q "^Die Einstellungen: $t/cfg/zorbel/settings.ini\$" || { echo "FAIL: German settings line"; fails=$((fails + 1)); }

# The real start replaces the launcher with the engine: its status is the engine's, and the
# network key reaches it only through the environment.
printf '#!/bin/sh\necho "$PWD|$*|$QLM_MP_KEY"\nexit 5\n' > "$root/build/bin/qlm-dec"
expect 5 "ROOT|--game ROOT/run/$id --args e --logical-time --settings --mp x|K1" e --mp x --mp-key K1

# One game per safe: while one plays, a second start from the same safe is refused, and one from
# another folder of game files is not.
printf '#!/bin/sh\necho started\nwhile [ -e "%s/hold" ]; do sleep 0.05; done\n' "$t" > "$root/build/bin/qlm-dec"
touch "$t/hold"
"$L" d >"$t/first.out" 2>&1 &
first=$!
for _ in $(seq 200); do grep -qs started "$t/first.out" && break; sleep 0.05; done
grep -q started "$t/first.out" || { echo "FAIL: the first start did not play: $(cat "$t/first.out")"; fails=$((fails + 1)); }
out=$("$L" e 2>&1); rc=$?
case $rc:$out in
  "2:play: a game plays from this safe already (since "*") -- end it first") ;;
  *) echo "FAIL: second start: status $rc: $out"; fails=$((fails + 1)) ;;
esac
# Other game files: the same test game without its resource 150 (read after the start, not by it).
cp -r "$t/game" "$t/game2"
printf '\x00\x00\x00\x00\x00\x00' | dd of="$t/game2/SOURCE1.RSC" bs=1 seek=$((150 * 6)) conv=notrunc status=none
GAME=$t/game2 "$L" e >"$t/second.out" 2>&1 &
second=$!
for _ in $(seq 200); do grep -qs started "$t/second.out" && break; sleep 0.05; done
grep -q started "$t/second.out" || { echo "FAIL: another folder's start: $(cat "$t/second.out")"; fails=$((fails + 1)); }
rm -f "$t/hold"
wait $first $second

[ $fails = 0 ] && echo "launcher command line: all cases pass"
exit $fails
