/*
 * Draws the four speed buttons with a flame on the fourth, and maps the cursor to the button under
 * it. The pressed look follows the game's speed word directly, with no state kept here. Drawing
 * positions and cursor ranges are separate numbers, so moving a button means changing both.
 */
#include "rules/speed4.h"

#include "core/events.h"
#include "core/options.h"
#include "rules/rules_data.h"
#include "stubs/game_call.h"

using namespace rules;

namespace {

constexpr uint16_t ROOM_PLANNER = 31, MODE_CONTROL_CENTER = 10;

struct flame_px {
  int8_t dx, dy;
  uint8_t colour;
};
// Offsets from (181, 99), the corner where the fourth button's label is drawn.
constexpr flame_px kFlame[15] = {{3, 4, 19}, {4, 4, 26}, {5, 4, 25}, {6, 4, 25}, {0, 5, 19},
                                 {1, 5, 26}, {2, 5, 26}, {3, 5, 25}, {4, 5, 25}, {5, 5, 25},
                                 {6, 5, 25}, {3, 6, 19}, {4, 6, 26}, {5, 6, 25}, {6, 6, 25}};

// draw_atlas_tile by address: entry k of the room's atlas at (x, y).
void atlas_tile(int k, int x, int y) { game_call(rt::draw_atlas_tile, 8 * k - 6, x, y); }

}  // namespace

void speed4_panel(int16_t* left, int16_t* right, int16_t* inner_left, int16_t* inner_right) {
  *left = 72, *right = 216, *inner_left = 80, *inner_right = 208;
}

void speed4_draw_buttons() {
  static constexpr uint16_t kSpeeds[4] = {20, 30, 60, SPEED_FOURTH};
  static constexpr int kX[4] = {80, 113, 147, 180}, kLabel[4] = {26, 27, 28, 28};
  for (int i = 0; i < 4; ++i) {
    // Entry 24 marks the button whose speed is in force; a speed not in the list leaves all four
    // on entry 25.
    atlas_tile(dg_word(ds::game_speed) == kSpeeds[i] ? 24 : 25, kX[i], 98);
    atlas_tile(kLabel[i], kX[i] + 1, 99);
  }
  // The screen bitmap: a header {width / 8, height, far pointer to the pixels}.
  const uint32_t screen = dg_far(ds::screen_bitmap);
  // Without a screen bitmap only the flame is left out; the tiles are already requested.
  if (screen == 0) return;
  // The mask keeps 13 bits so that the product fits 16: a stored 40 gives 320, and the largest
  // value 65528.
  const uint16_t width = uint16_t((far_word(screen) & 0x1FFF) * 8);
  const uint32_t pix = far_far(screen, 4);
  for (const flame_px& f : kFlame)
    far_set_byte(pix, uint16_t((99 + f.dy) * width + 181 + f.dx), f.colour);
}

uint16_t speed4_hotspot() {
  if (!speed4_on() || dg_word(ds::current_room) != ROOM_PLANNER || dg_word(ds::room_mode) != MODE_CONTROL_CENTER)
    return 0;
  const int16_t y = dg_s16(ds::cursor_y), x = dg_s16(ds::cursor_x);
  if (y < 98 || y > 110) return 0;
  // The ranges adjoin without gaps, so the strips between the drawn buttons also belong to a
  // button.
  if (x >= 80 && x <= 111) return 63;
  if (x >= 112 && x <= 144) return 64;
  if (x >= 145 && x <= 178) return 65;
  if (x >= 179 && x <= 207) return 66;
  return 0;
}
