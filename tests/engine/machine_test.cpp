#include <gtest/gtest.h>

#include <vector>

#include "core/machine.h"

namespace {

struct Machine : ::testing::Test {
  void SetUp() override { machine_init(); }
};

TEST_F(Machine, WordAtSegmentEndWrapsInsideTheSegment) {
  wb(0x1000, 0xFFFF, 0x34);
  wb(0x1000, 0x0000, 0x12);
  EXPECT_EQ(rw(0x1000, 0xFFFF), 0x1234);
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

struct VgaCall {
  bool write;
  uint32_t lin;
  uint8_t v;
};
std::vector<VgaCall> vga_calls;

struct Window : ::testing::Test {
  void SetUp() override {
    machine_init();
    saved_r = vga_read8;
    saved_w = vga_write8;
    vga_read8 = [](uint32_t lin) -> uint8_t {
      vga_calls.push_back({false, lin, 0});
      return 0x77;
    };
    vga_write8 = [](uint32_t lin, uint8_t v) { vga_calls.push_back({true, lin, v}); };
    vga_calls.clear();
  }
  void TearDown() override {
    vga_planar = 0;
    vga_read8 = saved_r;
    vga_write8 = saved_w;
  }
  uint8_t (*saved_r)(uint32_t) = nullptr;
  void (*saved_w)(uint32_t, uint8_t) = nullptr;
};

TEST_F(Window, PlanarModeRoutesTheWindowByteByByte) {
  M[0xA0005] = 0x42;
  vga_planar = 0;
  EXPECT_EQ(rb(0xA000, 0x0005), 0x42);
  EXPECT_TRUE(vga_calls.empty());

  vga_planar = 1;
  EXPECT_EQ(rb(0xA000, 0x0005), 0x77);
  ww(0xA000, 0x0010, 0x1234);
  ASSERT_EQ(vga_calls.size(), 3u);
  EXPECT_FALSE(vga_calls[0].write);
  EXPECT_EQ(vga_calls[0].lin, 0xA0005u);
  EXPECT_TRUE(vga_calls[1].write);
  EXPECT_EQ(vga_calls[1].lin, 0xA0010u);
  EXPECT_EQ(vga_calls[1].v, 0x34) << "low byte first";
  EXPECT_EQ(vga_calls[2].lin, 0xA0011u);
  EXPECT_EQ(vga_calls[2].v, 0x12);
  EXPECT_EQ(M[0xA0010], 0);
  // Outside the window nothing changes.
  wb(0xB000, 0, 1);
  EXPECT_EQ(M[0xB0000], 1);
  EXPECT_EQ(vga_calls.size(), 3u);
}

TEST_F(Window, ByteWriteClearsTheDeadMark) {
  stk_any_dead = 1;
  stk_dead[0x12345] = 1;
  stk_who_on = 0;
  wb(0x1234, 0x0005, 9);
  EXPECT_EQ(stk_dead[0x12345], 0);
}

}  // namespace
