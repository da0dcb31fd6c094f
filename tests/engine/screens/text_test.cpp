// Text drawing: where the line breaker cuts, where each glyph lands, the font selector's steps,
// the line limit, the wrappers' x, the line count and the clock charges of a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../game/data_fixture.h"
#include "core/clock.h"

namespace {

using gamefix::GameData;

constexpr uint16_t kScreen = 0x1000, kDst = 0x2000, kFont = 0x3000, kText = 0x3800;

uint32_t far_make(uint16_t seg, uint16_t off = 0) { return uint32_t(seg) << 16 | off; }

void blank(uint16_t seg, uint16_t cols, uint16_t h) {
  ww(seg, 0, cols), ww(seg, 2, h), ww(seg, 4, 8), ww(seg, 6, seg);
  for (uint32_t i = 0; i < uint32_t(cols) * 8 * h; ++i) wb(seg, uint16_t(8 + i), 0);
}
uint8_t px(uint16_t seg, int x, int y) { return rb(seg, uint16_t(8 + y * rw(seg, 0) * 8 + x)); }

// A drawn line read back: each glyph is one row high with only its first pixel set, to the
// character's own code, so a row lists the characters drawn on it and where.
struct Mark {
  int x;
  char c;
};
std::vector<Mark> row(uint16_t seg, int y) {
  std::vector<Mark> out;
  for (int x = 0; x < rw(seg, 0) * 8; ++x)
    if (uint8_t c = px(seg, x, y)) out.push_back({x, char(c)});
  return out;
}
std::string row_text(uint16_t seg, int y) {
  std::string s;
  for (const Mark& m : row(seg, y)) s += m.c;
  return s;
}
// Every non-empty row as "y:text".
std::vector<std::string> lines(uint16_t seg) {
  std::vector<std::string> out;
  for (int y = 0; y < rw(seg, 2); ++y)
    if (std::string s = row_text(seg, y); !s.empty()) out.push_back(std::to_string(y) + ":" + s);
  return out;
}

uint32_t text(const char* s, uint16_t off = 0) {
  uint16_t i = 0;
  for (; s[i]; ++i) wb(kText, uint16_t(off + i), uint8_t(s[i]));
  wb(kText, uint16_t(off + i), 0);
  return far_make(kText, off);
}

struct Text : GameData {
  void SetUp() override {
    GameData::SetUp();
    blank(kScreen, 40, 200);
    blank(kDst, 16, 120);
    dg_set_far(ds::screen_bitmap, far_make(kScreen, 0));
    dg_set_far(ds::font0_bank, far_make(kFont, 0));
    dg_set_far(ds::font1_bank, far_make(kFont, 0));
    dg_set_word(ds::font_selector, 0);
    // Glyph g for every printable character but '#', which has none; letters are 3 pixels wide,
    // digits 4, '1' also 4, the full stop 1.
    for (int c = 0; c < 256; ++c) {
      const bool has = c > ' ' && c < 127 && c != '#';
      dg_set_byte(uint16_t(ds::font_glyph_index + c), uint8_t(has ? c : 0));
      dg_set_byte(uint16_t(ds::font_glyph_width + c), uint8_t(c >= '0' && c <= '9' ? 4 : c == '.' ? 1 : 3));
    }
    for (int g = 1; g < 127; ++g) {
      const uint16_t hdr = uint16_t(8 * g - 6), pix = uint16_t(0x400 + 8 * g);
      ww(kFont, hdr, 1), ww(kFont, uint16_t(hdr + 2), 1), ww(kFont, uint16_t(hdr + 4), pix), ww(kFont, uint16_t(hdr + 6), kFont);
      for (int i = 0; i < 8; ++i) wb(kFont, uint16_t(pix + i), uint8_t(i == 0 ? g : 0));
    }
  }
  static void draw(const char* s, uint16_t width, uint16_t flags, uint16_t limit = 0xFFFF, uint16_t y = 0) {
    text_draw_full(0, y, text(s), width, flags, 0, kDst, limit);
  }
};

TEST_F(Text, LineBreaks) {
  struct Case {
    const char* text;
    uint16_t width, flags, limit, selector;
    std::vector<std::string> want;
    uint16_t counted;
  } cases[] = {
      {"AB~CD", 0, 0, 0xFFFF, 0, {"8:AB", "16:CD"}, 2},
      {"ab cdefgh", 2, 1, 0xFFFF, 0, {"8:ab", "16:cdef", "24:gh"}, 3},
      {"ab cdefgh", 2, 0, 0xFFFF, 0, {"8:abc", "16:defg", "24:h"}, 3},  // 'ab c': one past the width
      {"ab-cdef", 2, 1, 0xFFFF, 0, {"8:ab-", "16:cdef"}, 2},
      {"ab-cdef", 2, 0, 0xFFFF, 0, {"8:ab-c", "16:def"}, 2},
      {"AB~", 0, 0, 0xFFFF, 0, {"8:AB"}, 1},  // one more, empty line is drawn; the count drops it
      {"", 0, 0, 0xFFFF, 0, {}, 0},
      {"A~B~C", 0, 0, 1, 0, {"8:A"}, 3},
      {"A~B~C", 0, 0, 0, 0, {"8:A", "16:B", "24:C"}, 3},  // a limit of 0 is no limit in practice
      {"A~B~C", 0, 0, 0xFFFF, 1, {"7:A", "14:B", "21:C"}, 3},
      {"A~BC", 0, 0, 0xFFFF, 2, {"0:BC"}, 2},  // step 0: every line on the same row
      {"a#b", 0, 0, 0xFFFF, 0, {"8:a.b"}, 1},   // no glyph: a full stop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' width " + std::to_string(c.width) + " flags " +
                 std::to_string(c.flags));
    blank(kDst, 16, 120);
    dg_set_word(ds::font_selector, c.selector);
    draw(c.text, c.width, c.flags, c.limit);
    EXPECT_EQ(lines(kDst), c.want);
    EXPECT_EQ(text_count_lines(text(c.text), c.width ? c.width : 16, c.flags), c.counted);
  }
}

TEST_F(Text, GlyphPlacesAndTabularDigits) {
  struct Case {
    const char* text;
    uint16_t x, flags;
    std::vector<int> xs;
  } cases[] = {
      {"10X", 0, 0, {0, 5, 10}},
      {"10X", 0, 2, {1, 7, 12}},        // each narrow digit right-aligned in 5 pixels plus 1
      {"a b", 0, 0, {0, 7}},            // a space 3 pixels
      {"abc", 6, 0, {6, 10, 14}},
      {"a1", 4, 2, {4, 9}},             // a shift of 8 stays; the digit's place 9 moves a column on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.x) + " flags " + std::to_string(c.flags));
    blank(kDst, 16, 120);
    text_draw_full(c.x, 0, text(c.text), 0, c.flags, 0, kDst, 0xFFFF);
    std::vector<int> xs;
    for (const Mark& m : row(kDst, 8)) xs.push_back(m.x);
    EXPECT_EQ(xs, c.xs);
  }
}

TEST_F(Text, WrappersPlaceAndFree) {
  // 'AB~CD' measures 4 + 4 + 4 + 4 + 4 = 20: centred by the whole string, both lines at x - 10.
  const uint32_t t = text("AB~CD");
  text_draw_center(100, 20, uint16_t(t), uint16_t(t >> 16));
  EXPECT_EQ(row(kScreen, 28).front().x, 90);
  EXPECT_EQ(row(kScreen, 36).front().x, 90);
  text_draw_center_to(25, 0, uint16_t(t), uint16_t(t >> 16), 0, kDst);
  EXPECT_EQ(row(kDst, 8).front().x, 15);
  EXPECT_EQ(row(kDst, 16).front().x, 15);

  // The _free forms give the text's heap block back: the next request gets it again.
  const uint32_t block = mem_calloc(16, 1);
  for (int i = 0; i < 3; ++i) wb(uint16_t(block >> 16), uint16_t(uint16_t(block) + i), uint8_t('x' + i));
  text_draw_right_free(60, 40, uint16_t(block), uint16_t(block >> 16), 0, kDst);
  EXPECT_EQ(row_text(kDst, 48), "xyz");
  EXPECT_EQ(row(kDst, 48).front().x, 60 - 12);
  EXPECT_EQ(mem_calloc(16, 1), block);
}

TEST_F(Text, ClockChargesPerLineAndCharacter) {
  // The charges beyond the callees: per line (129 drawing, 68 counting), per character examined
  // for '~' (6) and backwards for a break (14), per character drawn (82).
  const uint32_t t = text("AB~CD");
  auto fit_cost = [&](uint16_t off, uint16_t w) {
    const uint64_t t0 = T;
    text_fit_chars(far_make(kText, off), w);
    return T - t0;
  };
  const uint64_t fits = fit_cost(0, 16) + fit_cost(3, 16);
  uint64_t t0 = T;
  EXPECT_EQ(text_count_lines(t, 16, 0), 2);
  EXPECT_EQ(T - t0 - fits, 25u + 2 * 68 + 3 * 6 + 2 * 6);

  // One line 'ab c' cut back to 'ab' at width 2: 4 characters looked at for '~', 2 back to the space.
  text("ab cdefgh");
  const uint64_t t1 = T;
  text_count_lines(far_make(kText, 0), 2, 1);
  const uint64_t all = T - t1;
  const uint64_t lines3 = fit_cost(0, 2) + fit_cost(3, 2) + fit_cost(7, 2);
  EXPECT_EQ(all - lines3, 25u + 3 * 68 + (4 * 6 + 2 * 14) + (4 * 6 + 3 * 14) + 2 * 6);
}

}  // namespace
