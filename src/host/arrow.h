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
#include <cstddef>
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
// True when the host draws the carried item: network game, system mouse, the shown seat in
// memory, carrying with a drag image, and host_drag_ok.
bool carry_local();
// Once per game frame: when the host takes over or gives back while the cursor stands still, the
// game's drawing is put back (or drawn again) at once rather than at the next move.
void arrow_refresh();
void drag_refresh();
// The game's drag image as palette indices (row by row, width x height); 0 when there is none or
// it does not fit (wider or higher than its bitmap, more than size pixels). lim: the mouse limits.
int sys_drag_image(uint8_t* buf, size_t size, int* w, int* h, int* gx, int* gy, int* lim);
// The drag image at 4x through the cells (ARGB, 0 where transparent); 0 when not possible.
int sys_drag_image_4x(uint32_t* out, size_t words, const uint32_t* pal);
// The carried item's picture as the host shows it (4x with hr-pixel, else index 0 transparent), its
// size in game pixels and scale; 0 without one. drag_picture_pixels: the picture it made.
int drag_picture(const uint32_t* pal, int* w, int* h, int* scale);
const uint32_t* drag_picture_pixels();
// Where the carried item's texture goes for the pointer at (px, py) in window points; false when
// nothing is drawn.
struct SDL_Rect;
bool drag_rect(int px, int py, SDL_Rect* dst);
// Draws the carried item at the pointer (after the game picture).
void draw_drag();
// The pointer decision of a present (mouse mode system): shows or hides the system arrow.
void system_pointer_step();
// Nothing left out, no carried item; its texture given back while the renderer still exists (tests).
void arrow_reset();
// Installs the hooks above into the window layer (the engine's installer runs it).
void arrow_install();
