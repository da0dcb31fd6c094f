// The game runtime library's native routines: shared state and hooks.
//
// - The natives keep their work variables in the game's data segment at the game's own offsets,
//   and reach every byte of emulated memory through host_addr (core/host_mem.h): the data segment's
//   host copy, the host regions, else M with the planar VGA window.
// - Far pointers are packed as segment << 16 | offset (core/far.h).
// - rtl_calloc_fn / rtl_free_fn: the game heap's zeroing allocation and free; a null result (or
//   no heap installed) is an allocation failure.
// - rtl_hr_*: the 4x renderer's cell rules (host/hr/hr.h); null while the renderer is off.
#pragma once
#include <cstdint>

#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "host/hr/hr.h"

inline uint32_t (*rtl_calloc_fn)(uint32_t bytes) = nullptr;
inline void (*rtl_free_fn)(uint32_t far_ptr) = nullptr;

// With only the data image in memory, three routines of the exit path have no code: the sound
// module's exit function (35F8:0376, unlinks the music driver), the keyboard module's (3859:0001)
// and the runtime's clean-up placeholder (38C0:0007). These stand in for them.
void rtl_exit_standins();

// Data-segment variables (dg_word, dg_set_word and dg_far are host_mem's).

// A decoder's output byte: written, and stale for the 4x renderer.
inline void rtl_put_decoded(uint16_t seg, uint16_t off, uint8_t v) {
  host_write8(seg, off, v);
  if (rtl_hr_stale) rtl_hr_stale(lin_addr(seg, off));
}

// --- LZW (resources and songs) ---
void rtl_lzw_decode_w(uint16_t out_off, uint16_t out_seg, uint16_t in_off, uint16_t in_seg, uint16_t dict_off,
                      uint16_t dict_seg);
void rtl_lzw_dict_init();
void rtl_lzw_read_code();
// Writes nothing when the code or its chain falls outside the dictionary, the unwind buffer or
// the output; the decode then ends.
void rtl_lzw_put_string();

// --- delta frames ---
// The far-pointer variable holding the stream position, and the destination bitmap.
void rtl_delta_apply_w(uint16_t var_off, uint16_t var_seg, uint16_t dst_off, uint16_t dst_seg);

// --- Huffman picture banks ---
// The third word is the caller's and not used.
void huff_unpack_bank(uint32_t packed, uint32_t bank, uint16_t unused);
void huff_unpack_bank_alloc(uint32_t packed);
// huff_unpack_bank on two child arrays the caller placed (far addresses of node 257's slots,
// 2 * the node limit bytes each, zeroed), which nothing frees, with `room` bytes of bank to write
// (0: to its segment's end) as the allocating unpack allows. The decoder tests hold the fast path
// against the step-by-step one on arrays that wrap at their segment's end, which the heap never
// hands out.
void huff_unpack_bank_on(uint32_t packed, uint32_t bank, uint32_t room, uint32_t zero, uint32_t one);
void huff_decode();
void huff_read_tree(uint32_t slot);
void huff_put_pixel(uint16_t v);  // the low byte is the pixel
uint16_t huff_read_bit();
uint16_t huff_read_byte();

// --- resource files ---
// The resource-file runtime's create (rtl_res_create), with the bytes that reserve the new place
// given instead of taken from below the caller's stack (null: the game's own way).
uint16_t rtl_res_create_with(uint16_t n, uint16_t len, const uint8_t* data);
