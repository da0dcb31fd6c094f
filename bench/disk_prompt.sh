#!/usr/bin/env bash
# What a standing insert-disk prompt costs under logical time: frames a second of a new game whose
# setup screen waits for a resource that no file holds, against the same frames of the whole test
# game (the anchor, measured in the same run). Run by hand (never in ctest); the aim is a prompt's
# frame no dearer than a frame of the setup screen (1.0x or less).
#
#   bench/disk_prompt.sh [BUILD_DIR] [REPEATS]
. "$(dirname "$0")/game_bench.bash"
N=${2:-5}
SHORT=${SHORT:-1000}
LONG=${LONG:-11000}
for f in "$SHORT" "$LONG"; do printf '%d quit\n' "$f" >"$T/s$f.txt"; done
# The setup screen's tile bank (150), which the game reads after its start, in no file.
cp -r "$T/game0" "$T/lacking"
printf '\x00\x00\x00\x00\x00\x00' | dd of="$T/lacking/SOURCE1.RSC" bs=1 seek=$((150 * 6)) conv=notrunc status=none
plain=() prompt=()
for _ in $(seq "$N"); do
  plain+=("$(frames_rate "$SHORT" "$LONG" --logical-time)")
  prompt+=("$(frames_rate "$SHORT" "$LONG" --logical-time --game "$T/lacking")")
done
p=$(median "${plain[@]}") q=$(median "${prompt[@]}")
echo "game frames per second under logical time (median of $N): $p on the whole game (the anchor), $q with the prompt standing"
awk -v p="$p" -v q="$q" 'BEGIN { printf "cost of a frame with the prompt: %.2fx the cost without (aim 1.0x or less)\n", p / q }'
