# What the shell tests that drive the shipped launcher's page server share (sourced; the *.sh glob
# does not take it as a test): build is the build folder ($1), t a temporary folder removed at the
# end (with the page server srv, when one runs), fail counts into fails and goes on, the test
# settings (nothing reaches past loopback), L a copy of the launcher in $t/root/build/bin (its
# build folder, where packs are built, is then the test's own) and port the page server's port once
# start_pages has started it (the system picks it; the start line says which).
set -u
build=$1
t=$(mktemp -d)
srv=
# -9: the page server may run under strace, which a plain kill leaves behind.
trap '[ -n "$srv" ] && kill -9 $srv 2>/dev/null; rm -rf "$t"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
export XDG_CONFIG_HOME=$t/cfg HOME=$t ZORBEL_MODS=$t/mods ZORBEL_SERVER=http://127.0.0.1:9 KI_BASE=http://127.0.0.1:9
unset QLM_MP_KEY GAME ZORBEL_CMD
root=$t/root
mkdir -p "$root/build/bin"
cp "$build/bin/launcher" "$root/build/bin/launcher"
L=$root/build/bin/launcher
port=

# start_pages GAME [COMMAND...]: the page server on the game folder GAME (run by COMMAND, such as
# strace, when given) until it says it listens; fails when it ends first or takes 15 s.
start_pages() {
  local game=$1
  shift
  : >"$t/pages.out"
  ZORBEL_ANY_PORT=1 "$@" "$L" launcher --no-browser --game "$game" >"$t/pages.out" 2>&1 &
  srv=$!
  for _ in $(seq 300); do
    if grep -q "Ctrl+C" "$t/pages.out" 2>/dev/null; then
      port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$t/pages.out" | head -1)
      [ -n "$port" ]
      return
    fi
    kill -0 $srv 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
stop_pages() { kill $srv 2>/dev/null; wait $srv 2>/dev/null; srv=; }
api() { curl -s -m 20 -H 'X-UI-Lang: en' "$@"; }
# film_pack NAME: the pack selection NAME in ZORBEL_MODS with one film more (201).
film_pack() {
  mkdir -p "$t/mods/$1"
  printf '%s' '{"table":"films","records":[{"id":201,"genre":3,"quality":50,"topicality":40,"blocks":2,"flags":32,"price":1000,"text":{"de":["Neu","Ein neuer Film"],"en":["New","A new film"]}}]}' >"$t/mods/$1/films.json"
}
