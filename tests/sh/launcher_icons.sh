#!/bin/bash
# `launcher icons DIR` from outside: the four icon files, made with the folder's parents.
set -u
L="$1/bin/launcher"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out=$("$L" icons "$t/out/icons") || fail "icons status $?"
[ "$out" = "$t/out/icons" ] || fail "printed '$out'"
for f in icon.png icon-ios.png icon.ico icon.icns; do
  [ -s "$t/out/icons/$f" ] || fail "$f missing"
done
# PNG width and height: big-endian words at byte 16 of the header chunk.
size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }
[ "$(size "$t/out/icons/icon.png")" = 256x256 ] || fail "icon.png size"
[ "$(size "$t/out/icons/icon-ios.png")" = 1024x1024 ] || fail "icon-ios.png size"
[ "$(head -c 4 "$t/out/icons/icon.icns")" = icns ] || fail "icns magic"

"$L" icons 2>"$t/err"; [ $? = 2 ] || fail "no argument"
[ "$(cat "$t/err")" = "tarvisk icons DIR" ] || fail "usage line"
echo ok
