// What the screen tests share: bitmaps and banks made in emulated memory, a patterned display, the
// game's arrow with its buffers, a small font, and stand-ins for callees this build lacks.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../game/data_fixture.h"
#include "../host/golden.h"
#include "core/dispatch.h"
#include "host/hr/hr.h"
#include "core/mouse.h"
#include "stubs/game_call.h"

namespace scrfix {

inline void header(uint16_t seg, uint16_t off, uint16_t cols, uint16_t h, uint16_t pix) {
  ww(seg, off, cols), ww(seg, uint16_t(off + 2), h), ww(seg, uint16_t(off + 4), pix), ww(seg, uint16_t(off + 6), seg);
}
// A bitmap at seg:0000 in one colour, pixels behind its header.
inline uint32_t bitmap(uint16_t seg, uint16_t cols, uint16_t h, uint8_t colour) {
  header(seg, 0, cols, h, 8);
  for (int i = 0; i < cols * 8 * h; ++i) wb(seg, uint16_t(8 + i), colour);
  return far_make(seg, 0);
}
// A pixel of the bitmap at far pointer b, through its header.
inline uint8_t bpx(uint32_t b, int x, int y) {
  const uint16_t s = seg_of(b), o = off_of(b);
  return rb(rw(s, uint16_t(o + 6)), uint16_t(rw(s, uint16_t(o + 4)) + y * rw(s, o) * 8 + x));
}
// A bank of n entries of cols x h at seg:0000, entry k in colour base + k but for its transparent
// top-left pixel.
inline uint32_t bank(uint16_t seg, int n, uint16_t cols, uint16_t h, uint8_t base) {
  ww(seg, 0, uint16_t(n));
  for (int k = 1; k <= n; ++k) {
    const uint16_t pix = uint16_t(0x100 + cols * 8 * h * (k - 1));
    header(seg, uint16_t(8 * k - 6), cols, h, pix);
    for (int i = 0; i < cols * 8 * h; ++i) wb(seg, uint16_t(pix + i), i == 0 ? 0 : uint8_t(base + k));
  }
  return far_make(seg, 0);
}
inline uint32_t bank_entry(uint32_t b, int k) { return far_make(seg_of(b), uint16_t(off_of(b) + 8 * k - 6)); }

// A bank of n entries of cols x h in the heap, entry k in colour base + k but for its transparent
// top-left pixel.
inline uint32_t heap_bank(int n, uint16_t cols, uint16_t h, uint8_t base) {
  const uint32_t p = mem_calloc(uint16_t(0x100 + n * cols * 8 * h), 1);
  const uint16_t seg = seg_of(p), off = off_of(p);
  ww(seg, off, uint16_t(n));
  for (int k = 1; k <= n; ++k) {
    const uint16_t pix = uint16_t(off + 0x100 + cols * 8 * h * (k - 1));
    header(seg, uint16_t(off + 8 * k - 6), cols, h, pix);
    for (int i = 0; i < cols * 8 * h; ++i) wb(seg, uint16_t(pix + i), i == 0 ? 0 : uint8_t(base + k));
  }
  return p;
}

// A stand-in over a neighbour's routine, planted whether or not this build has its native: the
// screens' tests follow their own drawing, not the neighbours' work.
inline void plant_standin(uint16_t seg, uint16_t off, native_fn fn) { native_plant(seg, off, fn, 1); }

// A zero-ended text in the game heap; its far pointer.
inline uint32_t heap_text(const char* s) {
  uint16_t n = 0;
  while (s[n]) ++n;
  const uint32_t p = mem_calloc(uint16_t(n + 1), 1);
  for (uint16_t i = 0; i < n; ++i) wb(seg_of(p), uint16_t(off_of(p) + i), uint8_t(s[i]));
  return p;
}

// The far heap's next block of n bytes: where a freed block of that size would be taken again.
inline uint32_t next_block(uint16_t n) {
  const uint32_t p = mem_calloc(n, 1);
  mem_free(off_of(p), seg_of(p));
  return p;
}

// Fixed places below the data segment (paragraph 0x3B84 to 0x461F); tests put their own between
// 0x4800 and the heap at 0x7000.
constexpr uint16_t kDisplay = 0x2000, kScreen = 0x1000, kArrows = 0x3000, kFont = 0x3800;
constexpr uint8_t kArrow1 = 0xA1, kArrow2 = 0xA2;
inline uint8_t backdrop(int x, int y) { return uint8_t(1 + (x + 3 * y) % 97); }
inline uint8_t display(int x, int y) { return rb(kDisplay, uint16_t(y * 320 + x)); }
inline uint8_t screen(int x, int y) { return rb(kScreen, uint16_t(8 + y * 320 + x)); }
// Glyph of character c in the fixture's font: 1 + c % 24, colour 0xC0 + glyph in its top-left pixel.
inline uint8_t glyph_colour(char c) { return uint8_t(0xC0 + 1 + uint8_t(c) % 24); }

// Pictures for the goldens, through a fixed made-up palette: rows of the display, the screen
// bitmap, and display rows at 4x from the cells.
inline void put_rgb(std::vector<uint8_t>& rgb, uint8_t c) {
  rgb.insert(rgb.end(), {uint8_t(c * 37), uint8_t(c * 91), uint8_t(c * 151)});
}
inline std::vector<uint8_t> display_rgb(int y0, int rows) {
  std::vector<uint8_t> rgb;
  for (int y = y0; y < y0 + rows; ++y)
    for (int x = 0; x < 320; ++x) put_rgb(rgb, display(x, y));
  return rgb;
}
inline std::vector<uint8_t> screen_rgb() {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) put_rgb(rgb, screen(x, y));
  return rgb;
}
inline std::vector<uint8_t> rows_4x_rgb(uint16_t seg, uint16_t off, int rows) {
  uint32_t pal[256];
  for (int c = 0; c < 256; ++c) pal[c] = 0xFF000000u | uint32_t(uint8_t(c * 37)) << 16 | uint32_t(uint8_t(c * 91)) << 8 | uint8_t(c * 151);
  std::vector<uint32_t> argb(size_t(1280) * 4 * rows);
  if (!hr_picture_4x(seg, off, 320, 320, rows, argb.data(), pal)) return {};
  std::vector<uint8_t> rgb;
  for (uint32_t v : argb) rgb.insert(rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  return rgb;
}
inline std::vector<uint8_t> display_4x_rgb(int y0, int rows) { return rows_4x_rgb(kDisplay, uint16_t(320 * y0), rows); }
inline std::vector<uint8_t> screen_4x_rgb() { return rows_4x_rgb(kScreen, 8, 200); }

// The 4x cells for the goldens: on, and every non-zero byte below the VGA given a cell of its own
// colour with a marked diagonal (colour ^ 0x80), so that pictures whose cells travel with their
// bytes show the marks at 4x while bytes written without their cells show flat.
inline void cells_on_marked() {
  ASSERT_EQ(hr_init(), 1);
  for (uint32_t lin = 0x500; lin < 0xA0000; ++lin) {
    const uint8_t v = host_read8(uint16_t(lin >> 4), uint16_t(lin & 15));
    hr_cell& c = hr_cells[lin];
    c = hr_cell{};
    if (!v) continue;
    hr_make_flat(c, v);
    c.base[0] = c.base[5] = c.base[10] = c.base[15] = uint8_t(v ^ 0x80);
  }
}
// The screen bitmap's goldens (name.png and name_4x.png); the 4x one only with the cells on.
inline void expect_screen_goldens(const std::string& name) {
  expect_golden(screen_rgb(), 320, 200, (name + ".png").c_str());
  if (hr_on) expect_golden(screen_4x_rgb(), 1280, 800, (name + "_4x.png").c_str());
}
inline void expect_display_goldens(int y0, int rows, const std::string& name) {
  expect_golden(display_rgb(y0, rows), 320, rows, (name + ".png").c_str());
  if (hr_on) expect_golden(display_4x_rgb(y0, rows), 1280, 4 * rows, (name + "_4x.png").c_str());
}

// The display (patterned), the screen bitmap (one colour), the arrow with its 24 x 11 buffers at
// (100, 50), count 0, and a font of 8 x 8 glyphs 5 pixels wide.
struct Screens : gamefix::GameData {
  void SetUp() override {
    GameData::SetUp();
    dg_set_word(ds::screen_segment, kDisplay);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) wb(kDisplay, uint16_t(y * 320 + x), backdrop(x, y));
    dg_set_far(ds::screen_bitmap, bitmap(kScreen, 40, 200, 0xEE));
    bank(kArrows, 2, 2, 10, 0xA0);  // shapes 1 and 2: 16 x 10
    dg_set_far(ds::cursor_sprites.at(1), bank_entry(far_make(kArrows, 0), 1));
    dg_set_far(ds::cursor_sprites.at(2), bank_entry(far_make(kArrows, 0), 2));
    for (uint16_t p : {ds::cursor_buf_old.off, ds::cursor_buf_new.off, ds::cursor_buf_work.off})
      dg_set_far(p, bitmap_alloc2(24, 11));
    dg_set_word(ds::cursor_show_count, 0);
    dg_set_word(ds::cursor_mode, 1);
    dg_set_word(ds::cursor_drawn_x, 0xFFFF);
    dg_set_word(ds::cursor_x, 100), dg_set_word(ds::cursor_y, 50);
    dg_set_dword(ds::drag_image, 0);
    dg_set_word(ds::clip_rect.at(0), 0);
    rtl_mouse_setup();
    mouse_set_pos(1600, 1600);
    mouse_buttons = 0;
    ww(kFont, 0, 24);
    for (int g = 1; g <= 24; ++g) {
      const uint16_t pix = uint16_t(0x100 + 64 * (g - 1));
      header(kFont, uint16_t(8 * g - 6), 1, 8, pix);
      for (int i = 0; i < 64; ++i) wb(kFont, uint16_t(pix + i), i == 0 ? uint8_t(0xC0 + g) : 0);
    }
    dg_set_far(ds::font0_bank, far_make(kFont, 0));
    dg_set_word(ds::font_selector, 0);
    for (int c = 33; c < 128; ++c) {
      dg_set_byte(uint16_t(ds::font_glyph_index + c), uint8_t(1 + c % 24));
      dg_set_byte(uint16_t(ds::font_glyph_width + c), 5);
    }
  }
  void TearDown() override {
    hr_shutdown();  // a golden may have turned the cells on
    GameData::TearDown();
  }
  // The status strip (48 x 11, cleared) over its background (colour 0x33), not held.
  static constexpr uint16_t kStrip = 0x5800, kStripBg = 0x5900;
  static void strip_bitmaps() {
    dg_set_far(ds::status_strip, bitmap(kStrip, 6, 11, 0));
    dg_set_far(ds::status_strip_bg, bitmap(kStripBg, 6, 11, 0x33));
    dg_set_word(ds::status_hold, 0);
  }
  // The arrow's pixels at (x, y): its transparent corner shows the display, the rest its colour.
  static bool arrow_at(int x, int y, uint8_t colour) {
    return display(x, y) == backdrop(x, y) && display(x + 1, y) == colour && display(x + 15, y + 9) == colour &&
           display(x + 16, y) == backdrop(x + 16, y);
  }
  static bool display_clean() {
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (display(x, y) != backdrop(x, y)) return false;
    return true;
  }
};

}  // namespace scrfix
