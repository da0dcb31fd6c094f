// The game clock, the timer module and random numbers (the game's modules 0D5E and 365D). The
// natives themselves are declared in game/natives.h; this header holds what the engine around them
// shares.
#pragma once

#include <cstdint>

// Calls of random_n while there are human seats: part of every draw's seed, so all engines of a
// network game must count alike. 0 at engine start and never reset.
extern uint16_t random_n_calls;

// 1 when the game clock routines may change the shared clock in the running seat.
bool game_clock_acts();

// The fourth game speed (an option; its panel and buttons are the rules'): the speed word at it, and
// at the fastest of the game's own three.
constexpr uint16_t SPEED_FOURTH = 120, SPEED_FASTEST = 60;
// The option is on and the differential tester does not run.
bool speed4_on();
// The clock multiplies the accumulated ticks before dividing: option on, no tester, speed 120.
bool speed4_fine_clock();
// A loaded speed of 120 becomes 60 when the fourth speed is not available.
void speed4_after_load();
