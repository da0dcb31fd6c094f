#!/bin/bash
# The engine's start from outside: tool modes, usage errors, the data image from the test game's
# program, the settings file, and a DOS program run to its exit.
. "$(dirname "$0")/game_test.bash"

out=$("$E" --version --bogus) || fail "--version status $?"
[[ "$out" =~ ^[0-9a-f]{12}$ ]] || fail "--version printed '$out'"

"$E" --fixes=list >"$T/list" || fail "--fixes=list status"
[ "$(wc -l <"$T/list")" = 35 ] || fail "--fixes=list lines"
grep -q '^production-time when a production is done' "$T/list" || fail "--fixes=list format"

for args in "--bogus" "--game" "--filter=blur" "--seats 3"; do
  "$E" $args 2>"$T/err" && fail "$args succeeded"
  [ $? = 2 ] || fail "$args status"
done
"$E" --bogus 2>&1 | grep -q '^usage: .*qlm-dec \[--interp\] .* \[--write-data FILE\]$' || fail "usage line"

# The data image: the program's data part with its three segment words relocated.
# An option-like argument is refused, not made into a folder.
(cd "$T" && "$B/tools/make_test_game" --help 2>/dev/null)
[ $? = 2 ] && [ ! -e "$T/--help" ] || fail "make_test_game --help"
"$E" --game "$T/game" --write-data "$T/data.bin" || fail "--write-data status"
[ "$(stat -c %s "$T/data.bin")" = 43137 ] || fail "data image size"
hdr=$(od -An -tu2 -j8 -N2 "$T/game/QLM_U.EXE" | tr -d ' ')
dd if="$T/game/QLM_U.EXE" of="$T/part.bin" bs=1 skip=$((hdr * 16 + 236864)) count=43137 status=none
diffs=$(cmp -l "$T/part.bin" "$T/data.bin" | awk '{print $1 - 1}' | tr '\n' ' ')
[ "$diffs" = "6166 6167 6170 6171 6174 6175 " ] || [ "$diffs" = "6167 6171 6175 " ] || fail "relocated bytes: $diffs"
# The game folder counts wherever it stands on the line; without one the engine's own default,
# the working folder, is the game folder.
"$E" --write-data "$T/after.bin" --game "$T/game" || fail "--write-data before --game: status $?"
cmp -s "$T/after.bin" "$T/data.bin" || fail "--write-data before --game: another image"
(cd "$T/game" && "$E" --write-data "$T/here.bin") || fail "--write-data in the game folder: status $?"
cmp -s "$T/here.bin" "$T/data.bin" || fail "--write-data in the game folder: another image"
"$E" --write-data "$T/bogus.bin" --game "$T/game" --bogus 2>/dev/null
[ $? = 2 ] && [ ! -e "$T/bogus.bin" ] || fail "--write-data with a faulty option after it"
"$E" --game "$T" --write-data "$T/none.bin" 2>"$T/err"
[ $? = 1 ] || fail "--write-data without data"
grep -q 'QLM_U.EXE' "$T/err" || fail "no-data message"

# The game folder's program under the interpreter; the built-in image without natives halts.
"$E" --interp --headless --game "$T/game" >/dev/null 2>"$T/err" || fail "QLM_U.EXE under --interp: status $?"
grep -q "\[load\] $T/game/QLM_U.EXE: 280001 bytes at 01B0" "$T/err" || fail "QLM_U.EXE load line"
# The built-in image runs on the natives alone: the start-up to the language prompt without a halt.
printf '3000 quit\n' >"$T/quit.txt"
"$E" --headless --nosound --game "$T/game" --script "$T/quit.txt" >/dev/null 2>"$T/err" ||
  fail "built-in image: status $?: $(tail -3 "$T/err")"
grep -q 'built in: data segment 43137 bytes at 3B84, 3 of 4503 relocs' "$T/err" || fail "built-in load line"
# The data came from the folder's game program, and the line says so.
grep -qF "(data from $T/game/QLM_U.EXE)" "$T/err" || fail "the load line names no QLM_U.EXE: $(grep built "$T/err")"
# Where it reaches the program's code that no native replaces (here the middle of the main
# routine, never a routine's start) it halts naming the program to run with.
printf '100 call 0054:0007\n101 quit\n' >"$T/call.txt"
"$E" --headless --nosound --game "$T/game" --script "$T/call.txt" >/dev/null 2>"$T/err"
[ $? = 3 ] || fail "a call into the program's code: status not 3: $(tail -3 "$T/err")"
grep -q "machine code at 0204:0007 (rel 0054) is not in this build: run with --exe QLM_U.EXE" "$T/err" ||
  fail "built-in halt: $(tail -3 "$T/err")"

# A DOS program through the whole start order, to its DOS exit.
export XDG_CONFIG_HOME="$T/cfg"
"$E" --interp --headless --settings --exe "$B/tests/kit_hello.exe" >"$T/out" 2>"$T/err"
[ $? = 7 ] || fail "kit_hello status"
grep -q "hello from the kit" "$T/out" "$T/err" || fail "kit_hello output"
grep -q "\[DOS\] program exit code 7 at T=" "$T/out" "$T/err" || fail "DOS exit line"
"$B/tools/settings_default_ini" >"$T/default.ini" || fail "settings_default_ini"
cmp -s "$T/cfg/zorbel/settings.ini" "$T/default.ini" || fail "settings file not the default text"
grep -q "created $T/cfg/zorbel/settings.ini with the defaults" "$T/err" || fail "created message"

# A file of an older version gains the keys it lacks, once.
grep -v '^cast_fit' "$T/default.ini" >"$T/cfg/zorbel/settings.ini"
"$E" --interp --headless --settings --exe "$B/tests/kit_hello.exe" >/dev/null 2>"$T/err"
grep -q "added 1 new setting to $T/cfg/zorbel/settings.ini" "$T/err" || fail "added message"
tail -n 1 "$T/cfg/zorbel/settings.ini" | grep -q '^cast_fit = no$' || fail "added key"
"$E" --interp --headless --settings --exe "$B/tests/kit_hello.exe" >/dev/null 2>"$T/err"
grep -q 'added' "$T/err" && fail "added twice"
echo ok
