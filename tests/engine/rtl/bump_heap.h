// A bump heap standing in for the game heap's zeroing allocation in the decoder tests: blocks
// from a linear address on, paragraph-aligned, zeroed, never freed.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/machine.h"
#include "rtl/rtl.h"

inline uint32_t bump_next;
inline uint32_t bump_calloc(uint32_t n) {
  uint32_t lin = bump_next;
  bump_next += (n + 15) & ~15u;
  std::memset(M + lin, 0, n);
  return far_make(uint16_t(lin >> 4), 0);
}
