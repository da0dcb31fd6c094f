// The computer players' schedule, contract and purchase steps on the game fixture: the schedule,
// ad and market routines they call, and their own steps of one another, are recording stand-ins.
#pragma once
#include <functional>

#include "ai_fixture.h"
#include "stubs/routine_addrs.h"

namespace aifix {

inline constexpr dayfix::Neighbour kGoalCallees[] = {
    {rt::clock_hour.seg, rt::clock_hour.off, "clock_hour", 0},            {rt::sched_mark_scheduled.seg, rt::sched_mark_scheduled.off, "sched_mark_scheduled", 0},
    {rt::sched_place_program.seg, rt::sched_place_program.off, "sched_place_program", 4},   {rt::sched_remove_program.seg, rt::sched_remove_program.off, "sched_remove_program", 2},
    {rt::sched_clear_slot.seg, rt::sched_clear_slot.off, "sched_clear_slot", 2},      {rt::sched_place_ad.seg, rt::sched_place_ad.off, "sched_place_ad", 3},
    {rt::clock_hour_round05.seg, rt::clock_hour_round05.off, "clock_hour_round05", 0},    {rt::clock_hour_round55.seg, rt::clock_hour_round55.off, "clock_hour_round55", 0},
    {rt::ad_target_group_ok.seg, rt::ad_target_group_ok.off, "ad_target_group_ok", 2},    {rt::ai_estimate_audience.seg, rt::ai_estimate_audience.off, "ai_estimate_audience", 3},
    {rt::ai_place_live_programs.seg, rt::ai_place_live_programs.off, "ai_place_live_programs", 0}, {rt::ai_fill_program_slot.seg, rt::ai_fill_program_slot.off, "ai_fill_program_slot", 0},
    {rt::ai_count_short_programs.seg, rt::ai_count_short_programs.off, "ai_count_short_programs", 0}, {rt::ai_find_schedule_gaps.seg, rt::ai_find_schedule_gaps.off, "ai_find_schedule_gaps", 3},
    {rt::ai_contracts_all_booked.seg, rt::ai_contracts_all_booked.off, "ai_contracts_all_booked", 0}, {rt::ai_book_programs_for_contract.seg, rt::ai_book_programs_for_contract.off, "ai_book_programs_for_contract", 2},
    {rt::ai_book_contract_spots.seg, rt::ai_book_contract_spots.off, "ai_book_contract_spots", 3}, {rt::ai_can_take_contract.seg, rt::ai_can_take_contract.off, "ai_can_take_contract", 1},
    {rt::ai_ad_plan_init.seg, rt::ai_ad_plan_init.off, "ai_ad_plan_init", 1},       {rt::ad_plan_book.seg, rt::ad_plan_book.off, "ad_plan_book", 4},
    {rt::ad_genre_allowed.seg, rt::ad_genre_allowed.off, "ad_genre_allowed", 3},      {rt::ai_find_better_ad.seg, rt::ai_find_better_ad.off, "ai_find_better_ad", 2},
    {rt::ai_book_ad_spots.seg, rt::ai_book_ad_spots.off, "ai_book_ad_spots", 6},      {rt::adagency_refill.seg, rt::adagency_refill.off, "adagency_refill", 0},
    {rt::viewers_to_pct.seg, rt::viewers_to_pct.off, "viewers_to_pct", 3},        {rt::movie_price.seg, rt::movie_price.off, "movie_price", 1},
    {rt::series_price.seg, rt::series_price.off, "series_price", 1},          {rt::auction_increment.seg, rt::auction_increment.off, "auction_increment", 1},
    {rt::program_withdraw.seg, rt::program_withdraw.off, "program_withdraw", 1},      {rt::library_refresh.seg, rt::library_refresh.off, "library_refresh", 0},
    {rt::ai_plan_auction_bid.seg, rt::ai_plan_auction_bid.off, "ai_plan_auction_bid", 1},   {rt::ai_sell_program.seg, rt::ai_sell_program.off, "ai_sell_program", 2},
    {rt::ai_next_goal.seg, rt::ai_next_goal.off, "ai_next_goal", 0},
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
    dg_set_word(ds::game_minute, 0);
    dg_set_word(ds::game_day, 5);
    dg_set_byte(ds::ai_acting_slot, 0);
    for (int p = 1; p <= 3; ++p) {
      std::memset(host_addr(DGROUP_SEG, ds::day_schedule.at(p)), 0, ds::day_schedule.width);
      std::memset(host_addr(DGROUP_SEG, ds::library_lists.at(p)), 0, ds::library_lists.width);
      std::memset(host_addr(DGROUP_SEG, ds::contract_slot.at(p)), 0, ds::contract_slot.width);
      std::memset(host_addr(DGROUP_SEG, ds::ad_plan.at(p)), 0, ds::ad_plan.width);
      std::memset(host_addr(DGROUP_SEG, ds::budget_plan.at(p)), 0, ds::budget_plan.width);
      dg_set_word(ds::contract_count.at(p), 0);
      dg_set_word(ds::ai_rating_quality.at(p), 0);
      dg_set_word(ds::ai_contract_needs.at(p), 0xFFFF);
      dg_set_dword(uint16_t(ds::ai_contract_needs.at(p) + 2), 0);
    }
    std::memset(host_addr(DGROUP_SEG, ds::odd_length_count), 0, ds::odd_length_count.bytes());
    dg_set_byte(ds::ai_fill_key_wait, 0);
    dg_set_byte(ds::ai_contract_unbooked, 0);
    for (int g = 0; g <= 15; ++g)
      for (int d = 0; d <= 7; ++d) dg_set_byte(uint16_t(ds::genre_hour_ceiling.at(uint16_t(g)) + d), 100);
    for (int k = 1; k <= 10; ++k) dg_set_dword(ds::ad_class_min_audience.at(k - 1), uint32_t(kClassMin[k - 1]));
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
    for (size_t k = 0; k < ids.size(); ++k) dg_set_word(day::library_at(uint16_t(p), uint16_t(list), uint16_t(k)), uint16_t(ids[k]));
    dg_set_byte(day::library_count_at(uint16_t(p), uint16_t(list)), uint8_t(ids.size()));
  }
  static void prog(int p, int s, int16_t v) { dg_set_word(day::sched_at(uint16_t(p), 0, uint16_t(s)), uint16_t(v)); }
  static int16_t prog(int p, int s) { return dg_s16(day::sched_at(uint16_t(p), 0, uint16_t(s))); }
  static void ad(int p, int s, uint16_t a) { dg_set_word(day::sched_at(uint16_t(p), 2, uint16_t(s)), a); }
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
