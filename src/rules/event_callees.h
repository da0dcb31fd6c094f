// The neighbours the award, the day events, the starters and the studios call, by address: each
// reaches its native when this build has it, else the game's own code.
#pragma once
#include <cstdint>

#include "stubs/game_call.h"

namespace callee {

inline void ui_draw_vizar_meter() { game_call(rt::ui_draw_vizar_meter); }
inline uint16_t series_episode_at(uint16_t p, uint16_t s, uint16_t k) {
  return uint16_t(game_call(rt::series_episode_at, p, s, k));
}
inline void studio_release(uint16_t j) { game_call(rt::studio_release, j); }
inline void studio_take_over(uint16_t j, uint16_t station) { game_call(rt::studio_take_over, j, station); }
inline void shoplist_delete(uint16_t p, uint16_t i) { game_call(rt::shoplist_delete, p, i); }
inline void news_add_event(uint16_t event, uint16_t a, uint16_t b) { game_call(rt::news_add_event, event, a, b); }
inline uint16_t sched_program_at(uint16_t p, uint16_t slot) { return uint16_t(game_call(rt::sched_program_at, p, slot)); }
inline void sched_clear_slot(uint16_t p, uint16_t slot) { game_call(rt::sched_clear_slot, p, slot); }
inline void library_refresh() { game_call(rt::library_refresh); }

}  // namespace callee
