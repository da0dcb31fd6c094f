// A run of emulated bytes translated once per call: the decoders and blits work on a host pointer
// inside it instead of translating every address. A run covers [off, off + len) of one segment when
// host_addr sends all of it to consecutive places of one buffer (host_span); otherwise it stays
// empty. Offsets outside the run, and every offset of an empty run, go through the accessors, so
// results are the same either way. The pointer holds as host_addr's does: until a call that may
// move state.
#pragma once
#include <cstdint>

#include "core/clock.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/pic.h"

struct rtl_run {
  uint16_t seg = 0, off = 0;
  uint32_t len = 0;  // 0: empty
  uint8_t* p = nullptr;

  // Translates [o, o + n) of segment s (n is cut at the segment's end).
  void open(uint16_t s, uint16_t o, uint32_t n) {
    seg = s, off = o;
    if (n > 0x10000u - o) n = 0x10000u - o;
    p = host_span(s, o, n);
    len = p ? n : 0;
  }
  void close() { len = 0; }

  uint8_t* at(uint16_t o) const {
    const uint32_t d = uint16_t(o - off);
    return d < len ? p + d : nullptr;
  }
  uint8_t read8(uint16_t o) const {
    if (const uint8_t* h = at(o)) return *h;
    return host_read8(seg, o);
  }
  void write8(uint16_t o, uint8_t v) const {
    if (uint8_t* h = at(o))
      *h = v;
    else
      host_write8(seg, o, v);
  }
  // Words wrap inside the segment, as host_read16 does.
  uint16_t read16(uint16_t o) const { return uint16_t(read8(o) | read8(uint16_t(o + 1)) << 8); }
  void write16(uint16_t o, uint16_t v) const {
    write8(o, uint8_t(v));
    write8(uint16_t(o + 1), uint8_t(v >> 8));
  }
};

// Data-segment words of a decoder's work variables through an open run: one bounds check and a
// host pointer; outside the run (or with it empty) through the accessors.
inline uint16_t rtl_var(const rtl_run& r, uint16_t off) {
  const uint32_t d = uint16_t(off - r.off);
  if (d + 1 < r.len) [[likely]]
    return uint16_t(r.p[d] | r.p[d + 1] << 8);
  return dg_word(off);
}
inline void rtl_set_var(const rtl_run& r, uint16_t off, uint16_t v) {
  const uint32_t d = uint16_t(off - r.off);
  if (d + 1 < r.len) [[likely]] {
    r.p[d] = uint8_t(v), r.p[d + 1] = uint8_t(v >> 8);
    return;
  }
  dg_set_word(off, v);
}

// Empties the run when the scope ends (every return of a decoder).
struct rtl_run_scope {
  rtl_run& r;
  ~rtl_run_scope() { r.close(); }
};

// A decoder's own copy of the clock for its fast path (F): charges and prologue entries add up
// here and go back to T and the entry count around every poll that has something to do (nothing
// else reads them in between), so a poll that finds nothing due costs a compare. `due` is the clock
// at which a poll or a prologue has to look closer: 0 while every poll has work (an interrupt
// waiting) or trace lines are on. Without F every step goes straight to the clock.
//
// Logical time: every poll first sets T to the logical clock (so much per entry; the decoders make
// no port accesses), so `sync` sets t to it as the poll would (lbase: the logical clock at `take`);
// charges only count from the last poll on.
template <bool F>
struct rtl_clock {
  uint64_t t = 0, entries = 0, due = 0, next_event = 0, lbase = 0;
  bool poll_always = false, trace = false, logical = false;

  // The logical clock now: its value at `take` and the entries since.
  [[gnu::always_inline]] uint64_t logical_now() const { return lbase + kLogicalPerEntry * entries; }
  [[gnu::always_inline]] void take() {
    if constexpr (F) {
      t = T, next_event = next_event_T;
      logical = logical_time;
      lbase = logical ? logical_T() : 0;
      poll_always = irq_pending && R.IF;
      trace = clock_trace;
      due = poll_always || trace ? 0 : next_event;
    }
  }
  // A prologue's cost and clock entry, and the sync of the poll that follows it. (Not `t += cost`
  // beside `entries += 1`: the compiler pairs those into one vector add through the stack, whose
  // load then waits on the last store of t.)
  [[gnu::always_inline]] void enter(uint64_t cost) {
    if constexpr (F) {
      entries += 1;
      if (logical)
        t = logical_now();
      else
        t += cost;
    }
  }
  // What a poll does to T before it looks at the events.
  [[gnu::always_inline]] void sync() {
    if constexpr (F)
      if (logical) t = logical_now();
  }
  [[gnu::always_inline]] void give() {
    if constexpr (F) {
      T = t;
      clock_entries_n += entries;
      entries = 0;
    }
  }
  [[gnu::always_inline]] void charge(uint64_t n) {
    if constexpr (F)
      t += n;
    else
      native_charge(n);
  }
  // F: the poll itself, once the clock has reached `due`; `after` runs once the clock is back here.
  // `before` runs first (a decoder that keeps emulated bytes in a copy of its own puts them back).
  template <class Before, class After>
  [[gnu::always_inline]] void poll_closer(Before before, After after) {
    if (poll_always || t >= next_event) {
      before();
      give();
      native_poll();
      take();
      after();
    }
  }
  template <class After>
  [[gnu::always_inline]] void poll_closer(After after) {
    poll_closer([] {}, after);
  }
  template <class Before, class After>
  [[gnu::always_inline]] void poll(Before before, After after) {
    if constexpr (F) {
      sync();
      if (t >= due) [[unlikely]]
        poll_closer(before, after);
    } else {
      native_poll();
    }
  }
  template <class After>
  [[gnu::always_inline]] void poll(After after) {
    poll([] {}, after);
  }
  [[gnu::always_inline]] void poll() {
    poll([] {});
  }
  // True when none of n polls, each `step` units after the one before, starting now, has anything
  // to do.
  [[gnu::always_inline]] bool quiet_for(uint32_t n, uint32_t step) const {
    if constexpr (F) return (logical ? logical_now() : t + uint64_t(step) * (n - 1)) < due;
    return false;
  }
  // n rounds of a poll and a charge of `step` (`last` for the last one) that quiet_for(n, step)
  // found quiet.
  [[gnu::always_inline]] void quiet_run(uint32_t n, uint32_t step, uint32_t last) {
    if constexpr (F) {
      sync();
      t += logical ? last : uint64_t(step) * (n - 1) + last;
    }
  }
};
