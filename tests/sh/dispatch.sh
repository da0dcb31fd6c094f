#!/bin/bash
# Dispatch from outside: with only the data image and no native start-up, the program's entry is a
# call into code this build does not have; the generator of the routine tables refuses bad input.
S="$2"
. "$(dirname "$0")/game_test.bash"

printf '200 quit\n' >"$T/quit.txt"
ENGINE_STATS=1 "$E" --headless --nosound --trace-calls --game "$T/game" --script "$T/quit.txt" >"$T/out" 2>"$T/err"
st=$?
# The native start-up and the game's main function run until they need a routine that has neither
# a native nor code here (which one depends on what this build holds, and as natives land the run
# may reach the script's end first); the sound driver of the test game runs interpreted on the way.
grep -m1 '^callf ' "$T/err" | grep -q '^callf 01B0:0000 (rel 0000) sp=[0-9A-F]\{4\} T=0$' || fail "trace line"
if [ $st = 3 ]; then
  grep -q "^\*\*\* HALT: the original's machine code at [0-9A-F]\{4\}:[0-9A-F]\{4\} (rel [0-9A-F]\{4\}) is not in this build: run with --exe QLM_U.EXE$" \
    "$T/err" || fail "halt message"
  grep -q "HALT: .* at 0204:0005 " "$T/err" && fail "halt at the main function, which is native"
  grep -q '^\[halt\] T=[0-9]* AX=' "$T/err" || fail "register dump"
else
  [ $st = 0 ] || fail "status without --exe: $st"
fi
grep -q '^\[engine\] calls into lifted code 0, into the interpreter: program code 0, other (driver) [0-9]*$' "$T/err" ||
  fail "ENGINE_STATS line"

# The generator: the real list with every native named, then bad rows and unknown names.
G="$S/tools/gen_routines.py"
PY=$([ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3)
R="$S/src/stubs/routines.tsv"
grep -v '^#' "$R" | cut -f3 >"$T/all.txt"
"$PY" "$G" "$R" "$T/gen" "$T/all.txt" || fail "generator on the full list"
# With every native named, each table holds all the rows of its kinds.
rows() { grep -v -e '^#' -e '^$' "$R" | cut -f2 | grep -c "$@"; }
grep -q "dispatch_rows_set(rows, $(rows -vx start), start_rows, $(rows -x start)); }\$" "$T/gen/app/app/routine_rows.cpp" ||
  fail "native and start-up rows"
grep -q "^const uint32_t dec_count = $(rows -vx xlat);\$" "$T/gen/core/core/routine_data.cpp" || fail "stubs"
cat "$T"/gen/*/*/natives_gen.cpp >"$T/stubs.cpp"
grep -q '^void f_0E35_0000() { stub_run_variadic(str_format_at); }$' "$T/stubs.cpp" || fail "variadic stub"
grep -q '^void f_390E_000C() { stub_run<"wp", 16, 2, 8>(rtl_dos_creat); }$' "$T/stubs.cpp" || fail "near stub"
grep -q '^uint16_t rtl_dos_creat(uint16_t, uint8_t\*);$' "$T/gen/rtl/rtl/natives.h" || fail "prototype"

# With the build's lists each native is declared and stubbed in the folder its list is named after,
# whose header includes the folder's below: the computer players' frame step in ai, not in game.
"$PY" "$G" "$R" "$T/own" "$S"/src/stubs/present/*.txt || fail "generator on the build's lists"
grep -q '^void ai_tick();$' "$T/own/ai/ai/natives.h" || fail "ai_tick not in ai's natives"
grep -q 'ai_tick' "$T/own/game/game/natives.h" "$T/own/rooms/rooms/natives.h" && fail "ai_tick below ai"
grep -q 'stub_run<.*(ai_tick)' "$T/own/ai/ai/natives_gen.cpp" || fail "ai_tick's stub not in ai"
grep -q '^#include "rtl/natives.h"$' "$T/own/game/game/natives.h" || fail "game's natives do not include rtl's"
grep -q '^#include "app/natives.h"$' "$T/own/app/app/routine_rows.cpp" || fail "the rows do not see every folder"

echo "no_such_native" >"$T/bad.txt"
"$PY" "$G" "$R" "$T/gen" "$T/bad.txt" 2>"$T/err" && fail "unknown name accepted"
grep -q "bad.txt:1: 'no_such_native' names no row" "$T/err" || fail "unknown name message"
for row in "0054:0005	game	x	wq	AX	0	3	-	4/4" "0054:0005	game	x	w	AX	0	3	-" \
           "12:34	game	x	w	AX	0	3	-	4/4" "0054:0005	game	x	aw	AX	0	3	-	4/4"; do
  (grep '^#' "$R"; printf '%s\n' "$row") >"$T/rows.tsv"
  "$PY" "$G" "$T/rows.tsv" "$T/gen" 2>"$T/err" && fail "bad row accepted: $row"
  grep -q "rows.tsv:[0-9]*: " "$T/err" || fail "bad row message: $row"
done
(grep '^#' "$R"; grep -m1 '^0054:0005' "$R"; grep -m1 '^0054:0005' "$R") >"$T/rows.tsv"
"$PY" "$G" "$T/rows.tsv" "$T/gen" 2>"$T/err" && fail "duplicate row accepted"
grep -q "listed twice" "$T/err" || fail "duplicate message"
echo ok
