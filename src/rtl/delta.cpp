// Delta frames: one intro frame turned into the next, as the game's routine does it.
//
// Streams may come from other players' packs: pixels land only inside the destination bitmap's
// pixels (width*8*height bytes behind its header), and a stream without an end code stops after a
// segment's worth of bytes instead of reading on.
#include <cstdint>

#include "core/clock.h"
#include "rtl/rtl.h"

void rtl_delta_apply_w(uint16_t voff, uint16_t vseg, uint16_t dst_off, uint16_t dst_seg) {
  const uint32_t dst = far_make(dst_seg, dst_off);
  native_poll();
  uint16_t sseg = host_read16(vseg, uint16_t(voff + 2)), soff = host_read16(vseg, voff);
  uint16_t dseg = seg_of(dst), doff = uint16_t(off_of(dst) + 8);
  uint32_t room = uint32_t(host_read16(dseg, off_of(dst)) & 0x1FFF) * 8 * host_read16(dseg, uint16_t(off_of(dst) + 2));
  native_charge(18);
  uint32_t pos = 0;  // pixels from the start of the destination's pixels
  auto next = [&] {
    uint8_t b = host_read8(sseg, soff);
    soff = uint16_t(soff + 1);
    return b;
  };
  auto put = [&](uint8_t v) {
    if (pos < room) rtl_put_decoded(dseg, uint16_t(doff + pos), v);
    ++pos;
  };
  for (uint32_t read = 0; read < 0x10000; ++read) {
    native_poll();
    uint8_t b = next();
    if (b == 98) {
      native_charge(3);
      break;
    }
    if (b == 100) {
      ++pos;
      native_charge(9);
    } else if (b == 99) {
      native_charge(7);
      uint32_t count = 0;
      for (;;) {
        native_poll();
        uint8_t c = next();
        ++read;
        native_charge(4);
        count += c;
        if (c < 255) break;
        if (read >= 0x10000) break;
      }
      uint8_t v = next();
      native_charge(3);
      if (v == 100) {
        pos += count;
        native_charge(2);
      } else {
        for (uint32_t k = 0; k < count && pos < room; ++k) put(v);
        native_charge(count + 2);
      }
    } else {
      put(b);
      native_charge(9);
    }
  }
  host_write16(vseg, voff, soff);
  R.DF = 0;
  native_charge(13);
}
