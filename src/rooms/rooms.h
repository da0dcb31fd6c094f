// What the room handlers and dialogs share: calls to other modules' routines by address, and the
// addresses of those most of them reach.
#pragma once
#include <cstdint>

#include "core/events.h"
#include "core/far.h"
#include "core/machine.h"
#include "core/host_mem.h"
#include "game/ds_map.h"
#include "game/game_call.h"
#include "screens/screens.h"

namespace rooms {

// Calls by address and picture-bank entries as the screens have them.
using routine = scr::routine;
using scr::bank_entry;
using scr::call;
using scr::set_far;
using scr::kPresentFrame;
inline int16_t s16(uint16_t off) { return int16_t(dg_word(off)); }
// Entry k of room sprite bank b (1..4).
inline uint32_t room_sprite(int b, int k) { return bank_entry(dg_far(ds::room_slots.at(b - 1)), k); }

// The production-time fix's rewrite of a production's end text (far text, studio), installed with
// the rules' options; null: the game's text stays.
inline void (*prodtime_end_text)(uint32_t text, uint16_t studio) = nullptr;

inline constexpr routine kRoomEnter{0x0054, 0x0E5F}, kRoomReturn{0x0054, 0x0D03}, kRoomEscape{0x0054, 0x2741},
    kDrawSprite{0x105E, 0x0D3B}, kClipReset{0x105E, 0x11B5},
    kPopupOpen{0x105E, 0x058C}, kPopupClose{0x105E, 0x06EA}, kCursorHide{0x105E, 0x01AE},
    kCursorShow{0x105E, 0x000E}, kBitmapAlloc{0x382C, 0x000E}, kMemFree{0x0D5E, 0x0729},
    kVgaGet{0x3747, 0x0006}, kVgaPut{0x374E, 0x0009}, kTextDup{0x0D5E, 0x0795};

inline constexpr routine kClockStop{0x0D5E, 0x0280}, kClockStart{0x0D5E, 0x02B1};
// The game clock stopped and started in every seat, with `between` run while it stands.
template <class F>
void clock_world(F between) {
  const int old = seat_clock_world;
  seat_clock_world = 1;
  R.AX = 0;
  call(kClockStop);
  between();
  call(kClockStart);
  seat_clock_world = old;
}

}  // namespace rooms
