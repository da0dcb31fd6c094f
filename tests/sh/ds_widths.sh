#!/bin/bash
# The data-segment accessors take a named place only at its own width, and the data-segment and
# far-record accessors a record's field only at the width of its type: a place or field read or
# written with an accessor of another width does not compile, and the compiler names the fault on
# the line of the access. A small fixture plants one such access per case; its case 0 is the same
# accessors at their own widths and must compile clean.
set -u
B="$1" S="$2"
F="$S/tests/sh/ds_widths/planted.cpp"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

CXX=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$B/CMakeCache.txt" 2>/dev/null)
[ -n "$CXX" ] || CXX="c++"
compile() { "$CXX" -std=c++2b -fsyntax-only -Wall -Wextra -Werror -I"$S/src" -I"$S/common" -DWIDTH_CASE="$1" "$F" >"$T/out" 2>&1; }

compile 0 || { cat "$T/out"; fail "case 0: the accessors at their own widths do not compile"; }

want=$(grep -n 'want$' "$F" | cut -d: -f1)
# case  what the compiler must say
cases="
1 dg_place_width_is_not_the_accessors
2 dg_place_width_is_not_the_accessors
3 dg_place_width_is_not_the_accessors
4 dg_place_width_is_not_the_accessors
5 dg_place_width_is_not_the_accessors
6 deleted function
7 field_width_is_not_the_accessors
8 field_width_is_not_the_accessors
9 field_width_is_not_the_accessors
10 field_width_is_not_the_accessors
11 field_width_is_not_the_accessors
12 field_width_is_not_the_accessors"
while read -r c msg; do
  [ -n "$c" ] || continue
  compile "$c" && fail "case $c: a place of another width compiled"
  grep -q "$msg" "$T/out" || { cat "$T/out"; fail "case $c: no \"$msg\" in the compiler's output"; }
  line=$(echo "$want" | sed -n "${c}p")
  grep -q "planted.cpp:$line:" "$T/out" || { cat "$T/out"; fail "case $c: the fault is not reported at planted.cpp:$line"; }
done <<<"$cases"
echo "ok"
