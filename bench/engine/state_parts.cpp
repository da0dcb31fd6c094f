// The state parts every 70th frame of a network game: a snapshot of three seats into the ring
// with its text of part hashes.
#include <benchmark/benchmark.h>

#include "core/bios.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/seats.h"
#include "app/state_parts.h"

namespace {

void BM_StatePartsTake(benchmark::State& st) {
  machine_init();
  hw_reset();
  bios_init(M);
  seats_reset();
  state_drop();
  state_activate();
  seats_n = 3;
  ctx_save(1);
  ctx_save(2);
  char text[1024];
  uint64_t frame = 0;
  for (auto _ : st) benchmark::DoNotOptimize(state_parts_take(frame += 70, text, sizeof text));
  state_parts_reset();
  seats_reset();
}
BENCHMARK(BM_StatePartsTake);

}  // namespace
