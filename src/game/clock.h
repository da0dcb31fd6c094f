// The game clock, the timer module and random numbers (the game's modules 0D5E and 365D). The
// natives themselves are declared in stubs/natives.h; this header holds what the engine around them
// shares.
#pragma once

#include <cstdint>

// Calls of random_n while there are human seats: part of every draw's seed, so all engines of a
// network game must count alike. 0 at engine start and never reset.
extern uint16_t random_n_calls;

// 1 when the game clock routines may change the shared clock in the running seat.
bool game_clock_acts();
