// The computer players on the test game with the days harness's new game: frames of the frame
// step (both computer stations, the stronger transmitter answer on at level strong) and the
// answer's worst turn, 30 sites scanned on the kit's population map. Aim: under 30 us a frame on
// average, the worst turn under 1 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "../ai/ai_days_fixture.h"
#include "ai/ai.h"
#include "core/adlib.h"
#include "core/options.h"

namespace {

// Station 2 with two purchases pending toward a far target.
void pending_reaction() {
  std::array<uint8_t, 86> r{};
  r[0] = 1, r[1] = 2;
  uint8_t* b = r.data() + 2 + 28;
  b[0] = 1, b[1] = 2;
  const uint32_t target = 1000000;
  for (int i = 0; i < 4; ++i) b[20 + i] = uint8_t(target >> 8 * i), b[8 + i] = uint8_t(target >> 8 * i);
  ai_improve_load(r.data(), 86);
}

void start() {
  aidays::start();
  adlib_enabled = 0;
  ai_improve_opt = 2;
  std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
  (void)quiet;
}

void BM_AiImproveScanTurn(benchmark::State& st) {
  start();
  for (auto _ : st) {
    st.PauseTiming();
    pending_reaction();
    dayfix::calls.clear();
    st.ResumeTiming();
    ai_improve_scan(2);
  // position 0: the station's coverage first, then 30 sites
  }
  daysfix::end_game();
  ai_improve_opt = 0;
}
BENCHMARK(BM_AiImproveScanTurn)->Unit(benchmark::kMicrosecond);

// Frames of an evening, the clock 20 game seconds on each.
void BM_AiTickFrame(benchmark::State& st) {
  start();
  pending_reaction();
  int s = 0;
  for (auto _ : st) {
    st.PauseTiming();
    s = (s + 20) % (8 * 3600);
    daysfix::set_clock(s / 3600, s / 60 % 60);
    aidays::figures_arrive();
    if (dayfix::calls.size() > 4096) dayfix::calls.clear();
    st.ResumeTiming();
    ai_tick();
  }
  daysfix::end_game();
  ai_improve_opt = 0;
}
BENCHMARK(BM_AiTickFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
