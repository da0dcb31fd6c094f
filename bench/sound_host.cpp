// The sound host: one run of the heard seat's driver copy (the world saved and restored whole, the
// hardware blocks, the seat's heap window), reported in microseconds. Aim: below 0.5 ms, well
// inside a 14.3 ms frame.
#include <benchmark/benchmark.h>

#include "core/adlib.h"
#include "core/bios.h"
#include "core/clock.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "rtl/sound_host.h"

namespace {

constexpr uint16_t DRV_SEG = 0x5000, IFACE = 0x38CE;
uint8_t window[0x38000];

void BM_SoundHostRun(benchmark::State& st) {
  machine_init();
  hw_reset();
  bios_init(M);
  adlib_init();
  adlib_install();
  state_drop();
  state_activate();
  // A linked driver whose region is one far return; no interrupt is due, so the run is the copies.
  M[DRV_SEG * 16] = 0xCB;
  wb(IFACE, 0x62, 1);
  ww(IFACE, 0xB1, 0), ww(IFACE, 0xB3, DRV_SEG);  // the play slot: the far return
  dg_set_word(ds::snd_driver_block, 0);
  dg_set_word(uint16_t(ds::snd_driver_block + 2), DRV_SEG);
  seat_sound_seat_fn = [] { return 1; };
  seat_window_of_fn = [](int) -> const uint8_t* { return window; };
  sh_reset();
  sh_start();
  sh_next_irq = ~0ull;
  for (auto _ : st) sh_run(0, 0, nullptr);
  seat_sound_seat_fn = nullptr;
  seat_window_of_fn = nullptr;
}
BENCHMARK(BM_SoundHostRun)->Unit(benchmark::kMicrosecond);

}  // namespace
