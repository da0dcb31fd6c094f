#!/usr/bin/env bash
# The hub's CPU time per relayed frame with three engines playing: `launcher serve --seats 3` on
# 127.0.0.1 and three engines (qlm-dec) on the test game as seats 0, 1 and 2 (three
# humans, everyone out of the boss's room, one click each now and then), for FRAMES frames. Prints
# the server's CPU seconds, its microseconds per frame and the engines' own for comparison. The
# fake engines' many-room load is bench_mp_hub's; this is the load of real engines, whose frames
# come as fast (PACE fast, the default) or as slow (PACE realtime, 70 a second) as the server lets
# them. Run by hand (never in ctest).
#
#   bench/hub_cpu.sh [BUILD_DIR] [FRAMES]
. "$(dirname "$0")/game_bench.bash"
N=${2:-6000}
PACE=${PACE:-fast}
L="$B/bin/launcher"
[ -x "$L" ] || { echo "no $L: cmake --build $B --target launcher first" >&2; exit 1; }
export ZORBEL_SERVER=http://127.0.0.1:9 KI_BASE=http://127.0.0.1:9
export XDG_CONFIG_HOME="$T/config" ZORBEL_MODS="$T/mods" ZORBEL_MP_SAVES="$T/mpsaves"

{
  printf '1900 rclick 160 60\n1900 seat 1 rclick 160 60\n1900 seat 2 rclick 160 60\n'
  for f in $(seq 2500 500 "$N"); do
    echo "$f click 160 100"
    echo "$((f + 170)) seat 1 click 160 100"
    echo "$((f + 340)) seat 2 click 160 100"
  done
  echo "$N quit"
} | sort -s -n -k1,1 | awk -v n="$N" '$1 <= n' >"$T/script"

# The server under /usr/bin/time, so its CPU is read when it ends (after the last engine's BYE).
# Every seat's key is the same one; the engines take it from the environment.
export QLM_MP_KEY=5ea75ea75ea75ea75ea75ea75ea75ea7
ZORBEL_SEAT_KEYS=$QLM_MP_KEY /usr/bin/time -f '%U %S %M' -o "$T/srv.time" "$L" serve --seats 3 --host 127.0.0.1 --port 0 --pace "$PACE" \
  --log "$T/L" 2>"$T/srv.err" &
srv=$!
for _ in $(seq 300); do
  grep -q "127\.0\.0\.1:[0-9]" "$T/srv.err" 2>/dev/null && break
  sleep 0.1
done
port=$(grep -o "127\.0\.0\.1:[0-9]*" "$T/srv.err" | head -1 | cut -d: -f2)
[ -n "$port" ] || { echo "no server: $(cat "$T/srv.err")" >&2; exit 1; }
pids=()
for k in 0 1 2; do
  mkdir -p "$T/e$k"
  (cd "$T/e$k" && exec /usr/bin/time -f '%U %S' -o "$T/e$k.time" "$E" --args e --headless --nosound --logical-time \
    --humans 1,2,3 --seat "$k" --mp "127.0.0.1:$port" --game "$T/game0" --script "$T/script" >"$T/e$k.out" 2>"$T/e$k.err") &
  pids+=($!)
done
start=$(date +%s.%N)
for p in "${pids[@]}"; do wait "$p" || { echo "an engine failed: $(tail -3 "$T"/e*.err)" >&2; exit 1; }; done
wall=$(echo "$(date +%s.%N) - $start" | bc -l)
wait "$srv" || true
read -r su ss sk <"$T/srv.time"
eng=0
for k in 0 1 2; do
  read -r u s <"$T/e$k.time"
  eng=$(echo "$eng + $u + $s" | bc -l)
done
awk -v n="$N" -v su="$su" -v ss="$ss" -v kb="$sk" -v eng="$eng" -v wall="$wall" -v pace="$PACE" 'BEGIN {
  printf "hub (pace %s): %d frames of three engines in %.1f s: %.3f CPU seconds, %.1f us a relayed frame, peak %d MB\n",
    pace, n, wall, su + ss, (su + ss) * 1e6 / n, kb / 1024
  printf "the three engines: %.2f CPU seconds, %.1f us a frame each\n", eng, eng * 1e6 / n / 3 }'
