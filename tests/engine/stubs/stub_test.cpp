// The native entry stub template: where arguments come from, how results and SP are left.
#include <gtest/gtest.h>

#include <cstring>

#include "core/machine.h"
#include "core/ports.h"
#include "core/vga.h"
#include "stubs/stub.h"

namespace {

// The natives below record their arguments here, and SetUp clears them before each test so that a
// value left by an earlier one cannot satisfy a check.
uint16_t got_w[4];
uint32_t got_l;
uint8_t* got_p[2];
int calls;

// Stores the low byte first and wraps the high byte's offset at 16 bits: a word at offset FFFFh
// has its high byte at 0000h of the same segment.
void put_word(uint16_t seg, uint16_t off, uint16_t v) {
  M[lin_addr(seg, off)] = uint8_t(v);
  M[lin_addr(seg, uint16_t(off + 1))] = uint8_t(v >> 8);
}

struct Stub : ::testing::Test {
  void SetUp() override {
    machine_init();
    vga_planar = 0;
    calls = 0;
    std::memset(got_w, 0, sizeof got_w);
    got_l = 0;
    got_p[0] = got_p[1] = nullptr;
    // With SS:SP at 2000:1000 a far return address takes 1000h to 1003h, so the first argument
    // word is at 1004h.
    R.SS = 0x2000;
    R.SP = 0x1000;
  }
  // The flag is global and would otherwise carry over into the next test of the process.
  void TearDown() override { vga_planar = 0; }
};

void n_w(uint16_t a) { got_w[0] = a, ++calls; }
uint16_t n_ww(uint16_t a, uint16_t b) { return got_w[0] = a, got_w[1] = b, ++calls, uint16_t(a - b); }
void n_l(uint32_t v) { got_l = v, ++calls; }
void n_pp(uint8_t* a, uint8_t* b) { got_p[0] = a, got_p[1] = b, ++calls; }
// The two halves of the result differ, so exchanged AX and DX would show.
uint32_t n_wl(uint16_t a, uint32_t v) { return got_w[0] = a, got_l = v, ++calls, 0x12345678u; }
uint16_t n_wa(uint16_t a, uint16_t ax) { return got_w[0] = a, got_w[1] = ax, ++calls, 0x0BCD; }
void n_none_sets_regs() { R.AX = 0x1111, R.DX = 0x2222, ++calls; }
uint16_t n_ax_sets_dx() { return R.DX = 0x3333, ++calls, 0x4444; }
void n_moves_sp() { R.SP = uint16_t(R.SP - 6), ++calls; }
void n_ww_unused_x(uint16_t a, uint16_t b) { got_w[0] = a, got_w[1] = b, ++calls; }
uint32_t n_var(uint32_t fmt, uint16_t ss, uint16_t at) { return got_l = fmt, got_w[0] = ss, got_w[1] = at, ++calls, 7; }

TEST_F(Stub, WordsFollowTheReturnAddressAndSpDropsIt) {
  put_word(0x2000, 0x1004, 9);
  put_word(0x2000, 0x1006, 5);
  R.AX = 0xAAAA, R.DX = 0xDDDD;
  stub_run<"ww", 16>(n_ww);
  EXPECT_EQ(got_w[0], 9);
  EXPECT_EQ(got_w[1], 5);
  EXPECT_EQ(R.AX, 4);
  EXPECT_EQ(R.DX, 0xDDDD);  // a 16-bit result leaves DX alone
  EXPECT_EQ(R.SP, 0x1004);
}

TEST_F(Stub, ArgumentsWrapInsideTheStackSegment) {
  // SP = FFFEh: word 0 at 0002h/0003h; SP = FFFCh: an l's words at 0000h and 0002h.
  R.SP = 0xFFFE;
  // FFFEh + 4 wraps to 0002h, linear 20002h; without the 16-bit wrap the sum would reach 30002h.
  put_word(0x2000, 0x0002, 0xBEEF);
  M[0x30002] = 0x77, M[0x30003] = 0x77;  // what a read past the segment's end would find
  stub_run<"w", 0>(n_w);
  EXPECT_EQ(got_w[0], 0xBEEF);
  EXPECT_EQ(R.SP, 0x0002);

  R.SP = 0xFFFC;
  put_word(0x2000, 0x0000, 0x5678);
  put_word(0x2000, 0x0002, 0x1234);
  stub_run<"l", 0>(n_l);
  EXPECT_EQ(got_l, 0x12345678u);
  EXPECT_EQ(R.SP, 0x0000);

  R.SP = 0xFFFB;  // an odd SP splits word 0 across the wrap: low byte at FFFFh, high at 0000h
  M[lin_addr(0x2000, 0xFFFF)] = 0x34;
  M[lin_addr(0x2000, 0x0000)] = 0x12;
  stub_run<"w", 0>(n_w);
  EXPECT_EQ(got_w[0], 0x1234);
}

TEST_F(Stub, PointersGoThroughHostAddrAndANullPointerIsLinearZero) {
  // A far pointer lies offset first, then segment: the second one is 3B84:0010, linear 3B840h +
  // 10h.
  put_word(0x2000, 0x1004, 0x0000);
  put_word(0x2000, 0x1006, 0x0000);
  put_word(0x2000, 0x1008, 0x0010);
  put_word(0x2000, 0x100A, 0x3B84);
  stub_run<"pp", 0>(n_pp);
  EXPECT_EQ(got_p[0], M);
  EXPECT_EQ(got_p[1], M + 0x3B840 + 0x10);
  EXPECT_EQ(R.SP, 0x1004);
}

TEST_F(Stub, ResultsInAxOrDxAxAndNoneLeavesWhatTheNativeLeft) {
  put_word(0x2000, 0x1004, 3);
  put_word(0x2000, 0x1006, 0xCDEF);
  put_word(0x2000, 0x1008, 0x89AB);
  stub_run<"wl", 32>(n_wl);
  EXPECT_EQ(got_w[0], 3);
  EXPECT_EQ(got_l, 0x89ABCDEFu);
  EXPECT_EQ(R.AX, 0x5678);
  EXPECT_EQ(R.DX, 0x1234);

  // Each run starts from the SP the previous one left, which does not matter here because an empty
  // parameter list takes no words from the stack.
  stub_run<"", 0>(n_none_sets_regs);
  EXPECT_EQ(R.AX, 0x1111);
  EXPECT_EQ(R.DX, 0x2222);
  stub_run<"", 16>(n_ax_sets_dx);
  EXPECT_EQ(R.AX, 0x4444);
  EXPECT_EQ(R.DX, 0x3333);
}

TEST_F(Stub, TheEntryAxComesLastAndTheResultOverwritesIt) {
  put_word(0x2000, 0x1004, 0x0101);
  R.AX = 0x4242;
  // The "a" parameter takes its value from AX at entry and not from the stack, so only one word is
  // laid out.
  stub_run<"wa", 16>(n_wa);
  EXPECT_EQ(got_w[0], 0x0101);
  EXPECT_EQ(got_w[1], 0x4242);
  EXPECT_EQ(R.AX, 0x0BCD);
}

TEST_F(Stub, SpIsReadAgainAfterTheNative) {
  stub_run<"", 0>(n_moves_sp);
  // 1000h - 6 + 4 = 0FFEh; an SP saved before the call would give 1004h.
  EXPECT_EQ(R.SP, 0x1000 - 6 + 4);
}

TEST_F(Stub, OtherFramesAndUnpassedWords) {
  // A near routine that pops its own three words: arguments from SP+2, SP += 8; the third word
  // is read and not passed.
  put_word(0x2000, 0x1002, 0x000A);
  put_word(0x2000, 0x1004, 0x000B);
  put_word(0x2000, 0x1006, 0x000C);
  // The last two template arguments are the argument base and the pop: 2 bytes of near return
  // address, then 2 + 3 * 2 = 8.
  stub_run<"wwx", 0, 2, 8>(n_ww_unused_x);
  EXPECT_EQ(got_w[0], 0x000A);
  EXPECT_EQ(got_w[1], 0x000B);
  EXPECT_EQ(R.SP, 0x1008);
}

TEST_F(Stub, VariadicPassesTheAddressOfTheFirstVariableArgument) {
  put_word(0x2000, 0x1004, 0x0500);
  put_word(0x2000, 0x1006, 0x3B84);
  // The format pointer fills 1004h to 1007h, so the variable arguments begin at 1008h, passed as
  // SS and offset. The result is 32 bits wide: 7 in AX and 0 in DX.
  stub_run_variadic(n_var);
  EXPECT_EQ(got_l, 0x3B840500u);
  EXPECT_EQ(got_w[0], 0x2000);
  EXPECT_EQ(got_w[1], 0x1008);
  EXPECT_EQ(R.AX, 7);
  EXPECT_EQ(R.DX, 0);
  EXPECT_EQ(R.SP, 0x1004);
}

TEST_F(Stub, AStackInThePlanarWindowIsReadThroughTheVgaLatches) {
  vga_set_planar(1);
  R.SS = 0xA000;
  R.SP = 0x0100;
  for (int p = 0; p < 4; ++p) {
    // Every plane holds different bytes, so the word tells which plane was read: plane 2 has 21h
    // and 22h, giving 2221h.
    vga_planes[p * 65536 + 0x104] = uint8_t(0x10 * p + 1);
    vga_planes[p * 65536 + 0x105] = uint8_t(0x10 * p + 2);
  }
  M[0xA0104] = 0xEE, M[0xA0105] = 0xEE;  // not what is read
  vga_gc[4] = 2;                        // read map select: plane 2
  vga_gc[5] = 0;                        // read mode 0
  stub_run<"w", 0>(n_w);
  EXPECT_EQ(got_w[0], 0x2221);
  // A read loads the latches from all four planes, whichever is selected. They hold the bytes of
  // offset 105h because the high byte is read last.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(latch[p], 0x10 * p + 2) << "plane " << p;
  vga_set_planar(0);
}

}  // namespace
