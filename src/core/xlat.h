// Translated routines: eighteen routines of the game program turned instruction by instruction into
// straight-line code on R, M and T. They stand in the native table under their own addresses and
// are entered exactly like the program's routine after its CALL (return address on the emulated
// stack, arguments above it, CS = the routine's segment); each leaves the machine as that routine's
// return would, with the same clock charge as the interpreter.
//
// The frame every one of them uses:
//   const uint16_t sp0 = xlat_enter(REL_SEG, OFF);  // clock entry, poll
//   ... blocks: T += <instructions in the block> before the block's first call out ...
//   xlat_leave(sp0, far, pops, REL_SEG);            // return address and popped argument bytes
// Memory goes straight to M (with the planar VGA window, without the stack checker's hooks).
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "core/routine_addrs.h"

// Segment 0000: start-up pieces and the compiler runtime's helpers.
void f_0000_012F();  // save vectors 00h, 04h, 05h, 06h; point 00h at the divide-error handler
void f_0000_01A7();  // CX bytes at DS:DX to standard error
void f_0000_01AF();  // "Abnormal program termination", status 3; never returns
void f_0000_01D1();  // argument vector from the PSP's command tail
void f_0000_025F();  // one step of the command-tail scanner
void f_0000_02CF();  // the environ array
void f_0000_042B();  // signed 32-bit division
void f_0000_042F();  // unsigned 32-bit division
void f_0000_04CE();  // 32-bit shift left, bit by bit
void f_0000_050A();  // 32-bit shift left
void f_0000_0529();  // block copy
// The run-time library.
void f_38F7_000A();  // set the break
void f_390C_000C();  // resize a DOS memory block
void f_3962_0001();  // number-to-text worker
void f_3962_00B2();  // unsigned 32-bit number to text
void f_3976_0001();  // memory fill
void f_3976_0027();  // memory fill returning the pointer
void f_39B9_0001();  // text to 32-bit number

// --- the common frame ---

inline uint8_t xlat_rb(uint16_t seg, uint16_t off) {
  const uint32_t lin = lin_addr(seg, off);
  return in_vga_window(lin) ? vga_read8(lin) : M[lin];
}
inline void xlat_wb(uint16_t seg, uint16_t off, uint8_t v) {
  const uint32_t lin = lin_addr(seg, off);
  if (in_vga_window(lin)) {
    vga_write8(lin, v);
  } else {
    if (mem_watch) [[unlikely]]
      mem_watch_note(lin);
    M[lin] = v;
  }
}
inline uint16_t xlat_rw(uint16_t seg, uint16_t off) {
  return uint16_t(xlat_rb(seg, off) | xlat_rb(seg, uint16_t(off + 1)) << 8);
}
inline void xlat_ww(uint16_t seg, uint16_t off, uint16_t v) {
  xlat_wb(seg, off, uint8_t(v));
  xlat_wb(seg, uint16_t(off + 1), uint8_t(v >> 8));
}
inline void xlat_push(uint16_t v) {
  R.SP = uint16_t(R.SP - 2);
  xlat_ww(R.SS, R.SP, v);
}
inline uint16_t xlat_pop() {
  const uint16_t v = xlat_rw(R.SS, R.SP);
  R.SP = uint16_t(R.SP + 2);
  return v;
}
// Word i of the frame at SS:BP + at.
inline uint16_t xlat_bp(int at) { return xlat_rw(R.SS, uint16_t(R.BP + at)); }

// Entry: a clock entry when the routine is in the clock map, then a poll. Returns SP at entry.
uint16_t xlat_enter(uint16_t rel_seg, uint16_t off);
inline uint16_t xlat_enter(routine_addr r) { return xlat_enter(r.seg, r.off); }
// A poll point of the program: logical time, due events, a pending interrupt.
void xlat_poll();
// Return: the return address and `pops` argument bytes leave the stack; when the stack holds more
// than at entry the address on top is dispatched instead (near ones in the routine's segment).
void xlat_leave(uint16_t sp0, int far_ret, uint16_t pops, uint16_t rel_seg);
// A CALL of another translated routine: pushes the return address the program's CALL pushes
// (far: segment rel_seg relative to the load segment), then runs it.
void xlat_call(void (*fn)(), int far_call, uint16_t rel_seg, uint16_t ret_off);
