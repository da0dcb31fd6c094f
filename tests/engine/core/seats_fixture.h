// A fresh machine for the seat tests: no seats, no stand-ins, the data segment in emulated
// memory and the program's stack in the 8 KB after it (which each seat keeps as its own).
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "../devices/fixture.h"
#include "core/host_mem.h"
#include "core/seats.h"
#include "game/res.h"

struct SeatsFixture : ::testing::Test {
  void SetUp() override {
    fresh_machine();
    seats_reset();
    native_unplant_all();
    use_native = 1, exe_code_loaded = 1;
    state_drop();
    std::memset(film_txt_more, 0, sizeof film_txt_more);
    R.SS = 0x45F7, R.SP = 0x1F00;
    seat_station[0] = seat_station[1] = seat_station[2] = 0;
    host_view_seat = 0;
  }
  void TearDown() override {
    native_unplant_all();
    seats_reset();
    seat_station[0] = seat_station[1] = seat_station[2] = 0;
  }
};

namespace seatfix {
inline void set(uint16_t off, uint16_t v) { dg_set_word(off, v); }
inline uint16_t w(uint16_t off) { return dg_word(off); }
}  // namespace seatfix
