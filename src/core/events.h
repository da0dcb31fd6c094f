// Runtime events: timer interrupt 0, frames and host steps, all as absolute deadlines in T.
//
// How other components use it:
// - The host, the seats and the AdLib install their frame and host-step work at init in the
//   hooks below (null = nothing); runtime_events calls them in this fixed order:
//     frame:     host_present, then seat_sound_frame (seats_n >= 1), seat_disk_pass (seats_n >= 2)
//     host step: adlib_flush, host_poll, host_sleep_until_T(T)
// - Blocking waits (HLT, BIOS keyboard waits) call runtime_halt_wait().
// - Natives poll through the prologue API in clock.h (native_poll); the interpreter polls itself.
// - frame_no() is the frame counter, the time base of scripts, recordings and the network.
#pragma once

#include <cstdint>

#include "core/machine.h"

extern uint64_t pit0_next_T;
extern uint64_t next_frame_T;
extern uint64_t next_host_T;
extern uint64_t next_event_T;
extern uint64_t frame_count;

constexpr double FRAME_US = 14268.0;
constexpr double HOST_STEP_US = 5000.0;

struct runtime_hook_set {
  void (*host_present)();
  void (*seat_sound_frame)();
  void (*seat_disk_pass)();
  void (*adlib_flush)();
  void (*host_poll)();
  void (*host_sleep_until_T)(uint64_t t);
};
extern runtime_hook_set runtime_hooks;

// Owned by the seat scheduler and the differential tester; they live here so the clock works
// before those exist.
inline int seats_n = 0;
inline int seat_cur = 0;
inline int seat_frozen = 0;
inline int seat_disk_busy = 0;    // seat 0 is inside a disk-access bracket or a room change
// Per seat: open disk-access brackets and room changes in progress. Whoever changes a depth calls
// seat_busy_update.
inline int seat_disk_depth[3] = {}, seat_room_depth[3] = {};
inline void seat_busy_update() { seat_disk_busy = seat_disk_depth[0] > 0 || seat_room_depth[0] > 0; }
inline int seats_humans = 0;     // a game with human seats
// While set, the game clock routines act in the running seat even with human seats.
inline int seat_clock_world = 0;
// Highest break of each seat's heap, as a distance above linear 0xB0000 (seats keep their heaps
// in 0xB0000..0xE7FFF).
constexpr int SEAT_HEAP_SLOTS = 3;
inline uint32_t seat_heap_peak[SEAT_HEAP_SLOTS] = {};
inline int fast_rooms = 0;       // option: AdLib traffic during disk accesses costs no clock
inline int difftest_on = 0;
inline int difftest_active = 0;
// Raised while the resource files are being opened or closed, so that seat scheduling can tell
// resource access from other work.
inline int seat_res_depth = 0;
// The seat scheduler's turn change at the game's retrace wait (null: no other seat to run).
inline void (*seat_pass_fn)() = nullptr;
// The scheduler's answers for the sound (null: no scheduler, no seat heard but seat 0): the seat
// whose sound is heard, whether seat k has joined, and the saved copy of seat k's heap window
// (linear 0xB0000..0xE7FFF; null when its heap is the one in memory).
inline int (*seat_sound_seat_fn)() = nullptr;
inline int (*seat_joined_fn)(int k) = nullptr;
inline const uint8_t* (*seat_window_of_fn)(int k) = nullptr;
// Set by the differential tester: ends the running test ("budget", "halt/wait"); does not return.
inline void (*difftest_abort_fn)(const char* why) = nullptr;

void hw_init();
// Back to the power-on state (PIC, PIT, ports, deadlines, counters); for tests and fresh runs.
void hw_reset();
void runtime_events();
void runtime_sched();
void runtime_halt_wait();
void irq_poll();
inline uint64_t frame_no() { return frame_count; }

int hw_state_blocks(state_block* out);  // 29
int hw_seat_blocks(state_block* out);   // 9
int hw_world_blocks(state_block* out);  // 20
