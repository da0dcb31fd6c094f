// Input mapping: host keys to BIOS key words, the three mouse modes, touch gestures, and the
// host keys that act on the window. host_poll only queues; apply_live_input applies once a frame.
#pragma once
#include <SDL.h>

#include <cstdint>

extern uint16_t live_keys[64];
extern int live_nkeys;
extern int32_t live_dx, live_dy;
extern uint32_t btn_queue[32], btn_touch[32];
extern int btn_n;
extern uint32_t applied_buttons;
extern int32_t ptr_x, ptr_y;
extern bool ptr_moved, ptr_touch;
extern int32_t sys_ptr_x, sys_ptr_y;
extern int touch_st;
extern bool touch_slid;
extern int32_t fingers_down;
extern bool host_game_arrow;
extern int window_occluded;

// BIOS key word of a host key with its modifiers (0: not a game key).
uint16_t sdl_to_bios(SDL_Keycode key, uint16_t mod);
uint16_t key_from_name(const char* name);
// F11, Alt+Return, Alt+keypad Enter and Cmd+F (or Ctrl+F) switch fullscreen.
bool host_fullscreen_key(SDL_Keycode sym, uint16_t mod);
uint16_t ascii_to_bios(int c);
bool free_mouse_pixel(int* x, int* y);
void touch_click(uint32_t bits, uint32_t kind);
int host_text_entry(int value);
// The driver motion that steers the game's cursor (with its unapplied and pending motion) to game
// pixel (px, py), as for a live pointer.
void steer_motion(int px, int py, int32_t* dx, int32_t* dy);
// One event as host_poll handles it (tests feed events here).
void host_event(const SDL_Event& e);
void host_poll();
// After the events of a poll: a touch pressed 300 ms or more (host ms) becomes a drag.
void touch_hold_check(uint32_t now_ms);
void apply_live_input();
// Back to no input, no pointer, no touch (tests).
void input_reset();
