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

// Transmitter slot s of station p (slot 0 holds the totals; 1 and 2 are the satellites).
inline uint16_t tx_slot_at(int p, int s) { return uint16_t(ds::transmitter_slot.at(p) + 14 * s); }
inline int32_t tx_slot_reach(int p, int s) { return sd(uint16_t(tx_slot_at(p, s) + offsetof(ds::transmitter_rec, reach))); }
inline int16_t tx_slot_status(int p, int s) {
  return sw(uint16_t(tx_slot_at(p, s) + offsetof(ds::transmitter_rec, day_status)));
}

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
inline uint16_t next_goal() { return uint16_t(game_call(0x2DD9, 0x3C0D)); }
// The audience and transmitter model.
inline int32_t new_reach(uint16_t x, uint16_t y) { return int32_t(game_call(0x1DA8, 0x2036, x, y)); }
inline int32_t site_reach(uint16_t x, uint16_t y) { return int32_t(game_call(0x1DA8, 0x17E3, x, y)); }
inline int32_t fee_step(int32_t v) { return int32_t(game_call(0x1DA8, 0x3F0D, uint16_t(v), uint16_t(uint32_t(v) >> 16))); }
inline void coverage_build(uint16_t p) { game_call(0x1DA8, 0x1ACB, p); }
inline void coverage_stamp(int s, int p, uint32_t pop, uint32_t cov) {
  game_call(0x1DA8, 0x1F08, uint16_t(s), uint16_t(p), uint16_t(pop), uint16_t(pop >> 16), uint16_t(cov), uint16_t(cov >> 16));
}
// The population of the map's columns x0..x1-1 over all 109 rows.
inline int32_t map_sum_population(uint16_t x0, uint16_t x1, uint32_t map) {
  return int32_t(game_call(0x1DA8, 0x1918, x0, uint16_t(0), x1, uint16_t(109), uint16_t(map), uint16_t(map >> 16)));
}
inline int32_t round_to(int32_t v, int32_t n) {
  return int32_t(game_call(0x1DA8, 0x2653, uint16_t(v), uint16_t(uint32_t(v) >> 16), uint16_t(n), uint16_t(uint32_t(n) >> 16)));
}
inline void transmitters_recalc(uint16_t p) { game_call(0x1DA8, 0x1A03, p); }
inline void tx_commit_day(uint16_t p) { game_call(0x222A, 0x02A1, p); }
// What a transmitter at the site would charge: the fee step of its potential viewers.
inline int32_t site_price(uint16_t x, uint16_t y) { return fee_step(ai::mul32(site_reach(x, y), 616) / 10); }
}  // namespace aic

// The stronger transmitter answer (an engine addition without a clock of its own).
bool ai_improve_on();
void ai_improve_step(int station);
void ai_improve_rebuild(int station);
uint32_t ai_improve_follow_fees(int station);
uint16_t ai_improve_save_size();
void ai_improve_save(uint8_t* buf);
void ai_improve_load(const uint8_t* state, uint16_t size);
struct text_cursor;
void ai_improve_state(text_cursor* t);
// The host's scripted purchase for a human station: 1 when it bought something.
int game_test_txbuy(int station, int max_fee);
// The answer's draws, open to tests: SplitMix64's step, and a draw from the lower or upper half of
// lo..hi mixed from the game minute, the station, the salt and the game's random number.
uint64_t ai_improve_splitmix(uint64_t z);
uint16_t ai_improve_draw(uint16_t lo, uint16_t hi, bool upper, int station, uint16_t salt);
// Puts the answer's hooks into the savegame, the script, the rules and the network state text.
void ai_improve_install();

// A value the game left on its stack, read by the schedule filling: the arrival test sets it.
extern uint16_t ai_stale_range;

// The ai-improve wish and scan turn (not 0: it has handled the turn).
int ai_improve_wants(int station);
int ai_improve_scan(int station);
