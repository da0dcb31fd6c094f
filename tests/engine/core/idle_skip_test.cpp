// The idle-round watch's comparison: a watch of two rounds is idle (and the rounds after it are gone
// over) exactly when the rounds left the data segment's host copy, M and the device state as they
// found them, whichever way they wrote: the accessors, a pointer handed out, a device variable.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "core/mouse.h"
#include "core/clock.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/idle_skip.h"
#include "core/machine.h"
#include "core/options.h"
#include "app/cmdline.h"
#include "core/ports.h"
#include "core/vga.h"

namespace {

// Native state of an odd length (pieces of 8, 4 and 1 bytes), declared once for the process.
uint8_t odd_state[13];

struct IdleSkip : ::testing::Test {
  void SetUp() override {
    machine_init();
    state_drop();
    options_reset();
    vga_planar = 0;
    state_activate();
    logical_time = 1;
    idle_watch_state(odd_state, sizeof odd_state);
  }
  void TearDown() override {
    idle_reset();
    state_drop();
    options_reset();
  }
  // One room-loop round: the clock moves, the events stay far ahead.
  static void round_passes() {
    clock_entries_n += 40;
    clock_sync();
  }
  // Whether a watch whose first round does `first` and whose second does `second` was idle: the
  // rounds after an idle one are gone over.
  static bool watch_idle(const std::function<void()>& first, const std::function<void()>& second) {
    idle_reset();
    clock_sync();
    next_event_T = pit0_next_T = next_frame_T = next_host_T = T + 1000000;
    const uint64_t gone = idle_rounds_skipped;
    idle_round();
    first();
    round_passes();
    idle_round();
    second();
    round_passes();
    idle_round();
    return idle_rounds_skipped > gone;
  }
};

TEST_F(IdleSkip, AWatchIsIdleExactlyWhenItsRoundsLeftEverythingAsTheyFoundIt) {
  ASSERT_TRUE(dg_active);
  const auto nothing = [] {};
  // The data segment's blocks are 64 bytes: a word across the first boundary, the last (short)
  // block, a block the accessors wrote and one only a pointer reached.
  constexpr uint16_t kLast = uint16_t(DGROUP_SIZE - 1);
  const auto bump = [](uint16_t off) { return [off] { dg_set_word(off, uint16_t(dg_word(off) + 0x101)); }; };
  const auto back = [](uint16_t off) { return [off] { dg_set_word(off, uint16_t(dg_word(off) - 0x101)); }; };
  const auto through_pointer = [](uint16_t off, int d) {
    return [off, d] {
      dg_set_byte(0x200, dg_byte(0x200));  // a block of its own taken first
      uint8_t* p = host_addr(DGROUP_SEG, 0x1000);
      p[off - 0x1000] = uint8_t(p[off - 0x1000] + d);
    };
  };
  const uint32_t stack = DGROUP_LIN + DGROUP_SIZE + 0x300;
  struct {
    const char* what;
    std::function<void()> first, second;
    bool idle;
  } cases[] = {
      {"nothing written", nothing, nothing, true},
      {"a word written and put back", bump(0x100), back(0x100), true},
      {"a word left changed", bump(0x100), nothing, false},
      {"a word across a block boundary, put back", bump(0x3F), back(0x3F), true},
      {"a word across a block boundary, left changed", bump(0x3F), nothing, false},
      {"the segment's last byte left changed", [] { dg_set_byte(kLast, uint8_t(dg_byte(kLast) + 1)); }, nothing,
       false},
      {"a byte beyond the pointer's place changed through it", through_pointer(0x5000, 1), nothing, false},
      {"a byte changed through a pointer and put back", through_pointer(0x5000, 1), through_pointer(0x5000, -1),
       true},
      {"rows read through a pointer for reading", [] { (void)host_span_read(DGROUP_SEG, 0x400, 600); }, nothing,
       true},
      {"a stack word in M put back", [stack] { ww(uint16_t(stack >> 4), uint16_t(stack & 15), 0xBEEF); },
       [stack] { ww(uint16_t(stack >> 4), uint16_t(stack & 15), 0); }, true},
      {"a stack word in M left changed", [stack] { ww(uint16_t(stack >> 4), uint16_t(stack & 15), 0xBEEF); }, nothing,
       false},
      {"the mouse's place left changed", [] { ++mouse_x; }, nothing, false},
      {"the palette's last entry left changed", [] { ++vga_dac[sizeof vga_dac - 1]; }, nothing, false},
      {"a native state's last byte left changed", [] { ++odd_state[12]; }, nothing, false},
      {"a native state's last byte put back", [] { ++odd_state[12]; }, [] { --odd_state[12]; }, true},
  };
  for (auto& c : cases) EXPECT_EQ(watch_idle(c.first, c.second), c.idle) << c.what;
}

}  // namespace
