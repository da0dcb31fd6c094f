// The emulated mouse driver (INT 33h): position in driver coordinates, ranges, button counters.
#pragma once
#include <cstdint>

extern int mouse_x, mouse_y, mouse_buttons;
extern int mouse_minx, mouse_maxx, mouse_miny, mouse_maxy;
extern int mouse_mx, mouse_my;
extern int mouse_press_cnt[3], mouse_rel_cnt[3], mouse_press_x[3], mouse_press_y[3];
extern int mouse_visible;
extern int pend_dx, pend_dy;
extern uint64_t mouse_reads;

// Host side.
void mouse_move_rel(int dx, int dy);
void mouse_set_buttons(int bits);
void mouse_pending(int* dx, int* dy);
bool mouse_pending_motion();

// Driver side (also the platform hooks' direct path).
int mouse_reset(int* buttons);
int mouse_read(int* x, int* y);
void mouse_set_pos(int x, int y);
void mouse_range_x(int min, int max);
void mouse_range_y(int min, int max);
void mouse_set_ratio(int h, int v);
void int33();
