// The kit's music driver linked through the game's driver interface, as the sound set-up links it:
// its init hooks INT 8 and sets the timer to 50 Hz, and its handler counts the tick word of the
// timer window the clock start names. The emulated timer's interrupts then move the game's tick
// word while natives poll, with whatever host is installed (the headless one moves nothing).
#pragma once
#include <cstdint>

#include "core/dispatch.h"
#include "core/ds_map.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "kit.h"
#include "rtl/snd.h"
#include "app/natives.h"

namespace kitsnd {

// Paragraphs the fixtures leave free: above what their heaps reach, below their stacks' far end.
constexpr uint16_t kDriverSeg = 0x9A00;
constexpr uint16_t kOplPort = 0x388;

// Loads the kit's driver at seg:0, links it through the interface segment (written afresh; its
// init hooks the timer), tells it where the tick word lies as the clock start does, then lets
// interrupts in. The tick window goes to the driver's own function, not through the interface's
// slot, where a fixture may keep a stand-in. False when the link refused the driver.
inline bool driver_ticking(uint16_t seg = kDriverSeg) {
  const kit::Bytes mod = kit::snd_driver_module();
  for (size_t i = 0; i < mod.size(); ++i) wb(seg, uint16_t(i), mod[i]);
  snd_code_init(0);
  // The driver chains to the timer vector it finds, and the BIOS's handler raises 1Ch: both the
  // BIOS's, as the machine starts (a fixture may have cleared the low vectors).
  for (uint16_t n : {0x08, 0x1C}) ww(0, uint16_t(4 * n), n), ww(0, uint16_t(4 * n + 2), 0xF000);
  if (rtl_snd_drv_link_w(0, seg, kOplPort, 0, 50, 0) != 0) return false;
  const uint16_t set_ticks = rw(seg, uint16_t(SND_DRIVER_TABLE + 2 * SND_SET_TICKS));
  call_far_addr(uint32_t(seg) << 16 | set_ticks, 2, ds::timer_window.off, DGROUP_SEG);
  R.IF = 1;
  return true;
}

}  // namespace kitsnd
