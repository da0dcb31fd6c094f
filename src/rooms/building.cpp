// The building view's click: the own figure is sent to the clicked floor's elevator, to a door, or
// to a point of a floor.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "game/seats.h"
#include "rooms/rooms.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

constexpr int16_t kElevatorShaft = 26, kFloors = 27;
constexpr int16_t kShaftX = 153, kWaitX = 152, kFarthestX = 236, kDoorWidth = 16;

bool takes_clicks(uint8_t kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 6 || kind == 10; }

}  // namespace

// The click moves nothing itself: it writes targets into the figure's record. target_door is a
// door's index, -1 for a plain point of the floor and -2 for the elevator shaft.
void room_building_click() {
  native_prologue_a("room_building_click", 113);
  if (mp_day_over()) return;
  const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
  const auto field = [fig](size_t f) { return uint16_t(fig + f); };
  const auto get = [&](size_t f) { return dg_s16(field(f)); };
  const auto put = [&](size_t f, int v) { dg_set_word(field(f), uint16_t(v)); };
  using F = ds::figure_rec;
  // A figure with either value above 1 cannot be redirected, so the click is dropped.
  if (get(REC_FIELD(F, elevator)) > 1 || get(REC_FIELD(F, state)) > 1) return;

  const int16_t cx = dg_s16(ds::cursor_x), cy = dg_s16(ds::cursor_y);
  // A floor is 30 pixels high and counting starts at 1: with the camera at 0, y 100 gives 9 / 30 +
  // 1 = 1 and y 70 gives 39 / 30 + 1 = 2.
  const int16_t floor = int16_t((dg_s16(ds::bld_camera) - cy + 109) / 30 + 1);
  const int16_t hot = dg_s16(ds::hotspot_id);
  if (hot == kElevatorShaft) {
    put(REC_FIELD(F, target_floor), floor);
    put(REC_FIELD(F, target_x), kShaftX);
    put(REC_FIELD(F, target_door), -2);
    dg_set_word(ds::building_message, 0);
    return;
  }
  if (hot != kFloors) return;
  // Marks that no door has been hit yet; a door hit replaces it with its own x or the shaft's,
  // which the test after the loop relies on.
  put(REC_FIELD(F, target_x), -1);
  const bool here = floor == get(REC_FIELD(F, floor));
  const uint16_t rec = ds::floors.at(floor);
  const auto byte = [rec](size_t k) { return dg_byte(uint16_t(rec + k)); };
  // Of overlapping doors the last one wins: the whole list is examined.
  for (uint16_t k = 0; byte(REC_FIELD(ds::floor_rec, door_kind) + k) != 0; ++k) {
    loop_charge(53);
    const int16_t x = byte(REC_FIELD(ds::floor_rec, door_x) + k);
    if (!takes_clicks(byte(REC_FIELD(ds::floor_rec, door_kind) + k)) || cx < x || cx > x + kDoorWidth) continue;
    put(REC_FIELD(F, target_floor), floor);
    put(REC_FIELD(F, target_door), k);
    // On the same floor the figure walks straight to the door, 4 pixels in from its left edge;
    // otherwise it heads for the shaft first.
    if (here) {
      put(REC_FIELD(F, target_x), x + 4);
      put(REC_FIELD(F, elevator), 0);
    } else {
      put(REC_FIELD(F, target_x), kShaftX);
    }
    put(REC_FIELD(F, back_x), 0);
    dg_set_word(ds::building_message, 0);
  }
  if (get(REC_FIELD(F, target_x)) == -1) {
    put(REC_FIELD(F, target_door), -1);
    if (here) {
      put(REC_FIELD(F, target_x), cx < kFarthestX ? cx : kFarthestX);
      put(REC_FIELD(F, target_floor), floor);
      put(REC_FIELD(F, back_x), 0);
      put(REC_FIELD(F, elevator), 0);
    } else {
      if (get(REC_FIELD(F, elevator)) == 0) put(REC_FIELD(F, target_x), kWaitX);
      put(REC_FIELD(F, target_floor), floor);
      // The clicked x is kept here, since target_x is needed for the way to the elevator.
      put(REC_FIELD(F, back_x), cx);
    }
    dg_set_word(ds::building_message, 0);
  }
}
