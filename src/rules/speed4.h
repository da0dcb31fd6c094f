// The fourth game speed (an option): a fourth button in the planner's Control-Center that sets the
// game speed word to 120, twice the fastest of the game's three, and the clock's finer computation
// at that speed.
#pragma once
#include <cstdint>

#include "game/clock.h"  // speed4_on, speed4_fine_clock, speed4_after_load

// The wider Control-Center panel: its frame from x 72 to 216, its rows of switches from 80 to 208.
void speed4_panel(int16_t* left, int16_t* right, int16_t* inner_left, int16_t* inner_right);
// The four speed buttons, the pressed one following the speed word, the fourth with a flame.
void speed4_draw_buttons();
// The button under the cursor in the Control-Center: hotspot 63..66, else 0.
uint16_t speed4_hotspot();
