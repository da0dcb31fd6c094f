// The computer players' schedule, contract and purchase steps on the game fixture: the schedule,
// ad and market routines they call, and their own steps of one another, are recording stand-ins.
#pragma once
#include <functional>

#include "ai_fixture.h"

namespace aifix {

inline constexpr dayfix::Neighbour kGoalCallees[] = {
    {0x1DA8, 0x1EC6, "clock_hour", 0},            {0x1DA8, 0x004E, "sched_mark_scheduled", 0},
    {0x229E, 0x0225, "sched_place_program", 4},   {0x229E, 0x04A3, "sched_remove_program", 2},
    {0x0054, 0x2505, "sched_clear_slot", 2},      {0x229E, 0x01BB, "sched_place_ad", 3},
    {0x1DA8, 0x1EDE, "clock_hour_round05", 0},    {0x1DA8, 0x1EF3, "clock_hour_round55", 0},
    {0x1DA8, 0x4258, "ad_target_group_ok", 2},    {0x32BA, 0x03BC, "ai_estimate_audience", 3},
    {0x2DD9, 0x4719, "ai_place_live_programs", 0}, {0x2DD9, 0x0DD9, "ai_fill_program_slot", 0},
    {0x348B, 0x0003, "ai_count_short_programs", 0}, {0x348B, 0x0121, "ai_find_schedule_gaps", 3},
    {0x348B, 0x0203, "ai_contracts_all_booked", 0}, {0x2DD9, 0x162A, "ai_book_programs_for_contract", 2},
    {0x2DD9, 0x1990, "ai_book_contract_spots", 3}, {0x2DD9, 0x33CB, "ai_can_take_contract", 1},
    {0x348B, 0x07FF, "ai_ad_plan_init", 1},       {0x348B, 0x070C, "ad_plan_book", 4},
    {0x2DD9, 0x381E, "ad_genre_allowed", 3},      {0x2DD9, 0x08D1, "ai_find_better_ad", 2},
    {0x32BA, 0x0FB2, "ai_book_ad_spots", 6},      {0x24B8, 0x000C, "adagency_refill", 0},
    {0x1DA8, 0x2682, "viewers_to_pct", 3},        {0x1DA8, 0x3F5B, "movie_price", 1},
    {0x1DA8, 0x4035, "series_price", 1},          {0x1C18, 0x17E7, "auction_increment", 1},
    {0x1C18, 0x12F2, "program_withdraw", 1},      {0x0054, 0x41E2, "library_refresh", 0},
    {0x2DD9, 0x20BA, "ai_plan_auction_bid", 1},   {0x2DD9, 0x2D26, "ai_sell_program", 2},
    {0x2DD9, 0x3C0D, "ai_next_goal", 0},
};

// Station 2 acting (slot 0) at 18:00 of day 5, with an empty schedule, library and contracts.
struct AiGoalStep : Ai {
  static constexpr int P = 2;
  static inline int hour_now = 0;
  void SetUp() override {
    Ai::SetUp();
    for (const auto& c : kGoalCallees) Day::plant_over(c.seg, c.off, c.name, c.words);
    hour_now = 0;
    act("clock_hour", [](const std::vector<uint16_t>&) { return uint32_t(uint16_t(hour_now)); });
    set(ds::game_minute, 0);
    set(ds::game_day, 5);
    setb(ds::ai_acting_slot, 0);
    for (int p = 1; p <= 3; ++p) {
      std::memset(host_addr(DGROUP_SEG, ds::day_schedule.at(p)), 0, ds::day_schedule.width);
      std::memset(host_addr(DGROUP_SEG, ds::library_lists.at(p)), 0, ds::library_lists.width);
      std::memset(host_addr(DGROUP_SEG, ds::contract_slot.at(p)), 0, ds::contract_slot.width);
      std::memset(host_addr(DGROUP_SEG, ds::ad_plan.at(p)), 0, ds::ad_plan.width);
      std::memset(host_addr(DGROUP_SEG, ds::budget_plan.at(p)), 0, ds::budget_plan.width);
      set(ds::contract_count.at(p), 0);
      set(ds::ai_rating_quality.at(p), 0);
      set(ds::ai_contract_needs.at(p), 0xFFFF);
      setd(uint16_t(ds::ai_contract_needs.at(p) + 2), 0);
    }
    std::memset(host_addr(DGROUP_SEG, ds::odd_length_count), 0, ds::odd_length_count.bytes());
    setb(ds::ai_fill_key_wait, 0);
    setb(ds::ai_contract_unbooked, 0);
    for (int g = 0; g <= 15; ++g)
      for (int d = 0; d <= 7; ++d) setb(uint16_t(ds::genre_hour_ceiling.at(uint16_t(g)) + d), 100);
    for (int k = 1; k <= 10; ++k) setd(ds::ad_class_min_audience.at(k - 1), kClassMin[k - 1]);
    fix_mask = 0;
  }
  static constexpr int32_t kClassMin[10] = {0, 250000, 500000, 1000000, 2500000, 5000000, 10000000, 25000000, 50000000, 100000000};
  // A film: genre, topicality, blocks, flags2.
  static void film(int16_t id, uint8_t genre, int8_t topicality, int8_t blocks, uint8_t flags2 = 0) {
    const uint32_t f = Day::film(uint16_t(id));
    Day::put(f, offsetof(ds::film_rec, genre), genre);
    Day::put(f, offsetof(ds::film_rec, topicality), topicality);
    Day::put(f, offsetof(ds::film_rec, blocks), blocks);
    Day::put(f, offsetof(ds::film_rec, flags2), flags2);
  }
  // A series: genre, blocks per episode, flags2 and the episodes' topicalities (episode 1 first).
  static void series(int16_t id, uint8_t genre, int8_t blocks, uint8_t flags2, std::vector<int8_t> topicality) {
    const uint32_t s = Day::series(uint16_t(id));
    Day::put(s, offsetof(ds::series_rec, genre), genre);
    Day::put(s, offsetof(ds::series_rec, blocks), blocks);
    Day::put(s, offsetof(ds::series_rec, flags2), flags2);
    Day::put(s, offsetof(ds::series_rec, episodes), uint8_t(topicality.size()));
    for (size_t e = 0; e < topicality.size(); ++e) Day::put(s, 3 * (e + 1) + 1, topicality[e]);
  }
  static void lib(int p, int list, std::vector<int16_t> ids) {
    for (size_t k = 0; k < ids.size(); ++k) set(day::library_at(uint16_t(p), uint16_t(list), uint16_t(k)), uint16_t(ids[k]));
    setb(day::library_count_at(uint16_t(p), uint16_t(list)), uint8_t(ids.size()));
  }
  static void prog(int p, int s, int16_t v) { set(day::sched_at(uint16_t(p), 0, uint16_t(s)), uint16_t(v)); }
  static int16_t prog(int p, int s) { return sw(day::sched_at(uint16_t(p), 0, uint16_t(s))); }
  static void ad(int p, int s, uint16_t a) { set(day::sched_at(uint16_t(p), 2, uint16_t(s)), a); }
  static uint16_t ad(int p, int s) { return dg_word(day::sched_at(uint16_t(p), 2, uint16_t(s))); }
  // Ad a: days, spots, class, rules, fee.
  static void ad_rec(uint16_t a, uint8_t days, uint8_t spots, uint8_t cls, std::array<int8_t, 3> rules = {0, 0, 0}, int32_t fee = 0) {
    const uint32_t r = rec_ad(a);
    Day::put(r, offsetof(ds::ad_rec, days), days);
    Day::put(r, offsetof(ds::ad_rec, spots), spots);
    Day::put(r, offsetof(ds::ad_rec, min_audience_class), cls);
    for (int k = 0; k < 3; ++k) Day::put(r, offsetof(ds::ad_rec, genre_rule) + k, rules[size_t(k)]);
    Day::put(r, offsetof(ds::ad_rec, fee), fee);
  }
  static uint16_t contract(int p, int c) { return uint16_t(ds::contract_slot.at(p) + 7 * c); }
  static uint16_t row(int p, int c, size_t f) { return uint16_t(ds::ad_plan.at(p) + 7 * c + f); }
  static void estimate(std::function<int32_t(int hour, int id, int mode)> f) {
    act("ai_estimate_audience", [f](const std::vector<uint16_t>& a) {
      return uint32_t(f(int16_t(a[0]), int16_t(a[1]), a[2]));
    });
  }
  static std::vector<std::string> calls_of(const std::string& name) {
    std::vector<std::string> v;
    for (const auto& c : dayfix::calls)
      if (c.name == name) v.push_back(c.str());
    return v;
  }
};

}  // namespace aifix
