// What the trade rooms' tests share: a room fixture whose click runs a handler with the mode,
// hotspot and cursor given and measures its time, the cursor test as a recorder, the current
// player's cash and the recorded warning.
#pragma once
#include <cstdint>

#include "rooms_fixture.h"

namespace roomfix {

// Words i and i + 1 of a recorded call as one 32-bit value.
inline uint32_t dword(const rec::Call& c, int i) { return uint32_t(c.w[i]) | uint32_t(c.w[i + 1]) << 16; }

struct TradeRoom : RoomClicks {
  // Station 1 plays, owns the room and has 500000 in cash; `more` are the room's own neighbours,
  // the cursor test among them answering from the cursor words (edges included).
  void start(std::span<const rec::Routine> more) {
    also(more);
    r.act["mouse_in_rect"] = [](const rec::Call& c) {
      const int16_t x = dg_s16(ds::cursor_x), y = dg_s16(ds::cursor_y);
      return x >= int16_t(c.w[0]) && y >= int16_t(c.w[1]) && x <= int16_t(c.w[2]) && y <= int16_t(c.w[3]) ? 1u : 0u;
    };
    dg_set_word(ds::current_player, 1), dg_set_word(ds::room_owner, 1);
    dg_set_far(ds::current_player_record, far_make(DGROUP_SEG, ds::player_record.at(1)));
    dg_set_dword(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)), 500000);
  }
  static int32_t cash() { return dg_s32(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash))); }
  // A click in `room` through `handler`; the time it took.
  uint64_t run(void (*handler)(), int room, int mode, int hot, int x, int y) {
    dg_set_word(ds::current_room, room), dg_set_word(ds::room_mode, mode), dg_set_word(ds::hotspot_id, hot), at(x, y);
    r.calls.clear();
    const uint64_t t0 = T;
    handler();
    return T - t0;
  }
  int warning() const {
    const rec::Call* c = r.find("ui_warning");
    return c ? c->w[0] : 0;
  }
};

}  // namespace roomfix
