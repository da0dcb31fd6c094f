#!/bin/bash
# SIGTERM and the window's close end the shipped engine in each of its states, within 20 s and with
# status 0: the language prompt, the building in play, the boss's dialog, the pause, the save
# screen's name entry, the prompt for a missing resource, a network game waiting for a server
# that takes the connection and never answers, and the last notice of a game the server ended. The close is what a window manager's close button
# sends (tools/x_close.py). Without a window (--headless) SIGTERM ends the engine in play and in the
# network wait, with and without sound, as the signal ends a process (status 143): no handler of
# the sound layer keeps it alive.
# The windowed cases run under Xvfb and are left out without it.
if [ -z "${ENGINE_END_IN_X:-}" ] && command -v xvfb-run >/dev/null; then
  ENGINE_END_IN_X=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
S="$2"
. "$(dirname "$0")/game_test.bash"
# current_room and room_mode, relative to the load segment.
R=39D4:838C M=39D4:8BA4

# ends NAME HOW WANT MARK OPTIONS...: the engine started with OPTIONS; once MARK is on its standard
# error, ended by HOW (term: SIGTERM; close: the window's close); it must end within 20 s with
# status WANT.
ends() {
  local n=$1 how=$2 want=$3 mark=$4 d="$T/$1-$2"
  shift 4
  mkdir -p "$d"
  ("$E" "$@" >"$d/out" 2>"$d/err" &
    echo $! >"$d/pid"
    wait $!
    echo $? >"$d/st.tmp"
    mv "$d/st.tmp" "$d/st") &
  local runner=$!
  wait_for "$d/err" "$mark" || { kill -KILL "$(cat "$d/pid")"; fail "$n: never reached '$mark': $(tail -3 "$d/err")"; }
  [ -s "$d/st" ] && fail "$n: ended by itself: $(tail -3 "$d/err")"
  local pid
  pid=$(cat "$d/pid")
  case $how in
    term) kill -TERM "$pid" ;;
    close)
      # The window may come a little after the mark.
      local k
      for k in $(seq 100); do
        python3 "$S/tools/x_close.py" "$pid" >/dev/null && break
        sleep 0.1
      done
      [ "$k" = 100 ] && { kill -KILL "$pid"; fail "$n: no window to close"; }
      ;;
  esac
  for _ in $(seq 200); do
    [ -s "$d/st" ] && break
    sleep 0.1
  done
  [ -s "$d/st" ] || { kill -KILL "$pid"; wait "$runner"; fail "$n: $how did not end the engine within 20 s: $(tail -3 "$d/err")"; }
  wait "$runner"
  [ "$(cat "$d/st")" = "$want" ] || fail "$n: $how ended the engine with status $(cat "$d/st"), not $want: $(tail -3 "$d/err")"
}

# The marks are script lines the engine does not know: it says so on standard error at their frame.
# The language prompt waits for a key.
echo "60 mark-prompt" >"$T/prompt.txt"
# A new game's building (its clicks as in game_rooms.sh).
printf '400 click 60 100\n2200 mark-building\n' >"$T/building.txt"
# The boss's dialog (mode 2), entered through his door (as in rooms.sh), waits for an answer.
cat >"$T/dialog.txt" <<X
1900 click 160 60
2100 click 188 70
2500 peek16 $M
2501 mark-dialog
X
# The pause (the space bar in the building) waits for a click.
printf '1900 click 160 60\n2510 key space\n2600 peek16 %s\n2601 mark-pause\n' "$R" >"$T/pause.txt"
# The save screen of the office, slot 3 chosen and its name begun: it waits for more keys.
cat >"$T/save.txt" <<X
1900 click 160 60
2100 click 88 70
2510 click 70 30
2710 click 130 75
2810 click 100 62
2900 key a
2950 peek16 $M
2951 mark-save
X
seed_for 2100 "$T/game" --args e
# A game folder that lacks resource 150 (the setup screen's tile bank, read after the start): the
# game's disk prompt waits for a click.
cp -r "$T/game" "$T/missing"
printf '\x00\x00\x00\x00\x00\x00' | dd of="$T/missing/SOURCE1.RSC" bs=1 seek=$((150 * 6)) conv=notrunc status=none

# A server that takes the connection and never says a word: the kernel's backlog accepts it.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
__import__("os").rename(sys.argv[1] + ".tmp", sys.argv[1])
time.sleep(600)
' "$T/mute.port" &
SRV=$!
wait_for "$T/mute.port" "[0-9]" || fail "no mute server"
MUTE=$(cat "$T/mute.port")

# A server that starts the game and ends it at once: the engine shows the end (here for ten
# minutes instead of 8 s), which a close or SIGTERM cuts short.
timeout 600 python3 -c '
import os, socket, struct, sys, threading
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
def msg(c):
    h = b""
    while len(h) < 4:
        b = c.recv(4 - len(h))
        if not b: raise EOFError
        h += b
    n, m = struct.unpack("<I", h)[0], b""
    while len(m) < n:
        b = c.recv(n - len(m))
        if not b: raise EOFError
        m += b
    return m.decode()
def send(c, m):
    c.sendall(struct.pack("<I", len(m)) + m.encode())
def one(c):
    try:
        msg(c)
        send(c, "WELCOME seat 1 of 2 token t0k")
        while msg(c) != "GO": pass
        send(c, "START")
        send(c, "END because")
        while True: msg(c)
    except (EOFError, OSError):
        c.close()
while True:
    threading.Thread(target=one, args=(s.accept()[0],), daemon=True).start()
' "$T/ender.port" &
ENDER=$!
wait_for "$T/ender.port" "[0-9]" || fail "no ending server"
ENDS=(--new-game --args e --nosound --humans "1,2" --seat 0 --mp "127.0.0.1:$(cat "$T/ender.port")" --game "$T/game")

NET=(--new-game --args e --nosound --humans "1,2" --seat 0 --mp "127.0.0.1:$MUTE" --game "$T/game")
PLAY=(--args e --game "$T/game" --new-game --seed "$SEED" --fast --skip-intro)

headless() {
  local snd=$1
  ends "headless$snd-building" term 143 "mark-building" --headless $snd "${PLAY[@]}" --script "$T/building.txt"
  ends "headless$snd-net" term 143 "waiting for the other players" --headless $snd "${NET[@]}"
}
SDL_AUDIODRIVER=dummy headless --nosound
SDL_AUDIODRIVER=dummy headless ""

if [ -n "${ENGINE_END_IN_X:-}" ]; then
  export SDL_VIDEODRIVER=x11
  for how in term close; do
    ends prompt $how 0 "mark-prompt" --game "$T/game" --fast --skip-intro --nosound --script "$T/prompt.txt"
    ends building $how 0 "mark-building" "${PLAY[@]}" --nosound --script "$T/building.txt"
    ends dialog $how 0 "mark-dialog" "${PLAY[@]}" --nosound --script "$T/dialog.txt"
    grep -q "PEEK frame 2500 $M 2$" "$T/dialog-$how/out" || fail "dialog: not in the boss's dialog: $(cat "$T/dialog-$how/out")"
    ends pause $how 0 "mark-pause" "${PLAY[@]}" --nosound --script "$T/pause.txt"
    grep -q "PEEK frame 2600 $R 65531$" "$T/pause-$how/out" || fail "pause: not paused: $(cat "$T/pause-$how/out")"
    ends save $how 0 "mark-save" "${PLAY[@]}" --nosound --script "$T/save.txt"
    grep -q "PEEK frame 2950 $M 3$" "$T/save-$how/out" || fail "save: not naming a slot: $(cat "$T/save-$how/out")"
    ends missing $how 0 "resource 150 is in none" --game "$T/missing" --args e --fast --skip-intro --nosound
    ends net $how 0 "waiting for the other players" "${NET[@]}"
    NET_END_HOLD=600 ends net-end $how 0 "The server ended the game" "${ENDS[@]}"
  done
else
  echo "note: xvfb-run not installed, the windowed cases are left out"
fi
kill "$ENDER" 2>/dev/null
echo ok
