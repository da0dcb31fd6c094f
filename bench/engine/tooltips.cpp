// Host time of the tooltips: one tooltip_update a frame with the arrow moving over the Vizar
// office's hotspot and the planner (the hit test, and a card drawn whenever the code or place
// changes), and one film card drawn from nothing; each with the 4x renderer's cells off and on.
// Aim: well under 1 ms. On this machine under heavy load (load average 35 on 8 cores), CPU time:
// the update about 10 us a frame (cells on 12), the film card 0.8 ms (1.1 with cells).
#include <benchmark/benchmark.h>

#include "cards_fixture.h"
#include "game/records.h"
#include "screens/cards.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace cardfix;

uint16_t hot = 0;

// The cards' fixture with the callees the hit test asks answered by stand-ins.
struct TipBench : RoomScreens {
  void TestBody() override {}
  void SetUp() override {
    RoomScreens::SetUp();
    plant_card_standins();
    native_plant(rt::ui_hotspot_at_cursor.seg, rt::ui_hotspot_at_cursor.off, +[] { stub_run<"w", 16>(+[](uint16_t) -> uint16_t { return hot; }); }, 1);
    native_plant(rt::clock_hour.seg, rt::clock_hour.off, +[] { stub_run<"", 16>(+[]() -> uint16_t { return 5; }); }, 1);
    native_plant(rt::sched_program_at.seg, rt::sched_program_at.off, +[] { stub_run<"ww", 16>(+[](uint16_t, uint16_t) -> uint16_t { return 5; }); }, 1);
    native_plant(rt::rudar_daily_update.seg, rt::rudar_daily_update.off, +[] { stub_run<"", 16>(+[]() -> uint16_t { return 1; }); }, 1);
    plant_standin(rt::ui_band_to.seg, rt::ui_band_to.off, +[] {
      stub_run<"wwwwwl", 0>(+[](uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint32_t) {});
    });
    dg_set_word(ds::current_player, 1), dg_set_word(ds::room_owner, 1), dg_set_word(ds::cursor_show_count, 1), dg_set_word(ds::day_end_active, 0);
    dg_set_word(ds::game_day, 7), dg_set_word(ds::tooltip_code, 0), dg_set_word(ds::tooltip_room, 0xFFFF), dg_set_word(ds::tooltip_refresh, 0);
    for (int n = 0; n < 430; ++n) {
      if (const char* t = kit::card_text(n, false)) dg_set_far(ds::game_texts.at(n), heap_text(t));
    }
    far_set_byte(rec_film(5), offsetof(ds::film_rec, genre), 1);
    far_set_byte(rec_film(5), offsetof(ds::film_rec, blocks), 2);
  }
};

void BM_TooltipUpdate(benchmark::State& st) {
  TipBench f;
  f.SetUp();
  if (st.range(0)) cells_on_marked();
  // Vizar's office (a text tooltip) and the planner (the programme under the arrow).
  int frame = 0;
  for (auto _ : st) {
    const bool planner = (++frame / 50) % 2;
    dg_set_word(ds::current_room, planner ? 31 : 14), dg_set_word(ds::room_mode, 0);
    dg_set_word(ds::cursor_x, uint16_t(planner ? 60 + frame % 100 : 100)), dg_set_word(ds::cursor_y, uint16_t(40 + frame % 3));
    hot = planner ? 15 : 74;
    tooltip_update();
  }
  f.TearDown();
}
BENCHMARK(BM_TooltipUpdate)->Arg(0)->Arg(1)->ArgName("cells")->Unit(benchmark::kMicrosecond);

void BM_FilmCard(benchmark::State& st) {
  TipBench f;
  f.SetUp();
  if (st.range(0)) cells_on_marked();
  dg_set_word(ds::current_room, 30);
  for (auto _ : st) {
    dg_set_word(ds::tooltip_code, 0), dg_set_word(ds::tooltip_refresh, 0), dg_set_word(ds::tooltip_erase, 0);
    dg_set_word(ds::tooltip_room, 30), dg_set_word(ds::tooltip_room_mode, 0);
    dg_set_word(ds::tooltip_x, 2), dg_set_word(ds::tooltip_y, 1), dg_set_word(ds::tooltip_width, 0), dg_set_word(ds::tooltip_lines, 0);
    tooltip_show(5);
  }
  f.TearDown();
}
BENCHMARK(BM_FilmCard)->Arg(0)->Arg(1)->ArgName("cells")->Unit(benchmark::kMicrosecond);

}  // namespace
