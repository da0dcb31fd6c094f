#!/bin/bash
# Damaged game files and data images end the engine at its start, within seconds, with a message
# that names the file and what is wrong, a non-zero status and the files as they were; a windowed
# engine that waits for a missing resource ends on SIGTERM; the help lists every option.
S="$2"
. "$(dirname "$0")/game_test.bash"

# A script that would answer the disk prompt and run on: only the start's check ends these runs.
printf '100000 quit\n' >"$T/quit.txt"

# damaged NAME EXPECTED [engine options]: a copy of the test game spoiled by `spoil`, run to its end.
damaged() {
  local name=$1 want=$2
  shift 2
  timeout 60 "$E" --headless --nosound --fast --args e --script "$T/quit.txt" --game "$T/$name" "$@" \
    >"$T/out" 2>"$T/err"
  local st=$?
  [ $st = 124 ] && fail "$name: no end within 60 s"
  [ $st = 0 ] && fail "$name: status 0"
  grep -qF -- "$want" "$T/err" || fail "$name: '$want' not in: $(tail -3 "$T/err")"
}
copy() { rm -rf "${T:?}/$1" && cp -r "$T/game" "$T/$1"; }

for n in 0 1000 100000 300000; do
  copy "cut$n"
  truncate -s "$n" "$T/cut$n/SOURCE1.RSC"
  sum=$(md5sum "$T/cut$n"/*.RSC)
  case $n in
    0 | 1000) want="[load] SOURCE1.RSC is incomplete: $n bytes, shorter than its directory of 3600 bytes" ;;
    *) want="[load] SOURCE1.RSC is incomplete: resource " ;;
  esac
  damaged "cut$n" "$want"
  grep -qF "past the file's end at byte $n (game folder $T/cut$n)" "$T/err" || [ "$n" -lt 3600 ] || fail "cut $n: $(cat "$T/err")"
  [ "$(md5sum "$T/cut$n"/*.RSC)" = "$sum" ] || fail "cut $n: the game files were written"
done

# Directory entry 11 of SOURCE2.RSC points past its end: the file that holds it is named.
copy past
printf '\x00\xf0\xff\x00\x10\x00' | dd of="$T/past/SOURCE2.RSC" bs=1 seek=66 conv=notrunc status=none
damaged past "[load] SOURCE2.RSC is incomplete: resource 11 runs to byte 16773136, past the file's end"

# A resource every start reads is in neither file.
copy lacking
printf '\x00\x00\x00\x00\x00\x00' | dd of="$T/lacking/SOURCE1.RSC" bs=1 seek=$((299 * 6)) conv=notrunc status=none
damaged lacking "[load] resource 299, which the game reads at its start, is in none of the game's resource files (SOURCE1.RSC, SOURCE2.RSC)"

# An all-zero data image, and a game program whose data part is all zeros.
head -c 43137 /dev/zero >"$T/zero.bin"
damaged game "[load] $T/zero.bin is not the game's data: its data part holds only zero bytes" --data-image "$T/zero.bin"

# The help: every option of the command line, one line each, and where the script language is.
"$E" --help >"$T/help" || fail "--help status $?"
"$E" -h >"$T/h" || fail "-h status $?"
cmp -s "$T/help" "$T/h" || fail "-h differs from --help"
for o in --headless --script --data-image --new-game; do
  grep -q -- "^  $o\b" "$T/help" || fail "--help lacks $o"
done
grep -o '{"[a-z-]*", \(NONE\|REQUIRED\|OPTIONAL\)' "$S/src/app/cmdline.cpp" | cut -d'"' -f2 >"$T/names"
grep -o 'lenient_range("--[a-z-]*"\|yes_no("--[a-z-]*"\|offers("--[a-z-]*"' "$S/src/app/cmdline.cpp" |
  cut -d'"' -f2 | cut -c3- >>"$T/names"
[ "$(wc -l <"$T/names")" -gt 50 ] || fail "option names not found in cmdline.cpp"
while read -r o; do
  grep -q -- "^  --$o\b" "$T/help" || fail "--help lacks --$o"
done <"$T/names"
grep -q 'docs/SCRIPTING.md' "$T/help" || fail "--help does not point to docs/SCRIPTING.md"
[ -f "$S/docs/SCRIPTING.md" ] || fail "docs/SCRIPTING.md missing"

# A windowed engine waiting for a resource that is missing ends on SIGTERM.
if command -v xvfb-run >/dev/null; then
  copy missing
  # The setup screen's tile bank, which the game reads after its start.
  printf '\x00\x00\x00\x00\x00\x00' | dd of="$T/missing/SOURCE1.RSC" bs=1 seek=$((150 * 6)) conv=notrunc status=none
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" \
    bash -c '"$1" --nosound --fast --skip-intro --game "$2" --args e >/dev/null 2>"$3" & echo $! >"$4"; wait $!; echo $? >"$5"' \
    _ "$E" "$T/missing" "$T/werr" "$T/wpid" "$T/wst" &
  runner=$!
  # Waits until the game asks for the resource; its prompt then waits for a click.
  for _ in $(seq 600); do
    [ -s "$T/wpid" ] && grep -q 'resource 150 is in none' "$T/werr" 2>/dev/null && break
    [ -s "$T/wst" ] && fail "windowed engine ended by itself: $(tail -3 "$T/werr")"
    sleep 0.1
  done
  grep -q 'resource 150 is in none' "$T/werr" || fail "the windowed engine never asked for resource 150: $(tail -3 "$T/werr")"
  kill -TERM "$(cat "$T/wpid")"
  for _ in $(seq 200); do [ -s "$T/wst" ] && break; sleep 0.1; done
  [ -s "$T/wst" ] || { kill -KILL "$(cat "$T/wpid")"; fail "SIGTERM did not end the windowed engine"; }
  wait "$runner"
else
  echo "note: xvfb-run not installed, the windowed SIGTERM case is left out"
fi
echo ok
