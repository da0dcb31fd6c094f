// The days harness's game: the test game's start state on a fresh machine, a new game set up here
// (libraries, ad contracts, subscriptions, transmitters, the maps), the neighbours of other issues
// (screens, game loop, rooms, computer players, rule events) as quiet recording stand-ins, and the
// tick word moved by the kit's driver; the evening's planning and the clock's setting. Used by the days
// test and the day's benchmark.
#pragma once
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "day_fixture.h"
#include "driver_ticks.h"
#include "game_fixture.h"
#include "standins.h"
#include "stubs/routine_addrs.h"

namespace daysfix {

using dayfix::Day;

constexpr uint16_t kMe = 1;
inline bool in_play(uint16_t p) {
  return dg_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play))) == 0;
}

inline std::set<std::string> natives_of(const char* list) {
  std::set<std::string> names;
  std::ifstream in(std::string(ZORBEL_SOURCE_DIR) + "/src/stubs/present/" + list);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') names.insert(line);
  return names;
}

// The routines of other issues these natives reach beyond the day fixture's list.
constexpr dayfix::Neighbour kMore[] = {
    {rt::planner_refresh.seg, rt::planner_refresh.off, "planner_refresh", 0},
    {rt::vizar_culture_check.seg, rt::vizar_culture_check.off, "vizar_culture_check", 0},
};

// The game clock at hour h (since 17:00) and minute m.
inline void set_clock(int hour, int minute) {
  dg_set_dword(ds::clock_acc, uint32_t(3600 * hour + 60 * minute) * 50);
  dg_set_word(ds::timer_ticks, 0);
  uint8_t out[2];
  game_clock_update(out);
}

// The new game: the day before the first, the local station 1, each station's library, ad
// contracts and news subscriptions, and its transmitters' totals.
inline void new_game(uint16_t seed) {
  gfix::start_maps();
  dg_set_word(ds::rand_base_low, seed);
  dg_set_word(ds::game_day, 0);
  dg_set_word(ds::current_player, kMe);
  dg_set_word(ds::game_speed, 30);
  dg_set_word(ds::anim_rate, 12);
  // The figures' sprite sets as the start-up loaded them: the day change finds them in place.
  for (uint16_t i = 0; i < 5; ++i) dg_set_word(ds::figure_slot_set.at(i), uint16_t(17 + i));
  for (uint16_t p = 1; p <= 3; ++p) {
    dg_set_word(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, image)), p == 3 ? 34 : 33);
    const uint16_t lib = ds::library_lists.at(p);
    std::memset(day::dg_host(lib), 0, sizeof(ds::library_rec));
    // Films 16 + 9k .. : one or two per genre list, and two series.
    for (uint16_t k = 0; k < 8; ++k) {
      const uint16_t f = uint16_t(30 + 20 * k + 3 * p);
      const uint32_t rec = day::film_at(f);
      const uint8_t g = far_byte(rec, offsetof(ds::film_rec, genre));
      if (g == 7) continue;  // live films only on their date
      const uint16_t n = dg_byte(day::library_count_at(p, g));
      if (n >= 4) continue;
      dg_set_word(day::library_at(p, g, n), f);
      dg_set_byte(day::library_count_at(p, g), uint8_t(n + 1));
      far_set_byte(rec, offsetof(ds::film_rec, owner), uint8_t(p));
    }
    for (uint16_t k = 0; k < 2; ++k) {
      const uint16_t s = uint16_t(4 + 3 * k + p);
      dg_set_word(day::library_at(p, day::SERIES_LIST, k), s);
      far_set_byte(day::series_at(s), offsetof(ds::series_rec, owner), uint8_t(p));
    }
    dg_set_byte(day::library_count_at(p, day::SERIES_LIST), 2);
    // Ad contracts: three of the agency's ads (11.. are not on offer), due in a few days.
    for (uint16_t i = 0; i < 3; ++i) {
      const uint16_t c = uint16_t(ds::contract_slot.at(p) + 7 * i);
      const uint16_t ad = uint16_t(11 + 3 * p + 10 * i);
      dg_set_word(c, ad);
      dg_set_byte(uint16_t(ds::ads.at(ad) + offsetof(ds::ad_rec, holder)), uint8_t(p));
      dg_set_byte(uint16_t(c + offsetof(ds::contract_rec, spots_aired)), 0);
      dg_set_word(uint16_t(c + offsetof(ds::contract_rec, deadline)), uint16_t(4 + i + p));
    }
    dg_set_word(ds::contract_count.at(p), 3);
    for (int c = 1; c <= 3; ++c)
      dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, subscription) + c),
                  uint8_t(c <= p ? 1 : 0));
    transmitters_recalc(p);
  }
  new_day();
}

// The evening: every station fills the hours still to come from its library and contracts.
inline void plan_evening() {
  set_clock(0, 0);
  for (uint16_t p = 1; p <= 3; ++p) {
    if (!in_play(p)) continue;
    int pick = int(p) + dg_word(ds::game_day);
    for (uint16_t s = 1; s <= 7; ++s) {
      if (dg_word(day::sched_at(p, 0, s)) == 0) {
        // The lists in turn, from the day's pick on; the first that fits is placed.
        for (int tries = 0; tries < 11; ++tries, ++pick) {
          const uint16_t list = uint16_t(pick % 11 + 1);
          const uint16_t n = dg_byte(day::library_count_at(p, list));
          if (n == 0) continue;
          if (sched_place_program(uint16_t(pick % n), list, s, p)) break;
        }
      }
      const uint16_t count = dg_word(ds::contract_count.at(p));
      if (count) sched_place_ad(uint16_t((s + pick) % count), s, p);
    }
  }
}


// A transmitter bought by station 2 on day 2, committed that night.
inline void buy_transmitter() {
  const uint16_t slot = uint16_t(ds::transmitter_slot.at(2) + 14 * 6);
  dg_set_dword(slot, 75000);
  dg_set_dword(uint16_t(slot + 4), 1);
  dg_set_word(uint16_t(slot + 8), 100);
  dg_set_word(uint16_t(slot + 10), 50);
  dg_set_word(uint16_t(slot + offsetof(ds::transmitter_rec, day_status)), 1);
}

// A fresh machine with the test game, its start state and a new game with the seed word given;
// on_books_close runs where the day's books close (around the rules' day change of the books).
inline void start_game(uint16_t seed, dayfix::Act on_books_close = {}) {
  gfix::setup_game();
  native_unplant_all();
  // The driver's timer moves the tick word from the fresh machine on: every start-up in a process
  // ends at the same tick.
  kitsnd::driver_ticking();
  fix_parsed = 1, fix_mask = 0;
  random_n_calls = 0;
  standins_plant();
  dayfix::calls.clear();
  dayfix::planted.clear();
  std::set<std::string> ours = natives_of("game_day.txt");
  for (const auto& n : natives_of("rules_economy.txt")) ours.insert(n);
  for (const auto& n : dayfix::kNeighbours)
    if (!ours.count(n.name)) Day::plant_over(n.seg, n.off, n.name, n.words);
  for (const auto& n : kMore)
    if (!ours.count(n.name)) Day::plant_over(n.seg, n.off, n.name, n.words);
  if (on_books_close) Day::plant_over(rt::money_ledger_new_day.seg, rt::money_ledger_new_day.off, "money_ledger_new_day", 0, std::move(on_books_close));
  game_load(43, 0);
  new_game(seed);
}

inline void end_game() {
  dayfix::calls.clear();
  dayfix::planted.clear();
  native_unplant_all();
  gfix::teardown_game();
}

}  // namespace daysfix
