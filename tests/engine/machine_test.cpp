/*
 * Checks the emulated real-mode memory through its segment:offset accessors and the flat array M
 * behind them. An offset wraps at 64 KB inside its segment, while the sum of segment and offset
 * may run past one megabyte. The second half sends the same accessors at A000 into the VGA planes
 * when vga_planar is set. Both fixtures reset the machine first, since memory, registers, planes
 * and latch are globals shared between the tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/machine.h"
#include "core/vga.h"

namespace {

struct Machine : ::testing::Test {
  void SetUp() override { machine_init(); }
};

TEST_F(Machine, WordAtSegmentEndWrapsInsideTheSegment) {
  wb(0x1000, 0xFFFF, 0x34);
  wb(0x1000, 0x0000, 0x12);
  EXPECT_EQ(rw(0x1000, 0xFFFF), 0x1234);
  // 0x2000:0xFFFF is flat 0x2FFFF; the high byte goes back to 0x20000, and a carry into the next
  // segment would show at 0x30000.
  ww(0x2000, 0xFFFF, 0xBEEF);
  EXPECT_EQ(M[0x2FFFF], 0xEF);
  EXPECT_EQ(M[0x20000], 0xBE);
  EXPECT_EQ(M[0x30000], 0x00);
}

TEST_F(Machine, PushAtSpOneWrapsToSegmentEnd) {
  R.SS = 0x3000;
  R.SP = 0x0001;
  push16(0x1234);
  EXPECT_EQ(R.SP, 0xFFFF);
  EXPECT_EQ(M[0x3FFFF], 0x34);
  EXPECT_EQ(M[0x30000], 0x12);
  EXPECT_EQ(pop16(), 0x1234);
  EXPECT_EQ(R.SP, 0x0001);
}

TEST_F(Machine, NoWrapAtOneMegabyte) {
  wb(0xFFFF, 0x0010, 0x5A);
  EXPECT_EQ(M[0x100000], 0x5A);
  EXPECT_EQ(M[0x0], 0x00);
}

}  // namespace

namespace {

struct Window : ::testing::Test {
  void SetUp() override {
    machine_init();
    // The planes as a planar mode set leaves them (cleared, plane 0 read, all four written), the
    // window back on plain memory until a test turns planar mode on.
    vga_set_planar(1);
    vga_planar = 0;
    latch[0] = 0;
  }
  void TearDown() override { vga_planar = 0; }
};

TEST_F(Window, PlanarModeRoutesTheWindowByteByByte) {
  M[0xA0005] = 0x42;
  vga_planes[5] = 0x77;  // plane 0
  EXPECT_EQ(rb(0xA000, 0x0005), 0x42);
  EXPECT_EQ(latch[0], 0) << "the planes were not read";

  vga_planar = 1;
  EXPECT_EQ(rb(0xA000, 0x0005), 0x77);
  EXPECT_EQ(latch[0], 0x77);
  ww(0xA000, 0x0010, 0x1234);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(vga_planes[p * 65536 + 0x10], 0x34) << "low byte first, plane " << p;
    EXPECT_EQ(vga_planes[p * 65536 + 0x11], 0x12) << "plane " << p;
  }
  EXPECT_EQ(M[0xA0010], 0);
  // Outside the window nothing changes.
  wb(0xB000, 0, 1);
  EXPECT_EQ(M[0xB0000], 1);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vga_planes[p * 65536], 0) << "plane " << p;
}

// 0x1234:0x0005 is 0x12340 + 5, the flat index of the mark.
TEST_F(Window, ByteWriteClearsTheDeadMark) {
  stk_any_dead = 1;
  stk_dead[0x12345] = 1;
  stk_who_on = 0;
  wb(0x1234, 0x0005, 9);
  EXPECT_EQ(stk_dead[0x12345], 0);
}

}  // namespace
