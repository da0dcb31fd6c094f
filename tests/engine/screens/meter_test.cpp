// The Vizar meter: which of its 46 pixel columns are lit for the points, written to the display's
// two rows only; the viewers line blank before the evening and at night, else in millions.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "core/clock.h"
#include "rtl/blit.h"
#include "game/strings.h"
#include "host/hr/hr.h"
#include "screens_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace scrfix;

constexpr uint8_t kLit = 0x8C, kUnlit = 0x8D;
int16_t hour = 0;
uint32_t millions_seen = 0;
uint16_t millions_places = 0;

void clock_hour_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(hour); });
}
// The millions with their places, as "M<value>".
void format_millions_standin() {
  stub_run<"lw", 32>(+[](uint32_t v, uint16_t places) -> uint32_t {
    millions_seen = v, millions_places = places;
    return heap_text("M");
  });
}

struct Meter : Screens {
  static constexpr uint16_t kPanelBank = 0x4800;
  void SetUp() override {
    Screens::SetUp();
    // Entries 12 and 13 of the panel bank: one-pixel columns two rows high, lit and unlit.
    ww(kPanelBank, 0, 13);
    for (int k = 1; k <= 13; ++k) {
      header(kPanelBank, uint16_t(8 * k - 6), 1, 2, uint16_t(0x100 + 16 * k));
      for (int i = 0; i < 16; ++i)
        wb(kPanelBank, uint16_t(0x100 + 16 * k + i), i % 8 == 0 ? uint8_t(k == 12 ? kLit : kUnlit) : 0);
    }
    dg_set_far(ds::panel_bank, far_make(kPanelBank, 0));
    dg_set_word(ds::current_player, 2);
    // Recording stand-ins even where the rules' natives exist: the tests look at what is asked.
    native_plant(rt::clock_hour.seg, rt::clock_hour.off, clock_hour_standin, 1);
    native_plant(rt::format_millions.seg, rt::format_millions.off, format_millions_standin, 1);
  }
  void TearDown() override {
    hr_shutdown();  // a test may have turned the cells on
    Screens::TearDown();
  }
  // The 4x cells on, flat cells for the bank's and the display's pixels (as drawn pictures have).
  static void cells_on() {
    ASSERT_EQ(hr_init(), 1);
    for (int i = 0x100; i < 0x100 + 16 * 14; ++i) hr_fill(lin_addr(kPanelBank, uint16_t(i)), rb(kPanelBank, uint16_t(i)));
    for (int i = 0; i < 64000; ++i) hr_fill(lin_addr(kDisplay, uint16_t(i)), rb(kDisplay, uint16_t(i)));
  }
  static void points(int16_t p) {
    dg_set_word(uint16_t(ds::player_record.at(2) + offsetof(ds::player_rec, vizar_points)), uint16_t(p));
  }
};

TEST_F(Meter, LitColumnsFollowThePoints) {
  struct {
    int16_t points;
    int lit;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {50, 23}, {51, 23}, {52, 24}, {99, 45}, {100, 46}, {150, 46}, {-5, 0}};
  for (const auto& c : cases) {
    points(c.points);
    ui_draw_vizar_meter();
    int lit = 0;
    for (int i = 1; i <= 46; ++i) {
      for (int row : {171, 172}) {
        const uint8_t want = i <= c.lit ? kLit : kUnlit;
        EXPECT_EQ(display(128 + i, row), want) << c.points << " points, pixel " << i << " row " << row;
      }
      lit += display(128 + i, 171) == kLit;
    }
    EXPECT_EQ(lit, c.lit) << c.points;
  }
  EXPECT_EQ(dg_word(ds::clip_rect.at(4)), 80) << "the panel clip";
}

TEST_F(Meter, OnlyTheMetersRowsChange) {
  points(50);
  ui_draw_vizar_meter();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool meter = (y == 171 || y == 172) && x >= 129 && x <= 174;
      if (!meter) {
        ASSERT_EQ(display(x, y), backdrop(x, y)) << x << "," << y;
      }
    }
  for (int i = 0; i < 320 * 200; ++i) ASSERT_EQ(rb(kScreen, uint16_t(8 + i)), 0xEE) << "the screen bitmap";
}

TEST_F(Meter, Charges) {
  points(0);
  const uint64_t t0 = T;
  ui_draw_vizar_meter();
  const uint64_t all = T - t0;
  // Without the loop's own 40 a column the rest is the callees': run them alone.
  const uint64_t t1 = T;
  clip_panel();
  const uint32_t meter = bitmap_alloc(48, 2);
  rtl_vga_get_bitmap_w(off_of(meter), seg_of(meter), 16, 171);
  for (int i = 1; i <= 46; ++i) draw_sprite_to(bank_entry(far_make(kPanelBank, 0), 13), off_of(meter), seg_of(meter), uint16_t(i), 0);
  rtl_vga_put_bitmap_w(off_of(meter), seg_of(meter), 16, 171);
  mem_free(off_of(meter), seg_of(meter));
  EXPECT_EQ(all - (T - t1), 39u + 46 * 40);
}

// With the 4x cells on, the display's meter cells light quarter columns: 51 points light 93 of 184.
TEST_F(Meter, QuarterColumnsReachTheDisplay) {
  cells_on();
  points(51);
  ui_draw_vizar_meter();
  auto sub = [](int i, int row, int s) { return hr_cells[lin_addr(kDisplay, uint16_t(row * 320 + 128 + i))].base[s]; };
  for (int row : {171, 172})
    for (int s = 0; s < 16; ++s) {
      EXPECT_EQ(sub(23, row, s), kLit) << s;
      EXPECT_EQ(sub(24, row, s), s % 4 == 0 ? kLit : kUnlit) << s;
      EXPECT_EQ(sub(25, row, s), kUnlit) << s;
    }
}

TEST_F(Meter, Goldens) {
  cells_on();
  std::vector<uint8_t> rgb, rgb4;
  for (int16_t p : {0, 50, 100}) {
    points(p);
    ui_draw_vizar_meter();
    const std::vector<uint8_t> low = display_rgb(168, 8), high = display_4x_rgb(168, 8);
    rgb.insert(rgb.end(), low.begin(), low.end());
    rgb4.insert(rgb4.end(), high.begin(), high.end());
  }
  expect_golden(rgb, 320, 24, "screens_vizar_meter.png");
  expect_golden(rgb4, 1280, 96, "screens_vizar_meter_4x.png");
}

struct Viewers : Meter {
  void SetUp() override {
    Meter::SetUp();
    strip_bitmaps();
    dg_set_word(uint16_t(ds::hour_audience.at(2) + 2), 0x4567);
    dg_set_word(uint16_t(ds::hour_audience.at(2) + 4), 0x0123);
    millions_seen = 0;
  }
  static int inked() {
    int n = 0;
    for (int x = 0; x < 48; ++x) n += display(152 + x, 149) != 0x33;
    return n;
  }
};

TEST_F(Viewers, BlankOrMillions) {
  struct {
    int16_t hour;
    uint16_t night;
    bool shown;
  } cases[] = {{0, 0, false}, {-1, 0, false}, {3, 1, false}, {1, 0, true}};
  for (const auto& c : cases) {
    hour = c.hour;
    dg_set_word(ds::day_change_flag, c.night);
    millions_seen = 0;
    ui_draw_viewers();
    EXPECT_EQ(inked(), c.shown ? 1 : 0) << c.hour << " " << c.night;
    EXPECT_EQ(millions_seen, c.shown ? 0x01234567u : 0u);
    if (c.shown) {
      EXPECT_EQ(millions_places, 3);
    }
    EXPECT_EQ(display(152, 147), 0x33) << "the strip at row 147";
  }
}

}  // namespace
