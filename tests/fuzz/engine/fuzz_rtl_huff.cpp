// Picture banks may come from other players' packs: any bytes must unpack without writing outside
// the bank allocated for them or the child arrays.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "rtl/rtl.h"

namespace {
uint32_t heap_next;
uint32_t bump(uint32_t n) {
  uint32_t lin = heap_next;
  heap_next += (n + 15) & ~15u;
  if (heap_next > 0x98000) return 0;
  std::memset(M + lin, 0, n);
  return uint32_t(lin >> 4) << 16;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (machine_init(), true);
  (void)ready;
  if (size < 1 || size > 0x8000) return 0;
  rtl_calloc_fn = bump;
  rtl_free_fn = [](uint32_t) {};  // the bump heap frees nothing (the engine's own heap is not set up here)
  heap_next = 0x48000;
  std::memset(M + 0x20000, 0, 0x10000);
  std::memcpy(M + 0x20000, data, size);
  std::memset(M + 0x48000, 0xEE, 0x50000);
  huff_unpack_bank_alloc(far_make(0x2000, 0));
  for (uint32_t i = heap_next; i < 0x98000; ++i)
    if (M[i] != 0xEE) std::abort();
  return 0;
}
