// Picture banks get their cells when they are unpacked: the test game's font with its smoothed 4x
// glyphs, half-thickness lines, and flat cells for everything else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../rtl/runtime_fixture.h"
#include "huffbank.h"
#include "host/hr/hr.h"
#include "hr_cell_fixture.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"

namespace {

constexpr uint16_t kHeap = 0x7000, kData = 0x3000, kBank = 0x6000;  // clear of the data segment

struct HrBanks : ::testing::Test {
  void SetUp() override {
    runtime_machine();
    // The banks' blocks come from the game's heap, as the start installs it.
    rtl_heap_install();
    heap_as_started(kHeap, far_make(0x9000, 0));
    ASSERT_EQ(hr_init(), 1);
  }
  void TearDown() override {
    hr_shutdown();
    unsetenv("HR_RULES");
  }
  // The resource's packed bank read to kData and unpacked through the game's routine.
  uint32_t unpack(uint16_t res, const kit::Bytes& packed) {
    std::memcpy(M + lin_addr(kData, 0), packed.data(), packed.size());
    hr_res_read(res, M + lin_addr(kData, 0));
    huff_unpack_bank_alloc(far_make(kData, 0));
    return dg_far(ds::huff_bank);
  }
  uint32_t bank(const std::vector<kit::Pic>& pics) { return bank_in_memory(kBank, pics); }
  static hr_cell& pic_cell(uint32_t b, int i, int x, int y) { return bank_pic_cell(b, i, x, y); }
  static bool flat(const hr_cell& c, uint8_t v) {
    for (uint8_t b : c.base)
      if (b != v) return false;
    return c.low == v && c.base_mask == (v ? 0xFFFF : 0);
  }
};

TEST_F(HrBanks, TheTestGamesFontGetsSmoothGlyphs) {
  const std::vector<kit::Pic> glyphs = kit::test_font_glyphs();
  const uint32_t b = unpack(kit::kFontBank, kit::encode_bank(glyphs));
  ASSERT_NE(b, 0u);
  EXPECT_EQ(cur_res, kit::kFontBank);
  ASSERT_NE(hr_glyph_record(kit::kFontBank, 0), nullptr);
  int reach = 0;  // blank pixels the smooth outline reaches into
  for (size_t i = 0; i < glyphs.size(); ++i)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const hr_cell& c = pic_cell(b, int(i), x, y);
        const uint8_t v = glyphs[i].at(x, y);
        ASSERT_EQ(c.low, v);
        for (int s = 0; s < 16; ++s) {
          ASSERT_EQ(c.base_mask >> s & 1, c.base[s] != 0);
          if (c.base[s]) {
            ASSERT_EQ(c.base[s], kit::kInk);
          }
        }
        if (v == 0 && c.base_mask) ++reach;
        if (v && c.base_mask != 0xFFFF) ++reach;
      }
  EXPECT_GT(reach, 0);
  // The last picture is solid ink: every cell fully drawn.
  EXPECT_EQ(pic_cell(b, int(glyphs.size()) - 1, 3, 3).base_mask, 0xFFFF);

  // Blitted transparently over a background the glyph keeps its outline and the background the rest.
  const uint16_t bg = 0x7000;
  int shown = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint16_t d = uint16_t(y * 320 + x);
      wb(bg, d, 3);
      hr_fill(lin_addr(bg, d), 3);
      const hr_cell& src = pic_cell(b, 2, x, y);
      const uint16_t e = uint16_t(off_of(b) + 2 + 8 * 2);
      const uint16_t so = uint16_t(rw(seg_of(b), uint16_t(e + 4)) + y * 8 + x);
      const uint8_t v = rb(seg_of(b), so);
      hr_tput(seg_of(b), so, bg, d, v);
      if (v) wb(bg, d, v);
      const hr_cell& c = hr_cells[lin_addr(bg, d)];
      ASSERT_EQ(c.low, v ? v : 3);
      for (int s = 0; s < 16; ++s) ASSERT_EQ(c.base[s], src.base_mask >> s & 1 ? kit::kInk : 3);
      shown += v == 0 && src.base_mask;
    }
  EXPECT_GT(shown, 0);
}

TEST_F(HrBanks, RulesChooseTheCells) {
  kit::Pic glyph{8, 8, kit::Bytes(64, 0)};
  glyph.pix[9] = 31, glyph.pix[18] = 31;  // a diagonal: the smoothing joins it
  kit::Pic wide{16, 8, kit::Bytes(128, 31)};
  kit::Pic row{6, 1, {0, 4, 4, 4, 4, 0}};
  kit::Pic vline{8, 3, kit::Bytes(24, 0)};
  vline.pix[0] = vline.pix[8] = vline.pix[16] = 9;
  kit::Pic not_line = vline;
  not_line.pix[10] = 9;
  auto pics = [](std::initializer_list<std::pair<int, kit::Pic>> at) {
    std::vector<kit::Pic> v(100, kit::Pic{8, 1, kit::Bytes(8, 0)});
    for (auto& [i, p] : at) v[size_t(i)] = p;
    return v;
  };
  struct Case {
    const char* name;
    uint16_t res;
    std::vector<kit::Pic> bank;
    int pic, x, y;
    uint16_t mask;  // expected base mask of that pixel's cell (flat: its value's mask)
    bool is_flat;
  } cases[] = {
      {"glyph", 3, pics({{5, glyph}}), 5, 1, 1, 0, false},
      {"glyph wider than one unit", 3, pics({{5, wide}}), 5, 1, 1, 0xFFFF, true},
      {"glyph not in the font's list", 3, pics({{98, glyph}}), 98, 1, 1, 0xFFFF, true},
      {"one-row line", 175, pics({{19, row}}), 19, 2, 0, 0x0FF0, false},
      {"vertical line", 175, pics({{19, vline}}), 19, 0, 1, 0x6666, false},
      {"line with other content", 175, pics({{19, not_line}}), 19, 0, 1, 0xFFFF, true},
      {"line rule elsewhere", 175, pics({{20, row}}), 20, 2, 0, 0xFFFF, true},
      {"resource not in the table", 999, pics({{5, glyph}}), 5, 1, 1, 0xFFFF, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t b = bank(c.bank);
    hr_bank_redo(c.res, b);
    const hr_cell& cell = pic_cell(b, c.pic, c.x, c.y);
    const uint8_t v = c.bank[size_t(c.pic)].at(c.x, c.y);
    if (c.is_flat) {
      EXPECT_TRUE(flat(cell, v));
    } else if (c.mask) {
      EXPECT_EQ(cell.base_mask, c.mask);
      EXPECT_EQ(cell.low, v);
      for (int s = 0; s < 16; ++s) EXPECT_EQ(cell.base[s], c.mask >> s & 1 ? v : 0);
    } else {
      // The diagonal's blank neighbour (2, 1) gets part of the smooth joint, (1, 1) stays partly blank.
      EXPECT_NE(cell.base_mask, 0xFFFF);
      EXPECT_NE(cell.base_mask, 0);
      EXPECT_EQ(cell.low, 31);
    }
    EXPECT_EQ(cell.over_valid, 0);
  }
}

TEST_F(HrBanks, NearestMakesEveryPictureFlat) {
  hr_shutdown();
  setenv("HR_RULES", "nearest", 1);
  ASSERT_EQ(hr_init(), 1);
  const std::vector<kit::Pic> glyphs = kit::test_font_glyphs();
  const uint32_t b = unpack(kit::kFontBank, kit::encode_bank(glyphs));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_TRUE(flat(pic_cell(b, 0, x, y), glyphs[0].at(x, y)));
  EXPECT_EQ(hr_glyph_record(kit::kFontBank, 0), nullptr);
}

TEST_F(HrBanks, DecodedBytesAreStaleUntilRedrawn) {
  hr_fill(0xA0005, 0);
  rtl_put_decoded(0xA000, 5, 0);  // the decoders' byte write reaches the cells through the hook
  EXPECT_EQ(hr_cells[0xA0005].low, 256);
  hr_shutdown();
  rtl_put_decoded(0xA000, 5, 0);  // and nothing while the renderer is off
  EXPECT_EQ(rtl_hr_stale, nullptr);
}

}  // namespace
