// The game's far pointers, one representation for all native code: segment in the high half,
// offset in the low. Offsets added to one wrap inside its segment, as the game's own 16-bit
// arithmetic does; bytes behind one are reached through the host-memory accessors.
#pragma once

#include <cstdint>

#include "core/host_mem.h"

constexpr uint32_t far_make(uint16_t seg, uint16_t off) { return uint32_t(seg) << 16 | off; }
constexpr uint16_t seg_of(uint32_t p) { return uint16_t(p >> 16); }
constexpr uint16_t off_of(uint32_t p) { return uint16_t(p); }
// p + d, the offset wrapping in its segment.
constexpr uint32_t far_plus(uint32_t p, uint16_t d) { return far_make(seg_of(p), uint16_t(p + d)); }

inline uint8_t* far_host(uint32_t p, uint16_t d = 0) { return host_addr(seg_of(p), uint16_t(p + d)); }
inline uint8_t far_byte(uint32_t p, uint16_t d = 0) { return host_read8(seg_of(p), uint16_t(p + d)); }
inline void far_set_byte(uint32_t p, uint16_t d, uint8_t v) { host_write8(seg_of(p), uint16_t(p + d), v); }
inline uint16_t far_word(uint32_t p, uint16_t d = 0) { return host_read16(seg_of(p), uint16_t(p + d)); }
inline void far_set_word(uint32_t p, uint16_t d, uint16_t v) { host_write16(seg_of(p), uint16_t(p + d), v); }
inline uint32_t far_far(uint32_t p, uint16_t d = 0) { return host_read32(seg_of(p), uint16_t(p + d)); }
inline void far_set_far(uint32_t p, uint16_t d, uint32_t v) {
  far_set_word(p, d, uint16_t(v));
  far_set_word(p, uint16_t(d + 2), uint16_t(v >> 16));
}
