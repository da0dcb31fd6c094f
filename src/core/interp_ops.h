// The interpreter's value operations, inline so the decoder loop compiles them in place.
// interp_alu.cpp gives them their public names (alu8, shift16, ...) for translated routines.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/dispatch.h"
#include "core/machine.h"

namespace ops {

// 1 when the byte has an even number of set bits.
inline constexpr struct parity_table {
  // v[i] is 1 for an even bit count: v[3] is 1 (two bits), v[7] is 0 (three). The constexpr
  // constructor lets the table be built at compile time.
  uint8_t v[256];
  constexpr parity_table() : v() {
    for (int i = 0; i < 256; ++i) {
      int n = 0;
      for (int b = 0; b < 8; ++b) n += (i >> b) & 1;
      v[i] = (n & 1) == 0;
    }
  }
} parity{};

template <int W>
struct width {
  static constexpr uint32_t mask = W == 8 ? 0xFFu : 0xFFFFu;
  static constexpr uint32_t msb = W == 8 ? 0x80u : 0x8000u;
};

// ZF, SF and PF of a W-bit result: stored as the result, read when a jump or FLAGS needs them.
template <int W>
inline void szp(uint32_t r) {
  // The narrowing cast drops bits above W, so callers may pass an unmasked r, and sign extension
  // copies bit W-1 into the sign of the stored value.
  R.res_ = W == 8 ? int32_t(int8_t(r)) : int32_t(int16_t(r));
}

// Forced inline: the decoder passes op as a constant, and an outlined part (the compiler split off
// ADC once) costs a call per instruction.
template <int W>
inline __attribute__((always_inline)) uint32_t alu(int op, uint32_t a, uint32_t b) {
  constexpr uint32_t msb = width<W>::msb;
  uint32_t r;
  using U = std::conditional_t<W == 8, uint8_t, uint16_t>;
  using S = std::conditional_t<W == 8, int8_t, int16_t>;
  switch (op) {
    case 0: {  // ADD, SUB, CMP: the overflow builtins give carry and overflow from one host operation
      U u;
      S sv;
      // Overflow of the unsigned addition is CF, of the signed one OF. For W = 8, 7Fh + 01h gives
      // 80h with CF = 0 and OF = 1.
      R.CF = __builtin_add_overflow(U(a), U(b), &u);
      R.OF = __builtin_add_overflow(S(a), S(b), &sv);
      // Bit 4 of a ^ b ^ result is the carry into bit 4, which is AF.
      R.afx_ = uint8_t(a ^ b ^ u);
      szp<W>(u);
      return u;
    }
    case 5:
    case 7: {
      U u;
      S sv;
      R.CF = __builtin_sub_overflow(U(a), U(b), &u);
      R.OF = __builtin_sub_overflow(S(a), S(b), &sv);
      R.afx_ = uint8_t(a ^ b ^ u);
      szp<W>(u);
      // CMP hands back a unchanged, so only the flags show that a subtraction took place.
      return op == 7 ? a : u;
    }
    case 2:  // ADC
      // The sum is kept in 32 bits so that bit W holds the carry out: FFh + 00h + 1 = 100h sets
      // CF. Both operands must arrive without bits above W, and CF must be read here before the
      // next line replaces it.
      r = a + b + R.CF;
      R.CF = (r >> W) & 1;
      R.OF = ((r ^ a) & (r ^ b) & msb) != 0;
      R.afx_ = uint8_t(a ^ b ^ r);
      szp<W>(r);
      return r & width<W>::mask;
    case 3:  // SBB
      // A borrow wraps the 32-bit value and so sets bit W: 0 - 0 - 1 = FFFFFFFFh gives CF = 1 and
      // a masked result of FFh.
      r = a - b - R.CF;
      R.CF = (r >> W) & 1;
      R.OF = ((r ^ a) & (a ^ b) & msb) != 0;
      R.afx_ = uint8_t(a ^ b ^ r);
      szp<W>(r);
      return r & width<W>::mask;
    case 1: r = a | b; break;
    case 4: r = a & b; break;
    default: r = a ^ b; break;
  }
  R.CF = R.OF = 0;
  R.afx_ = 0;
  szp<W>(r);
  return r;
}

// CF is left alone here and in dec, unlike alu with an operand of 1. OF is set only when 7Fh (or
// 7FFFh) steps over to the most negative value.
template <int W>
inline uint32_t inc(uint32_t a) {
  uint32_t r = (a + 1) & width<W>::mask;
  R.OF = a == width<W>::msb - 1;
  R.afx_ = uint8_t(a ^ r);
  szp<W>(r);
  return r;
}

template <int W>
inline uint32_t dec(uint32_t a) {
  uint32_t r = (a - 1) & width<W>::mask;
  R.OF = a == width<W>::msb;
  R.afx_ = uint8_t(a ^ r);
  szp<W>(r);
  return r;
}

// CF is clear only for a zero operand. The most negative value is its own negation, the one case
// that sets OF.
template <int W>
inline uint32_t neg(uint32_t a) {
  uint32_t r = (0 - a) & width<W>::mask;
  R.CF = a != 0;
  R.OF = a == width<W>::msb;
  R.afx_ = uint8_t(a ^ r);
  szp<W>(r);
  return r;
}

template <int W>
inline uint32_t shift(int op, uint32_t v, uint8_t count) {
  constexpr uint32_t mask = width<W>::mask;
  constexpr uint32_t msb = width<W>::msb;
  // Only the low five bits count, so 21h shifts once. A masked count of zero returns before any
  // flag is touched.
  unsigned n = count & 0x1F;
  if (n == 0) return v;
  uint32_t r = v;
  switch (op) {
    case 0:  // ROL
      // Rotates change only CF and OF; res_ and afx_ keep the earlier ZF, SF, PF and AF. A byte
      // rotated by 8 comes back unchanged but still loads CF from bit 0.
      for (unsigned i = 0; i < n; ++i) r = ((r << 1) | (r >> (W - 1))) & mask;
      R.CF = r & 1;
      R.OF = ((r & msb) != 0) ^ R.CF;
      return r;
    case 1:  // ROR
      for (unsigned i = 0; i < n; ++i) r = ((r >> 1) | ((r & 1) << (W - 1))) & mask;
      R.CF = (r & msb) != 0;
      R.OF = R.CF ^ ((r >> (W - 2)) & 1);
      return r;
    case 2: {  // RCL
      // The carry acts as an extra bit of the operand, so a byte returns to its start after 9
      // steps, not 8.
      uint32_t c = R.CF;
      for (unsigned i = 0; i < n; ++i) {
        uint32_t out = (r & msb) != 0;
        r = ((r << 1) | c) & mask;
        c = out;
      }
      R.CF = uint8_t(c);
      R.OF = ((r & msb) != 0) ^ R.CF;
      return r;
    }
    case 3: {  // RCR
      uint32_t c = R.CF;
      for (unsigned i = 0; i < n; ++i) {
        uint32_t out = r & 1;
        r = (r >> 1) | (c << (W - 1));
        c = out;
      }
      R.CF = uint8_t(c);
      R.OF = ((r & msb) != 0) ^ ((r >> (W - 2)) & 1);
      return r;
    }
    case 4:  // SHL
    case 6:  // SAL
      r = (v << n) & mask;
      // CF is the last bit shifted out. At n == W that is bit 0 of v although the result is
      // already 0; beyond W it is 0. Byte 81h shifted by 1 gives 02h, CF = 1, OF = 1.
      R.CF = n <= W ? (v >> (W - n)) & 1 : 0;
      R.OF = ((r & msb) != 0) ^ R.CF;
      R.afx_ = 0;
      szp<W>(r);
      return r;
    case 5:  // SHR
      r = n < W ? v >> n : 0;
      R.CF = n <= W ? (v >> (n - 1)) & 1 : 0;
      R.OF = n == 1 ? (v & msb) != 0 : 0;
      R.afx_ = 0;
      szp<W>(r);
      return r;
    default: {  // SAR
      // Capping at W keeps the result for larger counts: sign bits fill everything, so byte 80h
      // shifted by 8 or more gives FFh with CF = 1.
      unsigned s = n < W ? n : W;
      int32_t sv = W == 8 ? int32_t(int8_t(v)) : int32_t(int16_t(v));
      r = uint32_t(sv >> s) & mask;
      R.CF = (sv >> (s - 1)) & 1;
      R.OF = 0;
      R.afx_ = 0;
      szp<W>(r);
      return r;
    }
  }
}

inline void mul8(uint8_t s) {
  R.AX = uint16_t(R.AL() * s);
  R.CF = R.OF = R.AH() != 0;
  szp<8>(R.AL());
}

inline void imul8(uint8_t s) {
  R.AX = uint16_t(int16_t(int8_t(R.AL())) * int8_t(s));
  // CF and OF are set when AL, sign-extended, no longer equals the product. FFh * 02h is -2, AX =
  // FFFEh, which fits and clears both.
  R.CF = R.OF = int16_t(R.AX) != int8_t(R.AL());
  szp<8>(R.AL());
}

inline void mul16(uint16_t s) {
  uint32_t p = uint32_t(R.AX) * s;
  R.AX = uint16_t(p);
  R.DX = uint16_t(p >> 16);
  R.CF = R.OF = R.DX != 0;
  szp<16>(R.AX);
}

inline void imul16(uint16_t s) {
  int32_t p = int32_t(int16_t(R.AX)) * int16_t(s);
  R.AX = uint16_t(p);
  R.DX = uint16_t(uint32_t(p) >> 16);
  R.CF = R.OF = p != int16_t(R.AX);
  szp<16>(R.AX);
}

void divide_by_zero_trace(const char* tag);

// Divide errors leave the registers as they are and raise INT 0 (IP already past the instruction).
inline void div8(uint8_t s) {
  // Zero is tested first so the host never divides by it. A quotient over 8 bits also raises INT
  // 0: AX = 0200h by 2 would be 100h.
  if (s == 0 || R.AX / s >= 0x100) {
    do_int(0);
    return;
  }
  // AL is part of the dividend, so a copy is needed for the remainder after AL is overwritten.
  uint16_t a = R.AX;
  R.AL() = uint8_t(a / s);
  R.AH() = uint8_t(a % s);
}

inline void idiv8(uint8_t s) {
  int32_t a = int16_t(R.AX);
  int32_t d = int8_t(s);
  if (d == 0) {
    do_int(0);
    return;
  }
  // Host division truncates toward zero and the remainder takes the dividend's sign: -7 / 2 gives
  // -3 and -1.
  int32_t q = a / d;
  if (q < -128 || q > 127) {
    do_int(0);
    return;
  }
  R.AL() = uint8_t(q);
  R.AH() = uint8_t(a % d);
}

inline void div16(uint16_t s) {
  uint32_t a = (uint32_t(R.DX) << 16) | R.AX;
  if (s == 0) {
    // The trace comes before do_int so that it sees the registers of the failing division; a
    // quotient that is too large is not traced.
    divide_by_zero_trace("div16 by zero");
    do_int(0);
    return;
  }
  if (a / s >= 0x10000) {
    do_int(0);
    return;
  }
  R.AX = uint16_t(a / s);
  R.DX = uint16_t(a % s);
}

inline void idiv16(uint16_t s) {
  // 64 bits are needed because 80000000h divided by -1 overflows a 32-bit host division.
  int64_t a = int32_t((uint32_t(R.DX) << 16) | R.AX);
  int64_t d = int16_t(s);
  if (d == 0) {
    divide_by_zero_trace("idiv16 by zero");
    do_int(0);
    return;
  }
  int64_t q = a / d;
  if (q < -32768 || q > 32767) {
    do_int(0);
    return;
  }
  R.AX = uint16_t(q);
  R.DX = uint16_t(a % d);
}

inline void daa() {
  // Both tests use AL and CF from before the adjustment. AL = 9Ah becomes A0h after adding 6, then
  // 00h after adding 60h, with CF = 1.
  uint8_t l = R.AL();
  uint8_t c = R.CF;
  if ((l & 0x0F) > 9 || R.af()) {
    R.AL() = uint8_t(R.AL() + 6);
    R.afx_ = 0x10;
  } else {
    R.afx_ = 0;
  }
  if (l > 0x99 || c) {
    R.AL() = uint8_t(R.AL() + 0x60);
    R.CF = 1;
  } else {
    R.CF = 0;
  }
  szp<8>(R.AL());
}

inline void das() {
  // As in daa, the second test uses the original AL. 42h - 13h leaves 2Fh with AF set, which
  // becomes 29h.
  uint8_t l = R.AL();
  uint8_t c = R.CF;
  if ((l & 0x0F) > 9 || R.af()) {
    R.AL() = uint8_t(R.AL() - 6);
    R.afx_ = 0x10;
  } else {
    R.afx_ = 0;
  }
  if (l > 0x99 || c) {
    R.AL() = uint8_t(R.AL() - 0x60);
    R.CF = 1;
  } else {
    R.CF = 0;
  }
  szp<8>(R.AL());
}

inline void aaa() {
  // AH is raised separately, so a carry out of AL + 6 is dropped. 38h + 39h leaves 71h with AF
  // set: AL ends as 07h and AH goes up by one.
  if ((R.AL() & 0x0F) > 9 || R.af()) {
    R.AL() = uint8_t(R.AL() + 6);
    R.AH() = uint8_t(R.AH() + 1);
    R.afx_ = 0x10, R.CF = 1;
  } else {
    R.afx_ = 0, R.CF = 0;
  }
  R.AL() &= 0x0F;
}

inline void aas() {
  if ((R.AL() & 0x0F) > 9 || R.af()) {
    R.AL() = uint8_t(R.AL() - 6);
    R.AH() = uint8_t(R.AH() - 1);
    R.afx_ = 0x10, R.CF = 1;
  } else {
    R.afx_ = 0, R.CF = 0;
  }
  R.AL() &= 0x0F;
}

inline void aam(uint8_t base) {
  if (base == 0) {
    do_int(0);
    return;
  }
  uint8_t a = R.AL();
  R.AH() = uint8_t(a / base);
  R.AL() = uint8_t(a % base);
  szp<8>(R.AL());
}

inline void aad(uint8_t base) {
  // The inverse of aam, with the sum cut to 8 bits: AH = 6, AL = 3 and base 10 give 63. AH must be
  // read before it is cleared.
  R.AL() = uint8_t(R.AH() * base + R.AL());
  R.AH() = 0;
  szp<8>(R.AL());
}

inline uint16_t get_flags() {
  // Each flag must be 0 or 1, or it would spill into its neighbours. Bits 1 and 12 to 15 always
  // read as set.
  return uint16_t(R.CF | R.pf() << 2 | R.af() << 4 | R.zf() << 6 | R.sf() << 7 | R.TF << 8 | R.IF << 9 |
                  R.DF << 10 | R.OF << 11 | 0xF002);
}

inline void set_flags(uint16_t f) {
  R.CF = f & 1;
  // ZF, SF and PF go in together because they share one stored result, and FLAGS may hold a mix no
  // single result gives, such as ZF and SF both set.
  R.set_zsp((f >> 6) & 1, (f >> 7) & 1, (f >> 2) & 1);
  R.set_af((f >> 4) & 1);
  R.TF = (f >> 8) & 1;
  R.IF = (f >> 9) & 1;
  R.DF = (f >> 10) & 1;
  R.OF = (f >> 11) & 1;
}

}  // namespace ops
