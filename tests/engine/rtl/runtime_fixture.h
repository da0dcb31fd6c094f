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

// The runtime's far heap as the start-up leaves it: the break at its lowest (first_seg:0), the
// highest break at end, the program's DOS block not yet sized.
inline void heap_as_started(uint16_t first_seg, uint32_t end) {
  dg_set_word(ds::rt_psp_seg, 0x01A0);
  dg_set_far(ds::rt_heap_start, uint32_t(first_seg) << 16);
  dg_set_far(ds::rt_break, uint32_t(first_seg) << 16);
  dg_set_far(ds::rt_heap_end, end);
  dg_set_word(ds::rt_dos_block_kb, 0);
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
