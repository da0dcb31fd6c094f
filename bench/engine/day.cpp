// A game day's bookkeeping on the test game: the night's day change (new_day) and the evening's
// 21 broadcast phases (hours 18:00 to 24:00 at minutes 0, 5 and 55), with the days harness's new
// game and its quiet neighbours, without sound. The machine goes back to the morning before every round. Aim:
// below 2 ms per day on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/adlib.h"
#include "days_fixture.h"

namespace {

void BM_GameDay(benchmark::State& st) {
  daysfix::start_game(0);
  // Headless, as with --nosound: the sound chip renders nothing for the emulated time.
  adlib_enabled = 0;
  daysfix::plan_evening();
  const std::vector<uint8_t> mem(M, M + MEM_SIZE), dgroup(g_dgroup, g_dgroup + DGROUP_SIZE);
  const std::vector<uint8_t> coverage(g_coverage, g_coverage + sizeof g_coverage);
  for (auto _ : st) {
    st.PauseTiming();
    std::copy(mem.begin(), mem.end(), M);
    std::copy(dgroup.begin(), dgroup.end(), g_dgroup);
    std::copy(coverage.begin(), coverage.end(), g_coverage);
    dayfix::calls.clear();
    st.ResumeTiming();
    for (int h = 1; h <= 7; ++h)
      for (int m : {0, 5, 55}) {
        daysfix::set_clock(h, m);
        time_hour_tick();
      }
    daysfix::set_clock(8, 0);
    new_day();
  }
  daysfix::end_game();
}
BENCHMARK(BM_GameDay)->Unit(benchmark::kMillisecond);

}  // namespace
