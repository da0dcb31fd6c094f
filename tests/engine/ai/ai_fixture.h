// The computer players' natives on the game data fixture. Every routine they reach by address
// (the neighbours' and their own later steps) is a recording stand-in, planted always, so the tests
// follow the computer players' own steps and the order of their calls whatever has landed.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "../game/day_fixture.h"
#include "ai/ai.h"
#include "stubs/routine_addrs.h"

namespace aifix {

using dayfix::Day;

// Each row gives a routine's address, the name its calls are recorded under and its number of
// argument words. The name is the key for act, answer and count, so a test must spell it as here.
// The word count fixes how many values reach an act's vector and the recorded text:
// series_episode_at with 3 words is logged as "series_episode_at(2,3,4)". A routine without a row
// is not replaced by this table.
inline constexpr dayfix::Neighbour kCallees[] = {
    {rt::game_clock_get.seg, rt::game_clock_get.off, "game_clock_get", 2},       {rt::random_n.seg, rt::random_n.off, "random_n", 2},
    {rt::ledger_add.seg, rt::ledger_add.off, "ledger_add", 3},           {rt::door_check_entry.seg, rt::door_check_entry.off, "door_check_entry", 2},
    {rt::series_episode_at.seg, rt::series_episode_at.off, "series_episode_at", 3},    {rt::dealer_refill.seg, rt::dealer_refill.off, "dealer_refill", 0},
    {rt::room_escape.seg, rt::room_escape.off, "room_escape", 0},          {rt::ui_draw_money.seg, rt::ui_draw_money.off, "ui_draw_money", 0},
    {rt::rudar_daily_update.seg, rt::rudar_daily_update.off, "rudar_daily_update", 0},   {rt::ai_office_book_spots.seg, rt::ai_office_book_spots.off, "ai_office_book_spots", 0},
    {rt::ai_take_contracts.seg, rt::ai_take_contracts.off, "ai_take_contracts", 0},    {rt::ai_plan_film_purchases.seg, rt::ai_plan_film_purchases.off, "ai_plan_film_purchases", 0},
    {rt::ai_auction_rebid.seg, rt::ai_auction_rebid.off, "ai_auction_rebid", 0},     {rt::ai_execute_purchases.seg, rt::ai_execute_purchases.off, "ai_execute_purchases", 0},
    {rt::ai_sell_weak_programs.seg, rt::ai_sell_weak_programs.off, "ai_sell_weak_programs", 0}, {rt::library_total_blocks.seg, rt::library_total_blocks.off, "library_total_blocks", 1},
    {rt::ai_buy_news.seg, rt::ai_buy_news.off, "ai_buy_news", 0},          {rt::ai_want_transmitter.seg, rt::ai_want_transmitter.off, "ai_want_transmitter", 0},
    {rt::ai_rebuild_coverage_step.seg, rt::ai_rebuild_coverage_step.off, "ai_rebuild_coverage_step", 0}, {rt::ai_scan_transmitter_site.seg, rt::ai_scan_transmitter_site.off, "ai_scan_transmitter_site", 0},
    {rt::ai_upgrade_ads.seg, rt::ai_upgrade_ads.off, "ai_upgrade_ads", 0},       {rt::ai_replace_weak_programs.seg, rt::ai_replace_weak_programs.off, "ai_replace_weak_programs", 0},
    {rt::ai_fill_ad_slots.seg, rt::ai_fill_ad_slots.off, "ai_fill_ad_slots", 0},     {rt::ai_optimize_ads.seg, rt::ai_optimize_ads.off, "ai_optimize_ads", 0},
    {rt::ai_production_status.seg, rt::ai_production_status.off, "ai_production_status", 1}, {rt::ai_rent_studio.seg, rt::ai_rent_studio.off, "ai_rent_studio", 0},
    {rt::ai_buy_script.seg, rt::ai_buy_script.off, "ai_buy_script", 0},        {rt::ai_next_shopping_list.seg, rt::ai_next_shopping_list.off, "ai_next_shopping_list", 0},
    {rt::ai_buy_cast.seg, rt::ai_buy_cast.off, "ai_buy_cast", 0},          {rt::ai_start_production.seg, rt::ai_start_production.off, "ai_start_production", 0},
    {rt::ai_plan_programs.seg, rt::ai_plan_programs.off, "ai_plan_programs", 0},     {rt::ai_buy_vizar_gift.seg, rt::ai_buy_vizar_gift.off, "ai_buy_vizar_gift", 0},
    {rt::ai_give_vizar_gift.seg, rt::ai_give_vizar_gift.off, "ai_give_vizar_gift", 0},   {rt::ai_swap_signs_sabotage.seg, rt::ai_swap_signs_sabotage.off, "ai_swap_signs_sabotage", 0},
    {rt::series_avg_topicality.seg, rt::series_avg_topicality.off, "series_avg_topicality", 1}, {rt::contract_spots_per_day.seg, rt::contract_spots_per_day.off, "contract_spots_per_day", 2},
    {rt::scripts_owned_avg_quality.seg, rt::scripts_owned_avg_quality.off, "scripts_owned_avg_quality", 1}, {rt::ai_ad_requirements.seg, rt::ai_ad_requirements.off, "ai_ad_requirements", 0},
    {rt::coverage_build.seg, rt::coverage_build.off, "coverage_build", 1},        {rt::transmitter_new_reach.seg, rt::transmitter_new_reach.off, "transmitter_new_reach", 2},
    {rt::transmitter_reach.seg, rt::transmitter_reach.off, "transmitter_reach", 2},     {rt::transmitter_fee_bracket.seg, rt::transmitter_fee_bracket.off, "transmitter_fee_bracket", 2},
    {rt::coverage_stamp.seg, rt::coverage_stamp.off, "coverage_stamp", 6},        {rt::map_sum_population.seg, rt::map_sum_population.off, "map_sum_population", 6},
    {rt::round_to.seg, rt::round_to.off, "round_to", 4},              {rt::transmitters_recalc.seg, rt::transmitters_recalc.off, "transmitters_recalc", 1},
    {rt::script_items_bought.seg, rt::script_items_bought.off, "script_items_bought", 2},   {rt::script_episode_count.seg, rt::script_episode_count.off, "script_episode_count", 1},
    {rt::script_count_scenes.seg, rt::script_count_scenes.off, "script_count_scenes", 1},   {rt::script_role_match_pct.seg, rt::script_role_match_pct.off, "script_role_match_pct", 4},
    {rt::studio_request_rent.seg, rt::studio_request_rent.off, "studio_request_rent", 2},   {rt::studio_new_shopping_list.seg, rt::studio_new_shopping_list.off, "studio_new_shopping_list", 1},
    {rt::studio_start_production.seg, rt::studio_start_production.off, "studio_start_production", 1}, {rt::library_contains.seg, rt::library_contains.off, "library_contains", 3},
    {rt::script_list_delete.seg, rt::script_list_delete.off, "script_list_delete", 2},    {rt::scriptagency_refill.seg, rt::scriptagency_refill.off, "scriptagency_refill", 0},
    {rt::news_price.seg, rt::news_price.off, "news_price", 1},            {rt::news_inbox_delete.seg, rt::news_inbox_delete.off, "news_inbox_delete", 2},
    {rt::news_rate_player.seg, rt::news_rate_player.off, "news_rate_player", 2},
};

inline uint16_t now_secs = 0;

// Base of the computer players' tests. It starts each test from one known world and offers short
// ways to put doors, figures and plan bytes in place. State is written straight into the data
// segment, so a test sets only what differs from SetUp.
struct Ai : gamefix::GameData {
  void SetUp() override {
    GameData::SetUp();
    dayfix::calls.clear();
    dayfix::planted.clear();
    for (const auto& c : kCallees) Day::plant_over(c.seg, c.off, c.name, c.words);
    now_secs = 0;
    Day::act("game_clock_get", [](const std::vector<uint16_t>&) { return uint32_t(now_secs); });
    // A constant answer, so that a step that draws a number takes the same branch in every run.
    Day::act("random_n", [](const std::vector<uint16_t>&) { return 1u; });
    // room_escape leaves one room at a time, back to the building.
    Day::act("room_escape", [](const std::vector<uint16_t>&) {
      // Read as signed: a negative room counts as the building and becomes 0 instead of stepping
      // further down. From room 3 three calls give 2, 1, 0, and further calls stay at 0, so a
      // caller that leaves rooms until it is outside comes to an end.
      const int16_t r = dg_s16(ds::current_room);
      dg_set_word(ds::current_room, uint16_t(r > 0 ? r - 1 : 0));
      return 0u;
    });
    // The far pointers of the game's tables are aimed at the fixture's own segments, where the
    // tests write their film and series records.
    dg_set_far(ds::films_ptr, far_make(dayfix::kFilmSeg, 0));
    dg_set_far(ds::series_ptr, far_make(dayfix::kSeriesSeg, 0));
    // Cleared by linear address, the segment times 16, since 0x11000 bytes is 0x1000 more than a
    // 16-bit offset can span. Zeroed records matter to the tests: a film nobody filled in has
    // quality and topicality 0.
    std::memset(M + (uint32_t(dayfix::kFilmSeg) << 4), 0, 0x11000);
    // A plain building: no rooms but those a test puts in.
    std::memset(host_addr(DGROUP_SEG, ds::floors), 0, ds::floors.bytes());
    // All-zero figures are on floor 0, at x 0, with the target equal to the position and not
    // walking, so they count as arrived.
    std::memset(host_addr(DGROUP_SEG, ds::figures), 0, ds::figures.bytes());
    std::memset(host_addr(DGROUP_SEG, ds::ai_state), 0, ds::ai_state.bytes());
    // Slots 0 and 1 hold the station numbers 2 and 3, which leaves station 1 to the human. A slot
    // of 0 means no computer station there; tests write 0 to switch one off.
    dg_set_byte(ds::computer_stations.at(0), 2);
    dg_set_byte(ds::computer_stations.at(1), 3);
    dg_set_word(ds::current_player, 1);
    dg_set_word(ds::own_figure, 0);
    dg_set_word(ds::current_room, 0);
    // The middle setting for the plan tests: at 2 the best station gets 20 % for account 0, at 3
    // it gets nothing.
    dg_set_word(ds::difficulty, 2);
    // An engine variable set directly, not a field of the game data written above, so it is put
    // back here to keep one test's value out of the next.
    ai_stale_range = 0;
  }
  // The fixture's own records go first, then the base class takes down the game data, the reverse
  // of SetUp.
  void TearDown() override {
    dayfix::calls.clear();
    dayfix::planted.clear();
    GameData::TearDown();
  }
  static std::vector<std::string> names() { return Day::names(); }
  static std::vector<std::string> strs() { return Day::strs(); }
  static int count(const std::string& n) { return Day::count(n); }
  static void act(const char* name, dayfix::Act a) { Day::act(name, std::move(a)); }
  // The same value for whatever arguments; it is captured by copy, so later changes to the
  // caller's variable do not reach it. Use act where the answer depends on the arguments.
  static void answer(const char* name, uint32_t v) {
    act(name, [v](const std::vector<uint16_t>&) { return v; });
  }
  // Door k of floor n: room, owner, studio and x code.
  static void door(int n, int k, uint8_t room, uint8_t owner = 0, uint8_t studio = 0, uint8_t x = 40) {
    // A floor record keeps its doors as parallel byte arrays, so door k is byte k of each of the
    // four. k is added without a check and must be a door the record has, or the write lands in
    // the neighbouring array.
    const uint16_t f = ds::floors.at(n);
    dg_set_byte(uint16_t(f + offsetof(ds::floor_rec, room) + k), uint8_t(room));
    dg_set_byte(uint16_t(f + offsetof(ds::floor_rec, owner) + k), uint8_t(owner));
    dg_set_byte(uint16_t(f + offsetof(ds::floor_rec, studio) + k), uint8_t(studio));
    dg_set_byte(uint16_t(f + offsetof(ds::floor_rec, door_x) + k), uint8_t(x));
  }
  // Offset in the data segment of one field of figure j, for the dg_ accessors; pass offsetof of
  // the figure record.
  static uint16_t fig(int j, size_t field) { return uint16_t(ds::figures.at(j) + field); }
  // Figure j standing at door k of floor n (x the door's).
  static void stand(int j, int n, int k, int16_t x = 48) {
    // Position and target are written as a pair, for x and for the floor alike: a figure counts as
    // arrived when they agree and walking is 0. Changing just one of a pair afterwards gives a
    // figure still on its way.
    dg_set_word(fig(j, offsetof(ds::figure_rec, x)), uint16_t(x));
    dg_set_word(fig(j, offsetof(ds::figure_rec, target_x)), uint16_t(x));
    dg_set_word(fig(j, offsetof(ds::figure_rec, floor)), uint16_t(n));
    dg_set_word(fig(j, offsetof(ds::figure_rec, target_floor)), uint16_t(n));
    dg_set_word(fig(j, offsetof(ds::figure_rec, target_door)), uint16_t(k));
    dg_set_word(fig(j, offsetof(ds::figure_rec, walking)), 0);
  }
  static uint16_t player(int p, size_t field) { return uint16_t(ds::player_record.at(p) + field); }
  // Accounts are signed 32-bit amounts, four bytes apart from the start of the plan: account 5 of
  // a station is at byte 20.
  static uint16_t account(int p, int k) { return uint16_t(ds::budget_plan.at(p) + 4 * k); }
  // For plan bytes reached by plain offset, such as 42.
  static uint16_t plan_at(int p, int off) { return uint16_t(ds::budget_plan.at(p) + off); }
  // One signed byte per account, in the same order as the accounts, so share k is the percentage
  // that feeds account k.
  static uint16_t share(int p, int k) { return uint16_t(ds::budget_plan.at(p) + offsetof(ds::budget_plan_rec, share) + k); }
  template <class F>
  static uint64_t cost(F&& f) {
    // Measures how far the global counter T moves during f. Only the difference is used, so what
    // earlier steps added does not matter; f may hold expectations of its own, as they run inside
    // the measured span.
    const uint64_t t0 = T;
    f();
    return T - t0;
  }
};

}  // namespace aifix
