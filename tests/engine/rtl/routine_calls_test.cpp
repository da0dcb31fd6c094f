// The decoders and bitmap natives reached from interpreted code through their routine addresses:
// a far call in emulated memory goes through the dispatcher to the generated stub, which takes the
// arguments from the stack, and the natives work on the data segment's host copy.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "runtime_fixture.h"
#include "core/host_mem.h"
#include "huffbank.h"
#include "packing.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "stubs/routine_addrs.h"

namespace {

constexpr uint16_t kCode = 0x8000, kData = 0x2000, kOut = 0x6000, kDict = 0x5000;

// Interpreted code at kCode:0000 that pushes the words (last first), far-calls the routine at
// SSSS:OOOO of the program, drops the words and returns.
void plant_caller(uint16_t rel_seg, uint16_t off, const std::vector<uint16_t>& words) {
  std::vector<uint8_t> c;
  for (size_t i = words.size(); i-- > 0;) c.insert(c.end(), {0xB8, uint8_t(words[i]), uint8_t(words[i] >> 8), 0x50});
  const uint16_t seg = uint16_t(LOADSEG + rel_seg);
  c.insert(c.end(), {0x9A, uint8_t(off), uint8_t(off >> 8), uint8_t(seg), uint8_t(seg >> 8)});
  c.insert(c.end(), {0x83, 0xC4, uint8_t(2 * words.size()), 0xCB});
  std::memcpy(M + lin_addr(kCode, 0), c.data(), c.size());
}

struct RoutineCalls : ::testing::Test {
  void SetUp() override {
    runtime_machine();
    native_unplant_all();
    use_native = 1, exe_code_loaded = 1;
    seats_humans = 0, fast_rooms = 0;
    // The decoders' tables come from the game's heap, as the start installs it, from 0x7000:0.
    rtl_heap_install();
    heap_as_started(0x7000, far_make(0x8000, 0));
    R.SS = 0x9000, R.SP = 0xFF00, R.CS = 0x1234, R.IP = 0x5678;
  }
  void TearDown() override {
    state_drop();
  }
  // Natives on the data segment's host copy, the interpreter on M, as in a game.
  void call() {
    state_activate();
    push16(0x1234), push16(0x5678);
    call_far(kCode, 0);
    ASSERT_EQ(R.SP, 0xFF00);
  }
};

TEST_F(RoutineCalls, DecodersRunFromTheirAddresses) {
  kit::Bytes plain(3000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t("zorbel"[i % 6] + i / 700);
  const kit::Bytes lzw = kit::lzw_encode(plain);

  kit::Bytes before(64, 3), after(64, 3);
  for (int i = 10; i < 30; ++i) after[i] = uint8_t(i);
  const kit::Bytes delta = kit::delta_frame(before, after);

  const std::vector<kit::Pic> pics = kit::test_sprite_pics();
  const kit::Bytes bank = kit::encode_bank(pics);

  struct Case {
    const char* name;
    uint16_t seg, off;
    std::vector<uint16_t> words;
    std::function<void()> setup, check;
  };
  const std::vector<Case> cases = {
      {"LZW resource", rt::rtl_lzw_decode_w.seg, rt::rtl_lzw_decode_w.off, {0, kOut, 0, kData, 0, kDict},
       [&] { std::memcpy(M + lin_addr(kData, 0), lzw.data(), lzw.size()); },
       [&] {
         EXPECT_EQ(0, std::memcmp(M + lin_addr(kOut, 0), plain.data(), plain.size()));
         // The work variables stand in the data segment, back in M after the call.
         EXPECT_EQ(rw(DGROUP_SEG, ds::lzw_left), 0);
         EXPECT_EQ(rw(DGROUP_SEG, ds::lzw_in), 8 + kit::get_u16(lzw, 2));
         EXPECT_EQ(rw(DGROUP_SEG, uint16_t(ds::lzw_dict + 2)), kDict);
       }},
      {"delta frame", rt::rtl_delta_apply_w.seg, rt::rtl_delta_apply_w.off, {0x0200, DGROUP_SEG, 0, kOut},
       [&] {
         ww(kOut, 0, 1), ww(kOut, 2, 8);  // 1 unit by 8 rows: 64 pixels
         std::memcpy(M + lin_addr(kOut, 8), before.data(), before.size());
         std::memcpy(M + lin_addr(kData, 0x40), delta.data(), delta.size());
         dg_set_far(0x0200, far_make(kData, 0x40));
       },
       [&] {
         EXPECT_EQ(0, std::memcmp(M + lin_addr(kOut, 8), after.data(), after.size()));
         EXPECT_EQ(rw(DGROUP_SEG, 0x0200), 0x40 + delta.size());
       }},
      {"picture bank into a buffer", rt::huff_unpack_bank.seg, rt::huff_unpack_bank.off, {0, kData, 0, kOut, 0xEEEE},
       [&] { std::memcpy(M + lin_addr(kData, 0), bank.data(), bank.size()); },
       [&] {
         ASSERT_EQ(rw(kOut, 0), pics.size());
         const kit::Pic& p = pics.back();
         uint16_t e = uint16_t(2 + 8 * (pics.size() - 1)), px = rw(kOut, uint16_t(e + 4));
         EXPECT_EQ(rw(kOut, e + 2), p.h);
         EXPECT_EQ(rb(kOut, uint16_t(px + (p.h - 1) * rw(kOut, e) * 8 + p.w - 1)), p.at(p.w - 1, p.h - 1));
         EXPECT_EQ(dg_far(ds::huff_bank), far_make(kOut, 0));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.setup();
    plant_caller(c.seg, c.off, c.words);
    call();
    c.check();
  }
}

TEST_F(RoutineCalls, BitmapPutLeavesXTimesEightInTheCallersSlot) {
  ww(kData, 0, 1), ww(kData, 2, 1), ww(kData, 4, 8), ww(kData, 6, kData);
  for (int i = 0; i < 8; ++i) wb(kData, uint16_t(8 + i), uint8_t(0x40 + i));
  dg_set_word(ds::screen_segment, 0xA000);  // as the video set-up leaves it
  plant_caller(rt::rtl_vga_put_bitmap_w.seg, rt::rtl_vga_put_bitmap_w.off, {0, kData, 3, 2});
  call();
  EXPECT_EQ(M[0xA0000 + 2 * 320 + 24], 0x40);
  EXPECT_EQ(M[0xA0000 + 2 * 320 + 31], 0x47);
  EXPECT_EQ(rw(0x9000, 0xFF00 - 4 - 4), 24) << "the x slot";
  EXPECT_EQ(rw(0x9000, 0xFF00 - 4 - 2), 2) << "y untouched";
}

}  // namespace
