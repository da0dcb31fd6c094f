// The planner's Control-Center: the panel with the game speeds and the switches for the TV family,
// the TV and the music, each switch a sliding knob drawn into the switch bitmap.
#include <cstdint>
#include <utility>

#include "core/clock.h"
#include "rooms/rooms.h"
#include "rules/speed4.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

// Size of the visible part of a switch, and its x position on the panel.
constexpr uint16_t kSwitchWidth = 32, kSwitchHeight = 10, kSwitchX = 128;

uint32_t switch_bitmap() { return dg_far(ds::options_switch_bitmap); }
uint32_t screen() { return dg_far(ds::screen_bitmap); }
// Converts a tile number into the value draw_atlas_tile takes, in steps of 8: tile 24 gives 186
// and tile 25 gives 194.
uint16_t tile(int k) { return uint16_t(8 * k - 6); }
void text_center(int x, int y, uint16_t n) {
  const uint32_t t = scr::game_text(n);
  call(rt::text_draw_center, uint16_t(x), uint16_t(y), uint16_t(t), uint16_t(t >> 16));
}
// The switch bitmap's visible window (x 32..63) onto the screen bitmap.
void show_switch(uint16_t x, uint16_t y) {
  const uint32_t from = switch_bitmap(), to = screen();
  R.AX = 0;
  call(rt::blit_transparent, uint16_t(from), uint16_t(from >> 16), uint16_t(to), uint16_t(to >> 16), x, y, 32, 0,
       kSwitchWidth, kSwitchHeight);
}

}  // namespace

void options_draw() {
  native_prologue_a("options_draw", 231);
  // The panel's outer and inner left and right edges. speed4_panel can change them when the option
  // for four speeds is on, so they must be settled before the boxes are drawn.
  int16_t x0 = 88, x1 = 200, ix0 = 96, ix1 = 192;
  if (speed4_on()) speed4_panel(&x0, &x1, &ix0, &ix1);
  call(rt::ui_tile_box, uint16_t(x0), 8, uint16_t(x1), 114, 0);
  const uint32_t head = room_sprite(4, 21);
  call(rt::draw_sprite, uint16_t(head), uint16_t(head >> 16), 97, 12);
  for (int y : {26, 50, 74}) call(rt::ui_tile_box, uint16_t(ix0), uint16_t(y), uint16_t(ix1), uint16_t(y + 22), 1);
  // The atlas and its target must be set before the tiles below are drawn; they go into the screen
  // bitmap.
  dg_set_far(ds::atlas_ptr, dg_far(ds::room_slots.at(3)));
  dg_set_far(ds::atlas_target, screen());
  if (speed4_on()) {
    speed4_draw_buttons();
  } else {
    static constexpr uint16_t kSpeeds[] = {20, 30, 60};
    // The button of the current speed gets tile 24 and the others 25. A speed that isn't in the
    // table leaves none marked.
    for (int i = 0; i < 3; ++i)
      call(rt::draw_atlas_tile, tile(dg_word(ds::game_speed) == kSpeeds[i] ? 24 : 25), uint16_t(96 + 34 * i), 98);
    for (int i = 0; i < 3; ++i) call(rt::draw_atlas_tile, tile(26 + i), uint16_t(97 + 34 * i), 99);
  }
  text_center(144, 20, 83);
  text_center(144, 44, 84);
  text_center(144, 68, 88);
  const uint16_t switches[] = {ds::tvfam_switch, ds::tv_switch, ds::music_switch};
  // The three switches share one bitmap, so each is copied to the panel before the next is drawn
  // over it. Their rows are at y 36, 60 and 84.
  for (int i = 0; i < 3; ++i) {
    call(rt::options_draw_switch, dg_word(switches[i]));
    show_switch(kSwitchX, uint16_t(36 + 24 * i));
  }
  call(rt::present_frame);
}

// v is the knob's position, 0 for on and 30 for off, with the values between used while it slides.
// At 0, text 90 is centred at x 49, inside the visible 32 to 63, and text 91 lies outside at 79;
// at 30 they are at 19 and 49. The frame goes on last, over knob and texts.
void options_draw_switch(uint16_t v) {
  native_prologue_a("options_draw_switch", 56);
  const uint32_t bmp = switch_bitmap();
  const int16_t s = int16_t(v);
  const uint32_t knob = room_sprite(4, 23), frame = room_sprite(4, 22);
  call(rt::draw_sprite_to, uint16_t(knob), uint16_t(knob >> 16), uint16_t(bmp), uint16_t(bmp >> 16), uint16_t(33 - s), 1);
  for (auto [n, x] : {std::pair{90, 49}, std::pair{91, 79}}) {
    const uint32_t t = scr::game_text(uint16_t(n));
    call(rt::text_draw_center_to, uint16_t(x - s), uint16_t(-6), uint16_t(t), uint16_t(t >> 16), uint16_t(bmp), uint16_t(bmp >> 16));
  }
  call(rt::draw_sprite_to, uint16_t(frame), uint16_t(frame >> 16), uint16_t(bmp), uint16_t(bmp >> 16), 32, 0);
}

// Slides the switch to its other end and changes the setting with it: the word itself is the
// position. From 0 it takes 15 steps of 2 up to 30. Any other value counts as off and runs down to
// 0.
void ui_animate_toggle(uint32_t word, uint16_t x, uint16_t y) {
  native_prologue_a("ui_animate_toggle", 19);
  const bool from_on = far_word(word) == 0;
  const uint16_t end = from_on ? 30 : 0;
  call(rt::cursor_hide);
  // An odd word never meets its end: after a whole turn of the 16-bit word it stops where it began.
  for (uint32_t steps = 0; far_word(word) != end && steps < 0x8000; ++steps) {
    loop_charge(28);
    far_set_word(word, 0, uint16_t(far_word(word) + (from_on ? 2 : -2)));
    call(rt::options_draw_switch, far_word(word));
    show_switch(x, y);
    call(rt::present_frame);
  }
  R.AX = 0;
  call(rt::cursor_show);
}
