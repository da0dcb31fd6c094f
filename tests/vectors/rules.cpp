#include "vectors/rules.h"

#include <algorithm>
#include <cstdint>

#include "core/machine.h"

namespace {

const char* const kCount = "shift and rotate counts are taken modulo 32 here; the 8086 uses all of CL";
const char* const kDecimal =
    "decimal adjust compares AL with 99h for the high digit here; with AF set the 8086 compares with 9Fh";
const char* const kDivide =
    "divide error: raised here as INT 0 through the nested interrupt call (return marker FFFFh), not the 8086's "
    "exception frame";
const char* const kQuotientMin = "quotient -128/-32768 is in range here; the 8086 raises a divide error";
const char* const kRepMul = "a REP prefix changes nothing here; the 8086 negates the result of IMUL/IDIV under it";

struct Insn {
  uint16_t at = 0;  // offset of the opcode byte in CS
  uint8_t op = 0;
  uint8_t rep = 0;  // F2h or F3h when a repeat prefix came
  int seg = -1;     // segment override: 0 ES, 1 CS, 2 SS, 3 DS
};

Insn head() {
  Insn i;
  uint16_t ip = R.IP;
  // The 8086 takes any number of prefixes; a vector has a few, and a bound keeps a byte soup finite.
  for (int n = 0; n < 16; ++n, ++ip) {
    uint8_t b = rb(R.CS, ip);
    if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E)
      i.seg = (b >> 3) & 3;
    else if (b == 0xF2 || b == 0xF3)
      i.rep = b;
    else if (b != 0xF0)
      break;
  }
  i.at = ip;
  i.op = rb(R.CS, ip);
  return i;
}

uint8_t modrm(const Insn& i) { return rb(R.CS, uint16_t(i.at + 1)); }
unsigned reg_field(const Insn& i) { return (modrm(i) >> 3) & 7; }

// The ModR/M operand's value, read as the 8086 addresses it.
uint16_t operand(const Insn& i, bool word) {
  const uint8_t m = modrm(i);
  const unsigned mod = m >> 6, rm = m & 7;
  if (mod == 3) {
    const uint16_t regs[8] = {R.AX, R.CX, R.DX, R.BX, R.SP, R.BP, R.SI, R.DI};
    if (word) return regs[rm];
    return rm < 4 ? regs[rm] & 0xFF : regs[rm - 4] >> 8;
  }
  const uint16_t base[8] = {uint16_t(R.BX + R.SI), uint16_t(R.BX + R.DI), uint16_t(R.BP + R.SI),
                            uint16_t(R.BP + R.DI), R.SI, R.DI, R.BP, R.BX};
  bool stack = rm == 2 || rm == 3 || (rm == 6 && mod != 0);
  uint16_t off = base[rm];
  const uint16_t disp_at = uint16_t(i.at + 2);
  if (mod == 0 && rm == 6)
    off = rw(R.CS, disp_at);
  else if (mod == 1)
    off = uint16_t(off + int8_t(rb(R.CS, disp_at)));
  else if (mod == 2)
    off = uint16_t(off + rw(R.CS, disp_at));
  const uint16_t segs[4] = {R.ES, R.CS, R.SS, R.DS};
  const uint16_t seg = i.seg >= 0 ? segs[i.seg] : stack ? R.SS : R.DS;
  return word ? rw(seg, off) : rb(seg, off);
}

// The counts that do the same to an operand of `bits` on the 8086 share a value here.
int count_effect(unsigned op, unsigned bits, unsigned n) {
  switch (op) {
    case 0:
    case 1: return n == 0 ? -1 : int(n % bits);  // ROL, ROR: the carry is the bit that came round
    case 2:
    case 3: return int(n % (bits + 1));          // RCL, RCR: through the carry
    case 7: return int(std::min(n, bits));       // SAR: the sign fills the operand
    default: return int(std::min(n, bits + 1));  // SHL, SHR: all zero, then the carry too
  }
}

// Group 3's multiply and divide (F6/F7 /5, /6, /7) and AAM, as the 8086 ends them.
const char* multiply_divide(const Insn& i) {
  if (i.op == 0xD4) return rb(R.CS, uint16_t(i.at + 1)) == 0 ? kDivide : nullptr;
  const unsigned r = reg_field(i);
  if (r < 5) return nullptr;
  const bool word = i.op == 0xF7;
  const uint16_t s = operand(i, word);
  if (r == 5) {
    const int32_t product = word ? int32_t(int16_t(R.AX)) * int16_t(s) : int32_t(int8_t(R.AL())) * int8_t(s);
    return i.rep && product != 0 ? kRepMul : nullptr;
  }
  if (r == 6) {
    const uint32_t a = word ? (uint32_t(R.DX) << 16) | R.AX : R.AX;
    return s == 0 || a / s > (word ? 0xFFFFu : 0xFFu) ? kDivide : nullptr;
  }
  const int64_t a = word ? int32_t((uint32_t(R.DX) << 16) | R.AX) : int16_t(R.AX);
  const int64_t d = word ? int16_t(s) : int8_t(s);
  if (d == 0) return kDivide;
  const int64_t q = a / d, lim = word ? 32767 : 127;
  if (q == -lim - 1) return kQuotientMin;  // the 8086's quotients end at -127/-32767
  if (q > lim || q < -lim) return kDivide;
  return i.rep && q != 0 ? kRepMul : nullptr;
}

}  // namespace

const char* vector_skip_reason() {
  const Insn i = head();
  switch (i.op) {
    case 0xD2:
    case 0xD3: {
      const unsigned bits = i.op == 0xD3 ? 16 : 8, op = reg_field(i), n = R.CL();
      return count_effect(op, bits, n) != count_effect(op, bits, n & 31) ? kCount : nullptr;
    }
    case 0x27:
    case 0x2F: return R.af() && !R.CF && R.AL() >= 0x9A && R.AL() <= 0x9F ? kDecimal : nullptr;
    case 0xD4:
    case 0xF6:
    case 0xF7: return multiply_divide(i);
    default: return nullptr;
  }
}
