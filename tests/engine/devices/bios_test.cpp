/*
 * Drives the BIOS services as a program would: registers are loaded, bios_dispatch is called with
 * an interrupt number, and the answer is read from registers, the data area at segment 0x40, the
 * clock or the video and mouse state. State carries over between the calls of a test, so their
 * order matters, as in the midnight and palette tests. The stub test instead enters with a return
 * frame on the stack. Tests that end the process or need a real host run in a child.
 */
#include "fixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/options.h"
#include "host/host.h"
#include "kit.h"

namespace {

using Bios = Devices;

// The offset of a vector carries its interrupt number, here F000:0021 for 21h. The stub bytes
// checked at both ends of that 256-byte range are CFh, the IRET opcode.
TEST_F(Bios, InitBuildsVectorsStubsAndDataArea) {
  EXPECT_EQ(rw(0, 0x21 * 4), 0x21);
  EXPECT_EQ(rw(0, 0x21 * 4 + 2), 0xF000);
  EXPECT_EQ(M[0xF0000], 0xCF);
  EXPECT_EQ(M[0xF00FF], 0xCF);
  EXPECT_EQ(rw(0x40, 0x10), 0x0021);
  EXPECT_EQ(rw(0x40, 0x13), 640);
  EXPECT_EQ(M[0x449], 3);
  EXPECT_EQ(rw(0x40, 0x4A), 80);
  EXPECT_EQ(rw(0x40, 0x63), 0x03D4);
  EXPECT_EQ(M[0x484], 24);
}

// The ring has 16 slots and keeps one free to tell full from empty, so the sixteenth push is
// dropped and the older keys stay.
TEST_F(Bios, SixteenthKeyIsLostAndFifteenReadInOrder) {
  for (uint16_t k = 1; k <= 16; ++k) bios_key_push(static_cast<uint16_t>(0x1E00 + k));
  for (uint16_t k = 1; k <= 15; ++k) {
    // The function number is set again for each read because the returned key replaces AX.
    set_ah(0x00);
    bios_dispatch(0x16);
    EXPECT_EQ(R.AX, 0x1E00 + k);
  }
  EXPECT_FALSE(bios_key_available());
}

TEST_F(Bios, KeyStatusOnEmptyRingSetsZfKeepsAxAndCostsTwentyUnits) {
  R.AX = 0x0155;
  uint64_t t0 = T;
  // With no key waiting AX comes back unchanged, so the second poll below can reuse it. Each poll
  // moves the clock by 20 units, which lets a program's polling loop make time pass.
  bios_dispatch(0x16);
  EXPECT_EQ(R.zf(), 1);
  EXPECT_EQ(R.AX, 0x0155);
  EXPECT_EQ(T, t0 + 20);
  bios_dispatch(0x16);
  EXPECT_EQ(T, t0 + 40);

  bios_key_push(0x2C7A);
  set_ah(0x11);
  bios_dispatch(0x16);
  EXPECT_EQ(R.zf(), 0);
  EXPECT_EQ(R.AX, 0x2C7A);
  EXPECT_TRUE(bios_key_available());  // the status leaves the key in the ring
}

// In a child: the headless host as the engine's start installs it, its script pressing Esc at the
// third frame from now; the read waits through the frames until then. Exits 0 when it held.
[[noreturn]] void key_read_through_the_host(const std::string& script) {
  const uint64_t f0 = frame_no();
  // The script must be written and its path set before the host starts. The key is due at an
  // absolute frame number, hence the offset from the current frame.
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fprintf(f, "%llu kcode 011B\n", static_cast<unsigned long long>(f0 + 3));
    std::fclose(f);
  }
  script_path = script;
  host_init(1, 1);
  host_install();
  const uint16_t key = bios_key_read();
  const uint64_t frames = frame_no() - f0;
  std::fprintf(stderr, "key %04X after %llu frames at T %llu\n", key, static_cast<unsigned long long>(frames),
               static_cast<unsigned long long>(T));
  std::fflush(stderr);
  // Three frames of 142680 units make 428040, the least the clock must show. _Exit runs no
  // cleanup, so the report is flushed before it.
  std::_Exit(key == 0x011B && frames == 3 && T >= 3 * 142680u ? 0 : 1);
}

TEST_F(Bios, KeyReadWaitsThroughEventsUntilTheHostFeedsAKey) {
  // In this style the child starts the test program anew and runs this test up to the exit check,
  // instead of continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kit::TempDir dir{"bios_key"};
  EXPECT_EXIT(key_read_through_the_host((dir.path / "keys.txt").string()), ::testing::ExitedWithCode(0),
              "key 011B after 3 frames");
}

TEST_F(Bios, TickRollsOverAtMidnightAndTheFlagIsReadOnce) {
  // Function 1 sets the count from CX:DX to 0x1800AF, the last tick of the day, so the next tick
  // wraps it to 0 and raises the midnight flag.
  R.AX = 0x0100;
  R.CX = 0x0018;
  R.DX = 0x00AF;
  bios_dispatch(0x1A);
  bios_dispatch(0x08);
  EXPECT_EQ(rw(0x40, 0x6C), 0);
  EXPECT_EQ(M[0x470], 1);
  R.AX = 0;
  bios_dispatch(0x1A);
  EXPECT_EQ(R.AX & 0xFF, 1);
  EXPECT_EQ(R.CX, 0);
  EXPECT_EQ(R.DX, 0);
  bios_dispatch(0x1A);
  EXPECT_EQ(R.AX & 0xFF, 0);

  bios_dispatch(0x08);
  bios_dispatch(0x08);
  // The 9 shows that bios_ticks really stores the flag, since a call that left it alone would fail
  // the last check.
  int mid = 9;
  EXPECT_EQ(bios_ticks(&mid), 2u);
  EXPECT_EQ(mid, 0);
}

TEST_F(Bios, TimerTickEndsTheInterrupt) {
  // Without the end-of-interrupt, IRQ 0 would stay in service and hold back further timer
  // interrupts.
  pic_isr = 0x01;  // IRQ 0 in service
  bios_dispatch(0x08);
  EXPECT_EQ(pic_isr, 0x00);
  EXPECT_EQ(rw(0x40, 0x6C), 1);
}

TEST_F(Bios, ModeSetsClearScreensAndLoadTheGreyRamp) {
  M[0xA0000] = 0x11;
  M[0xB8000] = 0x22;
  R.AX = 0x0093;  // 13h, keep memory
  bios_dispatch(0x10);
  EXPECT_EQ(vga_mode, 0x13);
  EXPECT_EQ(M[0x449], 0x13);
  EXPECT_EQ(M[0xA0000], 0x11);
  // The ramp repeats every 16 entries: 15 gives 60, 16 gives 0 and 17 gives 4.
  for (int k : {0, 1, 15, 16, 17, 255}) {
    EXPECT_EQ(vga_dac[k * 3], 4 * (k % 16)) << k;
    EXPECT_EQ(vga_dac[k * 3 + 2], 4 * (k % 16)) << k;
  }
  R.AX = 0x0013;
  bios_dispatch(0x10);
  EXPECT_EQ(M[0xA0000], 0);

  // A changed colour shows that the switch to text mode clears the screen but leaves the palette
  // alone.
  vga_dac[3] = 50;
  R.AX = 0x0003;
  bios_dispatch(0x10);
  EXPECT_EQ(M[0xB8000], 0);
  EXPECT_EQ(vga_dac[3], 50);
  EXPECT_EQ(vga_planar, 0);
  R.AX = 0x000D;
  bios_dispatch(0x10);
  EXPECT_EQ(vga_planar, 1);
  R.AX = 0x0F00;
  bios_dispatch(0x10);
  EXPECT_EQ(R.AX, 0x500D);
}

TEST_F(Bios, PaletteCalls) {
  // Block write from ES:DX, wrapping at entry 255, then read back as a block.
  for (int i = 0; i < 6; ++i) M[0x5000 + i] = static_cast<uint8_t>(0x40 + i);  // & 3Fh
  R.AX = 0x1012;
  R.BX = 255;
  R.CX = 2;
  R.ES = 0x500;
  R.DX = 0;
  bios_dispatch(0x10);
  EXPECT_EQ(vga_dac[255 * 3], 0);
  EXPECT_EQ(vga_dac[2], 5);
  R.AX = 0x1017;
  R.BX = 255;
  R.CX = 2;
  R.ES = 0x600;
  R.DX = 0;
  bios_dispatch(0x10);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(M[0x6000 + i], i);

  R.AX = 0x1010;  // one entry from DH, CH, CL
  R.BX = 7;
  R.DX = 0x3F00;
  R.CX = 0x2001;
  bios_dispatch(0x10);
  R.AX = 0x1015;
  R.CX = R.DX = 0;
  bios_dispatch(0x10);
  EXPECT_EQ(R.DX >> 8, 0x3F);
  EXPECT_EQ(R.CX, 0x2001);

  R.AX = 0x1000;  // attribute register BL = BH
  R.BX = 0x2A03;
  bios_dispatch(0x10);
  EXPECT_EQ(vga_attr[3], 0x2A);
  R.AX = 0x1013;  // colour select without the mode-control bit: BH x 4
  R.BX = 0x0301;
  bios_dispatch(0x10);
  EXPECT_EQ(vga_attr[0x14], 0x0C);
}

TEST_F(Bios, StubReachedByAFarCallServesAndReturnsWithCallersFlagsButCfZf) {
  vga_mode = 0x13;
  R.SS = 0x2000;
  R.SP = 0x100;
  // pushf with IF, DF, CF and ZF set; far call F000:0010 from 1234:5678
  push16(0xF002 | 0x0200 | 0x0400 | 0x0001 | 0x0040);
  push16(0x1234);
  push16(0x5678);
  R.AX = 0x0F00;
  // The live flags are set opposite to the pushed ones, so each check tells whether a flag came
  // from the stack or from the service.
  R.CF = 0;
  R.set_zf(0);
  R.IF = 0;
  R.DF = 0;
  bios_stub_iret(0x10);
  EXPECT_EQ(R.AX, 0x2813);
  EXPECT_EQ(R.CS, 0x1234);
  EXPECT_EQ(R.IP, 0x5678);
  EXPECT_EQ(R.SP, 0x100);
  EXPECT_EQ(R.IF, 1);
  EXPECT_EQ(R.DF, 1);
  EXPECT_EQ(R.CF, 0);  // the service's result
  EXPECT_EQ(R.zf(), 0);
  EXPECT_EQ(M[0x200FA], 0);  // the popped bytes are scrubbed

  // A service outside the list gets all its flags back from the stack.
  push16(0xF002 | 0x0001);
  push16(0x1234);
  push16(0x5678);
  R.CF = 0;
  bios_stub_iret(0x11);
  EXPECT_EQ(R.CF, 1);
  EXPECT_EQ(R.AX, 0x0021);
}

TEST_F(Bios, UnknownServicesPrintTheirLineAndKeepRegisters) {
  struct Case {
    uint8_t n;
    uint16_t ax;
    const char* line;
  } cases[] = {
      {0x10, 0x0400, "int10 unhandled AH=04 AL=00"},
      {0x16, 0x0500, "int16 unhandled AH=05"},
      {0x1A, 0x0300, "int1a unhandled AH=03"},
      {0x33, 0x0099, "int33 unhandled AX=0099"},
      {0x60, 0x1234, "unhandled interrupt 60 AX=1234"},
  };
  for (const Case& c : cases) {
    // Each register holds its own value, so a service that doesn't know the function but still
    // writes an answer is noticed.
    R.AX = c.ax;
    R.BX = 0x1111;
    R.CX = 0x2222;
    R.DX = 0x3333;
    testing::internal::CaptureStderr();
    bios_dispatch(c.n);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    EXPECT_EQ(R.AX, c.ax);
    EXPECT_EQ(R.BX, 0x1111);
    EXPECT_EQ(R.CX, 0x2222);
    EXPECT_EQ(R.DX, 0x3333);
  }
}

TEST_F(Bios, FixedAnswers) {
  R.AX = 0x0200;
  // Time and date are constants in BCD, 12:00 and 1 June 1991, so runs don't depend on the real
  // clock.
  bios_dispatch(0x1A);
  EXPECT_EQ(R.CX, 0x1200);
  EXPECT_EQ(R.DX >> 8, 0);
  R.AX = 0x0400;
  bios_dispatch(0x1A);
  EXPECT_EQ(R.CX, 0x1991);
  EXPECT_EQ(R.DX, 0x0601);
  R.AX = 0x1600;
  bios_dispatch(0x2F);
  EXPECT_EQ(R.AX, 0x1600 & 0xFF00);
  R.AX = 0x1A00;
  bios_dispatch(0x10);
  EXPECT_EQ(R.AX & 0xFF, 0x1A);
  EXPECT_EQ(R.BX, 0x0008);
  bios_dispatch(0x12);
  EXPECT_EQ(R.AX, 640);
}

TEST_F(Bios, DivideErrorWithoutHandlerHalts) {
  EXPECT_EXIT(bios_dispatch(0x00), testing::ExitedWithCode(3), "divide error \\(INT 0\\) with no handler");
}

TEST_F(Bios, InputClearEmptiesRingAndMouseInputButNotPressPositions) {
  bios_key_push(0x1C0D);
  mouse_move_rel(5, 5);
  mouse_set_buttons(1);
  bios_input_clear();
  EXPECT_FALSE(bios_key_available());
  EXPECT_FALSE(mouse_pending_motion());
  EXPECT_EQ(mouse_buttons, 0);
  EXPECT_EQ(mouse_press_cnt[0], 0);
  // The counters and pending motion are cleared, but the place of the last press stays at column
  // 320.
  EXPECT_EQ(mouse_press_x[0], 320);
}

TEST_F(Bios, StateBlocks) {
  state_block b[32];
  ASSERT_EQ(bios_state_blocks(b), 19);
  size_t total = 0;
  for (int i = 0; i < 19; ++i) total += b[i].len;
  // The sizes add up to 136 bytes, 32 of them the key ring's 16 words. A field added to or dropped
  // from the saved state changes the count or this sum.
  EXPECT_EQ(total, 9 * 4 + 4 * 12 + 3 * 4 + 32 + 2 * 4);
  EXPECT_EQ(b[16].p, kb_ring);
}

}  // namespace
