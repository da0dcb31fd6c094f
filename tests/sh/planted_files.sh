#!/bin/bash
# Every file the engine reads from a folder a user controls (the game files, the game program, a data
# image, the settings, a script, a network savegame) is refused when it is a FIFO, a link to
# /dev/zero or a sparse file of 4 GiB: the engine ends or goes on without it within its deadline,
# names the file, and its memory stays small (it never reads such a file to its end).
. "$(dirname "$0")/game_test.bash"

printf '1 quit\n' >"$T/quit.txt"
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "no $TIME"; exit 77; }

# plant KIND PATH: a FIFO, a link to /dev/zero or a sparse 4 GiB file at PATH.
plant() {
  rm -f "$2"
  case $1 in
    fifo) mkfifo "$2" ;;
    zero) ln -s /dev/zero "$2" ;;
    sparse) truncate -s 4G "$2" ;;
  esac
}

# run CASE EXPECTED engine options...: the engine ends within 60 s (a FIFO read or a file read to its
# end would not) with EXPECTED in its messages and a peak memory below 400 MB.
run() {
  local name=$1 want=$2
  shift 2
  timeout 60 "$TIME" -f 'maxrss %M' -o "$T/rss" "$E" --headless --nosound --fast --args e "$@" >"$T/out" 2>"$T/err"
  local st=$?
  [ $st = 124 ] && fail "$name: no end within 60 s"
  grep -qF -- "$want" "$T/err" || fail "$name: '$want' not in: $(tail -3 "$T/err")"
  local kb
  kb=$(sed -n 's/^maxrss \([0-9]*\)$/\1/p' "$T/rss")
  [ -n "$kb" ] && [ "$kb" -lt 400000 ] || fail "$name: peak memory $kb KB"
}

too_large() { echo "$1: 4294967296 bytes, more than the"; }

for kind in fifo zero sparse; do
  for f in SOURCE1.RSC SOURCE2.RSC; do
    rm -rf "$T/g" && cp -r "$T/game" "$T/g"
    other=SOURCE2.RSC
    [ $f = SOURCE2.RSC ] && other=SOURCE1.RSC
    sum=$(md5sum <"$T/g/$other")
    plant $kind "$T/g/$f"
    case $kind in
      sparse) want="$f is too large: 4294967296 bytes, more than the 2147483647 a resource file can have" ;;
      *) want="$f is not a regular file" ;;
    esac
    run "$f $kind" "$want" --script "$T/quit.txt" --game "$T/g"
    [ "$(md5sum <"$T/g/$other")" = "$sum" ] || fail "$f $kind: $other was written"
  done

  # The game program, whose data part the engine takes when there is no data image.
  rm -rf "$T/g" && cp -r "$T/game" "$T/g"
  plant $kind "$T/g/QLM_U.EXE"
  case $kind in sparse) want=$(too_large "$T/g/QLM_U.EXE") ;; *) want="$T/g/QLM_U.EXE: not a regular file" ;; esac
  run "QLM_U.EXE $kind" "$want" --script "$T/quit.txt" --game "$T/g"

  plant $kind "$T/planted"
  case $kind in sparse) want=$(too_large "$T/planted") ;; *) want="$T/planted: not a regular file" ;; esac
  run "--data-image $kind" "$want" --script "$T/quit.txt" --game "$T/game" --data-image "$T/planted"
  run "--script $kind" "$want" --game "$T/game" --script "$T/planted"
  run "--mp-load $kind" "--mp-load $want" --game "$T/game" --humans 1,2 --mp-load "$T/planted"
  # The settings: the start goes on without them, and nothing is written to the file.
  case $kind in sparse) want="[settings] $(too_large "$T/planted")" ;; *) want="[settings] $T/planted: not a regular file" ;; esac
  run "--settings $kind" "$want" --script "$T/quit.txt" --game "$T/game" --settings="$T/planted"
  case $kind in
    fifo) [ -p "$T/planted" ] || fail "--settings fifo: replaced" ;;
    zero) [ "$(readlink "$T/planted")" = /dev/zero ] || fail "--settings zero: replaced" ;;
    sparse) [ "$(stat -c %s "$T/planted")" = 4294967296 ] || fail "--settings sparse: written" ;;
  esac
done
echo "ok"
