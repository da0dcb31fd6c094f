// Frames, popups and the window: which glyph lands in which cell, the slots the popups take and
// give back, the saved rectangle, and the window built from the display and checked against its
// buffer.
#include <gtest/gtest.h>

#include <string>

#include "../game/data_fixture.h"
#include "core/dispatch.h"
#include "stubs/routine_addrs.h"

namespace {

using gamefix::GameData;

constexpr uint16_t kScreen = 0x1000, kGlyphs = 0x3000, kDisplay = 0x2000;

uint32_t far_make(uint16_t seg, uint16_t off = 0) { return uint32_t(seg) << 16 | off; }
uint8_t px(uint16_t seg, int x, int y) { return rb(seg, uint16_t(8 + y * rw(seg, 0) * 8 + x)); }
// A pixel of the bitmap at far pointer b, through its header.
uint8_t bpx(uint32_t b, int x, int y) {
  const uint16_t s = uint16_t(b >> 16), o = uint16_t(b);
  return rb(rw(s, uint16_t(o + 6)), uint16_t(rw(s, uint16_t(o + 4)) + y * rw(s, o) * 8 + x));
}
uint8_t screen_px(int x, int y) { return uint8_t(1 + (x / 8 + 40 * (y / 8)) % 200); }

int presents = 0;
void present_standin() {
  stub_run<"", 0>(+[] { ++presents; });
}

struct Windows : GameData {
  void SetUp() override {
    GameData::SetUp();
    presents = 0;
    native_plant(rt::present_frame.seg, rt::present_frame.off, present_standin, 1);
    ww(kScreen, 0, 40), ww(kScreen, 2, 200), ww(kScreen, 4, 8), ww(kScreen, 6, kScreen);
    paint_screen();
    dg_set_far(ds::screen_bitmap, far_make(kScreen, 0));
    // Nine 8 x 8 glyphs, glyph g in colour 0xD0 + g with a transparent hole at (1, 1).
    for (int g = 0; g < 9; ++g) {
      const uint16_t hdr = uint16_t(8 * g), pix = uint16_t(0x100 + 64 * g);
      ww(kGlyphs, hdr, 1), ww(kGlyphs, uint16_t(hdr + 2), 8), ww(kGlyphs, uint16_t(hdr + 4), pix);
      ww(kGlyphs, uint16_t(hdr + 6), kGlyphs);
      for (int i = 0; i < 64; ++i) wb(kGlyphs, uint16_t(pix + i), i == 9 ? 0 : uint8_t(0xD0 + g));
    }
    dg_set_far(ds::frame_glyphs_1, far_make(kGlyphs, 0));
    dg_set_far(ds::frame_glyphs, far_make(kGlyphs, 0));
  }
  // Font 0 with one glyph, 'A': 3 pixels wide, colour 0xE1 in its top-left pixel only.
  static void one_glyph_font() {
    constexpr uint16_t kFont = 0x3800;
    ww(kFont, 2, 1), ww(kFont, 4, 1), ww(kFont, 6, 0x100), ww(kFont, 8, kFont);
    for (int i = 0; i < 8; ++i) wb(kFont, uint16_t(0x100 + i), i == 0 ? 0xE1 : 0);
    dg_set_far(ds::font0_bank, far_make(kFont, 0));
    dg_set_word(ds::font_selector, 0);
    dg_set_byte(uint16_t(ds::font_glyph_index + 'A'), 1);
    dg_set_byte(uint16_t(ds::font_glyph_width + 'A'), 3);
  }
  static void paint_screen() {
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) wb(kScreen, uint16_t(8 + y * 320 + x), screen_px(x, y));
  }
  // The glyph numbers of the cells (x0..x1, y0..y1) of the screen, rows joined by '/'; '.' for a
  // cell no glyph covers.
  static std::string cells(int x0, int y0, int x1, int y1) {
    std::string s;
    for (int cy = y0; cy <= y1; ++cy) {
      if (cy > y0) s += '/';
      for (int cx = x0; cx <= x1; ++cx) {
        const uint8_t c = px(kScreen, 8 * cx + 2, 8 * cy + 2);
        s += (c >= 0xD0 && c < 0xD9) ? char('0' + c - 0xD0) : '.';
      }
    }
    return s;
  }
};

TEST_F(Windows, GlyphFrames) {
  struct {
    uint16_t x0, y0, x1, y1;
    const char* want;  // over one cell more on every side
  } cases[] = {
      {5, 5, 5, 5, ".../.4./..."},  // all four corners in one cell: the bottom-left last
      {5, 5, 6, 8, "..../.12./.87./.87./.43./...."},
      {5, 5, 7, 7, "...../.162./.807./.453./....."},
  };
  for (const auto& c : cases) {
    paint_screen();
    ui_frame(c.x0, c.y0, c.x1, c.y1, 0, kScreen, 1);
    EXPECT_EQ(cells(c.x0 - 1, c.y0 - 1, c.x1 + 1, c.y1 + 1), c.want) << c.x0 << "," << c.y0 << " " << c.x1 << ","
                                                                      << c.y1;
  }
  // Transparent glyph pixels keep what was below; x not on a cell puts the glyph shifted.
  EXPECT_EQ(px(kScreen, 8 * 5 + 1, 8 * 5 + 1), screen_px(41, 41));
  dg_set_far(ds::frame_set, far_make(kGlyphs, 0));
  dg_set_far(ds::frame_target, far_make(kScreen, 0));
  ui_frame_tile(8 * 2, 3, 100);
  EXPECT_EQ(px(kScreen, 3, 100), 0xD2);
  EXPECT_EQ(px(kScreen, 2, 100), screen_px(2, 100));
}

TEST_F(Windows, TileBoxes) {
  // A tile bank of 8 x 2 tiles, entry k in colour k; style 3 starts at entry 43.
  constexpr uint16_t kTiles = 0x3400;
  for (int k = 1; k <= 60; ++k) {
    const uint16_t hdr = uint16_t(8 * k - 6), pix = uint16_t(0x400 + 16 * k);
    ww(kTiles, hdr, 1), ww(kTiles, uint16_t(hdr + 2), 2), ww(kTiles, uint16_t(hdr + 4), pix);
    ww(kTiles, uint16_t(hdr + 6), kTiles);
    for (int i = 0; i < 16; ++i) wb(kTiles, uint16_t(pix + i), uint8_t(k));
  }
  dg_set_far(ds::tile_bank, far_make(kTiles, 0));
  dg_set_byte(uint16_t(ds::tile_box_styles + 3), 43);
  dg_set_word(ds::clip_rect.at(0), 1);
  ui_tile_box(16, 10, 48, 20, 3);  // pixels 16..47 x 10..19
  struct {
    int x, y, entry;
  } at[] = {{16, 10, 43}, {24, 10, 44}, {40, 10, 45}, {16, 12, 46}, {24, 12, 47}, {40, 16, 48},
            {16, 18, 49}, {32, 18, 50}, {47, 19, 51}};
  for (const auto& a : at) EXPECT_EQ(px(kScreen, a.x, a.y), a.entry) << a.x << "," << a.y;
  EXPECT_EQ(px(kScreen, 48, 10), screen_px(48, 10));
  EXPECT_EQ(px(kScreen, 16, 20), screen_px(16, 20));
  EXPECT_EQ(dg_word(ds::clip_rect.at(0)), 0);
  EXPECT_EQ(dg_far(ds::atlas_target), far_make(kScreen, 0));
}

TEST_F(Windows, PopupSlots) {
  // Cells (10, 3)..(29, 12): 160 x 80 pixels saved from (80, 24).
  EXPECT_EQ(popup_open(10, 3, 29, 12, 0, 0, 3), 1);
  const uint32_t save = dg_far(ds::popup_slots.at(1));
  ASSERT_NE(save, 0u);
  EXPECT_EQ(rw(uint16_t(save >> 16), uint16_t(save)), 20);
  EXPECT_EQ(rw(uint16_t(save >> 16), uint16_t(uint16_t(save) + 2)), 80);
  for (auto [x, y] : {std::pair{0, 0}, {159, 79}, {77, 41}})
    EXPECT_EQ(bpx(save, x, y), screen_px(80 + x, 24 + y)) << x << "," << y;
  EXPECT_EQ(dg_far(ds::popup_last_slot), 1u);

  EXPECT_EQ(popup_open(0, 0, 1, 1, 0, 0, 3), 2);
  for (int y = 24; y < 104; ++y) wb(kScreen, uint16_t(8 + y * 320 + 100), 0xFF);
  popup_close(1, 0xABCD);
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(px(kScreen, 100, 50), screen_px(100, 50)) << "the saved rectangle is back";
  EXPECT_EQ(dg_far(ds::popup_slots.at(1)), 0u);
  EXPECT_EQ(dg_word(ds::popup_flag.at(1)), 1) << "the open flag stays";
  EXPECT_EQ(popup_close(1, 0xABCD), 0xABCD) << "a second close does nothing";
  EXPECT_EQ(presents, 1);

  EXPECT_EQ(popup_open(0, 0, 1, 1, 0, 0, 3), 1) << "the freed slot is taken again";
  EXPECT_EQ(popup_open(0, 0, 1, 1, 0, 0, 2), 0);
  const uint32_t before = dg_far(ds::popup_slots.at(1));
  EXPECT_EQ(popup_open(0, 0, 1, 1, 0, 0, 7), 1) << "an unknown mode takes slot 1 unsearched";
  EXPECT_NE(dg_far(ds::popup_slots.at(1)), before);
}

// Mode 1: the frame on the screen, the text 4 pixels inside its corner, the text freed, shown.
TEST_F(Windows, TextPopup) {
  one_glyph_font();
  const uint32_t text = mem_calloc(2, 1);
  wb(uint16_t(text >> 16), uint16_t(text), 'A');
  EXPECT_EQ(popup_open(2, 2, 10, 5, uint16_t(text), uint16_t(text >> 16), 1), 1);
  EXPECT_EQ(cells(2, 2, 3, 3), "16/80");
  EXPECT_EQ(px(kScreen, 20, 20), 0xE1) << "x 8 * 2 + 4, y (8 * 2 - 4) + one line";
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(mem_calloc(2, 1), text) << "the text was freed";
}

TEST_F(Windows, WindowFromTheDisplay) {
  dg_set_word(ds::screen_segment, kDisplay);
  for (uint32_t i = 0; i < 64000; ++i) wb(kDisplay, uint16_t(i), uint8_t(0x80 + i % 61));
  auto display = [](int x, int y) { return rb(kDisplay, uint16_t(y * 320 + x)); };
  window_create(2, 1, 3, 3);  // 2 x 3 cells: the top and bottom strips and one cell of each side
  const uint32_t win = dg_far(ds::popup_slots.at(0));
  const uint16_t ws = uint16_t(win >> 16);
  ASSERT_EQ(rw(ws, uint16_t(win)), 2);
  ASSERT_EQ(rw(ws, uint16_t(uint16_t(win) + 2)), 24);
  auto wpx = [&](int x, int y) { return rb(ws, uint16_t(uint16_t(win) + 8 + y * 16 + x)); };
  for (auto [cx, cy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}})
    EXPECT_EQ(wpx(8 * cx + 1, 8 * cy + 1), display(16 + 8 * cx + 1, 8 + 8 * cy + 1)) << cx << "," << cy;
  EXPECT_EQ(wpx(0, 0), 0xD1);
  EXPECT_EQ(wpx(15, 23), 0xD3);

  window_show(30, 10);
  EXPECT_EQ(display(240, 80), 0xD1);
  EXPECT_EQ(display(255, 103), 0xD3);
}

// The window made from the display, its text 4 pixels inside the frame's corner, shown at its cells
// and the text freed.
TEST_F(Windows, MessageWindow) {
  one_glyph_font();
  dg_set_word(ds::screen_segment, kDisplay);
  for (uint32_t i = 0; i < 64000; ++i) wb(kDisplay, uint16_t(i), 0x44);
  auto display = [](int x, int y) { return rb(kDisplay, uint16_t(y * 320 + x)); };
  const uint32_t text = mem_calloc(3, 1);
  wb(uint16_t(text >> 16), uint16_t(text), 'A');
  wb(uint16_t(text >> 16), uint16_t(text + 1), 'A');
  ui_message_window(2, 1, 6, 3, uint16_t(text), uint16_t(text >> 16));
  EXPECT_EQ(display(16, 8), 0xD1) << "the frame's corner at cell (2, 1)";
  EXPECT_EQ(display(55, 31), 0xD3);
  EXPECT_EQ(display(20, 12), 0xE1) << "the text from (4, -4) inside: the first line on row 4";
  EXPECT_EQ(display(24, 12), 0xE1);
  EXPECT_EQ(display(56, 12), 0x44) << "nothing beyond the window";
  EXPECT_EQ(mem_calloc(3, 1), text) << "the text was freed";
}

TEST_F(Windows, WindowBufferFitsOrHalts) {
  // The planner's buffer: a heap block of 14,992 bytes by its size word.
  dg_set_far(ds::window_buffer, mem_calloc(14984, 1));
  dg_set_word(ds::screen_segment, kDisplay);
  window_create(0, 0, 17, 12);  // 18 x 13 cells: 14,992 bytes, exactly
  EXPECT_EQ(dg_far(ds::popup_slots.at(0)), dg_far(ds::window_buffer));
  EXPECT_EXIT(window_create(0, 0, 19, 11), ::testing::ExitedWithCode(3),
              "window_create: a window of 20 x 12 cells does not fit the window buffer");
}

}  // namespace
