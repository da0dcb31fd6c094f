// The system arrow: with the mouse mode system the desktop's arrow stands in for the game's once
// the game's cursor has caught up with the host pointer.
#pragma once

// True when the system arrow stands in for the game's arrow now.
bool sys_arrow_stands_in();
// 0 hide the system arrow, 1 show it, 2 the game hid its arrow (hide after a grace), 3 the carried
// item is shown instead (network games).
int sys_arrow_state();
// The game's mouse limits differ from the last look (never on the first look).
bool mouse_limits_changed();
// "ARROW frame %llu state %d" on standard output, flushed.
void print_arrow_state();
#include <cstdint>

// Around the game's drawing of its arrow into a bitmap (header at bseg:boff) at the cursor's row:
// when the system arrow stands in, the rows the arrow touches are saved and put back after.
void arrow_cover(uint16_t bseg, uint16_t boff, int row);
void arrow_uncover();
// The same for the carried item in a network game, when the host draws it.
void drag_cover(uint16_t bseg, uint16_t boff);
void drag_uncover();
// The host draws the carried item (set by the pointer decision of a present).
extern bool host_drag_ok;
// The pointer decision of a present (mouse mode system): shows or hides the system arrow.
void system_pointer_step();
// Installs the hooks above into the window layer.
void arrow_init();
