#!/bin/bash
# The call check between the engine's layers: planted objects show that a lower folder calling a
# higher one's function fails and names the source and the function, that calls downward, calls
# into no layer (the C library) and a function both layers define pass, that an allow-listed call
# passes and a stale list line is named; that the same planted call, linked as the build links the
# folders' archives (top first), is unresolved unless an earlier object pulled it in; then the
# build's own objects and qlm-dec's link line.
set -u
B="$1"
S="$2"
CHECK="python3 $S/tools/check_layer_calls.py"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# obj LAYER NAME CODE: compiles CODE as LAYER/NAME into the folder CMake would use.
obj() {
  mkdir -p "$t/engine_$1.dir/$1"
  printf '%s\n' "$3" >"$t/src.cpp"
  c++ -c -x c++ "$t/src.cpp" -o "$t/engine_$1.dir/$1/$2.o" || fail "compiling $1/$2"
}
# list FILE LAYER...: the layers bottom to top with every object compiled into each.
list() {
  local out="$1"; shift
  : >"$out"
  for l in "$@"; do
    printf '%s=%s\n' "$l" "$(find "$t/engine_$l.dir" -name '*.o' 2>/dev/null | sort | tr '\n' ';')" >>"$out"
  done
}

# host below game: the game's frame calls the host's present and the C library; both layers have
# their own copy of an inline helper.
obj host present.cpp 'void host_present() {} inline int helper() { return 1; } int host_use() { return helper(); }'
obj game time.cpp '#include <cstdio>
void host_present(); inline int helper() { return 1; }
void game_time_tick() { host_present(); std::puts("tick"); } int game_use() { return helper(); }'
list "$t/ok.txt" host game
$CHECK "$t/ok.txt" --stamp "$t/stamp" >"$t/out" || fail "a downward call failed: $(cat "$t/out")"
[ -f "$t/stamp" ] || fail "no stamp after a pass"

# The planted upward call: a host file calls a game routine.
obj host pump.cpp 'void game_time_tick(); void host_pump() { game_time_tick(); }'
list "$t/up.txt" host game
rm -f "$t/stamp"
$CHECK "$t/up.txt" --stamp "$t/stamp" >"$t/out" && fail "a host call of a game routine passed"
grep -q "host/pump.cpp (host) calls game_time_tick() of game" "$t/out" || fail "call not named: $(cat "$t/out")"
[ -f "$t/stamp" ] && fail "stamp written on a failure"

# A weak reference upward ("call it when it is linked in") is an upward call all the same.
mkdir -p "$t/weak/engine_host.dir/host"
printf '%s\n' 'void game_time_tick() __attribute__((weak)); void host_maybe() { if (game_time_tick) game_time_tick(); }' >"$t/src.cpp"
c++ -c -x c++ "$t/src.cpp" -o "$t/weak/engine_host.dir/host/maybe.cpp.o" || fail "compiling host/maybe"
printf 'host=%s\ngame=%s\n' "$(find "$t/weak/engine_host.dir" -name '*.o' | sort | tr '\n' ';')" \
  "$(find "$t/engine_game.dir" -name '*.o' | sort | tr '\n' ';')" >"$t/weak.txt"
$CHECK "$t/weak.txt" >"$t/out" && fail "a weak upward reference passed"
grep -q "host/maybe.cpp (host) calls game_time_tick() of game" "$t/out" || fail "weak call not named: $(cat "$t/out")"

# The same objects as archives, linked top first as the build links the folders: the host's pump,
# pulled in after the game's archive was read, finds no game_time_tick and the link names it. A
# program that calls the game's routine itself pulls it in first and links, which the check above
# still fails: that is why the build has both.
for l in host game; do
  ar rcs "$t/libengine_$l.a" "$t/engine_$l.dir/$l"/*.o || fail "archiving $l"
done
link() {
  printf '%s\n' "$1" >"$t/main.cpp"
  c++ "$t/main.cpp" "$t/libengine_game.a" "$t/libengine_host.a" -o "$t/prog" >"$t/out" 2>&1
}
link 'void game_time_tick(); int main() { game_time_tick(); }' || fail "a downward call failed to link: $(cat "$t/out")"
link 'void host_pump(); int main() { host_pump(); }' && fail "the host's upward call linked in order"
grep -qF "libengine_host.a(pump.cpp.o)" "$t/out" && grep -q "undefined reference to .game_time_tick()" "$t/out" ||
  fail "the link did not name the upward call: $(cat "$t/out")"
link 'void host_pump(); void game_time_tick(); int main() { game_time_tick(); host_pump(); }' ||
  fail "a call pulled in before its archive failed to link: $(cat "$t/out")"

# Listed, the call passes; a listed call that no longer occurs is named.
printf '# known\nhost -> game: game_time_tick  # to go\nhost -> game: game_gone\n' >"$t/allow"
$CHECK "$t/up.txt" --allow "$t/allow" >"$t/out" || fail "an allow-listed call failed: $(cat "$t/out")"
grep -q "host -> game: game_gone no longer occurs" "$t/out" || fail "stale line not named: $(cat "$t/out")"
for bad in 'host game: x' 'host -> nowhere: x'; do
  echo "$bad" >"$t/bad"
  $CHECK "$t/up.txt" --allow "$t/bad" >"$t/out" 2>&1 && fail "a malformed list passed: $bad"
done

# The engine's own folders, as the build checked them.
[ -f "$B/src/layer_objects.txt" ] || fail "the build wrote no list of the layers' objects"
$CHECK "$B/src/layer_objects.txt" --allow "$S/tools/layers_allow_calls.txt" >"$t/out" ||
  fail "the engine calls upward: $(cat "$t/out")"
grep -q "no longer occurs" "$t/out" && fail "stale lines in tools/layers_allow_calls.txt: $(cat "$t/out")"

# qlm-dec links the folders' archives from the top down, each once, and no archive of them all.
if [ -f "$B/build.ninja" ]; then
  line=$(awk '/^build bin\/qlm-dec:/ { f = 1 } f && /^  LINK_LIBRARIES = / { print; exit }' "$B/build.ninja")
else
  line=$(cat "$B/src/CMakeFiles/qlm-dec.dir/link.txt" 2>/dev/null)
fi
[ -n "$line" ] || fail "no link line of qlm-dec in $B"
want=$(cut -d= -f1 "$B/src/layer_objects.txt" | tac | tr '\n' ' ')
got=$(grep -oE 'lib(engine_[a-z]+|qlm_engine)\.a' <<<"$line" | sed -E 's/^lib(engine_)?//; s/\.a$//' | tr '\n' ' ')
[ "$got" = "$want" ] || fail "qlm-dec links the engine's archives as '$got', not '$want'"
echo ok
