#include <gtest/gtest.h>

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
