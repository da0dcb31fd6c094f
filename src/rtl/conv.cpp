// The runtime's register-called routines (huge pointers, long multiplication) and its DOS error
// mapping, with the registers, flags and clock the game's own routines leave.
#include "rtl/conv.h"

#include "core/clock.h"
#include "core/machine.h"
#include "rtl/natives.h"

namespace {

void set_regs(uint32_t a, uint32_t b) {
  R.DX = seg_of(a), R.AX = off_of(a);
  R.CX = seg_of(b), R.BX = off_of(b);
}

// Flags of the 16-bit subtraction x - y.
void sub_flags(uint16_t x, uint16_t y) {
  const uint16_t d = uint16_t(x - y);
  R.CF = x < y;
  R.set_zsp(d == 0, d >> 15, rt_parity(d));
  // Signed overflow needs operands of different sign and a result whose sign differs from x:
  // 0x8000 - 1 gives 0x7FFF and sets OF.
  R.OF = ((x ^ y) & (x ^ d)) >> 15;
  R.set_af(((x ^ y ^ d) >> 4) & 1);
}

int pcmp_regs() {
  native_prologue_b();
  // Whole paragraphs move from offset to segment, so 1234:0056 becomes 1239:0006. Two pointers to
  // one byte then match, and unequal segments alone decide the order.
  R.DX = uint16_t(R.DX + (R.AX >> 4));
  R.AX &= 0xF;
  R.CX = uint16_t(R.CX + (R.BX >> 4));
  R.BX &= 0xF;
  if (R.DX != R.CX) {
    sub_flags(R.DX, R.CX);
    native_charge(16);
    return R.DX < R.CX ? -1 : 1;
  }
  // Equal segments: the routine compares the nibbles with its own flag results.
  const bool below = R.AX < R.BX;
  // Both offsets are now 0 to 15, so a borrow shows in CF, AF and SF alike, and signed overflow
  // cannot occur.
  R.CF = below;
  R.set_af(below);
  R.OF = 0;
  R.set_zsp(R.AX == R.BX, below, rt_parity(uint16_t(R.AX - R.BX)));
  native_charge(17);
  return below ? -1 : R.zf() ? 0 : 1;
}

// lin of seg:off plus a signed value, modulo 1 MB, as a normalised pointer.
uint32_t huge_sum(uint16_t seg, uint16_t off, uint32_t value) {
  // Unsigned wraparound handles negative values: 1000:0000 plus -1 gives linear 0xFFFF, returned
  // as 0FFF:000F.
  const uint32_t lin = ((uint32_t(seg) << 4) + off + value) & 0xFFFFF;
  return far_make(uint16_t(lin >> 4), uint16_t(lin & 0xF));
}

uint32_t padd_regs() {
  native_prologue_b();
  const uint32_t value = uint32_t(R.CX) << 16 | R.BX;
  const uint16_t ax = R.AX, bx = R.BX;
  const uint32_t sum = huge_sum(R.DX, R.AX, value);
  R.DX = seg_of(sum), R.AX = off_of(sum);
  // CL ends as 4 and CH as the low byte of the offset sum, taken from the offsets saved before AX
  // was overwritten.
  R.CX = uint16_t(4 + 256 * ((ax + bx) & 0xFF));
  if (int32_t(value) >= 0) {
    native_charge(14 + (uint32_t(ax) + bx > 0xFFFF));
  } else {
    const uint32_t neg = 0u - value;
    // Bits 16 to 19 of the magnitude end in BX's top nibble: for -0x12345, BX becomes 0x1000.
    R.BX = uint16_t((neg >> 4) & 0xF000);
    native_charge(20 + (ax < uint16_t(neg)));
  }
  R.CF = R.OF = 0;
  R.set_af(0);
  // ZF reports a zero offset in the sum, not a null pointer.
  R.set_zsp(R.AX == 0, 0, rt_parity(R.AX));
  return sum;
}

uint32_t pada_regs() {
  native_prologue_b();
  const uint32_t var = far_make(R.DX, R.AX);
  const uint32_t value = uint32_t(R.CX) << 16 | R.BX;
  const uint32_t old = far_far(var);
  const uint16_t off = off_of(old), bx = R.BX;
  const uint32_t sum = huge_sum(seg_of(old), off, value);
  // A normalised offset is at most 15, so its high byte is written as plain zero.
  far_set_byte(var, 0, uint8_t(off_of(sum)));
  far_set_byte(far_plus(var, 1), 0, 0);
  far_set_byte(far_plus(var, 2), 0, uint8_t(seg_of(sum)));
  far_set_byte(far_plus(var, 3), 0, uint8_t(seg_of(sum) >> 8));
  R.AX = off_of(sum), R.DX = seg_of(sum);
  R.CX = uint16_t(4 + 256 * ((off + bx) & 0xFF));
  R.BX = off_of(var), R.ES = seg_of(var);
  if (int32_t(value) >= 0)
    native_charge(23 + (uint32_t(off) + bx > 0xFFFF));
  else
    native_charge(28 + (off < uint16_t(0u - value)));
  return sum;
}

uint32_t lxmul_regs() {
  native_prologue_b();
  // High times high falls beyond bit 31, so the cross products only adjust the upper word:
  // 0x00010002 x 3 gives 6 below and 3 above.
  const uint32_t p = uint32_t(R.AX) * R.BX;
  uint16_t cross = 0;
  if (R.DX) cross = uint16_t(cross + R.DX * R.BX);
  if (R.CX) cross = uint16_t(cross + R.CX * R.AX);
  const uint16_t hi = uint16_t(p >> 16);
  const uint32_t s = uint32_t(hi) + cross;
  // The charge must come before DX and CX are overwritten, since it tests the operands' high
  // words.
  native_charge(16 - (R.DX == 0) - 2 * (R.CX == 0));
  R.AX = uint16_t(p);
  R.DX = uint16_t(s);
  R.CX = cross;
  R.CF = s > 0xFFFF;
  R.set_zsp(R.DX == 0, R.DX >> 15, rt_parity(R.DX));
  R.OF = ((hi ^ R.DX) & (cross ^ R.DX)) >> 15;
  R.set_af(((hi ^ cross ^ R.DX) >> 4) & 1);
  return uint32_t(R.DX) << 16 | R.AX;
}

}  // namespace

int rtl_pcmp(uint32_t a, uint32_t b) {
  set_regs(a, b);
  return pcmp_regs();
}

uint32_t rtl_padd(uint32_t p, uint32_t value) {
  set_regs(p, value);
  return padd_regs();
}

uint32_t rtl_pada(uint32_t var, uint32_t value) {
  set_regs(var, value);
  return pada_regs();
}

uint32_t rtl_lxmul(uint32_t a, uint32_t b) {
  set_regs(a, b);
  return lxmul_regs();
}

// Their stubs: operands already in the registers; only the far return address is removed.
void f_0000_03F1() {
  // The C++ result is dropped; a stub's caller finds the outcome in the registers and flags.
  pcmp_regs();
  R.SP = uint16_t(R.SP + 4);
}
void f_0000_0396() {
  padd_regs();
  R.SP = uint16_t(R.SP + 4);
}
void f_0000_0313() {
  pada_regs();
  R.SP = uint16_t(R.SP + 4);
}
void f_0000_0412() {
  lxmul_regs();
  R.SP = uint16_t(R.SP + 4);
}

uint16_t rtl_ioerror(uint16_t code) {
  native_prologue_b();
  int c = int16_t(code);
  // Codes -1 to -35 bypass the table: 0xFFFE stores error number 2 and DOS error 0xFFFF.
  if (c < 0 && -c <= 35) {
    dg_set_word(ds::rt_errno, uint16_t(-c));
    dg_set_word(ds::rt_dos_error, 0xFFFF);
    native_charge(17);
  } else {
    if (c < 0 || c >= RT_ERROR_MAP_LEN) {
      native_poll();
      native_charge(c < 0 ? 22 : 21);
      // Anything outside the table, including values below -35, is recorded and mapped as DOS
      // error 87.
      c = 87;
    } else {
      native_charge(20);
    }
    dg_set_word(ds::rt_dos_error, uint16_t(c));
    dg_set_word(ds::rt_errno, uint16_t(int16_t(dg_s8(uint16_t(ds::rt_error_map + c)))));
  }
  R.AX = 0xFFFF;
  return 0xFFFF;
}
