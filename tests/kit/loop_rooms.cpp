// What the game loop's rooms read beyond the screens' pictures: the porter's background, and the
// safe's slots 1 (the game's own save) and 10 (the screens' day 3) holding the words a save made in
// the game holds. The slots stay unnamed: the launcher's pages expect an empty safe.
#include <string_view>

#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

void put_loop_tables(DataImage& d) {
  const uint8_t steps[17] = {3, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 5, 4, 3};
  for (int k = 1; k <= 17; ++k) d.set_u8(ds::tv_child_steps.at(k), steps[k - 1]);
}

namespace {

// The block of the image that holds the data segment from planner_day_offset on (the cursor shape, the mouse
// bounds, the clock's pause): a save made in the safe holds them as the safe leaves them; the
// start state (43), from which the kit's slots are copied, has them cleared.
constexpr size_t kPlannerBlock = 25297;
void put_ds_word(Bytes& image, uint16_t at, uint16_t v) { put_u16(image, kPlannerBlock + (at - ds::planner_day_offset.off), v); }
void as_saved_in_safe(Bytes& image) {
  put_ds_word(image, ds::cursor_mode, 3);  // the busy arrow the save shows
  const uint16_t bounds[4] = {0, 0, 303, 189};
  for (int i = 0; i < 4; ++i) put_ds_word(image, ds::mouse_bounds.at(i), bounds[i]);
  put_ds_word(image, ds::clock_paused, 1);
  put_ds_word(image, ds::room_owner, 1);
}

}  // namespace

void add_loop_rooms(TestGame& g) {
  // The porter's room (64): its background's halves, as tall as every room's.
  g.source1.set(kPorterBackground, bank_of(1, kRoomHalfW, kRoomHalfH, 96));
  g.source1.set(kPorterBackground - 50, bank_of(1, kRoomHalfW, kRoomHalfH, 106));
  for (int r : {210, kScreensSlotRes}) as_saved_in_safe(g.source1.res.at(r));
}

}  // namespace kit
