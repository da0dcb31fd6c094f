// What the computer players' natives share: their state by slot and station, and the routines of
// the neighbours and of the computer players' own later steps, called by address so that each is
// the same whether its native is in this build or not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "game/day.h"
#include "game/ds_map.h"
#include "game/game_call.h"
#include "game/records.h"
#include "rules/fixes.h"

namespace ai {

using day::b;
using day::sb;
using day::sd;
using day::set;
using day::setb;
using day::setd;
using day::sw;
using day::w;

// 32-bit arithmetic as the game does it: wrapping products, truncating division.
inline int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

inline int acting_slot() { return sb(ds::ai_acting_slot); }
inline int slot_station(int i) { return sb(uint16_t(ds::computer_stations + i)); }
inline uint16_t player_at(int p, size_t field) { return uint16_t(ds::player_record.at(p) + field); }
inline bool out_of_play(int p) { return b(player_at(p, offsetof(ds::player_rec, out_of_play))) != 0; }
inline int16_t vizar_points(int p) { return sw(player_at(p, offsetof(ds::player_rec, vizar_points))); }
inline int16_t image(int p) { return sw(player_at(p, offsetof(ds::player_rec, image))); }
inline int32_t cash(int p) { return sd(player_at(p, offsetof(ds::player_rec, cash))); }
inline void set_cash(int p, int32_t v) { setd(player_at(p, offsetof(ds::player_rec, cash)), uint32_t(v)); }

// Budget plan of station p: account k, percentage k, and the bytes from +35.
inline uint16_t account_at(int p, int k) { return uint16_t(ds::budget_plan.at(p) + 4 * k); }
inline uint16_t share_at(int p, int k) { return uint16_t(ds::budget_plan.at(p) + offsetof(ds::budget_plan_rec, share) + k); }
inline uint16_t plan_byte_at(int p, int off) { return uint16_t(ds::budget_plan.at(p) + off); }
constexpr int PLAN_FACTORS = 36, PLAN_RANK2 = 42, PLAN_RANK = 43, PLAN_AVG = 44;

// Production record of station p: studio, the byte after it, status.
inline uint16_t production_studio_at(int p) { return uint16_t(ds::ai_production.at(p)); }
inline int8_t production_status(int p) { return sb(uint16_t(ds::ai_production.at(p) + 2)); }

// A manager figure's field (figure j is station j + 1's manager).
inline uint16_t figure_at(int j, size_t field) { return uint16_t(ds::figures.at(j) + field); }
inline int16_t figure(int j, size_t field) { return sw(figure_at(j, field)); }
// Door k of floor n, one byte per field.
inline uint8_t door_byte(int n, size_t field, int k) { return b(uint16_t(ds::floors.at(n) + field + k)); }

}  // namespace ai

// The game's routines the computer players call, by address.
namespace aic {
inline uint16_t game_clock_get() { return uint16_t(game_call(0x0D5E, 0x02D6, uint16_t(ds::clock_secs), uint16_t(DGROUP_SEG))); }
inline uint16_t random_n(uint16_t n, uint16_t salt) { return uint16_t(game_call(0x0D5E, 0x0229, n, salt)); }
inline void ledger_add(uint16_t category, int32_t amount) {
  game_call(0x1C18, 0x03A7, category, uint16_t(amount), uint16_t(uint32_t(amount) >> 16));
}
inline uint16_t door_check_entry(uint16_t figure, uint16_t flag) { return uint16_t(game_call(0x1DA8, 0x3643, figure, flag)); }
inline uint16_t series_episode_at(uint16_t p, uint16_t series, uint16_t slot) {
  return uint16_t(game_call(0x1C18, 0x1116, p, series, slot));
}
inline void dealer_refill() { game_call(0x24B8, 0x04B9); }
// Later steps of the computer players.
inline void office_book_spots() { game_call(0x2DD9, 0x1498); }
inline void take_contracts() { game_call(0x2DD9, 0x311D); }
inline void plan_film_purchases() { game_call(0x2DD9, 0x1A3F); }
inline void auction_rebid() { game_call(0x2DD9, 0x2386); }
inline void execute_purchases() { game_call(0x2DD9, 0x1DDA); }
inline void sell_weak_programs() { game_call(0x2DD9, 0x2E72); }
inline uint16_t library_total_blocks(uint16_t p) { return uint16_t(day::call_ax(0x2DD9, 0x3576, 0, p)); }
inline void buy_news() { game_call(0x32BA, 0x0124); }
inline uint16_t want_transmitter() { return uint16_t(game_call(0x2DD9, 0x4B84)); }
inline void rebuild_coverage_step() { game_call(0x2DD9, 0x4C06); }
inline void scan_transmitter_site() { game_call(0x2DD9, 0x4862); }
inline void upgrade_ads() { game_call(0x2DD9, 0x0710); }
inline void replace_weak_programs() { game_call(0x2DD9, 0x0349); }
inline void fill_ad_slots() { game_call(0x2DD9, 0x0B13); }
inline void optimize_ads() { game_call(0x32BA, 0x0AFD); }
inline void production_status(uint16_t p) { game_call(0x2DD9, 0x41FF, p); }
inline void rent_studio() { game_call(0x348B, 0x098D); }
inline void buy_script() { game_call(0x348B, 0x0AAF); }
inline void next_shopping_list() { game_call(0x348B, 0x0F05); }
inline void buy_cast() { game_call(0x348B, 0x1087); }
inline void start_production() { game_call(0x348B, 0x0DF7); }
inline void plan_programs() { game_call(0x32BA, 0x1432); }
inline void buy_vizar_gift() { game_call(0x32BA, 0x11AE); }
inline void give_vizar_gift() { game_call(0x32BA, 0x1331); }
inline void swap_signs_sabotage() { game_call(0x32BA, 0x1800); }
inline int16_t series_avg_topicality(uint16_t id) { return int16_t(game_call(0x2DD9, 0x3085, id)); }
inline uint16_t contract_spots_per_day(uint16_t c, uint16_t p) { return uint16_t(game_call(0x2DD9, 0x3754, c, p)); }
inline uint16_t scripts_owned_avg_quality(uint16_t p) { return uint16_t(game_call(0x2DD9, 0x43D6, p)); }
inline void ad_requirements() { game_call(0x348B, 0x02A3); }
}  // namespace aic

// The stronger transmitter answer (an engine addition without a clock of its own).
bool ai_improve_on();
void ai_improve_step(int station);
void ai_improve_rebuild(int station);

// A value the game left on its stack, read by the schedule filling: the arrival test sets it.
extern uint16_t ai_stale_range;

// The ai-improve wish and scan turn (not 0: it has handled the turn).
int ai_improve_wants(int station);
int ai_improve_scan(int station);
