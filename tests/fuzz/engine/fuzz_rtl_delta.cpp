// Delta frames may come from other players' packs: any stream must end and write only inside the
// destination bitmap's pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "rtl/rtl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (machine_init(), true);
  (void)ready;
  if (size < 2 || size > 0x8000) return 0;
  std::memset(M + 0x20000, 0, 0x10000);
  std::memcpy(M + 0x20000, data + 2, size - 2);
  unsigned units = data[0] % 8 + 1, h = data[1] % 16 + 1;
  std::memset(M + 0x60000, 0xEE, 0x10000);
  ww(0x6000, 0, uint16_t(units));
  ww(0x6000, 2, uint16_t(h));
  ww(0x1000, 0x200, 0);
  ww(0x1000, 0x202, 0x2000);
  rtl_delta_apply_w(0x200, 0x1000, 0, 0x6000);
  for (unsigned i = 8 + units * 8 * h; i < 0x10000; ++i)
    if (M[0x60000 + i] != 0xEE) std::abort();
  return 0;
}
