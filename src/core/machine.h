// The emulated machine: registers R, memory M, clock T and the memory accessors.
//
// How other components use it:
// - Registers: `R.AX`, `R.AL()`... read and write directly; CF, OF, DF, IF and TF are one byte
//   each (`R.CF` = 0/1), ZF, SF, PF and AF go through R.zf()/R.set_zf() and the like.
//   The packed FLAGS word exists only through get_flags()/set_flags() (interp.h).
// - Memory: always through rb/rw/wb/ww (segment, offset) or the *_lin forms with a linear address
//   you formed yourself (segment * 16 + offset, no 1 MB wrap). Words wrap inside their segment:
//   a word at offset FFFFh takes its high byte from offset 0. Never index M with a value read
//   from emulated memory or a file; the accessors apply the VGA window and the stack checker.
// - The planar VGA window: the VGA component sets `vga_read8`/`vga_write8` (vga_install) and
//   raises `vga_planar`; while it is set, linear A0000h..AFFFFh go to those two functions byte by
//   byte, low byte first, and M is not touched.
// - Clock: `T` counts interpreter steps; see clock.h for costs, insns_per_us and events.
// - State blocks: each component lists its mutable state as state_block{pointer, length} for
//   snapshots, seats and the differential tester (hw_state_blocks in events.h, ...).
#pragma once

#include <cstddef>
#include <cstdint>

struct cpu_regs {
  union { uint16_t AX; struct { uint8_t AL_, AH_; } ax8; };
  union { uint16_t BX; struct { uint8_t BL_, BH_; } bx8; };
  union { uint16_t CX; struct { uint8_t CL_, CH_; } cx8; };
  union { uint16_t DX; struct { uint8_t DL_, DH_; } dx8; };
  uint16_t SI, DI, BP, SP;
  uint16_t ES, CS, SS, DS;
  uint16_t IP;
  uint8_t CF, OF, DF, IF, TF;
  // ZF, SF and PF are read from the last result rather than computed by every operation: res_
  // holds it sign-extended to 32 bits (ZF: low 16 bits zero, SF: bit 31, PF: even parity of bits
  // 0-7 xor bits 16-23, which a sign extension leaves as it is) and bit 4 of afx_ is AF (an
  // operation stores a ^ b ^ result there). set_zsp writes combinations no result has (ZF with SF,
  // ZF without PF) through bits 16-31. Go through the accessors; two register files with the same
  // flags may differ in these bytes (same_regs compares them as flags).
  uint8_t afx_;
  int32_t res_ = 1;  // a fresh register file has every flag clear

  bool zf() const { return uint16_t(res_) == 0; }
  bool sf() const { return res_ < 0; }
  bool pf() const { return !__builtin_parity((uint32_t(res_) ^ (uint32_t(res_) >> 16)) & 0xFF); }
  bool af() const { return (afx_ >> 4) & 1; }
  void set_zsp(bool z, bool s, bool p) {
    res_ = int32_t((s ? 0x80000000u : 0u) | (z ? (p ? 0u : 0x10000u) : (p ? 3u : 1u)));
  }
  void set_zf(bool v) { set_zsp(v, sf(), pf()); }
  void set_sf(bool v) { set_zsp(zf(), v, pf()); }
  void set_pf(bool v) { set_zsp(zf(), sf(), v); }
  void set_af(bool v) { afx_ = uint8_t(v << 4); }

  uint8_t& AL() { return ax8.AL_; }
  uint8_t& AH() { return ax8.AH_; }
  uint8_t& BL() { return bx8.BL_; }
  uint8_t& BH() { return bx8.BH_; }
  uint8_t& CL() { return cx8.CL_; }
  uint8_t& CH() { return cx8.CH_; }
  uint8_t& DL() { return dx8.DL_; }
  uint8_t& DH() { return dx8.DH_; }
};
static_assert(offsetof(cpu_regs, res_) == 13 * 2 + 6 && sizeof(cpu_regs) == 13 * 2 + 10,
              "register file layout: no padding, so copies compare byte for byte");

// Whether two register files hold the same registers and flags (the lazy flag bytes may differ).
inline bool same_regs(const cpu_regs& a, const cpu_regs& b) {
  cpu_regs x = a, y = b;
  x.set_zsp(a.zf(), a.sf(), a.pf()), x.set_af(a.af());
  y.set_zsp(b.zf(), b.sf(), b.pf()), y.set_af(b.af());
  return __builtin_memcmp(&x, &y, sizeof x) == 0;
}

extern cpu_regs R;
// 0x110000 bytes: 1 MB plus the high memory area; allocated once by machine_init, never moved.
extern uint8_t* M;
constexpr uint32_t MEM_SIZE = 0x110000;
// The clock, in interpreter steps.
extern uint64_t T;
// Paragraph of the game program's image; routine addresses are written relative to it.
extern uint16_t LOADSEG;

// One block of mutable state (snapshots, seats, the differential tester).
struct state_block {
  void* p;
  size_t len;
};

// Allocates M (zero-filled) and the stack checker's maps. Safe to call again: it then clears
// M, R, T and the maps (tests use that for a fresh machine). Either way the machine is bare after
// it: no BIOS behind an INT or a stub (bios_int_fn, bios_stub_fn) and no work at the clock's
// events (runtime_hooks); the start-up's installers that follow put them in.
void machine_init();

// --- planar VGA window (set by the VGA component) ---
extern int vga_planar;
extern uint8_t (*vga_read8)(uint32_t lin);
extern void (*vga_write8)(uint32_t lin, uint8_t value);

// --- stack checker bookkeeping (stackchk.h has the checker) ---
extern uint8_t* stk_dead;      // 1 per linear byte: freed as frame space and not written since
extern uint32_t* stk_who;      // last writer ((CS - LOADSEG) << 16 | IP)
extern uint32_t* stk_who_ret;  // that writer's frame return address, same packing
extern int stk_who_on;         // record writers (--stackchk)
extern int stk_any_dead;       // some mark was ever set: lets the accessors skip the map test
extern uint16_t stk_cs, stk_ip;  // the instruction being executed
void stackchk_read(uint32_t lin);
void stackchk_wrote(uint32_t lin);

// --- idle-round watch (idle_skip.h) ---
// Set while a waiting round is watched: every write into M is reported to mem_watch_wrote first
// (the accessors, the translated routines' and host_write8 do it), and a host pointer into M
// handed to native code is reported to mem_watch_pointer, since what is written through it is not
// seen.
// A write into a host copy of game memory (host_mem.h), or a pointer into one handed out, goes to
// mem_watch_host.
extern int mem_watch;
// M in blocks of 256 bytes: what a waiting round writes is mostly a few stack frames.
constexpr uint32_t MEM_WATCH_SHIFT = 8, MEM_WATCH_BLOCKS = (MEM_SIZE + (1u << MEM_WATCH_SHIFT) - 1) >> MEM_WATCH_SHIFT;
extern uint8_t mem_watch_seen[MEM_WATCH_BLOCKS];  // per block of M: already reported in this watch
void mem_watch_wrote(uint32_t lin);
inline __attribute__((always_inline)) void mem_watch_note(uint32_t lin) {
  if (!mem_watch_seen[lin >> MEM_WATCH_SHIFT]) mem_watch_wrote(lin);
}
void mem_watch_pointer(const uint8_t* p);
void mem_watch_host(const uint8_t* p);

// --- accessors ---
// Forced inline: they sit in the interpreter's hottest paths, which the compiler would otherwise
// leave as calls once the decoder function grows large.
#define MEM_INLINE inline __attribute__((always_inline))
MEM_INLINE uint32_t lin_addr(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }
MEM_INLINE bool in_vga_window(uint32_t lin) { return vga_planar && (lin & 0x1F0000) == 0xA0000; }

MEM_INLINE uint8_t rb_lin(uint32_t lin) {
  if (in_vga_window(lin)) [[unlikely]]
    return vga_read8(lin);
  if (stk_any_dead && stk_dead[lin]) [[unlikely]]
    stackchk_read(lin);
  return M[lin];
}

MEM_INLINE void wb_lin(uint32_t lin, uint8_t v) {
  if (in_vga_window(lin)) [[unlikely]] {
    vga_write8(lin, v);
    return;
  }
  if (stk_any_dead | stk_who_on) [[unlikely]]
    stackchk_wrote(lin);
  if (mem_watch) [[unlikely]]
    mem_watch_note(lin);
  M[lin] = v;
}

MEM_INLINE uint8_t rb(uint16_t seg, uint16_t off) { return rb_lin(lin_addr(seg, off)); }
MEM_INLINE void wb(uint16_t seg, uint16_t off, uint8_t v) { wb_lin(lin_addr(seg, off), v); }

// True when a plain two-byte host access at lin is exact (no window, no checker, no watch).
MEM_INLINE bool mem_plain() { return !(vga_planar | stk_any_dead | stk_who_on | mem_watch); }

MEM_INLINE uint16_t rw(uint16_t seg, uint16_t off) {
  uint32_t lin = lin_addr(seg, off);
  if (off != 0xFFFF && mem_plain()) [[likely]] {
    return uint16_t(M[lin] | (M[lin + 1] << 8));
  }
  uint8_t lo = rb_lin(lin);
  uint8_t hi = rb_lin(lin_addr(seg, uint16_t(off + 1)));
  return uint16_t(lo | (hi << 8));
}

void ww_slow(uint16_t seg, uint16_t off, uint16_t v);
MEM_INLINE void ww(uint16_t seg, uint16_t off, uint16_t v) {
  uint32_t lin = lin_addr(seg, off);
  if (off != 0xFFFF && !(vga_planar | stk_any_dead | stk_who_on)) [[likely]] {
    if (mem_watch) [[unlikely]]
      mem_watch_note(lin), mem_watch_note(lin + 1);
    M[lin] = uint8_t(v);
    M[lin + 1] = uint8_t(v >> 8);
    return;
  }
  ww_slow(seg, off, v);
}

MEM_INLINE uint8_t fetch8() { return rb(R.CS, R.IP++); }
MEM_INLINE uint16_t fetch16() {
  uint16_t v = rw(R.CS, R.IP);
  R.IP = uint16_t(R.IP + 2);
  return v;
}
MEM_INLINE void push16(uint16_t v) {
  R.SP = uint16_t(R.SP - 2);
  ww(R.SS, R.SP, v);
}
MEM_INLINE uint16_t pop16() {
  uint16_t v = rw(R.SS, R.SP);
  R.SP = uint16_t(R.SP + 2);
  return v;
}
