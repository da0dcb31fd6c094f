// The stack checker: reads of frame bytes that were allocated but never written.
#include <gtest/gtest.h>

#include <string>

#include "core/events.h"
#include "core/interp.h"
#include "core/machine.h"
#include "core/stackchk.h"

namespace {

struct StackChk : ::testing::Test {
  void SetUp() override {
    machine_init();
    hw_reset();
    stackchk_on = 1;
    difftest_on = 0;
    R.CS = 0x1000;
    R.SS = 0x2000;
    R.SP = 0x0100;
    R.BP = 0x0100;
  }
  void TearDown() override {
    stackchk_on = 0;
    machine_init();
  }
  void run(std::initializer_list<uint8_t> bytes) {
    uint16_t o = 0x10;
    for (uint8_t b : bytes) wb(0x1000, o++, b);
    R.IP = 0x10;
    interp_step();
  }
};

TEST_F(StackChk, FrameAllocationMarksAndFirstReadReports) {
  run({0x83, 0xEC, 0x10});  // SUB SP,10h
  for (uint16_t o = 0xF0; o < 0x100; ++o) EXPECT_EQ(stk_dead[lin_addr(0x2000, o)], 1) << o;
  EXPECT_EQ(stk_dead[lin_addr(0x2000, 0xEF)], 0);
  EXPECT_EQ(stk_dead[lin_addr(0x2000, 0x100)], 0);

  testing::internal::CaptureStderr();
  run({0x8A, 0x46, 0xF4});  // MOV AL,[BP-0Ch]: SS:00F4
  std::string first = testing::internal::GetCapturedStderr();
  EXPECT_NE(first.find("[uninit] 0E50:0010 reads bp-000C (linear 200F4"), std::string::npos) << first;
  EXPECT_EQ(stk_dead[0x200F4], 0);

  testing::internal::CaptureStderr();
  run({0x8A, 0x46, 0xF4});  // the same byte: no longer marked
  run({0x8A, 0x46, 0xF5});  // another byte, same instruction: reported once only
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(StackChk, WrittenBytesAndOtherSpChangesAreNotReported) {
  run({0x81, 0xEC, 0x00, 0x10});  // SUB SP,1000h: too big, marks nothing
  EXPECT_EQ(stk_dead[lin_addr(0x2000, 0xF100 + 0x10)], 0);
  R.SP = 0x0100;
  run({0x83, 0xC4, 0x10});  // ADD SP,10h
  run({0x50});              // PUSH AX
  EXPECT_EQ(stk_dead[lin_addr(0x2000, 0x10E)], 0);

  R.SP = 0x0100;
  run({0x83, 0xEC, 0x04});              // SUB SP,4
  run({0xC6, 0x46, 0xFC, 0x05});        // MOV byte [BP-4],5
  testing::internal::CaptureStderr();
  run({0x8A, 0x46, 0xFC});              // read it back
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(StackChk, DifferentialTestCountsInsteadOfPrinting) {
  run({0x83, 0xEC, 0x04});
  difftest_on = 1;
  difftest_active = 1;
  stackchk_hits = 0;
  testing::internal::CaptureStderr();
  run({0x8A, 0x46, 0xFE});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(stackchk_hits, 1u);
  EXPECT_EQ(stackchk_hit_ip, 0x10);
  difftest_on = 0;
  difftest_active = 0;
}

}  // namespace
