// Wall-clock pacing without an audio device: the anchor moves so that emulated time never runs
// more than 50 ms ahead of real time and never catches up more than 200 ms.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/clock.h"
#include "host/host.h"

namespace {

constexpr int64_t MS = 1000000;

struct Pace : ::testing::Test {
  int keep_realtime = realtime;
  uint64_t keep_anchor = wall_start_ns;
  void SetUp() override {
    realtime = 1;
    insns_per_us = 10.0;
  }
  void TearDown() override {
    realtime = keep_realtime;
    wall_start_ns = keep_anchor;
  }
  // Where emulated time t lies on the wall clock (PACE_SCALE is not set in the tests).
  static int64_t target(uint64_t t) { return int64_t(wall_start_ns) + int64_t(t / 10 * 1000); }
};

TEST_F(Pace, OffWithoutRealtime) {
  realtime = 0;
  wall_start_ns = 5;
  host_sleep_until_T(1000000000);
  EXPECT_EQ(wall_start_ns, 5u);
}

TEST_F(Pace, FarBehindCatchesUpAtMost200ms) {
  const uint64_t t = 10000000;  // one emulated second
  int64_t before = int64_t(host_wall_ns());
  wall_start_ns = uint64_t(before - 10000 * MS);  // ten seconds behind
  host_sleep_until_T(t);
  int64_t after = int64_t(host_wall_ns());
  EXPECT_GE(target(t), before - 200 * MS);
  EXPECT_LE(target(t), after - 200 * MS);
}

TEST_F(Pace, FarAheadSleepsAtMost50ms) {
  const uint64_t t = 10000000;
  int64_t before = int64_t(host_wall_ns());
  wall_start_ns = uint64_t(before + 10000 * MS - 1000 * MS);  // nine seconds ahead
  host_sleep_until_T(t);
  int64_t after = int64_t(host_wall_ns());
  // Re-anchored 50 ms ahead of the look, and slept until about then.
  EXPECT_GE(target(t), before + 50 * MS);
  EXPECT_LE(target(t), after + 50 * MS);
  EXPECT_GE(after, before + 50 * MS);
}

TEST_F(Pace, OnTimeDoesNotMoveTheAnchor) {
  const uint64_t t = 10000000;
  int64_t now = int64_t(host_wall_ns());
  uint64_t anchor = uint64_t(now - 1000 * MS - 100 * MS);  // 100 ms behind: within the slack
  wall_start_ns = anchor;
  host_sleep_until_T(t);
  EXPECT_EQ(wall_start_ns, anchor);
}

}  // namespace
