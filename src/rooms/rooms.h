// What the room handlers and dialogs share: calls to other modules' routines by address, and the
// addresses of those most of them reach.
#pragma once
#include <cstdint>

#include "core/events.h"
#include "core/far.h"
#include "core/machine.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "rules/production_time.h"
#include "stubs/game_call.h"
#include "screens/screens.h"
#include "stubs/game_call.h"

namespace rooms {

// Calls by address and picture-bank entries as the screens have them.
using scr::bank_entry;
using scr::call;
// Entry k of room sprite bank b (1..4).
inline uint32_t room_sprite(int b, int k) { return bank_entry(dg_far(ds::room_slots.at(b - 1)), k); }


// The game clock stopped and started in every seat, with `between` run while it stands.
template <class F>
void clock_world(F between) {
  const int old = seat_clock_world;
  seat_clock_world = 1;
  R.AX = 0;
  call(rt::game_clock_stop);
  between();
  call(rt::game_clock_start);
  seat_clock_world = old;
}

}  // namespace rooms
