// A bump heap as the game heap of the benchmarks, with a fresh data segment: blocks from a linear
// address on, paragraph-aligned, zeroed, never freed.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/host_mem.h"
#include "core/machine.h"
#include "rtl/rtl.h"

inline uint32_t bump_next;
inline uint32_t bump_calloc(uint32_t n) {
  uint32_t lin = bump_next;
  bump_next += (n + 15) & ~15u;
  std::memset(M + lin, 0, n);
  return far_make(uint16_t(lin >> 4), 0);
}

inline void bump_setup() {
  static bool once = (machine_init(), true);
  (void)once;
  state_drop();
  state_activate();  // the work variables in the data segment's host copy, as in a game
  rtl_calloc_fn = bump_calloc;
  rtl_free_fn = [](uint32_t) {};  // nothing is freed
}
