#!/bin/bash
# Resources and save slots the shipped engine cannot use: each damaged case ends within seconds with a
# message that names the file and the resource, a non-zero status and the files as they were. A
# resource missing from every file after the start gets the game's own insert-disk prompt: a click
# retries, and once the file holds the resource again the game goes on.
. "$(dirname "$0")/game_test.bash"

# A script whose clicks would answer any prompt and whose quit comes late: only the engine's own
# checks end these runs early.
: >"$T/clicks.txt"
for f in $(seq 2000 20 8000); do echo "$f click 160 100"; done >>"$T/clicks.txt"
echo "8001 quit" >>"$T/clicks.txt"

# entry FILE N OFFSET LENGTH: writes directory entry N of FILE.
entry() {
  python3 -c 'import struct,sys
f,n,o,l=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]),int(sys.argv[4])
with open(f,"r+b") as h: h.seek(6*n); h.write(struct.pack("<IH",o,l))' "$@"
}
# field FILE N: "OFFSET LENGTH" of entry N.
field() {
  python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(6*601); print(*struct.unpack_from("<IH",d,6*int(sys.argv[2])))' "$@"
}
# empty FILE N: entry N keeps its offset and gets length 0.
empty() { entry "$1" "$2" "$(field "$1" "$2" | cut -d' ' -f1)" 0; }
copy() { rm -rf "${T:?}/$1" && cp -r "$T/game" "$T/$1"; }

# run NAME WANT [engine options]: a headless game on the copy NAME, waited for with a generous
# deadline; fails unless it ends non-zero, WANT is in its errors and its files are unchanged.
run() {
  local name=$1 want=$2 sum
  shift 2
  sum=$(cd "$T/$name" && md5sum *)
  timeout 120 "$E" --headless --nosound --args e --script "$T/clicks.txt" --game "$T/$name" "$@" >"$T/$name.out" 2>"$T/$name.err"
  local st=$?
  [ $st = 124 ] && fail "$name: no end within 120 s: $(tail -3 "$T/$name.err")"
  [ $st = 0 ] && fail "$name: status 0: $(tail -3 "$T/$name.err")"
  grep -qF -- "$want" "$T/$name.err" || fail "$name: '$want' not in: $(tail -3 "$T/$name.err")"
  grep -q "HALT\|Divide error" "$T/$name.err" && fail "$name: $(grep "HALT\|Divide error" "$T/$name.err")"
  [ "$(cd "$T/$name" && md5sum *)" = "$sum" ] || fail "$name: the game files were written"
}

# 1-3: resources every start reads, emptied in the file that holds them.
for c in "SOURCE1.RSC 1" "SOURCE1.RSC 6" "SOURCE2.RSC 4" "SOURCE2.RSC 249" "SOURCE2.RSC 208"; do
  set -- $c
  copy "e$2"
  empty "$T/e$2/$1" "$2"
  run "e$2" "[load] $1 is damaged: resource $2, which the game reads at its start, is empty" --new-game
done

# 4: the two files swapped; SOURCE1.RSC holds savegames, so the start's tidy would have moved them.
copy swap
mv "$T/swap/SOURCE1.RSC" "$T/swap/x" && mv "$T/swap/SOURCE2.RSC" "$T/swap/SOURCE1.RSC" && mv "$T/swap/x" "$T/swap/SOURCE2.RSC"
run swap "[load] SOURCE1.RSC and SOURCE2.RSC look swapped: SOURCE2.RSC holds "
grep -q "savegame entries moved" "$T/swap.err" && fail "swap: savegames moved"

# 10: an entry of no length that points past its file's end.
copy past
size=$(stat -c %s "$T/past/SOURCE1.RSC")
entry "$T/past/SOURCE1.RSC" 30 $((size + 1000)) 0
run past "[load] SOURCE1.RSC is damaged: resource 30 starts at byte $((size + 1000)), past the file's end at byte $size"

# 7: save slot 3, named, its image all zeros or of no length (at the file's end).
for len in 37605 0; do
  copy "slot$len"
  f=$T/slot$len/SOURCE1.RSC
  names=$(field "$f" 209 | cut -d' ' -f1)
  printf 'DAMAGED' | dd of="$f" bs=1 seek=$((names + 80)) conv=notrunc status=none
  end=$(stat -c %s "$f")
  head -c "$len" /dev/zero >>"$f"
  entry "$f" 212 "$end" "$len"
  run "slot$len" "[savegame] slot 3 (resource 212 of SOURCE1.RSC): short or damaged image: not loaded" --load-slot 3
  grep -q "^\[load-slot\] slot 3 not loaded: damaged" "$T/slot$len.err" || fail "slot $len: $(tail -3 "$T/slot$len.err")"
done

# The prompt: a resource the game reads after its start (the new-game screen's tile bank) is in no
# file. A click retries while it is missing; restored, the next click lets the game go on. The same
# with two human seats in one engine, where one player gets the prompt.
: >"$T/slow.txt"
for f in $(seq 2000 10 400000); do echo "$f click 160 100"; done >>"$T/slow.txt"
for seats in "" "--humans 1,2"; do
  copy prompt
  held=$(field "$T/prompt/SOURCE1.RSC" 150)
  entry "$T/prompt/SOURCE1.RSC" 150 0 0
  # shellcheck disable=SC2086
  "$E" --headless --nosound --args e --script "$T/slow.txt" --game "$T/prompt" --new-game $seats >"$T/prompt.out" 2>"$T/prompt.err" &
  pid=$!
  wait_for "$T/prompt.err" "resource 150 is still missing; the prompt waits for the next click" ||
    { kill $pid; fail "prompt $seats: no retry: $(tail -3 "$T/prompt.err")"; }
  grep -qF "[res] resource 150 is in none of the game's resource files (SOURCE1.RSC, SOURCE2.RSC)" "$T/prompt.err" ||
    { kill $pid; fail "prompt $seats: $(tail -3 "$T/prompt.err")"; }
  # shellcheck disable=SC2086
  entry "$T/prompt/SOURCE1.RSC" 150 $held
  wait_for "$T/prompt.err" "resource 150 is there after [0-9]* clicks on the prompt" ||
    { kill $pid; fail "prompt $seats: the game did not go on: $(tail -3 "$T/prompt.err")"; }
  kill $pid
  wait $pid
done
echo ok
