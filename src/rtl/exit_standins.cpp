// The exit path's routines that exist only as code of the program: with only the data image in
// memory they get these stand-ins (see rtl_exit_standins in rtl/rtl.h).
#include <utility>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/machine.h"
#include "core/routine_tables.h"
#include "rtl/rtl.h"
#include "rtl/snd.h"
#include "rtl/natives.h"

namespace {

// 35F8:0376: a far call of the driver interface's unlink, then a far return.
void exit_snd_unlink() {
  native_prologue_b();
  native_charge(1);
  push16(uint16_t(LOADSEG + 0x35F8));
  push16(0x037B);
  if (native_lookup(SND_SEG, SND_UNLINK)) {
    call_far(SND_SEG, SND_UNLINK);
  } else {
    // Natives are off: the interface's code may not be in memory, so its unlink runs natively.
    R.SP = uint16_t(R.SP + 4);
    rtl_snd_drv_unlink();
  }
  native_charge(1);
  R.SP = uint16_t(R.SP + 4);
}

// 3859:0001 and 38C0:0007: a lone far return. The keyboard module hooks no vector in this build
// (keys come through the BIOS), so its exit function has nothing to put back.
void exit_far_return() {
  native_prologue_b();
  native_charge(1);
  R.SP = uint16_t(R.SP + 4);
}

}  // namespace

// Own stubs of the rows; planted, never listed present, so the program's own code runs when loaded.
void f_35F8_0376() { exit_snd_unlink(); }
void f_3859_0001() { exit_far_return(); }
void f_38C0_0007() { exit_far_return(); }

void rtl_exit_standins() {
  const std::pair<const char*, native_fn> standins[] = {
      {"rtl_exit_snd_unlink", f_35F8_0376}, {"rtl_exit_kbd_restore", f_3859_0001}, {"rtl_exit_retf", f_38C0_0007}};
  for (const auto& [name, fn] : standins)
    if (const uint32_t key = routine_key(name)) native_plant(uint16_t(key >> 16), uint16_t(key), fn, 1);
}
