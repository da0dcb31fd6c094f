// Number texts come from the game's data and from other players' packs: any bytes, at any offset
// (the scan wraps inside its segment), must parse to what a plain reading gives, and the
// conversion back to text must stay inside its buffer and read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "rtl/conv.h"
#include "rtl/str.h"

namespace {

// White space as the runtime's character classes mark it in the kit's data image.
bool space(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

uint32_t reference(const uint8_t* s, uint16_t off) {
  auto at = [&](uint32_t i) { return s[uint16_t(off + i)]; };
  uint32_t i = 0, v = 0;
  while (space(at(i))) ++i;
  bool neg = false;
  if (at(i) == '+' || at(i) == '-') neg = at(i++) == '-';
  while (at(i) >= '0' && at(i) <= '9') v = v * 10 + (at(i++) - '0');
  return neg ? 0u - v : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (machine_init(), true);
  (void)ready;
  if (size < 2 || size > 0x10001) return 0;
  for (int c = 0; c < 256; ++c) dg_set_byte(uint16_t(ds::rt_char_class + 1 + c), space(uint8_t(c)));
  // The text sits at the offset the first two bytes name and may wrap at the segment's end; the
  // rest of the segment is zero, so every scan ends (a segment of digits would never end).
  const uint16_t off = uint16_t(data[0] | data[1] << 8);
  uint8_t* seg = M + 0x60000;
  std::memset(seg, 0, 0x10000);
  for (size_t i = 2; i < size; ++i) seg[uint16_t(off + i - 2)] = data[i];
  const uint32_t want = reference(seg, off);
  rtl_atoi_w(off, 0x6000);
  if ((uint32_t(R.DX) << 16 | R.AX) != want) std::abort();

  // Back to text in every radix: within 34 bytes, and the decimal form parses to the value.
  uint8_t* out = M + 0x70000;
  for (uint16_t radix = 0; radix <= 37; ++radix) {
    std::memset(out, 0xEE, 64);
    rtl_ltoa_w(want, 0, 0x7000, radix);
    size_t n = 0;
    while (n < 64 && out[n]) ++n;
    if (n > 33 || out[34] != 0xEE) std::abort();
    if (radix == 10) {
      rtl_atoi_w(0, 0x7000);
      if ((uint32_t(R.DX) << 16 | R.AX) != want) std::abort();
    }
  }
  return 0;
}
