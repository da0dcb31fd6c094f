// The screens on the test game's own banks, loaded from its files as the start-up loads them: the
// arrow, frame glyphs and band ends of bank 2, the Vizar meter's columns of bank 15 and the panel strip of
// bank 9.
#include <gtest/gtest.h>

#include <cstring>

#include <vector>

#include "../game/game_fixture.h"
#include "screens_fixture.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "huffbank.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "app/natives.h"
#include "stubs/routine_addrs.h"

namespace {

std::vector<uint16_t> shapes;
void clock_hour_two() {
  stub_run<"", 16>(+[]() -> uint16_t { return 2; });
}
void shape_standin() {
  stub_run<"w", 16>(+[](uint16_t shape) -> uint16_t {
    shapes.push_back(shape);
    return 0;
  });
}

// The runtime's rectangle copy writes to the video segment itself, so the display is there.
constexpr uint16_t kDisplay = 0xA000, kScreen = 0x2000;

uint8_t display(int x, int y) { return host_read8(kDisplay, uint16_t(y * 320 + x)); }
uint8_t screen(int x, int y) { return host_read8(kScreen, uint16_t(8 + y * 320 + x)); }
uint32_t entry(uint32_t bank, int k) { return (bank & 0xFFFF0000u) | uint16_t(uint16_t(bank) + 8 * k - 6); }

struct KitBanks : ::testing::Test {
  void SetUp() override {
    gfix::setup_game();
    rtl_heap_install();  // the banks unpack into the game's heap (some suites leave other hooks)
    // What the start-up does with these banks (until the game's start-up is native).
    const uint32_t cursors = res_load(kit::kCursorBank);
    ASSERT_NE(cursors, 0u);
    for (int k = 1; k <= 3; ++k) dg_set_far(ds::cursor_sprites.at(k), entry(cursors, k));
    dg_set_far(ds::frame_glyphs_1, entry(cursors, 4));
    dg_set_far(ds::frame_glyphs, entry(cursors, 13));
    dg_set_far(ds::panel_bank, res_load(kit::kPanelBank));
    for (uint16_t p : {ds::cursor_buf_old.off, ds::cursor_buf_new.off, ds::cursor_buf_work.off})
      dg_set_far(p, bitmap_alloc2(24, 11));
    dg_set_word(ds::screen_segment, kDisplay);
    for (int i = 0; i < 64000; ++i) host_write8(kDisplay, uint16_t(i), 7);
    host_write16(kScreen, 0, 40), host_write16(kScreen, 2, 200), host_write16(kScreen, 4, 8);
    host_write16(kScreen, 6, kScreen);
    std::memset(M + kScreen * 16 + 8, 0, 64000);
    dg_set_far(ds::screen_bitmap, uint32_t(kScreen) << 16);
    dg_set_word(ds::clip_rect.at(0), 0);
  }
  void TearDown() override {
    native_unplant_all();
    gfix::teardown_game();
  }
  static bool display_is(int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (display(x, y) != v) return false;
    return true;
  }
};

TEST_F(KitBanks, ArrowShapesAndFrameGlyphs) {
  dg_set_word(ds::cursor_show_count, 0), dg_set_word(ds::cursor_mode, 1);
  dg_set_word(ds::cursor_x, 40), dg_set_word(ds::cursor_y, 30);
  cursor_show(0);
  EXPECT_EQ(display(40, 30), 7) << "the shape's transparent corner";
  EXPECT_EQ(display(41, 30), kit::kCursorColour + 1);
  EXPECT_EQ(display(55, 39), kit::kCursorMark);
  cursor_hide();
  dg_set_word(ds::cursor_mode, 2);
  cursor_show(0);
  EXPECT_EQ(display(41, 30), kit::kCursorColour + 2);

  // Style 1 takes entries 4..12, every other style 13..21: glyph g is entry 4 + g or 13 + g.
  ui_frame(1, 1, 3, 3, 0, kScreen, 1);
  EXPECT_EQ(screen(9, 9), kit::kCursorColour + 5) << "the top-left corner";
  EXPECT_EQ(screen(17, 17), kit::kCursorColour + 4) << "the fill";
  EXPECT_EQ(screen(31, 31), kit::kCursorMark) << "the bottom-right corner's mark";
  ui_frame(5, 1, 7, 3, 0, kScreen, 0);
  EXPECT_EQ(screen(41, 9), kit::kCursorColour + 14);
  EXPECT_EQ(screen(49, 17), kit::kCursorColour + 13);
}

// A band of every style on the kit's band pictures (ends from bank 2, tiles from bank 7): each end
// is its own picture and the band stays in its eight rows (an end past the bank's entries would
// read pixels as a header and draw far beyond it).
TEST_F(KitBanks, BandsOfEveryStyle) {
  const uint32_t ends = res_load(kit::kCursorBank), tiles = res_load(7);
  ASSERT_NE(ends, 0u);
  ASSERT_NE(tiles, 0u);
  EXPECT_GE(host_read16(uint16_t(ends >> 16), uint16_t(ends)), kit::kCursorBankEntries);
  dg_set_far(ds::band_end_bank, ends), dg_set_far(ds::band_tile_bank, tiles);
  const auto colour = [](int k) { return k <= 21 ? kit::kCursorColour + k : kit::kBandEndColour + k - 22; };
  for (int style = 0; style <= 4; ++style) {
    SCOPED_TRACE(style);
    std::memset(M + kScreen * 16 + 8, 0, 64000);
    const int y = 20 + 10 * style;
    ui_band_to(2, uint16_t(y), 4, 8, uint16_t(style), 0, kScreen);
    EXPECT_EQ(screen(19, y), colour(3 * style + 21)) << "the left end";
    EXPECT_EQ(screen(49, y), colour(3 * style + 19)) << "the right end";
    EXPECT_NE(screen(30, y + 3), 0) << "a tile";
    for (int r : {y - 1, y + 8})
      for (int x = 0; x < 320; ++x) ASSERT_EQ(screen(x, r), 0) << x << ", " << r;
  }
}

TEST_F(KitBanks, VizarMeterColumns) {
  dg_set_word(ds::current_player, 1);
  dg_set_word(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, vizar_points)), 50);
  ui_draw_vizar_meter();
  EXPECT_TRUE(display_is(129, 171, 151, 172, kit::kMeterLit));
  EXPECT_TRUE(display_is(152, 171, 174, 172, kit::kMeterUnlit));
  EXPECT_TRUE(display_is(128, 171, 128, 172, 7));
  EXPECT_TRUE(display_is(175, 171, 175, 172, 7));
  EXPECT_TRUE(display_is(0, 170, 319, 170, 7));
  EXPECT_TRUE(display_is(0, 173, 319, 173, 7));
}

TEST_F(KitBanks, PanelStripFromPicture9) {
  const uint32_t before = mem_calloc(16, 1);
  mem_free(uint16_t(before), uint16_t(before >> 16));
  panel_restore_strip();
  for (int r = 0; r < 12; ++r) EXPECT_TRUE(display_is(0, 186 + r, 119, 186 + r, kit::panel_back_colour(64 + r))) << r;
  EXPECT_TRUE(display_is(120, 186, 319, 199, 7));
  EXPECT_TRUE(display_is(0, 198, 319, 199, 7));
  EXPECT_TRUE(display_is(0, 0, 319, 185, 7));
  EXPECT_EQ(mem_calloc(16, 1), before) << "the loaded bank is given back";
}

// The title of the film on air (started an hour ago) is fetched from the game's texts under the busy
// cursor and the cache entry given back.
TEST_F(KitBanks, FetchTitlesOfTheFilmOnAir) {
  shapes.clear();
  native_plant(rt::clock_hour.seg, rt::clock_hour.off, clock_hour_two, 1);  // a fixed hour, whatever the hour word says
  scrfix::plant_standin(rt::cursor_shape_push.seg, rt::cursor_shape_push.off, shape_standin);
  dg_set_word(ds::tv_channel, 1);
  dg_set_word(ds::game_minute, 30);
  dg_set_word(uint16_t(ds::day_schedule.at(1) + 2 * 1), 1);
  dg_set_word(uint16_t(ds::day_schedule.at(1) + 2 * 2), 9999);
  dg_set_word(ds::tv_titles_stale, 1);
  ASSERT_EQ(txt_film_cache_find(1), 0);
  tvinfo_fetch_titles();
  EXPECT_EQ(dg_word(ds::tooltip_row), 1);
  EXPECT_EQ(dg_word(ds::tooltip_item), 1);
  EXPECT_EQ(dg_word(ds::tv_titles_stale), 0);
  EXPECT_EQ(shapes, (std::vector<uint16_t>{3, 0}));
  EXPECT_EQ(txt_film_cache_find(1), 0) << "the entry loaded for the copy is freed";
  txt_film_cache_load(0, 1, 0);
  const uint32_t title = movie_title(1);
  ASSERT_NE(title, 0u);
  for (uint16_t i = 0;; ++i) {
    const uint8_t want = host_read8(uint16_t(title >> 16), uint16_t(uint16_t(title) + i));
    ASSERT_EQ(dg_byte(uint16_t(ds::programme_title + i)), want) << i;
    if (want == 0) break;
  }
  EXPECT_NE(dg_byte(ds::programme_title), 0);
}

}  // namespace
