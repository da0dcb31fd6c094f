// The clock, its events, the interrupt controller, the timer and the port space.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/clock_fmod.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/interp.h"
#include "core/machine.h"
#include "core/pic.h"
#include "core/pit.h"
#include "core/ports.h"

namespace {

// The bare machine: no BIOS behind an interrupt (one that reaches the BIOS segment is reported on
// standard error and left in service at the controller) and no host behind the clock's events.
struct Clock : ::testing::Test {
  void SetUp() override {
    machine_init();
    insns_per_us = 10;
    logical_time = 0;
    clock_trace = 0;
    hw_reset();
  }
  void TearDown() override { logical_time = 0; }
};

TEST_F(Clock, DeadlinesFromPowerOn) {
  // Reload 0 is 65,536 counts: 54,925.4 us; a frame is 14,268 us and a host step 5,000 us.
  EXPECT_EQ(pit0_next_T, 549254u);
  EXPECT_EQ(next_frame_T, 142680u);
  EXPECT_EQ(next_host_T, 50000u);
  EXPECT_EQ(next_event_T, 50000u);
}

TEST_F(Clock, NewTimerRateTakesEffectOnePeriodAfterItsSecondByte) {
  T = 1000;
  port_out8(0x43, 0x36);  // counter 0, low then high, mode 3
  uint64_t before = pit0_next_T;
  port_out8(0x40, 1193 & 0xFF);
  EXPECT_EQ(pit0_next_T, before) << "the first byte alone changes nothing";
  T = 2000;
  port_out8(0x40, 1193 >> 8);
  EXPECT_EQ(pit_reload[0], 1193);
  EXPECT_EQ(pit0_next_T, 2000u + uint64_t(10 * (1193 / 1.193182)));  // about 1 ms
  EXPECT_EQ(next_event_T, pit0_next_T);
  EXPECT_EQ(pic_irr, 0) << "no tick from the write itself";
}

TEST_F(Clock, LateClockDropsTimerTicksButRunsEveryFrame) {
  T = pit0_next_T + 10 * 549254;
  uint64_t now = T;
  runtime_events();
  EXPECT_EQ(pic_irr & 1, 1);
  EXPECT_EQ(pit0_next_T, now + 1) << "ticks more than a period behind restart the phase";
  EXPECT_EQ(frame_count, now / 142680);
  EXPECT_GT(next_event_T, now);
}

TEST_F(Clock, HaltWaitJumpsToTheNextEventAndFiresIt) {
  T = 10;
  runtime_halt_wait();
  EXPECT_EQ(T, 50000u);
  EXPECT_EQ(next_host_T, 100000u);
}

TEST_F(Clock, HaltWaitUnderLogicalTimeTopsUpTheExtraTime) {
  logical_time = 1;
  clock_entries_n = 4;  // 100
  clock_io_n = 2;       // 20
  clock_extra = 5;
  runtime_halt_wait();
  EXPECT_EQ(clock_extra, 50000u - 120);
  EXPECT_EQ(T, 50000u);
}

TEST_F(Clock, PicPriorityMaskAndEndOfInterrupt) {
  port_out8(0x21, 0x00);
  pic_raise(3);
  EXPECT_EQ(pic_ack(), 8 + 3);
  pic_raise(5);
  pic_raise(1);
  EXPECT_TRUE(irq_pending) << "line 1 outranks line 3 in service";
  EXPECT_EQ(pic_ack(), 9);
  EXPECT_FALSE(irq_pending) << "lines 1 and 3 in service block line 5";
  port_out8(0x20, 0x20);  // EOI ends line 1
  EXPECT_FALSE(irq_pending) << "line 3 still in service";
  port_out8(0x20, 0x20);
  EXPECT_TRUE(irq_pending);
  EXPECT_EQ(pic_ack(), 13);

  pic_reset();
  pic_raise(4);  // masked by the power-on mask B8h
  EXPECT_FALSE(irq_pending);
  EXPECT_EQ(port_in8(0x20), 0x10);
  port_out8(0x21, 0x00);
  EXPECT_TRUE(irq_pending);
}

TEST_F(Clock, TimerCountReadsAndLatch) {
  port_out8(0x43, 0x34);  // counter 0, low/high, mode 2
  port_out8(0x40, 0x00);
  port_out8(0x40, 0x10);  // 4096 counts = 3432.8 us
  T = 0;
  EXPECT_EQ(pit_count_now(0), 0x1000);
  T = uint64_t(10 * (4096 / 1.193182) / 4);  // a quarter period later
  uint16_t now = pit_count_now(0);
  EXPECT_NEAR(now, 3072, 2);
  port_out8(0x43, 0x00);  // latch counter 0
  T += 5000;
  uint8_t lo = port_in8(0x40);
  uint8_t hi = port_in8(0x40);
  EXPECT_EQ(uint16_t(lo | hi << 8), now);
  EXPECT_EQ(pit_latched[0], 0u) << "the high byte releases the latch";
}

TEST_F(Clock, StatusPortRetraceWindowAndCost) {
  T = 0;
  EXPECT_EQ(port_in8(0x3DA), 9);
  EXPECT_EQ(T, 2u);
  T = 12000;  // 1,200 us into the frame: display time, line phase decides
  uint8_t v = port_in8(0x3DA);
  EXPECT_TRUE(v == 0 || v == 1);
  EXPECT_EQ(T, 12002u);
  vga_attr_flip = 1;
  port_in8(0x3BA);
  EXPECT_EQ(vga_attr_flip, 0);
}

TEST_F(Clock, PortSpaceDefaultsAndWordAccess) {
  EXPECT_EQ(port_in8(0x1234), 0xFF);
  EXPECT_EQ(port_in8(0x64), 0x1C);
  EXPECT_EQ(port_in8(0x3CC), 0x63);
  uint32_t a = port_hist_in[0xFFFF], b = port_hist_in[0];
  EXPECT_EQ(port_in16(0xFFFF), 0xFFFF);
  EXPECT_EQ(port_hist_in[0xFFFF], a + 1);
  EXPECT_EQ(port_hist_in[0], b + 1);
  port_out8(0x61, 0x03);
  T = 0;
  EXPECT_EQ(port_in8(0x61), 0x03);
  T = 1024;
  EXPECT_EQ(port_in8(0x61), 0x13);
}

TEST_F(Clock, DacAutoIncrementsAndKeepsSixBits) {
  port_out8(0x3C8, 0xFF);
  for (uint8_t v : {0xFF, 0x01, 0x02, 0x03}) port_out8(0x3C9, v);
  EXPECT_EQ(vga_dac[255 * 3], 0x3F);
  EXPECT_EQ(vga_dac[0], 0x03) << "entry index wraps to 0";
  port_out8(0x3C7, 0xFF);
  EXPECT_EQ(port_in8(0x3C9), 0x3F);
  EXPECT_EQ(port_in8(0x3C9), 0x01);
  EXPECT_EQ(port_in8(0x3C9), 0x02);
  EXPECT_EQ(dac_ridx, 0);
}

TEST_F(Clock, LogicalTimeCountsEntriesAndPortAccesses) {
  logical_time = 1;
  native_prologue_a("f_0000_0010", 7);  // a clock entry: 25
  port_in8(0x21);                       // a port access: 10
  EXPECT_EQ(T, 35u);
  clock_count_int(0x16);
  EXPECT_EQ(T, 45u);
  // The same entries and accesses from an interpreted run reach the same T.
  uint64_t first = T;
  hw_reset();
  T = 0;
  clock_entries_n = 1;  // an interpreted call into a mapped routine counts the entry
  T += 1000;            // instruction costs do not matter under logical time
  port_in8(0x21);
  clock_count_int(0x16);
  EXPECT_EQ(T, first);
}

TEST_F(Clock, PrologueFiresDueEventsAndDeliversTheInterrupt) {
  // INT 8 vector in the BIOS segment: delivery reaches the BIOS entry.
  ww(0, 8 * 4, 0x0008);
  ww(0, 8 * 4 + 2, 0xF000);
  port_out8(0x21, 0x00);
  T = pit0_next_T;
  R.IF = 0;
  testing::internal::CaptureStderr();
  native_prologue_b();
  EXPECT_EQ(pic_irr & 1, 1);
  EXPECT_EQ(pic_isr, 0) << "IF clear holds the interrupt";
  R.IF = 1;
  native_poll();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unhandled interrupt 08 AX=0000\n");
  EXPECT_EQ(pic_irr & 1, 0);
  EXPECT_EQ(pic_isr, 1);

  uint64_t t = T;
  native_prologue_a("f_0000_0020", 12);
  EXPECT_EQ(T, t + 12);
  EXPECT_EQ(clock_entries_n, 1u);
}

// A scan of `rows` rounds that stops after round `stop`, polling each round (the reference), or
// going over the rounds loop_quiet_rounds allows in one step (what long native scans do).
void scan_one_by_one(int rows, int stop) {
  for (int i = 0; i < rows; ++i) {
    loop_charge(45);
    if (i == stop) return;
  }
}
void scan_quiet(int rows, int stop) {
  for (int i = 0; i < rows;) {
    const uint64_t quiet = loop_quiet_rounds(45);
    if (quiet == 0) {
      loop_charge(45);
      if (i++ == stop) return;
      continue;
    }
    const int end = quiet < uint64_t(rows - i) ? i + int(quiet) : rows;
    if (stop >= i && stop < end) return loop_charge_quiet(45, uint64_t(stop - i + 1));
    loop_charge_quiet(45, uint64_t(end - i));
    i = end;
  }
}

TEST_F(Clock, QuietRoundsInOneStepKeepTheClockAndEveryEvent) {
  // The interrupts delivered show as the controller's in-service bit and the bare BIOS's report.
  struct probe {
    uint64_t T, frames, host_due, next;
    uint8_t irr, isr;
    std::string said;
    bool operator==(const probe&) const = default;
  };
  const auto run = [](bool logical, bool irq, uint64_t before, int stop, void (*scan)(int, int)) {
    hw_reset();
    logical_time = logical;
    if (irq) {  // a timer interrupt waits for the first poll
      ww(0, 8 * 4, 0x0008);
      ww(0, 8 * 4 + 2, 0xF000);
      port_out8(0x21, 0x00);
      pic_raise(0);
      R.IF = 1;
    }
    // Start `before` units short of the first event (a host step; frames every ~2.85 of them).
    T = clock_extra = next_event_T - before;
    testing::internal::CaptureStderr();
    scan(400, stop);
    std::string said = testing::internal::GetCapturedStderr();
    return probe{T, frame_count, next_host_T, next_event_T, pic_irr, pic_isr, said};
  };
  for (bool logical : {false, true})
    for (bool irq : {false, true})
      for (uint64_t before : {0ull, 1ull, 44ull, 45ull, 46ull, 45ull * 7 + 3, 45ull * 400 + 1})
        for (int stop : {0, 6, 7, 8, 399, 400}) {
          SCOPED_TRACE(testing::Message() << "logical " << logical << ", irq " << irq << ", " << before
                                          << " before the event, stop " << stop);
          const probe want = run(logical, irq, before, stop, scan_one_by_one);
          EXPECT_EQ(run(logical, irq, before, stop, scan_quiet), want);
        }
}

TEST_F(Clock, FrozenSeatTakesNoEvents) {
  seat_frozen = 1;
  T = 1000000;
  runtime_events();
  EXPECT_EQ(frame_count, 0u);
  seat_frozen = 0;
}

TEST_F(Clock, StateBlockLists) {
  state_block all[29], seat[9], world[29];
  ASSERT_EQ(hw_state_blocks(all), 29);
  ASSERT_EQ(hw_seat_blocks(seat), 9);
  ASSERT_EQ(hw_world_blocks(world), 20);
  auto sum = [](state_block* b, int n) {
    size_t s = 0;
    for (int i = 0; i < n; ++i) s += b[i].len;
    return s;
  };
  EXPECT_EQ(sum(all, 29), 8 + 4 + 1 + 1 + 1 + 6 + 3 + 3 + 3 + 6 + 12 + 8 + 1 + 768 + 4 + 3 + 4 + 8 + 8 + 1 + 8 + 24u);
  EXPECT_EQ(sum(all, 29), sum(seat, 9) + sum(world, 20));
  EXPECT_EQ(world[0].p, (void*)&next_event_T);
  EXPECT_EQ(world[19].p, (void*)&clock_extra);
}

}  // namespace

namespace {

TEST(NativeDivide, ZeroDivisorIsTheEmulatedDivideError) {
  EXPECT_EQ(native_div(7, 2), 3);
  EXPECT_EQ(native_mod(-7, 2), -1);
  EXPECT_EQ(native_div<uint16_t>(0xFFFF, 0xFFFF), 1);
  // INT 0 still in the BIOS segment with no service behind it: the handler returns.
  auto no_handler = [] {
    machine_init();
    ww(0, 0, 0x0000);
    ww(0, 2, 0xF000);
  };
  volatile int zero = 0;
  EXPECT_EXIT((no_handler(), native_div(1, int(zero))), ::testing::ExitedWithCode(3), "Divide error");
  EXPECT_EXIT((no_handler(), native_div<int16_t>(-32768, -1)), ::testing::ExitedWithCode(3), "Divide error");
}

}  // namespace

namespace {

// The status port's and the timer's remainders of the emulated time: bit for bit the library's
// fmod, over the whole range of T (a game week reaches 8e10 steps), at the boundaries of the
// periods and with the timer's fractional periods.
TEST(ClockFmod, EqualsTheLibraryRemainder) {
  const double periods[] = {14268.0, 31.78, 54925.401154224586, 65536.0 / 1.193182, 838.0953, 1.0};
  std::vector<double> xs = {0.0, 1.0, 31.78, 14268.0, 14267.999999, 1e15};
  uint64_t t = 1;
  for (int i = 0; i < 20000; ++i) {
    t = t * 6364136223846793005ull + 1442695040888963407ull;
    xs.push_back(double(t >> (i % 40)) / 10.0);
  }
  for (double y : periods) {
    for (int k = 1; k < 200000; k += 977) {
      xs.push_back(k * y);  // exact multiples and their neighbours, where the quotient's estimate tips
      xs.push_back(std::nextafter(k * y, 0.0));
      xs.push_back(std::nextafter(k * y, 1e300));
    }
  }
  for (double y : periods)
    for (double x : xs) {
      const double a = clock_fmod(x, y), b = std::fmod(x, y);
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << x << " mod " << y << ": " << a << " not " << b;
    }
}

}  // namespace
