// The translated routines of the compiler's run-time library: 32-bit division and shifts, block
// copy, the break and the DOS block under it, number to text and back, memory fill.
#include <cstdint>
#include <utility>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/interp.h"
#include "core/xlat.h"
#include "core/ds_map.h"

namespace {

// PUSH BP; MOV BP,SP; PUSH SI; PUSH DI, and the pops that end such a frame.
void open_frame() {
  // Afterwards BP points at the saved BP, so arguments start at BP+6 under a far return address
  // and at BP+4 under a near one.
  xlat_push(R.BP);
  R.BP = R.SP;
  xlat_push(R.SI);
  xlat_push(R.DI);
}
void close_frame() {
  R.DI = xlat_pop();
  R.SI = xlat_pop();
  R.BP = xlat_pop();
}

// NEG hi; NEG lo; SBB hi,0: a 32-bit negation with the flags of the last step.
void neg32(uint16_t& hi, uint16_t& lo) {
  // The borrow of the low word must reach the high one: for 0:1 the words become 0 and FFFFh with
  // carry set, and the last step makes the high word FFFFh, giving -1.
  hi = neg16(hi);
  lo = neg16(lo);
  hi = alu16(3, hi, 0);
}

// Both division entries: mode 0 signed, 1 unsigned. Arguments: dividend, divisor (low word first).
void long_div(uint16_t off, uint16_t mode) {
  // Three saved registers and the far return address put the dividend at BP+10 and the divisor at
  // BP+14; the routine removes these 8 bytes itself.
  const uint16_t sp0 = xlat_enter(0x0000, off);
  T += 2;
  R.CX = mode;
  xlat_push(R.BP);
  xlat_push(R.SI);
  xlat_push(R.DI);
  R.BP = R.SP;
  R.DI = R.CX;
  R.AX = xlat_bp(10);
  R.DX = xlat_bp(12);
  R.BX = xlat_bp(14);
  R.CX = xlat_bp(16);
  // With both high words zero the signs cannot matter, so the signed entry may take this path too.
  // A zero divisor also comes here, so that the DIV raises the divide error.
  if (R.CX == 0 && (R.DX == 0 || R.BX == 0)) {
    // A 16-bit divisor and a quotient that fits (or a zero divisor): one DIV.
    T += R.DX == 0 ? 13 : 15;
    T += 3;
    div16(R.BX);
    T += 2;
    // The DIV left the remainder in DX; the caller expects the quotient's high word there, which
    // is 0.
    R.DX = alu16(6, R.DX, R.DX);
  } else {
    T += R.CX != 0 ? 11 : 15;
    T += 2;
    if (!(R.DI & 1)) {
      const bool neg_dividend = R.DX & 0x8000;
      T += neg_dividend ? 8 : 4;
      if (neg_dividend) {
        neg32(R.DX, R.AX);
        // Bit 2 of DI says that the quotient is negative, and a negative divisor flips it. -7 / 2
        // keeps bit 2 set and gives -3; -7 / -2 clears it and gives 3.
        R.DI |= 0x0C;
      }
      T += 2;
      if (R.CX & 0x8000) {
        T += 4;
        neg32(R.CX, R.BX);
        R.DI ^= 4;
      }
    }
    // From here BP is the divisor's high word, so the arguments can no longer be reached through
    // it until close_frame restores it.
    R.BP = R.CX;
    xlat_push(R.DI);
    T += 5;
    // 32 passes of shift and subtract over DI:SI:DX:AX.
    uint32_t n = uint32_t(R.DX) << 16 | R.AX, rem = 0;
    const uint32_t d = uint32_t(R.BP) << 16 | R.BX;
    // n gives up dividend bits at the top while quotient bits enter at the bottom, so after 32
    // passes it holds the whole quotient. The comparison is made word by word because its outcome
    // decides the clock charge.
    for (int i = 0; i < 32; ++i) {
      xlat_poll();
      rem = rem << 1 | n >> 31;
      n <<= 1;
      const uint16_t hi = uint16_t(rem >> 16), lo = uint16_t(rem);
      if (hi < R.BP) {
        T += 7;
      } else if (hi == R.BP && lo < R.BX) {
        T += 10;
      } else {
        T += hi == R.BP ? 13 : 11;
        rem -= d;
        n += 1;
      }
    }
    R.CX = 0;
    R.AX = uint16_t(n);
    R.DX = uint16_t(n >> 16);
    // The remainder stays in DI:SI only until close_frame pops the caller's values over it.
    R.SI = uint16_t(rem);
    R.DI = uint16_t(rem >> 16);
    R.BX = xlat_pop();
    T += 3;
    T += 2;
    alu16(4, R.BX, 4);
    if (R.BX & 4) {
      T += 3;
      neg32(R.DX, R.AX);
    }
  }
  xlat_poll();
  T += 4;
  close_frame();
  xlat_leave(sp0, 1, 8, 0x0000);
}

}  // namespace

void f_0000_042B() { long_div(0x042B, 0); }
void f_0000_042F() { long_div(0x042F, 1); }

// Shifts DX:AX left by CL, one bit a pass; counts above 32 clear both words without looping.
void f_0000_04CE() {
  const uint16_t sp0 = xlat_enter(rt::f_0000_04CE);
  alu8(7, R.CL(), 32);
  T += 2;
  if (R.CL() > 32) {
    T += 3;
    R.AX = alu16(6, R.AX, R.AX);
    R.DX = alu16(6, R.DX, R.DX);
  } else {
    for (;;) {
      xlat_poll();
      R.CL() = dec8(R.CL());
      // The sign is tested after the decrement, so a count of 0 turns to FFh and leaves before any
      // shift.
      if (R.sf()) break;
      T += 5;
      R.AX = shift16(4, R.AX, 1);
      // RCL takes in the bit that the shift of AX just put in the carry, so nothing may change CF
      // between the two.
      R.DX = shift16(2, R.DX, 1);
    }
    T += 3;
  }
  xlat_leave(sp0, 1, 0, 0x0000);
}

void f_0000_050A() {
  const uint16_t sp0 = xlat_enter(rt::f_0000_050A);
  alu8(7, R.CL(), 16);
  T += 2;
  if (R.CL() < 16) {
    T += 8;
    // BX keeps the old AX to supply the bits that cross into DX: for CL = 4 both words move left
    // by 4 and DX receives AX >> 12.
    R.BX = R.AX;
    R.AX = shift16(4, R.AX, R.CL());
    R.DX = shift16(4, R.DX, R.CL());
    R.CL() = alu8(0, neg8(R.CL()), 16);
    R.BX = shift16(5, R.BX, R.CL());
    R.DX = alu16(1, R.DX, R.BX);
  } else {
    // From 16 on, the low word moves wholly into the high one: CL = 20 gives DX = AX << 4 and AX =
    // 0.
    T += 5;
    R.CL() = alu8(5, R.CL(), 16);
    R.DX = R.AX;
    R.AX = alu16(6, R.AX, R.AX);
    R.DX = shift16(4, R.DX, R.CL());
  }
  xlat_leave(sp0, 1, 0, 0x0000);
}

// Copies CX bytes, a register argument, from the first far pointer on the stack to the second.
// Words go first: a count of 7 moves 3 words and leaves the carry set for 1 last byte.
void f_0000_0529() {
  const uint16_t sp0 = xlat_enter(rt::f_0000_0529);
  open_frame();
  xlat_push(R.DS);
  R.SI = xlat_bp(6);
  R.DS = xlat_bp(8);
  R.DI = xlat_bp(10);
  R.ES = xlat_bp(12);
  R.DF = 0;
  R.CX = shift16(5, R.CX, 1);
  T += 10;
  string_op_ex(0xA5, 0xF3, R.DS);
  // CX = 2 * CX + CF: the odd byte.
  R.CX = shift16(2, R.CX, 1);
  T += 2;
  string_op_ex(0xA4, 0xF3, R.DS);
  T += 5;
  R.DS = xlat_pop();
  R.DI = xlat_pop();
  R.SI = xlat_pop();
  R.BP = xlat_pop();
  xlat_leave(sp0, 1, 8, 0x0000);
}

// Returns AX = 1 when the break was moved and 0 when DOS could not supply the memory; in that case
// the break keeps its old value.
void f_38F7_000A() {
  const uint16_t sp0 = xlat_enter(rt::f_38F7_000A);
  open_frame();
  // k: 1 KB units from the PSP to the first 1 KB boundary above the new break.
  R.AX = uint16_t(xlat_bp(6) + 1 - xlat_rw(R.DS, ds::rt_psp_seg) + 0x3F);
  R.CL() = 6;
  R.AX = uint16_t(R.AX >> 6);
  R.SI = R.AX;
  // An unchanged block size means the new break still fits the block, so DOS need not be asked.
  const bool same = R.AX == xlat_rw(R.DS, ds::rt_dos_block_kb);
  T += 14;
  auto set_break = [] {
    R.BX = xlat_bp(4);
    R.ES = xlat_bp(6);
    xlat_ww(R.DS, ds::rt_break, R.BX);
    xlat_ww(R.DS, uint16_t(ds::rt_break + 2), R.ES);
    R.AX = 1;
  };
  if (same) {
    set_break();
    T += 5;
  } else {
    R.AX = uint16_t(R.AX << 6);
    R.DI = xlat_rw(R.DS, uint16_t(ds::rt_heap_end + 2));
    R.DX = uint16_t(xlat_rw(R.DS, ds::rt_psp_seg) + R.AX);
    T += 7;
    // A request beyond the known heap end is cut to what lies between the PSP and that end.
    if (R.DX > R.DI) {
      R.AX = uint16_t(R.DI - xlat_rw(R.DS, ds::rt_psp_seg));
      T += 2;
    }
    xlat_push(R.AX);
    xlat_push(xlat_rw(R.DS, ds::rt_psp_seg));
    T += 3;
    xlat_call(f_390C_000C, 1, 0x38F7, 0x005A);
    (void)xlat_pop();
    // The callee leaves its arguments on the stack, so the second pop recovers the paragraph count
    // that was asked for.
    R.CX = xlat_pop();
    R.DI = R.AX;
    T += 5;
    if (R.DI == 0xFFFF) {
      R.AX = R.CX;
      R.CL() = 6;
      xlat_ww(R.DS, ds::rt_dos_block_kb, uint16_t(R.AX >> 6));
      set_break();
      T += 9;
    } else {
      // DI is now the largest size on offer, in paragraphs; the heap end drops to it so that later
      // requests are cut there.
      R.DX = uint16_t(xlat_rw(R.DS, ds::rt_psp_seg) + R.DI);
      xlat_ww(R.DS, uint16_t(ds::rt_heap_end + 2), R.DX);
      xlat_ww(R.DS, ds::rt_heap_end, 0);
      R.AX = 0;
      T += 9;
    }
  }
  T += 4;
  close_frame();
  xlat_leave(sp0, 0, 4, 0x38F7);
}

// Returns FFFFh in AX on success, otherwise the largest possible size in paragraphs.
void f_390C_000C() {
  const uint16_t sp0 = xlat_enter(rt::f_390C_000C);
  xlat_push(R.BP);
  R.BP = R.SP;
  R.AH() = 0x4A;
  R.BX = xlat_bp(8);
  R.ES = xlat_bp(6);
  T += 6;
  do_int(0x21);
  T += 1;
  if (!R.CF) {
    R.AX = 0xFFFF;
    T += 2;
  } else {
    // The largest block DOS offers, and the error through the runtime's mapper.
    xlat_push(R.BX);
    xlat_push(R.AX);
    T += 3;
    xlat_push(uint16_t(LOADSEG + 0x390C));
    xlat_push(0x0027);
    call_far(uint16_t(LOADSEG + 0x38BC), 0x000C);
    // Two words were pushed and one is popped: the balance relies on the error routine removing
    // its own argument, which leaves the saved BX here.
    R.AX = xlat_pop();
    T += 2;
  }
  T += 2;
  R.BP = xlat_pop();
  xlat_leave(sp0, 1, 0, 0x390C);
}

void f_3962_0001() {
  const uint16_t sp0 = xlat_enter(rt::f_3962_0001);
  xlat_push(R.BP);
  R.BP = R.SP;
  // The 34 bytes hold the digits in reverse order; the longest case, radix 2, needs 32.
  R.SP = uint16_t(R.SP - 34);
  xlat_push(R.SI);
  xlat_push(R.DI);
  xlat_push(R.ES);
  R.DI = xlat_bp(12);
  R.ES = xlat_bp(14);
  R.BX = xlat_bp(10);
  T += 10;
  bool digits = false;
  // A radix outside 2 to 36 stores no digits, and the result is an empty string.
  if (R.BX <= 36) {
    T += 2;
    digits = R.BL() >= 2;
  }
  if (digits) {
    // The value: AX low word, CX high word.
    R.AX = xlat_bp(16);
    R.CX = xlat_bp(18);
    T += 4;
    if (R.CX & 0x8000) {
      T += 2;
      if (xlat_rb(R.SS, uint16_t(R.BP + 8))) {
        T += 5;
        xlat_wb(R.ES, R.DI, '-');
        R.DI = uint16_t(R.DI + 1);
        neg32(R.CX, R.AX);
      }
    }
    R.SI = uint16_t(R.BP - 34);
    T += 2;
    auto store_digit = [] {
      xlat_wb(R.SS, R.SI, R.DL());
      R.SI = uint16_t(R.SI + 1);
    };
    bool low_only = R.CX == 0;
    // Digits of a 32-bit value: high word, then remainder and low word, by the radix.
    while (!low_only) {
      xlat_poll();
      T += 7;
      // The high word is divided first and its remainder becomes DX for the low word; being below
      // the radix, it keeps the second quotient within 16 bits. For 65536 in radix 10, 1 / 10
      // leaves 1, then 10000h / 10 gives 6553 and digit 6.
      std::swap(R.AX, R.CX);
      R.DX = 0;
      div16(R.BX);
      std::swap(R.AX, R.CX);
      div16(R.BX);
      store_digit();
      low_only = R.CX == 0;
      T += low_only ? 1 : 2;
    }
    // 16-bit digits; the first pass is skipped when the 32-bit loop left AX to test.
    bool skip = R.SI != uint16_t(R.BP - 34);
    // The zero test follows the division, so the value 0 still yields one digit.
    for (;;) {
      if (!skip) {
        xlat_poll();
        T += 4;
        R.DX = 0;
        div16(R.BX);
        store_digit();
      }
      skip = false;
      T += 2;
      if (R.AX == 0) break;
    }
    // Most significant first, as text.
    R.CX = uint16_t(R.SI - (R.BP - 34));
    R.DF = 0;
    // Taking off 10 here lets a digit be added directly: with 'a', digit 11 becomes 87 + 11 = 98,
    // 'b'.
    R.DL() = uint8_t(xlat_rb(R.SS, uint16_t(R.BP + 6)) - 10);
    T += 6;
    do {
      xlat_poll();
      R.SI = uint16_t(R.SI - 1);
      uint8_t c = xlat_rb(R.SS, R.SI);
      T += 4;
      if (c < 10) {
        c = uint8_t(c + '0');
        T += 2;
      } else {
        c = uint8_t(c + R.DL());
        T += 1;
      }
      R.AL() = c;
      xlat_wb(R.ES, R.DI, c);
      R.DI = uint16_t(R.DI + 1);
      R.CX = uint16_t(R.CX - 1);
      T += 2;
    } while (R.CX != 0);
  }
  xlat_wb(R.ES, R.DI, 0);
  R.AL() = 0;
  R.DI = uint16_t(R.DI + 1);
  T += 2;
  R.ES = xlat_pop();
  R.AX = xlat_bp(12);
  R.DX = xlat_bp(14);
  T += 4;
  R.DI = xlat_pop();
  R.SI = xlat_pop();
  R.SP = R.BP;
  R.BP = xlat_pop();
  T += 5;
  xlat_leave(sp0, 1, 14, 0x3962);
}

// Pushes the arguments again in the worker's order, with a sign flag of 0 and lower-case letters;
// the worker's pointer to the text passes through in DX:AX.
void f_3962_00B2() {
  const uint16_t sp0 = xlat_enter(rt::f_3962_00B2);
  xlat_push(R.BP);
  R.BP = R.SP;
  xlat_push(xlat_bp(8));
  xlat_push(xlat_bp(6));
  xlat_push(xlat_bp(12));
  xlat_push(xlat_bp(10));
  xlat_push(xlat_bp(14));
  R.AL() = 0;
  xlat_push(R.AX);
  R.AL() = 'a';
  xlat_push(R.AX);
  T += 13;
  xlat_call(f_3962_0001, 1, 0x3962, 0x00CE);
  T += 3;
  R.SP = R.BP;
  R.BP = xlat_pop();
  xlat_leave(sp0, 1, 0, 0x3962);
}

void f_3976_0001() {
  const uint16_t sp0 = xlat_enter(rt::f_3976_0001);
  open_frame();
  R.DI = xlat_bp(6);
  R.ES = xlat_bp(8);
  R.CX = xlat_bp(10);
  R.AL() = xlat_rb(R.SS, uint16_t(R.BP + 12));
  R.AH() = R.AL();
  R.DF = 0;
  T += 11;
  // An odd address takes one byte first so that the word stores are aligned. Six bytes at an odd
  // address go as 1 byte, 2 words and 1 byte.
  if (R.DI & 1) {
    T += 1;
    if (R.CX != 0) {
      T += 2;
      string_op_ex(0xAA, 0, R.DS);
      R.CX = dec16(R.CX);
    }
  }
  R.CX = shift16(5, R.CX, 1);
  T += 2;
  string_op_ex(0xAB, 0xF3, R.DS);
  // The carry still comes from halving CX, as the string store leaves the flags alone.
  if (R.CF) {
    T += 2;
    string_op_ex(0xAA, 0, R.DS);
  } else {
    T += 1;
  }
  T += 4;
  close_frame();
  xlat_leave(sp0, 1, 0, 0x3976);
}

void f_3976_0027() {
  const uint16_t sp0 = xlat_enter(rt::f_3976_0027);
  xlat_push(R.BP);
  R.BP = R.SP;
  // Value and count stand in the opposite order in the worker's frame, hence the crossed pushes.
  xlat_push(xlat_bp(10));
  xlat_push(xlat_bp(12));
  xlat_push(xlat_bp(8));
  xlat_push(xlat_bp(6));
  T += 8;
  xlat_call(f_3976_0001, 1, 0x3976, 0x003A);
  R.SP = R.BP;
  R.AX = xlat_bp(6);
  R.DX = xlat_bp(8);
  T += 4;
  T += 2;
  R.BP = xlat_pop();
  xlat_leave(sp0, 1, 0, 0x3976);
}

void f_39B9_0001() {
  const uint16_t sp0 = xlat_enter(rt::f_39B9_0001);
  open_frame();
  xlat_push(R.ES);
  xlat_push(R.BP);
  R.SI = xlat_bp(6);
  R.ES = xlat_bp(8);
  R.DF = 0;
  R.AX = R.DX = 0;
  R.CX = 10;
  R.BH() = 0;
  R.DI = ds::rt_char_class.at(1);  // the character class of character 0
  T += 13;
  auto next = [] {
    R.BL() = xlat_rb(R.ES, R.SI);
    R.SI = uint16_t(R.SI + 1);
  };
  // White space before the sign.
  do {
    xlat_poll();
    next();
    T += 4;
  } while (xlat_rb(R.DS, uint16_t(R.BX + R.DI)) & 1);
  // BP serves as the sign flag from here, 1 for a minus; its frame value was pushed above.
  R.BP = 0;
  T += 3;
  bool have = false;  // BL already holds the first character of the number
  if (R.BL() != '+') {
    if (R.BL() == '-') {
      T += 3;
      R.BP = 1;
    } else {
      T += 2;
      have = true;
    }
  }
  // 16-bit digits while the value fits.
  bool wide = false;
  for (;;) {
    if (!have) {
      xlat_poll();
      next();
      T += 2;
    }
    have = false;
    if (R.BL() > '9') {
      T += 2;
      break;
    }
    T += 4;
    const bool below = R.BL() < '0';
    R.BL() = uint8_t(R.BL() - '0');
    if (below) break;
    mul16(R.CX);
    R.AX = alu16(0, R.AX, R.BX);
    // The carry of the addition must be taken in at once. For "65536", 6553 * 10 + 6 leaves AX = 0
    // with carry, DL becomes 1 and the 32-bit loop takes over.
    R.DL() = alu8(2, R.DL(), 0);
    if (R.DL() == 0) {
      T += 4;
      continue;
    }
    T += 5;
    wide = true;
    break;
  }
  // 32-bit digits, modulo 2^32.
  while (wide) {
    next();
    T += 4;
    if (R.BL() > '9') break;
    T += 2;
    const bool below = R.BL() < '0';
    R.BL() = uint8_t(R.BL() - '0');
    if (below) break;
    xlat_poll();
    T += 10;
    const uint32_t v = (uint32_t(R.DX) << 16 | R.AX) * 10u + R.BX;
    R.AX = uint16_t(v);
    R.DX = uint16_t(v >> 16);
  }
  // Only a flag of 1 reaches 0 here and negates the result; 0 becomes FFFFh.
  R.BP = uint16_t(R.BP - 1);
  T += 2;
  if (R.BP == 0) {
    T += 3;
    neg32(R.DX, R.AX);
  }
  T += 3;
  R.BP = xlat_pop();
  R.ES = xlat_pop();
  T += 4;
  close_frame();
  xlat_leave(sp0, 1, 0, 0x39B9);
}
