// Bitmaps and blits: the pixels each native moves, what it costs and leaves in AX, the cell rules
// and AI-picture calls it makes, and the places its bytes go (screen, planar window, the data
// segment's host copy, host regions, segment wraps).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/machine.h"
#include "core/vga.h"
#include "host/hr/hr.h"
#include "../host/hr_cell_fixture.h"
#include "host/pixels.h"
#include "kit.h"
#include "rtl/blit.h"

namespace {

constexpr uint16_t kSrc = 0x2000, kDst = 0x2800, kRec = 0x1000, kScr = 0xA000;

// A bitmap at seg:0000 with its pixels right behind the header; pixel(x, y) gives the bytes.
void bitmap(uint16_t seg, uint16_t units, uint16_t h, const std::function<uint8_t(int, int)>& pixel,
            uint16_t height_word = 0) {
  ww(seg, 0, units);
  ww(seg, 2, height_word ? height_word : h);
  ww(seg, 4, 8);
  ww(seg, 6, seg);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < units * 8; ++x) wb(seg, uint16_t(8 + y * units * 8 + x), pixel(x, y));
}
uint8_t pattern(int x, int y) { return uint8_t(1 + x + 40 * y); }
// Transparent pattern: every fourth pixel is 0, so each aligned 8-pixel step writes 6.
uint8_t holes(int x, int y) { return x % 4 == 0 ? 0 : uint8_t(0x20 + 16 * y + x); }

uint32_t record(std::initializer_list<uint16_t> words) {
  uint16_t off = 0;
  for (uint16_t w : words) ww(kRec, off, w), off = uint16_t(off + 2);
  return far_make(kRec, 0);
}

// A rectangle of pixels: segment, offset of pixel (0, 0), row stride, and a corner.
struct Area {
  uint16_t seg, base, stride;
  int x, y;
  uint32_t at(int dx, int dy) const { return lin_addr(seg, uint16_t(base + (y + dy) * stride + x + dx)); }
};

struct Blit : ::testing::Test {
  void SetUp() override {
    machine_init();
    state_drop();
    vga_planar = 0;
    T = 0;
    dg_set_word(ds::screen_segment, kScr);
    rtl_pixels_install();
  }
  void TearDown() override {
    vga_planar = 0;
    state_drop();
  }
};

// Every byte of the destination's neighbourhood is as before, but the copied rectangle, which
// holds the source's bytes (all of them, or the non-zero ones over the old background).
void expect_copied(const std::vector<uint8_t>& before, uint32_t from, const Area& src, const Area& dst, int w, int h,
                   bool transparent) {
  std::vector<uint8_t> want = before;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = M[src.at(x, y)];
      if (!transparent || v) want[dst.at(x, y) - from] = v;
    }
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(M[from + i], want[i]) << "byte " << std::hex << from + i;
}

TEST_F(Blit, CopiesMoveTheirRectanglesAtTheirCosts) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::function<void()> run;
    Area src, dst;
    int w, h;
    bool transparent;
    uint64_t cost;
    uint16_t ax;
  };
  auto screen_pattern = [] {
    for (int i = 0; i < 64000; ++i) M[0xA0000 + i] = uint8_t(i * 7 + i / 320);
  };
  const std::vector<Case> cases = {
      {"bitmap to screen", [] { bitmap(kSrc, 2, 3, pattern); },
       [] { rtl_vga_put_bitmap_w(0, kSrc, 1, 2); },
       {kSrc, 8, 16, 0, 0}, {kScr, 0, 320, 8, 2}, 16, 3, false, 40 + 3 * (8 + 5) + 10, 0},
      {"screen to bitmap", [&] { screen_pattern(), bitmap(kSrc, 2, 3, pattern); },
       [] { rtl_vga_get_bitmap_w(0, kSrc, 2, 1); },
       {kScr, 0, 320, 16, 1}, {kSrc, 8, 16, 0, 0}, 16, 3, false, 40 + 3 * (8 + 5) + 10, 0},
      {"rectangle to screen", [] { bitmap(kSrc, 4, 5, pattern); },
       [] { rtl_vga_put_rect(record({0, kSrc, 1, 2, 2, 3, 3, 4})); },
       {kSrc, 8, 32, 8, 2}, {kScr, 0, 320, 24, 4}, 16, 3, false, 58 + 3 * (8 + 6) + 10, 320 - 16},
      {"bitmap into bitmap", [] { bitmap(kSrc, 1, 2, pattern), bitmap(kDst, 3, 4, [](int, int) { return 0x55; }); },
       [] { rtl_bitmap_put(record({0, kSrc, 0, kDst, 1, 1})); },
       {kSrc, 8, 8, 0, 0}, {kDst, 8, 24, 8, 1}, 8, 2, false, 43 + 2 * (4 + 5) + 9, 0},
      {"opaque aligned", [] { bitmap(kSrc, 4, 5, pattern), bitmap(kDst, 3, 4, [](int, int) { return 0x55; }); },
       [] { rtl_blit_opaque_aligned(record({0, kSrc, 2, 1, 1, 3, 0, kDst, 2, 0})); },
       {kSrc, 8, 32, 16, 1}, {kDst, 8, 24, 16, 0}, 8, 3, false, 64 + 3 * (4 + 6) + 10, 24 - 8},
      // Nothing is clipped: a row that runs past the destination's right edge goes on into the
      // start of the next row.
      {"opaque aligned past the right edge",
       [] { bitmap(kSrc, 2, 2, pattern), bitmap(kDst, 3, 4, [](int, int) { return 0x55; }); },
       [] { rtl_blit_opaque_aligned(record({0, kSrc, 0, 0, 2, 2, 0, kDst, 2, 1})); },
       {kSrc, 8, 16, 0, 0}, {kDst, 8, 24, 16, 1}, 16, 2, false, 64 + 2 * (8 + 6) + 10, 24 - 16},
      // Shifted: the rectangle reaches the source's right edge, so exactly 8w pixels go, at dx*8 + s.
      {"opaque shifted to the right edge",
       [] { bitmap(kSrc, 2, 3, pattern), bitmap(kDst, 4, 4, [](int, int) { return 0x55; }); },
       [] { rtl_blit_opaque_shifted(record({0, kSrc, 3, 0, 1, 2, 2, 0, kDst, 1, 1})); },
       {kSrc, 8, 16, 0, 1}, {kDst, 8, 32, 11, 1}, 16, 2, false, 59 + 12 + 1 + 2 * (8 + 6) + 10, 16},
      // Not to the edge: 8w - s + 8 = 13 pixels, odd, so 12 bytes a row.
      {"opaque shifted, odd count",
       [] { bitmap(kSrc, 4, 3, pattern), bitmap(kDst, 4, 2, [](int, int) { return 0x55; }); },
       [] { rtl_blit_opaque_shifted(record({0, kSrc, 3, 0, 0, 1, 1, 0, kDst, 0, 1})); },
       {kSrc, 8, 32, 0, 0}, {kDst, 8, 32, 3, 1}, 12, 1, false, 61 + 12 + 1 + (6 + 6) + 10, 0},
      // sx AND 31 not 0: from dx*8, with the s pixels left of the rectangle; AX = s.
      {"opaque shifted, widened left",
       [] { bitmap(kSrc, 4, 2, pattern), bitmap(kDst, 4, 2, [](int, int) { return 0x55; }); },
       [] { rtl_blit_opaque_shifted(record({0, kSrc, 2, 1, 0, 1, 1, 0, kDst, 1, 0})); },
       {kSrc, 8, 32, 6, 0}, {kDst, 8, 32, 8, 0}, 16, 1, false, 61 + 12 + 6 + 1 + (8 + 6) + 10, 2},
      {"transparent aligned",
       [] { bitmap(kSrc, 2, 2, holes), bitmap(kDst, 3, 3, [](int, int) { return 0x55; }); },
       [] { rtl_blit_transparent_aligned(record({0, kSrc, 0, 0, 2, 2, 0, kDst, 1, 1})); },
       {kSrc, 8, 16, 0, 0}, {kDst, 8, 24, 8, 1}, 16, 2, true, 67 + (1 + 2 * (6 + 29) + 4) + (1 + 2 * (6 + 29) + 14),
       0x3F3E},
      {"transparent shifted to the right edge",
       [] { bitmap(kSrc, 2, 2, holes), bitmap(kDst, 4, 2, [](int, int) { return 0x55; }); },
       [] { rtl_blit_transparent_shifted(record({0, kSrc, 3, 0, 1, 2, 1, 0, kDst, 1, 0})); },
       {kSrc, 8, 16, 0, 1}, {kDst, 8, 32, 11, 0}, 16, 1, true, 59 + 12 + 3 + (1 + 2 * (6 + 29) + 14), 0x3F3E},
      {"transparent shifted, widened left",
       [] { bitmap(kSrc, 4, 1, holes), bitmap(kDst, 4, 1, [](int, int) { return 0x55; }); },
       [] { rtl_blit_transparent_shifted(record({0, kSrc, 2, 1, 0, 1, 1, 0, kDst, 1, 0})); },
       {kSrc, 8, 32, 6, 0}, {kDst, 8, 32, 8, 0}, 16, 1, true, 61 + 12 + 6 + 3 + (1 + 2 * (6 + 29) + 14), 0x3500},
      {"sprite", [] { bitmap(kSrc, 1, 2, holes), bitmap(kDst, 3, 3, [](int, int) { return 0x55; }); },
       [] { rtl_sprite_put(record({0, kSrc, 2, 0, kDst, 1, 1})); },
       {kSrc, 8, 8, 0, 0}, {kDst, 8, 24, 10, 1}, 8, 2, true, 48 + (1 + 35 + 3) + (1 + 35 + 13), 0x3736},
      // A glyph's rows are the low byte of its height: 0x0108 is 8 rows.
      {"glyph", [] { bitmap(kSrc, 1, 8, holes, 0x0108), bitmap(kDst, 3, 10, [](int, int) { return 0x55; }); },
       [] { rtl_glyph_put(record({0, kSrc, 1, 0, kDst, 0, 1})); },
       {kSrc, 8, 8, 0, 0}, {kDst, 8, 24, 1, 1}, 8, 8, true, 42 + 8 * (6 + 31) + 10, 0x9796},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.setup();
    const uint32_t from = lin_addr(c.dst.seg, 0);
    std::vector<uint8_t> before(M + from, M + from + 0x4000);
    R.AX = 0xAAAA, R.BX = 0xBBBB, R.DX = 0xDDDD;
    const uint64_t t0 = T;
    c.run();
    EXPECT_EQ(T - t0, c.cost);
    EXPECT_EQ(R.AX, c.ax);
    EXPECT_EQ(R.BX, 0xBBBB);
    EXPECT_EQ(R.DX, 0xDDDD);
    expect_copied(before, from, c.src, c.dst, c.w, c.h, c.transparent);
  }
}

TEST_F(Blit, FillsWriteTheColourAndStillCostAndAdvanceForAZeroWidth) {
  struct Case {
    const char* name;
    uint16_t x, y, w, h;
    int filled_w;  // pixels a row
    uint64_t cost;
  };
  const std::vector<Case> cases = {
      {"two units", 1, 1, 2, 2, 16, 35 + 2 * (8 + 5) + 8},
      {"zero width", 1, 1, 0, 3, 0, 35 + 3 * 5 + 8},
      {"width taken modulo 8192", 0, 2, 8193, 1, 8, 35 + (4 + 5) + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    bitmap(kSrc, 3, 4, pattern);
    std::vector<uint8_t> want(M + lin_addr(kSrc, 0), M + lin_addr(kSrc, 0x100));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.filled_w; ++x) want[8 + (c.y + y) * 24 + c.x * 8 + x] = 0x09;
    uint64_t t0 = T;
    rtl_bitmap_fill_w(0, kSrc, c.x, c.y, c.w, c.h, 0x3409);
    EXPECT_EQ(T - t0, c.cost);
    EXPECT_EQ(R.AX, 0x0909);
    EXPECT_EQ(std::vector<uint8_t>(M + lin_addr(kSrc, 0), M + lin_addr(kSrc, 0x100)), want);
  }
}

// What each blit tells the AI-picture bookkeeping, seen in the sprite map it keeps (HR_KIMAP):
// every byte of the two bitmaps' segments and of the screen carries an origin tag of its own (its
// segment and offset), so the map's "under" lines pair each source pixel the blit announced with
// the destination pixel it goes over.
constexpr uint16_t kTagged[] = {kSrc, kDst, kScr};
constexpr uint16_t kTaggedBytes = 0x800;

struct BlitMap : Blit {
  kit::TempDir dir{"blit_map"};
  void TearDown() override {
    hr_shutdown();
    Blit::TearDown();
  }
  // The renderer on, with the sprite map, and the tags in place.
  void map_begin() {
    setenv("HR_KIMAP", (dir.path / "map.txt").c_str(), 1);
    ASSERT_EQ(hr_init(), 1);
    unsetenv("HR_KIMAP");
    ASSERT_NE(hr_org, nullptr);
    for (uint64_t k = 0; k < std::size(kTagged); ++k)
      for (uint16_t off = 0; off < kTaggedBytes; ++off)
        hr_org[lin_addr(kTagged[k], off)] = (1 + 8 * k + off / 256) << 32 | uint64_t(off & 255) << 16;
  }
  // The renderer's end writes the map: its source-over-destination pixel pairs, "seg:off>seg:off".
  std::set<std::string> map_end() {
    hr_shutdown();
    const kit::Bytes b = kit::read_file(dir.path / "map.txt");
    std::istringstream map(std::string(b.begin(), b.end()));
    std::set<std::string> pairs;
    for (std::string line; std::getline(map, line);) {
      unsigned r1, p1, r2, p2;
      if (std::sscanf(line.c_str(), "under %u %u %u %u", &r1, &p1, &r2, &p2) != 4) continue;
      pairs.insert(at(kTagged[r1 / 8], (r1 % 8) * 256 + p1) + ">" + at(kTagged[r2 / 8], (r2 % 8) * 256 + p2));
    }
    return pairs;
  }
  static std::string at(uint16_t seg, unsigned off) {
    char b[16];
    std::snprintf(b, sizeof b, "%X:%X", seg, off);
    return b;
  }
  // The pairs a blit of "sseg:soff sstride width rows dseg:doff dstride transparent" draws: each
  // row's pixels, the source's 0 pixels left out of a transparent one.
  static std::set<std::string> pairs_of(const std::string& told) {
    unsigned ss, so, sst, w, rows, ds, dof, dst, tr;
    EXPECT_EQ(std::sscanf(told.c_str(), "%X:%X %u %u %u %X:%X %u %u", &ss, &so, &sst, &w, &rows, &ds, &dof, &dst, &tr), 9)
        << told;
    std::set<std::string> pairs;
    for (unsigned i = 0; i < rows; ++i)
      for (unsigned j = 0; j < w; ++j)
        if (!tr || rb(uint16_t(ss), uint16_t(so + i * sst + j)))
          pairs.insert(at(uint16_t(ss), uint16_t(so + i * sst + j)) + ">" + at(uint16_t(ds), uint16_t(dof + i * dst + j)));
    return pairs;
  }
};

TEST_F(BlitMap, DrawsAreAnnouncedWithTheirStridesAndWidths) {
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* told;  // null: the blit tells nothing
  };
  const std::vector<Case> cases = {
      {"bitmap to screen: the 8-aligned destination", [] { rtl_vga_put_bitmap_w(0, kSrc, 1, 2); },
       "2000:8 16 16 3 A000:288 320 0"},
      {"screen to bitmap: none", [] { rtl_vga_get_bitmap_w(0, kSrc, 1, 2); }, nullptr},
      {"rectangle", [] { rtl_vga_put_rect(record({0, kSrc, 1, 1, 1, 2, 2, 0})); }, "2000:20 16 8 2 A000:10 320 0"},
      {"bitmap into bitmap", [] { rtl_bitmap_put(record({0, kSrc, 0, kDst, 1, 1})); }, "2000:8 16 16 3 2800:20 16 0"},
      {"opaque aligned", [] { rtl_blit_opaque_aligned(record({0, kSrc, 1, 1, 1, 2, 0, kDst, 0, 0})); },
       "2000:20 16 8 2 2800:8 16 0"},
      {"transparent aligned", [] { rtl_blit_transparent_aligned(record({0, kSrc, 0, 0, 1, 2, 0, kDst, 0, 0})); },
       "2000:8 16 8 2 2800:8 16 1"},
      {"opaque shifted: the count AND FFFE", [] { rtl_blit_opaque_shifted(record({0, kSrc, 3, 0, 0, 1, 2, 0, kDst, 0, 0})); },
       "2000:8 16 12 2 2800:B 16 0"},
      {"transparent shifted: the count AND FFF8",
       [] { rtl_blit_transparent_shifted(record({0, kSrc, 3, 0, 0, 1, 2, 0, kDst, 0, 0})); },
       "2000:8 16 8 2 2800:B 16 1"},
      {"sprite", [] { rtl_sprite_put(record({0, kSrc, 2, 0, kDst, 0, 0})); }, "2000:8 16 16 3 2800:A 16 1"},
      {"glyph: none", [] { rtl_glyph_put(record({0, kSrc, 0, 0, kDst, 0, 0})); }, nullptr},
      {"fill: none", [] { rtl_bitmap_fill_w(0, kDst, 0, 1, 1, 1, 7); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Every fourth source pixel is 0: a transparent blit leaves those out.
    bitmap(kSrc, 2, 3, holes);
    bitmap(kDst, 2, 3, pattern);
    map_begin();
    const std::set<std::string> want = c.told ? pairs_of(c.told) : std::set<std::string>{};
    c.run();
    EXPECT_EQ(map_end(), want);
  }
}

struct BlitCells : Blit {
  void SetUp() override {
    Blit::SetUp();
    ASSERT_EQ(hr_init(), 1);
  }
  void TearDown() override {
    hr_shutdown();
    Blit::TearDown();
  }
  static hr_cell& cell(uint16_t seg, uint16_t off) { return hr_cells[lin_addr(seg, off)]; }
  static hr_cell partial(uint16_t mask, uint8_t col, uint16_t low) { return partial_cell(mask, col, low); }
};

TEST_F(BlitCells, CopiesCarryCellsFillsMakeThemFlatTransparentPutsCompose) {
  // Source: 1 unit by 2 rows, each byte with a cell of its own (a different subpixel drawn).
  bitmap(kSrc, 1, 2, pattern);
  for (int i = 0; i < 16; ++i) cell(kSrc, uint16_t(8 + i)) = partial(uint16_t(1u << i), pattern(i % 8, i / 8), pattern(i % 8, i / 8));
  const uint64_t t0 = T;
  rtl_vga_put_rect(record({0, kSrc, 0, 0, 1, 2, 2, 3}));
  EXPECT_EQ(T - t0, 58u + 2 * (4 + 6) + 10) << "the same cost with the renderer on";
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(std::memcmp(&cell(kScr, uint16_t((3 + y) * 320 + 16 + x)), &cell(kSrc, uint16_t(8 + 8 * y + x)),
                            sizeof(hr_cell)), 0)
          << x << "," << y;

  // A fill: flat cells of the colour.
  cell(kScr, 3 * 320 + 16).over_valid = 1;
  bitmap(kDst, 40, 5, [](int, int) { return 0; });
  ww(kDst, 4, 0), ww(kDst, 6, kScr);  // the screen as a bitmap 320 wide
  rtl_bitmap_fill_w(0, kDst, 2, 3, 1, 1, 9);
  const hr_cell& f = cell(kScr, 3 * 320 + 16);
  EXPECT_EQ(f.low, 9);
  EXPECT_EQ(f.base_mask, 0xFFFF);
  EXPECT_EQ(f.base[0], 9);
  EXPECT_EQ(f.over_valid, 0);

  // A transparent blit over a flat background: a 0 pixel whose cell reaches into it (a glyph's
  // outline) leaves the byte but draws its subpixel over the background's cell; a written pixel's
  // cell records the new value.
  bitmap(kSrc, 1, 1, [](int x, int) { return x == 0 ? 0 : 31; });
  for (int x = 0; x < 8; ++x) cell(kSrc, uint16_t(8 + x)) = x == 0 ? partial(0x0100, 31, 0) : partial(0xFFFF, 31, 31);
  bitmap(kDst, 1, 1, [](int, int) { return 0x55; });
  for (int x = 0; x < 8; ++x) cell(kDst, uint16_t(8 + x)) = partial(0xFFFF, 0x55, 0x55);
  rtl_blit_transparent_aligned(record({0, kSrc, 0, 0, 1, 1, 0, kDst, 0, 0}));
  EXPECT_EQ(rb(kDst, 8), 0x55);
  EXPECT_EQ(cell(kDst, 8).low, 0x55) << "the byte stays, so its cell still matches";
  EXPECT_EQ(cell(kDst, 8).base[8], 31) << "the outline's subpixel";
  EXPECT_EQ(cell(kDst, 8).base[0], 0x55) << "the background's other subpixels";
  EXPECT_EQ(rb(kDst, 9), 31);
  EXPECT_EQ(cell(kDst, 9).low, 31);
  EXPECT_EQ(cell(kDst, 9).base[5], 31);
}

TEST_F(Blit, BytesGoWhereTheAddressTranslationSendsThem) {
  // The planar window: a rectangle put lands in the VGA planes, not in M.
  bitmap(kSrc, 1, 2, pattern);
  vga_set_planar(1);
  rtl_vga_put_rect(record({0, kSrc, 0, 0, 1, 2, 1, 1}));
  EXPECT_EQ(M[0xA0000 + 320 + 8], 0);
  EXPECT_EQ(vga_planes[320 + 8], pattern(0, 0));
  EXPECT_EQ(vga_planes[640 + 15], pattern(7, 1));
  vga_set_planar(0);

  // The data segment's host copy holds the source; the destination's row crosses the end of a
  // host region, so its first bytes go to the host buffer and the rest to M.
  dg_active = 1;
  std::memset(g_dgroup, 0, DGROUP_SIZE);
  const uint16_t hdr = 0x0100;
  g_dgroup[hdr] = 1, g_dgroup[hdr + 2] = 1;  // 1 unit, 1 row
  g_dgroup[hdr + 4] = uint8_t(hdr + 8), g_dgroup[hdr + 5] = uint8_t((hdr + 8) >> 8);
  g_dgroup[hdr + 6] = uint8_t(DGROUP_SEG), g_dgroup[hdr + 7] = uint8_t(DGROUP_SEG >> 8);
  for (int i = 0; i < 8; ++i) g_dgroup[hdr + 8 + i] = uint8_t(0xC0 + i);
  uint8_t region[16] = {};
  host_regions[12] = {0x50010, 12, region};
  bitmap(0x5000, 2, 1, [](int, int) { return 0x11; });  // pixels at linear 0x50008..0x50017
  rtl_blit_opaque_aligned(record({hdr, DGROUP_SEG, 0, 0, 1, 1, 0, 0x5000, 1, 0}));
  EXPECT_EQ(region[0], 0xC0);
  EXPECT_EQ(region[7], 0xC7);
  EXPECT_EQ(M[0x50010], 0x11) << "M under a host region stays";
  EXPECT_EQ(region[8], 0) << "the byte behind the row";

  host_regions[12] = {0x50010, 4, region};  // now the row runs out of the region into M
  std::memset(region, 0, sizeof region);
  rtl_blit_opaque_aligned(record({hdr, DGROUP_SEG, 0, 0, 1, 1, 0, 0x5000, 1, 0}));
  EXPECT_EQ(region[3], 0xC3);
  EXPECT_EQ(M[0x50014], 0xC4);
  EXPECT_EQ(M[0x50017], 0xC7);
  host_regions[12] = {};
  dg_active = 0;

  // A row that runs past offset FFFFh wraps inside its segment.
  ww(kDst, 0, 0x2000), ww(kDst, 2, 1), ww(kDst, 4, 0xFFFC), ww(kDst, 6, 0x6000);
  rtl_bitmap_fill_w(0, kDst, 0, 0, 1, 1, 0x77);
  EXPECT_EQ(M[0x6FFFC], 0x77);
  EXPECT_EQ(M[0x6FFFF], 0x77);
  EXPECT_EQ(M[0x60000], 0x77);
  EXPECT_EQ(M[0x60003], 0x77);
  EXPECT_EQ(M[0x70000], 0);
}

TEST_F(Blit, AnOverlappingCopyBehavesLikeAForwardWordCopy) {
  // Source and destination one byte apart inside one bitmap: each word is read before it is
  // written, so the copy smears pairs instead of shifting the row.
  bitmap(kSrc, 2, 1, pattern);  // pixel bytes 1..16
  ww(kDst, 0, 2), ww(kDst, 2, 1), ww(kDst, 4, 9), ww(kDst, 6, kSrc);  // pixels one byte further on
  rtl_blit_opaque_aligned(record({0, kSrc, 0, 0, 1, 1, 0, kDst, 0, 0}));
  std::vector<uint8_t> row(M + lin_addr(kSrc, 8), M + lin_addr(kSrc, 24));
  EXPECT_EQ(row, std::vector<uint8_t>({1, 1, 2, 2, 4, 4, 6, 6, 8, 10, 11, 12, 13, 14, 15, 16}));
}

}  // namespace
