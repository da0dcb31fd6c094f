#!/usr/bin/env bash
# Interpreter speed beside Debian's dosbox (normal and dynamic core) on the same DOS programs.
# Run by hand only: it installs the dosbox package when it is missing (never in CI or tests).
#
#   bench/side_by_side.sh [BUILD_DIR] [REPEATS]
#   CALLGRIND=1 bench/side_by_side.sh ...   also counts qlm-dec's host instructions per clock unit,
#                                            per program and per instruction class (classes.asm)
#   PROGS="calls" bench/side_by_side.sh ...  only some of the programs (default: loop calls memops)
#
# For each program of bench/dos (loop.asm: ALU, memory, string code and one near call a round;
# calls.asm: near and far calls and returns; memops.asm: memory operands, lone string steps, word
# MUL and DIV and one near call a round) a long and a short build run under each emulator,
# interleaved, pinned to one core; the difference of the two times is the net time of the extra
# loop rounds, free of start-up.
# Prints each emulator's net CPU time (median of the repeats) and qlm-dec's speed as a ratio of each
# core. On a loaded machine only the ratios mean anything.
set -euo pipefail
S=$(cd "$(dirname "$0")/.." && pwd)
B=${1:-$S/build}
N=${2:-5}
CPU=${CPU:-0}
LONG=${LONG:-400}
SHORT=${SHORT:-40}
E="$B/bin/qlm-dec"
[ -x "$E" ] || { echo "no $E: make programs first" >&2; exit 1; }
if ! command -v dosbox >/dev/null; then
  echo "installing Debian's dosbox (apt-get install dosbox)" >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y dosbox >/dev/null; else sudo apt-get install -y dosbox >/dev/null; fi
fi

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
# A fixed cycle count far above what either core reaches: the cores run flat out.
for core in normal dynamic; do
  cat >"$T/$core.conf" <<CONF
[sdl]
output=surface
[cpu]
core=$core
cputype=auto
cycles=fixed 2000000
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
CONF
done

# CPU seconds (user + system) of the command: steadier than wall time on a shared machine.
secs() {
  local TIMEFORMAT='%3U %3S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 | tail -n 1)
  echo "${t% *} + ${t#* }" | bc -l
}
# Both without sound (the other emulator's nosound=true above): the AdLib synthesis of silence is
# no part of the interpreter's speed.
run_qlm() { secs timeout 300 taskset -c "$CPU" env XDG_CONFIG_HOME="$T/cfg" "$E" --interp --headless --fast --nosound --exe "$T/$1.exe"; }
run_box() {
  secs timeout 300 taskset -c "$CPU" env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$T" \
    dosbox -conf "$T/$2.conf" -c "mount c $T" -c "c:" -c "$1.exe" -c exit
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The clock at qlm-dec's exit: one unit per instruction and per repeated string element.
units() { XDG_CONFIG_HOME="$T/cfg" "$E" --interp --headless --fast --nosound --exe "$1" 2>&1 >/dev/null |
  grep -o 'at T=[0-9]*' | head -n 1 | cut -d= -f2; }
for prog in ${PROGS:-loop calls memops}; do
  for k in LONG SHORT; do
    nasm -f bin -I"$S/tests/kit/" -DOUTER="${!k}" -o "$T/${k,,}.exe" "$S/bench/dos/$prog.asm"
  done
  declare -A acc=()
  for ((i = 0; i < N; i++)); do
    for len in long short; do
      acc[qlm_$len]+="$(run_qlm $len) "
      acc[normal_$len]+="$(run_box $len normal) "
      acc[dynamic_$len]+="$(run_box $len dynamic) "
    done
  done
  net() { echo "$(echo "${acc[${1}_long]}" | median) - $(echo "${acc[${1}_short]}" | median)" | bc -l; }
  q=$(net qlm); nn=$(net normal); d=$(net dynamic)
  insns=$(( $(units "$T/long.exe") - $(units "$T/short.exe") ))
  printf '%s.asm: net CPU seconds for %d extra loop rounds (%d million clock units), median of %d:\n' \
    "$prog" "$((LONG - SHORT))" "$((insns / 1000000))" "$N"
  printf '  qlm-dec --interp  %8.3f\n  dosbox normal     %8.3f\n  dosbox dynamic    %8.3f\n' "$q" "$nn" "$d"
  printf '  qlm-dec speed / normal core:  %.2fx (goal 2.5x or more)\n' "$(echo "$nn / $q" | bc -l)"
  printf '  qlm-dec speed / dynamic core: %.2fx\n' "$(echo "$d / $q" | bc -l)"
  if [ "${CALLGRIND:-0}" = 1 ] && command -v valgrind >/dev/null; then
    # Host instructions of a long and a short run under callgrind; the net count over the net clock.
    for k in 60 20; do
      nasm -f bin -I"$S/tests/kit/" -DOUTER=$k -o "$T/cg$k.exe" "$S/bench/dos/$prog.asm"
      XDG_CONFIG_HOME="$T/cfg" valgrind --tool=callgrind --callgrind-out-file="$T/cg$k.out" \
        "$E" --interp --headless --fast --nosound --exe "$T/cg$k.exe" >/dev/null 2>&1 || true
    done
    ir() { grep -m1 '^summary:' "$T/cg$1.out" | awk '{print $2}'; }
    goal=50
    [ "$prog" = memops ] && goal=40
    printf '  host instructions per clock unit (callgrind): %.1f (goal %d or fewer)\n' \
      "$(echo "($(ir 60) - $(ir 20)) / ($(units "$T/cg60.exe") - $(units "$T/cg20.exe"))" | bc -l)" "$goal"
  fi
done

# The per-class table: classes.asm's loops of sixteen instructions of one class and a LOOP, a long
# and a short build under callgrind; the net host instructions over the net clock units.
if [ "${CALLGRIND:-0}" = 1 ] && command -v valgrind >/dev/null; then
  echo "host instructions per emulated instruction by class (callgrind, 16 of the class + LOOP a round):"
  names=("" "dispatch floor (NOP)" "MOV reg,reg" "memory operands" "lone LODSB/STOSB" "word MUL/DIV" "near CALL/RET")
  for c in 1 2 3 4 5 6; do
    for k in 20 6; do
      nasm -f bin -I"$S/tests/kit/" -DCLASS=$c -DOUTER=$k -o "$T/cl$k.exe" "$S/bench/dos/classes.asm"
      XDG_CONFIG_HOME="$T/cfg" valgrind --tool=callgrind --callgrind-out-file="$T/cl$k.out" \
        "$E" --interp --headless --fast --nosound --exe "$T/cl$k.exe" >/dev/null 2>&1 || true
    done
    cir() { grep -m1 '^summary:' "$T/cl$1.out" | awk '{print $2}'; }
    printf '  %-22s %6.1f\n' "${names[$c]}" \
      "$(echo "($(cir 20) - $(cir 6)) / ($(units "$T/cl20.exe") - $(units "$T/cl6.exe"))" | bc -l)"
  done
fi
