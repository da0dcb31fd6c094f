// The interpreter: flags exactly as defined (also where manuals leave them undefined), costs,
// prefixes, the loop's stop rule, polling and the scrubbing of popped bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/interp.h"
#include "core/machine.h"
#include "core/pic.h"

namespace {

constexpr uint16_t CODE = 0x1000, STACK = 0x2000, DATA = 0x3000;

// The bare machine: no BIOS behind an interrupt (one that reaches the BIOS segment is reported on
// standard error) and no host behind the clock's events.
struct Interp : ::testing::Test {
  void SetUp() override { reset(); }
  void reset() {
    machine_init();
    exe_code_loaded = 1;  // the bare machine interprets whatever code it is given (a test before may say otherwise)
    vga_planar = 0;
    logical_time = 0;
    insns_per_us = 10;
    hw_reset();
    R.CS = CODE;
    R.IP = 0x100;
    R.SS = STACK;
    R.SP = 0x1000;
    R.DS = R.ES = DATA;
  }
  void code(std::initializer_list<uint8_t> bytes) {
    uint16_t off = R.IP;
    for (uint8_t b : bytes) wb(CODE, off++, b);
  }
};

struct FlagCase {
  const char* what;
  std::vector<uint8_t> code;
  uint16_t ax, cx;
  uint8_t cf_in, af_in;
  uint16_t ax_out;
  int cf, of, af, zf, sf, pf;  // -1: unchanged from the preset below
};

// The preset before each case: OF = SF = ZF = PF = 1 where a case says "unchanged".
TEST_F(Interp, FlagsOfTheArithmetic) {
  const FlagCase cases[] = {
      {"ADD AL,1 at 7Fh", {0x04, 0x01}, 0x007F, 0, 0, 0, 0x0080, 0, 1, 1, 0, 1, 0},
      {"SUB AL,1 at 0", {0x2C, 0x01}, 0x0000, 0, 0, 0, 0x00FF, 1, 0, 1, 0, 1, 1},
      {"XOR of equal values", {0x30, 0xC0}, 0x0055, 0, 1, 1, 0x0000, 0, 0, 0, 1, 0, 1},
      {"SHL AL,1 at C0h", {0xD0, 0xE0}, 0x00C0, 0, 0, 1, 0x0080, 1, 0, 0, 0, 1, 0},
      {"SHL AL,9", {0xD2, 0xE0}, 0x00C0, 9, 0, 1, 0x0000, 0, 0, 0, 1, 0, 1},
      {"SHR AL,8 at 80h", {0xD2, 0xE8}, 0x0080, 8, 0, 0, 0x0000, 1, 0, 0, 1, 0, 1},
      {"SAR AL,20 at 80h", {0xD2, 0xF8}, 0x0080, 20, 0, 0, 0x00FF, 1, 0, 0, 0, 1, 1},
      {"SHL by CL=0 changes nothing", {0xD2, 0xE0}, 0x0080, 0, 1, 1, 0x0080, 1, -1, 1, -1, -1, -1},
      {"SHL by CL=20h changes nothing", {0xD2, 0xE0}, 0x0080, 0x20, 0, 0, 0x0080, 0, -1, 0, -1, -1, -1},
      {"ROL AL,8 at 81h", {0xD2, 0xC0}, 0x0081, 8, 0, 0, 0x0081, 1, 0, 0, -1, -1, -1},
      {"RCR AL,1 with CF at 01h", {0xD0, 0xD8}, 0x0001, 0, 1, 0, 0x0080, 1, 1, 0, -1, -1, -1},
      {"MUL 10h*10h", {0xF6, 0xE1}, 0x0010, 0x0010, 0, 0, 0x0100, 1, 1, 0, 1, 0, 1},
      {"DAS 03h with AF", {0x2F}, 0x0003, 0, 0, 1, 0x00FD, 0, -1, 1, 0, 1, 0},
      {"INC keeps CF, OF at 7Fh", {0xFE, 0xC0}, 0x007F, 0, 1, 0, 0x0080, 1, 1, 1, 0, 1, 0},
      {"NEG 80h", {0xF6, 0xD8}, 0x0080, 0, 0, 0, 0x0080, 1, 1, 0, 0, 1, 0},
      {"AAD base 10", {0xD5, 0x0A}, 0x0207, 0, 1, 1, 0x001B, 1, -1, 1, 0, 0, 1},
  };
  for (const FlagCase& c : cases) {
    reset();
    code({});
    for (size_t i = 0; i < c.code.size(); ++i) wb(CODE, uint16_t(0x100 + i), c.code[i]);
    R.AX = c.ax;
    R.CX = c.cx;
    R.CF = c.cf_in;
    R.set_af(c.af_in);
    R.OF = 1;
    R.set_zsp(1, 1, 1);
    interp_step();
    SCOPED_TRACE(c.what);
    EXPECT_EQ(R.AX, c.ax_out);
    auto chk = [](int want, uint8_t got, int preset) { EXPECT_EQ(got, want < 0 ? preset : want); };
    chk(c.cf, R.CF, c.cf_in);
    chk(c.of, R.OF, 1);
    chk(c.af, R.af(), c.af_in);
    chk(c.zf, R.zf(), 1);
    chk(c.sf, R.sf(), 1);
    chk(c.pf, R.pf(), 1);
  }
}

TEST_F(Interp, DivideErrorsRaiseInterruptZero) {
  // Vector 0 in the BIOS segment: the divide error reaches the BIOS entry, registers unchanged.
  ww(0, 0, 0x0000);
  ww(0, 2, 0xF000);
  code({0xF6, 0xF3, 0x90});  // DIV BL
  R.AX = 0x0100;
  R.BX = 0x0001;
  testing::internal::CaptureStderr();
  interp_step();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unhandled interrupt 00 AX=0100\n");
  EXPECT_EQ(R.AX, 0x0100);
  EXPECT_EQ(R.IP, 0x102);

  // An emulated handler runs nested and returns to the next instruction.
  ww(0, 0, 0x0500);
  ww(0, 2, CODE);
  wb(CODE, 0x500, 0x43);  // INC BX
  wb(CODE, 0x501, 0xCF);  // IRET
  R.IP = 0x100;
  code({0xF7, 0xFB});  // IDIV BX
  R.DX = 0x8000;
  R.AX = 0x0000;
  R.BX = 0xFFFF;
  uint16_t sp = R.SP;
  testing::internal::CaptureStderr();
  interp_step();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing reached the BIOS";
  EXPECT_EQ(R.BX, 0x0000) << "the handler ran";
  EXPECT_EQ(R.CS, CODE);
  EXPECT_EQ(R.IP, 0x102);
  EXPECT_EQ(R.SP, sp);
  EXPECT_EQ(R.DX, 0x8000);
}

TEST_F(Interp, RepeatedStringCostsAndStops) {
  const char a[] = "aXcde", b[] = "abcde";
  for (int i = 0; i < 5; ++i) {
    wb(DATA, uint16_t(0x10 + i), uint8_t(a[i]));
    wb(DATA, uint16_t(0x20 + i), uint8_t(b[i]));
  }
  code({0xF3, 0xA6});  // REPE CMPSB
  R.SI = 0x10;
  R.DI = 0x20;
  R.CX = 5;
  T = 0;
  interp_step();
  EXPECT_EQ(R.CX, 3);
  EXPECT_EQ(R.zf(), 0);
  EXPECT_EQ(R.SI, 0x12);
  EXPECT_EQ(R.DI, 0x22);
  EXPECT_EQ(T, 3u);

  R.IP = 0x100;
  code({0xF3, 0xA4});  // REP MOVSB
  R.CX = 0;
  T = 0;
  interp_step();
  EXPECT_EQ(T, 1u);
  R.IP = 0x100;
  R.CX = 3;
  interp_step();
  EXPECT_EQ(T, 1u + 4);
  EXPECT_EQ(rb(DATA, 0x22), 'c');

  R.IP = 0x100;
  code({0xFD, 0xF3, 0xAB});  // STD; REP STOSW
  R.DI = 0;
  R.CX = 2;
  R.AX = 0xBEEF;
  interp_step();
  interp_step();
  EXPECT_EQ(rw(DATA, 0x0000), 0xBEEF);
  EXPECT_EQ(rw(DATA, 0xFFFE), 0xBEEF);
  EXPECT_EQ(R.DI, 0xFFFC);
}

// Repeated moves and stores on plain memory run as blocks where they can; each case must leave the
// bytes, registers and clock that the element-by-element path leaves (the writer-recording path of
// the stack checker, which goes through the accessors one element at a time).
TEST_F(Interp, RepeatedMovesAndStoresMatchElementByElement) {
  struct Case {
    const char* what;
    uint8_t op;  // A4 MOVSB, A5 MOVSW, AA STOSB, AB STOSW
    bool down;   // DF = 1
    uint16_t ds, si, es, di, cx, ax;
  } cases[] = {
      {"movsb apart", 0xA4, false, DATA, 0x100, DATA, 0x400, 40, 0},
      {"movsb one above its source repeats the first byte", 0xA4, false, DATA, 0x100, DATA, 0x101, 40, 0},
      {"movsw one above its source", 0xA5, false, DATA, 0x100, DATA, 0x101, 20, 0},
      {"movsw three above its source", 0xA5, false, DATA, 0x100, DATA, 0x103, 20, 0},
      {"movsb one below its source", 0xA4, false, DATA, 0x101, DATA, 0x100, 40, 0},
      {"movsw one below its source", 0xA5, false, DATA, 0x101, DATA, 0x100, 20, 0},
      {"movsw onto itself", 0xA5, false, DATA, 0x100, DATA, 0x100, 20, 0},
      {"movsw overlapping across segments", 0xA5, false, DATA, 0x110, uint16_t(DATA + 1), 0x101, 20, 0},
      {"movsw whose source wraps", 0xA5, false, DATA, 0xFFF1, DATA, 0x200, 20, 0},
      {"movsb whose destination wraps", 0xA4, false, DATA, 0x200, DATA, 0xFFF0, 40, 0},
      {"movsw downwards", 0xA5, true, DATA, 0x180, DATA, 0x181, 20, 0},
      {"stosb", 0xAA, false, DATA, 0, DATA, 0x300, 33, 0x1234},
      {"stosw of two bytes", 0xAB, false, DATA, 0, DATA, 0x301, 17, 0x1234},
      {"stosw of one byte twice", 0xAB, false, DATA, 0, DATA, 0x300, 17, 0x5A5A},
      {"stosw whose destination wraps", 0xAB, false, DATA, 0, DATA, 0xFFF5, 9, 0xBEEF},
      {"stosb with CX = 0", 0xAA, false, DATA, 0, DATA, 0x300, 0, 0x77},
  };
  struct After {
    std::vector<uint8_t> mem;
    uint16_t si, di, cx, ip;
    uint64_t t;
  };
  auto run = [&](const Case& c, bool elementwise) {
    reset();
    for (uint32_t i = 0; i < 0x20000; ++i) M[DATA * 16 + i] = uint8_t(i * 7 + (i >> 8));
    code({0xF3, c.op});
    R.DF = c.down;
    R.DS = c.ds, R.SI = c.si, R.ES = c.es, R.DI = c.di, R.CX = c.cx, R.AX = c.ax;
    stk_who_on = elementwise;
    interp_step();
    stk_who_on = 0;
    return After{std::vector<uint8_t>(M + DATA * 16, M + DATA * 16 + 0x20000), R.SI, R.DI, R.CX, R.IP, T};
  };
  for (const Case& c : cases) {
    After fast = run(c, false), slow = run(c, true);
    EXPECT_TRUE(fast.mem == slow.mem) << c.what;
    EXPECT_EQ(fast.si, slow.si) << c.what;
    EXPECT_EQ(fast.di, slow.di) << c.what;
    EXPECT_EQ(fast.cx, 0) << c.what;
    EXPECT_EQ(slow.cx, 0) << c.what;
    EXPECT_EQ(fast.ip, 0x102) << c.what;
    EXPECT_EQ(fast.t, slow.t) << c.what;
    EXPECT_EQ(fast.t, 1u + c.cx) << c.what;
  }
  // Where the element-by-element meaning differs from a block copy: one byte above its source,
  // MOVSB repeats the first byte.
  After fill = run(cases[1], false);
  for (int i = 0; i <= 40; ++i) EXPECT_EQ(fill.mem[0x100 + i], fill.mem[0x100]) << i;
}

// A string instruction without a repeat prefix is one element and one clock unit, with the same
// result on the plain path and on the checked one (the stack checker's recording on).
TEST_F(Interp, LoneStringStepsTakeOneElement) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    bool down;
    uint16_t si, di, ax;
    uint16_t si_out, di_out, ax_out;
    uint16_t at;  // the destination offset in ES to check, and what it must hold (a word)
    uint16_t want;
    int zf, cf;  // -1: not checked
  } cases[] = {
      {"lodsb", {0xAC}, false, 0x10, 0, 0, 0x11, 0, 0x0010, 0, 0, -1, -1},
      {"lodsw at FFFFh takes its high byte from offset 0", {0xAD}, true, 0xFFFF, 0, 0, 0xFFFD, 0, 0x00FF, 0, 0, -1, -1},
      {"lodsb through an ES override", {0x26, 0xAC}, false, 0x10, 0, 0, 0x11, 0, 0x0090, 0, 0, -1, -1},
      {"stosb downwards", {0xAA}, true, 0, 0x40, 0x1234, 0, 0x3F, 0x1234, 0x40, 0x4134, -1, -1},
      {"stosw writes ES:DI whatever the override", {0x2E, 0xAB}, false, 0, 0x40, 0xBEEF, 0, 0x42, 0xBEEF, 0x40, 0xBEEF, -1, -1},
      {"movsw from an override segment", {0x26, 0xA5}, false, 0x20, 0x60, 0, 0x22, 0x62, 0, 0x60, 0xA1A0, -1, -1},
      {"movsb downwards", {0xA4}, true, 0x20, 0x60, 0, 0x1F, 0x5F, 0, 0x60, 0x6120, -1, -1},
      {"cmpsb of equal bytes", {0xA6}, false, 0x30, 0x30 + 0x100, 0, 0x31, 0x131, 0, 0, 0, 1, 0},
      {"scasw below", {0xAF}, false, 0, 0x50, 0x0001, 0, 0x52, 0x0001, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    for (int checked = 0; checked < 2; ++checked) {
      SCOPED_TRACE(std::string(c.what) + (checked ? " (checked path)" : ""));
      reset();
      // Byte i of DATA holds i (low byte), and 130h.. repeat 30h..; with an ES override ES is
      // DATA + 8, where byte i holds i + 80h, so the source shows which segment was read.
      for (uint32_t i = 0; i < 0x10000; ++i) M[DATA * 16 + i] = uint8_t(i);
      for (uint32_t i = 0x130; i < 0x140; ++i) M[DATA * 16 + i] = uint8_t(i - 0x100);
      for (size_t i = 0; i < c.code.size(); ++i) wb(CODE, uint16_t(0x100 + i), c.code[i]);
      if (c.code[0] == 0x26) R.ES = uint16_t(DATA + 8);
      R.DF = c.down;
      R.SI = c.si, R.DI = c.di, R.AX = c.ax;
      stk_who_on = checked;
      T = 0;
      interp_step();
      stk_who_on = 0;
      EXPECT_EQ(T, 1u);
      EXPECT_EQ(R.IP, 0x100 + c.code.size());
      EXPECT_EQ(R.SI, c.si_out);
      EXPECT_EQ(R.DI, c.di_out);
      EXPECT_EQ(R.AX, c.ax_out);
      if (c.at) {
        EXPECT_EQ(rw(R.ES, c.at), c.want);
      }
      if (c.zf >= 0) {
        EXPECT_EQ(R.zf(), c.zf);
        EXPECT_EQ(R.CF, c.cf);
      }
    }
  }
}

// Divisions inside a run: one without error goes on in the run, one with an error raises INT 0 in
// the middle of it and the run goes on after the handler's IRET; the clock counts every instruction.
TEST_F(Interp, DivisionsInARunAndTheirErrors) {
  const uint8_t routine[] = {
      0xB8, 0x64, 0x00,  // MOV AX,100
      0xB3, 0x07,        // MOV BL,7
      0xF6, 0xF3,        // DIV BL: AL 14, AH 2
      0x89, 0xC1,        // MOV CX,AX
      0xB3, 0x00,        // MOV BL,0
      0xF6, 0xF3,        // DIV BL: divide error, AX kept
      0x89, 0xC6,        // MOV SI,AX
      0xBF, 0x03, 0x00,  // MOV DI,3
      0xF7, 0xF7,        // DIV DI: DX:AX = 1:020Eh / 3
      0xC3,              // RET
  };
  for (int checked = 0; checked < 2; ++checked) {
    SCOPED_TRACE(checked ? "checked path" : "plain path");
    reset();
    ww(0, 0, 0x0500);  // INT 0: INC DX; IRET
    ww(0, 2, CODE);
    wb(CODE, 0x500, 0x42);
    wb(CODE, 0x501, 0xCF);
    for (size_t i = 0; i < sizeof routine; ++i) wb(CODE, uint16_t(0x200 + i), routine[i]);
    R.DX = 0;
    push16(0x0150);
    stk_who_on = checked;
    T = 0;
    interp_call(CODE, 0x200, 0);
    stk_who_on = 0;
    EXPECT_EQ(R.CX, 0x020E);
    EXPECT_EQ(R.SI, 0x020E) << "the faulting division left AX";
    EXPECT_EQ(R.AX, uint16_t(0x1020E / 3));
    EXPECT_EQ(R.DX, uint16_t(0x1020E % 3));
    EXPECT_EQ(R.IP, 0x0150);
    EXPECT_EQ(R.SP, 0x1000);
    EXPECT_EQ(T, 12u) << "ten instructions of the routine and two of the handler";
  }
}

TEST_F(Interp, PrefixesAndOddOpcodes) {
  wb(0x4000, 0x10, 0x11);
  wb(0x5000, 0x10, 0x22);
  code({0x26, 0x2E, 0x90});  // ES: CS: NOP: no effect, costs one
  T = 0;
  interp_step();
  EXPECT_EQ(T, 1u);
  EXPECT_EQ(R.IP, 0x103);
  R.ES = 0x4000;
  R.IP = 0x100;
  code({0x26, 0x2E, 0x36, 0xA0, 0x10, 0x00});  // the last override (SS) wins
  R.SS = 0x5000;
  interp_step();
  EXPECT_EQ(R.AL(), 0x22);

  R.SS = STACK;
  R.SP = 0x0100;
  R.IP = 0x100;
  code({0x54});  // PUSH SP
  interp_step();
  EXPECT_EQ(rw(STACK, 0x00FE), 0x00FE);

  R.IP = 0x100;
  push16(0x7777);
  code({0x0F});  // POP CS
  interp_step();
  EXPECT_EQ(R.CS, 0x7777);

  R.CS = CODE;
  R.IP = 0x100;
  code({0x63});
  EXPECT_EXIT(interp_step(), ::testing::ExitedWithCode(3), "interp: unknown opcode 63 at 1000:0100");
}

TEST_F(Interp, PoppedFlagsAndFramesAreScrubbed) {
  R.SP = 0x0100;
  push16(0x0001);  // FLAGS with CF
  code({0x9D});    // POPF
  interp_step();
  EXPECT_EQ(R.CF, 1);
  EXPECT_EQ(rw(STACK, 0x00FE), 0x0000);

  R.IP = 0x100;
  push16(0x0000);
  push16(CODE);
  push16(0x0123);
  wb(STACK, 0x00F9, 0xAA);  // below the frame: untouched
  code({0xCF});  // IRET
  interp_step();
  EXPECT_EQ(R.IP, 0x0123);
  for (uint16_t o = 0xFA; o < 0x100; ++o) EXPECT_EQ(rb(STACK, o), 0) << o;
  EXPECT_EQ(rb(STACK, 0x00F9), 0xAA);
}

// ZF, SF, PF and AF are kept as the last result: every combination POPF can load, even those no
// result has (ZF with SF, ZF with odd parity), must come back through PUSHF and the jumps, and
// compare equal to the same flags left by an operation.
TEST_F(Interp, EveryFlagCombinationSurvivesPopfPushfAndTheJumps) {
  for (uint16_t f = 0; f < 0x20; ++f) {
    const uint16_t word = uint16_t((f & 1) << 2 | (f & 2) << 3 | (f & 4) << 4 | (f & 8) << 4 | (f & 16) << 7);
    SCOPED_TRACE(word);
    reset();
    const std::vector<uint8_t> prog = {
        0xB8, uint8_t(word), uint8_t(word >> 8),  // MOV AX, word
        0x50, 0x9D, 0x9C, 0x5B,                   // PUSH AX; POPF; PUSHF; POP BX
        0x74, 0x02, 0xB1, 0x01,                   // JZ +2; MOV CL, 1
        0x78, 0x02, 0xB5, 0x01,                   // JS +2; MOV CH, 1
        0x7A, 0x02, 0xB2, 0x01,                   // JP +2; MOV DL, 1
        0x7C, 0x02, 0xB6, 0x01,                   // JL +2; MOV DH, 1
    };
    for (size_t i = 0; i < prog.size(); ++i) wb(CODE, uint16_t(0x100 + i), prog[i]);
    R.CX = R.DX = 0;
    for (int n = 0; n < 20 && R.IP < 0x100 + prog.size(); ++n) interp_step();
    EXPECT_EQ(R.BX, word | 0xF002);
    EXPECT_EQ(R.CL(), !(word & 0x40));
    EXPECT_EQ(R.CH(), !(word & 0x80));
    EXPECT_EQ(R.DL(), !(word & 0x04));
    EXPECT_EQ(R.DH(), ((word >> 7) & 1) == ((word >> 11) & 1));
    // The same flags from an operation's result: the register files compare equal.
    const cpu_regs popped = R;
    R.AX = 0x0080, R.BX = 0;
    wb(CODE, R.IP, 0x3C), wb(CODE, uint16_t(R.IP + 1), 0x80);  // CMP AL, 80h: ZF, PF, no SF or AF
    interp_step();
    cpu_regs cmp = R;
    cmp.AX = popped.AX, cmp.BX = popped.BX, cmp.IP = popped.IP, cmp.OF = popped.OF, cmp.CF = popped.CF;
    EXPECT_EQ(same_regs(cmp, popped), (word & 0xD4) == 0x44);
  }
}

TEST_F(Interp, CallRunsToItsReturn) {
  // A near routine: INC AX; RET. Ends at the RET that pops the entry frame.
  wb(CODE, 0x200, 0x40);
  wb(CODE, 0x201, 0xC3);
  push16(0x0150);
  interp_call(CODE, 0x200, 0);
  EXPECT_EQ(R.AX, 1);
  EXPECT_EQ(R.IP, 0x0150);
  EXPECT_EQ(R.SP, 0x1000);

  // A routine that jumps to its own return address without RET also ends the loop.
  wb(CODE, 0x300, 0xE9);  // JMP 0150h
  ww(CODE, 0x301, uint16_t(0x150 - 0x303));
  push16(0x0150);
  interp_call(CODE, 0x300, 0);
  EXPECT_EQ(R.IP, 0x0150);

  // A far call from native code returns DX:AX.
  wb(CODE, 0x400, 0xB8);  // MOV AX,1234h
  ww(CODE, 0x401, 0x1234);
  wb(CODE, 0x403, 0xBA);  // MOV DX,5678h
  ww(CODE, 0x404, 0x5678);
  wb(CODE, 0x406, 0xCB);  // RETF
  uint16_t arg = 9;
  R.SP = 0x1000;
  EXPECT_EQ(call_far_addr((uint32_t(CODE) << 16) | 0x400, 1, &arg), 0x56781234u);
  EXPECT_EQ(R.SP, 0x1000);
}

TEST_F(Interp, InterruptTakenRightAfterSti) {
  ww(0, 8 * 4, 0x0600);
  ww(0, 8 * 4 + 2, CODE);
  wb(CODE, 0x600, 0x89);  // MOV [0050h],BX: what the handler saw
  wb(CODE, 0x601, 0x1E);
  ww(CODE, 0x602, 0x0050);
  wb(CODE, 0x604, 0xCF);  // IRET
  code({0xFB, 0x43, 0xC3});  // STI; INC BX; RET
  pic_mask = 0;
  pic_raise(0);
  R.IF = 0;
  ww(DATA, 0x50, 0xFFFF);
  push16(0x0900);
  interp_call(CODE, 0x100, 0);
  EXPECT_EQ(rw(DATA, 0x50), 0) << "taken before the instruction after STI";
  EXPECT_EQ(R.BX, 1);
  EXPECT_EQ(R.IP, 0x0900);
  EXPECT_EQ(pic_isr, 1);
}

// A hardware interrupt whose vector points at a native stub: the native sees what the interrupted
// code wrote to the data segment, and the code after it sees what the native wrote.
TEST_F(Interp, InterruptIntoANativeStubCarriesTheDataSegmentBothWays) {
  static uint16_t seen;
  seen = 0;
  constexpr uint16_t HANDLER = 0x0600;
  native_plant(uint16_t(CODE - LOADSEG), HANDLER, [] {
    seen = dg_word(0x50);
    dg_set_word(0x52, 0x5678);
    R.SP = uint16_t(R.SP + 6);  // the interrupt frame, as the stub's IRET takes it
  }, 1);
  ww(0, 8 * 4, HANDLER);
  ww(0, 8 * 4 + 2, CODE);
  state_activate();
  state_export();  // the interpreter runs on emulated memory, as it does under a native's call
  R.DS = DGROUP_SEG;
  // MOV word [0050h],1234h; STI; MOV AX,[0052h]; RET
  code({0xC7, 0x06, 0x50, 0x00, 0x34, 0x12, 0xFB, 0xA1, 0x52, 0x00, 0xC3});
  pic_mask = 0;
  pic_raise(0);
  R.IF = 0;
  push16(0x0900);
  interp_call(CODE, 0x100, 0);
  EXPECT_EQ(seen, 0x1234);
  EXPECT_EQ(R.AX, 0x5678);
  native_unplant_all();
  state_drop();
}

}  // namespace
