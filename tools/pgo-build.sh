#!/usr/bin/env bash
# Builds qlm-dec with its interpreter compiled from profiles (GCC profile-guided optimisation).
#
#   tools/pgo-build.sh [BUILD_DIR] [TRAIN_DIR]     (defaults: build-pgo and build-pgo-train)
#
# 1. TRAIN_DIR: an instrumented build (-DZORBEL_PGO=generate) of qlm-dec, the vector runner and the
#    test suites' DOS programs.
# 2. Training runs, which write their counts into BUILD_DIR/pgo-profile: the DOS test programs under
#    --interp on the made-up test game and the 8086 vectors. The
#    benchmark's own program (bench/dos) is never among them, so bench_interp_dos and
#    bench/side_by_side.sh measure a program the profile has not seen.
# 3. BUILD_DIR: the ordinary build configured with -DZORBEL_PGO=use.
# Not part of CI or `make`: an ordinary build needs none of it. JOBS (default 3) limits ninja.
# Compare the two builds with bench/side_by_side.sh on a quiet machine before relying on it: on a
# loaded one the difference drowns in the noise, and callgrind counts (no branch or cache effects)
# showed none.
set -euo pipefail
S=$(cd "$(dirname "$0")/.." && pwd)
B=$(realpath -m "${1:-$S/build-pgo}")
TR=$(realpath -m "${2:-$S/build-pgo-train}")
P=$B/pgo-profile
J=${JOBS:-3}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

rm -rf "$P"
mkdir -p "$P"
cmake -S "$S" -B "$TR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORBEL_BENCH=OFF "${launcher[@]}" \
  -DZORBEL_PGO=generate -DZORBEL_PGO_DIR="$P" >/dev/null
progs=(files video keys timer mouse div0 difftest_prog)
targets=(qlm-dec x86-vectors make_test_game)
for p in "${progs[@]}"; do targets+=("nasm_$p.exe"); done
ninja -C "$TR" -j"$J" "${targets[@]}" >/dev/null

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
"$TR/tools/make_test_game" "$W/game" >/dev/null
for p in "${progs[@]}"; do
  # Each program ends by itself; the limit only guards the build against one that would not.
  XDG_CONFIG_HOME="$W/cfg" timeout 120 "$TR/bin/qlm-dec" --interp --headless --nosound \
    --exe "$TR/tests/$p.exe" --game "$W/game" >/dev/null 2>&1 || true
done
"$TR/bin/x86-vectors" "$S/tests/vectors/8086" >/dev/null 2>&1 || true
n=$(find "$P" -name '*.gcda' | wc -l)
[ "$n" -gt 0 ] || { echo "pgo-build: the training wrote no counts into $P" >&2; exit 1; }

cmake -S "$S" -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" -DZORBEL_PGO=use \
  -DZORBEL_PGO_DIR="$P" >/dev/null
ninja -C "$B" -j"$J" qlm-dec
echo "pgo-build: $B/bin/qlm-dec (interpreter compiled from $n count files in $P)"
