// Second names of data-segment places planted for the check: every line marked "want" must be
// reported, no other line.
#include "core/ds_map.h"

constexpr uint16_t TODAY = ds::game_day;  // want
constexpr uint16_t HOUR = ds::game_hour.off, SLOT_2 = ds::room_slots.at(2);  // want
constexpr ds::place DAY_PLACE{ds::game_day};  // want
constexpr uint16_t MOTION_Y = ds::mouse_motion.at(1) + 2;
constexpr uint32_t LAST = ds::room_slots.end(), ROWS = ds::room_slots.count;
constexpr size_t FIELD = offsetof(ds::figure_rec, x);

void planted_aliases(int i) {
  constexpr uint16_t here = ds::current_player;  // want
  const uint16_t row = ds::room_slots.at(i);
  // constexpr uint16_t COMMENTED = ds::game_day;
}
