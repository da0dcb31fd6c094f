// The window and its picture: SDL window, renderer and textures, the view rectangle, pacing of the
// presents, the filters that enlarge the 320 x 200 picture, and the window's close rule.
#pragma once
#include <SDL.h>

#include <cstdint>

extern SDL_Window* win;
extern SDL_Renderer* ren;
extern SDL_Texture* tex;     // 320 x 200 ARGB, streaming
extern SDL_Texture* tex4;    // 1280 x 800 ARGB (mmpx and hr-pixel), null when absent
extern SDL_Texture* tex_up;  // the sharp filter's render target, up_k x 320 by up_k x 200
extern int up_k;
extern uint32_t rgba[320 * 200];  // the plain picture
extern uint32_t* rgba4;           // 1280 x 800, allocated on first use by a 4x path
extern SDL_Rect view;             // the picture in renderer output pixels
extern float view_xpt, view_ypt, view_wpt, view_hpt;  // the same in window points
extern uint64_t present_period_ns;
extern uint64_t present_took_ns;
extern uint64_t present_due_ns;  // when the next present is due (0: at once)
extern uint64_t present_blocked_until;
extern uint64_t close_asked;
extern int tv_panel_up, seen_grip_ok, seen_grip_x, seen_grip_y;
extern int limits_changed;

// Builds the plain picture (ARGB, alpha 255, channels v*255/63) of the emulated screen into out
// (320 x 200 words); all black when the VGA shows no picture. Returns plat_screen's answer.
int plain_picture(uint32_t* out);
// The 256 DAC entries as ARGB words.
void palette_argb(const uint8_t* dac, uint32_t* out);
// The two 4x paths into rgba4.
void render_mmpx();
void render_hr();
// The 4x renderer's composition: -1 while it is off, else the count of stale pixels it marked.
int hr_render(uint32_t* out4, const uint32_t* pal, uint8_t* stale);
// The AI pictures on or off: the new state (0 or 1), -1 when there are none.
int hr_ki_toggle();

// Layout arithmetic, separate from SDL for its own sake and the tests: output w x h pixels, window
// wpt x hpt points.
struct layout_result {
  SDL_Rect view;
  float xpt, ypt, wpt, hpt;
  int k;  // the sharp filter's factor
};
layout_result layout_compute(int w, int h, int wpt, int hpt, int square, int integer);
uint64_t refresh_period_ns(int hz);

void display_layout();
// Window start: SDL video, the window, the renderer and the textures (exits with 1 on failure).
void display_open(int window_scale);
const char* display_renderer_name();
// The end of a frame: presents when a display refresh is due and the window is seen.
void display_pace();
void present_screen();
void present_shown();
void present_now();
bool display_unseen(uint64_t now);
void window_closed();
bool host_close_hint();
int host_shown_seat();
void host_toggle_fullscreen();
// Composes the frame (steps 3 to 6 of a present) without showing it; the tests read it back.
void compose_frame();
// Creates the textures for the chosen filter on the current renderer (window start and tests).
void display_textures();
