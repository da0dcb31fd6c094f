// Picture banks may come from other players' packs: any bytes must unpack without writing outside
// the bank allocated for them or the child arrays. The packed bank lies in a block of the game's
// heap, as a loaded resource does; the bank and the child arrays come from the same heap, and every
// byte of the heap that no block took keeps the guard pattern it had before the unpack.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/bios.h"
#include "core/clock.h"
#include "core/ds_map.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "heap_fuzz.h"
#include "kit.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"

namespace {

// Above the data segment, below the screen.
constexpr uint16_t kHeapSeg = 0x4C00, kHeapEndSeg = 0x9C00;
constexpr uint8_t kGuard = 0xEE;

uint32_t lin(uint32_t p) { return lin_addr(seg_of(p), off_of(p)); }
uint32_t block_bytes(uint32_t n) { return (n + 23) & ~15u; }
uint32_t u32_at(uint32_t a) { return M[a] | M[a + 1] << 8 | M[a + 2] << 16 | uint32_t(M[a + 3]) << 24; }

void machine() {
  heapfuzz::machine(kHeapSeg, kHeapEndSeg);
  R.SS = 0x2000, R.SP = 0xFF00;  // below the data segment
}

void expect_guard(uint32_t from) {
  for (uint32_t i = from; i < uint32_t(kHeapEndSeg) * 16; ++i)
    if (M[i] != kGuard) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x8000) return 0;
  machine();
  std::memset(M + uint32_t(kHeapSeg) * 16, kGuard, uint32_t(kHeapEndSeg - kHeapSeg) * 16);
  const uint32_t packed = rtl_farmalloc(uint32_t(size));
  if (!packed) std::abort();
  std::memcpy(M + lin(packed), data, size);
  const uint32_t packed_end = lin(dg_far(ds::rt_break));
  // The bank's size from the picture count and sizes in front of the stream, read before the
  // unpack: the freed packed block's first bytes then hold the free ring's links.
  const uint8_t* head = M + lin(packed);
  uint32_t n = 2 + 8u * head[0];
  for (unsigned k = 0; k < head[0]; ++k) {
    const unsigned w = head[1 + 2 * k], h = head[2 + 2 * k];
    n += (w == 0 ? 0 : (w - 1) / 8 + 1) * h * 8;
  }
  const uint32_t limit = uint32_t(head[2 * head[0] + 1]) << 8 | head[2 * head[0] + 2];
  huff_unpack_bank_alloc(packed);
  const uint32_t bank = dg_far(ds::huff_bank);
  if (!bank) {
    // Nothing unpacked, and the packed block went back: the heap beyond it is as it was.
    expect_guard(packed_end);
    return 0;
  }
  // The decoder addresses the bank and each child array inside its segment: one that would pass
  // its segment's end (its data starts 8 bytes in, behind its block's header) is refused.
  if (n > 0x10000 - 8) std::abort();
  // The bank follows the packed block, the two child arrays follow the bank; they went back, so
  // the break stands behind the bank.
  if (lin(bank) != packed_end + 8) std::abort();
  const uint32_t bank_end = lin(bank) - 8 + block_bytes(n);
  if (lin(dg_far(ds::rt_break)) != bank_end) std::abort();
  // The bank's block past its bytes, then the child arrays' blocks (none for a node limit of 0
  // or one past a segment, the second missing when the heap had no room left) with the first
  // one's header as freeing left it when both were there: its size and the bank's block below it.
  for (uint32_t i = lin(bank) + n; i < bank_end; ++i)
    if (M[i] != kGuard) std::abort();
  const uint32_t children = block_bytes(2 * limit);
  const bool zero = dg_far(ds::huff_zero_alloc) != 0, one = dg_far(ds::huff_one_alloc) != 0;
  if ((zero || one) && 2 * limit > 0x10000 - 8) std::abort();
  if (zero && one && (u32_at(bank_end) != children || lin(u32_at(bank_end + 4)) != lin(bank) - 8)) std::abort();
  expect_guard(bank_end + (zero + one) * children);
  return 0;
}
