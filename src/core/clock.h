// The emulated clock: costs, logical time, the clock map and the native prologue.
//
// How natives use it (one API for all of them):
// - Form A, a game routine listed in the clock entry table:
//       native_prologue_a("f_1234_0010", ENTRY_COST);
// - Form B, every other native: native_prologue_b(); then the body charges what the game's own
//   routine cost along its path with native_charge(n), data-dependent where that routine loops.
// - Inside loops (port waits, copies, decoders) call native_poll() where the routine polled.
// Each of these syncs logical time, fires due events and delivers a pending interrupt.
// Added features and fixes that the game never had call none of these and cost nothing.
// - Division in natives: divisors are checked, never trapped. Use native_div/native_mod (or call
//   divide_error() yourself on a zero divisor): it raises the emulated divide error.
//
// Units: T counts interpreter steps; insns_per_us of them make one emulated microsecond.
#pragma once

#include <cstdint>

#include "core/events.h"
#include "core/machine.h"
#include "core/pic.h"

extern double insns_per_us;  // --mips, default 10

// Logical time (--logical-time): T = 25 * entries + 10 * io + extra (the two constants below).
extern int logical_time;
extern uint64_t clock_entries_n;
extern uint64_t clock_io_n;
extern uint64_t clock_extra;
extern int clock_trace;  // print clock-trace lines ("E ...", "I port ...", "I int ...")

inline constexpr uint64_t kLogicalPerEntry = 25, kLogicalPerIo = 10;
inline uint64_t logical_T() { return kLogicalPerEntry * clock_entries_n + kLogicalPerIo * clock_io_n + clock_extra; }
inline void clock_sync() {
  if (logical_time) T = logical_T();
}
// Extra time that is not an instruction: port waits, the status port, disk accesses.
inline void clock_add_extra(uint64_t n) {
  if (logical_time)
    clock_extra += n;
  else
    T += n;
}

// Routine entries that count a clock entry: offsets linear from LOADSEG * 16 (below 0x50000).
extern const uint32_t clock_entry_table[];
extern const uint32_t clock_entry_count;
extern uint8_t clock_map[0x50000 / 8];
void clock_init();
inline bool clock_map_has(uint32_t rel_lin) {
  return rel_lin < 0x50000 && (clock_map[rel_lin >> 3] >> (rel_lin & 7)) & 1;
}
// Counts a clock entry of an interpreted or translated routine at seg:off (tests the map).
void clock_count_entry(uint16_t seg, uint16_t off);

// An interrupt served by the BIOS or called directly by a platform hook: one access for the clock.
void clock_count_int(uint8_t n);

void clock_trace_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// --- the native prologue ---
// The poll is inline: a waiting room loop under logical time makes millions of them, and nearly
// all find nothing due; the rare one that does goes out of line.
void native_poll_due();
inline void native_poll() {
  clock_sync();
  if (T >= next_event_T || (irq_pending && R.IF)) [[unlikely]]
    native_poll_due();
}
inline void native_prologue_a(const char* name, uint32_t entry_cost) {
  T += entry_cost;
  clock_entries_n += 1;
  if (clock_trace) [[unlikely]]
    clock_trace_line("E %s", name);
  native_poll();
}
inline void native_prologue_b() { native_poll(); }
inline void native_charge(uint64_t n) { T += n; }
// A loop round's clock step inside a native: its charge, then the poll the routine made there.
inline void loop_charge(uint32_t n) {
  native_charge(n);
  native_poll();
}
// How many loop_charge(n) rounds can follow before one of their polls could find work: none while
// an event is due or an interrupt waits; under logical time a round that enters no routine leaves
// the clock where it is, so any number. Lets a long scan go over its quiet rows in one step.
inline uint64_t loop_quiet_rounds(uint32_t n) {
  clock_sync();
  if (T >= next_event_T || (irq_pending && R.IF)) return 0;
  return logical_time ? UINT64_MAX : (next_event_T - 1 - T) / n;
}
// The clock step of r rounds of loop_charge(n), r no more than loop_quiet_rounds(n) gave: the
// same clock as the rounds one by one, whose polls would all have found nothing.
inline void loop_charge_quiet(uint32_t n, uint64_t r) {
  native_charge(uint64_t(n) * r);
  clock_sync();
}

// The emulated divide error of native code: INT 0 through do_int; if the game's handler returns,
// "Divide error" and status 3. Never returns.
[[noreturn]] void divide_error();
// Truncating division and remainder that end in divide_error() where the host would trap
// (a zero divisor, or the most negative value divided by -1).
template <class I>
inline I native_div(I a, I b) {
  if (b == 0 || (I(-1) < 0 && b == I(-1) && a == I(I(1) << (sizeof(I) * 8 - 1)))) divide_error();
  return I(a / b);
}
template <class I>
inline I native_mod(I a, I b) {
  if (b == 0 || (I(-1) < 0 && b == I(-1) && a == I(I(1) << (sizeof(I) * 8 - 1)))) divide_error();
  return I(a % b);
}
