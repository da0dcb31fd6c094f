// The computer players' natives on the game data fixture. Every routine they reach by address
// (the neighbours' and their own later steps) is a recording stand-in, planted always, so the tests
// follow the computer players' own steps and the order of their calls whatever has landed.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "../game/day_fixture.h"
#include "ai/ai.h"

namespace aifix {

using dayfix::Day;

inline constexpr dayfix::Neighbour kCallees[] = {
    {0x0D5E, 0x02D6, "game_clock_get", 2},       {0x0D5E, 0x0229, "random_n", 2},
    {0x1C18, 0x03A7, "ledger_add", 3},           {0x1DA8, 0x3643, "door_check_entry", 2},
    {0x1C18, 0x1116, "series_episode_at", 3},    {0x24B8, 0x04B9, "dealer_refill", 0},
    {0x0054, 0x2741, "room_escape", 0},          {0x26A7, 0x00E4, "ui_draw_money", 0},
    {0x1DA8, 0x4481, "rudar_daily_update", 0},   {0x2DD9, 0x1498, "ai_office_book_spots", 0},
    {0x2DD9, 0x311D, "ai_take_contracts", 0},    {0x2DD9, 0x1A3F, "ai_plan_film_purchases", 0},
    {0x2DD9, 0x2386, "ai_auction_rebid", 0},     {0x2DD9, 0x1DDA, "ai_execute_purchases", 0},
    {0x2DD9, 0x2E72, "ai_sell_weak_programs", 0}, {0x2DD9, 0x3576, "library_total_blocks", 1},
    {0x32BA, 0x0124, "ai_buy_news", 0},          {0x2DD9, 0x4B84, "ai_want_transmitter", 0},
    {0x2DD9, 0x4C06, "ai_rebuild_coverage_step", 0}, {0x2DD9, 0x4862, "ai_scan_transmitter_site", 0},
    {0x2DD9, 0x0710, "ai_upgrade_ads", 0},       {0x2DD9, 0x0349, "ai_replace_weak_programs", 0},
    {0x2DD9, 0x0B13, "ai_fill_ad_slots", 0},     {0x32BA, 0x0AFD, "ai_optimize_ads", 0},
    {0x2DD9, 0x41FF, "ai_production_status", 1}, {0x348B, 0x098D, "ai_rent_studio", 0},
    {0x348B, 0x0AAF, "ai_buy_script", 0},        {0x348B, 0x0F05, "ai_next_shopping_list", 0},
    {0x348B, 0x1087, "ai_buy_cast", 0},          {0x348B, 0x0DF7, "ai_start_production", 0},
    {0x32BA, 0x1432, "ai_plan_programs", 0},     {0x32BA, 0x11AE, "ai_buy_vizar_gift", 0},
    {0x32BA, 0x1331, "ai_give_vizar_gift", 0},   {0x32BA, 0x1800, "ai_swap_signs_sabotage", 0},
    {0x2DD9, 0x3085, "series_avg_topicality", 1}, {0x2DD9, 0x3754, "contract_spots_per_day", 2},
    {0x2DD9, 0x43D6, "scripts_owned_avg_quality", 1}, {0x348B, 0x02A3, "ai_ad_requirements", 0},
    {0x1DA8, 0x1ACB, "coverage_build", 1},        {0x1DA8, 0x2036, "transmitter_new_reach", 2},
    {0x1DA8, 0x17E3, "transmitter_reach", 2},     {0x1DA8, 0x3F0D, "transmitter_fee_bracket", 2},
    {0x1DA8, 0x1F08, "coverage_stamp", 6},        {0x1DA8, 0x1918, "map_sum_population", 6},
    {0x1DA8, 0x2653, "round_to", 4},              {0x1DA8, 0x1A03, "transmitters_recalc", 1},
    {0x1DA8, 0x24EA, "script_items_bought", 2},   {0x1DA8, 0x01CB, "script_episode_count", 1},
    {0x1DA8, 0x2293, "script_count_scenes", 1},   {0x1DA8, 0x2560, "script_role_match_pct", 4},
    {0x229E, 0x100C, "studio_request_rent", 2},   {0x229E, 0x09AF, "studio_new_shopping_list", 1},
    {0x229E, 0x0B98, "studio_start_production", 1}, {0x229E, 0x2140, "library_contains", 3},
    {0x1C18, 0x1552, "script_list_delete", 2},    {0x24B8, 0x02C1, "scriptagency_refill", 0},
    {0x1DA8, 0x3F48, "news_price", 1},            {0x1C18, 0x14F0, "news_inbox_delete", 2},
    {0x1C18, 0x0BCB, "news_rate_player", 2},
};

inline uint16_t now_secs = 0;

struct Ai : gamefix::GameData {
  void SetUp() override {
    GameData::SetUp();
    dayfix::calls.clear();
    dayfix::planted.clear();
    for (const auto& c : kCallees) Day::plant_over(c.seg, c.off, c.name, c.words);
    now_secs = 0;
    Day::act("game_clock_get", [](const std::vector<uint16_t>&) { return uint32_t(now_secs); });
    Day::act("random_n", [](const std::vector<uint16_t>&) { return 1u; });
    // room_escape leaves one room at a time, back to the building.
    Day::act("room_escape", [](const std::vector<uint16_t>&) {
      const int16_t r = int16_t(dg_word(ds::current_room));
      dg_set_word(ds::current_room, uint16_t(r > 0 ? r - 1 : 0));
      return 0u;
    });
    gamefix::put32(ds::films_ptr, far_make(dayfix::kFilmSeg, 0));
    gamefix::put32(ds::series_ptr, far_make(dayfix::kSeriesSeg, 0));
    std::memset(M + (uint32_t(dayfix::kFilmSeg) << 4), 0, 0x11000);
    // A plain building: no rooms but those a test puts in.
    std::memset(host_addr(DGROUP_SEG, ds::floors), 0, ds::floors.bytes());
    std::memset(host_addr(DGROUP_SEG, ds::figures), 0, ds::figures.bytes());
    std::memset(host_addr(DGROUP_SEG, ds::ai_state), 0, ds::ai_state.bytes());
    setb(ds::computer_stations.at(0), 2);
    setb(ds::computer_stations.at(1), 3);
    set(ds::current_player, 1);
    set(ds::own_figure, 0);
    set(ds::current_room, 0);
    set(ds::difficulty, 2);
    ai_stale_range = 0;
  }
  void TearDown() override {
    dayfix::calls.clear();
    dayfix::planted.clear();
    GameData::TearDown();
  }
  static std::vector<std::string> names() { return Day::names(); }
  static std::vector<std::string> strs() { return Day::strs(); }
  static int count(const std::string& n) { return Day::count(n); }
  static void act(const char* name, dayfix::Act a) { Day::act(name, std::move(a)); }
  static void answer(const char* name, uint32_t v) {
    act(name, [v](const std::vector<uint16_t>&) { return v; });
  }
  static void setb(uint16_t off, uint8_t v) { host_write8(DGROUP_SEG, off, v); }
  static uint8_t b(uint16_t off) { return host_read8(DGROUP_SEG, off); }
  static int8_t sb(uint16_t off) { return int8_t(b(off)); }
  static int16_t sw(uint16_t off) { return int16_t(dg_word(off)); }
  static int32_t sd(uint16_t off) { return int32_t(dg_far(off)); }
  static void setd(uint16_t off, int32_t v) { gamefix::put32(off, uint32_t(v)); }
  // Door k of floor n: room, owner, studio and x code.
  static void door(int n, int k, uint8_t room, uint8_t owner = 0, uint8_t studio = 0, uint8_t x = 40) {
    const uint16_t f = ds::floors.at(n);
    setb(uint16_t(f + offsetof(ds::floor_rec, room) + k), room);
    setb(uint16_t(f + offsetof(ds::floor_rec, owner) + k), owner);
    setb(uint16_t(f + offsetof(ds::floor_rec, studio) + k), studio);
    setb(uint16_t(f + offsetof(ds::floor_rec, door_x) + k), x);
  }
  static uint16_t fig(int j, size_t field) { return uint16_t(ds::figures.at(j) + field); }
  // Figure j standing at door k of floor n (x the door's).
  static void stand(int j, int n, int k, int16_t x = 48) {
    set(fig(j, offsetof(ds::figure_rec, x)), uint16_t(x));
    set(fig(j, offsetof(ds::figure_rec, target_x)), uint16_t(x));
    set(fig(j, offsetof(ds::figure_rec, floor)), uint16_t(n));
    set(fig(j, offsetof(ds::figure_rec, target_floor)), uint16_t(n));
    set(fig(j, offsetof(ds::figure_rec, target_door)), uint16_t(k));
    set(fig(j, offsetof(ds::figure_rec, walking)), 0);
  }
  static uint16_t player(int p, size_t field) { return uint16_t(ds::player_record.at(p) + field); }
  static uint16_t account(int p, int k) { return uint16_t(ds::budget_plan.at(p) + 4 * k); }
  static uint16_t plan_at(int p, int off) { return uint16_t(ds::budget_plan.at(p) + off); }
  static uint16_t share(int p, int k) { return uint16_t(ds::budget_plan.at(p) + offsetof(ds::budget_plan_rec, share) + k); }
  template <class F>
  static uint64_t cost(F&& f) {
    const uint64_t t0 = T;
    f();
    return T - t0;
  }
};

}  // namespace aifix
