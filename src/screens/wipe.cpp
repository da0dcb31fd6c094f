// The screen wipe: the picture drawn in from the edges (or the middle) in rings, one ring a tick.
#include "core/clock.h"
#include "core/far.h"
#include "core/machine.h"
#include "game/seats.h"
#include "rtl/blit.h"
#include "screens/natives.h"

uint16_t screen_wipe(uint16_t src_off, uint16_t src_seg, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                     uint16_t direction, uint16_t delay) {
  native_prologue_a("screen_wipe", 51);
  const uint32_t src = far_make(src_seg, src_off);
  const int n = w / 16, c = w / 8, x0 = x / 8;
  const int16_t r = native_div<int16_t>(int16_t(h), int16_t(c));
  uint16_t result = 0;
  uint16_t deadline = uint16_t(timer_read() + delay);
  for (int i = 0; i < n; ++i) {
    const int k = direction == 1 ? i : n - 1 - i;
    loop_charge(183);
    // The tick word counts on in the timer handler; other seats run while this one waits.
    for (;;) {
      loop_charge(3);
      if (timer_read() >= deadline) break;
      seat_pass();
    }
    deadline = uint16_t(timer_read() + delay);
    const uint16_t top = uint16_t(r * k);
    const uint16_t ring_w = uint16_t((w & 0xFFF8) - 16 * k);
    const auto strip = [&](uint16_t bw, uint16_t bh, const uint16_t(&parts)[2][3]) {
      const uint32_t b = bitmap_alloc(bw, bh);
      for (const auto& part : parts) {
        blit_opaque_rect(src, b, 0, 0, part[0], part[1], bw, bh, R.AX);
        rtl_vga_put_bitmap_w(off_of(b), seg_of(b), part[2], uint16_t(y + part[1]));
      }
      result = mem_free(off_of(b), seg_of(b));
    };
    const uint16_t bottom = uint16_t(h - r - top);
    strip(ring_w, uint16_t(r),
          {{uint16_t(8 * k), top, uint16_t(x0 + k)}, {uint16_t(8 * k), bottom, uint16_t(x0 + k)}});
    const uint16_t side = uint16_t(h - 2 * top);
    strip(8, side,
          {{uint16_t(8 * k), top, uint16_t(x0 + k)},
           {uint16_t(8 * (c - 1 - k)), top, uint16_t(x0 + c - 1 - k)}});
  }
  return result;
}
