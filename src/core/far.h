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
// A field d bytes into a far record; the signed reads are the game's signed fields, far_far a far
// pointer and far_dword a number. d is a record's field (REC_FIELD, of the accessor's own width) or
// an offset worked out at run time.
inline uint8_t far_byte(uint32_t p, ds::field_at<1> d = 0) {
  return host_read8(seg_of(p), uint16_t(p + d.off));
}
inline int8_t far_s8(uint32_t p, ds::field_at<1> d = 0) { return int8_t(far_byte(p, d)); }
inline uint16_t far_word(uint32_t p, ds::field_at<2> d = 0) {
  return host_read16(seg_of(p), uint16_t(p + d.off));
}
inline int16_t far_s16(uint32_t p, ds::field_at<2> d = 0) { return int16_t(far_word(p, d)); }
inline uint32_t far_dword(uint32_t p, ds::field_at<4> d = 0) {
  return host_read32(seg_of(p), uint16_t(p + d.off));
}
inline int32_t far_s32(uint32_t p, ds::field_at<4> d = 0) { return int32_t(far_dword(p, d)); }
inline uint32_t far_far(uint32_t p, ds::field_at<4> d = 0) {
  return host_read32(seg_of(p), uint16_t(p + d.off));
}
inline void far_set_byte(uint32_t p, ds::field_at<1> d, uint8_t v) {
  host_write8(seg_of(p), uint16_t(p + d.off), v);
}
inline void far_set_word(uint32_t p, ds::field_at<2> d, uint16_t v) {
  host_write16(seg_of(p), uint16_t(p + d.off), v);
}
inline void far_set_dword(uint32_t p, ds::field_at<4> d, uint32_t v) {
  host_write32(seg_of(p), uint16_t(p + d.off), v);
}
inline void far_set_far(uint32_t p, ds::field_at<4> d, uint32_t v) { far_set_dword(p, d, v); }
