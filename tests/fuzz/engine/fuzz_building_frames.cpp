// Building frames on any floor and figure records (a pack's building, a savegame's figures), the
// tick advancing: every frame must end without a host fault. Each byte is taken into the range its
// field has in the game's data; what the building data must offer stays: two doors a figure can
// use on every floor, and a figure step that is not 0.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game_fuzz.h"
#include "../../engine/game/driver_ticks.h"
#include "../../engine/screens/kit_building.h"
#include "core/clock.h"
#include "core/events.h"

namespace {

constexpr size_t kFloorBytes = 14 * 122, kFigureBytes = 6 * 30, kHead = 8;
constexpr uint16_t kMessages[] = {0, 1, 244, 298, 299, 302, 348, 89};

int in(uint8_t v, int lo, int hi) { return lo + v % (hi - lo + 1); }

void put_floors(const uint8_t* d) {
  for (int u = 0; u <= 13; ++u) {
    const uint8_t* f = d + 122 * u;
    const uint16_t at = ds::floors.at(u);
    for (int k = 0; k < 10; ++k) {
      const bool door = u >= 1 && k < 2;
      auto put = [&](size_t field, int v) { dg_set_byte(uint16_t(at + field + k), uint8_t(v)); };
      put(offsetof(ds::floor_rec, door_x), in(f[k], 56, 232));
      put(offsetof(ds::floor_rec, door_y), in(f[10 + k], 0, 20));
      put(offsetof(ds::floor_rec, door_kind), door ? in(f[20 + k], 1, 3) : in(f[20 + k], 0, 12));
      put(offsetof(ds::floor_rec, room), f[30 + k]);
      put(offsetof(ds::floor_rec, sign), in(f[40 + k], 100, 140));
      put(offsetof(ds::floor_rec, open), f[60 + k] & 1);
      put(offsetof(ds::floor_rec, owner), in(f[70 + k], 0, 3));
      put(offsetof(ds::floor_rec, label_width), in(f[80 + k], 1, 12));
      put(offsetof(ds::floor_rec, label_lines), in(f[90 + k], 1, 4));
      put(offsetof(ds::floor_rec, label_icon), in(f[100 + k], 0, 8));
    }
    dg_set_word(uint16_t(at + offsetof(ds::floor_rec, wall_style)), uint16_t(in(f[120], 1, 3)));
  }
}

void put_figures(const uint8_t* d) {
  for (int i = 0; i < 6; ++i) {
    const uint8_t* f = d + 30 * i;
    auto word = [&](size_t field, int v) { dg_set_word(kitbld::figure_field(i, field), uint16_t(v)); };
    word(offsetof(ds::figure_rec, x), in(f[0], 40, 250));
    word(offsetof(ds::figure_rec, floor), in(f[1], 1, 13));
    word(offsetof(ds::figure_rec, target_x), in(f[2], 40, 250));
    word(offsetof(ds::figure_rec, target_floor), in(f[3], 1, 13));
    word(offsetof(ds::figure_rec, back_x), f[4] & 1 ? in(f[5], 40, 250) : 0);
    word(ds::figure_phase, in(f[6], -1, 7));
    word(offsetof(ds::figure_rec, state), in(f[7], 0, 5));
    word(ds::figure_action, in(f[8], 0, 3));
    word(offsetof(ds::figure_rec, target_door), in(f[9], -2, 9));
    word(offsetof(ds::figure_rec, word20), in(f[10], 0, 9));
    word(ds::figure_lift_phase, in(f[11], 0, 4));
    word(ds::figure_kind, in(f[12], 0, 2));
    word(ds::figure_step, in(f[13], 1, 4));
    word(offsetof(ds::figure_rec, word28), f[14] & 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static gamefuzz::Start start = [] {
    kitbld::setup();
    // The driver's timer moves the tick word while a frame runs, as the game's draws need: a figure
    // choosing another floor redraws until the seed, which the tick is part of, gives one.
    kitsnd::driver_ticking();
    return gamefuzz::Start::take();
  }();
  if (size < kHead + kFloorBytes + kFigureBytes) return 0;
  start.restore();
  // The head: frames, hour, elevator floor, offset and door stage, the arrow, the message.
  const int frames = 1 + data[0] % 16;
  dg_set_word(ds::game_hour, uint16_t(in(data[1], 17, 24)));
  dg_set_word(ds::elevator_floor, uint16_t(in(data[2], 1, 13)));
  dg_set_word(ds::elevator_subfloor, uint16_t(3 * in(data[3], -9, 9)));
  dg_set_word(ds::elevator_stops, uint16_t(in(data[4], 0, 2)));
  dg_set_word(ds::cursor_show_count, data[5] & 1);
  dg_set_word(ds::cursor_x, uint16_t(in(data[6], 0, 255)));
  dg_set_word(ds::cursor_y, uint16_t(in(data[7], 0, 199)));
  dg_set_word(ds::door_message, kMessages[data[5] >> 1 & 7]);
  dg_set_word(ds::bld_bomb_timer, data[5] & 0x10 ? 1000 : 0);
  dg_set_word(ds::bld_bomb_floor, uint16_t(in(data[6], 1, 13))), dg_set_word(ds::bld_bomb_door, uint16_t(in(data[7], 0, 1)));
  put_floors(data + kHead);
  put_figures(data + kHead + kFloorBytes);
  for (int f = 0; f < frames; ++f) {
    dg_set_word(ds::timer_ticks, uint16_t(dg_word(ds::timer_ticks) + 3));
    bld_update_frame();
    if (!start.vectors_kept()) return 0;
  }
  return 0;
}
