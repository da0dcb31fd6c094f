// The sound host for seats (see sound_host.h).
#include "rtl/sound_host.h"

#include <cstdlib>
#include <cstring>

#include "core/adlib.h"
#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/pit.h"
#include "core/ds_map.h"
#include "rtl/snd.h"

int sh_on = 0;
uint8_t sh_drv[SH_DRV_BYTES];
uint16_t sh_pit = 0;
uint64_t sh_next_irq = 0;

namespace {

constexpr uint32_t LAST_DRV_LIN = MEM_SIZE - SH_DRV_BYTES;
constexpr uint32_t SEAT_WINDOW_LIN = 0xB0000, SEAT_WINDOW_BYTES = 0x38000;
constexpr double HEARD_LATER_US = 28536.0;  // two frames
constexpr int MAX_IRQS = 50;

// Save areas, allocated on first use and kept.
uint8_t* sh_mem = nullptr;
uint8_t* sh_hw = nullptr;
state_block hw_blocks[64];
int hw_n = 0;

bool save_areas() {
  if (sh_mem && sh_hw) return true;
  hw_n = hw_state_blocks(hw_blocks);
  size_t total = 0;
  for (int i = 0; i < hw_n; ++i) total += hw_blocks[i].len;
  if (!sh_mem) sh_mem = static_cast<uint8_t*>(std::malloc(MEM_SIZE));
  if (!sh_hw) sh_hw = static_cast<uint8_t*>(std::malloc(total));
  return sh_mem && sh_hw;
}

void hw_save() {
  size_t at = 0;
  for (int i = 0; i < hw_n; ++i) {
    std::memcpy(sh_hw + at, hw_blocks[i].p, hw_blocks[i].len);
    at += hw_blocks[i].len;
  }
}
void hw_restore() {
  size_t at = 0;
  for (int i = 0; i < hw_n; ++i) {
    std::memcpy(hw_blocks[i].p, sh_hw + at, hw_blocks[i].len);
    at += hw_blocks[i].len;
  }
}

// The driver region's linear address, or none when it is unset or would pass the end of memory.
bool driver_at(uint32_t* lin) {
  const uint32_t p = dg_far(ds::snd_driver_block);
  if (p == 0) return false;
  *lin = lin_addr(uint16_t(p >> 16), uint16_t(p));
  return *lin <= LAST_DRV_LIN;
}

double period_us(uint16_t reload) { return (reload ? reload : 65536.0) * 1000000.0 / 1193182.0; }

int heard_seat() { return seat_sound_seat_fn ? seat_sound_seat_fn() : -1; }

}  // namespace

void sh_reset() {
  sh_on = 0;
  sh_pit = 0;
  sh_next_irq = 0;
  std::memset(sh_drv, 0, sizeof sh_drv);
}

void sh_run(uint16_t slot, int count, const uint16_t* words) {
  uint32_t p = 0;
  if (!driver_at(&p)) return;
  if (!save_areas()) return;

  // The world, whole.
  state_export();
  std::memcpy(sh_mem, M, MEM_SIZE);
  hw_save();
  const cpu_regs saved_r = R;
  const uint64_t saved_t = T;
  // Nothing of the world may run inside the copy's run: no frame, no world interrupt.
  const int saved_frozen = seat_frozen;
  seat_frozen = 1;

  // The copy: the heard seat's heap (its songs), the driver's own region, its timer and chip.
  if (seat_window_of_fn)
    if (const uint8_t* window = seat_window_of_fn(heard_seat()))
      std::memcpy(M + SEAT_WINDOW_LIN, window, SEAT_WINDOW_BYTES);
  std::memcpy(M + p, sh_drv, SH_DRV_BYTES);
  pit_reload[0] = sh_pit;
  adlib_select(1);

  int irqs = 0;
  double period = period_us(sh_pit);
  while (T >= sh_next_irq && irqs < MAX_IRQS) {
    // Heard two frames after the interrupt was due (u64 arithmetic wraps to that time).
    adlib_shift(sh_next_irq + uint64_t(insns_per_us * HEARD_LATER_US) - T);
    R = saved_r;
    do_int(8);
    sh_pit = pit_reload[0];
    period = period_us(sh_pit);
    sh_next_irq += uint64_t(insns_per_us * period);
    ++irqs;
  }
  // A backlog beyond the limit is dropped.
  if (irqs == MAX_IRQS && T >= sh_next_irq) sh_next_irq = T + uint64_t(insns_per_us * period);

  if (slot != 0) {
    adlib_shift(uint64_t(insns_per_us * HEARD_LATER_US));
    R = saved_r;
    stub_frame(count, words);
    T += 1;
    const uint16_t off = rw(SND_SEG, uint16_t(slot + 1)), seg = rw(SND_SEG, uint16_t(slot + 3));
    call_far(seg, off);
    sh_pit = pit_reload[0];
  }

  // Back to the world; only the driver's region is kept.
  adlib_shift(0);
  adlib_select(0);
  std::memcpy(sh_drv, M + p, SH_DRV_BYTES);
  std::memcpy(M, sh_mem, MEM_SIZE);
  hw_restore();
  R = saved_r;
  T = saved_t;
  seat_frozen = saved_frozen;
  state_reload();
}

int sh_start() {
  if (sh_on) return 1;
  if (rb(SND_SEG, SND_LINKED) == 0) return 0;
  uint32_t p = 0;
  if (!driver_at(&p)) return 0;
  std::memcpy(sh_drv, M + p, SH_DRV_BYTES);
  sh_pit = pit_reload[0];
  sh_next_irq = T;
  adlib_seat_start();
  sh_on = 1;
  // The copy starts silent: the stop's play call.
  static constexpr uint16_t STOP[2] = {2, 0};
  sh_run(snd_slot_off(SND_PLAY), 2, STOP);
  return 1;
}

void seat_sound_frame() {
  const int heard = heard_seat();
  if (heard <= 0 || seat_frozen || interp_depth || !adlib_enabled) return;
  if (!seat_joined_fn || !seat_joined_fn(heard)) return;
  if (sh_on)
    sh_run(0, 0, nullptr);
  else
    sh_start();
}

void sound_host_install() {
  runtime_hooks.seat_sound_frame = seat_sound_frame;
  snd_host = {heard_seat, sh_start, sh_run};
}
