// Whole bitmaps and rectangles to and from the mode-13h screen, bitmap fills and bitmap-into-bitmap
// puts: the game's graphics library routines with their costs. They clip nothing; callers do.
#include <cstdint>

#include "core/clock.h"
#include "host/pixels.h"
#include "rtl/blit.h"
#include "stubs/stub.h"

namespace {

// Copies or fills pixel rows as 16-bit words, between far-memory bitmaps and the 320-byte screen
// lines or inside bitmaps. Each routine turns its 8-pixel units into byte offsets, then loops over
// the rows, adding the cost of each to the clock. The copy loops rely on rtl_copy_words moving src
// and dst on by one row, so they add just the gap to the next line. Where rtl_ki_draw is set, the
// drawing routines that copy a bitmap report the area to it before the first pixel is written.
constexpr uint16_t kScreen = 0xA000;
constexpr uint16_t kStride = 320;

}  // namespace

void rtl_vga_put_bitmap_w(uint16_t off, uint16_t seg, uint16_t x, uint16_t y) {
  native_prologue_b();
  const rtl_bitmap b = rtl_bitmap_at(seg, off);
  const uint16_t scr = dg_word(ds::screen_segment);
  const uint16_t row = uint16_t(8 * b.units), words = uint16_t(4 * b.units);
  uint16_t src = b.off, dst = uint16_t(y * kStride + x * 8);
  // Both y * 320 and x * 8 are multiples of 8, so the mask leaves dst as it is.
  if (rtl_ki_draw) rtl_ki_draw(b.seg, b.off, row, row, b.height, scr, uint16_t(dst & 0xFFF8), kStride, 0);
  native_charge(40);
  for (uint16_t r = 0; r < b.height; ++r) {
    native_poll();
    rtl_copy_words(b.seg, src, scr, dst, words);
    native_charge(words + 5u);
    // The copy has already moved dst by one row: a bitmap 5 units wide has rows of 40 bytes, so
    // 280 more reach the next line.
    dst = uint16_t(dst + kStride - row);
  }
  native_charge(10);
  R.AX = 0;
}

void rtl_vga_get_bitmap_w(uint16_t off, uint16_t seg, uint16_t x, uint16_t y) {
  native_prologue_b();
  // The target bitmap's own width and height decide how much of the screen is read, so they must
  // be set before the call.
  const rtl_bitmap b = rtl_bitmap_at(seg, off);
  const uint16_t scr = dg_word(ds::screen_segment);
  const uint16_t row = uint16_t(8 * b.units), words = uint16_t(4 * b.units);
  uint16_t src = uint16_t(y * kStride + x * 8), dst = b.off;
  native_charge(40);
  for (uint16_t r = 0; r < b.height; ++r) {
    native_poll();
    rtl_copy_words(scr, src, b.seg, dst, words);
    native_charge(words + 5u);
    src = uint16_t(src + kStride - row);
  }
  native_charge(10);
  R.AX = 0;
}

// Both stubs leave x*8 in the caller's x slot, as the game's routines did to their argument.
namespace {
template <void (*Native)(uint16_t, uint16_t, uint16_t, uint16_t)>
void put_get_stub() {
  const uint16_t off = stub_word(4, 0), seg = stub_word(4, 1), x = stub_word(4, 2), y = stub_word(4, 3);
  // The arguments start 4 bytes above SP, so x, the third word, sits at SP + 8.
  host_write16(R.SS, uint16_t(R.SP + 8), uint16_t(x * 8));
  Native(off, seg, x, y);
  // Drops the 4 bytes below the arguments; the four argument words stay on the stack.
  R.SP = uint16_t(R.SP + 4);
}
}  // namespace
void f_374E_0009() { put_get_stub<rtl_vga_put_bitmap_w>(); }
void f_3747_0006() { put_get_stub<rtl_vga_get_bitmap_w>(); }

void rtl_vga_put_rect(uint32_t rec) {
  native_prologue_b();
  const rtl_record r(rec, 8);
  const rtl_bitmap b = rtl_bitmap_at(r[1], r[0]);
  const uint16_t sx = r[2], sy = r[3], w = r[4], h = r[5], dx = r[6], dy = r[7];
  const uint16_t brow = uint16_t(8 * b.units), row = uint16_t(8 * w), words = uint16_t(4 * w);
  // A source row is the whole bitmap's width, not the rectangle's: with 10 units, sx 2 and sy 3
  // the start lies 16 + 240 = 256 bytes in.
  uint16_t src = uint16_t(b.off + sx * 8 + sy * brow), dst = uint16_t(dy * kStride + dx * 8);
  if (rtl_ki_draw) rtl_ki_draw(b.seg, src, brow, row, h, kScreen, uint16_t(dst & 0xFFF8), kStride, 0);
  native_charge(58);
  for (uint16_t k = 0; k < h; ++k) {
    native_poll();
    rtl_copy_words(b.seg, src, kScreen, dst, words);
    native_charge(words + 6u);
    src = uint16_t(src + brow - row);
    dst = uint16_t(dst + kStride - row);
  }
  native_charge(10);
  R.AX = uint16_t(kStride - row);
}

void rtl_bitmap_fill_w(uint16_t off, uint16_t seg, uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t colour) {
  native_prologue_b();
  const rtl_bitmap b = rtl_bitmap_at(seg, off);
  // The remainder keeps the word count in step with row, which wraps at 16 bits: w = 8193 gives a
  // row of 8 bytes and 4 words.
  const uint16_t brow = uint16_t(8 * b.units), row = uint16_t(8 * w), words = uint16_t(4 * (w % 8192));
  uint16_t dst = uint16_t(b.off + x * 8 + y * brow);
  native_charge(35);
  for (uint16_t k = 0; k < h; ++k) {
    native_poll();
    if (row != 0) rtl_fill_words(b.seg, dst, words, uint8_t(colour));
    native_charge(words + 5u);
    dst = uint16_t(dst + brow);  // the fill's own advance by 8w and the skip of 8bw - 8w
  }
  native_charge(8);
  // Leaves the colour in both bytes of AX: 7 gives 0x0707.
  R.AX = uint16_t((colour & 0xFF) * 0x101);
}

void rtl_bitmap_put(uint32_t rec) {
  native_prologue_b();
  const rtl_record r(rec, 6);
  const rtl_bitmap s = rtl_bitmap_at(r[1], r[0]), d = rtl_bitmap_at(r[3], r[2]);
  const uint16_t x = r[4], y = r[5];
  const uint16_t srow = uint16_t(8 * s.units), drow = uint16_t(8 * d.units), words = uint16_t(4 * s.units);
  uint16_t src = s.off, dst = uint16_t(d.off + y * drow + x * 8);
  if (rtl_ki_draw) rtl_ki_draw(s.seg, s.off, srow, srow, s.height, d.seg, dst, drow, 0);
  native_charge(43);
  for (uint16_t k = 0; k < s.height; ++k) {
    native_poll();
    rtl_copy_words(s.seg, src, d.seg, dst, words);
    native_charge(words + 5u);
    // Only the destination needs a skip, since whole source rows follow each other directly:
    // 32-byte rows put into 80-byte rows skip 48.
    dst = uint16_t(dst + drow - srow);
  }
  native_charge(9);
  R.AX = 0;
}
