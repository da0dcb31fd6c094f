// The call and interrupt seam between the interpreter and everything that can stand in for
// emulated code: native routines, translated routines and the emulated BIOS.
//
// How devices and services use it:
// - The BIOS installs its two entry points at its init:
//     bios_int_fn  = bios_dispatch;   // INT n whose vector segment is F000h (from INT, IRQs, do_int)
//     bios_stub_fn = bios_stub_iret;  // execution or a call reaching F000:00nn (n = low byte of IP)
//   bios_stub_fn must return like the stub's IRET would (pop IP, CS, FLAGS).
//   With no BIOS installed an interrupt prints "unhandled interrupt %02X AX=%04X" and does nothing.
// - Native code raises an interrupt with do_int(n) and calls emulated routines with call_far /
//   call_near / call_far_addr; the interpreter reaches natives through try_native.
// - cpu_halt is the fatal stop ("*** HALT: ", register dump, status 3).
// The native table itself is not here yet: native_lookup answers none, so every call is interpreted.
#pragma once

#include <cstdint>

using native_fn = void (*)();

extern void (*bios_int_fn)(uint8_t n);
extern void (*bios_stub_fn)(uint8_t n);

// Where natives run on: 1 unless --interp, --difftest or --stackchk.
extern int use_native;
extern int trace_calls;
// 1 when the game program's machine code is in emulated memory (not only the data image).
extern int exe_code_loaded;

native_fn native_lookup(uint16_t seg, uint16_t off);
native_fn native_lookup_any(uint16_t seg, uint16_t off);

// Interpreter side of a CALL (return address already pushed): 1 when a native or translated
// routine ran in place of the call, with CS:IP set to the return address; 0 to interpret it.
int try_native(uint16_t seg, uint16_t off, uint16_t ret_cs, uint16_t ret_ip, int far_call);

// Runs the routine at seg:off to its return; arguments and return address are on the stack.
void call_any(uint16_t seg, uint16_t off, int far_call);
inline void call_far(uint16_t seg, uint16_t off) { call_any(seg, off, 1); }
inline void call_near(uint16_t seg, uint16_t off) { call_any(seg, off, 0); }
// Calls a far routine (segment in the high half) with n word arguments; returns DX:AX.
uint32_t call_far_addr(uint32_t addr, int n, const uint16_t* words);

// A software interrupt raised by native code (and by divide errors).
void do_int(uint8_t n);
// Delivers INT n through the BIOS entry point (or the "unhandled" line without a BIOS).
void bios_call(uint8_t n);
// Runs the BIOS stub F000:00nn and returns from it as its IRET would.
void bios_stub(uint8_t n);

void dump_state(const char* tag);
[[noreturn]] void cpu_halt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
