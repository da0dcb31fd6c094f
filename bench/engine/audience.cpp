// The audience model as a computer player uses it: one coverage build, then 1,500 candidate sites
// weighed by the population they would add. Aim: below 5 ms per round.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bump_heap.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "kit.h"
#include "rtl/rtl.h"
#include "app/natives.h"

namespace {

constexpr uint32_t POP_LIN = 0x20000, COV_LIN = 0x22000;
void setup() {
  bump_setup();
  // The test game's tables (the disc stamp, the class values) and a map of all four classes.
  kit::DataImage d;
  kit::put_game_tables(d);
  std::memcpy(g_dgroup, d.bytes.data(), DGROUP_SIZE);
  for (int i = 0; i < 42 * 109; ++i) M[POP_LIN + i] = uint8_t(0x1B * ((i / 42) % 4 + 1));
  dg_set_far(ds::population_map, far_make(POP_LIN >> 4, 0));
  dg_set_far(ds::coverage_map, far_make(COV_LIN >> 4, 0));
  // Station 1: the west satellite and four ground transmitters.
  const int sites[5][2] = {{0, 0}, {100, 10}, {120, 40}, {140, 70}, {60, 80}};
  for (int s = 0; s < 5; ++s) {
    const uint16_t slot = uint16_t(ds::transmitter_slot.at(1) + 14 * (s == 0 ? 1 : s + 2));
    dg_set_word(uint16_t(slot + 4), 1);
    dg_set_word(uint16_t(slot + 8), uint16_t(sites[s][0])), dg_set_word(uint16_t(slot + 10), uint16_t(sites[s][1]));
  }
}

void BM_SiteSearch(benchmark::State& st) {
  setup();
  for (auto _ : st) {
    bump_next = 0x48000;
    coverage_build(1);
    uint32_t best = 0;
    for (int i = 0; i < 1500; ++i) {
      const uint32_t r = transmitter_new_reach(uint16_t(i * 7 % 152), uint16_t(i * 13 % 93));
      if (int32_t(r) > int32_t(best)) best = r;
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_SiteSearch)->Unit(benchmark::kMillisecond);

}  // namespace
