// The game runtime library's native routines: shared state and hooks.
//
// - rtl_dgroup: the segment of the game's data segment (DGROUP); the natives keep their work
//   variables there at the game's own offsets.
// - Far pointers are packed as segment << 16 | offset.
// - rtl_calloc_fn / rtl_free_fn: the game heap's zeroing allocation and free; a null result (or
//   no heap installed) is an allocation failure.
// - rtl_hr_*: the 4x renderer's cell rules; null while the renderer is off.
#pragma once
#include <cstdint>

#include "core/machine.h"

inline uint16_t rtl_dgroup = 0;

inline uint32_t (*rtl_calloc_fn)(uint32_t bytes) = nullptr;
inline void (*rtl_free_fn)(uint32_t far_ptr) = nullptr;

inline void (*rtl_hr_stale)(uint32_t lin) = nullptr;         // a byte written by a decoder
inline void (*rtl_hr_bank_begin)(uint32_t packed) = nullptr;  // a bank is about to be unpacked
inline void (*rtl_hr_bank_done)(uint32_t bank) = nullptr;     // and is now unpacked

inline uint16_t far_seg(uint32_t p) { return uint16_t(p >> 16); }
inline uint16_t far_off(uint32_t p) { return uint16_t(p); }
inline uint32_t far_ptr(uint16_t seg, uint16_t off) { return uint32_t(seg) << 16 | off; }

// Data-segment variables.
inline uint16_t dg_w(uint16_t off) { return rw(rtl_dgroup, off); }
inline void dg_set(uint16_t off, uint16_t v) { ww(rtl_dgroup, off, v); }
inline uint32_t dg_far(uint16_t off) { return far_ptr(dg_w(uint16_t(off + 2)), dg_w(off)); }
inline void dg_set_far(uint16_t off, uint32_t p) {
  dg_set(off, far_off(p));
  dg_set(uint16_t(off + 2), far_seg(p));
}
inline uint8_t dg_b(uint16_t off) { return rb(rtl_dgroup, off); }
inline void dg_setb(uint16_t off, uint8_t v) { wb(rtl_dgroup, off, v); }

// A decoder's output byte: written, and stale for the 4x renderer.
inline void rtl_put_decoded(uint16_t seg, uint16_t off, uint8_t v) {
  wb(seg, off, v);
  if (rtl_hr_stale) rtl_hr_stale(lin_addr(seg, off));
}

// --- LZW (resources and songs) ---
void rtl_lzw_decode_w(uint32_t out, uint32_t in, uint32_t dict);
void rtl_lzw_dict_init();
void rtl_lzw_read_code();
// false when the code or its chain falls outside the dictionary, the unwind buffer or the output.
bool rtl_lzw_put_string();

// --- delta frames ---
// var: far pointer to the far-pointer variable holding the stream position; dst: the bitmap.
void rtl_delta_apply_w(uint32_t var, uint32_t dst);

// --- Huffman picture banks ---
void huff_unpack_bank(uint32_t packed, uint32_t bank);
void huff_unpack_bank_alloc(uint32_t packed);
void huff_decode();
void huff_read_tree(uint32_t slot);
void huff_put_pixel(uint8_t v);
uint16_t huff_read_bit();
uint16_t huff_read_byte();
