// The runtime's register-called routines and its error mapping: results, side registers, flags and
// the clock of each path.
#include <random>

#include "runtime_fixture.h"
#include "app/natives.h"

namespace {

using Conv = Runtime;

// Expected processor flags in the order carry, zero, sign, overflow, auxiliary carry, parity. The
// case tables fill it by position, so reordering the fields would silently change what every row
// expects.
struct Flags {
  int cf, zf, sf, of, af, pf;
};
void expect_flags(const Flags& f, const char* what) {
  EXPECT_EQ(R.CF, f.cf) << what;
  EXPECT_EQ(R.zf(), f.zf) << what;
  EXPECT_EQ(R.sf(), f.sf) << what;
  EXPECT_EQ(R.OF, f.of) << what;
  EXPECT_EQ(R.af(), f.af) << what;
  EXPECT_EQ(R.pf(), f.pf) << what;
}

// Both pointers come back normalised, the first in DX:AX and the second in CX:BX: 1234:0010
// becomes 1234 + 1 = 1235 with offset 0. Differing segments settle the result in 16 ticks. Equal
// ones need the offsets compared too, which takes 17, and the flags are those of the last
// subtraction.
TEST_F(Conv, HugePointerComparison) {
  struct {
    uint32_t a, b;
    int result;
    uint16_t dx, ax, cx, bx;
    Flags f;
    uint64_t t;
  } cases[] = {
      // Same address in two forms: equal, the nibble compare's path.
      {0x12340010, 0x12350000, 0, 0x1235, 0, 0x1235, 0, {0, 1, 0, 0, 0, 1}, 17},
      {0x12340000, 0x12350000, -1, 0x1234, 0, 0x1235, 0, {1, 0, 1, 0, 1, 1}, 16},
      {0x10000005, 0x10000003, 1, 0x1000, 5, 0x1000, 3, {0, 0, 0, 0, 0, 0}, 17},
      {0x10000003, 0x10000005, -1, 0x1000, 3, 0x1000, 5, {1, 0, 1, 0, 1, 0}, 17},
      // 0x9000 - 0x1000 = 0x8000: no signed overflow; 0x1000 - 0x9000 wraps the other way.
      {0x90000000, 0x10000000, 1, 0x9000, 0, 0x1000, 0, {0, 0, 1, 0, 0, 1}, 16},
      {0x7FFF0000, 0x80000000, -1, 0x7FFF, 0, 0x8000, 0, {1, 0, 1, 1, 0, 1}, 16},
  };
  for (auto& c : cases) {
    const uint64_t t = cost([&] { EXPECT_EQ(rtl_pcmp(c.a, c.b), c.result) << std::hex << c.a; });
    EXPECT_EQ(t, c.t) << std::hex << c.a;
    EXPECT_EQ(R.DX, c.dx);
    EXPECT_EQ(R.AX, c.ax);
    EXPECT_EQ(R.CX, c.cx);
    EXPECT_EQ(R.BX, c.bx);
    expect_flags(c.f, "pcmp");
  }
}

// CX ends with the low byte of the raw offset sum above a 4. For 2000:FFF0 plus 20h the offset
// becomes 0010h with a carry, which adds 1000h to the segment; normalising 3000:0010 gives
// 3001:0000 and CX = 1004h.
TEST_F(Conv, HugePointerAddition) {
  struct {
    uint32_t p, v, sum;
    uint16_t cx, bx;
    int zf, pf;
    uint64_t t;
  } cases[] = {
      {0x0FFF000F, 1, 0x10000000, 0x1004, 1, 1, 1, 14},
      {0x10000010, uint32_t(-0x20), 0x0FFF0000, 0xF004, 0, 1, 1, 21},
      // The offset's carry costs one more.
      {0x2000FFF0, 0x20, 0x30010000, 0x1004, 0x20, 1, 1, 15},
      // Negative values: one more when the offset is below the low word; BX keeps high nibbles.
      {0x20003000, uint32_t(-0x12345), 0x10CB000B, 0xBB04, 0x1000, 0, 0, 20},
      {0x20000123, uint32_t(-0x12345), 0x0DDD000E, 0xDE04, 0x1000, 0, 0, 21},
      // Past 1 MB the sum wraps.
      {0xFFFF0020, 0x10, 0x00020000, 0x3004, 0x10, 1, 1, 14},
  };
  for (auto& c : cases) {
    // These four flags are expected to be 0 afterwards, so they start at 1 to show that the
    // routine really clears them.
    R.CF = R.OF = 1;
    R.set_sf(1), R.set_af(1);
    const uint64_t t = cost([&] { EXPECT_EQ(rtl_padd(c.p, c.v), c.sum) << std::hex << c.p; });
    EXPECT_EQ(t, c.t) << std::hex << c.p;
    EXPECT_EQ(uint32_t(R.DX) << 16 | R.AX, c.sum);
    EXPECT_EQ(R.CX, c.cx) << std::hex << c.p;
    EXPECT_EQ(R.BX, c.bx) << std::hex << c.p;
    expect_flags({0, c.zf, 0, 0, 0, c.pf}, "padd");
  }
}

TEST_F(Conv, HugePointerAddAndAssignWritesTheVariable) {
  const uint32_t var = 0x50000100;
  struct {
    uint32_t old, v, sum;
    uint16_t cx;
    uint64_t t;
  } cases[] = {
      {0x10000010, uint32_t(-0x20), 0x0FFF0000, 0xF004, 29},
      {0x1000FFF8, 0x10, 0x20000008, 0x0804, 24},
      {0x20000004, 3, 0x20000007, 0x0704, 23},
  };
  for (auto& c : cases) {
    // The call overwrites the variable, so each case must store its own starting pointer first.
    far_set_far(var, 0, c.old);
    // Plain addition would leave the first case with carry 0 and zero 1, so the opposite values
    // reveal any flag change.
    R.CF = 1, R.set_zf(0);
    const uint64_t t = cost([&] { EXPECT_EQ(rtl_pada(var, c.v), c.sum); });
    EXPECT_EQ(t, c.t) << std::hex << c.old;
    EXPECT_EQ(far_far(var), c.sum);
    EXPECT_EQ(R.AX, uint16_t(c.sum));
    EXPECT_EQ(R.DX, uint16_t(c.sum >> 16));
    EXPECT_EQ(R.CX, c.cx) << std::hex << c.old;
    EXPECT_EQ(R.BX, 0x0100);
    EXPECT_EQ(R.ES, 0x5000);
    EXPECT_EQ(R.CF, 1);  // flags are left alone
    EXPECT_EQ(R.zf(), 0);
  }
}

// CX is the low word of the summed cross products: for 10002h by 30004h, 1 * 4 + 2 * 3 = 10. The
// flags come from adding that sum to the high word of the low words' product.
TEST_F(Conv, LongMultiplication) {
  struct {
    uint32_t a, b;
    uint16_t cx;
    Flags f;
    uint64_t t;
  } cases[] = {
      {0x10000, 0x10000, 0, {0, 1, 0, 0, 0, 1}, 16},
      {0xFFFF, 0xFFFF, 0, {0, 0, 1, 0, 0, 0}, 13},
      {0x10002, 0x30004, 10, {0, 0, 0, 0, 0, 1}, 16},
      // The cross terms carry out of the high word.
      {0x1FFFF, 0x1FFFF, 0xFFFE, {1, 0, 1, 0, 1, 1}, 16},
      {0xFFFF, 0x20000, 0xFFFE, {0, 0, 1, 0, 0, 0}, 15},
  };
  for (auto& c : cases) {
    const uint64_t t = cost([&] { EXPECT_EQ(rtl_lxmul(c.a, c.b), uint32_t(c.a * c.b)); });
    EXPECT_EQ(t, c.t) << std::hex << c.a;
    EXPECT_EQ(R.CX, c.cx) << std::hex << c.a;
    EXPECT_EQ(R.BX, uint16_t(c.b));
    expect_flags(c.f, "lxmul");
  }
  // The fixed seed repeats the same pairs on each run. The growing shift narrows b from 32 bits
  // down to one, so factors with an empty high word are covered too.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const uint32_t a = rng(), b = rng() >> (i % 32);
    ASSERT_EQ(rtl_lxmul(a, b), uint32_t(a * b)) << a << " " << b;
  }
}

TEST_F(Conv, RegisterStubsTakeOnlyTheReturnAddress) {
  // SP starts four bytes below 1000h, the size of a far return address; the operands travel in
  // DX:AX and CX:BX, here 10002h and 30004h.
  R.SS = 0x2000, R.SP = 0x0FFC;
  R.DX = 1, R.AX = 2, R.CX = 3, R.BX = 4;
  f_0000_0412();
  EXPECT_EQ(R.SP, 0x1000);
  EXPECT_EQ(R.DX, 10);
  EXPECT_EQ(R.AX, 8);
  R.SP = 0x0FFC, R.DX = 0x1234, R.AX = 0x0010, R.CX = 0x1235, R.BX = 0;
  f_0000_03F1();
  EXPECT_EQ(R.SP, 0x1000);
  EXPECT_EQ(R.zf(), 1);
}

// A code from 0 up is kept as the DOS error and mapped to errno, while a negative one is negated
// into errno with DOS error -1. Codes outside the accepted range, such as 100 and -36, are treated
// as 87, which maps to 19; 88 and -35 are still accepted.
TEST_F(Conv, ErrorMapping) {
  struct {
    int16_t code;
    int16_t errno_, dos;
    uint64_t t;
  } cases[] = {
      {2, 2, 2, 20},      {0, 0, 0, 20},     {100, 19, 87, 21}, {88, -1, 88, 20},  {14, -1, 14, 20},
      {-35, 35, -1, 17},  {-1, 1, -1, 17},   {-36, 19, 87, 22}, {80, 35, 80, 20},  {32, 5, 32, 20},
  };
  for (auto& c : cases) {
    R.DX = 0x5555, R.AX = 0;
    const uint64_t t = cost([&] { EXPECT_EQ(rtl_ioerror(uint16_t(c.code)), 0xFFFF); });
    EXPECT_EQ(t, c.t) << c.code;
    EXPECT_EQ(dg_s16(ds::rt_errno), c.errno_) << c.code;
    EXPECT_EQ(dg_s16(ds::rt_dos_error), c.dos) << c.code;
    EXPECT_EQ(R.AX, 0xFFFF);
    EXPECT_EQ(R.DX, 0x5555);
  }
}

TEST_F(Conv, ErrorMapperPopsItsOwnArgument) {
  // The return address takes 0FFAh to 0FFDh and the argument word sits at 0FFEh, so SP reaches
  // 1000h only if all six bytes are popped.
  R.SS = 0x2000, R.SP = 0x0FFA;
  ww(0x2000, 0x0FFE, 5);
  f_38BC_000C();
  EXPECT_EQ(R.SP, 0x1000);
  EXPECT_EQ(dg_word(ds::rt_errno), 5);
  EXPECT_EQ(R.AX, 0xFFFF);
}

}  // namespace
