// Pacing against the audio queue, the lead adaptation, the network catch-up and wall pacing, all on
// a fake clock and a fake device queue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/events.h"
#include "host/audio.h"
#include "host/hooks.h"
#include "host/host.h"
#include "net_peer.h"

namespace {

constexpr uint64_t MS = 1000000;

struct Fake {
  uint64_t now = 1000 * MS;
  std::vector<uint64_t> sleeps;
  uint32_t queued = 0;  // bytes
  int queue_calls = 0, clears = 0;
} fake;

uint32_t bytes_of_ms(double ms) { return uint32_t(ms * 44.1) * 4; }

// The device as the pacing sees it: a clock that moves only by the sleeps, and a queue.
const pace_io_set fake_io{
    [] { return fake.now; },
    [](uint64_t ns) {
      fake.sleeps.push_back(ns);
      fake.now += ns;
    },
    [] { return fake.queued; },
    [](const void*, uint32_t n) {
      ++fake.queue_calls;
      fake.queued += n;
      return 0;
    },
    [] {
      ++fake.clears;
      fake.queued = 0;
    },
};

struct AudioPace : ::testing::Test {
  int keep_dev = audio_dev, keep_rt = realtime;
  uint64_t keep_anchor = wall_start_ns;
  std::vector<int16_t> piece = std::vector<int16_t>(1024 * 2);

  void SetUp() override {
    fake = Fake{};
    audio_reset(fake_io);
    audio_dev = 1;
    realtime = 1;
    insns_per_us = 10.0;
    frame_count = 0;
  }
  void TearDown() override {
    audio_dev = keep_dev, realtime = keep_rt, wall_start_ns = keep_anchor;
    net_gentle = net_far = 0;
    pace_scale = 0;
    audio_reset();
  }
  // One push that sees a queue of q ms (the piece itself is kept out of the queue).
  void push_at(double q) {
    fake.queued = bytes_of_ms(q);
    host_audio_queue(piece.data(), 1024);
  }
};

TEST_F(AudioPace, LeadGrowsWhenTheSoundRanDryAndShrinksAfterCalmMinutes) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 99; ++i) push_at(80);  // filled beyond half the lead
  push_at(0);                                // the 100th push: not more than 100 yet
  EXPECT_DOUBLE_EQ(audio_lead_ms, 100);
  push_at(0);                                // the 101st finds it empty
  EXPECT_DOUBLE_EQ(audio_lead_ms, 150);
  push_at(0);  // disarmed: an empty queue alone changes nothing
  EXPECT_DOUBLE_EQ(audio_lead_ms, 150);
  push_at(80);
  push_at(0);
  EXPECT_DOUBLE_EQ(audio_lead_ms, 225);
  push_at(120);
  push_at(0);
  EXPECT_DOUBLE_EQ(audio_lead_ms, 250);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[audio] the sound ran dry (the game stood): 150 ms ahead from now on\n"), std::string::npos);
  EXPECT_NE(err.find(": 250 ms ahead from now on\n"), std::string::npos);

  fake.now += 59 * 1000 * MS;
  push_at(50);
  EXPECT_DOUBLE_EQ(audio_lead_ms, 250);
  fake.now += 2 * 1000 * MS;  // more than 60 s since the last change
  push_at(50);
  EXPECT_DOUBLE_EQ(audio_lead_ms, 240);
  for (int m = 0; m < 20; ++m) {
    fake.now += 61 * 1000 * MS;
    push_at(50);
  }
  EXPECT_DOUBLE_EQ(audio_lead_ms, 100);  // never below
}

TEST_F(AudioPace, ALongQueueDropsPiecesAndQueuedTimeIsCounted) {
  push_at(200);
  EXPECT_EQ(fake.queue_calls, 1);
  EXPECT_NEAR(audio_pushed_ms, 1024 / 44.1, 1e-9);
  push_at(230.5);  // above lead + 130
  EXPECT_EQ(fake.queue_calls, 1);
  EXPECT_EQ(aw_sec.left_out, 1u);
  EXPECT_EQ(aw_min.looks, 2u);
  EXPECT_EQ(aw_min.under_piece, 0u);
  push_at(0.005);
  EXPECT_EQ(aw_min.under_piece, 1u);
  EXPECT_EQ(aw_min.empty, 1u);
  EXPECT_LT(aw_min.least_queued, 0.01);
}

TEST_F(AudioPace, SleepsWhileTheQueueHoldsMoreThanTheLead) {
  const uint64_t t = 10000000;  // one emulated second
  fake.queued = bytes_of_ms(101);
  host_sleep_until_T(t);
  EXPECT_TRUE(fake.sleeps.empty());  // within lead + 2 ms
  EXPECT_EQ(wall_start_ns, fake.now - 1000 * MS);  // re-anchored to the look

  fake.queued = bytes_of_ms(130);
  host_sleep_until_T(t);
  ASSERT_EQ(fake.sleeps.size(), 1u);
  EXPECT_NEAR(double(fake.sleeps[0]) / 1e6, 30, 0.1);

  fake.queued = bytes_of_ms(400);
  host_sleep_until_T(t);
  ASSERT_EQ(fake.sleeps.size(), 2u);
  EXPECT_EQ(fake.sleeps[1], 50 * MS);  // at most 50 ms a look
  EXPECT_EQ(aw_min.sleeping, 80 * MS);
}

TEST_F(AudioPace, SoundTakenByTheDeviceCountsAsStillAhead) {
  // 200 ms were queued; the device took a 50 ms chunk at once: those 50 ms are still to be heard.
  audio_pushed_ms = 200;
  fake.queued = bytes_of_ms(200);
  host_sleep_until_T(0);  // first look: ahead starts at 0
  fake.sleeps.clear();
  fake.queued = bytes_of_ms(150);
  host_sleep_until_T(0);
  EXPECT_NEAR(audio_ahead_ms, 50, 1e-6);
  ASSERT_EQ(fake.sleeps.size(), 1u);
  EXPECT_EQ(fake.sleeps[0], 50 * MS);  // 150 + 50 - 100 = 100, at most 50
  // 20 ms after that sleep nothing more was taken: the 50 ms were heard meanwhile.
  fake.now += 20 * MS;
  host_sleep_until_T(0);
  EXPECT_EQ(audio_ahead_ms, 0);
  EXPECT_EQ(fake.sleeps.back(), 50 * MS);
  // A chunk of 100 ms taken at once is still to be heard.
  fake.queued = bytes_of_ms(50);
  host_sleep_until_T(0);
  EXPECT_NEAR(audio_ahead_ms, 100, 1e-6);
  // Counters reset (pushed below taken): ahead starts over.
  audio_pushed_ms = 10;
  host_sleep_until_T(0);
  EXPECT_EQ(audio_ahead_ms, 0);
}

TEST_F(AudioPace, StatisticsLinesForTroubledSecondsAndEveryMinute) {
  fake.queued = bytes_of_ms(100);
  testing::internal::CaptureStderr();
  host_sleep_until_T(0);  // the first look starts both records
  for (int s = 1; s <= 60; ++s) {
    frame_count += s == 30 ? 10 : 70;  // one slow second
    if (s == 45) push_at(5);           // and one with a look under a piece
    fake.queued = bytes_of_ms(100);
    fake.now += 1000 * MS + 1;
    host_sleep_until_T(0);
  }
  std::string err = testing::internal::GetCapturedStderr();
  size_t seconds = 0;
  for (size_t at = 0; (at = err.find(" second, frame ", at)) != std::string::npos; ++at) ++seconds;
  EXPECT_EQ(seconds, 2u) << err;
  EXPECT_NE(err.find(" minute, frame "), std::string::npos) << err;
  EXPECT_NE(err.find("queue at least 5 ms, 1 of 1 looks under a piece (0 empty), 0 pieces left out;"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("; lead 100 ms\n"), std::string::npos);
}

// The same statistics with standard error on a terminal (a player's) stay out of it.
TEST_F(AudioPace, StatisticsLinesStayOffATerminal) {
  if (std::getenv("AUDIO_LOG")) GTEST_SKIP() << "AUDIO_LOG asks for the lines";
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // Non-blocking: a line that reached it must not stall the test on a full terminal.
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(terminal, 0);
  std::fflush(stderr);
  int saved = dup(STDERR_FILENO);
  dup2(terminal, STDERR_FILENO);
  EXPECT_FALSE(pace_lines_wanted());
  fake.queued = bytes_of_ms(100);
  host_sleep_until_T(0);
  for (int s = 1; s <= 61; ++s) {
    frame_count += 10;  // every second a slow one
    fake.now += 1000 * MS + 1;
    host_sleep_until_T(0);
  }
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  clearerr(stderr);
  char buf[256];
  EXPECT_LE(read(master, buf, sizeof buf), 0);
  close(terminal);
  close(master);
  EXPECT_TRUE(pace_lines_wanted());
}

TEST_F(AudioPace, NetworkCatchUp) {
  // A network game whose server has handed out the frames up to 130, with a lead of 2.
  net_peer server;
  ASSERT_TRUE(server.join());
  server.tell("B 130");
  server.tell("LEAD 2");
  frame_count = 100;  // 30 behind, target 2 + 2 = 4: far
  fake.queued = bytes_of_ms(500);
  audio_pushed_ms = 900;
  host_sleep_until_T(0);
  EXPECT_TRUE(net_far);
  EXPECT_TRUE(fake.sleeps.empty());
  EXPECT_EQ(fake.clears, 1);
  EXPECT_TRUE(audio_cleared);
  EXPECT_EQ(audio_pushed_ms, 0);

  frame_count = 120;  // 10 behind: gentle, every 8th piece dropped
  host_sleep_until_T(0);
  EXPECT_FALSE(net_far);
  EXPECT_TRUE(net_gentle);
  fake.queue_calls = 0;
  for (int i = 0; i < 16; ++i) push_at(50);
  EXPECT_EQ(fake.queue_calls, 14);

  server.tell("LEAD 6 1");  // target max(6 - 1, 2) + 2 = 7
  frame_count = 123;        // 7 behind
  host_sleep_until_T(0);
  EXPECT_FALSE(net_gentle);
}

// Without a device: emulated time never runs more than 50 ms ahead of the wall clock (the engine
// sleeps up to there) and never falls more than 200 ms behind (the anchor follows).
TEST_F(AudioPace, WallPacingKeepsWithinItsSlack) {
  struct Case {
    int64_t due_ms;    // where the emulated time lies against the wall clock before the call
    uint64_t sleep_ms;  // 0: no sleep
    int64_t after_ms;  // where it lies after the call
  } cases[] = {
      {-10000, 0, -200},  // far behind: catches up to 200 ms behind, no more
      {-150, 0, -150},    // behind within the slack: the anchor stays
      {0, 0, 0},          // on time
      {30, 30, 30},       // a little ahead: sleeps until then
      {9000, 50, 50},     // far ahead: re-anchored 50 ms ahead and sleeps that long
  };
  audio_dev = 0;
  pace_scale = 1;
  const uint64_t t = 10000000;  // one emulated second at 10 instructions a microsecond
  for (const Case& c : cases) {
    fake = Fake{};
    fake.now = 100000 * MS;
    wall_start_ns = uint64_t(int64_t(fake.now) + c.due_ms * int64_t(MS)) - 1000 * MS;
    const uint64_t before = fake.now;
    host_sleep_until_T(t);
    const int64_t target = int64_t(wall_start_ns + 1000 * MS);
    EXPECT_EQ(target - int64_t(before), c.after_ms * int64_t(MS)) << c.due_ms;
    EXPECT_EQ(fake.sleeps, c.sleep_ms ? std::vector<uint64_t>{c.sleep_ms * MS} : std::vector<uint64_t>{}) << c.due_ms;
  }
  // Off without real time: neither a sleep nor a move.
  realtime = 0;
  fake = Fake{};
  wall_start_ns = 5;
  host_sleep_until_T(t);
  EXPECT_EQ(wall_start_ns, 5u);
  EXPECT_TRUE(fake.sleeps.empty());
}

TEST_F(AudioPace, WallPacingScaled) {
  audio_dev = 0;
  pace_scale = 2;
  wall_start_ns = fake.now;
  host_sleep_until_T(100000);  // 10 emulated ms: 20 wall ms at half speed
  ASSERT_EQ(fake.sleeps.size(), 1u);
  EXPECT_EQ(fake.sleeps[0], 20 * MS);
  // Gently behind in a network game: the anchor moves back an eighth of the time since the last call.
  net_peer server;
  ASSERT_TRUE(server.join());
  server.tell("B 10");
  server.tell("LEAD 2");
  frame_count = 0;  // 10 behind, target 4
  const uint64_t anchor = wall_start_ns;
  fake.now += 80 * MS;
  host_sleep_until_T(100000);
  EXPECT_TRUE(net_gentle);
  EXPECT_EQ(wall_start_ns, anchor - 100 * MS / 8 + 0 * MS);
}

}  // namespace
