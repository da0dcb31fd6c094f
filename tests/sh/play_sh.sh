#!/bin/bash
# ./play.sh in a fresh root with nothing beside it: with the programs missing it builds them
# through `make programs` (a stand-in make here: the real build takes minutes) quietly and then
# runs the launcher with its arguments; with them present it builds nothing; a failed build shows
# the end of its log. --print starts nothing, so nothing leaves the machine.
set -u
B="$1"
S="$2"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

root=$T/clone
mkdir -p "$root" "$T/game" "$T/cfg" "$T/path"
cp "$S/play.sh" "$root/play.sh"
# The test game's resource files (its program would add a data image to every command line here).
"$B/tools/make_test_game" "$T/game" >/dev/null || fail "make_test_game"
rm -f "$T/game/QLM_U.EXE"
export GAME=$T/game XDG_CONFIG_HOME=$T/cfg HOME=$T
unset ZORBEL_CMD QLM_MP_KEY

# The stand-in make notes its arguments and puts the launcher and an engine in place.
cat >"$T/path/make" <<EOF
#!/bin/sh
echo "\$*" >>"$T/make.calls"
[ -f "$T/make.fails" ] && { echo "ninja: build stopped"; exit 1; }
mkdir -p "$root/build/bin"
cp "$B/bin/launcher" "$root/build/bin/launcher"
printf '#!/bin/sh\nexit 0\n' >"$root/build/bin/qlm-dec"
chmod +x "$root/build/bin/qlm-dec"
echo "[1/2] Building CXX object ..."
# A slow build, for the terminal's step counter to show while it runs.
[ -f "$T/make.slow" ] && sleep 3
exit 0
EOF
chmod +x "$T/path/make"
export PATH="$T/path:$PATH"

# Missing programs: built first, the build's output kept out of the terminal.
out=$(cd "$T" && clone/play.sh --print d 2>"$T/err") || fail "first start: status $?"
id=$(ls "$root/run")  # the safe of these game files
[ "$out" = "$root/build/bin/qlm-dec --game $root/run/$id --args d --logical-time --settings" ] || fail "first start: $out"
[ "$(cat "$T/make.calls")" = "-C $root --no-print-directory programs" ] || fail "make called as: $(cat "$T/make.calls")"
grep -q '^play.sh: building the engine and the launcher' "$T/err" || fail "no building line: $(cat "$T/err")"
grep -q 'Building CXX' "$T/err" && fail "the build's output reached the terminal"

# Present programs: nothing built, the arguments passed on as they are.
out=$("$root/play.sh" --print --scale 3 2>"$T/err") || fail "second start: status $?"
[ "$out" = "$root/build/bin/qlm-dec --game $root/run/$id --logical-time --settings --scale 3" ] || fail "second start: $out"
[ "$(wc -l <"$T/make.calls")" = 1 ] || fail "make called again"
[ -s "$T/err" ] && fail "second start printed: $(cat "$T/err")"
"$root/play.sh" -h >"$T/help" || fail "help status"
for w in '^  \./play\.sh d | e ' '^    launcher | editor ' '^      --game DIR ' '^      --no-browser ' '^      --port N ' '^    serve '; do
  grep -q -- "$w" "$T/help" || fail "help lacks $w"
done

# A folder that cannot be played: the message names the player's folder (not a copy), and run/
# stays as it was: no safe, no stray copy of the one file that is there.
snap() { (cd "$root" && find run -exec ls -ld --time-style=+%s.%N {} + | sort); }
before=$(snap)
mkdir "$T/cut" "$T/lone" "$T/empty"
cp "$T/game"/SOURCE*.RSC "$T/cut/" && truncate -s 1000 "$T/cut/SOURCE1.RSC"
cp "$T/game/SOURCE1.RSC" "$T/lone/"
check() {  # FOLDER STATUS TEXT
  GAME=$1 "$root/play.sh" d >"$T/out" 2>"$T/err"
  local st=$?
  [ $st = "$2" ] || fail "$1: status $st"
  grep -qF -- "$3" "$T/err" || fail "$1: '$3' not in: $(cat "$T/err")"
  grep -q "$root/run" "$T/err" && fail "$1: the message names the safe: $(cat "$T/err")"
  [ "$(snap)" = "$before" ] || fail "$1: run/ changed: $(snap)"
}
check "$T/cut" 2 "play: the game files in $T/cut cannot be played: SOURCE1.RSC is incomplete: 1000 bytes"
check "$T/lone" 2 "play: the game files in $T/lone cannot be played: SOURCE2.RSC is missing from the game folder"
check "$T/nowhere" 2 "play: the game folder $T/nowhere does not exist: set GAME to the folder"
check "$T/empty" 2 "play: no game files in $T/empty (SOURCE1.RSC and SOURCE2.RSC): set GAME"
grep -qF "to try it without the game: tools/make-test-game DIR, then GAME=DIR ./play.sh" "$T/err" || fail "no test game: $(cat "$T/err")"
# A console whose settings say German gets it in German.
ini=$("$root/play.sh" -h | sed -n 's/^The settings: //p')
[ -n "$ini" ] || fail "no settings path in the help"
mkdir -p "$(dirname "$ini")" && printf '[game]\nlanguage = german\n' >"$ini"
check "$T/empty" 2 "zum Ausprobieren ohne das Spiel: tools/make-test-game DIR, dann GAME=DIR ./play.sh"
rm "$ini"

# On a terminal the build's step counter shows on one line while it runs.
if command -v script >/dev/null 2>&1; then
  rm -rf "$root/build"
  touch "$T/make.slow"
  script -qec "$root/play.sh --print d" /dev/null >"$T/tty" 2>&1 </dev/null || fail "terminal start: status $?"
  rm "$T/make.slow"
  grep -q 'play.sh: building \[1/2\]' "$T/tty" || fail "no step counter on a terminal: $(cat "$T/tty")"
fi

# A failed build: its status and the end of its log.
rm -rf "$root/build"
touch "$T/make.fails"
"$root/play.sh" --print d >/dev/null 2>"$T/err"
[ $? = 1 ] || fail "failed build: status"
grep -q 'ninja: build stopped' "$T/err" || fail "failed build: no log tail"
grep -q "play.sh: the build failed (all of it in $root/build/play-build.log)" "$T/err" || fail "failed build line"
exit 0
