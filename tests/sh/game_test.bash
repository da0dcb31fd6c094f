# What the shell tests that play the test game share (sourced; the *.sh glob does not take it as a
# test): B is the build folder ($1), E the engine (ENGINE names it: by default the shipped qlm-dec;
# qlm-dec-standins for a script that plays its stand-in game), T a
# temporary folder removed at the end (with the server SRV, when one runs), the test game in
# $T/game. Skips (77) without the programs named in NEEDS (the engine always).
set -u
# Absolute, so that the helpers that change folder still find the programs.
B=$(cd "$1" 2>/dev/null && pwd || echo "$1")
E="$B/bin/${ENGINE:-qlm-dec}"
LAUNCHER="$B/bin/launcher"
T=$(mktemp -d)
SRV=
cleanup() {
  [ -n "$SRV" ] && kill "$SRV" 2>/dev/null
  [ -n "${RELAY_PID:-}" ] && kill "$RELAY_PID" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
for p in "$E" ${NEEDS:-}; do
  [ -x "$p" ] || { echo "no $p"; exit 77; }
done
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
"$B/tools/make_test_game" "$T/game" >/dev/null || fail "test game"

# Waits up to 60 s for a line in a file.
wait_for() {
  for _ in $(seq 600); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The launcher and the engines it starts, kept off the network and out of the user's folders: the
# picture and lobby servers are a closed loopback port, the settings, packs and network saves live
# in T.
offline_launcher_env() {
  export ZORBEL_SERVER=http://127.0.0.1:9 KI_BASE=http://127.0.0.1:9
  export XDG_CONFIG_HOME="$T/config" ZORBEL_MODS="$T/mods" ZORBEL_MP_SAVES="$T/mpsaves"
}

# serve_seats DIR SEATS SECONDS: `launcher serve` for SEATS seats on loopback for at most SECONDS,
# its log in DIR/L and its errors in DIR/srv.err; sets SRV and the port it listens on, PORT. Every
# seat's key is SEAT_KEY (QLM_MP_KEY when the caller gives the engines one), which the engines take.
serve_seats() {
  SEAT_KEY=${QLM_MP_KEY:-5ea75ea75ea75ea75ea75ea75ea75ea7}
  ZORBEL_SEAT_KEYS=$SEAT_KEY timeout "$3" "$LAUNCHER" serve --seats "$2" --host 127.0.0.1 --port 0 --pace fast --log "$1/L" 2>"$1/srv.err" &
  SRV=$!
  wait_for "$1/srv.err" "127\.0\.0\.1:[0-9]" || fail "no server: $(cat "$1/srv.err")"
  PORT=$(grep -o "127\.0\.0\.1:[0-9]*" "$1/srv.err" | head -1 | cut -d: -f2)
}

# wait_seats DIR PID...: waits for the seats' engines in seat order, a line "SEAT STATUS" each in
# DIR/status, then for the server.
wait_seats() {
  local d="$1" k=0 p
  shift
  : >"$d/status"
  for p in "$@"; do
    wait "$p"
    echo "$k $?" >>"$d/status"
    k=$((k + 1))
  done
  wait "$SRV"
  SRV=
}

# three_seats DIR SCRIPT SECONDS engine options...: one game of three engines (seats 0, 1 and 2,
# every station human) through serve_seats, each with SCRIPT for at most SECONDS; records DIR/eK/r,
# savegames DIR/sK, outputs DIR/outK and DIR/errK, the server's log DIR/L. Each engine plays its own
# copy of the test game (DIR/gK) with SEAT_GAMES=own, else $T/game. Fails unless every engine ends
# with status 0 and STATE lines and every record holds seat 0's state lines.
three_seats() {
  local d="$1" script="$2" secs="$3" pids=() g k
  shift 3
  mkdir -p "$d"
  serve_seats "$d" 3 $((secs + 50))
  for k in 0 1 2; do
    mkdir -p "$d/s$k" "$d/e$k"
    g=$T/game
    if [ "${SEAT_GAMES:-}" = own ]; then
      g=$d/g$k
      cp -r "$T/game" "$g"
    fi
    (cd "$d/e$k" && QLM_MP_KEY=$SEAT_KEY exec timeout "$secs" "$E" --args e --headless --nosound --logical-time --humans 1,2,3 --seat "$k" \
      --mp "127.0.0.1:$PORT" --game "$g" --record "$d/e$k/r" --mp-save "$d/s$k" --script "$script" "$@" \
      >"$d/out$k" 2>"$d/err$k") &
    pids+=($!)
  done
  wait_seats "$d" "${pids[@]}"
  for k in 0 1 2; do
    grep -q "^$k 0$" "$d/status" || fail "$d: engine $k: $(cat "$d/status"): $(tail -5 "$d/err$k")"
  done
  grep -q '^STATE' "$d/out0" || fail "$d: no STATE lines: $(tail -5 "$d/out0")"
  for k in 1 2; do
    [ "$(states "$d/e0/r")" = "$(states "$d/e$k/r")" ] || fail "$d: seat $k's state lines differ from seat 0's"
  done
}

# A loopback relay: argv server port, byte count, port file. Its first connection is cut once the
# server has sent that many bytes through it; later ones pass everything.
RELAY='
import os, socket, sys, threading
server, limit, portfile = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
ls = socket.socket()
ls.bind(("127.0.0.1", 0))
ls.listen(4)
with open(portfile + ".tmp", "w") as f:
    f.write(str(ls.getsockname()[1]))
os.rename(portfile + ".tmp", portfile)
def pipe(a, b, cut):
    n = 0
    try:
        while True:
            data = a.recv(4096)
            if not data:
                break
            b.sendall(data)
            n += len(data)
            if cut and n >= limit:
                break
    except OSError:
        pass
    for s in (a, b):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
first = True
while True:
    c, _ = ls.accept()
    u = socket.create_connection(("127.0.0.1", server))
    threading.Thread(target=pipe, args=(u, c, first), daemon=True).start()
    threading.Thread(target=pipe, args=(c, u, False), daemon=True).start()
    first = False
'

# relay_start DIR PORT BYTES: the relay in front of the server's PORT, cutting its first connection
# after BYTES; sets RELAY_PID and the port it listens on, RELAY_PORT.
relay_start() {
  timeout 400 python3 -c "$RELAY" "$2" "$3" "$1/relay.port" 2>"$1/relay.err" &
  RELAY_PID=$!
  wait_for "$1/relay.port" "[0-9]" || fail "no relay: $(cat "$1/relay.err")"
  # shellcheck disable=SC2034  # read by the tests that source this file
  RELAY_PORT=$(cat "$1/relay.port")
}

# week_day_script OUT DAY1 END KEEP [LINES]: the week script's lines before frame DAY1 that the awk
# condition KEEP (on $1) lets through, then LINES, the fast clock from DAY1 (game_speed 39D4:72A2),
# the day word (game_day 39D4:71E4) and a hash every 1,000 frames to END, and the quit; in frame order.
week_day_script() {
  {
    grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/week.script" | awk -v end="$2" "\$1 < end && ($4)"
    [ -n "${5:-}" ] && printf '%s\n' "$5"
    printf '%d poke16 39D4:72A2 600\n' "$2"
    for f in $(seq 1000 1000 "$3"); do
      echo "$f peek16 39D4:71E4"
      echo "$f hash"
    done
    echo "$3 quit"
  } | sort -s -n -k1,1 >"$1"
}

# The state and parts lines of a record.
states() { grep -E '^# (frame [0-9]+ state|parts) ' "$1"; }

# replay_opts LOG: the engine options of the server log's own replay command, in REPLAY_OPTS.
replay_opts() {
  REPLAY_OPTS=$(sed -n 's/^# play it again: [^ ]* --script LOG //p' "$1")
  [ -n "$REPLAY_OPTS" ] || fail "no replay command in the log: $(head -3 "$1")"
}

# resume_day2 DIR SAVE: three new engines (the calling script's game()) resume a three-human network
# game from its second day's savegame SAVE: each loads it, it loads back unchanged (MPSAVE_CHECK),
# and the game is still on day 2 at frame 3000.
resume_day2() {
  local d="$1" k
  printf '3000 peek16 39D4:71E4\n3000 hash\n3001 quit\n' >"$T/resume.txt"
  cp "$2" "$T/resume.qlmmp"
  MPSAVE_CHECK=1 game "$d" "$T/resume.txt" --mp-load "$T/resume.qlmmp"
  for k in 0 1 2; do
    grep -q "^\[mpsave\] loaded day 2, 3 humans$" "$d/out$k" || fail "resume: engine $k did not load: $(cat "$d/out$k")"
    grep -q "^\[mpsave\] round trip: the same [0-9]* bytes$" "$d/out$k" || fail "resume: engine $k: $(cat "$d/out$k")"
    grep -q "PEEK frame 3000 39D4:71E4 2$" "$d/out$k" || fail "resume: engine $k: $(cat "$d/out$k")"
  done
}

# seed_for BASE GAME OPTIONS...: sets SEED, the --seed with which a new game (--new-game and OPTIONS on the
# folder GAME) starts from the random base BASE. The game seeds its random draws (the stations'
# starting programmes, the computer stations' offers) from the clock its start reaches, which moves
# with every cost of the start-up (a larger kit bank to unpack); the seed adds to that clock, so a
# script whose clicks assume one draw runs with the seed that gives it whatever the kit's load costs.
seed_for() {
  local base=$1 g=$2 v
  shift 2
  printf '1000 peek32 39D4:8EAC\n1001 quit\n' >"$T/seed.txt"
  v=$(cd "$T" && "$E" --headless --nosound --new-game --game "$g" --script "$T/seed.txt" "$@" 2>/dev/null |
    sed -n 's/^PEEK frame 1000 39D4:8EAC \([0-9]*\)$/\1/p')
  [ -n "$v" ] || fail "no random base: $(cd "$T" && "$E" --headless --nosound --new-game --game "$g" --script "$T/seed.txt" "$@" 2>&1 | tail -3)"
  # shellcheck disable=SC2034  # read by the tests that source this file
  SEED=$(((base - v) & 0xFFFF))
}
