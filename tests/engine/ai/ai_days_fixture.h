// The days harness's new game for the computer players: their own natives put back where the
// harness plants quiet stand-ins, the routines this build lacks as quiet stand-ins, two computer
// stations set up, and the building view's part of a frame. Used by the multi-day test and the
// benchmark.
#pragma once
#include <utility>
#include <vector>

#include "../game/days_fixture.h"
#include "ai/ai.h"
#include "ai_fixture.h"
#include "stubs/routine_addrs.h"

namespace aidays {

// The computer players' own natives the harness plants over, put back for this run.
struct Own {
  uint16_t seg, off;
  native_fn fn;
};

inline void start() {
  native_unplant_all();
  std::vector<Own> own;
  for (const auto& [seg, off] : {rt::ai_new_day, rt::ai_avg_studio_budget, rt::ai_budget_distribute, rt::ad_plan_book})
    own.push_back({seg, off, native_lookup_any(uint16_t(LOADSEG + seg), off)});
  daysfix::start_game(0);
  for (const Own& o : own)
    if (o.fn) native_plant(o.seg, o.off, o.fn, 1);
  // The routines the frame step reaches that this build does not have yet: quiet stand-ins.
  for (const auto& n : aifix::kCallees) dayfix::Day::plant(n.seg, n.off, n.name, n.words);
  ai_improve_load(nullptr, 0);
  // Two computer stations beside the local human's.
  dg_set_byte(ds::computer_stations.at(0), 2);
  dg_set_byte(ds::computer_stations.at(1), 3);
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
