#include "core/clock.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dispatch.h"
#include "core/events.h"
#include "core/idle_skip.h"
#include "core/pic.h"

double insns_per_us = 10.0;
int logical_time;
uint64_t clock_entries_n;
uint64_t clock_io_n;
uint64_t clock_extra;
int clock_trace;
uint8_t clock_map[0x50000 / 8];

void clock_init() {
  std::memset(clock_map, 0, sizeof clock_map);
  for (uint32_t i = 0; i < clock_entry_count; ++i) {
    uint32_t e = clock_entry_table[i];
    if ((e >> 16) <= 4) clock_map[e >> 3] = uint8_t(clock_map[e >> 3] | (1u << (e & 7)));
  }
  call_kinds_stale();
}

void clock_count_entry(uint16_t seg, uint16_t off) {
  uint32_t rel = lin_addr(seg, off) - uint32_t(LOADSEG) * 16;
  if (lin_addr(seg, off) < uint32_t(LOADSEG) * 16 || !clock_map_has(rel)) return;
  clock_entries_n += 1;
  if (clock_trace) clock_trace_line("E %04X:%04X", uint16_t(seg - LOADSEG), off);
}

void clock_count_int(uint8_t n) {
  idle_note_int(n);
  clock_io_n += 1;
  clock_sync();
  if (clock_trace) clock_trace_line("I int %02X", n);
}

void clock_trace_line(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

void native_poll_due() {
  if (T >= next_event_T) runtime_events();
  if (irq_pending && R.IF) irq_poll();
}

void divide_error() {
  // Under the differential tester a native's division by zero is that routine's failure (the halt
  // hook jumps back into the tester during a native run); in a reference run it abandons the test.
  if (difftest_native_halt_fn) difftest_native_halt_fn("divide error (C division by zero)");
  if (difftest_active && difftest_abort_fn) difftest_abort_fn("divide error (C division by zero)");
  do_int(0);
  std::fputs("Divide error\n", stderr);
  std::exit(3);
}
