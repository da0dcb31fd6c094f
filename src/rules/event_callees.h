// The neighbours the award, the day events, the starters and the studios call, by address: each
// reaches its native when this build has it, else the game's own code.
#pragma once
#include <cstdint>

#include "game/game_call.h"

namespace callee {

inline void ui_draw_vizar_meter() { game_call(0x26A7, 0x01DF); }
inline uint16_t series_episode_at(uint16_t p, uint16_t s, uint16_t k) {
  return uint16_t(game_call(0x1C18, 0x1116, p, s, k));
}
inline void studio_release(uint16_t j) { game_call(0x229E, 0x1264, j); }
inline void studio_take_over(uint16_t j, uint16_t station) { game_call(0x229E, 0x1080, j, station); }
inline void shoplist_delete(uint16_t p, uint16_t i) { game_call(0x1C18, 0x15C5, p, i); }
inline void news_add_event(uint16_t event, uint16_t a, uint16_t b) { game_call(0x1C18, 0x069A, event, a, b); }
inline uint16_t sched_program_at(uint16_t p, uint16_t slot) { return uint16_t(game_call(0x24B8, 0x1BFD, p, slot)); }
inline void sched_clear_slot(uint16_t p, uint16_t slot) { game_call(0x0054, 0x2505, p, slot); }
inline void library_refresh() { game_call(0x0054, 0x41E2); }

}  // namespace callee
