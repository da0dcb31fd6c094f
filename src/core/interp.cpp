// The execution loop and the decoder.
#include "core/interp.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/bios.h"
#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/interp_ops.h"
#include "core/pic.h"
#include "core/ports.h"
#include "core/stackchk.h"

uint64_t interp_insns;
uint64_t difftest_budget;
uint64_t trace_from = ~uint64_t(0), trace_to = 0;
uint64_t watch_entry_lin;
int last_ret;
int after_sti;
uint32_t image_lo, image_hi;
static uint8_t* poll_map;
// Below this T no poll, budget or STI work can be due: the loop then runs instructions without
// looking. Whatever may change what a poll depends on (the interrupt flag, a pending request, the
// next event, the STI boundary: ports, interrupts, natives, the halt wait, the flags word) sets it
// back to 0 through call_out(), after the work, since a nested loop inside it sets its own.
static uint64_t quiet_until;
static inline void call_out() { quiet_until = 0; }

namespace {

// Where the loop wants a run to stop: at its return address (ret_cs:ret_ip on the entry stack), or
// after a return that pops the entry frame (SP above entry_sp on that stack); neither when it runs
// forever.
struct RunStop {
  uint16_t ret_cs = 0, ret_ip = 0, ss = 0, sp = 0;
  bool forever = true;
};

// Decoder state of the current instruction, held in a local of the step: stores to emulated memory
// (bytes, which may alias anything) then do not force it, IP or the code pointer to be reloaded.
// R.IP is written back from ip at the end of the instruction and before anything outside the step
// could read it (calls, interrupts, ports, the halt wait, a halt).
#define STEP_INLINE inline __attribute__((always_inline))
template <bool Plain, bool Watch>
struct Dec {
  // Plain: instruction bytes straight from code (M + CS * 16); the loop chooses this form when
  // neither the planar window nor the stack checker is on and no diagnostics are wanted. Whatever
  // can change that goes through call_out(), after which the loop chooses again.
  static constexpr bool plain = Plain;
  const uint8_t* code;
  uint16_t cs, ip;  // the fetch position
  uint16_t ip0;     // IP of the instruction's first byte
  uint16_t seg_ovr = 0;  // the override segment, while prefixes has kSegOvr
  uint8_t modrm;
  bool ea_is_reg;
  uint16_t ea_seg = 0, ea_off = 0;
  // The instruction's prefixes, one word so that the next instruction clears them with one store:
  // the low byte the repeat prefix (0, F2h or F3h), kSegOvr a segment override.
  static constexpr uint16_t kSegOvr = 0x100;
  uint16_t prefixes;
  // How many more instructions may run before the loop must look at the poll side again (the
  // repeats of string instructions count too), and its value when T and interp_insns were last
  // brought up to date: base - left instructions ran since. One counter, so the per-instruction
  // test is a decrement.
  int64_t left = 0, base = 0;
  // Plain: the stop IP in this code segment, the loop's stop rule (for calls and returns that stay
  // in the run), what a CALL finds at each address (call_kinds()) and which of those kinds make it
  // leave the run (a native to run, a clock entry to trace).
  uint32_t stop_ip = 0x10000;
  const RunStop* stop = nullptr;
  // Plain: whether the stop rule watches this run's stack (the loop runs to a return and SS is the
  // entry SS; SS stays for the run, whatever changes it ends the run), and the entry SP. A template
  // parameter, so that a run that does not watch (the game's main loop runs forever) has no stop
  // IP to compare after each instruction.
  static constexpr bool watch = Watch;
  uint16_t watch_sp = 0;
  const uint8_t* kinds = nullptr;
  uint8_t slow_kinds = 0;
  uint8_t* mem = nullptr;    // Plain: M
  uint8_t* stack = nullptr;  // Plain: M + SS * 16 (SS stays for the run: whatever changes it ends the run)
  // The run's stop IP in code segment cs (0x10000: none).
  STEP_INLINE uint32_t stop_ip_in(uint16_t cs) const { return watch && cs == stop->ret_cs ? stop->ret_ip : 0x10000; }
  // A return just popped the entry frame (SP above the entry SP on the entry stack).
  STEP_INLINE bool popped_entry() const { return watch && uint16_t(uint16_t(R.SP - watch_sp) - 1) < 0x7FFF; }
  // Brings the clock and the instruction counter up to date, before anything outside reads them.
  STEP_INLINE void flush() {
    const uint64_t n = uint64_t(base - left);
    T += n;
    interp_insns += n;
    base = left;
  }
  // A new allowance, the instructions already run still counted.
  STEP_INLINE void set_left(int64_t x) {
    base += x - left;
    left = x;
  }
};

// A word of host memory in the emulated machine's byte order, one access each way.
STEP_INLINE uint16_t host_get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}
STEP_INLINE void host_put16(uint8_t* p, uint16_t v) {
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  std::memcpy(p, &v, 2);
}
STEP_INLINE uint32_t host_get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}
STEP_INLINE void host_put32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  std::memcpy(p, &v, 4);
}

// Memory of a run. Plain: the loop chose the plain form because no planar window and no stack
// checker are on, and whatever could turn them on ends the run, so the run reaches memory
// through a copy of M in the decoder (stores of bytes then do not force M to be reloaded) with
// only the 16-bit wrap to test; otherwise through the accessors.
template <class D>
STEP_INLINE uint8_t mrb(const D& d, uint16_t seg, uint16_t off) {
  if constexpr (D::plain)
    return d.mem[lin_addr(seg, off)];
  else
    return rb(seg, off);
}
// Plain: a word below offset FFFFh is one host access (M holds 0x110000 bytes, so the byte after
// the highest segment's last offset is still in it); only the word at FFFFh wraps.
template <class D>
STEP_INLINE uint16_t mrw(const D& d, uint16_t seg, uint16_t off) {
  if constexpr (D::plain) {
    const uint32_t lin = lin_addr(seg, off);
    if (off != 0xFFFF) [[likely]]
      return host_get16(d.mem + lin);
    return uint16_t(d.mem[lin] | d.mem[lin_addr(seg, 0)] << 8);
  } else {
    return rw(seg, off);
  }
}
template <class D>
STEP_INLINE void mwb(const D& d, uint16_t seg, uint16_t off, uint8_t v) {
  if constexpr (D::plain)
    d.mem[lin_addr(seg, off)] = v;
  else
    wb(seg, off, v);
}
template <class D>
STEP_INLINE void mww(const D& d, uint16_t seg, uint16_t off, uint16_t v) {
  if constexpr (D::plain) {
    const uint32_t lin = lin_addr(seg, off);
    if (off != 0xFFFF) [[likely]] {
      host_put16(d.mem + lin, v);
      return;
    }
    d.mem[lin] = uint8_t(v);
    d.mem[lin_addr(seg, 0)] = uint8_t(v >> 8);
  } else {
    ww(seg, off, v);
  }
}
// The stack's words: plain, through the run's stack pointer, with the same wrap as mrw/mww.
template <class D>
STEP_INLINE void mpush(const D& d, uint16_t v) {
  const uint16_t sp = uint16_t(R.SP - 2);
  R.SP = sp;
  if constexpr (D::plain) {
    if (sp != 0xFFFF) [[likely]] {
      host_put16(d.stack + sp, v);
      return;
    }
    d.stack[0xFFFF] = uint8_t(v);
    d.stack[0] = uint8_t(v >> 8);
  } else {
    ww(R.SS, sp, v);
  }
}
template <class D>
STEP_INLINE uint16_t mpop(const D& d) {
  const uint16_t sp = R.SP;
  R.SP = uint16_t(sp + 2);
  if constexpr (D::plain) {
    if (sp != 0xFFFF) [[likely]]
      return host_get16(d.stack + sp);
    return uint16_t(d.stack[0xFFFF] | d.stack[0] << 8);
  } else {
    return rw(R.SS, sp);
  }
}
// A far call's return address: CS, then IP. Plain, with four bytes below SP in the segment, one
// store.
template <class D>
STEP_INLINE void mpush_far(const D& d, uint16_t cs, uint16_t ip) {
  if constexpr (D::plain) {
    const uint16_t sp = R.SP;
    if (sp >= 4) [[likely]] {
      R.SP = uint16_t(sp - 4);
      host_put32(d.stack + uint16_t(sp - 4), uint32_t(cs) << 16 | ip);
      return;
    }
  }
  mpush(d, cs);
  mpush(d, ip);
}
// A far return's IP and CS; plain, with four bytes from SP in the segment, one load.
template <class D>
STEP_INLINE void mpop_far(const D& d, uint16_t& ip, uint16_t& cs) {
  if constexpr (D::plain) {
    const uint16_t sp = R.SP;
    if (sp <= 0xFFFC) [[likely]] {
      const uint32_t v = host_get32(d.stack + sp);
      R.SP = uint16_t(sp + 4);
      ip = uint16_t(v);
      cs = uint16_t(v >> 16);
      return;
    }
  }
  ip = mpop(d);
  cs = mpop(d);
}

uint16_t* const reg16_tab[8] = {&R.AX, &R.CX, &R.DX, &R.BX, &R.SP, &R.BP, &R.SI, &R.DI};
uint8_t* const reg8_tab[8] = {&R.ax8.AL_, &R.cx8.CL_, &R.dx8.DL_, &R.bx8.BL_,
                              &R.ax8.AH_, &R.cx8.CH_, &R.dx8.DH_, &R.bx8.BH_};
uint16_t* const sreg_tab[4] = {&R.ES, &R.CS, &R.SS, &R.DS};

template <class D>
STEP_INLINE uint8_t ifetch8(D& d) {
  const uint16_t ip = d.ip;
  d.ip = uint16_t(ip + 1);
  if constexpr (D::plain)
    return d.code[ip];
  else
    return rb_lin(lin_addr(d.cs, ip));
}
template <class D>
STEP_INLINE uint16_t ifetch16(D& d) {
  if constexpr (D::plain) {
    const uint16_t ip = d.ip;
    if (ip != 0xFFFF) [[likely]] {
      d.ip = uint16_t(ip + 2);
      return host_get16(d.code + ip);
    }
  }
  uint8_t lo = ifetch8(d);
  return uint16_t(lo | ifetch8(d) << 8);
}

template <class D>
STEP_INLINE uint16_t data_seg(const D& d) { return d.prefixes & D::kSegOvr ? d.seg_ovr : R.DS; }

// The effective address of a memory form (mod below 3), d.modrm already read. One jump on the
// whole modrm byte, the register field's eight values sharing each entry: each of the 24 forms adds
// its registers and displacement and knows its default segment (SS for the BP forms) without
// testing mod or the base again, and the byte needs neither masking nor a range test (the caller
// has tested mod). The override segment replaces the default one by a select, not a jump.
template <class D>
STEP_INLINE void decode_ea(D& d) {
  d.ea_is_reg = false;
  const bool ovr = d.prefixes & D::kSegOvr;
  uint16_t off, seg;
#define EA_CASE(mod, rm)                                                                      \
  case mod << 6 | 0 << 3 | rm: case mod << 6 | 1 << 3 | rm: case mod << 6 | 2 << 3 | rm:     \
  case mod << 6 | 3 << 3 | rm: case mod << 6 | 4 << 3 | rm: case mod << 6 | 5 << 3 | rm:     \
  case mod << 6 | 6 << 3 | rm: case mod << 6 | 7 << 3 | rm
#define EA_FORMS(mod, disp)                                                         \
  EA_CASE(mod, 0): off = uint16_t(R.BX + R.SI + disp); seg = R.DS; break;          \
  EA_CASE(mod, 1): off = uint16_t(R.BX + R.DI + disp); seg = R.DS; break;          \
  EA_CASE(mod, 2): off = uint16_t(R.BP + R.SI + disp); seg = R.SS; break;          \
  EA_CASE(mod, 3): off = uint16_t(R.BP + R.DI + disp); seg = R.SS; break;          \
  EA_CASE(mod, 4): off = uint16_t(R.SI + disp); seg = R.DS; break;                 \
  EA_CASE(mod, 5): off = uint16_t(R.DI + disp); seg = R.DS; break;                 \
  EA_CASE(mod, 7): off = uint16_t(R.BX + disp); seg = R.DS; break;
  switch (d.modrm) {
    EA_FORMS(0, 0)
    EA_FORMS(1, int8_t(ifetch8(d)))
    EA_FORMS(2, ifetch16(d))
    EA_CASE(0, 6): off = ifetch16(d); seg = R.DS; break;  // a direct address
    EA_CASE(1, 6): off = uint16_t(R.BP + int8_t(ifetch8(d))); seg = R.SS; break;
    default: off = uint16_t(R.BP + ifetch16(d)); seg = R.SS; break;  // mod 2, r/m 6
  }
#undef EA_FORMS
#undef EA_CASE
  d.ea_seg = ovr ? d.seg_ovr : seg;
  d.ea_off = off;
}

template <class D>
STEP_INLINE unsigned reg_field(const D& d) { return (d.modrm >> 3) & 7; }

// Register and memory forms decoded apart: the modrm byte is read, its mod tested once, and the
// handler's body (one piece of code for both forms, taking the form as a type) runs with the
// operand accessors fixed to a register or to memory, so no accessor tests the form again.
using RegForm = std::true_type;
using MemForm = std::false_type;
template <class D, class F>
STEP_INLINE void split_modrm(D& d, F&& body) {
  d.modrm = ifetch8(d);
  if (d.modrm >= 0xC0) {
    d.ea_is_reg = true;
    body(RegForm{});
  } else {
    decode_ea(d);
    body(MemForm{});
  }
}
template <class D, class Form>
STEP_INLINE uint8_t get_rm8(const D& d, Form) {
  if constexpr (Form::value)
    return *reg8_tab[d.modrm & 7];
  else
    return mrb(d, d.ea_seg, d.ea_off);
}
template <class D, class Form>
STEP_INLINE uint16_t get_rm16(const D& d, Form) {
  if constexpr (Form::value)
    return *reg16_tab[d.modrm & 7];
  else
    return mrw(d, d.ea_seg, d.ea_off);
}
template <class D, class Form>
STEP_INLINE void set_rm8(const D& d, Form, uint8_t v) {
  if constexpr (Form::value)
    *reg8_tab[d.modrm & 7] = v;
  else
    mwb(d, d.ea_seg, d.ea_off, v);
}
template <class D, class Form>
STEP_INLINE void set_rm16(const D& d, Form, uint16_t v) {
  if constexpr (Form::value)
    *reg16_tab[d.modrm & 7] = v;
  else
    mww(d, d.ea_seg, d.ea_off, v);
}
// A word read, changed by f and written back (unless write is false: CMP): plain, in memory below
// offset FFFFh, the address is worked out and the wrap tested once for both accesses.
template <class D, class Form, class F>
STEP_INLINE void modify_rm16(const D& d, Form form, bool write, F&& f) {
  if constexpr (D::plain && !Form::value) {
    if (d.ea_off != 0xFFFF) [[likely]] {
      uint8_t* p = d.mem + lin_addr(d.ea_seg, d.ea_off);
      const uint16_t r = f(host_get16(p));
      if (write) host_put16(p, r);
      return;
    }
  }
  const uint16_t r = f(get_rm16(d, form));
  if (write) set_rm16(d, form, r);
}
// A body for split_modrm: a lambda taking the form, forced inline like the step's helpers.
#define FORM_BODY [&](auto form) __attribute__((always_inline))
// The modrm byte and its operand for the handlers that test the form at each access.
template <class D>
STEP_INLINE void decode_modrm(D& d) {
  split_modrm(d, [](auto) __attribute__((always_inline)) {});
}

// The form tested at each access, for the handlers that do not split.
template <class D>
STEP_INLINE uint8_t get_rm8(const D& d) { return d.ea_is_reg ? get_rm8(d, RegForm{}) : get_rm8(d, MemForm{}); }
template <class D>
STEP_INLINE uint16_t get_rm16(const D& d) { return d.ea_is_reg ? get_rm16(d, RegForm{}) : get_rm16(d, MemForm{}); }
template <class D>
STEP_INLINE void set_rm8(const D& d, uint8_t v) {
  if (d.ea_is_reg)
    set_rm8(d, RegForm{}, v);
  else
    set_rm8(d, MemForm{}, v);
}
template <class D>
STEP_INLINE void set_rm16(const D& d, uint16_t v) {
  if (d.ea_is_reg)
    set_rm16(d, RegForm{}, v);
  else
    set_rm16(d, MemForm{}, v);
}

// The bytes just popped by POPF/IRET are cleared, top down, through the byte-write path.
void scrub_below_sp(int n) {
  for (int i = 1; i <= n; ++i) wb(R.SS, uint16_t(R.SP - i), 0);
}

// Takes values, not the decoder: a decoder passed to a call that is not inlined would have to live
// in memory, and every fetch would store to it.
[[noreturn]] __attribute__((noinline, cold)) void unknown_opcode_at(uint8_t op, uint16_t cs, uint16_t ip0,
                                                                    uint16_t ip) {
  R.IP = ip;
  cpu_halt("interp: unknown opcode %02X at %04X:%04X", op, cs, ip0);
}
#define unknown_opcode(d, op) ((d).flush(), unknown_opcode_at(op, (d).cs, (d).ip0, (d).ip))

template <class D>
STEP_INLINE void jump_if(D& d, bool cond, int8_t rel) {
  if (cond) d.ip = uint16_t(d.ip + rel);
}

inline bool condition(unsigned cc) {
  switch (cc >> 1) {
    case 0: return R.OF ^ (cc & 1);
    case 1: return R.CF ^ (cc & 1);
    case 2: return R.zf() ^ (cc & 1);
    case 3: return (R.CF | R.zf()) ^ (cc & 1);
    case 4: return R.sf() ^ (cc & 1);
    case 5: return R.pf() ^ (cc & 1);
    case 6: return (R.sf() != R.OF) ^ (cc & 1);
    default: return (int(R.sf() != R.OF) | int(R.zf())) ^ (cc & 1);
  }
}

void trace_line() {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = M[lin_addr(R.CS, uint16_t(R.IP + i))];
  std::fprintf(stderr,
               "T%llu %04X:%04X (rel %04X) %02X %02X %02X %02X  AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X "
               "SP=%04X BP=%04X DS=%04X ES=%04X Z%d C%d\n",
               (unsigned long long)T, R.CS, R.IP, uint16_t(R.CS - LOADSEG), b[0], b[1], b[2], b[3], R.AX, R.BX, R.CX,
               R.DX, R.SI, R.DI, R.SP, R.BP, R.DS, R.ES, R.zf(), R.CF);
}

void watch_report() {
  uint16_t rip = rw(R.SS, R.SP), rcs = rw(R.SS, uint16_t(R.SP + 2));
  uint16_t a[4];
  for (int i = 0; i < 4; ++i) a[i] = rw(R.SS, uint16_t(R.SP + 4 + 2 * i));
  std::fprintf(stderr,
               "[entry interp] AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X DS=%04X ES=%04X DF=%d SP=%04X ret "
               "%04X:%04X args %04X %04X %04X %04X\n",
               R.AX, R.BX, R.CX, R.DX, R.SI, R.DI, R.DS, R.ES, R.DF, R.SP, uint16_t(rcs - LOADSEG), rip, a[0], a[1],
               a[2], a[3]);
  uint16_t hs = a[1], ho = a[0];
  std::fprintf(stderr, "    header %04X %04X %04X %04X\n", rw(hs, ho), rw(hs, uint16_t(ho + 2)),
               rw(hs, uint16_t(ho + 4)), rw(hs, uint16_t(ho + 6)));
}

// Plain: a CALL or return that stays in the run moves to code segment seg.
template <class D>
STEP_INLINE void run_in_cs(D& d, uint16_t seg) {
  R.CS = seg;
  d.cs = seg;
  d.code = M + lin_addr(seg, 0);
  d.stop_ip = d.stop_ip_in(seg);
}

// CALL: the return address (d.ip) is already pushed; a native may take the call. Plain, a call with
// no native to run and nothing to trace stays in the run: its clock entry is counted and the
// clock itself is brought up to date once, when the run ends.
template <class D>
STEP_INLINE void call_to(D& d, uint16_t seg, uint16_t off, int far_call) {
  if constexpr (D::plain) {
    const uint8_t k = d.kinds[lin_addr(seg, off)];
    if (!(k & d.slow_kinds) && seg != 0xF000) [[likely]] {
      clock_entries_n += k >> 1;  // kCallEntry
      d.ip = off;
      if (seg != d.cs) run_in_cs(d, seg);
      return;
    }
  }
  d.flush();
  R.IP = d.ip;
  if (!try_native(seg, off, R.CS, d.ip, far_call)) {
    R.CS = seg;
    R.IP = off;
  }
  d.ip = R.IP;
  call_out();
  leave_after(d);
}

// Plain: a return to ip in this code segment goes on in the run unless the loop's stop rule has to
// look at it (the run's budget is spent, it reached the stop IP or popped the entry frame).
template <class D>
STEP_INLINE bool ret_stays(const D& d, uint16_t ip) {
  if constexpr (D::plain)
    return d.left > 0 && (!D::watch || ip != d.stop_ip) && !d.popped_entry();
  else
    return false;
}
// The same for a far return to cs:ip; a return that stays moves the run to cs.
template <class D>
STEP_INLINE bool retf_stays(D& d, uint16_t cs, uint16_t ip) {
  if constexpr (D::plain) {
    if (d.left <= 0 || cs == 0xF000 || d.popped_entry()) return false;
    if (cs != d.cs) run_in_cs(d, cs);
    return !D::watch || ip != d.stop_ip;
  } else {
    return false;
  }
}

// The instruction ends the run of the step: the loop looks at the poll side, CS, SS and the stop
// rule before the next one.
template <class D>
STEP_INLINE void leave_after(D& d) { d.set_left(0); }

// Around work outside the step that may read or move IP (interrupts, ports, the halt wait).
#define OUTSIDE(d, ...) \
  do {                  \
    (d).flush();        \
    R.IP = (d).ip;      \
    __VA_ARGS__;        \
    (d).ip = R.IP;      \
    leave_after(d);     \
  } while (0)

template <int W>
inline uint32_t alu_w(int op, uint32_t a, uint32_t b) {
  return ops::alu<W>(op, a, b);
}

// A signed division that raises no divide error (quotient within -max-1..max): it then runs in
// place; one that faults leaves the run through the interrupt path.
STEP_INLINE bool idiv_fits(int64_t a, int64_t dv, int64_t max) {
  if (dv == 0) return false;
  const int64_t q = a / dv;
  return q >= -max - 1 && q <= max;
}

template <class D>
STEP_INLINE void exec_group3_8(D& d) {
  uint8_t v = get_rm8(d);
  switch (reg_field(d)) {
    case 0:
    case 1: ops::alu<8>(4, v, ifetch8(d)); break;
    case 2: set_rm8(d, uint8_t(~v)); break;
    case 3: set_rm8(d, uint8_t(ops::neg<8>(v))); break;
    case 4: ops::mul8(v); break;
    case 5: ops::imul8(v); break;
    case 6:
      if (v != 0 && R.AX / v < 0x100) [[likely]] {  // no divide error: nothing outside runs
        ops::div8(v);
        break;
      }
      OUTSIDE(d, ops::div8(v));
      call_out();
      break;
    default:
      if (idiv_fits(int16_t(R.AX), int8_t(v), 127)) [[likely]] {
        ops::idiv8(v);
        break;
      }
      OUTSIDE(d, ops::idiv8(v));
      call_out();
      break;
  }
}

template <class D>
STEP_INLINE void exec_group3_16(D& d) {
  uint16_t v = get_rm16(d);
  switch (reg_field(d)) {
    case 0:
    case 1: ops::alu<16>(4, v, ifetch16(d)); break;
    case 2: set_rm16(d, uint16_t(~v)); break;
    case 3: set_rm16(d, uint16_t(ops::neg<16>(v))); break;
    case 4: ops::mul16(v); break;
    case 5: ops::imul16(v); break;
    case 6:
      if (v != 0 && ((uint32_t(R.DX) << 16) | R.AX) / v < 0x10000) [[likely]] {
        ops::div16(v);
        break;
      }
      OUTSIDE(d, ops::div16(v));
      call_out();
      break;
    default:
      if (idiv_fits(int32_t((uint32_t(R.DX) << 16) | R.AX), int16_t(v), 32767)) [[likely]] {
        ops::idiv16(v);
        break;
      }
      OUTSIDE(d, ops::idiv16(v));
      call_out();
      break;
  }
}

template <class D, class Form>
STEP_INLINE void exec_group_ff(D& d, Form form, uint8_t op) {
  switch (reg_field(d)) {
    case 0: modify_rm16(d, form, true, [](uint16_t a) __attribute__((always_inline)) { return uint16_t(ops::inc<16>(a)); }); break;
    case 1: modify_rm16(d, form, true, [](uint16_t a) __attribute__((always_inline)) { return uint16_t(ops::dec<16>(a)); }); break;
    case 2: {
      uint16_t target = get_rm16(d, form);
      mpush(d, d.ip);
      call_to(d, R.CS, target, 0);
      break;
    }
    case 3: {
      uint16_t off = mrw(d, d.ea_seg, d.ea_off), seg = mrw(d, d.ea_seg, uint16_t(d.ea_off + 2));
      mpush_far(d, R.CS, d.ip);
      call_to(d, seg, off, 1);
      break;
    }
    case 4: d.ip = get_rm16(d, form); break;
    case 5: {
      uint16_t off = mrw(d, d.ea_seg, d.ea_off), seg = mrw(d, d.ea_seg, uint16_t(d.ea_off + 2));
      R.CS = seg;
      d.ip = off;
      leave_after(d);
      break;
    }
    case 6:
      if (Form::value && (d.modrm & 7) == 4) {  // PUSH SP: the value after the decrement, as 54h
        R.SP = uint16_t(R.SP - 2);
        mww(d, R.SS, R.SP, R.SP);
      } else {
        uint16_t v = get_rm16(d, form);
        mpush(d, v);
      }
      break;
    default: unknown_opcode(d, op);
  }
}

template <class D>
STEP_INLINE void exec_enter(D& d) {
  uint16_t size = ifetch16(d);
  unsigned level = ifetch8(d) & 0x1F;
  mpush(d, R.BP);
  uint16_t frame = R.SP;
  if (level >= 2) {
    for (unsigned i = 1; i < level; ++i) {
      R.BP = uint16_t(R.BP - 2);
      mpush(d, mrw(d, R.SS, R.BP));
    }
  }
  if (level >= 1) mpush(d, frame);
  R.BP = frame;
  R.SP = uint16_t(R.SP - size);
}

template <class D>
STEP_INLINE void exec_string(const D& d, uint8_t op) {
  uint16_t src = data_seg(d);
  string_op_ex(op, uint8_t(d.prefixes), src);
}

}  // namespace

void interp_init_polls(uint32_t image_size) {
  image_lo = uint32_t(LOADSEG) * 16;
  image_hi = image_lo + image_size;
  delete[] poll_map;
  poll_map = new uint8_t[image_size / 8 + 1]();
  for (uint32_t i = 0; i < poll_count; ++i)
    if (poll_points[i] < image_size) poll_map[poll_points[i] >> 3] |= uint8_t(1u << (poll_points[i] & 7));
}

void interp_int(uint8_t n) {
  call_out();  // the flag word and the interrupt flag change
  uint16_t voff = rw(0, uint16_t(n * 4));
  uint16_t vseg = rw(0, uint16_t(n * 4 + 2));
  if (vseg == 0xF000) {
    bios_call(n);
    call_out();
    if (bios_trace && n == 0x16)
      std::fprintf(stderr, "  after int16: zf=%d ax=%04X next=%04X:%04X\n", R.zf(), R.AX, R.CS, R.IP);
    return;
  }
  push16(ops::get_flags());
  push16(R.CS);
  push16(R.IP);
  R.IF = 0;
  R.TF = 0;
  R.CS = vseg;
  R.IP = voff;
}

namespace {

// Dispatch: with GCC's and clang's labels as values every handler ends with the next instruction's
// fetch and an indirect jump of its own (a jump table the branch predictor sees per handler);
// elsewhere, or with ZORBEL_NO_THREADED_DISPATCH, one switch.
#if defined(__GNUC__) && !defined(ZORBEL_NO_THREADED_DISPATCH)
#define INTERP_THREADED 1
#define LBL(name) name:
#define NEXT                                                                                  \
  do {                                                                                        \
    if (Plain && d.left > 0 && (!Watch || d.ip != d.stop_ip)) [[likely]] {                     \
      d.ip0 = d.ip;                                                                           \
      d.prefixes = 0;                                                                         \
      d.left -= 1;                                                                            \
      op = ifetch8(d);                                                                        \
      goto* optab[op];                                                                        \
    }                                                                                         \
    goto run_end;                                                                             \
  } while (0)
#else
#define INTERP_THREADED 0
#define LBL(name)
#define NEXT break
#endif

// A run of instructions at CS:IP: the first always, then more while budget lasts (instructions
// plus repeats of string instructions), IP is not the stop IP (the loop's return address in this
// CS and SS, else none) and no instruction ended the run (leave_after: anything outside ran, CS or
// SS changed other than by a call or return, a native ran, a return the stop rule looks at). IP, the code pointer and the counters stay in locals for the run.
// Plain: code bytes from code (M + CS * 16), and no stack checker, planar window or diagnostics
// (the loop decides); otherwise one instruction per run, everything through the accessors, with
// the checker's instruction address and the trace and entry watch. A function of its own: the
// registers then hold the run's IP, code pointer and counters rather than the loop's return
// address and entry state.
// GCC's block vectorizer packs the flag bytes each handler writes into one wide store built with
// shifts and ors, which costs more than the byte stores it replaces: off for the decoder.
#if defined(__GNUC__) && !defined(__clang__)
#define RUN_BODY_OPTIMIZE __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define RUN_BODY_OPTIMIZE
#endif
template <bool Plain, bool Watch>
__attribute__((noinline)) RUN_BODY_OPTIMIZE void run_body(const uint8_t* code, uint64_t budget, const RunStop& stop) {
#if INTERP_THREADED
  // The handlers' addresses by opcode: each handler ends with the next instruction's fetch and jump.
  static const void* const optab[256] = {
      &&L_00, &&L_01, &&L_02, &&L_03, &&L_04, &&L_05, &&L_06, &&L_07,
      &&L_08, &&L_09, &&L_0A, &&L_0B, &&L_0C, &&L_0D, &&L_0E, &&L_0F,
      &&L_10, &&L_11, &&L_12, &&L_13, &&L_14, &&L_15, &&L_16, &&L_17,
      &&L_18, &&L_19, &&L_1A, &&L_1B, &&L_1C, &&L_1D, &&L_1E, &&L_1F,
      &&L_20, &&L_21, &&L_22, &&L_23, &&L_24, &&L_25, &&L_26, &&L_27,
      &&L_28, &&L_29, &&L_2A, &&L_2B, &&L_2C, &&L_2D, &&L_2E, &&L_2F,
      &&L_30, &&L_31, &&L_32, &&L_33, &&L_34, &&L_35, &&L_36, &&L_37,
      &&L_38, &&L_39, &&L_3A, &&L_3B, &&L_3C, &&L_3D, &&L_3E, &&L_3F,
      &&L_40, &&L_41, &&L_42, &&L_43, &&L_44, &&L_45, &&L_46, &&L_47,
      &&L_48, &&L_49, &&L_4A, &&L_4B, &&L_4C, &&L_4D, &&L_4E, &&L_4F,
      &&L_50, &&L_51, &&L_52, &&L_53, &&L_54, &&L_55, &&L_56, &&L_57,
      &&L_58, &&L_59, &&L_5A, &&L_5B, &&L_5C, &&L_5D, &&L_5E, &&L_5F,
      &&L_60, &&L_61, &&L_62, &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad,
      &&L_68, &&L_69, &&L_6A, &&L_6B, &&L_6C, &&L_6D, &&L_6E, &&L_6F,
      &&L_70, &&L_71, &&L_72, &&L_73, &&L_74, &&L_75, &&L_76, &&L_77,
      &&L_78, &&L_79, &&L_7A, &&L_7B, &&L_7C, &&L_7D, &&L_7E, &&L_7F,
      &&L_80, &&L_81, &&L_82, &&L_83, &&L_84, &&L_85, &&L_86, &&L_87,
      &&L_88, &&L_89, &&L_8A, &&L_8B, &&L_8C, &&L_8D, &&L_8E, &&L_8F,
      &&L_90, &&L_91, &&L_92, &&L_93, &&L_94, &&L_95, &&L_96, &&L_97,
      &&L_98, &&L_99, &&L_9A, &&L_9B, &&L_9C, &&L_9D, &&L_9E, &&L_9F,
      &&L_A0, &&L_A1, &&L_A2, &&L_A3, &&L_A4, &&L_A5, &&L_A6, &&L_A7,
      &&L_A8, &&L_A9, &&L_AA, &&L_AB, &&L_AC, &&L_AD, &&L_AE, &&L_AF,
      &&L_B0, &&L_B1, &&L_B2, &&L_B3, &&L_B4, &&L_B5, &&L_B6, &&L_B7,
      &&L_B8, &&L_B9, &&L_BA, &&L_BB, &&L_BC, &&L_BD, &&L_BE, &&L_BF,
      &&L_C0, &&L_C1, &&L_C2, &&L_C3, &&L_C4, &&L_C5, &&L_C6, &&L_C7,
      &&L_C8, &&L_C9, &&L_CA, &&L_CB, &&L_CC, &&L_CD, &&L_CE, &&L_CF,
      &&L_D0, &&L_D1, &&L_D2, &&L_D3, &&L_D4, &&L_D5, &&L_D6, &&L_D7,
      &&L_D8, &&L_D9, &&L_DA, &&L_DB, &&L_DC, &&L_DD, &&L_DE, &&L_DF,
      &&L_E0, &&L_E1, &&L_E2, &&L_E3, &&L_E4, &&L_E5, &&L_E6, &&L_E7,
      &&L_E8, &&L_E9, &&L_EA, &&L_EB, &&L_EC, &&L_ED, &&L_EE, &&L_EF,
      &&L_F0, &&L_bad, &&L_F2, &&L_F3, &&L_F4, &&L_F5, &&L_F6, &&L_F7,
      &&L_F8, &&L_F9, &&L_FA, &&L_FB, &&L_FC, &&L_FD, &&L_FE, &&L_FF,
  };
#endif
  Dec<Plain, Watch> d;
  d.code = code;
  d.cs = R.CS;
  d.ip = R.IP;
  d.left = d.base = Plain ? int64_t(budget) : 0;
  if constexpr (Plain) {
    d.mem = M;
    d.stack = M + lin_addr(R.SS, 0);
    d.stop = &stop;
    d.watch_sp = stop.sp;
    d.stop_ip = d.stop_ip_in(R.CS);
    d.kinds = call_kinds();
    d.slow_kinds = uint8_t((use_native || difftest_on ? kCallNative : 0) | (clock_trace ? kCallEntry : 0));
  }
  unsigned op;  // zero-extended once, for the handler table and the handlers alike
insn:
  d.ip0 = d.ip;
  if constexpr (!Plain) {
    stk_cs = d.cs;
    stk_ip = d.ip;
    if (watch_entry_lin && watch_entry_lin == lin_addr(R.CS, R.IP)) watch_report();
    if (T >= trace_from && T <= trace_to) [[unlikely]] trace_line();
  }
  d.prefixes = 0;
  d.left -= 1;

next_opcode:
  op = ifetch8(d);
#if INTERP_THREADED
  goto *optab[op];
#endif
  switch (op) {
    // Prefixes: any number, a later one of a kind replaces an earlier one.
    case 0x26: LBL(L_26) d.seg_ovr = R.ES; d.prefixes |= d.kSegOvr; goto next_opcode;
    case 0x2E: LBL(L_2E) d.seg_ovr = R.CS; d.prefixes |= d.kSegOvr; goto next_opcode;
    case 0x36: LBL(L_36) d.seg_ovr = R.SS; d.prefixes |= d.kSegOvr; goto next_opcode;
    case 0x3E: LBL(L_3E) d.seg_ovr = R.DS; d.prefixes |= d.kSegOvr; goto next_opcode;
    case 0xF0: LBL(L_F0) goto next_opcode;
    case 0xF2: LBL(L_F2)
    case 0xF3: LBL(L_F3) d.prefixes = uint16_t((d.prefixes & d.kSegOvr) | op); goto next_opcode;

    // ALU group: r/m forms and accumulator-immediate forms.
#define ALU_CASES(base, l0, l1, l2, l3, l4, l5)                                                             \
  case base + 0: LBL(l0) split_modrm(d, FORM_BODY {                                           \
      uint8_t a = get_rm8(d, form);                                                             \
      uint8_t r = uint8_t(ops::alu<8>((base) >> 3, a, *reg8_tab[reg_field(d)]));                 \
      if (((base) >> 3) != 7) set_rm8(d, form, r);                                              \
    }); NEXT;                                                                                   \
  case base + 1: LBL(l1) split_modrm(d, FORM_BODY {                                           \
      modify_rm16(d, form, ((base) >> 3) != 7, [&](uint16_t a) __attribute__((always_inline)) { \
        return uint16_t(ops::alu<16>((base) >> 3, a, *reg16_tab[reg_field(d)]));                \
      });                                                                                       \
    }); NEXT;                                                                                   \
  case base + 2: LBL(l2) split_modrm(d, FORM_BODY {                                           \
      uint8_t* dst = reg8_tab[reg_field(d)];                                                    \
      *dst = uint8_t(ops::alu<8>((base) >> 3, *dst, get_rm8(d, form)));                         \
    }); NEXT;                                                                                   \
  case base + 3: LBL(l3) split_modrm(d, FORM_BODY {                                           \
      uint16_t* dst = reg16_tab[reg_field(d)];                                                  \
      *dst = uint16_t(ops::alu<16>((base) >> 3, *dst, get_rm16(d, form)));                      \
    }); NEXT;                                                                                   \
  case base + 4: LBL(l4) R.AL() = uint8_t(ops::alu<8>((base) >> 3, R.AL(), ifetch8(d))); NEXT; \
  case base + 5: LBL(l5) R.AX = uint16_t(ops::alu<16>((base) >> 3, R.AX, ifetch16(d))); NEXT;
    ALU_CASES(0x00, L_00, L_01, L_02, L_03, L_04, L_05)
    ALU_CASES(0x08, L_08, L_09, L_0A, L_0B, L_0C, L_0D)
    ALU_CASES(0x10, L_10, L_11, L_12, L_13, L_14, L_15)
    ALU_CASES(0x18, L_18, L_19, L_1A, L_1B, L_1C, L_1D)
    ALU_CASES(0x20, L_20, L_21, L_22, L_23, L_24, L_25)
    ALU_CASES(0x28, L_28, L_29, L_2A, L_2B, L_2C, L_2D)
    ALU_CASES(0x30, L_30, L_31, L_32, L_33, L_34, L_35)
    ALU_CASES(0x38, L_38, L_39, L_3A, L_3B, L_3C, L_3D)
#undef ALU_CASES

    case 0x06: LBL(L_06) mpush(d, R.ES); NEXT;
    case 0x0E: LBL(L_0E) mpush(d, R.CS); NEXT;
    case 0x16: LBL(L_16) mpush(d, R.SS); NEXT;
    case 0x1E: LBL(L_1E) mpush(d, R.DS); NEXT;
    case 0x07: LBL(L_07) R.ES = mpop(d); NEXT;
    case 0x0F: LBL(L_0F) R.CS = mpop(d); leave_after(d); NEXT;
    case 0x17: LBL(L_17) R.SS = mpop(d); leave_after(d); NEXT;
    case 0x1F: LBL(L_1F) R.DS = mpop(d); NEXT;
    case 0x27: LBL(L_27) ops::daa(); NEXT;
    case 0x2F: LBL(L_2F) ops::das(); NEXT;
    case 0x37: LBL(L_37) ops::aaa(); NEXT;
    case 0x3F: LBL(L_3F) ops::aas(); NEXT;

    case 0x40: LBL(L_40) case 0x41: LBL(L_41) case 0x42: LBL(L_42) case 0x43: LBL(L_43) case 0x44: LBL(L_44) case 0x45: LBL(L_45) case 0x46: LBL(L_46) case 0x47: LBL(L_47) {
      uint16_t* r = reg16_tab[op & 7];
      *r = uint16_t(ops::inc<16>(*r));
      NEXT;
    }
    case 0x48: LBL(L_48) case 0x49: LBL(L_49) case 0x4A: LBL(L_4A) case 0x4B: LBL(L_4B) case 0x4C: LBL(L_4C) case 0x4D: LBL(L_4D) case 0x4E: LBL(L_4E) case 0x4F: LBL(L_4F) {
      uint16_t* r = reg16_tab[op & 7];
      *r = uint16_t(ops::dec<16>(*r));
      NEXT;
    }
    case 0x50: LBL(L_50) case 0x51: LBL(L_51) case 0x52: LBL(L_52) case 0x53: LBL(L_53) case 0x55: LBL(L_55) case 0x56: LBL(L_56) case 0x57: LBL(L_57)
      mpush(d, *reg16_tab[op & 7]);
      NEXT;
    case 0x54: LBL(L_54)  // PUSH SP stores SP after the decrement
      R.SP = uint16_t(R.SP - 2);
      mww(d, R.SS, R.SP, R.SP);
      NEXT;
    case 0x58: LBL(L_58) case 0x59: LBL(L_59) case 0x5A: LBL(L_5A) case 0x5B: LBL(L_5B) case 0x5C: LBL(L_5C) case 0x5D: LBL(L_5D) case 0x5E: LBL(L_5E) case 0x5F: LBL(L_5F) {
      uint16_t v = mpop(d);
      *reg16_tab[op & 7] = v;
      NEXT;
    }
    case 0x60: LBL(L_60) {
      uint16_t sp = R.SP;
      mpush(d, R.AX); mpush(d, R.CX); mpush(d, R.DX); mpush(d, R.BX);
      mpush(d, sp); mpush(d, R.BP); mpush(d, R.SI); mpush(d, R.DI);
      NEXT;
    }
    case 0x61: LBL(L_61)
      R.DI = mpop(d); R.SI = mpop(d); R.BP = mpop(d); mpop(d);
      R.BX = mpop(d); R.DX = mpop(d); R.CX = mpop(d); R.AX = mpop(d);
      NEXT;
    case 0x62: LBL(L_62) decode_modrm(d); NEXT;
    case 0x68: LBL(L_68) mpush(d, ifetch16(d)); NEXT;
    case 0x6A: LBL(L_6A) mpush(d, uint16_t(int8_t(ifetch8(d)))); NEXT;
    case 0x69: LBL(L_69)
    case 0x6B: LBL(L_6B) {
      decode_modrm(d);
      int32_t a = int16_t(get_rm16(d));
      int32_t b = op == 0x69 ? int16_t(ifetch16(d)) : int8_t(ifetch8(d));
      int32_t p = a * b;
      *reg16_tab[reg_field(d)] = uint16_t(p);
      R.CF = R.OF = p != int16_t(p);
      NEXT;
    }
    case 0x6C: LBL(L_6C) case 0x6D: LBL(L_6D) case 0x6E: LBL(L_6E) case 0x6F: LBL(L_6F)
      OUTSIDE(d, exec_string(d, op));
      call_out();
      NEXT;
    // A string instruction without a repeat prefix is one element, which runs in place (a step of
    // one instruction, like any other); the repeated forms go to the string loop.
#define LONE_STRING(opc, lbl, ...)                       \
  case opc: LBL(lbl)                                     \
    if (!(d.prefixes & 0xFF)) [[likely]] {               \
      const int16_t step = int16_t(1 - 2 * int(R.DF));   \
      const uint16_t src = data_seg(d);                  \
      (void)src;                                         \
      __VA_ARGS__;                                       \
      NEXT;                                              \
    }                                                    \
    goto string_repeated;
    LONE_STRING(0xA4, L_A4, mwb(d, R.ES, R.DI, mrb(d, src, R.SI)); R.SI = uint16_t(R.SI + step);
                R.DI = uint16_t(R.DI + step))
    LONE_STRING(0xA5, L_A5, mww(d, R.ES, R.DI, mrw(d, src, R.SI)); R.SI = uint16_t(R.SI + 2 * step);
                R.DI = uint16_t(R.DI + 2 * step))
    LONE_STRING(0xA6, L_A6, ops::alu<8>(7, mrb(d, src, R.SI), mrb(d, R.ES, R.DI)); R.SI = uint16_t(R.SI + step);
                R.DI = uint16_t(R.DI + step))
    LONE_STRING(0xA7, L_A7, ops::alu<16>(7, mrw(d, src, R.SI), mrw(d, R.ES, R.DI));
                R.SI = uint16_t(R.SI + 2 * step); R.DI = uint16_t(R.DI + 2 * step))
    LONE_STRING(0xAA, L_AA, mwb(d, R.ES, R.DI, R.AL()); R.DI = uint16_t(R.DI + step))
    LONE_STRING(0xAB, L_AB, mww(d, R.ES, R.DI, R.AX); R.DI = uint16_t(R.DI + 2 * step))
    LONE_STRING(0xAC, L_AC, R.AL() = mrb(d, src, R.SI); R.SI = uint16_t(R.SI + step))
    LONE_STRING(0xAD, L_AD, R.AX = mrw(d, src, R.SI); R.SI = uint16_t(R.SI + 2 * step))
    LONE_STRING(0xAE, L_AE, ops::alu<8>(7, R.AL(), mrb(d, R.ES, R.DI)); R.DI = uint16_t(R.DI + step))
    LONE_STRING(0xAF, L_AF, ops::alu<16>(7, R.AX, mrw(d, R.ES, R.DI)); R.DI = uint16_t(R.DI + 2 * step))
#undef LONE_STRING
    string_repeated: {
      // Only the clock of the repeats is read here: it counts against the run like instructions.
      const uint64_t t0 = T;
      exec_string(d, op);
      const int64_t k = int64_t(T - t0);
      d.set_left(d.left > k ? d.left - k : 0);
      NEXT;
    }

    // Each condition its own handler: the condition is a constant there, not a jump on op.
#define JCC(cc, lbl)                       \
  case 0x70 + cc: LBL(lbl) {               \
    const int8_t rel = int8_t(ifetch8(d)); \
    jump_if(d, condition(cc), rel);        \
    NEXT;                                  \
  }
    JCC(0, L_70) JCC(1, L_71) JCC(2, L_72) JCC(3, L_73) JCC(4, L_74) JCC(5, L_75) JCC(6, L_76) JCC(7, L_77)
    JCC(8, L_78) JCC(9, L_79) JCC(10, L_7A) JCC(11, L_7B) JCC(12, L_7C) JCC(13, L_7D) JCC(14, L_7E) JCC(15, L_7F)
#undef JCC

    case 0x80: LBL(L_80)
    case 0x82: LBL(L_82)
      split_modrm(d, FORM_BODY {
        uint8_t a = get_rm8(d, form);
        uint8_t r = uint8_t(ops::alu<8>(reg_field(d), a, ifetch8(d)));
        if (reg_field(d) != 7) set_rm8(d, form, r);
      });
      NEXT;
    case 0x81: LBL(L_81)
    case 0x83: LBL(L_83)
      split_modrm(d, FORM_BODY {
        uint16_t old_sp = R.SP;
        modify_rm16(d, form, reg_field(d) != 7, [&](uint16_t a) __attribute__((always_inline)) {
          uint16_t b = op == 0x81 ? ifetch16(d) : uint16_t(int8_t(ifetch8(d)));
          return uint16_t(ops::alu<16>(reg_field(d), a, b));
        });
        if constexpr (decltype(form)::value) {
          if (d.modrm == 0xEC && stackchk_on) [[unlikely]] {  // SUB SP, imm
            stackchk_mark(old_sp, R.SP);
            call_out();  // the loop looks again at the plain form
            leave_after(d);
          }
        }
      });
      NEXT;
    case 0x84: LBL(L_84) split_modrm(d, FORM_BODY { ops::alu<8>(4, get_rm8(d, form), *reg8_tab[reg_field(d)]); }); NEXT;
    case 0x85: LBL(L_85) split_modrm(d, FORM_BODY { ops::alu<16>(4, get_rm16(d, form), *reg16_tab[reg_field(d)]); }); NEXT;
    case 0x86: LBL(L_86) {
      decode_modrm(d);
      uint8_t a = get_rm8(d);
      uint8_t* r = reg8_tab[reg_field(d)];
      uint8_t b = *r;
      set_rm8(d, b);
      *r = a;
      NEXT;
    }
    case 0x87: LBL(L_87) {
      decode_modrm(d);
      uint16_t a = get_rm16(d);
      uint16_t* r = reg16_tab[reg_field(d)];
      uint16_t b = *r;
      set_rm16(d, b);
      *r = a;
      NEXT;
    }
    case 0x88: LBL(L_88) split_modrm(d, FORM_BODY { set_rm8(d, form, *reg8_tab[reg_field(d)]); }); NEXT;
    case 0x89: LBL(L_89) split_modrm(d, FORM_BODY { set_rm16(d, form, *reg16_tab[reg_field(d)]); }); NEXT;
    case 0x8A: LBL(L_8A) split_modrm(d, FORM_BODY { *reg8_tab[reg_field(d)] = get_rm8(d, form); }); NEXT;
    case 0x8B: LBL(L_8B) split_modrm(d, FORM_BODY { *reg16_tab[reg_field(d)] = get_rm16(d, form); }); NEXT;
    case 0x8C: LBL(L_8C) decode_modrm(d); set_rm16(d, *sreg_tab[reg_field(d) & 3]); NEXT;
    case 0x8D: LBL(L_8D) decode_modrm(d); *reg16_tab[reg_field(d)] = d.ea_off; NEXT;
    case 0x8E: LBL(L_8E) {
      decode_modrm(d);
      const unsigned sr = reg_field(d) & 3;
      *sreg_tab[sr] = get_rm16(d);
      if (sr == 1 || sr == 2) leave_after(d);  // CS or SS
      NEXT;
    }
    case 0x8F: LBL(L_8F) {
      decode_modrm(d);
      uint16_t v = mpop(d);
      set_rm16(d, v);
      NEXT;
    }
    case 0x90: LBL(L_90) case 0x9B: LBL(L_9B) NEXT;
    case 0x91: LBL(L_91) case 0x92: LBL(L_92) case 0x93: LBL(L_93) case 0x94: LBL(L_94) case 0x95: LBL(L_95) case 0x96: LBL(L_96) case 0x97: LBL(L_97) {
      uint16_t* r = reg16_tab[op & 7];
      uint16_t t = *r;
      *r = R.AX;
      R.AX = t;
      NEXT;
    }
    case 0x98: LBL(L_98) R.AX = uint16_t(int8_t(R.AL())); NEXT;
    case 0x99: LBL(L_99) R.DX = (R.AX & 0x8000) ? 0xFFFF : 0; NEXT;
    case 0x9A: LBL(L_9A) {
      uint16_t off = ifetch16(d), seg = ifetch16(d);
      mpush_far(d, R.CS, d.ip);
      call_to(d, seg, off, 1);
      NEXT;
    }
    case 0x9C: LBL(L_9C) mpush(d, ops::get_flags()); NEXT;
    case 0x9D: LBL(L_9D)
      call_out();
      ops::set_flags(mpop(d));
      scrub_below_sp(2);
      leave_after(d);
      NEXT;
    case 0x9E: LBL(L_9E) {
      uint8_t ah = R.AH();
      R.CF = ah & 1;
      R.set_zsp((ah >> 6) & 1, (ah >> 7) & 1, (ah >> 2) & 1);
      R.set_af((ah >> 4) & 1);
      NEXT;
    }
    case 0x9F: LBL(L_9F) R.AH() = uint8_t(ops::get_flags()); NEXT;
    case 0xA0: LBL(L_A0) R.AL() = mrb(d, data_seg(d), ifetch16(d)); NEXT;
    case 0xA1: LBL(L_A1) R.AX = mrw(d, data_seg(d), ifetch16(d)); NEXT;
    case 0xA2: LBL(L_A2) mwb(d, data_seg(d), ifetch16(d), R.AL()); NEXT;
    case 0xA3: LBL(L_A3) mww(d, data_seg(d), ifetch16(d), R.AX); NEXT;
    case 0xA8: LBL(L_A8) ops::alu<8>(4, R.AL(), ifetch8(d)); NEXT;
    case 0xA9: LBL(L_A9) ops::alu<16>(4, R.AX, ifetch16(d)); NEXT;
    case 0xB0: LBL(L_B0) case 0xB1: LBL(L_B1) case 0xB2: LBL(L_B2) case 0xB3: LBL(L_B3) case 0xB4: LBL(L_B4) case 0xB5: LBL(L_B5) case 0xB6: LBL(L_B6) case 0xB7: LBL(L_B7)
      *reg8_tab[op & 7] = ifetch8(d);
      NEXT;
    case 0xB8: LBL(L_B8) case 0xB9: LBL(L_B9) case 0xBA: LBL(L_BA) case 0xBB: LBL(L_BB) case 0xBC: LBL(L_BC) case 0xBD: LBL(L_BD) case 0xBE: LBL(L_BE) case 0xBF: LBL(L_BF)
      *reg16_tab[op & 7] = ifetch16(d);
      NEXT;

    case 0xC0: LBL(L_C0) case 0xD0: LBL(L_D0) case 0xD2: LBL(L_D2)
      split_modrm(d, FORM_BODY {
        uint8_t v = get_rm8(d, form);
        uint8_t n = op == 0xC0 ? ifetch8(d) : op == 0xD0 ? 1 : R.CL();
        set_rm8(d, form, uint8_t(ops::shift<8>(reg_field(d), v, n)));
      });
      NEXT;
    case 0xC1: LBL(L_C1) case 0xD1: LBL(L_D1) case 0xD3: LBL(L_D3)
      split_modrm(d, FORM_BODY {
        uint16_t v = get_rm16(d, form);
        uint8_t n = op == 0xC1 ? ifetch8(d) : op == 0xD1 ? 1 : R.CL();
        set_rm16(d, form, uint16_t(ops::shift<16>(reg_field(d), v, n)));
      });
      NEXT;
    case 0xC2: LBL(L_C2) {
      uint16_t n = ifetch16(d);
      const uint16_t ip = mpop(d);
      R.SP = uint16_t(R.SP + n);
      if (ret_stays(d, ip)) {
        d.ip = ip;
        NEXT;
      }
      R.IP = ip;
      goto leave_ret;
    }
    case 0xC3: LBL(L_C3) {
      const uint16_t ip = mpop(d);
      if (ret_stays(d, ip)) {
        d.ip = ip;
        NEXT;
      }
      R.IP = ip;
      goto leave_ret;
    }
    case 0xC4: LBL(L_C4)
    case 0xC5: LBL(L_C5) {
      decode_modrm(d);
      uint16_t v = mrw(d, d.ea_seg, d.ea_off);
      uint16_t s = mrw(d, d.ea_seg, uint16_t(d.ea_off + 2));
      *reg16_tab[reg_field(d)] = v;
      if (op == 0xC4) R.ES = s; else R.DS = s;
      NEXT;
    }
    case 0xC6: LBL(L_C6) decode_modrm(d); set_rm8(d, ifetch8(d)); NEXT;
    case 0xC7: LBL(L_C7) decode_modrm(d); set_rm16(d, ifetch16(d)); NEXT;
    case 0xC8: LBL(L_C8) exec_enter(d); NEXT;
    case 0xC9: LBL(L_C9) R.SP = R.BP; R.BP = mpop(d); NEXT;
    case 0xCA: LBL(L_CA)
    case 0xCB: LBL(L_CB) {
      // RETF imm16 also drops that many bytes of arguments after the return address.
      const uint16_t n = op == 0xCA ? ifetch16(d) : 0;
      uint16_t ip, cs;
      mpop_far(d, ip, cs);
      R.SP = uint16_t(R.SP + n);
      if (retf_stays(d, cs, ip)) {
        d.ip = ip;
        NEXT;
      }
      R.IP = ip;
      R.CS = cs;
      goto leave_ret;
    }
    case 0xCC: LBL(L_CC) OUTSIDE(d, interp_int(3)); NEXT;
    case 0xCD: LBL(L_CD) {
      uint8_t n = ifetch8(d);
      OUTSIDE(d, interp_int(n));
      NEXT;
    }
    case 0xCE: LBL(L_CE) if (R.OF) OUTSIDE(d, interp_int(4)); NEXT;
    case 0xCF: LBL(L_CF)
      call_out();
      R.IP = mpop(d);
      R.CS = mpop(d);
      ops::set_flags(mpop(d));
      scrub_below_sp(6);
      goto leave_ret;
    case 0xD4: LBL(L_D4) {
      uint8_t base = ifetch8(d);
      OUTSIDE(d, ops::aam(base));
      call_out();
      NEXT;
    }
    case 0xD5: LBL(L_D5) ops::aad(ifetch8(d)); NEXT;
    case 0xD6: LBL(L_D6) R.AL() = R.CF ? 0xFF : 0x00; NEXT;
    case 0xD7: LBL(L_D7) R.AL() = mrb(d, data_seg(d), uint16_t(R.BX + R.AL())); NEXT;
    case 0xD8: LBL(L_D8) case 0xD9: LBL(L_D9) case 0xDA: LBL(L_DA) case 0xDB: LBL(L_DB) case 0xDC: LBL(L_DC) case 0xDD: LBL(L_DD) case 0xDE: LBL(L_DE) case 0xDF: LBL(L_DF)
      decode_modrm(d);
      NEXT;
    case 0xE2: LBL(L_E2) {  // LOOP apart from LOOPZ and LOOPNZ: no test of op
      const int8_t rel = int8_t(ifetch8(d));
      R.CX = uint16_t(R.CX - 1);
      jump_if(d, R.CX != 0, rel);
      NEXT;
    }
    case 0xE0: LBL(L_E0) case 0xE1: LBL(L_E1) {
      int8_t rel = int8_t(ifetch8(d));
      R.CX = uint16_t(R.CX - 1);
      bool go = R.CX != 0 && (op == 0xE2 || R.zf() == (op == 0xE1));
      jump_if(d, go, rel);
      NEXT;
    }
    case 0xE3: LBL(L_E3) {
      int8_t rel = int8_t(ifetch8(d));
      jump_if(d, R.CX == 0, rel);
      NEXT;
    }
    case 0xE4: LBL(L_E4) { uint8_t p = ifetch8(d); OUTSIDE(d, R.AL() = port_in8(p)); call_out(); NEXT; }
    case 0xE5: LBL(L_E5) { uint8_t p = ifetch8(d); OUTSIDE(d, R.AX = port_in16(p)); call_out(); NEXT; }
    case 0xE6: LBL(L_E6) { uint8_t p = ifetch8(d); OUTSIDE(d, port_out8(p, R.AL())); call_out(); NEXT; }
    case 0xE7: LBL(L_E7) { uint8_t p = ifetch8(d); OUTSIDE(d, port_out16(p, R.AX)); call_out(); NEXT; }
    case 0xEC: LBL(L_EC) OUTSIDE(d, R.AL() = port_in8(R.DX)); call_out(); NEXT;
    case 0xED: LBL(L_ED) OUTSIDE(d, R.AX = port_in16(R.DX)); call_out(); NEXT;
    case 0xEE: LBL(L_EE) OUTSIDE(d, port_out8(R.DX, R.AL())); call_out(); NEXT;
    case 0xEF: LBL(L_EF) OUTSIDE(d, port_out16(R.DX, R.AX)); call_out(); NEXT;
    case 0xE8: LBL(L_E8) {
      uint16_t rel = ifetch16(d);
      mpush(d, d.ip);
      call_to(d, R.CS, uint16_t(d.ip + rel), 0);
      NEXT;
    }
    case 0xE9: LBL(L_E9) {
      uint16_t rel = ifetch16(d);
      d.ip = uint16_t(d.ip + rel);
      NEXT;
    }
    case 0xEA: LBL(L_EA) {
      uint16_t off = ifetch16(d), seg = ifetch16(d);
      R.CS = seg;
      d.ip = off;
      leave_after(d);
      NEXT;
    }
    case 0xEB: LBL(L_EB) {
      int8_t rel = int8_t(ifetch8(d));
      d.ip = uint16_t(d.ip + rel);
      NEXT;
    }
    case 0xF4: LBL(L_F4) OUTSIDE(d, runtime_halt_wait()); call_out(); NEXT;
    case 0xF5: LBL(L_F5) R.CF ^= 1; NEXT;
    case 0xF6: LBL(L_F6) decode_modrm(d); exec_group3_8(d); NEXT;
    case 0xF7: LBL(L_F7) decode_modrm(d); exec_group3_16(d); NEXT;
    case 0xF8: LBL(L_F8) R.CF = 0; NEXT;
    case 0xF9: LBL(L_F9) R.CF = 1; NEXT;
    case 0xFA: LBL(L_FA) call_out(); R.IF = 0; leave_after(d); NEXT;
    case 0xFB: LBL(L_FB) call_out(); R.IF = 1; after_sti = 1; leave_after(d); NEXT;
    case 0xFC: LBL(L_FC) R.DF = 0; NEXT;
    case 0xFD: LBL(L_FD) R.DF = 1; NEXT;
    case 0xFE: LBL(L_FE) {
      decode_modrm(d);
      unsigned r = reg_field(d);
      if (r > 1) unknown_opcode(d, op);
      uint8_t v = get_rm8(d);
      set_rm8(d, uint8_t(r == 0 ? ops::inc<8>(v) : ops::dec<8>(v)));
      NEXT;
    }
    case 0xFF: LBL(L_FF) split_modrm(d, FORM_BODY { exec_group_ff(d, form, op); }); NEXT;
    default: LBL(L_bad) unknown_opcode(d, op);
  }
  if (d.left > 0 && (!Watch || d.ip != d.stop_ip)) [[likely]]
    goto insn;
#if INTERP_THREADED
run_end:
#endif
  d.flush();
  R.IP = d.ip;
  // Set after the instruction: a CALL that ran a native, whose own returns set the flag, must not
  // look like a return.
  last_ret = 0;
  return;
leave_ret:  // R.IP (and CS) set by the return
  d.flush();
  last_ret = 1;
}


}  // namespace

void interp_step() {
  const RunStop forever;
  if (mem_plain() && !watch_entry_lin && trace_from > trace_to)
    run_body<true, false>(M + lin_addr(R.CS, 0), 0, forever);
  else
    run_body<false, false>(nullptr, 0, forever);
}

// The poll of a poll point: due events, then a pending interrupt. Returns true when an
// interrupt was delivered (the iteration then executes nothing).
static bool interp_poll() {
  clock_sync();
  if (T >= next_event_T) runtime_events();
  if (!(irq_pending && R.IF && !seat_frozen)) return false;
  int vec = pic_ack();
  if (vec < 0) return true;
  uint32_t at = uint32_t(vec & 0x3FFF) * 4;
  uint16_t voff = uint16_t(rb_lin(at) | (rb_lin(at + 1) << 8));
  uint16_t vseg = uint16_t(rb_lin(at + 2) | (rb_lin(at + 3) << 8));
  if (vseg == 0xF000) {
    bios_call(uint8_t(voff));
    return true;
  }
  uint16_t cs = R.CS, ip = R.IP;
  push16(ops::get_flags());
  push16(R.CS);
  push16(R.IP);
  R.IF = 0;
  R.TF = 0;
  if (native_fn fn = native_lookup(vseg, voff)) {
    // A handler with a native stub gets the data bracket a CALL into it gets.
    R.CS = vseg;
    native_run_from_interp(vseg, voff, fn);
    R.CS = cs;
    R.IP = ip;
  } else {
    R.CS = vseg;
    R.IP = voff;
  }
  return true;
}

// A poll point of the map (the after-STI boundary is tested apart).
static inline bool at_poll_point() {
  if (poll_count == 0) return true;
  uint32_t lin = lin_addr(R.CS, R.IP);
  if (lin < image_lo || lin >= image_hi) return true;
  uint32_t o = lin - image_lo;
  return (poll_map[o >> 3] >> (o & 7)) & 1;
}

// A poll from the loop: events and handlers may run nested loops, so the loop looks again after it.
static inline bool polled() {
  bool took = interp_poll();
  call_out();
  return took;
}

// Something a poll would act on: logical time to set, an event due, an interrupt deliverable.
static inline bool poll_due() { return logical_time || T >= next_event_T || (irq_pending && R.IF); }

void interp_loop(int forever, int far_ret) {
  if (difftest_active && difftest_budget == 0) difftest_budget = interp_insns + 30000000;
  uint16_t ret_ip = rw(R.SS, R.SP);
  uint16_t ret_cs = far_ret ? rw(R.SS, uint16_t(R.SP + 2)) : R.CS;
  uint16_t entry_ss = R.SS, entry_sp = R.SP;
  const bool diag = watch_entry_lin || trace_from <= trace_to;
  const RunStop stop{ret_cs, ret_ip, entry_ss, entry_sp, forever != 0};
  last_ret = 0;
  quiet_until = 0;
  // The code segment whose bytes code points at (M + code_cs * 16), or 0x10000: choose again. The
  // choice holds until CS changes or the loop looks at the poll side (every call_out() leads there).
  uint32_t code_cs = 0x10000;
  const uint8_t* code = nullptr;
  for (;;) {
    if (T >= quiet_until) [[unlikely]] {
      quiet_until = 0;
      code_cs = 0x10000;
      if (difftest_active) {
        if (interp_insns > difftest_budget && difftest_abort_fn) difftest_abort_fn("budget");
      } else if (after_sti) {
        after_sti = 0;
        if (poll_due() && polled()) goto next;
      } else if (poll_due()) {
        // The cheap test first: nothing due and nothing deliverable means no poll work at all.
        if (at_poll_point() && polled()) goto next;
      } else {
        quiet_until = next_event_T;
      }
    }
    if (R.CS != code_cs) [[unlikely]] {
      if (R.CS == 0xF000) {
        bios_stub(uint8_t(R.IP));
        last_ret = 1;
        call_out();
        goto next;
      }
      code_cs = R.CS;
      code = mem_plain() && !diag ? M + lin_addr(R.CS, 0) : nullptr;
    }
    if (code) [[likely]] {
      // The run stops at the return address (the stop rule below decides) and where the poll
      // side must look again.
      // A run whose stop rule watches its stack (the loop runs to a return and SS is the entry
      // SS) compares IP with the stop IP; one that runs forever does not.
      const uint64_t budget = quiet_until > T ? std::min<uint64_t>(quiet_until - T, 1ull << 40) : 0;
      if (!stop.forever && R.SS == stop.ss)
        run_body<true, true>(code, budget, stop);
      else
        run_body<true, false>(code, budget, stop);
    } else {
      run_body<false, false>(nullptr, 0, stop);
    }
  next:
    // Stop right after the return that pops the entry frame, or on arriving at the return address.
    if (!forever && R.SS == entry_ss) {
      if (last_ret) {
        uint16_t d = uint16_t(R.SP - entry_sp);
        if (d >= 1 && d <= 0x7FFF) return;
      } else if (R.CS == ret_cs && R.IP == ret_ip) {
        return;
      }
    }
  }
}

void interp_run(int far_ret) { interp_loop(0, far_ret); }

void interp_call(uint16_t seg, uint16_t off, int far_ret) {
  R.CS = seg;
  R.IP = off;
  interp_loop(0, far_ret);
}

void interp_run_forever() {
  interp_loop(1, 1);
  cpu_halt("interp: loop ended");
}
