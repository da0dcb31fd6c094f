// The native decoders: LZW resources, delta frames and Huffman picture banks, against the kit's
// writers, plus the format's worked cases and streams that break the format.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/dos.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "core/pic.h"
#include "core/pit.h"
#include "core/ports.h"
#include "huffbank.h"
#include "packing.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "runtime_fixture.h"

namespace {

constexpr uint16_t kDg = DGROUP_SEG;  // the work variables' segment
constexpr uint16_t kHeap = 0x7000;    // the game's heap, up to kHeapEnd
constexpr uint16_t kHeapEnd = 0x8000;
constexpr uint16_t kData = 0x3000;   // packed input
constexpr uint16_t kOutSeg = 0x6000;
// Child arrays the tests place themselves: the 0-branch array at kZeroSeg:0, or wrapping from
// kZeroSeg:0xFFF0 to kZeroSeg:0; the 1-branch array at kOneSeg:0.
constexpr uint16_t kZeroSeg = 0x8000, kOneSeg = 0x9000;

uint32_t lin(uint32_t p) { return lin_addr(seg_of(p), off_of(p)); }

// The game's heap, empty, as the start-up leaves it and installs it.
void game_heap() {
  heap_as_started(kHeap, far_make(kHeapEnd, 0));
  dg_set_far(ds::heap_first_block, 0);
  dg_set_far(ds::heap_top_block, 0);
  dg_set_far(ds::heap_free_rover, 0);
  rtl_heap_install();
}

// A machine with the runtime's variables, DOS and an empty game heap.
void heap_machine() {
  runtime_machine();
  dos_init(".", "QLM_U.EXE");
  game_heap();
}

struct Rtl : ::testing::Test {
  void SetUp() override {
    heap_machine();
    seats_humans = 0;
    fast_rooms = 0;
  }
  static void put(uint16_t seg, uint16_t off, const kit::Bytes& b) {
    std::memcpy(M + lin_addr(seg, off), b.data(), b.size());
  }
  static kit::Bytes get(uint16_t seg, uint16_t off, size_t n) {
    return kit::Bytes(M + lin_addr(seg, off), M + lin_addr(seg, off) + n);
  }
};

kit::Bytes lzw_unpack(const kit::Bytes& res) {
  Rtl::put(kData, 0, res);
  uint16_t len = kit::get_u16(res, 0);
  std::memset(M + lin_addr(kOutSeg, 0), 0xEE, len + 16u);
  rtl_lzw_decode_w(0, kOutSeg, 0, kData, 0, 0x5000);
  return Rtl::get(kOutSeg, 0, len + 16u);
}

kit::Bytes sample(size_t n, unsigned seed) {
  kit::Bytes b(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    b[i] = (x >> 16) % 5 == 0 ? uint8_t(x >> 24) : uint8_t("abcabcaab"[i % 9]);
  }
  return b;
}

TEST_F(Rtl, LzwRoundTrips) {
  struct Case {
    const char* name;
    kit::Bytes data;
    unsigned clear_at;
  };
  kit::Bytes zeros(5000, 0), ramp(600);
  std::iota(ramp.begin(), ramp.end(), 0);
  std::vector<Case> cases = {
      {"one byte", {42}, 2048},
      {"kwkwk", kit::bytes_of("aaaaaaaaaaaaaaaaaaaa"), 2048},
      {"long runs reach the string limit", zeros, 2048},
      {"all values", ramp, 2048},
      {"mixed, widening to 11 bits", sample(40000, 7), 2048},
      {"mixed with clears", sample(20000, 9), 300},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::Bytes res = kit::lzw_encode(c.data, c.clear_at);
    kit::Bytes out = lzw_unpack(res);
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), out.begin()));
    EXPECT_EQ(out[c.data.size()], 0xEE) << "wrote past the unpacked length";
    // The position stands on the byte with the next unread bit.
    int16_t p = int16_t(rw(kDg, 0x9118));
    EXPECT_GE(p, 0);
    EXPECT_LT(p, 8);
    EXPECT_EQ(rw(kDg, 0xA12A), 0);
    EXPECT_EQ(rw(kDg, 0xA230), 8 + kit::get_u16(res, 2));
  }
}

// Streams written by hand from the format, not by the kit's encoder, so that a misreading shared
// by encoder and decoder shows. Codes are packed most significant bit first.
TEST_F(Rtl, LzwHandMadeStreams) {
  struct Case {
    const char* name;
    kit::Bytes res;  // L, N, four unread bytes, the codes
    std::string out;
    uint16_t bit, next;  // the bit position and the input offset after the last code
  } cases[] = {
      // 65 66 258 260 and a last code that is never used, 9 bits each; 260 is the next free code
      // when it comes: the string of 258 ("AB") plus its own first character.
      {"a code equal to the next free one",
       {7, 0, 5, 0, 0, 0, 0, 0, 0x20, 0x90, 0xA0, 0x50, 0x40, 0x00},
       "ABABABA", 45 % 8, 8 + 5},
      // 65 66 256 67 257, then 258 at 10 bits and the unused last code, which spans three bytes.
      // After the clear, 258 is the next free code again: "C" plus its first character.
      {"a clear and a widening",
       {5, 0, 8, 0, 0, 0, 0, 0, 0x20, 0x90, 0xA0, 0x04, 0x38, 0x0A, 0x04, 0x00, 0x00},
       "ABCCC", 65 % 8, 8 + 8},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::Bytes out = lzw_unpack(c.res);
    EXPECT_EQ(std::string(out.begin(), out.begin() + long(c.out.size())), c.out);
    EXPECT_EQ(out[c.out.size()], 0xEE) << "wrote past the unpacked length";
    EXPECT_EQ(rw(kDg, 0x9118), c.bit);
    EXPECT_EQ(rw(kDg, 0xA230), c.next);
    EXPECT_EQ(rw(kDg, 0xA12A), 0);
  }
}

TEST_F(Rtl, LzwDictionaryInitAndRegisters) {
  dg_set_far(ds::lzw_dict, far_make(0x5000, 0x10));
  uint64_t t0 = T;
  rtl_lzw_dict_init();
  EXPECT_EQ(T - t0, 7u + 255 * 22 + 25);
  EXPECT_EQ(rw(0x5000, 0x10 + 4 * 65), 0xFFFF);
  EXPECT_EQ(rb(0x5000, 0x12 + 4 * 65), 65);
  EXPECT_EQ(rb(0x5000, 0x13 + 4 * 65), 65);
  EXPECT_EQ(R.AX, 0x3FC);
  EXPECT_EQ(R.DX, 0x3FC);
  EXPECT_EQ(R.BX, 0x10 + 0x3FC);
  EXPECT_EQ(R.ES, 0x5000);
}

TEST_F(Rtl, LzwTwelveBitCodeSpansThreeBytes) {
  // Code 0xABC, 12 bits wide, starting at bit 7 of the first byte.
  M[lin_addr(kData, 0)] = 0x01;  // its top bit is the last bit of byte 0
  M[lin_addr(kData, 1)] = 0x57;  // next 8 bits
  M[lin_addr(kData, 2)] = 0x80;  // its low 3 bits at the top of byte 2
  dg_set_far(ds::lzw_in, far_make(kData, 0));
  dg_set_word(ds::lzw_unwind_pos, 7);
  dg_set_word(ds::lzw_width, 12);
  dg_set_word(ds::lzw_left, 10);
  uint64_t t0 = T;
  rtl_lzw_read_code();
  EXPECT_EQ(rw(kDg, 0x911C), 0xABC);
  EXPECT_EQ(rw(kDg, 0x9118), 3);
  EXPECT_EQ(rw(kDg, 0xA230), 2);
  EXPECT_EQ(rw(kDg, 0xA12A), 8);
  EXPECT_EQ(T - t0, 21u + 11 + 20);
  EXPECT_EQ(R.AX, 3);
  EXPECT_EQ(R.CL(), 5);
  EXPECT_EQ(R.BX, 32 - 22);
}

TEST_F(Rtl, LzwBadStreamsStayInTheirTargets) {
  // A code pointing far past the dictionary, a chain that loops, and a short announced length.
  kit::Bytes res = kit::lzw_encode(sample(3000, 3));
  kit::put_u16(res, 0, 100);
  kit::Bytes out = lzw_unpack(res);
  EXPECT_EQ(out[100], 0xEE);
  kit::Bytes junk(300, 0xFF);
  kit::put_u16(junk, 0, 50);
  kit::put_u16(junk, 2, 250);
  out = lzw_unpack(junk);
  EXPECT_EQ(out[50], 0xEE);
}

kit::Bytes bitmap(int units, int h, uint16_t seg, uint16_t off) {
  kit::Bytes b(8);
  kit::put_u16(b, 0, uint16_t(units));
  kit::put_u16(b, 2, uint16_t(h));
  kit::put_u16(b, 4, uint16_t(off + 8));
  kit::put_u16(b, 6, seg);
  return b;
}

TEST_F(Rtl, DeltaFramesRoundTrip) {
  const int units = 40, h = 20, n = units * 8 * h;
  kit::Bytes a(n), b(n);
  for (int i = 0; i < n; ++i) {
    a[i] = uint8_t(i * 7 % 97);
    b[i] = a[i];
  }
  for (int i = 100; i < 700; ++i) b[i] = 5;          // a long run
  for (int i = 1000; i < 1003; ++i) b[i] = 98;        // the end code as a pixel
  for (int i = 2000; i < 2100; i += 3) b[i] = 99;     // the run code as a pixel
  for (int i = 3000; i < 3050; ++i) b[i] = uint8_t(i);  // literals
  b[3025] = 101;
  kit::Bytes d1 = kit::delta_frame(a, b);
  kit::Bytes d2 = kit::delta_frame(b, a);
  kit::Bytes stream = d1;
  stream.insert(stream.end(), d2.begin(), d2.end());
  put(kData, 0x10, stream);
  put(kOutSeg, 0, bitmap(units, h, kOutSeg, 0));
  put(kOutSeg, 8, a);
  dg_set_far(0x200, far_make(kData, 0x10));
  rtl_delta_apply_w(0x200, kDg, 0, kOutSeg);
  EXPECT_EQ(get(kOutSeg, 8, n), b);
  EXPECT_EQ(rw(kDg, 0x200), 0x10 + d1.size());
  EXPECT_EQ(rw(kDg, 0x202), kData);
  rtl_delta_apply_w(0x200, kDg, 0, kOutSeg);
  EXPECT_EQ(get(kOutSeg, 8, n), a);
  EXPECT_EQ(R.DF, 0);
}

TEST_F(Rtl, DeltaRunsAndCosts) {
  struct Case {
    kit::Bytes stream;
    int written;       // pixels set to 7 from the start
    uint64_t cost;
  };
  std::vector<Case> cases = {
      {{99, 255, 255, 10, 7, 98}, 520, 18 + 7 + 3 * 4 + 3 + 520 + 2 + 3 + 13},
      {{99, 255, 255, 10, 100, 7, 98}, 0, 18 + 7 + 3 * 4 + 3 + 2 + 9 + 3 + 13},
      {{100, 7, 98}, 0, 18 + 9 + 9 + 3 + 13},
  };
  for (auto& c : cases) {
    std::memset(M + lin_addr(kOutSeg, 0), 0, 0x2000);
    put(kOutSeg, 0, bitmap(100, 1, kOutSeg, 0));
    put(kData, 0, c.stream);
    dg_set_far(0x200, far_make(kData, 0));
    uint64_t t0 = T;
    rtl_delta_apply_w(0x200, kDg, 0, kOutSeg);
    EXPECT_EQ(T - t0, c.cost);
    int n = 0;
    while (M[lin_addr(kOutSeg, 8 + n)] == 7) ++n;
    EXPECT_EQ(n, c.written);
    EXPECT_EQ(rw(kDg, 0x200), c.stream.size());
  }
  // Every kind of code in one stream: literals (101 too), a single skip, a run and a skipped run.
  std::memset(M + lin_addr(kOutSeg, 0), 0xEE, 0x100);
  put(kOutSeg, 0, bitmap(2, 1, kOutSeg, 0));
  put(kData, 0, {1, 100, 2, 99, 3, 9, 99, 2, 100, 101, 0, 98, 55});
  dg_set_far(0x200, far_make(kData, 0));
  rtl_delta_apply_w(0x200, kDg, 0, kOutSeg);
  EXPECT_EQ(get(kOutSeg, 8, 12), (kit::Bytes{1, 0xEE, 2, 9, 9, 9, 0xEE, 0xEE, 101, 0, 0xEE, 0xEE}));
  EXPECT_EQ(rw(kDg, 0x200), 12) << "just past the end code";
  // Past the bitmap's pixels nothing is written: 1 unit by 1 row holds 8 pixels.
  std::memset(M + lin_addr(kOutSeg, 0), 0, 0x2000);
  put(kOutSeg, 0, bitmap(1, 1, kOutSeg, 0));
  put(kData, 0, {99, 255, 255, 10, 7, 98});
  dg_set_far(0x200, far_make(kData, 0));
  rtl_delta_apply_w(0x200, kDg, 0, kOutSeg);
  EXPECT_EQ(M[lin_addr(kOutSeg, 15)], 7);
  EXPECT_EQ(M[lin_addr(kOutSeg, 16)], 0);
}

// A packed bank in a block of the game's heap, as the game loads it.
uint32_t packed_block(const kit::Bytes& packed) {
  const uint32_t p = rtl_calloc_fn(uint32_t(packed.size()));
  Rtl::put(seg_of(p), off_of(p), packed);
  return p;
}

// Unpacks a bank through the allocating native; the bank's far pointer.
uint32_t unpack_alloc(const kit::Bytes& packed) {
  huff_unpack_bank_alloc(packed_block(packed));
  return dg_far(ds::huff_bank);
}

// After an allocating unpack from an empty heap: the child arrays, taken behind the bank, went
// back to the break, and the packed bank's block below the bank is free.
void expect_heap_holds_the_bank_alone(uint32_t packed, uint32_t bank) {
  const uint32_t top = dg_far(ds::heap_top_block), rover = dg_far(ds::heap_free_rover);
  EXPECT_EQ(lin(top), lin(bank) - 8);
  EXPECT_EQ(lin(dg_far(ds::rt_break)), lin(top) + (far_far(top) & ~1u));
  EXPECT_EQ(lin(rover), lin(packed) - 8);
  EXPECT_EQ(far_far(rover) & 1, 0u) << "the packed bank's block is free";
  EXPECT_EQ(lin(rover) + far_far(rover), lin(top)) << "right below the bank's";
}

void expect_bank(uint32_t bank, const std::vector<kit::Pic>& pics) {
  uint16_t s = seg_of(bank), o = off_of(bank);
  ASSERT_EQ(rw(s, o), pics.size());
  for (size_t k = 0; k < pics.size(); ++k) {
    SCOPED_TRACE(k);
    uint16_t e = uint16_t(o + 2 + 8 * k);
    int units = rw(s, e);
    ASSERT_EQ(units, (pics[k].w + 7) / 8);
    ASSERT_EQ(rw(s, e + 2), pics[k].h);
    ASSERT_EQ(rw(s, e + 6), s);
    uint16_t px = rw(s, e + 4);
    for (int y = 0; y < pics[k].h; ++y)
      for (int x = 0; x < units * 8; ++x)
        ASSERT_EQ(rb(s, uint16_t(px + y * units * 8 + x)), x < pics[k].w ? pics[k].at(x, y) : 0)
            << x << "," << y;
  }
}

TEST_F(Rtl, HuffmanBanksUnpackToTheirPictures) {
  struct Case {
    const char* name;
    std::vector<kit::Pic> pics;
    kit::BankOptions opt;
  };
  kit::Pic five{5, 3, {1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 9, 9, 9, 9, 9}};
  kit::Pic grad{40, 30, {}};
  for (int i = 0; i < 1200; ++i) grad.pix.push_back(uint8_t(i / 7 % 256));
  std::vector<Case> cases = {
      {"test game font", kit::test_font_glyphs(), {}},
      {"test game sprites", kit::test_sprite_pics(), {}},
      {"test game frames", kit::test_frame_pics(), {}},
      {"width 5 rows padded", {five, five}, {}},
      // (One inner node allowed: the game's heap gives no block for child arrays of none.)
      {"single-leaf trees: every pixel literal", {grad}, {0, 0, 1}},
      {"gradient", {grad, five}, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    game_heap();
    const uint32_t packed = packed_block(kit::encode_bank(c.pics, c.opt));
    huff_unpack_bank_alloc(packed);
    const uint32_t bank = dg_far(ds::huff_bank);
    ASSERT_NE(bank, 0u);
    expect_bank(bank, c.pics);
    expect_heap_holds_the_bank_alone(packed, bank);
  }
}

// Bits in stream order ('0'/'1', blanks for reading) packed least significant bit first.
kit::Bytes lsb_first(const std::string& bits) {
  kit::Bytes b;
  int n = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) b.push_back(0);
    if (c == '1') b.back() |= uint8_t(1 << (n % 8));
    ++n;
  }
  return b;
}

// A bank written by hand from the format: pictures 3x1 {5, 5, 7} and 1x1 {200}.
TEST_F(Rtl, HuffmanHandMadeBank) {
  std::string bits =
      "0 1 1 10100000"                // fallback: inner node 257, escape | 5
      "11111"                         // contexts 0-4: the escape alone
      "0 1 1 11100000" +              // context 5: inner node 258, escape | 7
      std::string(250, '1') +         // contexts 6-255
      "1"                             // 5 from the fallback
      "0 1"                           // context 5 escapes, the fallback gives 5
      "1"                             // 7 from context 5
      "0 00010011";                   // next picture, context 7: escape, fallback escape, literal 200
  kit::Bytes packed = {2, 3, 1, 1, 1, 0, 2, 0, 0, 0, 4};  // n, sizes, node limit 2, 4 pixels (big-endian)
  kit::Bytes stream = lsb_first(bits);
  packed.insert(packed.end(), stream.begin(), stream.end());
  uint32_t bank = unpack_alloc(packed);
  ASSERT_NE(bank, 0u);
  expect_bank(bank, {kit::Pic{3, 1, {5, 5, 7}}, kit::Pic{1, 1, {200}}});
  EXPECT_EQ(rw(kDg, 0xA678), 259) << "two inner nodes read";
  EXPECT_EQ(rw(kDg, 0xA682), 257);
  EXPECT_EQ(rw(kDg, 0xA44A + 2 * 5), 258);
  EXPECT_EQ(rw(kDg, 0xA44A + 2 * 7), 256);
  EXPECT_EQ(rw(kDg, 0xA656), 6 + stream.size()) << "the counts and every byte of the stream read";
}

// Both unpacks from an empty heap, so that the heap's own work is the same in both.
TEST_F(Rtl, HuffmanTimeWithAndWithoutTheInnerPrologues) {
  kit::Bytes packed = kit::encode_bank(kit::test_sprite_pics());
  uint32_t p = packed_block(packed);
  uint64_t t0 = T;
  uint64_t e0 = clock_entries_n;
  huff_unpack_bank_alloc(p);
  uint64_t full = T - t0, entries = clock_entries_n - e0;
  seats_humans = 1;
  game_heap();
  p = packed_block(packed);
  t0 = T;
  // The unpack's routine entries, from the clock's trace (the heap's own come between).
  clock_trace = 1;
  ::testing::internal::CaptureStderr();
  huff_unpack_bank_alloc(p);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  clock_trace = 0;
  expect_bank(dg_far(ds::huff_bank), kit::test_sprite_pics());
  EXPECT_LT(T - t0, full);
  std::string huff_entries;
  for (size_t at = trace.find("E huff_"); at != std::string::npos; at = trace.find("E huff_", at + 1))
    huff_entries += trace.substr(at + 2, trace.find('\n', at) - at - 2) + " ";
  EXPECT_EQ(huff_entries, "huff_unpack_bank_alloc huff_decode ") << "only the unpack and the decode";
  EXPECT_GT(entries, 1000u);
}

TEST_F(Rtl, HuffmanBrokenBanksStayInTheBank) {
  kit::Bytes good = kit::encode_bank(kit::test_sprite_pics());
  struct Case {
    const char* name;
    kit::Bytes bytes;
  };
  kit::Bytes low_limit = good;
  size_t n = good[0];
  low_limit[2 * n + 1] = 0;
  low_limit[2 * n + 2] = 3;
  kit::Bytes big_total = good;
  big_total[2 * n + 3] = 0x7F;
  kit::Bytes noise(4000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
  noise[0] = 3;
  std::vector<Case> cases = {{"node limit too low", low_limit}, {"total past the pictures", big_total},
                             {"noise", noise}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    game_heap();
    std::memset(M + kHeap * 16, 0xEE, (kHeapEnd - kHeap) * 16);
    const uint32_t packed = packed_block(c.bytes);
    huff_unpack_bank_alloc(packed);
    const uint32_t bank = dg_far(ds::huff_bank);
    if (!bank) continue;
    expect_heap_holds_the_bank_alone(packed, bank);
    // The child arrays' blocks lay right behind the bank's, at the break: the byte behind the
    // second stays untouched.
    const size_t n = c.bytes[0];
    const uint32_t limit = uint32_t(c.bytes[2 * n + 1] << 8 | c.bytes[2 * n + 2]);
    const uint32_t behind = lin(dg_far(ds::rt_break)) + 2 * ((2 * limit + 8 + 15) & ~15u);
    if (behind < kHeapEnd * 16u) {
      EXPECT_EQ(M[behind], 0xEE);
    }
  }
}

// Child arrays of more than a segment are refused like a failed allocation: nothing is decoded.
// The walks address them inside their segment, so a stream of 0 bits (one inner node after
// another) went on past the segment's end onto the arrays' block headers, and freeing the blocks
// then followed what the tree wrote there through the heap, the interrupt table included.
// An empty game heap of 176 KiB, room for a packed bank, a bank and child arrays of a segment each.
void big_game_heap() {
  constexpr uint16_t kBigHeapEnd = 0x9C00;
  heap_as_started(kHeap, far_make(kBigHeapEnd, 0));
  dg_set_far(ds::heap_first_block, 0);
  dg_set_far(ds::heap_top_block, 0);
  dg_set_far(ds::heap_free_rover, 0);
  std::memset(M + kHeap * 16, 0xEE, (kBigHeapEnd - kHeap) * 16);
}

TEST_F(Rtl, HuffmanChildArraysPastASegmentAreRefused) {
  for (uint16_t limit : {0x7FFC, 0x7FFD, 0x8100}) {
    SCOPED_TRACE(limit);
    big_game_heap();
    const uint32_t ivt21 = far_far(far_make(0, 0x84));
    kit::Bytes bytes = {1, 8, 8, uint8_t(limit >> 8), uint8_t(limit), 0, 0, 0, 64};
    bytes.resize(bytes.size() + 6000);
    const uint32_t packed = packed_block(bytes);
    huff_unpack_bank_alloc(packed);
    const uint32_t bank = dg_far(ds::huff_bank);
    ASSERT_NE(bank, 0u);
    expect_heap_holds_the_bank_alone(packed, bank);
    EXPECT_EQ(far_far(far_make(0, 0x84)), ivt21);
    const bool fits = 2u * limit <= 0x10000 - 8;
    EXPECT_EQ(dg_far(ds::huff_zero_alloc) != 0, fits);
    EXPECT_EQ(dg_far(ds::huff_one_alloc) != 0, fits);
    // The fitting arrays read the stream's 0 bits until the nodes ran out; the refused read nothing.
    EXPECT_EQ(dg_word(ds::huff_next_node), fits ? 257u + limit + 1 : 257u);
  }
}

// A bank is refused the same way when its data, 8 bytes into its block, would pass the segment's
// end: its last picture's last row wrapped onto the block's header. Two pictures, 249 x 255 and
// 224 x 1 or 225 x 1: banks of 0xFFF2 and 0xFFFA bytes.
TEST_F(Rtl, HuffmanBanksPastASegmentAreRefused) {
  for (uint8_t last_width : {224, 225}) {
    SCOPED_TRACE(last_width);
    big_game_heap();
    kit::Bytes bytes = {2, 249, 255, last_width, 1, 0, 16, 0, 0, 0, 1};
    bytes.resize(bytes.size() + 64);
    const uint32_t packed = packed_block(bytes);
    huff_unpack_bank_alloc(packed);
    const uint32_t bank = dg_far(ds::huff_bank);
    if (last_width == 224) {
      ASSERT_NE(bank, 0u);
      expect_heap_holds_the_bank_alone(packed, bank);
      EXPECT_EQ(lin(dg_far(ds::rt_break)) - lin(bank), 0xFFF8u) << "0xFFF2 bytes and the block's 6 more";
    } else {
      EXPECT_EQ(bank, 0u);
      EXPECT_EQ(lin(dg_far(ds::rt_break)), kHeap * 16u) << "the packed bank's block went back";
    }
  }
}

// The program's own timer interrupt, written in 8086 bytes into emulated memory: at each tick of
// channel 0 it latches the timer's count (where in its period the tick reached the handler), sums
// the bytes of some ranges of the data segment and appends count and sums to a log, then ends the
// interrupt at the PIC. The decoders reach it through their polls, as they reach the game's.
constexpr uint16_t kIsrSeg = 0x2000;  // the handler at 0, its stack below 0xFF00
constexpr uint16_t kLogSeg = 0x1000;  // the log's length in bytes at 0, its entries from 2
struct Range {
  uint16_t off, len;  // len > 0
};
// The decoders' work variables as the handler sums them: the LZW's and the Huffman unpack's, less
// the far pointers to the dictionary and the child arrays, which the step-by-step runs place
// elsewhere. A poll sees them as the step-by-step path leaves them.
const std::vector<Range> kWorkVars = {
    {ds::lzw_unwind.off, uint16_t(ds::lzw_dict.off - ds::lzw_unwind.off)},
    {ds::lzw_dict.end(), uint16_t(ds::lzw_code.end() - ds::lzw_dict.end())},
    {ds::lzw_width.off, uint16_t(ds::lzw_prev.end() - ds::lzw_width.off)},
    {ds::huff_last_pix.off, uint16_t(ds::huff_zero_children.off - ds::huff_last_pix.off)},
    {ds::huff_zero_children.end(), uint16_t(ds::huff_zero_alloc.off - ds::huff_zero_children.end())},
    {ds::huff_zero_alloc.end(), uint16_t(ds::huff_one_alloc.off - ds::huff_zero_alloc.end())},
    {ds::huff_one_alloc.end(), uint16_t(ds::huff_one_children.off - ds::huff_one_alloc.end())},
    {ds::huff_one_children.end(), uint16_t(ds::huff_pic.end() - ds::huff_one_children.end())},
};

kit::Bytes timer_handler(const std::vector<Range>& sums) {
  const auto lo = [](unsigned v) { return uint8_t(v); };
  const auto hi = [](unsigned v) { return uint8_t(v >> 8); };
  kit::Bytes c = {0x50, 0x53, 0x51, 0x52, 0x56, 0x1E, 0xFC,      // push ax bx cx dx si ds; cld
                  0xB0, 0x00, 0xE6, 0x43,                        // latch channel 0
                  0xE4, 0x40, 0x88, 0xC1, 0xE4, 0x40, 0x88, 0xC5,  // cx = its count, low then high
                  0x51,                                          // push cx
                  0xB8, lo(DGROUP_SEG), hi(DGROUP_SEG), 0x8E, 0xD8,  // ds = the data segment
                  0x31, 0xDB, 0x31, 0xD2, 0x31, 0xC0};           // bx = dx = ax = 0
  std::vector<size_t> calls;
  for (const Range& r : sums) {
    c.insert(c.end(), {0xBE, lo(r.off), hi(r.off), 0xB9, lo(r.len), hi(r.len), 0xE8, 0, 0});  // si, cx; call sum
    calls.push_back(c.size());
  }
  c.insert(c.end(), {0x59, 0xB8, lo(kLogSeg), hi(kLogSeg), 0x8E, 0xD8,  // pop cx; ds = the log's
                     0x8B, 0x36, 0x00, 0x00,                            // si = the log's length
                     0x81, 0xFE, 0xF0, 0xFF, 0x73, 0x10,                // a full log takes no more
                     0x89, 0x4C, 0x02, 0x89, 0x5C, 0x04, 0x89, 0x54, 0x06,  // count, bx, dx
                     0x83, 0xC6, 0x06, 0x89, 0x36, 0x00, 0x00,          // the length += 6
                     0xB0, 0x20, 0xE6, 0x20,                            // end of interrupt
                     0x1F, 0x5E, 0x5A, 0x59, 0x5B, 0x58, 0xCF});        // pop ds si dx cx bx ax; iret
  const size_t sum = c.size();
  // sum: bx += each byte, dx += bx (so that the order of the bytes counts too).
  c.insert(c.end(), {0xAC, 0x01, 0xC3, 0x01, 0xDA, 0xE2, 0xF9, 0xC3});  // lodsb; add; add; loop; ret
  for (size_t at : calls) kit::put_u16(c, at - 2, uint16_t(sum - at));
  return c;
}

// Hooks the handler to INT 8 (the log's handler, or another), sets channel 0 to `reload` counts by port writes and lets interrupts
// in; the log starts empty. The clock when the timer was set.
uint64_t timer_start(const kit::Bytes& handler, uint16_t reload) {
  Rtl::put(kIsrSeg, 0, handler);
  ww(0, 4 * 8, 0);
  ww(0, 4 * 8 + 2, kIsrSeg);
  ww(kLogSeg, 0, 0);
  R.SS = kIsrSeg, R.SP = 0xFF00;
  const uint64_t t = T;
  port_out8(0x43, 0x34);  // channel 0, low then high byte, rate generator
  port_out8(0x40, uint8_t(reload));
  port_out8(0x40, uint8_t(reload >> 8));
  R.IF = 1;
  return t;
}
uint64_t timer_log_start(const std::vector<Range>& sums, uint16_t reload) {
  return timer_start(timer_handler(sums), reload);
}
// The log: per tick the timer's count and the two sums.
std::vector<uint16_t> timer_log() {
  std::vector<uint16_t> log(rw(kLogSeg, 0) / 2);
  for (size_t i = 0; i < log.size(); ++i) log[i] = rw(kLogSeg, uint16_t(2 + 2 * i));
  return log;
}
size_t timer_ticks() { return rw(kLogSeg, 0) / 6u; }

// The decoders' polls reach the events while they run: the timer, at a period of about one
// string's unwinding (no poll inside it: 160 steps of 20), ticks all through an LZW decode and a
// Huffman unpack (in the data segment's host copy, as in a game), and no tick waits a whole period
// for a poll (the engine drops such a tick and starts its phase anew: the ticks stay on the grid
// from the moment the timer was set). The results and the decoders' own clock are those of a run
// without interrupts: the handler's work apart, the same at each tick.
constexpr uint16_t kShortReload = 394;  // 3302 clock units at 10 a microsecond
// For the runs that sum the work variables (some 6,000 clock units a tick): 20,113 clock units,
// some dozens of pixels between ticks.
constexpr uint16_t kLongReload = 2400;
TEST_F(Rtl, PollsReachTheEventsDuringADecode) {
  const kit::Bytes res = kit::lzw_encode(sample(20000, 3), 300);
  const kit::Bytes bank = kit::encode_bank(kit::test_sprite_pics());
  struct Run {
    kit::Bytes out;
    uint64_t lzw_T = 0, huff_T = 0;
    size_t lzw_ticks = 0, huff_ticks = 0;
  };
  uint64_t handler_T = 0, set_T = 0, period = 0;
  auto run = [&](bool ticking) {
    heap_machine();
    state_activate();
    if (ticking) {
      set_T = timer_log_start({}, kShortReload);
      period = uint64_t(insns_per_us * pit_period_us(0));
      // The handler's own work, once by hand (its log entry goes again).
      const uint64_t t = T;
      do_int(8);
      handler_T = T - t;
      ww(kLogSeg, 0, 0);
    }
    Run r;
    uint64_t t0 = T;
    r.out = lzw_unpack(res);
    r.lzw_T = T - t0;
    r.lzw_ticks = timer_ticks();
    t0 = T;
    uint32_t b = unpack_alloc(bank);
    r.huff_T = T - t0;
    r.huff_ticks = timer_ticks() - r.lzw_ticks;
    expect_bank(b, kit::test_sprite_pics());
    return r;
  };
  const Run plain = run(false), ticked = run(true);
  const uint64_t next_tick = pit0_next_T;
  const bool pending = pic_irr & 1;
  R.IF = 0;
  state_drop();
  EXPECT_EQ(ticked.out, plain.out);
  EXPECT_EQ(ticked.lzw_T, plain.lzw_T + ticked.lzw_ticks * handler_T);
  EXPECT_EQ(ticked.huff_T, plain.huff_T + ticked.huff_ticks * handler_T);
  const size_t ticks = ticked.lzw_ticks + ticked.huff_ticks + pending;
  EXPECT_GT(ticked.lzw_ticks, plain.lzw_T / (period + handler_T) / 2);
  EXPECT_GT(ticked.huff_ticks, plain.huff_T / (period + handler_T) / 2);
  EXPECT_EQ(next_tick, set_T + (ticks + 1) * period) << "no tick dropped";
}

// The decoders' fast paths against their step-by-step paths, with logical time off and on (as the
// launcher starts every game): the same output, registers, clock, entry count and events at the
// same times. The step-by-step path is forced by a dictionary or a child array that wraps at its
// segment's end (the accessors wrap with it, the translated runs cannot), which the game's heap
// never hands out: the Huffman runs place their child arrays themselves.
struct Children {
  uint32_t zero, one;
};
// The child arrays, zeroed: the 0-branch array wrapping or not.
Children placed_children(bool wrapping) {
  std::memset(M + kZeroSeg * 16, 0, 0x10000);
  std::memset(M + kOneSeg * 16, 0, 0x8000);
  return {far_make(kZeroSeg, wrapping ? 0xFFF0 : 0), far_make(kOneSeg, 0)};
}

// The LZW dictionary's bytes at seg:off, through the accessors (wrapping at the segment's end as
// the decoder's pointer does).
kit::Bytes lzw_dict_bytes(uint16_t seg, uint16_t off) {
  kit::Bytes b(4 * 2048);
  for (size_t i = 0; i < b.size(); ++i) b[i] = rb(seg, uint16_t(off + i));
  return b;
}

// The bytes of the bank of these pictures, as the allocating unpack reckons them.
uint32_t bank_bytes(const std::vector<kit::Pic>& pics) {
  uint32_t n = 2 + 8 * uint32_t(pics.size());
  for (const kit::Pic& p : pics) n += uint32_t((p.w + 7) / 8 * 8 * p.h);
  return n;
}

TEST_F(Rtl, FastPathsMatchTheStepByStepPaths) {
  const kit::Bytes res = kit::lzw_encode(sample(20000, 5), 300);
  const kit::Bytes bank = kit::encode_bank(kit::test_sprite_pics());
  struct Run {
    kit::Bytes out;
    uint64_t lzw_T = 0, lzw_E = 0, huff_T = 0, huff_E = 0;
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    std::vector<uint16_t> log;
    kit::Bytes dict, vars;  // the LZW's dictionary and its unwind buffer as the decode leaves them
  };
  auto run = [&](bool step_by_step, int logical) {
    heap_machine();
    state_activate();
    logical_time = logical;
    // With logical time the clock goes by routine entries and port accesses, not by the handler's
    // instructions: the short period.
    timer_log_start(kWorkVars, logical ? kShortReload : kLongReload);
    Run r;
    uint64_t t0 = T, e0 = clock_entries_n;
    Rtl::put(kData, 0, res);
    const uint16_t len = kit::get_u16(res, 0);
    // The dictionary at 0x5000:0, or wrapping from 0x4F00:0xF000 (at 0x5E000, then from 0x4F000).
    if (step_by_step)
      rtl_lzw_decode_w(0, kOutSeg, 0, kData, 0xF000, 0x4F00);
    else
      rtl_lzw_decode_w(0, kOutSeg, 0, kData, 0, 0x5000);
    r.out = Rtl::get(kOutSeg, 0, len);
    r.lzw_T = T - t0, r.lzw_E = clock_entries_n - e0;
    r.dict = step_by_step ? lzw_dict_bytes(0x4F00, 0xF000) : lzw_dict_bytes(0x5000, 0);
    r.vars = Rtl::get(kDg, ds::lzw_unwind.off, ds::lzw_dict.off - ds::lzw_unwind.off);
    // The bank in its own zeroed buffer, with the room the allocating unpack gives it.
    Rtl::put(kData, 0, bank);
    std::memset(M + kOutSeg * 16, 0, 0x10000);
    const uint32_t b = far_make(kOutSeg, 0);
    const Children c = placed_children(step_by_step);
    t0 = T, e0 = clock_entries_n;
    huff_unpack_bank_on(far_make(kData, 0), b, bank_bytes(kit::test_sprite_pics()), c.zero, c.one);
    r.huff_T = T - t0, r.huff_E = clock_entries_n - e0;
    expect_bank(b, kit::test_sprite_pics());
    r.ax = R.AX, r.bx = R.BX, r.cx = R.CX, r.dx = R.DX;
    r.log = timer_log();
    R.IF = 0;
    logical_time = 0;
    return r;
  };
  for (int logical : {0, 1}) {
    SCOPED_TRACE(logical ? "logical time" : "instruction time");
    const Run fast = run(false, logical), steps = run(true, logical);
    EXPECT_EQ(fast.out, steps.out);
    EXPECT_EQ(fast.lzw_T, steps.lzw_T);
    EXPECT_EQ(fast.lzw_E, steps.lzw_E);
    EXPECT_TRUE(fast.dict == steps.dict) << "the dictionary as the steps leave it";
    EXPECT_EQ(fast.vars, steps.vars);
    EXPECT_EQ(fast.huff_T, steps.huff_T);
    EXPECT_EQ(fast.huff_E, steps.huff_E);
    EXPECT_GT(fast.huff_E, 1000u);
    EXPECT_EQ(fast.ax, steps.ax);
    EXPECT_EQ(fast.bx, steps.bx);
    EXPECT_EQ(fast.cx, steps.cx);
    EXPECT_EQ(fast.dx, steps.dx);
    EXPECT_EQ(fast.log, steps.log) << "the ticks at the same times, the work variables alike";
    EXPECT_GT(fast.log.size(), 3 * 10u);
  }
  state_drop();
}

// An interrupt handler that writes into the output and into the dictionary while the LZW decode
// runs: the decode goes on from the dictionary as it finds it after each interrupt (an earlier
// string in the output is no longer the entry's), and the output keeps the handler's bytes where
// no string comes after them. The fast path against the step-by-step path, as above (with
// instruction time: under logical time the decode's clock stands still between its entries).
TEST_F(Rtl, LzwFollowsWhatAnInterruptWrites) {
  const kit::Bytes data = sample(30000, 11);
  const kit::Bytes res = kit::lzw_encode(data);
  const uint16_t len = kit::get_u16(res, 0);
  constexpr uint16_t kEntry = 300;  // its last byte, from a code that every later string of it repeats
  // inc byte [seg:off] for the output's sixth byte and for the entry's last byte.
  auto scribbler = [](uint16_t dict_seg, uint16_t dict_off) {
    const auto lo = [](unsigned v) { return uint8_t(v); };
    const auto hi = [](unsigned v) { return uint8_t(v >> 8); };
    const uint16_t at = uint16_t(dict_off + 4 * kEntry + 3);
    return kit::Bytes{0x50, 0x1E,                                            // push ax ds
                      0xB8, lo(kOutSeg), hi(kOutSeg), 0x8E, 0xD8, 0xFE, 0x06, 5, 0,  // ds = out; inc [5]
                      0xB8, lo(dict_seg), hi(dict_seg), 0x8E, 0xD8, 0xFE, 0x06, lo(at), hi(at),
                      0xB0, 0x20, 0xE6, 0x20, 0x1F, 0x58, 0xCF};  // end of interrupt; pop ds ax; iret
  };
  struct Run {
    kit::Bytes out, dict, vars;
    uint64_t t = 0;
  };
  auto run = [&](bool step_by_step) {
    heap_machine();
    state_activate();
    const uint16_t dict_seg = step_by_step ? 0x4F00 : 0x5000, dict_off = step_by_step ? 0xF000 : 0;
    timer_start(scribbler(dict_seg, dict_off), kShortReload);
    Run r;
    Rtl::put(kData, 0, res);
    std::memset(M + lin_addr(kOutSeg, 0), 0xEE, len + 16u);
    const uint64_t t0 = T;
    rtl_lzw_decode_w(0, kOutSeg, 0, kData, dict_off, dict_seg);
    r.t = T - t0;
    r.out = Rtl::get(kOutSeg, 0, len + 16u);
    r.dict = lzw_dict_bytes(dict_seg, dict_off);
    r.vars = Rtl::get(kDg, ds::lzw_unwind.off, ds::lzw_dict.off - ds::lzw_unwind.off);
    R.IF = 0;
    return r;
  };
  const Run fast = run(false), steps = run(true);
  EXPECT_NE(steps.out[5], data[5]) << "the handler ran";
  EXPECT_FALSE(std::equal(data.begin() + 6, data.end(), steps.out.begin() + 6)) << "its entry changed strings";
  EXPECT_EQ(fast.out, steps.out);
  EXPECT_TRUE(fast.dict == steps.dict);
  EXPECT_EQ(fast.vars, steps.vars);
  EXPECT_EQ(fast.t, steps.t);
  state_drop();
}

// Streams that name entries the decode has not made yet, over a dictionary whose later entries
// hold bytes from before (the decoder never clears them): a chain that loops, one longer than the
// unwind buffer, and an entry read while still old and again once made anew. The fast path
// against the step-by-step path, as above: the same output, dictionary, unwind buffer, clock and
// registers.
TEST_F(Rtl, LzwFastPathOnEntriesNotMadeYet) {
  // Codes of 9 bits and one more after each 257, most significant bit first, behind the
  // resource's header; a last code that is never used, and the bytes the decoder peeks at behind
  // it.
  auto stream = [](const std::vector<unsigned>& codes, uint16_t len) {
    kit::Bytes bits;
    uint32_t acc = 0;
    int have = 0, w = 9;
    for (unsigned c : codes) {
      acc = acc << w | c;
      for (have += w; have >= 8; have -= 8) bits.push_back(uint8_t(acc >> (have - 8)));
      if (c == 257) ++w;
    }
    if (have) bits.push_back(uint8_t(acc << (8 - have)));
    const size_t n = bits.size();
    kit::Bytes res = {uint8_t(len), uint8_t(len >> 8), uint8_t(n), uint8_t(n >> 8), 0, 0, 0, 0};
    res.insert(res.end(), bits.begin(), bits.end());
    res.insert(res.end(), 4, 0);
    return res;
  };
  struct Old {
    uint16_t code, prefix;
    uint8_t first, last;
  };
  std::vector<Old> too_long;  // 300 -> 301 -> ... -> 470: 171 bytes
  for (uint16_t k = 300; k <= 470; ++k)
    too_long.push_back({k, k == 470 ? uint16_t(0xFFFF) : uint16_t(k + 1), 'z', uint8_t('a' + k % 26)});
  // 262 read while old, then made anew right after a wider code (the decode's fast rounds start
  // again there), then read again.
  std::vector<unsigned> remade = {'A', 'B', 'C', 262, 'D', 257};
  for (int i = 0; i < 8; ++i) remade.push_back('E' + i % 3);
  remade.push_back(262);
  remade.push_back('F');
  remade.push_back(0);
  struct Case {
    const char* name;
    std::vector<unsigned> codes;
    std::vector<Old> old;
  } cases[] = {
      {"a chain that loops", {'A', 'B', 'C', 'D', 400, 'E', 0}, {{400, 400, 'x', 'y'}}},
      {"a chain longer than the unwind buffer", {'A', 'B', 'C', 'D', 300, 'E', 0}, too_long},
      {"an entry read before it is made, and after", remade, {{262, 'B', 'B', 'Q'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kit::Bytes res = stream(c.codes, 400);
    struct Run {
      kit::Bytes out, dict, vars;
      uint64_t t = 0;
      uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    };
    auto run = [&](bool step_by_step) {
      heap_machine();
      const uint16_t dict_seg = step_by_step ? 0x4F00 : 0x5000, dict_off = step_by_step ? 0xF000 : 0;
      for (unsigned i = 0; i < 4 * 2048; ++i) wb(dict_seg, uint16_t(dict_off + i), uint8_t(i * 7));
      for (const Old& o : c.old) {
        const uint16_t at = uint16_t(dict_off + 4 * o.code);
        wb(dict_seg, at, uint8_t(o.prefix));
        wb(dict_seg, uint16_t(at + 1), uint8_t(o.prefix >> 8));
        wb(dict_seg, uint16_t(at + 2), o.first);
        wb(dict_seg, uint16_t(at + 3), o.last);
      }
      Rtl::put(kData, 0, res);
      std::memset(M + lin_addr(kOutSeg, 0), 0xEE, 400 + 16);
      Run r;
      const uint64_t t0 = T;
      rtl_lzw_decode_w(0, kOutSeg, 0, kData, dict_off, dict_seg);
      r.t = T - t0;
      r.out = Rtl::get(kOutSeg, 0, 400 + 16);
      r.dict = lzw_dict_bytes(dict_seg, dict_off);
      r.vars = Rtl::get(kDg, ds::lzw_unwind.off, ds::lzw_dict.off - ds::lzw_unwind.off);
      r.ax = R.AX, r.bx = R.BX, r.cx = R.CX, r.dx = R.DX;
      return r;
    };
    const Run fast = run(false), steps = run(true);
    EXPECT_EQ(fast.out, steps.out);
    EXPECT_TRUE(fast.dict == steps.dict) << "the dictionary as the steps leave it";
    EXPECT_EQ(fast.vars, steps.vars) << "the unwind buffer as the steps leave it";
    EXPECT_EQ(fast.t, steps.t);
    EXPECT_EQ(fast.ax, steps.ax);
    EXPECT_EQ(fast.bx, steps.bx);
    EXPECT_EQ(fast.cx, steps.cx);
    EXPECT_EQ(fast.dx, steps.dx);
    EXPECT_NE(fast.out[3], 0xEE) << "the decode got past its first codes";
  }
}

// The Huffman fast path wherever the bank lies against its packed stream: in another segment,
// right behind the stream, in front of it, or with its pixels from the stream's first byte on
// (they overtake the reading and change bytes still to be read: reading ahead must not see them
// early; the pictures come out broken, alike); on the test game's sprites and on pictures with literals. Each as its
// step-by-step run: the same bytes, clock, entries, register, events and work variables at each
// poll.
TEST_F(Rtl, HuffmanFastPathWhereverTheBankLies) {
  kit::Pic noisy{44, 30, {}};
  uint32_t x = 7;
  for (int i = 0; i < 44 * 30; ++i) {
    x = x * 1103515245 + 12345;
    noisy.pix.push_back(i % 13 == 0 ? uint8_t(x >> 24) : uint8_t((i / 44 + i % 44 / 5) % 40));
  }
  struct Pics {
    const char* name;
    std::vector<kit::Pic> pics;
  };
  const std::vector<Pics> sets = {{"sprites", kit::test_sprite_pics()}, {"literals", {noisy, noisy}}};
  enum Layout { apart, behind, in_front, over };
  // The stream's segment: its translated run reaches the segment's end (one at kData would meet
  // the data segment and not be translated).
  constexpr uint16_t kPackSeg = 0x5000;
  struct Run {
    kit::Bytes pixels;
    uint64_t t = 0, e = 0;
    uint16_t ax = 0;
    std::vector<uint16_t> log;
  };
  for (const Pics& set : sets) {
    const kit::Bytes packed = kit::encode_bank(set.pics);
    const uint32_t bank_size = bank_bytes(set.pics);
    ASSERT_LT(packed.size() + bank_size, 0xF000u);
    auto run = [&](Layout layout, bool step_by_step, int logical) {
      heap_machine();
      state_activate();
      logical_time = logical;
      timer_log_start(kWorkVars, kLongReload);
      std::memset(M + lin_addr(kPackSeg, 0), 0, 0x10000);
      std::memset(M + lin_addr(kOutSeg, 0), 0, 0x10000);
      const uint16_t p_off = layout == in_front ? uint16_t(bank_size)
                             : layout == over   ? uint16_t(0x10 + 2 + 8 * set.pics.size())
                                                : 0x10;
      const uint32_t bank = layout == apart    ? far_make(kOutSeg, 0)
                            : layout == behind ? far_make(kPackSeg, uint16_t(p_off + packed.size()))
                            : layout == over   ? far_make(kPackSeg, 0x10)
                                               : far_make(kPackSeg, 0);
      put(kPackSeg, p_off, packed);
      const Children c = placed_children(step_by_step);
      Run r;
      const uint64_t t0 = T, e0 = clock_entries_n;
      huff_unpack_bank_on(far_make(kPackSeg, p_off), bank, 0, c.zero, c.one);
      r.t = T - t0, r.e = clock_entries_n - e0;
      if (layout != over) expect_bank(bank, set.pics);
      r.pixels = get(seg_of(bank), 0, 0xFFFF);  // the stream's bytes too
      r.ax = R.AX;
      r.log = timer_log();
      R.IF = 0;
      logical_time = 0;
      return r;
    };
    for (Layout layout : {apart, behind, in_front, over})
      for (int logical : {0, 1}) {
        const char* where[] = {" apart", " behind", " in front", " over"};
        SCOPED_TRACE(std::string(set.name) + where[layout] + (logical ? " logical time" : ""));
        const Run fast = run(layout, false, logical), steps = run(layout, true, logical);
        EXPECT_EQ(fast.pixels, steps.pixels);
        EXPECT_EQ(fast.t, steps.t);
        EXPECT_EQ(fast.e, steps.e);
        EXPECT_GT(fast.e, 100u);
        EXPECT_EQ(fast.ax, steps.ax);
        EXPECT_EQ(fast.log, steps.log) << "the ticks at the same times, the work variables alike";
        if (layout != over) {
          EXPECT_GT(fast.log.size(), 3 * 5u);
        }
      }
  }
  state_drop();
}

}  // namespace
