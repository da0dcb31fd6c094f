// Strings, number conversions and random numbers: bytes, result and side registers, and the clock
// of each path.
#include <string>

#include "rtl/str.h"
#include "runtime_fixture.h"

namespace {

// Drives the runtime's string, conversion and random natives through tables of cases, calling them
// inside cost() and then comparing the result, the registers left in R and the advance of T.
// Source and destination have a segment each, so a case may fill or wrap one without touching the
// other. Destinations are first filled with '#', which shows where a native stopped writing. In
// the two number conversion tables a time of 0 means that the clock is not checked for that row.
constexpr uint16_t kSrc = 0x6000, kDst = 0x7000;

// The loop runs one step past the text to write the terminating zero. Offsets wrap, so "ab" at
// FFFEh has its zero at 0000h.
void put_str(uint16_t seg, uint16_t off, const std::string& s) {
  for (size_t i = 0; i <= s.size(); ++i) wb(seg, uint16_t(off + i), i < s.size() ? uint8_t(s[i]) : 0);
}
// The segment must hold a zero byte: the offset wraps, and without one the loop would not end.
std::string get_str(uint16_t seg, uint16_t off) {
  std::string s;
  for (uint16_t o = off; rb(seg, o); ++o) s += char(rb(seg, o));
  return s;
}

using RtlStrings = Runtime;

// CX counts down from FFFFh for each byte scanned, the zero included: "abc" takes 4 steps, leaves
// FFFBh and costs 17 + 4 = 21.
TEST_F(RtlStrings, Length) {
  struct {
    uint16_t off;
    std::string s;
    uint16_t ax, cx;
    uint64_t t;
  } cases[] = {
      {0, "", 0, 0xFFFE, 18},
      {0, "abc", 3, 0xFFFB, 21},
      {0xFFFE, "ab", 2, 0xFFFC, 20},  // the offset wraps inside the segment
  };
  for (auto& c : cases) {
    put_str(kSrc, c.off, c.s);
    const uint64_t t = cost([&] { EXPECT_EQ(rtl_strlen_w(c.off, kSrc), c.ax) << c.s; });
    EXPECT_EQ(t, c.t) << c.s;
    EXPECT_EQ(R.CX, c.cx);
    EXPECT_EQ(R.ES, kSrc);
    EXPECT_EQ(R.DF, 0);
  }
  // With no zero in the segment the count runs out after 65,535 bytes: CX ends at 0, the result is
  // one less than the bytes scanned, and the time is 17 + 65535.
  std::memset(M + kSrc * 16, 'x', 0x10000);
  const uint64_t t = cost([] { EXPECT_EQ(rtl_strlen_w(0, kSrc), 0xFFFE); });
  EXPECT_EQ(t, 65552u);
  EXPECT_EQ(R.CX, 0);
}

// BX is what remains of n once the text and its zero are copied, and that many more zeros are
// written. For "hi" with n = 5, three bytes are copied and two padded, which costs 28 + 2 * 3 + 2
// = 36.
TEST_F(RtlStrings, CopyWithLimit) {
  struct {
    std::string src;
    uint16_t n;
    std::string dst;  // the destination's first n + 1 bytes afterwards, '#' untouched
    uint16_t bx;
    uint64_t t;
  } cases[] = {
      {"hello", 0, "#", 0, 28},
      {"hi", 5, std::string("hi\0\0\0#", 6), 2, 36},
      {"hello", 3, "hel#", 0, 34},  // no terminating zero
      {"abc", 4, std::string("abc\0#", 5), 0, 36},
  };
  for (auto& c : cases) {
    put_str(kSrc, 0x10, c.src);
    std::memset(M + kDst * 16, '#', 64);
    const uint64_t t = cost([&] { EXPECT_EQ(rtl_strncpy_w(0x20, kDst, 0x10, kSrc, c.n), far_make(kDst, 0x20)); });
    EXPECT_EQ(t, c.t) << c.src << " " << c.n;
    // Compared by length, not as a C string, so that the padding zeros and the '#' after them
    // count too.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(M + kDst * 16 + 0x20), c.dst.size()), c.dst) << c.src;
    EXPECT_EQ(R.BX, c.bx) << c.src;
    EXPECT_EQ(R.CX, 0);
    EXPECT_EQ(R.ES, kDst);
    EXPECT_EQ(uint32_t(R.DX) << 16 | R.AX, far_make(kDst, 0x20));
  }
}

TEST_F(RtlStrings, Copy) {
  put_str(kSrc, 0, "abc");
  std::memset(M + kDst * 16, '#', 16);
  const uint64_t t = cost([] { EXPECT_EQ(rtl_strcpy_w(4, kDst, 0, kSrc), far_make(kDst, 4)); });
  EXPECT_EQ(t, 2u * 4 + 24);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(M + kDst * 16), 9), std::string("####abc\0#", 9));
  EXPECT_EQ(R.CX, 0);
  EXPECT_EQ(R.ES, kDst);
  // A source with no zero: 65,535 bytes.
  std::memset(M + kSrc * 16, 'y', 0x10000);
  std::memset(M + kDst * 16, '#', 0x10000);
  const uint64_t t2 = cost([] { rtl_strcpy_w(0, kDst, 0, kSrc); });
  EXPECT_EQ(t2, 2u * 65535 + 24);
  // Offsets 0 to FFFEh are the 65,535 bytes copied, so the segment's last byte still holds the
  // fill.
  EXPECT_EQ(M[kDst * 16 + 0xFFFE], 'y');
  EXPECT_EQ(M[kDst * 16 + 0xFFFF], '#');
}

// -32768 has no positive counterpart in 16 bits and comes back unchanged. Negative values cost one
// more.
TEST_F(RtlStrings, AbsoluteValue) {
  struct {
    int16_t v, r;
    uint64_t t;
  } cases[] = {{-5, 5, 9}, {7, 7, 8}, {0, 0, 8}, {-32768, -32768, 9}};
  for (auto& c : cases) {
    const uint64_t t = cost([&] { EXPECT_EQ(int16_t(rtl_abs(uint16_t(c.v))), c.r); });
    EXPECT_EQ(t, c.t) << c.v;
  }
}

// BX tells what ended the scan: 'x' stays 78h, while the terminating zero has '0' taken off in a
// byte, 00h - 30h = D0h. CX stays 10 for up to five digits and drops by one for each further
// digit, so seven digits leave 8 and ten leave 5.
TEST_F(RtlStrings, TextToNumber) {
  struct {
    std::string s;
    uint32_t v;
    uint16_t bx, cx;
    uint64_t t;
  } cases[] = {
      {" -12x", 0xFFFFFFF4, 0x78, 10, 73},
      {"70000", 70000, 0xD0, 10, 98},
      {"abc", 0, 'a', 10, 43},
      {"+7", 7, 0xD0, 10, 55},
      {"1234567", 1234567, 0xD0, 8, 124},
      {"\t\n 5", 5, 0xD0, 10, 19 + 3 * 4 + 7 + 2 + 8 + 2 + 4 + 13},
      {"4294967297", 1, 0xD0, 5, 0},  // wraps, no overflow check
      {"-", 0, 0xD0, 10, 19 + 7 + 3 + 2 + 4 + 16},
  };
  for (auto& c : cases) {
    put_str(kSrc, 0x100, c.s);
    // The return value is only the low word, 4464 for "70000"; the full 32 bits are in DX:AX,
    // checked below.
    const uint64_t t = cost([&] { EXPECT_EQ(rtl_atoi_w(0x100, kSrc), uint16_t(c.v)) << c.s; });
    if (c.t) {
      EXPECT_EQ(t, c.t) << c.s;
    }
    EXPECT_EQ(uint32_t(R.DX) << 16 | R.AX, c.v) << c.s;
    EXPECT_EQ(R.BX, c.bx) << c.s;
    EXPECT_EQ(R.CX, c.cx) << c.s;
  }
}

// Only radix 10 shows a sign: FFFBh is "-5" there but "fffb" in radix 16. A radix outside 2 to 36,
// here 1 and 37, gives an empty string and still returns the destination.
TEST_F(RtlStrings, NumberToText) {
  struct {
    bool wide;
    uint32_t v;
    uint16_t radix;
    std::string text;
    uint64_t t;
  } cases[] = {
      {false, uint16_t(-5), 10, "-5", 75},
      {false, uint16_t(-5), 16, "fffb", 105},
      {false, 123, 10, "123", 96},
      {false, 5, 1, "", 43},
      {false, 5, 37, "", 41},
      {true, uint32_t(-1), 16, "ffffffff", 170},
      {true, 70000, 10, "70000", 126},
      {true, uint32_t(-70000), 10, "-70000", 133},
      {true, 0, 2, "0", 0},
      {true, 0x80000000, 36, "zik0zk", 0},
      {false, 0xFFFF, 2, "1111111111111111", 0},
  };
  for (auto& c : cases) {
    std::memset(M + kDst * 16, '#', 64);
    uint32_t r = 0;
    const uint64_t t = cost([&] {
      r = c.wide ? rtl_ltoa_w(c.v, 8, kDst, c.radix) : rtl_itoa_w(uint16_t(c.v), 8, kDst, c.radix);
    });
    EXPECT_EQ(r, far_make(kDst, 8));
    EXPECT_EQ(uint32_t(R.DX) << 16 | R.AX, far_make(kDst, 8));
    EXPECT_EQ(get_str(kDst, 8), c.text) << c.v << " " << c.radix;
    if (c.t) {
      EXPECT_EQ(t, c.t) << c.v << " " << c.radix;
    }
    EXPECT_EQ(R.BX, c.radix);
  }
}

TEST_F(RtlStrings, RandomSequences) {
  struct {
    bool seeded;
    uint16_t seed;
    std::vector<uint16_t> values;
    uint32_t state;
  } cases[] = {
      {false, 0, {346, 130, 10982, 1090, 11656}, 2911408402u},  // the seed at start is 1
      {true, 1, {346, 130, 10982, 1090, 11656}, 2911408402u},
      {true, 42, {14544, 24056, 29925, 21512, 18870}, 3384186111u},
      {true, 0xFFFF, {19674, 22826, 13739}, 900449698u},
  };
  for (auto& c : cases) {
    // rtl_rand advances the seed in the data segment, so each row needs a fresh one; the unseeded
    // row relies on the starting value.
    runtime_machine();
    if (c.seeded) {
      // The seed is widened with zeros, not with its sign: from 0000FFFFh the first step gives
      // 4CDAB1CCh, whose upper word is 19674.
      const uint64_t t = cost([&] { EXPECT_EQ(rtl_srand(c.seed), c.seed); });
      EXPECT_EQ(t, 8u);
      EXPECT_EQ(R.DX, 0);
    }
    for (uint16_t v : c.values) EXPECT_EQ(rtl_rand(), v) << c.seed;
    EXPECT_EQ(dg_dword(ds::rt_rand_seed), c.state) << c.seed;
  }
  // Registers and clock of the first two steps from seed 1.
  runtime_machine();
  // A step is seed * 015A4E35h + 1, and the result is the new seed's upper word without its top
  // bit. Seed 1 gives 015A4E36h, so 346; the second step's upper word is 8082h, so 130.
  uint64_t t = cost([] { EXPECT_EQ(rtl_rand(), 346); });
  EXPECT_EQ(t, 28u);
  EXPECT_EQ(R.DX, 0x015A);
  EXPECT_EQ(R.BX, 0x4E35);
  EXPECT_EQ(R.CX, 0x015A);
  EXPECT_EQ(dg_dword(ds::rt_rand_seed), 22695478u);
  t = cost([] { EXPECT_EQ(rtl_rand(), 130); });
  EXPECT_EQ(t, 29u);
  EXPECT_EQ(R.CX, 0x689E);
}

}  // namespace
