// The routines of the game loop, the screens and the computer players that the rules call, by
// their addresses: each reaches its native when this build has it, else the game's own code.
#pragma once
#include <cstdint>

#include "stubs/game_call.h"

namespace callee {

inline void ledger_add(uint16_t category, int32_t amount) {
  game_call(rt::ledger_add, category, uint16_t(amount), uint16_t(uint32_t(amount) >> 16));
}
inline void msg_count_new(uint16_t station) { game_call(rt::msg_count_new, station); }
inline void program_withdraw(uint16_t id) { game_call(rt::program_withdraw, id); }
inline void contract_delete(uint16_t station, uint16_t position) { game_call(rt::contract_delete, station, position); }
inline uint16_t ui_warning(uint16_t text) { return uint16_t(game_call(rt::ui_warning, text)); }
inline void ui_draw_money() { game_call(rt::ui_draw_money); }
inline void planner_refresh() { game_call(rt::planner_refresh); }
inline void ai_budget_distribute(uint16_t station, int32_t amount, int16_t contract) {
  game_call(rt::ai_budget_distribute, station, uint16_t(amount), uint16_t(uint32_t(amount) >> 16), uint16_t(contract));
}
inline uint16_t random_n(uint16_t n, uint16_t salt) { return uint16_t(game_call(rt::random_n, n, salt)); }
inline void transmitters_recalc(uint16_t station) { game_call(rt::transmitters_recalc, station); }

}  // namespace callee
