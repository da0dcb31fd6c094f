// The computer players' frame step and daily step on any computer-player state: goals and
// counters, schedules, libraries, contracts and their plan rows, purchase plans and bid records,
// the dealer's offers and the auction's lots, budgets and fixes. Each byte is taken into the range
// its field has in the game's data; the run of frames and the day change must end without a host
// fault. The game routines this build has no native for, and the screens' drawing, only take the
// time of a call.
#include <cstdint>

#include "rtl/heap.h"
#include "game_fuzz.h"
#include "../../engine/game/driver_ticks.h"
#include "ai/ai.h"
#include "core/options.h"
#include "game/clock.h"
#include "game/records.h"

using namespace gamefuzz;

namespace {

// A programme id as the game's lists and schedules hold them: 0, a film or a series + 1000.
int16_t programme(Input& in, bool continues) {
  switch (in.next() % (continues ? 4 : 3)) {
    case 0: return 0;
    case 1: return int16_t(in.in(1, 199));
    case 2: return int16_t(1000 + in.in(1, 49));
    default: return 9999;
  }
}

void put_station(Input& in, int p) {
  for (int s = 1; s <= 14; ++s) {
    dg_set_word(day::sched_at(uint16_t(p), 0, uint16_t(s)), uint16_t(programme(in, true)));
    dg_set_word(day::sched_at(uint16_t(p), 2, uint16_t(s)), uint16_t(in.in(0, 50)));
  }
  for (int g = 1; g <= 11; ++g) {
    const int n = in.in(0, 4);
    dg_set_byte(day::library_count_at(uint16_t(p), uint16_t(g)), uint8_t(n));
    for (int k = 0; k < 4; ++k)
      dg_set_word(day::library_at(uint16_t(p), uint16_t(g), uint16_t(k)), uint16_t(g == 11 ? in.in(0, 49) : in.in(0, 199)));
  }
  const int contracts = in.in(0, 10);
  dg_set_word(ds::contract_count.at(p), uint16_t(contracts));
  for (int c = 0; c < 10; ++c) {
    const uint16_t at = uint16_t(ds::contract_slot.at(p) + 7 * c);
    dg_set_word(at, uint16_t(in.in(0, 50)));
    dg_set_byte(uint16_t(at + offsetof(ds::contract_rec, spots_aired)), uint8_t(in.in(0, 12)));
    dg_set_word(uint16_t(at + offsetof(ds::contract_rec, deadline)), uint16_t(dg_word(ds::game_day) + in.in(-2, 10)));
  }
  for (int k = 0; k < 77; ++k) dg_set_byte(uint16_t(ds::ad_plan.at(p) + k), uint8_t(in.in(-2, 12)));
  for (int e = 0; e < 7; ++e) {
    const uint16_t at = uint16_t(ds::ai_purchase_plan.at(p) + 11 * e);
    dg_set_word(at, uint16_t(in.in(1, 10)));
    dg_set_word(uint16_t(at + 2), in.word());
    dg_set_word(uint16_t(at + 4), uint16_t(programme(in, false)));
    dg_set_dword(uint16_t(at + 6), uint32_t(in.in(0, 255) * 1000));
    dg_set_byte(uint16_t(at + 10), uint8_t(in.in(0, 1)));
  }
  dg_set_word(ds::ai_last_planned.at(p), uint16_t(in.in(-1, 6)));
  const int bids = in.in(0, 11);
  dg_set_word(ds::ai_bid_count.at(p), uint16_t(bids));
  for (int k = 0; k < 11; ++k) {
    dg_set_word(uint16_t(ds::ai_bid_list.at(p) + 6 * k), uint16_t(in.in(1, 10)));
    dg_set_dword(uint16_t(ds::ai_bid_list.at(p) + 6 * k + 2), uint32_t(in.in(0, 255) * 1000));
  }
  for (int k = 0; k < 7; ++k) dg_set_dword(ds::budget_plan.at(p) + 4 * k, uint32_t(in.in(0, 255) * 10000));
  dg_set_byte(uint16_t(ds::budget_plan.at(p) + 42), uint8_t(in.in(0, 6)));
  dg_set_byte(ds::odd_length_count.at(p), uint8_t(in.in(0, 3)));
  dg_set_byte(ds::odd_length_count.at(4 + p), uint8_t(in.in(0, 3)));
  dg_set_word(ds::ai_rating_quality.at(p), uint16_t(in.in(-20, 100)));
  dg_set_word(ds::ai_rating_audience.at(p), uint16_t(in.in(0, 100)));
  dg_set_word(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, image)), uint16_t(in.in(0, 40)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start = [] {
    gfix::setup_game();
    rtl_heap_install();  // as the engine's start leaves it: loads unpack into the game's heap
    gfix::start_maps();
    // The driver's timer moves the tick word, which the game's random draws are seeded from.
    kitsnd::driver_ticking();
    // Routines this build lacks, and the screens' drawing (whose texts the room loop would free),
    // only take time.
    quiet_routines({0x105E, 0x14E1, 0x26A7, 0x2B74});
    dg_set_byte(ds::computer_stations.at(0), 2);
    dg_set_byte(ds::computer_stations.at(1), 3);
    dg_set_word(ds::current_player, 1);
    ai_init_players();
    return Start::take();
  }();
  if (size < 16) return 0;
  start.restore();
  Input in{data, size};
  const int frames = in.in(1, 64);
  fix_mask = (uint64_t(in.dword()) | uint64_t(in.dword()) << 32) & FIX_ALL;
  ai_improve_opt = in.in(0, 2);
  ai_stale_range = in.next() & 1 ? 0x2F89 : 1;
  dg_set_word(ds::difficulty, uint16_t(in.in(1, 3)));
  dg_set_word(ds::game_day, uint16_t(in.in(1, 30)));
  for (int i = 0; i < 2; ++i) {
    dg_set_byte(ds::ai_goal.at(i), uint8_t(in.in(-1, 12)));
    dg_set_word(ds::ai_step_count.at(i), uint16_t(in.in(0, 16)));
    dg_set_word(ds::ai_rebuild_count.at(i), uint16_t(in.in(0, 16)));
    dg_set_word(ds::ai_wait_start.at(i), uint16_t(in.in(0, 1) * in.in(0, 600)));
    dg_set_byte(ds::ai_arrived.at(i), uint8_t(in.in(0, 1)));
  }
  for (int j = 1; j <= 10; ++j) {
    dg_set_word(ds::dealer_offer.at(j), uint16_t(programme(in, false)));
    dg_set_word(ds::auction_lot.at(j), uint16_t(programme(in, false)));
    dg_set_dword(uint16_t(ds::auction_lot.at(j) + 2), uint32_t(in.in(0, 255) * 2000));
    dg_set_byte(uint16_t(ds::auction_lot.at(j) + 6), uint8_t(in.in(0, 3)));
    dg_set_word(ds::ad_offer.at(j), uint16_t(in.in(0, 50)));
  }
  for (int p = 2; p <= 3; ++p) put_station(in, p);
  const int minute0 = in.in(0, 8 * 60 - 1);
  for (int f = 0; f < frames; ++f) {
    const int secs = 60 * minute0 + 20 * f;
    dg_set_dword(ds::clock_acc, uint32_t(secs % (8 * 3600)) * 50);
    dg_set_word(ds::timer_ticks, 0);
    uint8_t out[2];
    game_clock_update(out);
    for (int j = 0; j < 3; ++j) {
      const uint16_t fig = ds::figures.at(j);
      dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, x)), dg_word(uint16_t(fig + offsetof(ds::figure_rec, target_x))));
      dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, floor)), dg_word(uint16_t(fig + offsetof(ds::figure_rec, target_floor))));
      dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, walking)), 0);
    }
    ai_tick();
    if (!start.vectors_kept()) return 0;
  }
  ai_new_day();
  return 0;
}
