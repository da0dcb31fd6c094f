// The differential tester: clean runs, differences (registers, flags, memory, time), the UNDEF
// rule, halts and aborts, the limits on repeated tests, the summary and coverage file, and fuzz.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/difftest.h"
#include "core/host_mem.h"
#include "core/stackchk.h"
#include "core/xlat.h"
#include "core/routine_tables.h"
#include "xlat_refs.h"
#include "stubs/routine_addrs.h"

namespace {

void put_code(uint16_t rel_seg, uint16_t off, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) M[lin_addr(uint16_t(LOADSEG + rel_seg), off++)] = b;
}

uint32_t key(uint16_t rel_seg, uint16_t off) { return uint32_t(rel_seg) << 16 | off; }

// A routine that reads its local before writing it: push bp; mov bp,sp; sub sp,2; mov ax,[bp-2];
// mov sp,bp; pop bp; retf (the read at offset 6).
constexpr uint16_t UNDEF_SEG = 0x0100;

struct Difftest : ::testing::Test {
  void SetUp() override {
    difftest_fixture_on();
    load_xlat_references();
    put_code(UNDEF_SEG, 0, {0x55, 0x89, 0xE5, 0x83, 0xEC, 0x02, 0x8B, 0x46, 0xFE, 0x89, 0xEC, 0x5D, 0xCB});
    R = {};
    R.DS = DGROUP_SEG, R.SS = 0x9000, R.SP = 0xFF00, R.IF = 1, R.CS = 0x1234, R.IP = 0x5678;
  }
  void TearDown() override { difftest_fixture_off(); }
  // A far call of the 32-bit shift 0000:050A with DX:AX = 1, CL = 4; the tester's report lines.
  std::string test_shift(native_fn fn = f_0000_050A) {
    R.AX = 1, R.DX = 0, R.CX = 4;
    push16(R.CS);
    push16(R.IP);
    return test_call(rt::f_0000_050A.seg, rt::f_0000_050A.off, fn);
  }
  std::string test_call(uint16_t rel_seg, uint16_t off, native_fn fn) {
    testing::internal::CaptureStderr();
    difftest_call(uint16_t(LOADSEG + rel_seg), off, fn, 1);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(Difftest, CleanRunLeavesTheMachineAsItWas) {
  R.AX = 1, R.DX = 0, R.CX = 4;
  push16(R.CS);
  push16(R.IP);
  const std::vector<uint8_t> before(M, M + MEM_SIZE);
  const cpu_regs r = R;
  const uint64_t t = T;
  testing::internal::CaptureStderr();
  EXPECT_EQ(difftest_call(LOADSEG, 0x050A, f_0000_050A, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(n_tests, 1);
  EXPECT_EQ(n_fail, 0);
  EXPECT_EQ(difftest_passed(key(0, 0x050A)), 1);
  EXPECT_TRUE(std::memcmp(before.data(), M, MEM_SIZE) == 0);
  EXPECT_EQ(std::memcmp(&r, &R, sizeof R), 0);
  EXPECT_EQ(T, t);
  EXPECT_EQ(difftest_active, 0);
}

TEST_F(Difftest, ABrokenNativeIsReportedAndNotTestedAgain) {
  // Forgets to carry the bits shifted out of AX into DX.
  native_plant(rt::f_0000_050A.seg, rt::f_0000_050A.off, [] {
    R.AX = uint16_t(R.AX << R.CL()), R.DX = uint16_t(R.DX << R.CL()), R.SP = uint16_t(R.SP + 4);
  }, 0);
  const native_fn broken = native_lookup_any(LOADSEG, 0x050A);
  R.AX = 0x8001, R.DX = 0, R.CX = 4;
  push16(R.CS);
  push16(R.IP);
  const std::string out = test_call(rt::f_0000_050A.seg, rt::f_0000_050A.off, broken);
  EXPECT_NE(out.find("DIFF f_0000_050A: dx native=0000 interp=0008\n"), std::string::npos) << out;
  EXPECT_NE(out.find("DIFF f_0000_050A: bx native="), std::string::npos) << out;  // no conv row: BX too
  EXPECT_EQ(n_tests, 1);
  EXPECT_EQ(n_fail, 1);
  EXPECT_TRUE(difftest_failed(key(0, 0x050A)));
  EXPECT_EQ(test_call(rt::f_0000_050A.seg, rt::f_0000_050A.off, broken), "");
  EXPECT_EQ(difftest_tested(key(0, 0x050A)), 1);
}

TEST_F(Difftest, ResultFlagsMemoryAndTime) {
  // The scanner's answer flags (CF, ZF) belong to its result.
  native_plant(rt::f_0000_025F.seg, rt::f_0000_025F.off, [] {
    f_0000_025F();
    R.CF ^= 1;
  }, 0);
  R.CX = 0;
  push16(0x4444);
  std::string out;
  testing::internal::CaptureStderr();
  difftest_call(LOADSEG, 0x025F, native_lookup_any(LOADSEG, 0x025F), 0);
  out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "DIFF f_0000_025F: CF native=0 interp=1\n");

  // Memory: the first 8 differing bytes with their old value, then the count; the time of a
  // runtime routine must match.
  SetUp();
  native_plant(rt::f_0000_0529.seg, rt::f_0000_0529.off, [] {
    f_0000_0529();
    for (uint16_t i = 0; i < 10; ++i) wb(0x6000, uint16_t(0x0200 + i), 0xEE);
    T += 3;
  }, 0);
  R.CX = 2;
  push16(0x6000), push16(0x0100), push16(0x5000), push16(0x0000);  // source 5000:0000, destination 6000:0100
  push16(R.CS), push16(R.IP);
  out = test_call(rt::f_0000_0529.seg, rt::f_0000_0529.off, native_lookup_any(LOADSEG, 0x0529));
  EXPECT_NE(out.find("DIFF f_0000_0529: mem 60200 native=EE interp=00 (was 00)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("DIFF f_0000_0529: ... 10 bytes differ\n"), std::string::npos) << out;
  EXPECT_NE(out.find("DIFF f_0000_0529: time native=21 interp=18\n"), std::string::npos) << out;

  // Differences below the interpreted run's stack pointer are not reported.
  SetUp();
  native_plant(rt::f_0000_050A.seg, rt::f_0000_050A.off, [] {
    f_0000_050A();
    for (uint16_t i = 2; i < 40; i += 2) ww(R.SS, uint16_t(R.SP - i), 0xBEEF);
  }, 0);
  EXPECT_EQ(test_shift(native_lookup_any(LOADSEG, 0x050A)), "");
  EXPECT_EQ(n_fail, 0);
}

TEST_F(Difftest, BothRunsReadTheSameStatusPortValues) {
  // mov dx,3DAh; in al,dx; mov ah,al; in al,dx; in al,dx; in al,dx; in al,dx; retf
  put_code(0x0300, 0, {0xBA, 0xDA, 0x03, 0xEC, 0x88, 0xC4, 0xEC, 0xEC, 0xEC, 0xEC, 0xCB});
  native_plant(0x0300, 0, [] {
    R.DX = 0x3DA;
    uint8_t v[5];
    for (uint8_t& b : v) b = port_in8(R.DX);
    R.AX = uint16_t(v[0] << 8 | v[4]);
    R.SP = uint16_t(R.SP + 4);
  }, 1);
  push16(R.CS), push16(R.IP);
  EXPECT_EQ(test_call(0x0300, 0, native_lookup_any(LOADSEG + 0x0300, 0)), "");
  EXPECT_EQ(n_fail, 0);
}

TEST_F(Difftest, ACallingConventionLimitsTheRegistersCompared) {
  // Text to number (two argument words, DX:AX): BX, CX and ES are not part of its result.
  native_plant(rt::f_39B9_0001.seg, rt::f_39B9_0001.off, [] {
    f_39B9_0001();
    R.BX = 0xDEAD, R.CX = 0xBEEF;
  }, 0);
  for (char c : std::string("123")) wb(0x6000, uint16_t(0x10 + (c - '1')), uint8_t(c));
  push16(0x6000), push16(0x0010), push16(R.CS), push16(R.IP);
  EXPECT_EQ(test_call(rt::f_39B9_0001.seg, rt::f_39B9_0001.off, native_lookup_any(LOADSEG + rt::f_39B9_0001.seg, rt::f_39B9_0001.off)), "");
  EXPECT_EQ(n_tests, 1);
  EXPECT_EQ(n_fail, 0);
}

TEST_F(Difftest, AReadOfANeverWrittenLocalMakesDifferencesUndef) {
  native_plant(UNDEF_SEG, 0, [] { R.AX = 0x1234, R.SP = uint16_t(R.SP + 4); }, 1);
  push16(R.CS), push16(R.IP);
  const std::string out = test_call(UNDEF_SEG, 0, native_lookup_any(LOADSEG + UNDEF_SEG, 0));
  EXPECT_NE(out.find("UNDEF f_0100_0000: ax native=1234 interp=0000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("UNDEF f_0100_0000: differs, but the original read a never-written local at 0100:0006 (its "
                     "result is stack garbage)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("DIFF"), std::string::npos) << out;
  EXPECT_EQ(n_undef, 1);
  EXPECT_EQ(n_tests, 0);
  EXPECT_EQ(n_fail, 0);
  EXPECT_FALSE(difftest_failed(key(UNDEF_SEG, 0)));
}

TEST_F(Difftest, AtMostFourTestsOfARoutine) {
  // Each test puts the machine back, so the same call can be offered again and again.
  for (int i = 0; i < 6; ++i) test_shift();
  EXPECT_EQ(difftest_tested(key(0, 0x050A)), 4);
  EXPECT_EQ(difftest_passed(key(0, 0x050A)), 4);
  EXPECT_EQ(n_tests, 4);
}

TEST_F(Difftest, HaltsAndAborts) {
  // A native that halts is a failure; the engine goes on.
  native_plant(rt::f_0000_050A.seg, rt::f_0000_050A.off, [] { cpu_halt("stuck at %d", 7); }, 0);
  std::string out = test_shift(native_lookup_any(LOADSEG, 0x050A));
  EXPECT_EQ(out, "DIFF f_0000_050A: native run halted: stuck at 7\n");
  EXPECT_EQ(n_fail, 1);
  EXPECT_EQ(in_native, 0);
  // So is a native's division by zero: the routine fails, the machine is put back, the session goes on.
  SetUp();
  native_plant(rt::f_0000_050A.seg, rt::f_0000_050A.off, [] { R.AX = uint16_t(native_div<int16_t>(int16_t(R.AX), 0)); }, 0);
  R.AX = 1, R.DX = 0, R.CX = 4;
  push16(R.CS), push16(R.IP);
  const cpu_regs before_div = R;
  out = test_call(rt::f_0000_050A.seg, rt::f_0000_050A.off, native_lookup_any(LOADSEG, 0x050A));
  EXPECT_EQ(out, "DIFF f_0000_050A: native run halted: divide error (C division by zero)\n");
  EXPECT_EQ(n_tests, 1);
  EXPECT_EQ(n_fail, 1);
  EXPECT_TRUE(difftest_failed(key(0, 0x050A)));
  EXPECT_EQ(std::memcmp(&before_div, &R, sizeof R), 0);
  EXPECT_EQ(in_native, 0);
  EXPECT_EQ(difftest_active, 0);
  // A reference run that waits (HLT) is abandoned and the routine left alone from then on.
  SetUp();
  put_code(0x0200, 0, {0xF4, 0xCB});
  native_plant(0x0200, 0, [] { R.SP = uint16_t(R.SP + 4); }, 1);
  push16(R.CS), push16(R.IP);
  const std::vector<uint8_t> before(M, M + MEM_SIZE);
  const cpu_regs r = R;
  out = test_call(0x0200, 0, native_lookup_any(LOADSEG + 0x0200, 0));
  EXPECT_EQ(out, "");
  EXPECT_EQ(n_abort, 1);
  EXPECT_EQ(n_tests, 0);
  EXPECT_EQ(difftest_tested(key(0x0200, 0)), 4);
  EXPECT_TRUE(std::memcmp(before.data(), M, MEM_SIZE) == 0);
  EXPECT_EQ(std::memcmp(&r, &R, sizeof R), 0);
  EXPECT_EQ(difftest_active, 0);
}

TEST_F(Difftest, SummaryAndCoverageList) {
  test_shift();
  native_plant(UNDEF_SEG, 0, [] { R.AX = 0x1234, R.SP = uint16_t(R.SP + 4); }, 1);
  push16(R.CS), push16(R.IP);
  test_call(UNDEF_SEG, 0, native_lookup_any(LOADSEG + UNDEF_SEG, 0));
  native_plant(rt::f_0000_04CE.seg, rt::f_0000_04CE.off, [] { R.SP = uint16_t(R.SP + 4); }, 0);  // shifts nothing
  R.CX = 3, R.AX = 1;
  push16(R.CS), push16(R.IP);
  test_call(rt::f_0000_04CE.seg, rt::f_0000_04CE.off, native_lookup_any(LOADSEG, 0x04CE));
  kit::TempDir dir;
  const std::string cov = (dir.path / "coverage.txt").string();
  setenv("DIFFTEST_COVERAGE", cov.c_str(), 1);
  testing::internal::CaptureStderr();
  difftest_summary();
  const std::string out = testing::internal::GetCapturedStderr();
  unsetenv("DIFFTEST_COVERAGE");
  EXPECT_NE(out.find("[difftest] 2 tests, 1 failed, 0 aborted; 1/" + std::to_string(native_count) +
                     " functions exercised\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[difftest] 1 differing results not counted: the original read a never-written local (UNDEF "
                     "lines)\n"),
            std::string::npos)
      << out;
  std::ifstream in(cov);
  const std::string listed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(listed, "0000:050A 1\n");
}

TEST_F(Difftest, FuzzCallsListedRoutinesWithGeneratedArguments) {
  kit::TempDir dir;
  const std::string list = (dir.path / "fuzz.txt").string();
  {
    std::ofstream f(list);
    f << "# fill: a far pointer, a count, a byte\n"
      << "3976:1 4 1 -,-,5/3/0,2A/FF\n"
      << "3962:B2 5 4 -\n"
      << "9999:1 2 0\n"
      << "short line\n";
  }
  // The unsigned-to-text native is broken: every text gets one digit too many.
  native_plant(rt::f_3962_00B2.seg, rt::f_3962_00B2.off, [] {
    f_3962_00B2();
    const uint16_t off = R.AX, seg = R.DX;
    uint16_t end = off;
    while (rb(seg, end)) ++end;
    wb(seg, end, '7'), wb(seg, uint16_t(end + 1), 0);
  }, 0);
  testing::internal::CaptureStderr();
  const int len = difftest_fuzz(list.c_str(), 3);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[fuzz] 2 functions, 6 calls, 1 new failures\n"), std::string::npos) << out;
  EXPECT_EQ(len, int(std::strlen("[fuzz] 2 functions, 6 calls, 1 new failures\n")));
  EXPECT_NE(out.find("DIFF f_3962_00B2: mem "), std::string::npos) << out;
  EXPECT_EQ(out.find("DIFF f_3976_0001"), std::string::npos) << out;
  EXPECT_GE(difftest_passed(key(rt::f_3976_0001.seg, rt::f_3976_0001.off)), 3);
  // Forced: the fill was tested on every call, the broken routine even after its failure.
  EXPECT_EQ(difftest_tested(key(rt::f_3976_0001.seg, rt::f_3976_0001.off)), 3);
  EXPECT_EQ(difftest_tested(key(rt::f_3962_00B2.seg, rt::f_3962_00B2.off)), 3);

  testing::internal::CaptureStderr();
  EXPECT_EQ(difftest_fuzz((dir.path / "missing.txt").c_str(), 3), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.txt: No such file or directory"), std::string::npos);
}

}  // namespace
