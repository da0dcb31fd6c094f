// Memory helpers the tests need and the engine has no use for; everything else goes through the
// engine's own accessors (core/host_mem.h, core/far.h).
#pragma once
#include <cstdint>

// A little-endian 32-bit number at a host pointer: a record the test lays out in a host buffer, or
// M + lin for emulated memory below any host copy (the far heap's block headers).
inline void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
