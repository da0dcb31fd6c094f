// Ad-agency offers 10 to 17 (an option): from 11 offers on all folders stand in two rows, a front
// row of up to 13 and a back row for the 14th to 17th; the agency's hit test, hotspot and saved
// background follow. With 10 offers or fewer every function answers as the game's own layout.
#pragma once
#include <cstdint>

#include "core/offer_counts.h"

// Folder i's place in the two-row layout.
void adoffer_pos(int i, int16_t* x, int16_t* y);
// The strip (height 70 at y 43) whose background the drawing saves and restores.
void adoffers_bg(uint16_t* x, uint16_t* width);
// The offer under the point with more than 10 offers; 0 none (and always with 10 or fewer).
uint16_t adoffer_at(int16_t x, int16_t y);
// Hotspot 38 over the two rows in the agency, 0 otherwise or with 10 offers or fewer.
uint16_t adoffer_hotspot();
