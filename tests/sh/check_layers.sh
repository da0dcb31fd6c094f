#!/bin/bash
# The include-circle check between subsystem folders: planted trees show it fails on a circle (also
# one through a deeper folder), passes a stack and an allow-listed circle, names a stale allow-list
# line; then the launcher's and the engine's own trees.
set -u
S="$2"
CHECK="python3 $S/tools/check_layers.py"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# put TREE FILE INCLUDED...: a file that includes the given headers.
put() {
  local f="$1/$2"; shift 2
  mkdir -p "$(dirname "$f")"
  : >"$f"
  for i in "$@"; do echo "#include \"$i\"" >>"$f"; done
}

# A stack: top includes mid and low, mid includes low; one-name and system includes make no edge.
put "$t/stack" low/a.h
put "$t/stack" mid/b.cpp low/a.h b.h
put "$t/stack" top/c.cpp mid/b.h low/a.h embed.h
echo '#include <vector>' >>"$t/stack/low/a.h"
$CHECK "$t/stack" >"$t/out" || fail "a stack failed: $(cat "$t/out")"

# low includes top from a deeper folder: a circle of three, and the message names the edge's file.
cp -r "$t/stack" "$t/circle"
put "$t/circle" low/deep/d.cpp top/c.h
$CHECK "$t/circle" >"$t/out" && fail "a circle passed"
grep -q "low, mid, top include each other in a circle" "$t/out" || fail "circle not named: $(cat "$t/out")"
grep -q "low -> top: low/deep/d.cpp:1" "$t/out" || fail "edge not named: $(cat "$t/out")"

# A folder's own subfolder of the same name as another subsystem is not that subsystem.
cp -r "$t/stack" "$t/own"
put "$t/own" low/top/x.h
put "$t/own" low/e.cpp top/x.h
$CHECK "$t/own" >"$t/out" || fail "own subfolder taken for a subsystem: $(cat "$t/out")"

# The circle's upward edge allow-listed passes; a new circle beside it still fails.
printf '# known\nlow -> top  # to go\n' >"$t/allow"
$CHECK "$t/circle" --allow "$t/allow" >"$t/out" || fail "allow-listed circle failed: $(cat "$t/out")"
cp -r "$t/circle" "$t/more"
put "$t/more" low/f.cpp mid/b.h
$CHECK "$t/more" --allow "$t/allow" >"$t/out" && fail "a new circle passed the allow-list"
grep -q "low, mid include each other" "$t/out" || fail "new circle not named: $(cat "$t/out")"

# A listed edge that is gone is named for removal (the check itself passes).
$CHECK "$t/stack" --allow "$t/allow" >"$t/out" || fail "stale list failed"
grep -q "low -> top no longer occurs" "$t/out" || fail "stale edge not named: $(cat "$t/out")"
echo 'low top' >"$t/bad"
$CHECK "$t/stack" --allow "$t/bad" >"$t/out" 2>&1 && fail "a malformed list passed"

# The repository's trees: the launcher has none; the engine has none beyond its listed edges.
$CHECK "$S/launcher" || fail "launcher/ has an include circle"
$CHECK "$S/src" --allow "$S/tools/layers_allow_src.txt" || fail "src/ has a new include circle"
echo ok
