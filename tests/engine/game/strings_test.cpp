// Text templates and the string and memory routines: what they write and what they charge.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "core/machine.h"
#include "game/strings.h"
#include "game_fixture.h"
#include "../page_rules.h"
#include "app/natives.h"

namespace {

// A text's pixel width is the sum of its counted glyph widths plus one pixel per glyph: a letter
// takes 4 + 1 = 5, "i" takes 1 + 1 = 2 and the blank 3 + 1 = 4. The width tests below rest on
// these sums, so a change here shifts their expected results.
struct Strings : ::testing::Test {
  void SetUp() override {
    gfix::setup_game();
    // Glyph widths: 4 for letters, 2 for digits, 0 for "i" (counts as 1); the blank counts as 3.
    for (int c = 0; c < 256; ++c) g_dgroup[ds::font_glyph_width + c] = c >= '0' && c <= '9' ? 2 : 4;
    g_dgroup[ds::font_glyph_width + 'i'] = 0;
    g_dgroup[ds::font_glyph_width + ' '] = 9;
    std::memcpy(g_dgroup + ds::fmt_unknown_marker, "ERR!", 4);
    // Two one-character strings, each a minus sign with its own zero; the fifth byte is the
    // literal's closing zero.
    std::memcpy(g_dgroup + ds::fmt_sign_int, "-\0-\0", 5);
    M[0] = 0x5A;  // the byte the formatter copies from linear address 0
  }
  void TearDown() override { gfix::teardown_game(); }
  // The formatted text up to its terminating zero, and the byte after it.
  static std::string format(const char* tpl, std::vector<uint16_t> words, uint8_t* after = nullptr) {
    uint32_t p = str_format_words(gfix::far_text(tpl), words.data(), uint16_t(words.size()));
    kit::Bytes b = gfix::far_bytes(p, FMT_BLOCK_SIZE);
    size_t n = 0;
    while (n < b.size() && b[n]) ++n;
    // If the text's zero is the last byte of the block, nothing follows it and 0 is reported.
    if (after) *after = n + 1 < b.size() ? b[n + 1] : 0;
    return std::string(b.begin(), b.begin() + ptrdiff_t(n));
  }
  static uint16_t hi(uint32_t p) { return uint16_t(p >> 16); }
  static uint16_t lo(uint32_t p) { return uint16_t(p); }
};

std::string codes(std::initializer_list<int> c) {
  std::string s;
  for (int v : c) s += char(v);
  return s;
}

TEST_F(Strings, TemplatesFormatTheirArguments) {
  // The addresses must exist before the table is built, since its rows hold each pointer split
  // into two words, offset first.
  uint32_t hello = gfix::far_text("Hello"), hi_text = gfix::far_text("Hi"), wide = gfix::far_text("iiii iiii");
  struct Case {
    const char* tpl;
    std::vector<uint16_t> words;
    std::string want;
  };
  // Arguments are read bytewise from a moving cursor, low byte first. In "#z|#d" the words 0x01FF
  // and 7 lie as FF 01 07 00: the first directive takes FF, the next reads 01 07, which is 0x0701
  // = 1793. A long takes two words, low word first, so 1234 and 0 print as 1234, and the "_" flag
  // fills it to six places with "{".
  const Case cases[] = {
      {"#02d:#02d", {9, 5}, "09:05"},
      {"Lot #d: #_6l $ #8f", {7, 1234, 0, 3}, "Lot 7: {{1234 $ " + codes({1, 2, 4, 2, 7, 3, 5, 3, 1})},
      {"#+*2d", {4}, "*4"},
      {"#_3d", {uint16_t(-5)}, "-{5"},
      {"#d x", {uint16_t(-5)}, " x"},          // the unpadded negative number is overwritten
      {"#_2d!", {uint16_t(-5)}, "-!"},         // only the sign is left
      {"a#5d", {42}, "a"},                     // no flag: zero bytes pad and end the text
      {"#_8d", {uint16_t(-32768)}, "-{-32768"},  // the runtime writes its own sign again
      {"#_13l", {0, 0x8000}, "-{-2147483648"},
      {"#d", {uint16_t(-7)}, ""},                // the terminating zero cuts the number off
      {"#z|#d", {0x01FF, 7}, "|1793"},          // one byte, then the cursor is odd
      {"#3s", {lo(hello), hi(hello)}, "Hel"},
      {"#8s", {lo(hi_text), hi(hi_text)}, "Hi"},
      {"#_8s", {lo(hi_text), hi(hi_text)}, "Hi{{{{{{"},
      {"#_s", {lo(hi_text), hi(hi_text)}, ""},
      {"#s", {lo(hello), hi(hello)}, "Hello"},
      {"#_5s", {lo(hello), hi(hello)}, "Hello"},
      {"[#_4s]", {}, "[{{{{]"},                // a missing text is null: padding only
      {"[#4s]", {}, "[]"},
      {"#*2s", {lo(wide), hi(wide)}, "iiii ii"},  // 16 pixels: "i" 2 each, the blank 4
      {"#q", {}, "ERR!q"},
      {"ab#", {}, "abERR!"},
      {"#v #s", {65, lo(hello), hi(hello)}, codes({1}) + " Hello"},
      {"#v", {0x80}, "@"},
      {"#1f", {5}, codes({1, 1})},
      {"#3f", {1}, codes({1, 2, 3, 1})},       // no quarter ticks below a width of 4
  };
  for (const Case& c : cases) EXPECT_EQ(format(c.tpl, c.words), c.want) << c.tpl;
}

// The card templates the pages fill as the game does (tests/vectors/page_rules.txt): a bar's codes
// read back as "[bar WIDTH:FILLED]".
TEST_F(Strings, CardTemplatesOfTheSharedPageCases) {
  const auto formats = page_rules::cases("format");
  // An empty list would let the loop below pass without a single check.
  ASSERT_FALSE(formats.empty());
  for (const auto& c : formats) {
    std::vector<uint16_t> words;
    // A lone "-" means no arguments; otherwise an item is a type letter, one separator and the
    // value from its third character on.
    if (c.at(1) != "-")
      for (const auto& v : page_rules::split(c.at(1), ',')) {
        const std::string body = v.substr(2);
        if (v[0] == 's') {
          const uint32_t p = gfix::far_text(body.c_str());
          words.insert(words.end(), {lo(p), hi(p)});
        } else if (v[0] == 'l') {
          const uint32_t n = uint32_t(std::stol(body));
          // Low word first: 70000 is 0x11170 and becomes 0x1170 and 1. A negative number goes in
          // as its two's complement.
          words.insert(words.end(), {uint16_t(n), uint16_t(n >> 16)});
        } else {
          words.push_back(uint16_t(std::stol(body)));
        }
      }
    const std::string raw = format(c.at(0).c_str(), words);
    std::string shown;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != 1) {
        shown += raw[i];
        continue;
      }
      // A bar lies between two codes 1, and its width is one more than the codes between them.
      // "#8f" with 3 gives 1, 2 4 2 7 3 5 3, 1: seven inner codes make the width 8, and the even
      // ones (2, 4, 2) make 3 filled, so it reads "[bar 8:3]". The inner loop stops on the closing
      // 1, which the outer loop then steps over.
      int width = 1, filled = 0;
      for (++i; i < raw.size() && raw[i] != 1; ++i, ++width) filled += raw[i] % 2 == 0;
      shown += "[bar " + std::to_string(width) + ":" + std::to_string(filled) + "]";
    }
    EXPECT_EQ(shown, c.at(2)) << c[0];
  }
}

TEST_F(Strings, ByteAfterTheTextComesFromLinearZero) {
  uint8_t after = 0;
  EXPECT_EQ(format("ok", {}, &after), "ok");
  // 0x5A was put at linear address 0 by the fixture; it differs from the 0 that format reports at
  // the block's end.
  EXPECT_EQ(after, 0x5A);
}

TEST_F(Strings, ArgumentsOnTheEmulatedStackReadLikeWords) {
  uint32_t text = gfix::far_text("Bar");
  const uint16_t words[] = {12, 0x5678, 0x1234, uint16_t(text), uint16_t(text >> 16)};
  for (int i = 0; i < 5; ++i) ww(0x3000, uint16_t(0x100 + 2 * i), words[i]);
  uint32_t tpl = gfix::far_text("#03d #l #s");
  uint32_t a = str_format_at(tpl, 0x3000, 0x100);
  uint32_t b = str_format_words(tpl, words, 5);
  // Forty bytes reach past the 17 characters of the text, so what follows the terminating zero
  // must match as well.
  EXPECT_EQ(gfix::far_bytes(a, 40), gfix::far_bytes(b, 40));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gfix::far_bytes(a, 22).data())), "012 305419896 Bar");
}

TEST_F(Strings, OverlongFieldsStayInsideTheBlock) {
  // A pack's template may ask for more than 1000 characters: the block's neighbour is untouched.
  uint32_t p = str_format_words(gfix::far_text("#+x1500d#_2000s#1200f"), nullptr, 0);
  uint32_t next = mem_calloc(16, 1);
  EXPECT_EQ(gfix::far_bytes(next, 16), kit::Bytes(16, 0));
  EXPECT_EQ(gfix::far_bytes(p, 3), kit::bytes_of("xxx"));
}

TEST_F(Strings, NumberOutputReportsItsWidth) {
  struct Case {
    int16_t value;
    uint16_t width;
    char pad;
    const char* text;
    uint16_t width_after;
  };
  // The width reported is not simply the count of characters written: -42 in width 1 writes three
  // and reports 2, -5 in width 0 writes two and reports 0, while 7 in width 0 reports 1.
  const Case cases[] = {
      {42, 5, '0', "00042", 5}, {-42, 1, 0, "-42", 2}, {-42, 5, '0', "-0042", 5}, {-5, 0, 0, "-5", 0}, {7, 0, 0, "7", 1},
  };
  for (const Case& c : cases) {
    // A pad of 0 makes an empty string, so the pad pointer then leads to a zero byte.
    uint32_t out = mem_calloc(16, 1), pad = gfix::far_text(std::string(1, c.pad).c_str());
    // Value and width go in as byte pairs, low byte first: -42 is 0xFFD6 and becomes D6 FF. The
    // routine writes the new width back into the same pair, which is read again below.
    uint8_t val[2] = {uint8_t(c.value), uint8_t(uint16_t(c.value) >> 8)}, wid[2] = {uint8_t(c.width), 0};
    fmt_put_int(out, val, wid, pad);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gfix::far_bytes(out, 16).data())), c.text) << c.value;
    EXPECT_EQ(wid[0] | wid[1] << 8, c.width_after) << c.value;
  }
}

TEST_F(Strings, PatchKeepsAPrefixAndAppends) {
  struct Case {
    const char* third;
    const char* want;
  };
  // The target's old text is replaced by the first two characters of the second text, then the
  // third is appended. A third text of exactly "0" adds nothing, but "00" is appended in full.
  for (const Case& c : {Case{"0", "xy"}, Case{"Q", "xyQ"}, Case{"00", "xy00"}}) {
    uint32_t dst = gfix::far_text("ABC"), src = gfix::far_text("xy"), third = gfix::far_text(c.third);
    str_patch(uint16_t(dst), uint16_t(dst >> 16), uint16_t(src), uint16_t(src >> 16), 2, third);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gfix::far_bytes(dst, 8).data())), c.want) << c.third;
  }
}

// Routines whose whole charge is their own: the amount each adds to the clock.
TEST_F(Strings, HelpersChargeTheirSteps) {
  // Whatever the call does counts, including texts created inside it, so the amounts below hold
  // because making a test text charges nothing.
  auto charged = [](auto&& call) {
    uint64_t t0 = T;
    call();
    return T - t0;
  };
  uint32_t digits3 = gfix::far_text("123x"), x1 = gfix::far_text("x1"), ten = gfix::far_text("0123456789"),
           eleven = gfix::far_text("01234567890"), high = gfix::far_text("12\x80");
  struct Digits {
    uint32_t text;
    uint16_t count;
    uint64_t cost;
  };
  // The cost is 14 plus 11 for each digit passed: three digits cost 14 + 33. Counting stops at the
  // first byte that is no digit, 0x80 included, and an eleventh digit turns the result into
  // 0xFFFF.
  for (const Digits& d : {Digits{digits3, 3, 14 + 33}, Digits{x1, 0, 14}, Digits{ten, 10, 14 + 110},
                          Digits{eleven, 0xFFFF, 14 + 121}, Digits{high, 2, 14 + 22}}) {
    uint16_t n = 0;
    EXPECT_EQ(charged([&] { n = str_digit_count(d.text); }), d.cost);
    EXPECT_EQ(n, d.count);
  }

  uint32_t buf = mem_calloc(64, 1);
  gfix::put_far(buf, kit::Bytes(8, 0xEE));
  EXPECT_EQ(charged([&] { mem_zero(buf, 0); }), 5u + 7);
  EXPECT_EQ(gfix::far_bytes(buf, 1)[0], 0xEE);
  // The loop test is charged once more than the bytes cleared: 3 bytes cost 5 + 4 * 7, and 0 bytes
  // still cost 5 + 7.
  EXPECT_EQ(charged([&] { mem_zero(buf, 3); }), 5u + 4 * 7);
  EXPECT_EQ(gfix::far_bytes(buf, 4), (kit::Bytes{0, 0, 0, 0xEE}));

  uint32_t star = gfix::far_text("*");
  EXPECT_EQ(charged([&] { mem_fill_char(buf, star, 0); }), 8u);
  // The count is taken as signed, so -3 fills nothing and costs the same as 0.
  EXPECT_EQ(charged([&] { mem_fill_char(buf, star, uint16_t(-3)); }), 8u);
  EXPECT_EQ(charged([&] { mem_fill_char(buf, star, 2); }), 8u + 18);
  EXPECT_EQ(gfix::far_bytes(buf, 3), (kit::Bytes{'*', '*', 0}));

  uint16_t len = 0;
  EXPECT_EQ(charged([&] { len = far_strlen(gfix::far_text("abc")); }), 10u + 4 * 5);
  EXPECT_EQ(len, 3);

  uint32_t two_blanks = gfix::far_text("  "), letters = gfix::far_text("abcd");
  uint16_t w = 0;
  EXPECT_EQ(charged([&] { w = text_width_px(two_blanks); }), 11u + 2 * 29);
  EXPECT_EQ(w, 8);
  // The limit is in units of 8 pixels, and the character that reaches it is still counted: 5 is
  // below 8, 5 + 5 is not, so two letters fit.
  EXPECT_EQ(charged([&] { w = text_fit_chars(letters, 1); }), 13u + 2 * 39);  // 5 + 5 pixels reach 8
  EXPECT_EQ(w, 2);
  EXPECT_EQ(text_fit_chars(two_blanks, 1), 2);
  EXPECT_EQ(charged([&] { w = text_fit_chars(letters, 0); }), 13u);
  EXPECT_EQ(w, 0);

  EXPECT_EQ(charged([&] { str_is_prefix(gfix::far_text("abX"), gfix::far_text("abY")); }), 12u + 2 * 7);
  EXPECT_EQ(charged([&] { str_to_long(gfix::far_text("42a")); }), 13u + 2 * 28);
}

TEST_F(Strings, CopyGoesUpwardsAndChargesEveryPass) {
  uint32_t buf = mem_calloc(16, 1);
  gfix::put_far(buf, kit::bytes_of("abcdef"));
  uint8_t* h = host_addr(uint16_t(buf >> 16), uint16_t(buf));
  uint64_t t0 = T;
  // A copy through a temporary would give "ababcd". Going upwards bytewise, the third and fourth
  // bytes become "ab" first and are then read again as the source of the last two.
  EXPECT_EQ(far_memcpy(h + 2, h, 4), 0);
  EXPECT_EQ(T - t0, 5u + 5 * 10);
  EXPECT_EQ(gfix::far_bytes(buf, 6), kit::bytes_of("ababab"));  // overlapping: the first bytes repeat
  // Equal texts all round the segment end after one turn.
  uint32_t same = gfix::far_text("loop");
  // Both pointers are the same, so no difference ever ends the comparison; the check is that the
  // call returns.
  str_is_prefix(same, same);
}

}  // namespace
