// The routines of the game loop, the screens and the computer players that the rules call, by
// their addresses: each reaches its native when this build has it, else the game's own code.
#pragma once
#include <cstdint>

#include "game/game_call.h"

namespace callee {

inline void ledger_add(uint16_t category, int32_t amount) {
  game_call(0x1C18, 0x03A7, category, uint16_t(amount), uint16_t(uint32_t(amount) >> 16));
}
inline void msg_count_new(uint16_t station) { game_call(0x1C18, 0x0C73, station); }
inline void program_withdraw(uint16_t id) { game_call(0x1C18, 0x12F2, id); }
inline void contract_delete(uint16_t station, uint16_t position) { game_call(0x1C18, 0x1627, station, position); }
inline uint16_t ui_warning(uint16_t text) { return uint16_t(game_call(0x26A7, 0x005D, text)); }
inline void ui_draw_money() { game_call(0x26A7, 0x00E4); }
inline void planner_refresh() { game_call(0x0054, 0x4135); }
inline void ai_budget_distribute(uint16_t station, int32_t amount, int16_t contract) {
  game_call(0x348B, 0x04CD, station, uint16_t(amount), uint16_t(uint32_t(amount) >> 16), uint16_t(contract));
}
inline uint16_t random_n(uint16_t n, uint16_t salt) { return uint16_t(game_call(0x0D5E, 0x0229, n, salt)); }
inline void transmitters_recalc(uint16_t station) { game_call(0x1DA8, 0x1A03, station); }

}  // namespace callee
