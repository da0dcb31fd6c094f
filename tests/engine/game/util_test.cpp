// The game's small utility routines: min and max, bit words, bitmaps on the heap and bank sizes.
#include <filesystem>

#include "data_fixture.h"
#include "game/res.h"

namespace {

using gamefix::GameData;
using gamefix::HEAP_SEG;
using gamefix::seen;

struct GameUtil : GameData {};

// The size the heap block behind p was asked for, to its 16-byte rounding, and the rounding itself.
uint32_t block_size(uint32_t p) { return host_read32(uint16_t(p >> 16), uint16_t(uint16_t(p) - 8)) & ~1u; }
uint32_t block_for(uint32_t n) { return (n + 23) & ~15u; }
uint32_t heap_break() { return dg_far(ds::rt_break); }

TEST_F(GameUtil, MinAndMaxCompareSigned) {
  struct {
    uint16_t a, b, min, max;
  } rows[] = {
      {1, 2, 1, 2}, {0xFFFF, 1, 0xFFFF, 1}, {0x8000, 0x7FFF, 0x8000, 0x7FFF}, {5, 5, 5, 5}, {7, 0xFFFD, 0xFFFD, 7},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(util_min(r.a, r.b), r.min) << r.a << " " << r.b;
    EXPECT_EQ(util_max(r.a, r.b, 0xBEEF), r.max) << r.a << " " << r.b;
  }
  EXPECT_EQ(util_lmax(0xFFFFFFFF, 0), 0u);
  EXPECT_EQ(util_lmax(0x80000000, 0x7FFFFFFF), 0x7FFFFFFFu);
  EXPECT_EQ(util_lmax(100000, 99999), 100000u);
}

TEST_F(GameUtil, BitWords) {
  struct {
    uint16_t value, n, want;
  } tests[] = {
      {0x0100, 8, 0x0101},  // AH keeps the mask's high byte
      {0x0001, 0, 0x0001}, {0x0000, 8, 0x0100}, {0x8000, 15, 0x8001}, {0xFFFF, 16, 0}, {0x0004, 34, 0x0001},
  };
  for (const auto& t : tests) EXPECT_EQ(bit_test(t.value, t.n), t.want) << t.value << " bit " << t.n;

  struct {
    uint16_t word, n, after_set, after_clear;
  } changes[] = {
      {0x0000, 3, 0x0008, 0x0000}, {0x00FF, 15, 0x80FF, 0x00FF}, {0x1234, 20, 0x1234, 0x1234},
      {0xFFFF, 31, 0xFFFF, 0xFFFF}, {0xFFFF, 33, 0xFFFF, 0xFFFD},
  };
  for (const auto& c : changes) {
    uint8_t word[2] = {uint8_t(c.word), uint8_t(c.word >> 8)};
    bit_set(word, c.n);
    EXPECT_EQ(word[0] | word[1] << 8, c.after_set) << c.word << " set " << c.n;
    dg_set_word(ds::bit_word, c.word);
    bit_clear(uint32_t(DGROUP_SEG) << 16 | ds::bit_word.off, c.n);
    EXPECT_EQ(dg_word(ds::bit_word), c.after_clear) << c.word << " clear " << c.n;
  }
}

TEST_F(GameUtil, BitmapAllocSizesAndHeader) {
  struct {
    uint16_t width, height, alloc, columns;
  } rows[] = {
      {320, 200, 64008, 40}, {17, 10, 248, 3}, {0, 9, 8, 0}, {8, 1, 16, 1},
      {320, 205, 72, 40},  // more than 65,527 bytes: the size wraps
      {0xFFFF, 4, 8, 0},   // width -1: -1 >> 3, plus one for the remainder, is 0 columns
  };
  for (const auto& r : rows) {
    const uint32_t p = bitmap_alloc(r.width, r.height);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(block_size(p), block_for(r.alloc)) << r.width << " x " << r.height;
    const uint16_t seg = uint16_t(p >> 16), off = uint16_t(p);
    EXPECT_GE(seg, HEAP_SEG);
    EXPECT_EQ(host_read16(seg, off), r.columns);
    EXPECT_EQ(host_read16(seg, uint16_t(off + 2)), r.height);
    EXPECT_EQ(host_read32(seg, uint16_t(off + 4)), uint32_t(seg) << 16 | uint16_t(off + 8));
  }
  const uint64_t t0 = T;
  const uint32_t p = bitmap_alloc2(17, 10);
  EXPECT_EQ(T - t0, 40u + 195);  // its prologue and the runtime's malloc of a block at the break
  EXPECT_EQ(block_size(p), block_for(248));
}

TEST_F(GameUtil, BankMemorySize) {
  const uint16_t bank = 0x0100;
  host_write16(HEAP_SEG, bank, 0);
  EXPECT_EQ(bank_mem_size(uint32_t(HEAP_SEG) << 16 | bank), 2);
  // Two headers: 3 columns x 10 rows and 1 column x 8 rows.
  host_write16(HEAP_SEG, bank, 2);
  host_write16(HEAP_SEG, bank + 2, 3), host_write16(HEAP_SEG, bank + 4, 10);
  host_write16(HEAP_SEG, bank + 10, 1), host_write16(HEAP_SEG, bank + 12, 8);
  const uint64_t t0 = T;
  EXPECT_EQ(bank_mem_size(uint32_t(HEAP_SEG) << 16 | bank), 18 + 240 + 64);
  EXPECT_EQ(T - t0, 17u + 2 * 23);
}

TEST_F(GameUtil, PackedBankSizesBeforeLoading) {
  // The test game's files with resource 77 added, opened through the resource table.
  kit::TestGame g = kit::build_test_game();
  g.source1.set(77, kit::Bytes{2, 20, 10, 8, 8, 0xAA, 0xBB, 0xCC});
  kit::TempDir tmp("zorbel-bank-sizes");
  const std::filesystem::path& dir = tmp.path;
  ASSERT_TRUE(kit::write_test_game(g, dir));
  dos_init(dir.c_str(), "QLM_U.EXE");
  const char pattern[] = "*.rsc";
  for (uint16_t i = 0; i < sizeof pattern; ++i) dg_set_byte(uint16_t(ds::rt_rsc_pattern + i), uint8_t(pattern[i]));
  res_init_2(dg_ptr(ds::disk_words));
  const uint32_t brk0 = heap_break();
  uint8_t stored[2] = {}, unpacked[2] = {};
  res_bank_sizes(77, stored, unpacked, 0);
  EXPECT_EQ(unpacked[0] | unpacked[1] << 8, 18 + 240 + 64);
  EXPECT_EQ(stored[0] | stored[1] << 8, 8);
  // Both blocks (the count's byte and the pairs) are given back: the break is where it was.
  EXPECT_EQ(heap_break(), brk0);

  // An absent resource: nothing read (the fresh block holds 0 pictures), size 0xFFFF.
  std::memset(M + (brk0 >> 16) * 16 + uint16_t(brk0), 0, 0x100);  // above the break as a fresh machine has it
  res_bank_sizes(590, stored, unpacked, 0);
  EXPECT_EQ(unpacked[0] | unpacked[1] << 8, 2);
  EXPECT_EQ(stored[0] | stored[1] << 8, 0xFFFF);
}

}  // namespace
