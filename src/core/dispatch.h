// The dispatcher: every transfer of control to a routine goes to a native entry stub, a translated
// routine, the emulated BIOS or the interpreter, all sharing R, M and T.
//
// How others use it:
// - The BIOS installs its two entry points at its init:
//     bios_int_fn  = bios_dispatch;   // INT n whose vector segment is F000h (from INT, IRQs, do_int)
//     bios_stub_fn = bios_stub_iret;  // execution or a call reaching F000:00nn (n = low byte of IP)
//   bios_stub_fn must return like the stub's IRET would (pop IP, CS, FLAGS).
//   With no BIOS installed an interrupt prints "unhandled interrupt %02X AX=%04X" and does nothing.
// - Native code raises an interrupt with do_int(n) and calls emulated routines with call_far /
//   call_near (arguments and return address already pushed) or call_far_addr (pushes them).
// - The interpreter offers each CALL to try_native; translated routines return through
//   computed_ret when their stack does not match their entry.
// - The native and translated routines come from the generated tables (stubs/tables.h, built from
//   src/stubs/routines.tsv); tests add their own with native_plant.
// - cpu_halt is the fatal stop ("*** HALT: ", register dump, status 3).
// Data bracket: native code works on the host copy of the game data, emulated code on M, so calls
// from native into emulated code run between state_export and state_reload, and the other way round.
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
// Nesting of interpreted runs started by call_any.
extern int interp_depth;
// Calls from native code into translated routines, and interpreted calls into the program's code
// range and elsewhere (drivers, handlers); printed at exit with ENGINE_STATS.
extern uint64_t calls_lifted, calls_interp_program, calls_interp_other;

// The differential tester plugs in here (null: no tester). difftest_call_fn tests one call that
// the interpreter is about to make; difftest_native_halt_fn takes over a halt during a native run
// (it returns when no native run is in progress).
inline void (*difftest_call_fn)(uint16_t seg, uint16_t off, native_fn fn, int far_call) = nullptr;
inline void (*difftest_native_halt_fn)(const char* msg) = nullptr;

// The routine at any segment:offset form of a listed linear address, or none; native_lookup
// answers none while use_native is 0.
native_fn native_lookup(uint16_t seg, uint16_t off);
native_fn native_lookup_any(uint16_t seg, uint16_t off);
// 1 when seg:off is exactly the key of a native entry stub (not a translated routine).
// Runs a native reached from interpreted code: a stub gets the data segment in host memory for
// its run (the interpreter keeps it in emulated memory), a translated routine runs as it is.
void native_run_from_interp(uint16_t seg, uint16_t off, native_fn fn);
int native_is_stub(uint16_t seg, uint16_t off);

// What a CALL to a linear address of the real-mode space finds there, one byte per address, so
// that the interpreter's CALL decides with one load: kCallNative when a native or translated
// routine is listed there (taken only while natives run or the tester is on), kCallEntry when
// the entry counts for the clock. Built on first use after the tables or the clock map change.
inline constexpr uint8_t kCallNative = 1, kCallEntry = 2;
inline constexpr uint32_t kCallKindsSize = 0x110000;
const uint8_t* call_kinds();
// The clock map changed (clock_init): the kinds are built again on their next use.
void call_kinds_stale();

// Interpreter side of a CALL (return address already pushed): 1 when a native or translated
// routine ran in place of the call, with CS:IP set to the return address; 0 to interpret it.
int try_native(uint16_t seg, uint16_t off, uint16_t ret_cs, uint16_t ret_ip, int far_call);

// Runs the routine at seg:off to its return; arguments and return address are on the stack.
void call_any(uint16_t seg, uint16_t off, int far_call);
inline void call_far(uint16_t seg, uint16_t off) { call_any(seg, off, 1); }
inline void call_near(uint16_t seg, uint16_t off) { call_any(seg, off, 0); }
// Calls the far routine at addr (segment in the high half) with n word arguments (int values,
// first argument first), removes them again and returns DX:AX.
uint32_t call_far_addr(uint32_t addr, int n, ...);
uint32_t call_far_words(uint32_t addr, int n, const uint16_t* words);
// A translated routine's return whose stack does not match its entry: pops the address on the
// stack (offset, and segment when far; else seg) and dispatches there.
void computed_ret(int far_call, uint16_t seg);

// A software interrupt raised by native code (and by divide errors).
void do_int(uint8_t n);
// Delivers INT n through the BIOS entry point (or the "unhandled" line without a BIOS).
void bios_call(uint8_t n);
// Runs the BIOS stub F000:00nn and returns from it as its IRET would.
void bios_stub(uint8_t n);

// The program's entry with native dispatch: the start-up native at 0000:0000. Without it the
// loaded program runs in the interpreter from its own entry; with only the data image that is
// the halt that asks for --exe.
void native_entry_point();

// ENGINE_STATS: print the dispatch counters at exit.
void engine_stats_init();
void engine_stats();

void dump_state(const char* tag);
[[noreturn]] void cpu_halt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Tests: a routine at (segment relative to the load segment):offset on top of the generated
// tables, as a native entry stub (stub = 1) or a translated routine (0). Later plants win.
void native_plant(uint16_t rel_seg, uint16_t off, native_fn fn, int stub);
void native_unplant_all();
