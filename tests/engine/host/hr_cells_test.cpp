// The cell store: cells carried by copies, made flat by fills, composed by transparent puts, and
// the screen at 4x from them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../devices/fixture.h"
#include "core/ds_map.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "game/seats.h"
#include "host/hr/hr.h"
#include "hr_cell_fixture.h"

namespace {

struct HrCells : ::testing::Test {
  void SetUp() override {
    fresh_machine();
    ASSERT_EQ(hr_init(), 1);
  }
  void TearDown() override { hr_shutdown(); }
  static hr_cell& cell(uint16_t seg, uint16_t off) { return hr_cells[lin_addr(seg, off)]; }
  static hr_cell partial(uint16_t mask, uint8_t col, uint16_t low) { return partial_cell(mask, col, low); }
};

TEST_F(HrCells, FlatCellsAndCopies) {
  struct Case {
    uint8_t v;
    uint16_t mask;
  } cases[] = {{0, 0}, {7, 0xFFFF}, {255, 0xFFFF}};
  for (const Case& c : cases) {
    hr_cell& x = cell(0x2000, 5);
    x.over_valid = 1, x.over_mask = 0x1234, x.over[3] = 9;
    hr_fill(lin_addr(0x2000, 5), c.v);
    EXPECT_EQ(x.low, c.v);
    EXPECT_EQ(x.base_mask, c.mask);
    EXPECT_EQ(x.base[15], c.v);
    EXPECT_EQ(x.over_valid, 0);
    EXPECT_EQ(x.over_mask, 0x1234);  // the overlay is left as it was
    EXPECT_EQ(x.over[3], 9);
  }
  cell(0x2000, 0) = partial(0x00F0, 31, 31);
  hr_copy(lin_addr(0x3000, 7), lin_addr(0x2000, 0));
  EXPECT_EQ(std::memcmp(&cell(0x3000, 7), &cell(0x2000, 0), sizeof(hr_cell)), 0);
  // Offsets wrap inside their segment.
  hr_setmem(0x2000FFFFu, 3, 4);
  EXPECT_EQ(cell(0x2000, 0xFFFF).low, 4);
  EXPECT_EQ(cell(0x2000, 0).low, 4);
  EXPECT_EQ(cell(0x2000, 1).low, 4);
  EXPECT_EQ(cell(0x2000, 2).low, 0);
}

TEST_F(HrCells, NothingHappensWhileOff) {
  hr_shutdown();
  hr_fill(0x20000, 5);  // no store: must not touch it
  hr_tput(0x2000, 0, 0x3000, 0, 5);
  std::vector<uint32_t> out(1280 * 800);
  std::vector<uint8_t> stale(64000);
  EXPECT_EQ(hr_render(out.data(), out.data(), stale.data()), -1);
  ASSERT_EQ(hr_init(), 1);
}

TEST_F(HrCells, TransparentPut) {
  const hr_cell background = partial(0xFFFF, 3, 3);
  const hr_cell flat5 = partial(0xFFFF, 5, 5);
  hr_cell edge = partial(0x0033, 31, 31);  // a smoothed glyph's edge, partly drawn
  hr_cell blank_with_reach = partial(0x0100, 31, 0);  // a blank glyph pixel the outline reaches into
  hr_cell with_overlay = flat5;
  with_overlay.over_valid = 1, with_overlay.over_mask = 0x000F;
  for (int i = 0; i < 16; ++i) with_overlay.over[i] = 40;
  enum Want { WHOLE, COMPOSED, UNTOUCHED };
  struct Case {
    const char* name;
    hr_cell src;
    uint8_t v;
    uint8_t dst_byte;  // the destination's byte before the write
    Want want;
    uint16_t low, mask;  // expected low value and base mask
  } cases[] = {
      {"opaque source pixel", flat5, 5, 3, WHOLE, 5, 0xFFFF},
      {"blank source pixel", partial(0, 0, 0), 0, 3, UNTOUCHED, 3, 0xFFFF},
      {"glyph edge", edge, 31, 3, COMPOSED, 31, 0xFFFF},
      {"outline into a blank pixel", blank_with_reach, 0, 3, COMPOSED, 3, 0xFFFF},
      {"stale source, pixel drawn", partial(0xFFFF, 9, 8), 9, 3, WHOLE, 8, 0xFFFF},
      {"stale source, blank pixel", partial(0xFFFF, 9, 8), 0, 3, UNTOUCHED, 3, 0xFFFF},
      {"partial overlay", with_overlay, 5, 3, COMPOSED, 5, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cell(0x2000, 0) = c.src;
    cell(0x3000, 0) = background;
    M[lin_addr(0x3000, 0)] = c.dst_byte;
    hr_tput(0x2000, 0, 0x3000, 0, c.v);
    const hr_cell& d = cell(0x3000, 0);
    EXPECT_EQ(d.low, c.low);
    EXPECT_EQ(d.base_mask, c.mask);
    switch (c.want) {
      case WHOLE: EXPECT_EQ(std::memcmp(&d, &c.src, sizeof d), 0); break;
      case UNTOUCHED: EXPECT_EQ(std::memcmp(&d, &background, sizeof d), 0); break;
      case COMPOSED:
        for (int i = 0; i < 16; ++i)
          EXPECT_EQ(d.base[i], c.src.base_mask >> i & 1 ? c.src.base[i] : 3) << i;
        break;
    }
  }
  // Composing a source overlay over a cell without one keeps the cell's base under it.
  cell(0x2000, 0) = with_overlay;
  cell(0x3000, 0) = background;
  hr_tput(0x2000, 0, 0x3000, 0, 5);
  const hr_cell& d = cell(0x3000, 0);
  EXPECT_EQ(d.over_valid, 1);
  EXPECT_EQ(d.over_mask, 0xFFFF);
  EXPECT_EQ(d.over[0], 40);
  EXPECT_EQ(d.over[4], 3);
}

TEST_F(HrCells, ComposingOntoAStaleCellStartsFromItsByte) {
  cell(0x2000, 0) = partial(0x0001, 31, 31);
  cell(0x3000, 0) = partial(0xFFFF, 3, 3);
  M[lin_addr(0x3000, 0)] = 6;  // written by something that carries no cell
  hr_tput(0x2000, 0, 0x3000, 0, 31);
  const hr_cell& d = cell(0x3000, 0);
  EXPECT_EQ(d.base[0], 31);
  EXPECT_EQ(d.base[1], 6);
  EXPECT_EQ(d.low, 31);
}

TEST_F(HrCells, RecolouredGlyphPut) {
  struct Case {
    uint16_t mask;
    uint8_t v, k;
    uint16_t low;
    uint8_t drawn;  // colour of subpixel 0 afterwards
  } cases[] = {
      {0xFFFF, 31, 12, 12, 12},  // whole glyph pixel recoloured
      {0x0001, 31, 12, 12, 12},  // edge composed in the new colour
      {0x0001, 31, 0, 31, 31},   // colour 0 keeps the glyph's own
      {0x0000, 0, 12, 3, 3},     // nothing drawn: background stays
  };
  for (const Case& c : cases) {
    cell(0x2000, 0) = partial(c.mask, 31, c.v);
    cell(0x3000, 0) = partial(0xFFFF, 3, 3);
    M[lin_addr(0x3000, 0)] = 3;
    hr_glyph_px(0x2000, 0, 0x3000, 0, c.v, c.k);
    EXPECT_EQ(cell(0x3000, 0).low, c.low) << c.mask;
    EXPECT_EQ(cell(0x3000, 0).base[0], c.drawn) << c.mask;
  }
  // A glyph cell made for another byte: the pixel becomes flat in the colour.
  cell(0x2000, 0) = partial(0x0001, 31, 7);
  hr_glyph_px(0x2000, 0, 0x3000, 0, 31, 12);
  EXPECT_EQ(cell(0x3000, 0).base_mask, 0xFFFF);
  EXPECT_EQ(cell(0x3000, 0).base[9], 12);
}

TEST_F(HrCells, ScreenAt4xAndStalePixels) {
  uint32_t pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
  std::vector<uint32_t> out(1280 * 800, 0xDEADBEEF);
  std::vector<uint8_t> stale(64000, 9);
  // Pixel (10, 2): a drawn edge; pixel (11, 2): changed behind the cells' back; the rest black.
  const uint16_t p = 2 * 320 + 10;
  cell(0xA000, p) = partial(0x8421, 31, 31);
  M[0xA0000 + p] = 31;
  hr_stale(0xA0000 + p + 1);  // a decoder's byte: stale even though it is 0
  EXPECT_EQ(hr_render(out.data(), pal, stale.data()), 1);
  EXPECT_EQ(stale[p], 0);
  EXPECT_EQ(stale[p + 1], 1);
  EXPECT_EQ(stale[0], 0);
  const size_t o = size_t(8) * 1280 + 40;
  EXPECT_EQ(out[o], pal[31]);             // subpixel (0, 0)
  EXPECT_EQ(out[o + 1], pal[0]);          // (0, 1): not drawn, index 0 through the palette
  EXPECT_EQ(out[o + 1280 + 1], pal[31]);  // (1, 1)
  EXPECT_EQ(out[o + 4], 0xDEADBEEFu);     // the stale pixel's block is left to the filter
  EXPECT_EQ(out[0], pal[0]);
}

TEST_F(HrCells, SavesRestoresAndHostCopies) {
  hr_org = static_cast<uint64_t*>(std::calloc(HR_CELL_COUNT, 8));
  for (int i = 0; i < 4; ++i) {
    cell(0x2000, uint16_t(i)) = partial(0x00FF, uint8_t(i + 1), uint8_t(i + 1));
    hr_org[lin_addr(0x2000, uint16_t(i))] = 77;
  }
  hr_cell* buf = nullptr;
  hr_save(&buf, 3, 0x2000, 0, 4);  // capacity 3: the fourth is not kept
  ASSERT_NE(buf, nullptr);
  hr_restore(buf, 0x2100, 0, 3);
  EXPECT_EQ(cell(0x2100, 2).low, 3);
  EXPECT_EQ(hr_org[lin_addr(0x2100, 2)], 0u);
  std::free(buf);
  // A far memory copy from the data segment's host copy into M carries cells and tags.
  hr_cells[DGROUP_LIN + 10] = partial(0xFFFF, 8, 8);
  hr_org[DGROUP_LIN + 10] = 55;
  uint8_t outside[4];
  hr_memcpy(M + 0x50000, g_dgroup + 10, 1);
  hr_memcpy(M + 0x50001, outside, 1);  // resolves nowhere: skipped
  EXPECT_EQ(hr_cells[0x50000].low, 8);
  EXPECT_EQ(hr_org[0x50000], 55u);
  EXPECT_EQ(hr_cells[0x50001].low, 0);
}

TEST_F(HrCells, SeatsCarryTheirScreenCells) {
  // The seats' buffers as the seats name them: the screen bitmap's block of 16 bytes at 0x60000
  // (its heap head, size and used bit, in front), the other buffers not allocated.
  seats_install();
  dg_set_far(ds::screen_bitmap, far_make(0x6000, 0));
  for (int i = 0; i < 4; ++i) M[0x60000 - 8 + i] = uint8_t(((16u + 8u) | 1u) >> 8 * i);
  hr_fill(0xA0000 + 5, 9);
  hr_fill(0x60000 + 3, 4);
  hr_seat_save(1);
  hr_fill(0xA0000 + 5, 1);
  hr_fill(0x60000 + 3, 1);
  hr_seat_load(1);
  EXPECT_EQ(hr_cells[0xA0000 + 5].low, 9);
  EXPECT_EQ(hr_cells[0x60000 + 3].low, 4);
  hr_seat_load(2);  // never saved: nothing comes back
  EXPECT_EQ(hr_cells[0xA0000 + 5].low, 9);
}

}  // namespace
