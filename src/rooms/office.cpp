// The office: the way to the planner, the transmitter map and the save/load screen, the pending
// event text, and the falling-blocks game's buttons.
#include <cstdint>

#include "core/clock.h"
#include "core/events.h"
#include "rooms/rooms.h"
#include "stubs/natives.h"

namespace {

using namespace rooms;

constexpr routine kTetrisDraw{0x2B74, 0x069E}, kEventText{0x2B74, 0x1E56};
constexpr int16_t kTxMap = 25, kPlanner = 31, kSaveLoad = 58;

void present() { call(kPresentFrame); }
void sprite(int k, int x, int y) {
  const uint32_t e = room_sprite(1, k);
  call(kDrawSprite, lo(e), hi(e), x, y);
}

}  // namespace

void room_office_click() {
  native_prologue_a("room_office_click", 155);
  // The event text was drawn straight to the screen: any click shows the room again.
  if (s16(ds::room_mode) == 1) {
    present();
    dg_set_word(ds::room_mode, 0);
    return;
  }
  switch (const int16_t hot = s16(ds::hotspot_id)) {
    case 69: case 70: case 71: case 72: {
      static constexpr int16_t kCommand[] = {2, 1, 3, 4};
      static constexpr int kX[] = {189, 202, 189, 202}, kY[] = {89, 89, 101, 101};
      const int b = hot - 69;
      dg_set_word(ds::quaddle_cmd, uint16_t(kCommand[b]));
      sprite(18 + b, kX[b], kY[b]);
      present();
      break;
    }
    case 74:
      dg_set_word(ds::quaddle_cmd, 5);
      break;
    case 73:
      if (dg_word(ds::quaddle_enabled) == 0) break;
      dg_set_word(ds::quaddle_state, 0);
      R.AX = 0;
      call(kTetrisDraw, 0);
      present();
      dg_set_word(ds::room_mode, 2);
      break;
    case 62: {
      const int16_t delay = int16_t(s16(ds::quaddle_interval) - 1);
      dg_set_word(ds::quaddle_interval, uint16_t(delay < 1 ? 1 : delay));
      break;
    }
    case 54: {
      const uint16_t owner = dg_word(ds::room_owner);
      if (dg_word(ds::event_pending.at(owner)) == 0) break;
      call(kEventText, owner);
      dg_set_word(ds::room_mode, 1);
      break;
    }
    case 28:
      call(kRoomEnter, kTxMap);
      break;
    case 29:
      call(kRoomEnter, kPlanner);
      break;
    case 30:
      // Human seats share one game: none of them saves or loads it.
      if (seats_humans) break;
      sprite(1, 63, 12);
      present();
      call(kRoomEnter, kSaveLoad);
      break;
    case 68:
      call(kRoomEscape);
      break;
    default:
      break;
  }
}
