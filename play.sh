#!/bin/sh
# The start command: builds the engine and the launcher when they are missing (the packages the
# build needs first, through scripts/deps.sh), then runs the launcher with these arguments:
#   ./play.sh                  the launcher's pages in their own window
#   ./play.sh d                the game at once, in German
#   ./play.sh --print --scale 3
#   ./play.sh serve ...        and every other launcher command (./play.sh -h)
root=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd) || exit 1
bin=$root/build/bin

if [ ! -x "$bin/launcher" ] || [ ! -x "$bin/qlm-dec" ]; then
  echo "play.sh: building the engine and the launcher (the first time takes a few minutes) ..." >&2
  mkdir -p "$root/build" || exit 1
  log=$root/build/play-build.log
  # make itself comes with the build packages.
  if ! command -v make >/dev/null 2>&1; then
    bash "$root/scripts/deps.sh" || exit 1
  fi
  # The build's output goes to the log; a terminal sees its step counter on one line meanwhile.
  make -C "$root" --no-print-directory programs >"$log" 2>&1 &
  pid=$!
  if [ -t 2 ]; then
    while kill -0 "$pid" 2>/dev/null; do
      step=$(tail -c 4096 "$log" 2>/dev/null | grep -o '^\[[0-9]*/[0-9]*\]' | tail -n 1)
      [ -n "$step" ] && printf '\rplay.sh: building %s ' "$step" >&2
      sleep 1
    done
    printf '\r\033[K' >&2
  fi
  if ! wait "$pid"; then
    tail -n 30 "$log" >&2
    echo "play.sh: the build failed (all of it in $log)" >&2
    exit 1
  fi
  echo "play.sh: built (the build's output in $log)" >&2
fi

exec "$bin/launcher" "$@"
