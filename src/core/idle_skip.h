// Idle rounds under logical time. A watch of a waiting loop (two rounds: the computer players take
// turns) that left the machine as it found it (memory and its host copies, registers, devices),
// apart from the clock, and met no event, is followed by the very same watches until the next
// event (timer, frame, host step): nothing else can change what they read. Those rounds are not
// run; the clock goes over them in one step, by what each would add.
//
// How a loop uses it: idle_round() at the top of each round (the room loop calls it). While a round
// is watched, the memory accessors report each page of M before its first write (mem_watch in
// machine.h); code that writes into M another way (a file read, the state bracket's copies, a seat
// switch) calls idle_mem_written() first, and a host pointer into M handed out spoils the watch.
// With seats, only rounds of seat 0 are watched: its rounds follow one another within a frame while
// the other seats wait for the next one, and the scheduler declares the state of its own and of
// the rules that those rounds could change (idle_watch_state) and the round counters they advance
// (idle_watch_counter).
#pragma once

#include <cstddef>
#include <cstdint>

// On unless --no-idle-skip; acts under logical time only.
extern int idle_skip_on;
extern uint64_t idle_rounds_skipped;  // rounds gone over so far

// Set by whatever makes the watched round's work depend on more than the machine state: a port
// access (the timer, the retrace, the sound chip answer from the clock) or a service other than
// the mouse's and the keyboard's. Cleared when a round starts being watched.
extern int idle_tainted;
// The clock's account of an interrupt served by the platform: the mouse and the keyboard answer
// from device state alone.
inline void idle_note_int(uint8_t n) {
  if (n != 0x33 && n != 0x16) idle_tainted = 1;
}

// The end of the round watched so far (skips the identical rounds that follow when it was idle),
// then the start of the next one.
void idle_round();
// Something is about to write into M unseen by the accessors: the watched round is not idle.
void idle_mem_written();
// Declares state that native code keeps in host memory and that decides what a round does (a
// computer player's counters, a cache): a round is idle only when it left these bytes as well.
// The owning component declares them at install.
void idle_watch_state(void* p, size_t len);
// Declares a counter outside the machine that every round advances alike (the seat scheduler's
// rounds and turns): the watch compares all but these, and each round gone over advances them by
// what a watched round did.
void idle_watch_counter(uint64_t* p);
// Stops watching and forgets the round (a fresh machine, a loop left).
void idle_reset();
