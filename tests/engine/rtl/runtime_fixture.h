// A fresh machine with the kit's runtime variables in the game's data segment (in emulated memory,
// no host copy), for the tests of the runtime's natives.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "../devices/fixture.h"
#include "core/host_mem.h"
#include "kit.h"
#include "rtl/conv.h"

inline void runtime_machine() {
  fresh_machine();
  clock_init();
  state_drop();
  kit::TestGame g;
  kit::add_runtime_data(g);
  std::memcpy(M + DGROUP_LIN, g.data.bytes.data(), kit::kDgroupSize);
  R.IF = 0;
  seat_cur = 0;
  seats_n = 0;
}

struct Runtime : ::testing::Test {
  void SetUp() override { runtime_machine(); }
  // T charged by f().
  template <class F>
  static uint64_t cost(F&& f) {
    const uint64_t t0 = T;
    f();
    return T - t0;
  }
};
