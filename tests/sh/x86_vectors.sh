#!/bin/bash
# The vector runner on the hand-made set (tests/vectors/handmade): a near call onto a routine's
# address runs the vector's bytes; each skip rule takes its vectors and leaves the neighbouring ones
# to run. Then on a planted file whose third vector halts the interpreter: the halt ends the run
# with cpu_halt's status, naming that vector and the totals so far (the vector before it that fails
# on a register counted too, the one after it never run).
set -u
B="$1"
S="$2"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$B/bin/x86-vectors" -v "$S/tests/vectors/handmade")
rc=$?
[ "$rc" = 0 ] || fail "status $rc (want 0)"
[ "$(tail -n 1 <<<"$out")" = "6 passed, 0 failed, 8 skipped" ] || fail "summary: $(tail -n 1 <<<"$out")"
! grep -q '^FAIL' <<<"$out" || fail "failures: $(grep '^FAIL' <<<"$out")"
skips=$(grep '^skip' <<<"$out" | cut -d' ' -f2 | tr '\n' ' ')
[ "$skips" = "skips#0 skips#1 skips#2 skips#3 skips#4 skips#5 skips#6 skips#7 " ] || fail "skipped: $skips"
# The quotient -128 is the 8086's divide error, not ours.
grep -q '^skip skips#3 .*: quotient -128/-32768 is in range here' <<<"$out" || fail "skips#3 reason"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
inc_ax() {  # inc ax at 1000:0100, AX from $2 to $3
  echo "{\"name\": \"$1\", \"initial\": {\"regs\": {\"ax\": $2, \"cs\": 4096, \"ip\": 256, \"flags\": 61442}," \
    "\"ram\": [[65792, 64]]}, \"final\": {\"regs\": {\"ax\": $3, \"ip\": 257}, \"ram\": [[65792, 64]]}}"
}
{
  echo "["
  inc_ax "inc ax" 1 2
  echo ","
  inc_ax "inc ax, a wrong answer" 1 3
  echo ","
  # FE /7: no such instruction here, the interpreter halts on it.
  echo '{"name": "FE /7", "initial": {"regs": {"cs": 4096, "ip": 256, "flags": 61442}, "ram": [[65792, 254], [65793, 248]]},' \
    '"final": {"regs": {"ip": 258}, "ram": [[65792, 254], [65793, 248]]}}'
  echo ","
  inc_ax "inc ax after the halt" 1 2
  echo "]"
} >"$tmp/halt.json"
out=$("$B/bin/x86-vectors" "$tmp" 2>"$tmp/err")
rc=$?
[ "$rc" = 3 ] || fail "halt: status $rc (want 3, cpu_halt's)"
want="FAIL halt#1 inc ax, a wrong answer: ax=0002 want 0003
FAIL halt#2 FE /7: halted
1 passed, 2 failed, 0 skipped"
[ "$out" = "$want" ] || fail "halt: output: $out"
grep -q '^\*\*\* HALT: interp: unknown opcode FE at 1000:0100$' "$tmp/err" || fail "halt: stderr: $(cat "$tmp/err")"
exit 0
