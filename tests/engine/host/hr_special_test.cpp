// Quarter-pixel cells of the Vizar meter, the chart's bar tops and the coverage edges of the map.
#include <gtest/gtest.h>

#include <cstring>

#include "../devices/fixture.h"
#include "core/host_mem.h"
#include "host/hr/hr.h"

namespace {

uint32_t far_make(uint16_t seg, uint16_t off) { return uint32_t(seg) << 16 | off; }

constexpr uint16_t kScreenHdr = 0x5000, kMeter = 0x5100, kPanel = 0x5200, kMap = 0x5300, kAtlas = 0x5600,
                   kTile = 0x5500;

struct HrSpecial : ::testing::Test {
  void SetUp() override {
    fresh_machine();
    ASSERT_EQ(hr_init(), 1);
    header(kScreenHdr, 0, 40, 200, 0xA000, 0);
    dg_set_far(ds::screen_bitmap, uint32_t(kScreenHdr) << 16);
  }
  void TearDown() override { hr_shutdown(); }
  static void header(uint16_t seg, uint16_t off, int units, int height, uint16_t pseg, uint16_t poff) {
    ww(seg, off, uint16_t(units)), ww(seg, uint16_t(off + 2), uint16_t(height));
    ww(seg, uint16_t(off + 4), poff), ww(seg, uint16_t(off + 6), pseg);
  }
  // A bank of n one-unit pictures of two rows; entry k (from 1) has rows of colour row0[k], row1[k].
  static void bank(uint16_t seg, int n, const uint8_t* row0, const uint8_t* row1) {
    ww(seg, 0, uint16_t(n));
    for (int k = 1; k <= n; ++k) {
      const uint16_t px = uint16_t(0x200 + 16 * k);
      header(seg, uint16_t(8 * k - 6), 1, 2, seg, px);
      for (int x = 0; x < 8; ++x) wb(seg, uint16_t(px + x), row0[k]), wb(seg, uint16_t(px + 8 + x), row1[k]);
    }
  }
  // A byte drawn with its flat cell.
  static void paint(uint16_t seg, uint16_t off, uint8_t v) {
    wb(seg, off, v);
    hr_fill(lin_addr(seg, off), v);
  }
  static hr_cell& cell(uint16_t seg, uint16_t off) { return hr_cells[lin_addr(seg, off)]; }
  static hr_cell& screen(int x, int y) { return cell(0xA000, uint16_t(y * 320 + x)); }
};

TEST_F(HrSpecial, VizarMeterInQuarterColumns) {
  uint8_t r0[14] = {}, r1[14] = {};
  r0[12] = 20, r1[12] = 21, r0[13] = 22, r1[13] = 23;
  bank(kPanel, 13, r0, r1);
  header(kMeter, 0, 6, 2, kMeter, 8);
  struct Case {
    int16_t points;
    int lit;  // quarter-columns lit
  } cases[] = {{100, 184}, {99, 182}, {1, 1}, {0, 0}, {-3, 0}, {50, 92}};
  for (const Case& c : cases) {
    for (int i = 0; i < 96; ++i) paint(kMeter, uint16_t(8 + i), 5);
    hr_vizar_meter(far_make(kMeter, 0), c.points, far_make(kPanel, 0));
    for (int row = 0; row < 2; ++row)
      for (int k = 0; k < 46; ++k) {
        const hr_cell& m = cell(kMeter, uint16_t(8 + row * 48 + 1 + k));
        for (int s = 0; s < 16; ++s)
          ASSERT_EQ(m.base[s], 4 * k + s % 4 < c.lit ? 20 + row : 22 + row) << c.points << " " << k << " " << s;
        ASSERT_EQ(m.low, 5);
      }
    EXPECT_EQ(cell(kMeter, 8).base[0], 5);  // column 0 is the frame
  }
  // A pixel changed behind the cells' back keeps its stale cell.
  for (int i = 0; i < 96; ++i) paint(kMeter, uint16_t(8 + i), 5);
  wb(kMeter, 8 + 10, 9);
  hr_vizar_meter(far_make(kMeter, 0), 100, far_make(kPanel, 0));
  EXPECT_EQ(cell(kMeter, 8 + 10).base[0], 5);
}

TEST_F(HrSpecial, ChartFraction) {
  struct Case {
    int32_t value;
    int16_t scale, whole;
    int frac;
  } cases[] = {{1000, 0, 0, 0}, {1000, 10, 1, 2}, {5000, 10, 7, 2}, {1000, 10, 0, 3}, {1000, 10, 5, 0},
               {-1000, 10, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(hr_chart_frac(c.value, c.scale, c.whole), c.frac) << c.value;
}

TEST_F(HrSpecial, ChartBarRisesByQuarters) {
  header(kTile, 0, 1, 1, kTile, 8);
  for (int x = 0; x < 8; ++x) wb(kTile, uint16_t(8 + x), x < 2 ? 7 : 0);
  auto draw = [] {
    for (int y = 0; y < 95; ++y)
      for (int x = 16; x < 24; ++x) paint(0xA000, uint16_t(y * 320 + x), y >= 50 && y <= 90 ? 7 : 1);
  };
  draw();
  wb(0xA000, 70 * 320 + 17, 3);  // column 17 changed behind the cells' back
  hr_chart_bar(16, 50, 1, far_make(kTile, 0));
  const hr_cell& above = screen(16, 49);
  for (int s = 0; s < 16; ++s) EXPECT_EQ(above.base[s], s >= 12 ? 7 : 1) << s;  // one quarter row higher
  EXPECT_EQ(above.low, 1);
  EXPECT_EQ(screen(16, 90).base[15], 7);
  EXPECT_EQ(screen(16, 49).base_mask, 0xFFFF);
  EXPECT_EQ(screen(17, 49).base[12], 1);  // the stale column is left alone
  EXPECT_EQ(screen(18, 49).base[12], 1);  // the tile's blank column is left alone
  // Quarter 3: three subpixel rows of row 49 rise; a top of 91 or a quarter of 0 do nothing.
  draw();
  hr_chart_bar(16, 50, 3, far_make(kTile, 0));
  EXPECT_EQ(screen(16, 49).base[0], 1);
  EXPECT_EQ(screen(16, 49).base[4], 7);
  draw();
  hr_chart_bar(16, 91, 2, far_make(kTile, 0));
  hr_chart_bar(16, 50, 0, far_make(kTile, 0));
  EXPECT_EQ(screen(16, 49).base[15], 1);
  EXPECT_EQ(screen(16, 90).base[0], 7);
}

TEST_F(HrSpecial, CoverageEdgesGetDetail) {
  uint8_t r0[19] = {}, r1[19] = {};
  r0[15] = 50, r0[16] = 51, r0[17] = 52, r0[18] = 60;
  bank(kAtlas, 18, r0, r1);
  dg_set_far(ds::map_atlas, uint32_t(kAtlas) << 16);
  for (int i = 0; i < 109 * 42; i += 2) ww(kMap, uint16_t(i), 0x5555);  // density class 1 everywhere
  dg_set_far(ds::population_map, uint32_t(kMap) << 16);
  dg_set_word(ds::population_per_class.at(0), 0), dg_set_word(ds::population_per_class.at(1), 5);  // class 1: population 5
  const uint16_t slot3 = ds::transmitter_slot + 14 * 3;
  dg_set_word(slot3 + 4, 1), dg_set_word(slot3 + 8, 40), dg_set_word(slot3 + 10, 40);  // centre (48, 48)
  auto run = [](int a) {
    for (int i = 0; i < 109; ++i) paint(0xA000, uint16_t((4 + i) * 320 + 48 + a), 50);
    hr_txmap_begin(0);
    hr_txmap_column(a);
  };
  run(54);
  const hr_cell& edge = screen(48 + 54, 4 + 53);
  EXPECT_EQ(edge.base[0], 60);   // (54.125, 53.125) is inside the disc
  EXPECT_EQ(edge.base[15], 50);  // (54.875, 53.875) is not
  EXPECT_EQ(edge.low, 50);
  run(48);
  EXPECT_EQ(screen(48 + 48, 4 + 48).base[0], 50);  // wholly covered: the flat cell stays
  // A player holding the west half gets no detail there.
  dg_set_word(ds::transmitter_slot + 14 + 4, 1);
  run(54);
  EXPECT_EQ(screen(48 + 54, 4 + 53).base[0], 50);
}

}  // namespace
