#!/bin/bash
# The data-segment map is the one source of the segment's offsets and names: no number handed to a
# data-segment accessor outside it and no second name for one of its places, in the engine, the
# launcher or common/; the data-segment helpers the one way to its bytes, there and in the tests;
# and the routine list the one source of routine addresses: none written as a pair of numbers there,
# nor as a segment constant declared with its offset constant. The check finds each planted number
# or name in its small fixture, and nothing else there.
set -u
S="$2"
CHECK="$S/tools/check_ds_offsets.py"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$S" && python3 "$CHECK" src launcher common) >"$T/tree" || { cat "$T/tree"; fail "raw offsets or addresses in the tree"; }
(cd "$S" && python3 "$CHECK" --tests tests/engine tests/standins tests/fuzz tests/mpengine bench) >"$T/tests" ||
  { cat "$T/tests"; fail "routine addresses as numbers, or data-segment bytes past the helpers, in the tests"; }

# planted FILE SUMMARY: the check fails on FILE, reports its "want" lines and no other, and ends
# with SUMMARY.
planted() {
  local F="$S/tests/sh/ds_offsets/$1"
  python3 "$CHECK" "$F" >"$T/out"
  [ $? = 1 ] || { cat "$T/out"; fail "status for $1"; }
  grep -n 'want$' "$F" | cut -d: -f1 >"$T/want"
  grep -o "^[^ ]*$1:[0-9]*:" "$T/out" | sed 's/.*:\([0-9]*\):$/\1/' | sort -un >"$T/got"
  diff "$T/want" "$T/got" >"$T/diff" || { cat "$T/out" "$T/diff"; fail "$1: lines reported (< missed, > wrongly reported)"; }
  tail -n1 "$T/out" | grep -q "^$2" || { cat "$T/out"; fail "$1: summary line"; }
}
planted planted.cpp '8 data-segment offset(s) written as numbers'
planted planted_aliases.cpp '5 second name(s) of data-segment places'
planted planted_helpers.cpp '6 data-segment access(es) past the helpers'
planted planted_routines.cpp '5 routine address(es) written as numbers'
echo "ok"
