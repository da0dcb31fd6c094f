// What the computer players' natives share: their state by slot and station, and the routines of
// the neighbours and of the computer players' own later steps, called by address so that each is
// the same whether its native is in this build or not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/fixes.h"
#include "game/day.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/records.h"
#include "stubs/game_call.h"

namespace ai {

// 32-bit arithmetic as the game does it: wrapping products, truncating division.
inline int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

inline int acting_slot() { return dg_s8(ds::ai_acting_slot); }
inline int slot_station(int i) { return dg_s8(uint16_t(ds::computer_stations + i)); }
template <uint16_t W>
inline ds::field_w<W> player_at(int p, ds::field_w<W> field) { return {uint16_t(ds::player_record.at(p) + field.off)}; }
inline bool out_of_play(int p) { return dg_byte(player_at(p, REC_FIELD(ds::player_rec, out_of_play))) != 0; }
inline int16_t vizar_points(int p) { return dg_s16(player_at(p, REC_FIELD(ds::player_rec, vizar_points))); }
inline int16_t image(int p) { return dg_s16(player_at(p, REC_FIELD(ds::player_rec, image))); }
inline int32_t cash(int p) { return dg_s32(player_at(p, REC_FIELD(ds::player_rec, cash))); }
inline void set_cash(int p, int32_t v) { dg_set_dword(player_at(p, REC_FIELD(ds::player_rec, cash)), uint32_t(v)); }

// Budget plan of station p: account k, percentage k, and the bytes from +35.
inline uint16_t account_at(int p, int k) { return uint16_t(ds::budget_plan.at(p) + 4 * k); }
inline uint16_t share_at(int p, int k) { return uint16_t(ds::budget_plan.at(p) + REC_FIELD(ds::budget_plan_rec, share) + k); }
inline uint16_t plan_byte_at(int p, int off) { return uint16_t(ds::budget_plan.at(p) + off); }
constexpr int PLAN_FACTORS = 36, PLAN_RANK2 = 42, PLAN_RANK = 43, PLAN_AVG = 44;

// Production record of station p: studio, the byte after it, status.
inline uint16_t production_studio_at(int p) { return uint16_t(ds::ai_production.at(p)); }
inline int8_t production_status(int p) { return dg_s8(uint16_t(ds::ai_production.at(p) + 2)); }

// A manager figure's field (figure j is station j + 1's manager).
inline uint16_t figure_at(int j, size_t field) { return uint16_t(ds::figures.at(j) + field); }
inline int16_t figure(int j, ds::field_at<2> field) { return dg_s16(figure_at(j, field.off)); }
// Door k of floor n, one byte per field.
inline uint8_t door_byte(int n, ds::field_at<1> field, int k) { return dg_byte(uint16_t(ds::floors.at(n) + field.off + k)); }

// Transmitter slot s of station p (slot 0 holds the totals; 1 and 2 are the satellites).
inline uint16_t tx_slot_at(int p, int s) { return uint16_t(ds::transmitter_slot.at(p) + 14 * s); }
inline int32_t tx_slot_reach(int p, int s) { return dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(tx_slot_at(p, s))); }
inline int16_t tx_slot_status(int p, int s) {
  return dg_s16(REC_FIELD(ds::transmitter_rec, day_status).of(tx_slot_at(p, s)));
}

// Programme schedule and library of station p (row 0 programmes, 2 ads), and the records.
inline int16_t sched_prog(int p, int s) { return dg_s16(day::sched_at(uint16_t(p), 0, uint16_t(s))); }
inline uint16_t sched_ad_at(int p, int s) { return day::sched_at(uint16_t(p), 2, uint16_t(s)); }
inline int16_t lib_id(int p, int k, int e) { return dg_s16(day::library_at(uint16_t(p), uint16_t(k), uint16_t(e))); }
inline int8_t lib_count(int p, int k) { return dg_s8(day::library_count_at(uint16_t(p), uint16_t(k))); }
inline int8_t film_byte(int16_t id, ds::field_at<1> field) { return int8_t(far_byte(day::film_at(uint16_t(id)), field)); }
inline int8_t series_byte(int16_t id, ds::field_at<1> field) { return int8_t(far_byte(day::series_at(uint16_t(id)), field)); }
// The running hour, one on when its minute is past `late`.
inline int16_t next_hour(int late) { return int16_t(nb::clock_hour() + (dg_s16(ds::game_minute) > late ? 1 : 0)); }
// Yesterday's quality rating and the contracts' needs of station p.
inline int16_t rating_quality(int p) { return dg_s16(uint16_t(ds::ai_rating_quality.at(p))); }
inline uint16_t allowed_genres(int p) { return dg_word(uint16_t(ds::ai_contract_needs.at(p))); }
inline int32_t needed_viewers(int p) { return dg_s32(uint16_t(ds::ai_contract_needs.at(p) + 2)); }
// Contract c of station p, its ad plan row, and an ad's class minimum audience.
inline int16_t contract_count(int p) { return dg_s16(uint16_t(ds::contract_count.at(p))); }
inline uint16_t contract_at(int p, int c) { return uint16_t(ds::contract_slot.at(p) + 7 * c); }
inline uint16_t plan_row_at(int p, int c) { return uint16_t(ds::ad_plan.at(p) + 7 * c); }
inline int8_t plan_field(int p, int c, ds::field_at<1> f) { return dg_s8(uint16_t(plan_row_at(p, c) + f.off)); }
inline uint8_t plan_flags(int p, int c) { return dg_byte(REC_FIELD(ds::ad_plan_rec, flags).of(plan_row_at(p, c))); }
inline int8_t ad_byte(uint16_t a, ds::field_at<1> field) { return int8_t(far_byte(rec_ad(a), field)); }
inline int32_t class_min(int8_t k) {
  return dg_s32(uint16_t(ds::ad_class_min_audience.off + 4 * (k - 1)));
}
inline int32_t ad_min_viewers(uint16_t a) { return class_min(ad_byte(a, REC_FIELD(ds::ad_rec, min_audience_class))); }

}  // namespace ai

// The game's routines the computer players call, by address.
namespace aic {
inline uint16_t game_clock_get() { return uint16_t(game_call(rt::game_clock_get, uint16_t(ds::clock_secs), uint16_t(DGROUP_SEG))); }
inline uint16_t random_n(uint16_t n, uint16_t salt) { return uint16_t(game_call(rt::random_n, n, salt)); }
inline void ledger_add(uint16_t category, int32_t amount) {
  game_call(rt::ledger_add, category, uint16_t(amount), uint16_t(uint32_t(amount) >> 16));
}
inline uint16_t door_check_entry(uint16_t figure, uint16_t flag) { return uint16_t(game_call(rt::door_check_entry, figure, flag)); }
inline uint16_t series_episode_at(uint16_t p, uint16_t series, uint16_t slot) {
  return uint16_t(game_call(rt::series_episode_at, p, series, slot));
}
inline void dealer_refill() { game_call(rt::dealer_refill); }
// Later steps of the computer players.
inline void office_book_spots() { game_call(rt::ai_office_book_spots); }
inline void take_contracts() { game_call(rt::ai_take_contracts); }
inline void plan_film_purchases() { game_call(rt::ai_plan_film_purchases); }
inline void auction_rebid() { game_call(rt::ai_auction_rebid); }
inline void execute_purchases() { game_call(rt::ai_execute_purchases); }
inline void sell_weak_programs() { game_call(rt::ai_sell_weak_programs); }
inline uint16_t library_total_blocks(uint16_t p) { return uint16_t(day::call_ax(rt::library_total_blocks, 0, p)); }
inline void buy_news() { game_call(rt::ai_buy_news); }
inline uint16_t want_transmitter() { return uint16_t(game_call(rt::ai_want_transmitter)); }
inline void rebuild_coverage_step() { game_call(rt::ai_rebuild_coverage_step); }
inline void scan_transmitter_site() { game_call(rt::ai_scan_transmitter_site); }
inline void upgrade_ads() { game_call(rt::ai_upgrade_ads); }
inline void replace_weak_programs() { game_call(rt::ai_replace_weak_programs); }
inline void fill_ad_slots() { game_call(rt::ai_fill_ad_slots); }
inline void optimize_ads() { game_call(rt::ai_optimize_ads); }
inline void production_status(uint16_t p) { game_call(rt::ai_production_status, p); }
inline void rent_studio() { game_call(rt::ai_rent_studio); }
inline void buy_script() { game_call(rt::ai_buy_script); }
inline void next_shopping_list() { game_call(rt::ai_next_shopping_list); }
inline void buy_cast() { game_call(rt::ai_buy_cast); }
inline void start_production() { game_call(rt::ai_start_production); }
inline void plan_programs() { game_call(rt::ai_plan_programs); }
inline void buy_vizar_gift() { game_call(rt::ai_buy_vizar_gift); }
inline void give_vizar_gift() { game_call(rt::ai_give_vizar_gift); }
inline void swap_signs_sabotage() { game_call(rt::ai_swap_signs_sabotage); }
inline int16_t series_avg_topicality(uint16_t id) { return int16_t(game_call(rt::series_avg_topicality, id)); }
inline uint16_t contract_spots_per_day(uint16_t c, uint16_t p) { return uint16_t(game_call(rt::contract_spots_per_day, c, p)); }
inline uint16_t scripts_owned_avg_quality(uint16_t p) { return uint16_t(game_call(rt::scripts_owned_avg_quality, p)); }
inline void ad_requirements() { game_call(rt::ai_ad_requirements); }
inline uint16_t next_goal() { return uint16_t(game_call(rt::ai_next_goal)); }
// The schedule and the ads.
inline uint16_t place_program(uint16_t entry, uint16_t list, uint16_t s, uint16_t p) {
  return uint16_t(game_call(rt::sched_place_program, entry, list, s, p));
}
inline void remove_program(uint16_t p, uint16_t s) { game_call(rt::sched_remove_program, p, s); }
inline void clear_slot(uint16_t p, uint16_t s) { game_call(rt::sched_clear_slot, p, s); }
inline uint16_t place_ad(uint16_t c, uint16_t s, uint16_t p) { return uint16_t(game_call(rt::sched_place_ad, c, s, p)); }
inline int16_t clock_hour_round05() { return int16_t(game_call(rt::clock_hour_round05)); }
inline int16_t clock_hour_round55() { return int16_t(game_call(rt::clock_hour_round55)); }
inline uint16_t ad_target_group_ok(uint16_t ad, uint16_t genre) { return uint16_t(game_call(rt::ad_target_group_ok, ad, genre)); }
inline int32_t estimate(uint16_t hour, uint16_t id, uint16_t mode) { return int32_t(game_call(rt::ai_estimate_audience, hour, id, mode)); }
inline void place_live_programs() { game_call(rt::ai_place_live_programs); }
inline void fill_program_slot() { game_call(rt::ai_fill_program_slot); }
inline uint16_t count_short_programs() { return uint16_t(game_call(rt::ai_count_short_programs)); }
inline uint16_t find_schedule_gaps(uint32_t out, uint16_t n) {
  return uint16_t(game_call(rt::ai_find_schedule_gaps, uint16_t(out), uint16_t(out >> 16), n));
}
inline uint16_t contracts_all_booked() { return uint16_t(game_call(rt::ai_contracts_all_booked)); }
inline void book_programs_for_contract(uint16_t c, uint16_t wanted) { game_call(rt::ai_book_programs_for_contract, c, wanted); }
inline void book_contract_spots(uint16_t c, uint16_t first, uint16_t last) { game_call(rt::ai_book_contract_spots, c, first, last); }
inline uint16_t can_take_contract(uint16_t a) { return uint16_t(game_call(rt::ai_can_take_contract, a)); }
inline void ad_plan_init(uint16_t c) { game_call(rt::ai_ad_plan_init, c); }
inline void ad_plan_book(uint16_t s, uint16_t c, uint16_t add, uint16_t p) { game_call(rt::ad_plan_book, s, c, add, p); }
inline uint16_t ad_genre_allowed(uint16_t x, uint16_t a, uint16_t kind) { return uint16_t(game_call(rt::ad_genre_allowed, x, a, kind)); }
inline uint16_t find_better_ad(uint16_t c, uint16_t s) { return uint16_t(game_call(rt::ai_find_better_ad, c, s)); }
inline void book_ad_spots(uint16_t p, uint16_t a, uint16_t from, uint16_t to, uint16_t mode, uint16_t c) {
  game_call(rt::ai_book_ad_spots, p, a, from, to, mode, c);
}
inline uint16_t adagency_refill() { return uint16_t(game_call(rt::adagency_refill)); }
inline uint16_t viewers_to_pct(uint16_t p, int32_t v) {
  return uint16_t(game_call(rt::viewers_to_pct, p, uint16_t(v), uint16_t(uint32_t(v) >> 16)));
}
// Prices, the auction and the market.
inline int32_t movie_price(uint16_t f) { return int32_t(game_call(rt::movie_price, f)); }
inline int32_t series_price(uint16_t s) { return int32_t(game_call(rt::series_price, s)); }
inline int32_t auction_increment(uint16_t i) { return int32_t(game_call(rt::auction_increment, i)); }
inline void program_withdraw(uint16_t id) { game_call(rt::program_withdraw, id); }
inline void library_refresh() { game_call(rt::library_refresh); }
inline void plan_auction_bid(uint16_t g) { game_call(rt::ai_plan_auction_bid, g); }
inline void sell_program(uint16_t list, uint16_t k) { game_call(rt::ai_sell_program, list, k); }
// The audience and transmitter model.
inline int32_t new_reach(uint16_t x, uint16_t y) { return int32_t(game_call(rt::transmitter_new_reach, x, y)); }
inline int32_t site_reach(uint16_t x, uint16_t y) { return int32_t(game_call(rt::transmitter_reach, x, y)); }
inline int32_t fee_step(int32_t v) { return int32_t(game_call(rt::transmitter_fee_bracket, uint16_t(v), uint16_t(uint32_t(v) >> 16))); }
inline void coverage_build(uint16_t p) { game_call(rt::coverage_build, p); }
inline void coverage_stamp(int s, int p, uint32_t pop, uint32_t cov) {
  game_call(rt::coverage_stamp, uint16_t(s), uint16_t(p), uint16_t(pop), uint16_t(pop >> 16), uint16_t(cov), uint16_t(cov >> 16));
}
// The population of the map's columns x0..x1-1 over all 109 rows.
inline int32_t map_sum_population(uint16_t x0, uint16_t x1, uint32_t map) {
  return int32_t(game_call(rt::map_sum_population, x0, uint16_t(0), x1, uint16_t(109), uint16_t(map), uint16_t(map >> 16)));
}
inline int32_t round_to(int32_t v, int32_t n) {
  return int32_t(game_call(rt::round_to, uint16_t(v), uint16_t(uint32_t(v) >> 16), uint16_t(n), uint16_t(uint32_t(n) >> 16)));
}
inline void transmitters_recalc(uint16_t p) { game_call(rt::transmitters_recalc, p); }
inline void tx_commit_day(uint16_t p) { game_call(rt::tx_commit_day, p); }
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

// A value the game left on its stack, read by the schedule filling: the arrival test sets it. It is
// stored with the seats' world state (game/seats.cpp), which carries it across the seats' turns.
extern uint16_t ai_stale_range;

// The ai-improve wish and scan turn (not 0: it has handled the turn).
int ai_improve_wants(int station);
int ai_improve_scan(int station);
