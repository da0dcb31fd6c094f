// Host time of one building frame (bld_update_frame) on the test game's banks: the camera still,
// scrolling by one floor each frame, and every band redrawn, each with the 4x renderer's cells off
// and on. Aim: well under 1 ms a frame. On this machine under load: still about 60 us (cells on
// 130), one-floor scrolls 130 us (290), whole redraws (a jump, the day/night switch) 0.9 ms
// (1.2), nearly all of it in the runtime's blitters.
#include <benchmark/benchmark.h>

#include "core/adlib.h"
#include "kit_building.h"

namespace {

enum Move { kStill, kScroll, kRedraw };

void BM_BuildingFrame(benchmark::State& st) {
  const auto move = Move(st.range(0));
  kitbld::setup(st.range(1) != 0);
  // Headless, as with --nosound: the sound chip renders nothing for the emulated time.
  adlib_enabled = 0;
  // Walkers on the visible floors, the label of a door under the arrow, the message box.
  for (int f = 1; f < 6; ++f) dg_set_word(kitbld::figure_field(f, ds::figure_kind), uint16_t(f % 2));
  dg_set_word(ds::cursor_show_count, 1), dg_set_word(ds::cursor_x, 185), dg_set_word(ds::cursor_y, 100);
  kitbld::floor_byte(1, offsetof(ds::floor_rec, label_width), 1, 8);
  kitbld::floor_byte(1, offsetof(ds::floor_rec, label_lines), 1, 2);
  bld_update_frame();
  const uint16_t own_floor = kitbld::figure_field(0, offsetof(ds::figure_rec, floor));
  int frame = 0;
  for (auto _ : st) {
    if (move == kScroll) dg_set_word(own_floor, uint16_t(3 + (++frame & 1)));
    if (move == kRedraw) dg_set_word(ds::bld_redraw, 1);
    bld_update_frame();
  }
  kitbld::teardown();
}
BENCHMARK(BM_BuildingFrame)
    ->ArgsProduct({{kStill, kScroll, kRedraw}, {0, 1}})
    ->ArgNames({"move", "cells"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
