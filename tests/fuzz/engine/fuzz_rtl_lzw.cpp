// LZW resources may come from other players' packs: any bytes must decode without writing past
// the unpacked length the resource announces (the guard bytes behind it stay).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "rtl/rtl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (machine_init(), true);
  (void)ready;
  if (size < 8 || size > 0x8000) return 0;
  std::memset(M + 0x20000, 0, 0x10000);
  std::memcpy(M + 0x20000, data, size);
  uint16_t len = uint16_t(data[0] | data[1] << 8);  // the unpacked length the stream announces
  std::memset(M + 0x60000, 0xEE, 0x10000);
  rtl_lzw_decode_w(0, 0x6000, 0, 0x2000, 0, 0x5000);
  if (len < 0xFFFF && M[0x60000 + len] != 0xEE) std::abort();
  return 0;
}
