// What the trade rooms' moves share: the current player's cash and the money routines, by address.
#pragma once
#include <cstdint>

#include "core/far.h"
#include "rooms/rooms.h"

namespace rooms {


inline uint16_t hi(int32_t v) { return uint16_t(uint32_t(v) >> 16); }
inline uint16_t lo(int32_t v) { return uint16_t(v); }

// The current player's cash (player_record + 8, through the seat's record pointer).
inline void add_cash(int32_t v) {
  const uint32_t rec = dg_far(ds::current_player_record);
  far_set_far(rec, 8, far_far(rec, 8) + uint32_t(v));
}
// money_check_afford answers 0 when the station can pay, 0xFFFF (after warning 59) when not.
inline bool afford(uint16_t station, int32_t price) { return uint16_t(call(rt::money_check_afford, station, lo(price), hi(price))) == 0; }
inline void ledger(uint16_t category, int32_t amount) { call(rt::ledger_add, category, lo(amount), hi(amount)); }
inline uint16_t draw_money() {
  R.AX = 0;
  return uint16_t(call(rt::ui_draw_money));
}
inline void drag_end() {
  R.AX = 0;
  call(rt::ui_drag_end);
}
inline uint16_t draw_bag(uint16_t mode, uint16_t layout) {
  R.AX = 0;
  return uint16_t(call(rt::ui_draw_bag, mode, layout));
}
// A blank 16 x 29 drag image grabbed at (x, y) with a picture of a room sprite bank drawn into it.
inline void drag_tape(int x, int y, uint32_t picture) {
  call(rt::ui_drag_begin, 16, 29, uint16_t(x), uint16_t(y), 0, 0, 11);
  call(rt::drag_image_draw, off_of(picture), seg_of(picture));
}

}  // namespace rooms
