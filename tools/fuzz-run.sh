#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for SECONDS each from its kit-made seed corpus.
# A crash, a leak, an input that does not end within the timeout or any undefined-behaviour report
# fails the run. JOBS targets run side by side (each on one core), so the ten-minute run of every
# target fits an afternoon.
#   tools/fuzz-run.sh BUILD_DIR SECONDS [JOBS]
set -euo pipefail
build=$1 seconds=$2 jobs=${3:-1}
seeds=$build/seeds
rm -rf "$seeds"
targets=()
for f in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$f")"); done
"$build/tools/make_fuzz_seeds" "$seeds" "${targets[@]}"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

one() {
  local n=$1 d
  d=$(mktemp -d)
  # -timeout: an input the target works on for longer fails the run, as a hang would.
  if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$build/fuzz/$n" -max_total_time="$seconds" \
      -timeout=25 -rss_limit_mb=2048 -print_final_stats=0 "$d" "$seeds/$n" >"$logs/$n.log" 2>&1; then
    echo "fuzz: $n FAILED"; tail -n 40 "$logs/$n.log"; rm -rf "$d"; return 1
  fi
  if grep -q "runtime error:" "$logs/$n.log"; then
    echo "fuzz: $n FAILED (undefined behaviour)"; grep -m 5 -A 5 "runtime error:" "$logs/$n.log"; rm -rf "$d"; return 1
  fi
  echo "fuzz: $n ($(grep -o 'Done [0-9]* runs' "$logs/$n.log" | tail -n 1 | cut -d' ' -f2) runs)"
  rm -rf "$d"
}
export -f one
export build seconds seeds logs
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'one {}'
