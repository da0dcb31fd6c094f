// The game clock and the timer module (the game's module 0D5E). The natives themselves are declared
// in rtl/natives.h; this header holds what the engine around them shares.
#pragma once

#include <cstdint>

// 1 when the game clock routines may change the shared clock in the running seat.
bool game_clock_acts();

// The fourth game speed (an option; its panel and buttons are the rules'): the speed word at it, and
// at the fastest of the game's own three.
constexpr uint16_t SPEED_FOURTH = 120, SPEED_FASTEST = 60;
// The option is on and the differential tester does not run.
bool speed4_on();
// The clock multiplies the accumulated ticks before dividing: option on, no tester, speed 120.
bool speed4_fine_clock();
