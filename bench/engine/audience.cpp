// The audience model as a computer player uses it: one coverage build, then 1,500 candidate sites
// weighed by the population they would add. Aim: below 5 ms per round.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/ds_map.h"
#include "rtl/rtl.h"
#include "stubs/natives.h"

namespace {

constexpr uint32_t POP_LIN = 0x20000, COV_LIN = 0x22000;
uint32_t heap_next;
uint32_t bump(uint32_t n) {
  uint32_t lin = heap_next;
  heap_next += (n + 15) & ~15u;
  std::memset(M + lin, 0, n);
  return uint32_t(lin >> 4) << 16;
}

void setup() {
  static bool once = (machine_init(), true);
  (void)once;
  state_drop();
  state_activate();
  rtl_calloc_fn = bump;
  rtl_free_fn = [](uint32_t) {};
  // A map of all four classes in bands, the disc stamp, the class values.
  for (int i = 0; i < 42 * 109; ++i) M[POP_LIN + i] = uint8_t(0x1B * ((i / 42) % 4 + 1));
  dg_set_word(ds::population_map, 0), dg_set_word(uint16_t(ds::population_map + 2), POP_LIN >> 4);
  dg_set_word(ds::coverage_map, 0), dg_set_word(uint16_t(ds::coverage_map + 2), COV_LIN >> 4);
  const int disc[16][2] = {{5, 10}, {3, 12}, {2, 13}, {1, 14}, {1, 14}, {0, 15}, {0, 15}, {0, 15},
                           {0, 15}, {0, 15}, {0, 15}, {1, 14}, {1, 14}, {2, 13}, {3, 12}, {5, 10}};
  for (int r = 0; r < 16; ++r) {
    uint32_t bits = 0;
    for (int c = disc[r][0]; c <= disc[r][1]; ++c) bits |= 3u << (2 * (c & 7)) << (c < 8 ? 0 : 16);
    dg_set_word(ds::coverage_stamp_mask.at(r), uint16_t(bits));
    dg_set_word(uint16_t(ds::coverage_stamp_mask.at(r) + 2), uint16_t(bits >> 16));
  }
  const uint16_t classes[4] = {0, 1, 10, 100};
  for (int k = 0; k < 4; ++k)
    for (const ds::place& t : {ds::population_per_class, ds::population_per_class_2, ds::population_per_class_3})
      dg_set_word(t.at(k), classes[k]);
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
    heap_next = 0x48000;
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
