// The 4x renderer: one frame's composition of the 64,000 screen cells, and a picture bank's cells
// (a 40-pixel picture of 160 rows) as the unpacking gives them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "host/hr/hr.h"

namespace {

void setup() {
  static bool once = [] {
    machine_init();
    hr_init();
    for (uint32_t i = 0; i < 64000; ++i) M[0xA0000 + i] = uint8_t(i), hr_fill(0xA0000 + i, uint8_t(i));
    for (uint32_t i = 0; i < 64000; i += 97) M[0xA0000 + i] ^= 1;  // some stale pixels
    return true;
  }();
  (void)once;
}

void BM_Compose(benchmark::State& st) {
  setup();
  std::vector<uint32_t> out(1280 * 800), pal(256, 0xFF102030u);
  std::vector<uint8_t> stale(64000);
  for (auto _ : st) benchmark::DoNotOptimize(hr_render(out.data(), pal.data(), stale.data()));
  st.SetItemsProcessed(int64_t(st.iterations()) * 64000);
}
BENCHMARK(BM_Compose);

void BM_BankCells(benchmark::State& st) {
  setup();
  const uint16_t seg = 0x6000;
  ww(seg, 0, 1), ww(seg, 2, 5), ww(seg, 4, 160), ww(seg, 6, 16), ww(seg, 8, seg);
  for (int i = 0; i < 40 * 160; ++i) wb(seg, uint16_t(16 + i), uint8_t(i));
  for (auto _ : st) hr_bank_redo(60, uint32_t(seg) << 16);
  st.SetItemsProcessed(int64_t(st.iterations()) * 40 * 160);
}
BENCHMARK(BM_BankCells);

}  // namespace
