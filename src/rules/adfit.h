// Ad fit (an option): the ad agency's empty offer slots from the second on are filled with ads that
// fit the audience of a station still in the game, instead of the game's draw from all free ads.
#pragma once
#include <cstdint>

// The option is on and the differential tester does not run.
int adfit_on();
// An ad for the offer slot numbered salt: a free ad whose class fits a random station's audience,
// the class range widening until one is found; 0 when none.
uint16_t adfit_pick(uint16_t salt);
