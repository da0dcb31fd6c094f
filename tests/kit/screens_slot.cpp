// Slot 10 of the safe (resource 219): the start savegame on day 3 with the building in motion, the
// state the screens draw from: the own manager walking on its floor, the second queued at the
// elevator, the third just through its newsroom's open door, wanderers on three floors, the room
// board's order with two labels swapped, and the box of text 348 on the building view.
#include <cstddef>
#include <utility>

#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

namespace {

// Places of the image: the figures, the elevator's queue and its count lie before the floors; the
// data-segment block from 0x79C6 and the door index follow the stations' cash.
constexpr size_t kFigures = kSaveFloors - 2 - 12 - 6 * 30, kQueue = kSaveFloors - 2 - 12, kQueueCount = kSaveFloors - 2;
constexpr size_t kBlock79C6 = 25297, kDoorIndex = 25617;

void figure(Bytes& r, int f, std::initializer_list<std::pair<size_t, int>> words) {
  for (auto [at, v] : words) put_u16(r, kFigures + 30 * size_t(f) + at, uint16_t(v));
}

}  // namespace

void add_screens_slot(TestGame& g) {
  Bytes r = g.source1.res[43];
  put_u16(r, 35508, 3);  // day
  using F = ds::figure_rec;
  // The own manager walks right along floor 5 to its archive (slot 3).
  figure(r, 0, {{offsetof(F, x), 120}, {offsetof(F, floor), 5}, {offsetof(F, target_x), 220},
                {offsetof(F, target_floor), 5}, {offsetof(F, state), 1}, {offsetof(F, walking), 1},
                {offsetof(F, target_door), 3}, {ds::figure_phase, 1}, {ds::figure_lift_phase, 0}});
  // The second waits at the elevator on floor 8, turned to it, for floor 2's ad agency.
  figure(r, 1, {{offsetof(F, x), 153}, {offsetof(F, floor), 8}, {offsetof(F, target_x), 153},
                {offsetof(F, target_floor), 2}, {offsetof(F, state), 0}, {offsetof(F, walking), 1},
                {offsetof(F, target_door), 0}, {ds::figure_phase, 2}, {ds::figure_lift_phase, 1}});
  put_u16(r, kQueue, 1);
  put_u16(r, kQueueCount, 1);
  // The third has just opened its newsroom's door on floor 11.
  figure(r, 2, {{offsetof(F, x), 120}, {offsetof(F, floor), 11}, {offsetof(F, target_x), 120},
                {offsetof(F, target_floor), 11}, {offsetof(F, state), 0}, {offsetof(F, walking), 2},
                {offsetof(F, target_door), 1}, {ds::figure_door_slot, 1}, {ds::figure_phase, 2},
                {ds::figure_lift_phase, 0}});
  r[kSaveFloors + 122 * 11 + offsetof(ds::floor_rec, open) + 1] = 1;
  // Wanderers walking on floors 2, 7 and 10.
  static constexpr int kWanderFloor[3] = {2, 7, 10};
  for (int f = 3; f < 6; ++f)
    figure(r, f, {{offsetof(F, x), 100 + 20 * f}, {offsetof(F, floor), kWanderFloor[f - 3]},
                  {offsetof(F, target_x), 200}, {offsetof(F, target_floor), kWanderFloor[f - 3]},
                  {offsetof(F, state), 1}, {offsetof(F, walking), 1}, {offsetof(F, target_door), -1},
                  {ds::figure_phase, 1}});
  // The door index as the day change builds it, then floor 3's two labels swapped on the board.
  for (size_t n = 1; n <= 13; ++n) {
    const size_t fl = kSaveFloors + 122 * n;
    for (size_t k = 0; k < 4 && r[fl + 20 + k] >= 1 && r[fl + 20 + k] <= 3; ++k) {
      const uint8_t x = r[fl + k];
      const size_t slot = x == 80 ? 0 : x == 116 ? 1 : x == 180 ? 2 : 3;
      r[kDoorIndex + 8 * (n - 1) + 2 * slot] = uint8_t(n);
      r[kDoorIndex + 8 * (n - 1) + 2 * slot + 1] = uint8_t(k);
    }
  }
  std::swap(r[kDoorIndex + 8 * 2 + 1], r[kDoorIndex + 8 * 2 + 7]);
  put_u16(r, kBlock79C6 + (ds::door_message.off - 0x79C6), 348);
  g.source1.res[kScreensSlotRes] = r;
}

}  // namespace kit
