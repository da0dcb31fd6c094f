#!/bin/bash
# The check that no test plants a hook the engine's installers set: a planted engine and test tree
# show it passes clean tests and fails on a field, a whole table, a pointer set at its declaration,
# a namespaced pointer and a write through std::exchange or memset; an allow-listed assignment passes, a stale line is named, a line
# without a reason is refused; then the repository's own tests against its list.
set -u
S="$2"
CHECK="python3 $S/tools/check_test_hooks.py"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$t/src/core" "$t/src/app" "$t/tests/core" "$t/tests/fuzz"
cat >"$t/src/core/hooks.h" <<'EOF'
#pragma once
#include <cstdint>
struct run_hook_set {
  void (*poll)();
  int (*rules)() = ::real_rules;  // the engine's own value from the start
  void (*spare)() = nullptr;
  uint32_t count = 0;
};
extern run_hook_set run_hooks;
extern void (*frame_hook)();
extern void (*idle_fn)();  // a test seam nothing in the engine sets
inline int (*preset_fn)(int a) = real_preset;
using tape_fn = int (*)(int);
extern tape_fn tape_maker;
namespace rooms {
inline void (*end_text)(uint32_t text) = nullptr;
}
EOF
cat >"$t/src/app/install.cpp" <<'EOF'
#include "core/hooks.h"
run_hook_set run_hooks;
void (*frame_hook)() = nullptr;
void (*idle_fn)() = nullptr;
tape_fn tape_maker = nullptr;
void install() {
  run_hooks.poll = host_poll;
  frame_hook = host_frame;  // set once here
  tape_maker = make_tape;
  rooms::end_text = end_text_real;
}
void run() {
  if (run_hooks.poll == nullptr) return;
  int poll = 0;
}
EOF
cat >"$t/tests/core/clean_test.cpp" <<'EOF'
#include "core/hooks.h"
// run_hooks.poll = spy; is only a comment, and "frame_hook = x" a string.
const char* s = "frame_hook = x";
void test() {
  install();
  idle_fn = fake_idle;
  run_hooks.count = 3;
  run_hooks.spare = fake;
  int poll = 0, frame_hook_calls = 0;
  tape_fn tape_maker = nullptr;
  if (run_hooks.poll == host_poll && frame_hook != nullptr) poll = 1;
  std::swap(poll, frame_hook_calls);
  auto was = std::exchange(poll, 2);
}
EOF
$CHECK "$t/src" "$t/tests" >"$t/out" || fail "a clean tree failed: $(cat "$t/out")"
grep -q "no test assigns one of the 6 installed hooks" "$t/out" || fail "the installed hooks: $(cat "$t/out")"

# Planted assignments, one of each kind, each named with its file and line.
cp -r "$t/tests" "$t/planted"
cat >"$t/planted/fuzz/fuzz_x.cpp" <<'EOF'
#include "core/hooks.h"
void spy() {}
void test() {
  run_hook_set kept = run_hooks;
  run_hooks.poll = spy;
  run_hooks = kept;
  preset_fn = +[](int) { return 0; };
  rooms::end_text = nullptr;
  x = 1, frame_hook = spy;
  run_hooks . rules = nullptr;
  auto was = std::exchange(frame_hook, spy);
  std::memset(&run_hooks, 0, sizeof run_hooks);
}
EOF
$CHECK "$t/src" "$t/planted" >"$t/out" && fail "planted assignments passed"
for want in "fuzz/fuzz_x.cpp:5: assigns run_hooks.poll, installed at app/install.cpp:7" \
  "fuzz/fuzz_x.cpp:6: assigns run_hooks (the whole table)" "fuzz/fuzz_x.cpp:7: assigns preset_fn, installed at core/hooks.h:12" \
  "fuzz/fuzz_x.cpp:8: assigns rooms::end_text" "fuzz/fuzz_x.cpp:9: assigns frame_hook" \
  "fuzz/fuzz_x.cpp:10: assigns run_hooks.rules, installed at app/install.cpp:2" \
  "fuzz/fuzz_x.cpp:11: assigns frame_hook" "fuzz/fuzz_x.cpp:12: assigns run_hooks (the whole table)"; do
  grep -qF "$want" "$t/out" || fail "not named: $want: $(cat "$t/out")"
done
[ "$(grep -c "assigns" "$t/out")" = 8 ] || fail "more than the planted ones: $(cat "$t/out")"

# Listed, they pass (a table's line covers its fields); a line that matches nothing is named.
cat >"$t/allow" <<'EOF'
# not converted yet
fuzz/fuzz_x.cpp run_hooks  # the fuzzer's own poll
fuzz/fuzz_x.cpp preset_fn  # a fixed answer
fuzz/fuzz_x.cpp rooms::end_text  # off
fuzz/fuzz_x.cpp frame_hook  # counted
core/clean_test.cpp frame_hook  # converted since
EOF
$CHECK "$t/src" "$t/planted" --allow "$t/allow" >"$t/out" || fail "the listed assignments failed: $(cat "$t/out")"
grep -q "allow:6: core/clean_test.cpp no longer assigns frame_hook; take it off the list" "$t/out" ||
  fail "stale line not named: $(cat "$t/out")"
grep -v "preset_fn" "$t/allow" >"$t/allow2"
$CHECK "$t/src" "$t/planted" --allow "$t/allow2" >"$t/out" && fail "an unlisted assignment passed"
grep -q "fuzz_x.cpp:7: assigns preset_fn" "$t/out" || fail "unlisted not named: $(cat "$t/out")"
echo 'fuzz/fuzz_x.cpp preset_fn' >"$t/bad"
$CHECK "$t/src" "$t/planted" --allow "$t/bad" >"$t/out" 2>&1 && fail "a line without a reason passed"

# The repository: no test plants an installed hook beyond the listed ones.
$CHECK "$S/src" "$S/tests" --allow "$S/tools/test_hooks_allow.txt" || fail "a test plants an installed hook"
echo ok
