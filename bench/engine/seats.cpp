// Seat switches: a full context switch between two seats (at most twice per seat a frame), the
// seat image, and the coroutine switch under every yield.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/bios.h"
#include "core/events.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/seats.h"
#include "core/ds_map.h"

namespace {

void fresh() {
  machine_init();
  hw_reset();
  bios_init(M);
  seats_reset();
  state_drop();
  state_activate();  // the data segment in its host copy, as in a game
  seats_n = 2;
  // A screen bitmap of 64,000 bytes in the seat window, as the game keeps one per seat.
  dg_set_far(ds::screen_bitmap, far_make(0xB010, 0));
  const uint32_t head = (8 + 64000) | 1;
  std::memcpy(M + 0xB0100 - 8, &head, 4);
}

void BM_SeatSwitch(benchmark::State& st) {
  fresh();
  ctx_save(1);
  ctx_save(0);
  int k = 0;
  for (auto _ : st) {
    ctx_save(k);
    k ^= 1;
    ctx_load(k);
    benchmark::ClobberMemory();
  }
  seats_reset();
}
BENCHMARK(BM_SeatSwitch);

void BM_SeatImageSave(benchmark::State& st) {
  fresh();
  static uint8_t buf[0x20000];
  for (auto _ : st) benchmark::DoNotOptimize(seat_game_save(buf, sizeof buf));
  seats_reset();
}
BENCHMARK(BM_SeatImageSave);

// A coroutine resumed and yielding back: what every world frame end costs with seats.
void BM_CoroResumeYield(benchmark::State& st) {
  static bool stop = false;
  stop = false;
  coro* c = coro_new(
      [](void*) {
        while (!stop) coro_yield();
      },
      nullptr, 1 << 16);
  for (auto _ : st) coro_resume(c);
  stop = true;
  coro_resume(c);
  coro_free(c);
}
BENCHMARK(BM_CoroResumeYield);

}  // namespace
