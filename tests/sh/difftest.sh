#!/bin/bash
# The differential tester from the command line: a DOS program calls interpreted versions of
# translated routines; the faithful ones run clean, a broken one is a DIFF, one that returns an
# unwritten local is UNDEF; then the summary at exit, the coverage file and the verbose lines, and
# the fuzz command of a script.
set -u
B="$1"
E="$B/bin/qlm-dec"
P="$B/tests/difftest_prog.exe"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; cat "$T/err"; exit 1; }

DIFFTEST_VERBOSE=1 DIFFTEST_COVERAGE="$T/cov.txt" "$E" --difftest --headless --nosound --exe "$P" --game "$T" \
  >"$T/out" 2>"$T/err"
[ $? = 0 ] || fail "exit status"
grep -q '^\[DOS\] program exit code 0 at T=' "$T/err" || fail "the program's own checks"
[ "$(grep -c '^\[test\] f_0000_042B$' "$T/err")" = 2 ] || fail "verbose lines of the signed division"
grep -q '^DIFF f_0000_050A: dx native=0008 interp=0000$' "$T/err" || fail "DIFF line of the broken shift"
grep -q '^UNDEF f_0000_04CE: ax native=0010 interp=' "$T/err" || fail "UNDEF register line"
grep -q '^UNDEF f_0000_04CE: differs, but the original read a never-written local at 0000:04D4 (its result is stack garbage)$' \
  "$T/err" || fail "UNDEF conclusion"
grep -q 'DIFF f_0000_04CE\|DIFF f_0000_042\|DIFF f_0000_0529' "$T/err" && fail "a faithful routine reported"
grep -q '^\[difftest\] 6 tests, 1 failed, 0 aborted; 3/[0-9]* functions exercised$' "$T/err" || fail "summary"
grep -q '^\[difftest\] 1 differing results not counted: the original read a never-written local (UNDEF lines)$' \
  "$T/err" || fail "UNDEF summary"
printf '0000:042B 2\n0000:042F 2\n0000:0529 1\n' | cmp -s - "$T/cov.txt" || fail "coverage file: $(cat "$T/cov.txt")"

# The script's fuzz command at frame 1: the division with hinted divisors, the copy between pointers
# found in the program's memory; forced tests, on top of the program's own calls.
printf '0:42F 4 0 -,-,3/7/100,1/2\n0:529 4 5 -\n' >"$T/list.txt"
printf '1 fuzz %s 2\n' "$T/list.txt" >"$T/script.txt"
"$E" --difftest --headless --nosound --exe "$P" --game "$T" --script "$T/script.txt" >/dev/null 2>"$T/err"
[ $? = 0 ] || fail "exit status with fuzz"
grep -q '^\[fuzz\] 2 functions, 4 calls, 0 new failures$' "$T/err" || fail "fuzz line"
grep -q '^\[difftest\] 10 tests, 1 failed, 0 aborted; 3/[0-9]* functions exercised$' "$T/err" || fail "summary with fuzz"

# A native that divides by zero fails its test and the session goes on: the program's second call
# (not tested again) and its exit code 0, the failure in the summary.
D="$B/tests/difftest_div0.exe"
"$E" --difftest --headless --nosound --exe "$D" --game "$T" >/dev/null 2>"$T/err"
[ $? = 0 ] || fail "exit status after a native's division by zero"
grep -q '^\[DOS\] program exit code 0 at T=' "$T/err" || fail "the division program's own checks"
[ "$(grep -c '^DIFF f_0D5E_0229: native run halted: divide error (C division by zero)$' "$T/err")" = 1 ] ||
  fail "the divide error as the routine's failure"
grep -q '^\[difftest\] 1 tests, 1 failed, 0 aborted; ' "$T/err" || fail "summary after the division"

# Without --difftest the same program runs plainly interpreted: no reports.
"$E" --interp --headless --nosound --exe "$P" --game "$T" >/dev/null 2>"$T/err"
[ $? = 0 ] || fail "plain run"
grep -q '^DIFF\|^UNDEF\|^\[difftest\]' "$T/err" && fail "reports without --difftest"
echo ok
