// A fresh machine with the test game's data segment in host memory, the runtime's far heap from
// segment 7000h on, and a stand-in for the music driver's tick service, which the game clock reaches
// through the driver interface's slot.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "../devices/fixture.h"
#include "../rtl/runtime_fixture.h"
#include "core/dos.h"
#include "core/fixes.h"
#include "core/host_mem.h"
#include "game/clock.h"
#include "core/ds_map.h"
#include "kit.h"
#include "rtl/conv.h"
#include "rtl/snd.h"
#include "app/natives.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace gamefix {

// What the stand-ins saw and answer.
struct Seen {
  uint16_t tick_words[2] = {0, 0};
  int tick_calls = 0;
};
inline Seen seen;

constexpr uint16_t HEAP_SEG = 0x7000;

inline void set_ticks_standin() {
  stub_run<"ww", 16>(+[](uint16_t off, uint16_t seg) -> uint16_t {
    seen.tick_words[0] = off, seen.tick_words[1] = seg, ++seen.tick_calls;
    return 0x0C0D;
  });
}
struct GameData : ::testing::Test {
  void SetUp() override {
    fresh_machine();
    clock_init();
    native_unplant_all();
    use_native = 1, exe_code_loaded = 1;
    seats_humans = 0, seat_cur = 0, seat_clock_world = 0, difftest_on = 0;
    random_n_calls = 0;
    fix_parsed = 1, fix_mask = 0;
    seen = Seen{};
    state_drop();
    kit::DataImage d;
    kit::put_game_tables(d);
    std::memcpy(M + DGROUP_LIN, d.bytes.data(), DGROUP_SIZE);
    state_activate();
    // Slot 3 (set ticks) jumps to the stand-in planted at the slot's own address.
    snd_code_init(0);
    ww(SND_SEG, uint16_t(snd_slot_off(SND_SET_TICKS) + 1), snd_slot_off(SND_SET_TICKS));
    native_plant(rt::rtl_snd_slot_3.seg, rt::rtl_snd_slot_3.off, set_ticks_standin, 1);
    dos_init(".", "QLM_U.EXE");
    heap_as_started(HEAP_SEG, 0xA0000000u);
    R.SS = 0x9000, R.SP = 0xFF00;
  }
  void TearDown() override {
    native_unplant_all();
    state_drop();
    seats_humans = 0, seat_cur = 0, seat_clock_world = 0;
    fix_mask = 0;
  }
};

}  // namespace gamefix
