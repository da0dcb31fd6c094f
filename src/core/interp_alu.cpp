// Arithmetic, flags and string instructions under their public names.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/interp.h"
#include "core/interp_ops.h"
#include "core/ports.h"

void ops::divide_by_zero_trace(const char* tag) {
  static const bool on = std::getenv("TRACE_DIV0") != nullptr;
  if (on) dump_state(tag);
}

uint16_t get_flags() { return ops::get_flags(); }
void set_flags(uint16_t f) { ops::set_flags(f); }
uint8_t alu8(int op, uint8_t a, uint8_t b) { return uint8_t(ops::alu<8>(op, a, b)); }
uint16_t alu16(int op, uint16_t a, uint16_t b) { return uint16_t(ops::alu<16>(op, a, b)); }
uint8_t inc8(uint8_t a) { return uint8_t(ops::inc<8>(a)); }
uint8_t dec8(uint8_t a) { return uint8_t(ops::dec<8>(a)); }
uint8_t neg8(uint8_t a) { return uint8_t(ops::neg<8>(a)); }
uint16_t inc16(uint16_t a) { return uint16_t(ops::inc<16>(a)); }
uint16_t dec16(uint16_t a) { return uint16_t(ops::dec<16>(a)); }
uint16_t neg16(uint16_t a) { return uint16_t(ops::neg<16>(a)); }
uint8_t shift8(int op, uint8_t v, uint8_t count) { return uint8_t(ops::shift<8>(op, v, count)); }
uint16_t shift16(int op, uint16_t v, uint8_t count) { return uint16_t(ops::shift<16>(op, v, count)); }
void mul8(uint8_t s) { ops::mul8(s); }
void imul8(uint8_t s) { ops::imul8(s); }
void div8(uint8_t s) { ops::div8(s); }
void idiv8(uint8_t s) { ops::idiv8(s); }
void mul16(uint16_t s) { ops::mul16(s); }
void imul16(uint16_t s) { ops::imul16(s); }
void div16(uint16_t s) { ops::div16(s); }
void idiv16(uint16_t s) { ops::idiv16(s); }
void daa() { ops::daa(); }
void das() { ops::das(); }
void aaa() { ops::aaa(); }
void aas() { ops::aas(); }
void aam(uint8_t base) { ops::aam(base); }
void aad(uint8_t base) { ops::aad(base); }

namespace {

// Memory of a string element. "plain" (checked once per instruction) means no planar window and
// no stack checker: then M is read and written directly.
template <bool plain>
inline uint8_t sb_read(uint16_t seg, uint16_t off) {
  return plain ? M[lin_addr(seg, off)] : rb(seg, off);
}
template <bool plain>
inline uint16_t sw_read(uint16_t seg, uint16_t off) {
  if (!plain) return rw(seg, off);
  return uint16_t(M[lin_addr(seg, off)] | (M[lin_addr(seg, uint16_t(off + 1))] << 8));
}
template <bool plain>
inline void sb_write(uint16_t seg, uint16_t off, uint8_t v) {
  if (plain)
    M[lin_addr(seg, off)] = v;
  else
    wb(seg, off, v);
}
template <bool plain>
inline void sw_write(uint16_t seg, uint16_t off, uint16_t v) {
  if (!plain) return ww(seg, off, v);
  M[lin_addr(seg, off)] = uint8_t(v);
  M[lin_addr(seg, uint16_t(off + 1))] = uint8_t(v >> 8);
}

// One element of a string instruction.
template <int word, bool plain>
inline void string_element(uint8_t opcode, uint16_t src_seg, int16_t d) {
  switch (opcode & 0xFE) {
    case 0x6C:
      if (word) ww(R.ES, R.DI, port_in16(R.DX)); else wb(R.ES, R.DI, port_in8(R.DX));
      R.DI = uint16_t(R.DI + d);
      break;
    case 0x6E:
      if (word) port_out16(R.DX, rw(src_seg, R.SI)); else port_out8(R.DX, rb(src_seg, R.SI));
      R.SI = uint16_t(R.SI + d);
      break;
    case 0xA4:
      if (word)
        sw_write<plain>(R.ES, R.DI, sw_read<plain>(src_seg, R.SI));
      else
        sb_write<plain>(R.ES, R.DI, sb_read<plain>(src_seg, R.SI));
      R.SI = uint16_t(R.SI + d);
      R.DI = uint16_t(R.DI + d);
      break;
    case 0xA6:
      if (word) {
        uint16_t a = sw_read<plain>(src_seg, R.SI);
        ops::alu<16>(7, a, sw_read<plain>(R.ES, R.DI));
      } else {
        uint8_t a = sb_read<plain>(src_seg, R.SI);
        ops::alu<8>(7, a, sb_read<plain>(R.ES, R.DI));
      }
      R.SI = uint16_t(R.SI + d);
      R.DI = uint16_t(R.DI + d);
      break;
    case 0xAA:
      if (word) sw_write<plain>(R.ES, R.DI, R.AX); else sb_write<plain>(R.ES, R.DI, R.AL());
      R.DI = uint16_t(R.DI + d);
      break;
    case 0xAC:
      if (word) R.AX = sw_read<plain>(src_seg, R.SI); else R.AL() = sb_read<plain>(src_seg, R.SI);
      R.SI = uint16_t(R.SI + d);
      break;
    default:  // AE
      if (word)
        ops::alu<16>(7, R.AX, sw_read<plain>(R.ES, R.DI));
      else
        ops::alu<8>(7, R.AL(), sb_read<plain>(R.ES, R.DI));
      R.DI = uint16_t(R.DI + d);
      break;
  }
}

// A repeated string instruction on plain memory (no ports, no window, no checker): nothing outside
// runs until it ends, so SI, DI, CX and the clock live in locals and are written back once.
template <int word>
inline void string_rep_plain(uint8_t opcode, uint8_t rep, uint16_t src_seg) {
  const int16_t d = int16_t((word ? 2 : 1) * (R.DF ? -1 : 1));
  uint8_t* const m = M;
  const uint32_t sb = lin_addr(src_seg, 0), db = lin_addr(R.ES, 0);
  uint16_t si = R.SI, di = R.DI, cx = R.CX;
  const uint16_t ax = R.AX;
  const uint16_t n0 = cx;
  auto rd = [m](uint32_t base, uint16_t off) -> uint16_t {
    return word ? uint16_t(m[base + off] | m[base + uint16_t(off + 1)] << 8) : m[base + off];
  };
  auto wr = [m](uint32_t base, uint16_t off, uint16_t v) {
    m[base + off] = uint8_t(v);
    if (word) m[base + uint16_t(off + 1)] = uint8_t(v >> 8);
  };
  // Forward runs that wrap in neither segment work on host pointers, a block at a time where that
  // gives the same bytes as element after element.
  const uint32_t len = uint32_t(cx) * (word ? 2 : 1);
  const bool fwd = d > 0, src_flat = fwd && si + len <= 0x10000, dst_flat = fwd && di + len <= 0x10000;
  switch (opcode & 0xFE) {
    case 0xA4:
      if (src_flat && dst_flat) {
        uint8_t* dp = m + db + di;
        const uint8_t* sp = m + sb + si;
        if (dp <= sp || dp >= sp + len) {
          // Not overlapping, or the destination below the source: each byte is read before an
          // element writes over it, as a block move does.
          std::memmove(dp, sp, len);
        } else {
          for (uint32_t i = 0; i < len; i += word ? 2 : 1) {
            const uint8_t lo = sp[i];
            if (word) {
              const uint8_t hi = sp[i + 1];
              dp[i] = lo;
              dp[i + 1] = hi;
            } else {
              dp[i] = lo;
            }
          }
        }
        si = uint16_t(si + len), di = uint16_t(di + len), cx = 0;
        break;
      }
      for (; cx != 0; --cx, si = uint16_t(si + d), di = uint16_t(di + d)) wr(db, di, rd(sb, si));
      break;
    case 0xAA:
      if (dst_flat) {
        uint8_t* dp = m + db + di;
        if (!word || uint8_t(ax) == uint8_t(ax >> 8)) {
          std::memset(dp, uint8_t(ax), len);
        } else {
          for (uint32_t i = 0; i < len; i += 2) dp[i] = uint8_t(ax), dp[i + 1] = uint8_t(ax >> 8);
        }
        di = uint16_t(di + len), cx = 0;
        break;
      }
      for (; cx != 0; --cx, di = uint16_t(di + d)) wr(db, di, ax);
      break;
    case 0xAC: {
      uint16_t v = ax;
      for (; cx != 0; --cx, si = uint16_t(si + d)) v = rd(sb, si);
      if (word) R.AX = v; else R.AL() = uint8_t(v);
      break;
    }
    default: {  // CMPS, SCAS: stop on the first element whose ZF ends the repetition
      const bool cmps = (opcode & 0xFE) == 0xA6;
      const uint8_t want_zf = rep == 0xF3;
      while (cx != 0) {
        const uint16_t a = cmps ? rd(sb, si) : (word ? ax : uint16_t(ax & 0xFF));
        ops::alu<word ? 16 : 8>(7, a, rd(db, di));
        if (cmps) si = uint16_t(si + d);
        di = uint16_t(di + d);
        --cx;
        if (R.zf() != want_zf) break;
      }
      break;
    }
  }
  R.SI = si, R.DI = di, R.CX = cx;
  T += uint16_t(n0 - cx);
}

template <int word, bool plain>
inline void string_run(uint8_t opcode, uint8_t rep, uint16_t src_seg) {
  int16_t d = int16_t((word ? 2 : 1) * (R.DF ? -1 : 1));
  if (plain && rep) return string_rep_plain<word>(opcode, rep, src_seg);
  if (!rep) {
    string_element<word, plain>(opcode, src_seg, d);
    return;
  }
  bool compares = (opcode & 0xFE) == 0xA6 || (opcode & 0xFE) == 0xAE;
  while (R.CX != 0) {
    string_element<word, plain>(opcode, src_seg, d);
    R.CX = uint16_t(R.CX - 1);
    T += 1;
    if (compares && R.zf() != (rep == 0xF3)) break;
  }
}

}  // namespace

void string_op_ex(uint8_t opcode, uint8_t rep, uint16_t src_seg) {
  // Port strings and the checked paths go through the accessors; the rest may touch M directly.
  bool plain = mem_plain() && opcode >= 0xA4;
  if (opcode & 1) {
    if (plain) string_run<1, true>(opcode, rep, src_seg); else string_run<1, false>(opcode, rep, src_seg);
  } else {
    if (plain) string_run<0, true>(opcode, rep, src_seg); else string_run<0, false>(opcode, rep, src_seg);
  }
}
