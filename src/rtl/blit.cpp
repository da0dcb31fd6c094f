// Blits between bitmaps (opaque and transparent, at 8-pixel-aligned and at any x), sprites and
// font glyphs: the game's graphics library routines with their costs. Colour 0 is transparent in
// the transparent ones. They clip nothing; callers do.
#include <cstdint>

#include "core/clock.h"
#include "host/pixels.h"
#include "rtl/blit.h"

rtl_record::rtl_record(uint32_t p, int n) { rtl_read_words(seg_of(p), off_of(p), f, n); }

namespace {

// Rows of transparent 8-pixel steps; each row costs 1 before its steps and `after` behind them
// (`after_last` for the last row), each step n + 29. AX gets the last source word.
void transparent_rows(uint16_t sseg, uint16_t src, uint16_t sskip, uint16_t dseg, uint16_t dst, uint16_t dskip,
                      uint16_t steps, uint16_t rows, uint32_t after, uint32_t after_last) {
  uint16_t last = R.AX;
  for (uint16_t k = 0; k < rows; ++k) {
    native_poll();
    native_charge(1);
    for (uint16_t i = 0; i < steps; ++i) {
      native_poll();
      native_charge(rtl_copy8_transparent(sseg, src, dseg, dst, last) + 29u);
    }
    native_charge(k + 1 == rows ? after_last : after);
    src = uint16_t(src + sskip);
    dst = uint16_t(dst + dskip);
  }
  R.AX = last;
}

// Addresses of an aligned blit (a blit_record: source bitmap, x, y, width, height, destination
// bitmap, x, y), announced to the AI-picture bookkeeping.
struct aligned {
  uint16_t sseg, dseg, w, h, src, dst, sskip, dskip;
};
aligned aligned_setup(const rtl_record& r, int transparent) {
  const rtl_bitmap s = rtl_bitmap_at(r[1], r[0]), d = rtl_bitmap_at(r[7], r[6]);
  const uint16_t sx = r[2], sy = r[3], w = r[4], h = r[5], dx = r[8], dy = r[9];
  const uint16_t srow = uint16_t(8 * s.units), drow = uint16_t(8 * d.units), row = uint16_t(8 * w);
  aligned v{s.seg, d.seg, w, h, uint16_t(s.off + sx * 8 + sy * srow), uint16_t(d.off + dy * drow + dx * 8),
            uint16_t(srow - row), uint16_t(drow - row)};
  if (rtl_ki_draw) rtl_ki_draw(s.seg, v.src, srow, row, h, d.seg, v.dst, drow, transparent);
  return v;
}

// Addresses and counts of a shifted blit (a shifted_blit_record: source bitmap, shift, source x,
// y, width, height, destination bitmap, x, y).
struct shifted {
  rtl_bitmap s, d;
  uint16_t h, src, dst, count, sskip, dskip, ax;
};
shifted shifted_setup(const rtl_record& r) {
  shifted v;
  v.s = rtl_bitmap_at(r[1], r[0]);
  const uint16_t shift = r[2], sx = r[3], sy = r[4], w = r[5];
  v.h = r[6];
  v.d = rtl_bitmap_at(r[8], r[7]);
  const uint16_t dx = r[9], dy = r[10];
  const uint16_t srow = uint16_t(8 * v.s.units), drow = uint16_t(8 * v.d.units), row = uint16_t(8 * w);
  const uint16_t base = uint16_t(v.d.off + dy * drow + dx * 8);
  v.dst = uint16_t(base + shift);
  v.count = row;
  if (((row + 8 * sx) & 0xFFF8) == (srow & 0xFFF8)) {
    native_charge(59);  // the rectangle reaches the source's right edge
  } else {
    native_charge(61);
    v.count = uint16_t(row - shift + 8);  // the span ends on the next destination 8-pixel boundary
  }
  v.sskip = uint16_t(srow - v.count);
  v.dskip = uint16_t(drow - v.count);
  v.src = uint16_t(v.s.off + 8 * sx + sy * srow);
  v.ax = uint16_t(sy * srow);
  native_charge(12);
  if (sx & 31) {
    // Widened to the left instead: from dx*8, taking the shift's pixels left of the rectangle.
    v.dst = base;
    v.count = uint16_t(v.count + shift);
    v.src = uint16_t(v.src - shift);
    v.sskip = uint16_t(v.sskip - shift);
    v.dskip = uint16_t(v.dskip - shift);
    v.ax = shift;
    native_charge(6);
  }
  return v;
}

}  // namespace

void rtl_blit_opaque_aligned(uint32_t rec) {
  native_prologue_b();
  aligned v = aligned_setup(rtl_record(rec, 10), 0);
  native_charge(64);
  const uint16_t words = uint16_t(4 * v.w);
  for (uint16_t k = 0; k < v.h; ++k) {
    native_poll();
    rtl_copy_words(v.sseg, v.src, v.dseg, v.dst, words);
    native_charge(words + 6u);
    v.src = uint16_t(v.src + v.sskip);
    v.dst = uint16_t(v.dst + v.dskip);
  }
  native_charge(10);
  R.AX = v.dskip;
}

void rtl_blit_transparent_aligned(uint32_t rec) {
  native_prologue_b();
  const aligned v = aligned_setup(rtl_record(rec, 10), 1);
  native_charge(67);
  transparent_rows(v.sseg, v.src, v.sskip, v.dseg, v.dst, v.dskip, uint16_t(v.w % 8192), v.h, 4, 14);
}

void rtl_blit_opaque_shifted(uint32_t rec) {
  native_prologue_b();
  const shifted v = shifted_setup(rtl_record(rec, 11));
  if (rtl_ki_draw)
    rtl_ki_draw(v.s.seg, v.src, uint16_t(v.count + v.sskip), uint16_t(v.count & 0xFFFE), v.h, v.d.seg, v.dst,
                uint16_t(v.count + v.dskip), 0);
  native_charge(1);
  const uint16_t words = uint16_t(v.count / 2);  // an odd count leaves its last byte
  uint16_t src = v.src, dst = v.dst;
  for (uint16_t k = 0; k < v.h; ++k) {
    native_poll();
    rtl_copy_words(v.s.seg, src, v.d.seg, dst, words);
    native_charge(words + 6u);
    dst = uint16_t(dst + v.dskip);
    src = uint16_t(src + v.sskip);
  }
  native_charge(10);
  R.AX = v.ax;
}

void rtl_blit_transparent_shifted(uint32_t rec) {
  native_prologue_b();
  const shifted v = shifted_setup(rtl_record(rec, 11));
  if (rtl_ki_draw)
    rtl_ki_draw(v.s.seg, v.src, uint16_t(v.count + v.sskip), uint16_t(v.count & 0xFFF8), v.h, v.d.seg, v.dst,
                uint16_t(v.count + v.dskip), 1);
  native_charge(3);
  transparent_rows(v.s.seg, v.src, v.sskip, v.d.seg, v.dst, v.dskip, uint16_t(v.count / 8), v.h, 4, 14);
}

void rtl_sprite_put(uint32_t rec) {
  native_prologue_b();
  const rtl_record r(rec, 7);
  const rtl_bitmap p = rtl_bitmap_at(r[1], r[0]), d = rtl_bitmap_at(r[4], r[3]);
  const uint16_t shift = r[2], dx = r[5], dy = r[6];
  const uint16_t units = uint16_t(p.units % 8192), prow = uint16_t(8 * units), drow = uint16_t(8 * d.units);
  const uint16_t dst = uint16_t(d.off + dy * drow + dx * 8 + shift);
  if (rtl_ki_draw) rtl_ki_draw(p.seg, p.off, prow, prow, p.height, d.seg, dst, drow, 1);
  native_charge(48);
  transparent_rows(p.seg, p.off, 0, d.seg, dst, uint16_t(drow - prow), units, p.height, 3, 13);
}

void rtl_glyph_put(uint32_t rec) {
  native_prologue_b();
  const rtl_record r(rec, 7);
  const rtl_bitmap g = rtl_bitmap_at(r[1], r[0]), d = rtl_bitmap_at(r[4], r[3]);
  const uint16_t shift = r[2], dx = r[5], dy = r[6];
  const uint16_t drow = uint16_t(8 * d.units), rows = uint8_t(g.height);
  uint16_t src = g.off, dst = uint16_t(d.off + dy * drow + dx * 8 + shift);
  uint16_t last = R.AX;
  native_charge(42);
  for (uint16_t k = 0; k < rows; ++k) {
    native_poll();
    native_charge(rtl_copy8_transparent(g.seg, src, d.seg, dst, last) + 31u);
    dst = uint16_t(dst + drow - 8);
  }
  native_charge(10);
  R.AX = last;
}
