// The days harness's new game for the computer players: their own natives put back where the
// harness plants quiet stand-ins, the routines this build lacks as quiet stand-ins (the office step
// at its simplest moves on to the next goal), two computer stations set up, and the building view's
// part of a frame. Used by the multi-day test and the benchmark.
#pragma once
#include <utility>
#include <vector>

#include "../game/days_fixture.h"
#include "ai/ai.h"

namespace aidays {

// The computer players' own natives the harness plants over, put back for this run.
struct Own {
  uint16_t seg, off;
  native_fn fn;
};

// The routines the frame step reaches that this build does not have yet: quiet stand-ins.
inline constexpr dayfix::Neighbour kAbsent[] = {
    {0x2DD9, 0x1498, "ai_office_book_spots", 0}, {0x2DD9, 0x311D, "ai_take_contracts", 0},
    {0x2DD9, 0x1A3F, "ai_plan_film_purchases", 0}, {0x2DD9, 0x2386, "ai_auction_rebid", 0},
    {0x2DD9, 0x1DDA, "ai_execute_purchases", 0},  {0x2DD9, 0x2E72, "ai_sell_weak_programs", 0},
    {0x2DD9, 0x3576, "library_total_blocks", 1},  {0x2DD9, 0x0710, "ai_upgrade_ads", 0},
    {0x2DD9, 0x0349, "ai_replace_weak_programs", 0}, {0x2DD9, 0x0B13, "ai_fill_ad_slots", 0},
    {0x32BA, 0x0AFD, "ai_optimize_ads", 0},       {0x32BA, 0x1432, "ai_plan_programs", 0},
    {0x2DD9, 0x3085, "series_avg_topicality", 1}, {0x2DD9, 0x3754, "contract_spots_per_day", 2},
    {0x348B, 0x02A3, "ai_ad_requirements", 0},    {0x1DA8, 0x3643, "door_check_entry", 2},
    {0x0054, 0x2741, "room_escape", 0},           {0x26A7, 0x00E4, "ui_draw_money", 0},
};

inline void start() {
  native_unplant_all();
  std::vector<Own> own;
  for (const auto& [seg, off] : {std::pair<uint16_t, uint16_t>{0x2DD9, 0x4460}, {0x2DD9, 0x4D9F}, {0x348B, 0x04CD}})
    own.push_back({seg, off, native_lookup_any(uint16_t(LOADSEG + seg), off)});
  daysfix::start_game(0);
  for (const Own& o : own)
    if (o.fn) native_plant(o.seg, o.off, o.fn, 1);
  for (const auto& n : kAbsent) dayfix::Day::plant(n.seg, n.off, n.name, n.words);
  // The office step at its simplest: done, on to the next goal.
  dayfix::Day::act("ai_office_book_spots", [](const std::vector<uint16_t>&) {
    game_call(0x2DD9, 0x3C0D);
    return 0u;
  });
  ai_improve_load(nullptr, 0);
  // Two computer stations beside the local human's.
  host_write8(DGROUP_SEG, ds::computer_stations.at(0), 2);
  host_write8(DGROUP_SEG, ds::computer_stations.at(1), 3);
  ai_init_players();
}

// The building view's part: every figure is where it was sent.
inline void figures_arrive() {
  for (int j = 0; j < 3; ++j) {
    const uint16_t f = ds::figures.at(j);
    dg_set_word(uint16_t(f + offsetof(ds::figure_rec, x)), dg_word(uint16_t(f + offsetof(ds::figure_rec, target_x))));
    dg_set_word(uint16_t(f + offsetof(ds::figure_rec, floor)), dg_word(uint16_t(f + offsetof(ds::figure_rec, target_floor))));
    dg_set_word(uint16_t(f + offsetof(ds::figure_rec, walking)), 0);
  }
}

}  // namespace aidays
