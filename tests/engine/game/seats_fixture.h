// A fresh machine for the seat tests: no seats, no stand-ins, the data segment in emulated
// memory and the program's stack in the 8 KB after it (which each seat keeps as its own).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../devices/fixture.h"
#include "core/host_mem.h"
#include "game/seats.h"
#include "game/res.h"
#include "stubs/stub.h"
#include "core/routine_tables.h"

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

// Recorders: each planted routine notes its name and its first three argument words.
inline std::vector<std::string> calls;
template <stub_code Name>
void noting() {
  calls.push_back(std::string(Name.s) + " " + std::to_string(stub_word(4, 0)) + " " + std::to_string(stub_word(4, 1)) +
                  " " + std::to_string(stub_word(4, 2)));
  stub_run<"", 16>(+[]() -> uint16_t { return 0; });
}
template <stub_code Name>
void plant() {
  const uint32_t key = routine_key(Name.s);
  ASSERT_NE(key, 0u) << Name.s;
  native_plant(uint16_t(key >> 16), uint16_t(key), noting<Name>, 1);
}
// The recorded names without their arguments.
inline std::vector<std::string> names() {
  std::vector<std::string> n;
  for (const std::string& c : calls) n.push_back(c.substr(0, c.find(' ')));
  return n;
}

// Runs that never return (a seat's coroutine, an exit) happen in a forked child: every failed
// expectation is one line on standard error, and the child exits 1 when there was one.
inline std::string faults;
inline void want(bool ok, const std::string& what) {
  if (!ok) faults += what + "\n";
}
[[noreturn]] inline void finish() {
  std::fputs(faults.c_str(), stderr);
  std::fflush(stdout);
  std::_Exit(faults.empty() ? 0 : 1);
}
}  // namespace seatfix
