// Random numbers (the game's module 365D) and the fourth speed's check of a loaded game; the game
// clock and the timer module (0D5E) are the runtime's (rtl/game_clock.h). The natives themselves are
// declared in game/natives.h; this header holds what the engine around them shares.
#pragma once

#include <cstdint>

#include "rtl/game_clock.h"

// Calls of random_n while there are human seats: part of every draw's seed, so all engines of a
// network game must count alike. 0 at engine start and never reset.
extern uint16_t random_n_calls;

// A loaded speed of 120 becomes 60 when the fourth speed is not available.
void speed4_after_load();
