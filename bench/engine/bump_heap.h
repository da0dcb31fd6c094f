// A bump heap in emulated memory for the benchmarks: the game heap's allocation without its
// bookkeeping, reset by setting bump_next; nothing is ever freed.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/host_mem.h"
#include "core/machine.h"
#include "rtl/rtl.h"

inline uint32_t bump_next;
inline uint32_t bump(uint32_t n) {
  uint32_t lin = bump_next;
  bump_next += (n + 15) & ~15u;
  std::memset(M + lin, 0, n);
  return uint32_t(lin >> 4) << 16;
}

// A fresh data segment in its host copy, as in a game, with the bump heap as the game heap.
inline void bump_setup() {
  static bool once = (machine_init(), true);
  (void)once;
  state_drop();
  state_activate();
  rtl_calloc_fn = bump;
  rtl_free_fn = [](uint32_t) {};
}
