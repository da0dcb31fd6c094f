// The decoder tests' bump heap as the game heap of the benchmarks, with a fresh data segment.
#pragma once
#include "../../tests/engine/rtl/bump_heap.h"
#include "core/host_mem.h"

inline void bump_setup() {
  static bool once = (machine_init(), true);
  (void)once;
  state_drop();
  state_activate();  // the work variables in the data segment's host copy, as in a game
  rtl_calloc_fn = bump_calloc;
  rtl_free_fn = [](uint32_t) {};  // nothing is freed
}
