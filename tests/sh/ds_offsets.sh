#!/bin/bash
# The data-segment map is the one source of the segment's offsets: no number handed to a
# data-segment accessor outside it, in the engine, the launcher or common/; and the check finds
# each planted number in a small fixture, and nothing else there.
set -u
S="$2"
CHECK="$S/tools/check_ds_offsets.py"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$S" && python3 "$CHECK" src launcher common) >"$T/tree" || { cat "$T/tree"; fail "raw offsets in the tree"; }

F="$S/tests/sh/ds_offsets/planted.cpp"
python3 "$CHECK" "$F" >"$T/out"
[ $? = 1 ] || { cat "$T/out"; fail "status for the planted offsets"; }
grep -n 'want$' "$F" | cut -d: -f1 >"$T/want"
grep -o '^[^ ]*planted.cpp:[0-9]*:' "$T/out" | sed 's/.*:\([0-9]*\):$/\1/' | sort -un >"$T/got"
diff "$T/want" "$T/got" >"$T/diff" || { cat "$T/out" "$T/diff"; fail "lines reported (< missed, > wrongly reported)"; }
tail -n1 "$T/out" | grep -q '^6 data-segment offset(s) written as numbers' || fail "summary line"
echo "ok"
