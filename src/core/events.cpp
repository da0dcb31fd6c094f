/*
 * Drives timer 0, frames and host steps from three absolute deadlines in T, whose minimum,
 * next_event_T, is the one number the event loop tests. runtime_events serves what is due, raising
 * the timer's interrupt at the PIC or running the hooks, then has runtime_sched take the minimum
 * again. The interrupt itself is delivered by irq_poll. The block functions list this state as
 * addresses and sizes.
 */
#include "core/events.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/pic.h"
#include "core/pit.h"
#include "core/ports.h"

uint64_t pit0_next_T;
uint64_t next_frame_T;
uint64_t next_host_T;
uint64_t next_event_T;
uint64_t frame_count;
runtime_hook_set runtime_hooks;

static uint64_t units(double us) { return uint64_t(insns_per_us * us); }

void runtime_sched() { next_event_T = std::min({pit0_next_T, next_frame_T, next_host_T}); }

// The first deadlines lie one period after T = 0, not after the current T.
void hw_init() {
  pit0_next_T = units(pit_period_us(0));
  next_frame_T = units(FRAME_US);
  next_host_T = units(HOST_STEP_US);
  runtime_sched();
}

void hw_reset() {
  pic_reset();
  pit_reset();
  std::memset(vga_seq, 0, sizeof vga_seq);
  std::memset(vga_gc, 0, sizeof vga_gc);
  std::memset(vga_crtc, 0, sizeof vga_crtc);
  std::memset(vga_attr, 0, sizeof vga_attr);
  std::memset(vga_dac, 0, sizeof vga_dac);
  seq_idx = gc_idx = crtc_idx = vga_attr_idx = vga_attr_flip = 0;
  dac_widx = dac_wsub = dac_ridx = dac_rsub = 0;
  vga_mode = 3;
  port61 = kbd_port60 = 0;
  difftest_port_seq = 0;
  frame_count = 0;
  clock_entries_n = clock_io_n = clock_extra = 0;
  // Comes last, since the timer's first deadline is worked out from the PIT state just reset.
  hw_init();
}

void runtime_events() {
  // Deadlines stay untouched here, so whatever fell due is served by the first call after the
  // freeze or test.
  if (difftest_active || seat_frozen) return;
  while (T >= next_event_T) {
    if (T >= pit0_next_T) {
      uint64_t next = pit0_next_T + units(pit_period_us(0));
      // Ticks more than a period behind are dropped; the phase restarts.
      pit0_next_T = next > T ? next : T + 1;
      pic_raise(0);
    }
    if (T >= next_frame_T) {
      // Late frames are made up, unlike timer ticks: with T 2.5 periods past the deadline, three
      // passes run and frame_count gains 3.
      next_frame_T += units(FRAME_US);
      frame_count += 1;
      if (runtime_hooks.host_present) runtime_hooks.host_present();
      if (seats_n >= 1 && runtime_hooks.seat_sound_frame) runtime_hooks.seat_sound_frame();
      if (seats_n >= 2 && runtime_hooks.seat_disk_pass) runtime_hooks.seat_disk_pass();
    }
    if (T >= next_host_T) {
      next_host_T += units(HOST_STEP_US);
      if (runtime_hooks.adlib_flush) runtime_hooks.adlib_flush();
      if (runtime_hooks.host_poll) runtime_hooks.host_poll();
      if (runtime_hooks.host_sleep_until_T) runtime_hooks.host_sleep_until_T(T);
    }
    runtime_sched();
  }
}

void runtime_halt_wait() {
  if (difftest_active && difftest_abort_fn) difftest_abort_fn("halt/wait");
  if (logical_time) {
    // In logical time T is a sum of counters, so the wait has to go into clock_extra; raising T
    // alone would leave the sum behind. With base 1000, clock_extra 50 and a deadline of 1200,
    // clock_extra becomes 200 and T 1200.
    uint64_t base = kLogicalPerEntry * clock_entries_n + kLogicalPerIo * clock_io_n;
    if (base + clock_extra >= next_event_T) {
      T = base + clock_extra;
    } else {
      clock_extra = next_event_T - base;
      T = next_event_T;
    }
  } else if (T < next_event_T) {
    T = next_event_T;
  }
  runtime_events();
}

void irq_poll() {
  if (!irq_pending || !R.IF || difftest_active || seat_frozen) return;
  int vec = pic_ack();
  // A negative vector means the PIC has nothing to deliver.
  if (vec >= 0) do_int(uint8_t(vec));
}

#define BLK(x) state_block{(void*)&(x), sizeof(x)}

int hw_state_blocks(state_block* out) {
  state_block b[] = {BLK(next_event_T), BLK(irq_pending),   BLK(pic_mask),      BLK(pic_irr),
                     BLK(pic_isr),      BLK(pit_reload),    BLK(pit_mode),      BLK(pit_access),
                     BLK(pit_flip),     BLK(pit_latch),     BLK(pit_latched),   BLK(pit0_next_T),
                     BLK(port61),       BLK(vga_dac),       BLK(dac_widx),      BLK(dac_ridx),
                     BLK(dac_wsub),     BLK(dac_rsub),      BLK(seq_idx),       BLK(gc_idx),
                     BLK(crtc_idx),     BLK(vga_mode),      BLK(frame_count),   BLK(next_frame_T),
                     BLK(kbd_port60),   BLK(next_host_T),   BLK(clock_entries_n), BLK(clock_io_n),
                     BLK(clock_extra)};
  static_assert(sizeof b / sizeof b[0] == 29);
  std::copy(std::begin(b), std::end(b), out);
  return 29;
}

int hw_seat_blocks(state_block* out) {
  state_block b[] = {BLK(vga_dac), BLK(dac_widx), BLK(dac_ridx), BLK(dac_wsub), BLK(dac_rsub),
                     BLK(seq_idx), BLK(gc_idx),   BLK(crtc_idx), BLK(vga_mode)};
  std::copy(std::begin(b), std::end(b), out);
  return 9;
}

int hw_world_blocks(state_block* out) {
  state_block all[29], seat[9];
  hw_state_blocks(all);
  int ns = hw_seat_blocks(seat);
  int n = 0;
  for (const state_block& b : all) {
    bool is_seat = false;
    // Blocks are matched by address, so both lists must name the same variable. All nine seat
    // blocks occur among the 29, which leaves 20.
    for (int i = 0; i < ns; ++i) is_seat |= seat[i].p == b.p;
    if (!is_seat) out[n++] = b;
  }
  return n;
}
