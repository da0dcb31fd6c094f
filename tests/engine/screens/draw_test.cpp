// The screen primitives: which pixels the rectangle blits move (row clip, column widths, source
// columns), the whole-bitmap and atlas forms, the entry-offset helpers, the clock charges, and the
// two room frames against their goldens.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../game/data_fixture.h"
#include "../host/golden.h"
#include "core/clock.h"
#include "stubs/game_call.h"
#include "stubs/routine_addrs.h"

namespace {

using gamefix::GameData;

// The tests build small bitmaps in fixed memory segments, call a blit, then compare pixels, or the
// clock T, with values worked out by hand. The fixture points screen_bitmap at a 320 x 200 bitmap
// of colour 0xEE and turns the clip off, so a pixel that still reads 0xEE was left alone. Sources
// come from bitmap() with a computed pattern, or from frame_bank(), whose entries show by colour
// which one was drawn. A blit leaves its pixels behind, so later checks in a test may read what
// earlier calls put there.
constexpr uint16_t kScreen = 0x1000, kSrc = 0x2000, kDst = 0x2800, kBank = 0x3000, kBankAlt = 0x3400;

uint32_t far_make(uint16_t seg, uint16_t off = 0) { return uint32_t(seg) << 16 | off; }

// Writes four words: width in columns of 8 pixels, height in rows, then a far pointer to the
// pixels, offset before segment. The pixels must lie in the header's own segment.
void header(uint16_t seg, uint16_t off, uint16_t cols, uint16_t h, uint16_t pix_off) {
  ww(seg, off, cols);
  ww(seg, uint16_t(off + 2), h);
  ww(seg, uint16_t(off + 4), pix_off);
  ww(seg, uint16_t(off + 6), seg);
}
// A bitmap at seg:0000, pixels behind the header.
void bitmap(uint16_t seg, uint16_t cols, uint16_t h, const std::function<uint8_t(int, int)>& px) {
  header(seg, 0, cols, h, 8);
  // Offsets are 16 bits, so a bitmap must fit in one segment. The 320 x 200 screen ends at 8 +
  // 64000 = 64008, just below 65536.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < cols * 8; ++x) wb(seg, uint16_t(8 + y * cols * 8 + x), px(x, y));
}
// Assumes the layout of bitmap(), with pixels at offset 8. It does not follow the header's pixel
// pointer, so it cannot read a frame bank entry.
uint8_t px_at(uint16_t seg, int x, int y) { return rb(seg, uint16_t(8 + y * rw(seg, 0) * 8 + x)); }
// Never 0, so every source pixel shows in the transparent blits too.
uint8_t pattern(int x, int y) { return uint8_t(1 + (x + 7 * y) % 250); }

// A frame bank of 12 entries: entry k is 8 pixels wide, 4 rows for the edge ends (5, 6, 8, 9)
// and 6 for the rest, filled with base + k and marked with the bank's own colour in its top left.
void frame_bank(uint16_t seg, uint8_t base, uint8_t mark) {
  for (int k = 1; k <= 12; ++k) {
    // Pixels start at 0x100 * k, clear of the headers (the last ends at byte 98) and of each
    // other, as an entry takes at most 48 bytes.
    const uint16_t h = (k == 5 || k == 6 || k == 8 || k == 9) ? 4 : 6, pix = uint16_t(0x100 * k);
    // Entry k has its header at 8 * k - 6, the same offset col_to_px(k) returns: 2 for entry 1, 10
    // for entry 2.
    header(seg, uint16_t(8 * k - 6), 1, h, pix);
    for (int i = 0; i < 8 * h; ++i) wb(seg, uint16_t(pix + i), i == 0 ? mark : uint8_t(base + k));
  }
}

struct Draw : GameData {
  void SetUp() override {
    GameData::SetUp();
    bitmap(kScreen, 40, 200, [](int, int) { return uint8_t(0xEE); });
    dg_set_far(ds::screen_bitmap, far_make(kScreen, 0));
    dg_set_word(ds::clip_rect.at(0), 0);
  }
  // Word 0 switches the clip on, y0 is the first row kept and y1 the first row cut: with 0 to 120,
  // row 119 is still drawn.
  static void clip(uint16_t y0, uint16_t y1) {
    dg_set_word(ds::clip_rect.at(0), 1);
    dg_set_word(ds::clip_rect.at(2), y0);
    dg_set_word(ds::clip_rect.at(4), y1);
  }
  // The screen as RGB through a fixed made-up palette.
  static std::vector<uint8_t> screen_rgb() {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        // The products wrap to a byte. As 37 is odd, two different colours get different reds, so
        // no wrong colour can hide in a golden. Colour 0xEE becomes (102, 154, 98).
        const uint8_t c = px_at(kScreen, x, y);
        rgb.insert(rgb.end(), {uint8_t(c * 37), uint8_t(c * 91), uint8_t(c * 151)});
      }
    return rgb;
  }
};

TEST_F(Draw, RectangleBlitsClipRowsAndTakeWholeColumns) {
  struct Case {
    const char* what;
    bool transparent, clip_on;
    int16_t dx, dy, sx, sy, w, h;
    // The transparent blit rounds its width up to whole columns and the opaque one rounds down, so
    // width 9 gives 16 and 8 pixels. A negative source row is skipped, not read: row -3 with
    // height 10 at y = 5 leaves 7 rows starting at y = 8. Once the top is cut the bottom is not,
    // so 200 rows from y = -10 still reach row 189 with y1 at 120.
    int out_x, out_y, out_w, out_h, from_x, from_y;  // what lands where, from where
  } cases[] = {
      {"transparent width 9 takes 2 columns", true, false, 0, 0, 0, 0, 9, 3, 0, 0, 16, 3, 0, 0},
      {"opaque width 9 takes 1 column", false, false, 0, 0, 0, 0, 9, 3, 0, 0, 8, 3, 0, 0},
      {"transparent width 7 takes 1 column", true, false, 16, 4, 0, 0, 7, 3, 16, 4, 8, 3, 0, 0},
      {"opaque width 7 draws nothing", false, false, 16, 4, 0, 0, 7, 3, 0, 0, 0, 0, 0, 0},
      {"source x 13 reads from pixel 8", true, false, 8, 2, 13, 5, 8, 2, 8, 2, 8, 2, 8, 5},
      {"cut at y1", true, true, 0, 100, 0, 0, 8, 30, 0, 100, 8, 20, 0, 0},
      {"cut at y0", false, true, 0, -10, 0, 0, 8, 30, 0, 0, 8, 20, 0, 10},
      {"cut at y0 only, running past y1", true, true, 0, -10, 0, 0, 8, 200, 0, 0, 8, 190, 0, 10},
      {"negative source row moves down", true, true, 8, 5, 0, -3, 8, 10, 8, 8, 8, 7, 0, 0},
      {"empty after the cut", true, true, 0, 120, 0, 0, 8, 5, 0, 0, 0, 0, 0, 0},
      {"shifted by 3", true, false, 3, 1, 0, 0, 8, 1, 3, 1, 8, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bitmap(kSrc, 4, 200, pattern);
    bitmap(kDst, 8, 200, [](int, int) { return uint8_t(0); });
    // An earlier case may have left the clip on, so it is cleared before each one.
    dg_set_word(ds::clip_rect.at(0), 0);
    if (c.clip_on) clip(0, 120);
    const uint16_t ax = 0x1234;
    // Negative coordinates pass as 16-bit words, so -10 goes in as 0xFFF6.
    const uint16_t r = (c.transparent ? blit_transparent : blit_opaque_rect)(
        far_make(kSrc, 0), far_make(kDst, 0), uint16_t(c.dx), uint16_t(c.dy), uint16_t(c.sx), uint16_t(c.sy), uint16_t(c.w),
        uint16_t(c.h), ax);
    if (c.out_w == 0 && c.clip_on) {
      EXPECT_EQ(r, ax) << "nothing drawn keeps the entry AX";
    }
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 64; ++x) {
        const bool in = x >= c.out_x && x < c.out_x + c.out_w && y >= c.out_y && y < c.out_y + c.out_h;
        // Each pixel outside the expected rectangle must still be 0, which catches stray writes
        // too. In the source x 13 case, pixel (8, 2) wants pattern(8, 5) = 1 + 43 = 44.
        const uint8_t want = in ? pattern(c.from_x + x - c.out_x, c.from_y + y - c.out_y) : 0;
        // Counts each wrong pixel but reports just the first three, to keep a failing case
        // readable.
        if (px_at(kDst, x, y) != want && wrong++ < 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(px_at(kDst, x, y)) << ", wants "
                        << int(want);
        }
      }
  }
}

TEST_F(Draw, WholeBitmapsAtlasEntriesAndPut) {
  // Column 0 is colour 0, the one value on which the transparent and opaque blits differ. The last
  // pixel, (7, 1), is 10 + 7 + 8 = 25.
  bitmap(kSrc, 1, 2, [](int x, int y) { return uint8_t(x == 0 ? 0 : 10 + x + 8 * y); });
  // Transparent into the screen keeps the screen under colour 0; opaque writes the 0.
  draw_sprite(far_make(kSrc, 0), 16, 10);
  EXPECT_EQ(px_at(kScreen, 16, 10), 0xEE);
  EXPECT_EQ(px_at(kScreen, 17, 10), 11);
  blit_opaque(far_make(kSrc, 0), 16, 20);
  EXPECT_EQ(px_at(kScreen, 16, 20), 0);
  EXPECT_EQ(px_at(kScreen, 23, 21), 10 + 7 + 8);

  // Atlas: the entry's header at bank + offset, the presets for the missing coordinate.
  frame_bank(kBank, 0x40, 0x7F);
  dg_set_far(ds::atlas_ptr, far_make(kBank, 0));
  dg_set_far(ds::atlas_target, far_make(kScreen, 0));
  // Each preset stands in for an argument its helper lacks: tile_draw_at_x takes y = 50,
  // tile_draw_at_y takes x = 40, and tile_draw_fixed takes offset 18, which is entry 3.
  dg_set_word(ds::atlas_preset_x, 40), dg_set_word(ds::atlas_preset_y, 50), dg_set_word(ds::atlas_preset_ofs, 8 * 3 - 6);
  draw_atlas_tile(col_to_px(2), 0, 60);
  tile_draw_at_x(col_to_px(4), 8);
  tile_draw_at_y(col_to_px(5), 70);
  tile_draw_fixed(80, 80);
  // Reads one pixel right of the tile's corner, because the corner holds the bank's mark and not
  // the entry's colour.
  EXPECT_EQ(px_at(kScreen, 1, 60), 0x40 + 2);
  EXPECT_EQ(px_at(kScreen, 9, 50), 0x40 + 4);
  EXPECT_EQ(px_at(kScreen, 41, 70), 0x40 + 5);
  EXPECT_EQ(px_at(kScreen, 81, 80), 0x40 + 3);
  EXPECT_EQ(px_at(kScreen, 80, 80), 0x7F);

  // bitmap_put: column x >> 3 arithmetic, so x = -4 starts 8 pixels left of the row.
  bitmap(kDst, 4, 4, [](int, int) { return uint8_t(0); });
  // The destination is 32 pixels wide, so row 1 minus one column is 32 - 8 = 24, which is x = 24
  // in row 0.
  bitmap_put(far_make(kSrc, 0), far_make(kDst, 0), uint16_t(-4), 1);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(px_at(kDst, 24 + x, 0), x == 0 ? 0 : 10 + x) << x;
  EXPECT_EQ(px_at(kDst, 25, 1), 10 + 1 + 8) << "the next source row one destination row down";
  // grab_screen drops the low bits of x, as every source x.
  grab_screen(far_make(kDst, 0), 21, 20);
  EXPECT_EQ(px_at(kDst, 0, 0), 0);
  EXPECT_EQ(px_at(kDst, 7, 1), 10 + 7 + 8);
}

// Called as the game calls them: argument words in stack order through the routines' stubs.
TEST_F(Draw, ThroughTheirStubs) {
  bitmap(kSrc, 4, 8, pattern);
  bitmap(kDst, 8, 16, [](int, int) { return uint8_t(0); });
  // Through the stub the entry AX comes from the register, where the direct calls above pass it as
  // the last argument.
  R.AX = 0x4321;
  EXPECT_EQ(uint16_t(game_call(rt::blit_transparent, 0, kSrc, 0, kDst, 8, 2, 13, 1, 8, 0)), 0x4321)
      << "nothing drawn: the entry AX comes back";
  game_call(rt::blit_transparent, 0, kSrc, 0, kDst, 8, 2, 13, 1, 8, 2);
  EXPECT_EQ(px_at(kDst, 8, 2), pattern(8, 1));
  EXPECT_EQ(px_at(kDst, 15, 3), pattern(15, 2));
  // One pixel past the single column that width 8 covers.
  EXPECT_EQ(px_at(kDst, 16, 2), 0);
  game_call(rt::blit_opaque_to, 0, kSrc, 0, kDst, 16, 8);  // blit_opaque_to
  EXPECT_EQ(px_at(kDst, 16 + 31, 8 + 7), pattern(31, 7));
  EXPECT_EQ(uint16_t(game_call(rt::col_to_px, 1)), 2);  // col_to_px
}

TEST_F(Draw, EntryOffsets) {
  EXPECT_EQ(col_to_px(1), 2);
  // 8 * 0 - 6 = -6, which wraps to 0xFFFA in 16 bits.
  EXPECT_EQ(col_to_px(0), 0xFFFA);
  // With word10 at 2 and frame 3 the entry is 10 * 2 + 3 = 23, and its header sits at 8 * 23 - 6 =
  // 178.
  dg_set_word(uint16_t(ds::figures.at(3) + offsetof(ds::figure_rec, word10)), 2);
  EXPECT_EQ(figure_sprite_ofs(3, 3), 178);
}

TEST_F(Draw, EntryCosts) {
  struct {
    const char* what;
    std::function<void()> call;
    uint64_t cost;
  } cases[] = {
      {"col_to_px", [] { col_to_px(5); }, 10},
      {"figure_sprite_ofs", [] { figure_sprite_ofs(0, 0); }, 20},
      {"blit_transparent, nothing drawn", [] { blit_transparent(far_make(kSrc, 0), far_make(kDst, 0), 0, 0, 0, 0, 0, 5, 0); }, 112},
      {"blit_opaque_rect, nothing drawn", [] { blit_opaque_rect(far_make(kSrc, 0), far_make(kDst, 0), 0, 0, 0, 0, 7, 0, 0); }, 108},
      {"draw_sprite of an empty bitmap", [] { draw_sprite(far_make(kSrc, 0), 0, 0); }, 24 + 112},
      {"blit_opaque_to of an empty bitmap", [] { blit_opaque_to(far_make(kSrc, 0), 0, kDst, 0, 0); }, 24 + 108},
  };
  // The calls above run in the loop below, so they find this empty source. The whole-bitmap forms
  // then cost their own 24 plus the 112 or 108 of a blit that draws nothing.
  bitmap(kSrc, 0, 0, pattern);
  for (const auto& c : cases) {
    const uint64_t t0 = T;
    c.call();
    EXPECT_EQ(T - t0, c.cost) << c.what;
  }
}

// The frames' own charges: everything beyond the tiles they draw, drawn again one by one.
TEST_F(Draw, RoomFramesChargeTheirSteps) {
  frame_bank(kBank, 0x40, 0x7F);
  frame_bank(kBankAlt, 0x60, 0x5F);
  dg_set_far(ds::border_bank, far_make(kBank, 0));
  dg_set_far(ds::border_bank_alt, far_make(kBankAlt, 0));
  struct Tile {
    int k, x, y;
  };
  // Draws the same tiles again and returns their cost. Each use follows its own frame, so the
  // tiles meet the state that frame left, clip off included.
  auto tiles_cost = [](const std::vector<Tile>& tiles) {
    const uint64_t t0 = T;
    for (const Tile& t : tiles) tile_draw_opaque(uint16_t(8 * t.k - 6), uint16_t(t.x), uint16_t(t.y));
    return T - t0;
  };
  std::vector<Tile> plain, alt;
  // 38 columns, x = 8 to 304, for the top and bottom edges: the 38 in the expected charge.
  for (int x = 8; x <= 304; x += 8) plain.insert(plain.end(), {{11, x, 0}, {2, x, 114}});
  // 17 rows, since (104 - 8) / 6 + 1 = 17. The 4-row ends fill the gaps at rows 4 to 7 and 110 to
  // 113.
  for (int y = 8; y <= 104; y += 6) plain.insert(plain.end(), {{4, 0, y}, {7, 312, y}});
  plain.insert(plain.end(), {{10, 0, 0}, {12, 312, 0}, {1, 0, 114}, {3, 312, 114}, {5, 0, 4}, {6, 0, 110},
                             {8, 312, 4}, {9, 312, 110}});
  for (int i = 1; i <= 38; ++i) alt.insert(alt.end(), {{11, 8 * i, 0}, {2, 8 * i, 117}});
  // Steps of 4 under 6-row tiles make them overlap by two rows, and give 26 rows a side.
  for (int y = 8; y <= 108; y += 4) alt.insert(alt.end(), {{4, 0, y}, {7, 312, y}});
  alt.insert(alt.end(), {{10, 0, 0}, {12, 312, 0}, {1, 0, 117}, {3, 312, 117}, {5, 0, 4}, {6, 0, 113},
                         {8, 312, 4}, {9, 312, 113}});

  // The clip is switched on first so that the check below can see the frame turn it off.
  clip(0, 120);
  uint64_t t0 = T;
  room_draw_border();
  const uint64_t frame = T - t0;
  EXPECT_EQ(dg_word(ds::clip_rect.at(0)), 0) << "the frame turns the clip off";
  EXPECT_EQ(frame - tiles_cost(plain), 78u + 38 * 17 + 17 * 17);

  t0 = T;
  room_draw_border_alt();
  const uint64_t alt_frame = T - t0;
  const uint64_t alt_tiles = tiles_cost(alt);
  // The fill of the room area is the runtime's: 35 + 120 rows of (160 + 5) + 8.
  EXPECT_EQ(alt_frame - alt_tiles, 91u + 38 * 25 + 26 * 17 + 35 + 120 * 165 + 8);
}

TEST_F(Draw, RoomFramesMatchTheirGoldens) {
  frame_bank(kBank, 0x40, 0x7F);
  frame_bank(kBankAlt, 0x60, 0x5F);
  dg_set_far(ds::border_bank, far_make(kBank, 0));
  dg_set_far(ds::border_bank_alt, far_make(kBankAlt, 0));
  room_draw_border();
  expect_golden(screen_rgb(), 320, 200, "screens_room_border.png");
  // Repainted so that nothing of the first frame shows in the second golden.
  bitmap(kScreen, 40, 200, [](int, int) { return uint8_t(0xEE); });
  room_draw_border_alt();
  expect_golden(screen_rgb(), 320, 200, "screens_room_border_alt.png");
}

}  // namespace
