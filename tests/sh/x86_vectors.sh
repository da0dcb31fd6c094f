#!/bin/bash
# The vector runner on the hand-made set (tests/vectors/handmade): a vector that halts fails alone
# and the run goes on to its summary line; a near call onto a routine's address runs the vector's
# bytes; each skip rule takes its vectors and leaves the neighbouring ones to run.
set -u
B="$1"
S="$2"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$B/bin/x86-vectors" -v "$S/tests/vectors/handmade")
rc=$?
[ "$rc" = 1 ] || fail "status $rc (want 1: one vector fails)"
[ "$(tail -n 1 <<<"$out")" = "7 passed, 1 failed, 8 skipped" ] || fail "summary: $(tail -n 1 <<<"$out")"
fails=$(grep '^FAIL' <<<"$out")
[[ "$fails" == "FAIL halt#0 FE /7 (no such instruction here): halt: interp: unknown opcode FE at 1000:0100" ]] ||
  fail "failures: $fails"
skips=$(grep '^skip' <<<"$out" | cut -d' ' -f2 | tr '\n' ' ')
[ "$skips" = "skips#0 skips#1 skips#2 skips#3 skips#4 skips#5 skips#6 skips#7 " ] || fail "skipped: $skips"
# The quotient -128 is the 8086's divide error, not ours.
grep -q '^skip skips#3 .*: quotient -128/-32768 is in range here' <<<"$out" || fail "skips#3 reason"
exit 0
