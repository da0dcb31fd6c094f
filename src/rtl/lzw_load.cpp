// Loading an LZW-packed resource: its unpacked length from the resource's first word, the output
// and the dictionary from the game heap, the whole resource loaded, unpacked, and the packed copy
// and the dictionary given back.
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "rtl/rtl.h"
#include "rtl/natives.h"

namespace {

constexpr uint32_t kDictBytes = 2048 * 4;

// The first word of resource r, read into a word below the caller's stack as the game's routine
// reads it into its local variable.
uint16_t first_word(uint16_t r) {
  R.SP = uint16_t(R.SP - 2);
  const uint16_t at = R.SP;
  ww(R.SS, at, 0);
  res_read_part(r, host_addr(R.SS, at), 0, 2, R.AX);
  const uint16_t v = rw(R.SS, at);
  R.SP = uint16_t(R.SP + 2);
  return v;
}

}  // namespace

uint32_t res_load_lzw(uint16_t r) {
  native_prologue_a("res_load_lzw", 56);
  const uint16_t len = first_word(r);
  const uint32_t out = rtl_calloc_fn ? rtl_calloc_fn(len) : 0;
  const uint32_t dict = rtl_calloc_fn ? rtl_calloc_fn(kDictBytes) : 0;
  const uint32_t packed = res_load_raw(r, R.AX);
  // Without its blocks there is nothing to unpack into: never into address 0.
  if (out && dict && packed) rtl_lzw_decode_w(off_of(out), seg_of(out), off_of(packed), seg_of(packed), off_of(dict), seg_of(dict));
  if (rtl_free_fn) {
    if (packed) rtl_free_fn(packed);
    if (dict) rtl_free_fn(dict);
  }
  R.AX = off_of(out);
  R.DX = seg_of(out);
  return out;
}
