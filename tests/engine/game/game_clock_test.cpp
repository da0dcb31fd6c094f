// The game clock: the two formulas, the fold at 60,000 ticks, the hour past midnight, stops,
// starts and nested pauses, and the seat rule that keeps other seats off the shared clock.
#include "data_fixture.h"

#include "core/options.h"

namespace {

using gamefix::GameData;
using gamefix::seen;

struct GameClock : GameData {
  void SetUp() override {
    GameData::SetUp();
    dg_set_word(ds::game_speed, 30);
    dg_set_word(ds::anim_rate, 12);
  }
  void TearDown() override {
    fourth_speed_opt = 0;
    GameData::TearDown();
  }
  uint16_t update() {
    uint8_t out[2] = {0xAA, 0xAA};
    game_clock_update(out);
    EXPECT_EQ(out[0] | out[1] << 8, dg_word(ds::clock_secs));
    return dg_word(ds::clock_secs);
  }
};

TEST_F(GameClock, SecondsAndTimeOfDayFromAccumulatorAndTicks) {
  struct {
    uint16_t speed;
    int fourth;
    uint32_t acc;
    uint16_t ticks;
    uint16_t secs, hour, minute, second;
  } rows[] = {
      {30, 0, 0, 49, 0, 17, 0, 0},           // fewer than 50 ticks: nothing yet
      {30, 0, 0, 50, 30, 17, 0, 30},         // 50 ticks at speed 30: 30 seconds
      {30, 0, 0, 99, 30, 17, 0, 30},         // the remainder is dropped before multiplying
      {30, 0, 149, 100, 62, 17, 1, 2},       // 149 / 50 + 2 x 30
      {120, 0, 0, 10, 0, 17, 0, 0},          // fourth speed off: plain formula
      {120, 1, 0, 10, 24, 17, 0, 24},        // fine formula: 2.4 seconds a tick
      {120, 1, 30, 1, 3, 17, 0, 3},          // (30 + 120) / 50
      {60, 1, 0, 10, 0, 17, 0, 0},           // the fine formula needs speed 120
      {30, 0, 25199u * 50, 0, 25199, 23, 59, 59},
      {30, 0, 25200u * 50, 0, 25200, 0, 0, 0},
      {30, 0, 28800u * 50, 0, 28800, 1, 0, 0},
      {30, 0, 3723u * 50, 0, 3723, 18, 2, 3},
  };
  for (const auto& r : rows) {
    dg_set_word(ds::game_speed, r.speed);
    fourth_speed_opt = r.fourth;
    dg_set_dword(ds::clock_acc, r.acc);
    dg_set_word(ds::timer_ticks, r.ticks);
    EXPECT_EQ(update(), r.secs) << r.acc << " + " << r.ticks;
    EXPECT_EQ(dg_word(ds::clock_ticks), r.ticks);
    EXPECT_EQ(dg_word(ds::game_hour), r.hour);
    EXPECT_EQ(dg_word(ds::game_minute), r.minute);
    EXPECT_EQ(dg_word(ds::game_second), r.second);
  }
}

TEST_F(GameClock, SixtyThousandTicksAreFoldedAndTheTimerRestarts) {
  dg_set_dword(ds::clock_acc, 500);
  dg_set_word(ds::timer_ticks, 60000);
  dg_set_word(ds::clock_running, 1);
  EXPECT_EQ(update(), uint16_t((500 + 30 * 60000) / 50));
  EXPECT_EQ(dg_far(ds::clock_acc), 500u + 30u * 60000u);
  EXPECT_EQ(dg_word(ds::timer_ticks), 0);
  EXPECT_EQ(dg_word(ds::clock_ticks), 0);
  EXPECT_EQ(dg_word(ds::clock_running), 1);             // one stop, one start
  EXPECT_EQ(dg_word(ds::frame_stamp), uint16_t(-4));  // -(50 / 12)

  dg_set_word(ds::timer_ticks, 59999);  // just below: no fold
  update();
  EXPECT_EQ(dg_word(ds::clock_ticks), 59999);
}

TEST_F(GameClock, PausedClockShowsTheAccumulatorOnly) {
  dg_set_dword(ds::clock_acc, 5000);
  dg_set_word(ds::clock_paused, 1);
  dg_set_word(ds::timer_ticks, 400);
  EXPECT_EQ(update(), 100);
  EXPECT_EQ(dg_word(ds::clock_ticks), 0);
}

TEST_F(GameClock, StopFoldsTicksAndStartRestartsTheTimer) {
  dg_set_dword(ds::clock_acc, 7);
  dg_set_word(ds::timer_ticks, 3000);
  const uint64_t t0 = T;
  EXPECT_EQ(game_clock_stop(0x1111), uint16_t(30 * 3000));
  EXPECT_EQ(T - t0, 18u + 3 + 1 + 1);  // its prologue, timer_read, timer_stop, debug_nop
  EXPECT_EQ(dg_far(ds::clock_acc), 7u + 90000u);
  EXPECT_EQ(dg_word(ds::timer_ticks), 3000);  // left for the next start to drop
  EXPECT_EQ(dg_s16(ds::clock_running), -1);

  EXPECT_EQ(game_clock_start(), uint16_t(-4));
  EXPECT_EQ(dg_word(ds::timer_ticks), 0);
  EXPECT_EQ(dg_word(ds::clock_running), 0);
  EXPECT_EQ(seen.tick_calls, 1);  // the driver learns where the tick word lies
  EXPECT_EQ(seen.tick_words[0], 0x902C);
  EXPECT_EQ(seen.tick_words[1], DGROUP_SEG);

  // While paused a stop adds nothing and returns its argument.
  dg_set_word(ds::clock_paused, 1);
  dg_set_word(ds::timer_ticks, 50);
  EXPECT_EQ(game_clock_stop(0x2222), 0x2222);
  EXPECT_EQ(dg_far(ds::clock_acc), 7u + 90000u);
}

TEST_F(GameClock, ResetStartsTheDayFromSeventeenHundred) {
  dg_set_dword(ds::clock_acc, 123456);
  dg_set_word(ds::timer_ticks, 77);
  dg_set_word(ds::frame_stamp, 0x5555);
  game_clock_reset();
  EXPECT_EQ(dg_far(ds::clock_acc), 0u);
  EXPECT_EQ(dg_word(ds::timer_ticks), 0);
  EXPECT_EQ(dg_word(ds::clock_running), 1);
  EXPECT_EQ(dg_word(ds::frame_stamp), 0x5555);  // the stamp is set only with human seats
  seats_humans = 2, seat_clock_world = 1;
  game_clock_reset();
  EXPECT_EQ(dg_word(ds::frame_stamp), uint16_t(-4));
}

TEST_F(GameClock, PausesNestAndOnlyTheOutermostFolds) {
  dg_set_dword(ds::clock_acc, 0);
  dg_set_word(ds::timer_ticks, 100);
  EXPECT_EQ(game_clock_pause(0x0AAA), 0x0C0D);  // outermost: the driver's answer
  EXPECT_EQ(dg_far(ds::clock_acc), 3000u);
  EXPECT_EQ(dg_word(ds::clock_paused), 1);
  dg_set_word(ds::timer_ticks, 100);
  EXPECT_EQ(game_clock_pause(0x0BBB), 0x0BBB);
  EXPECT_EQ(dg_far(ds::clock_acc), 3000u);
  dg_set_word(ds::frame_stamp, 9);
  EXPECT_EQ(game_clock_resume(0x0CCC), 0x0CCC);
  EXPECT_EQ(dg_word(ds::clock_paused), 1);  // two pauses and one resume: still paused
  EXPECT_EQ(dg_word(ds::frame_stamp), 9);
  EXPECT_EQ(game_clock_resume(0x0DDD), 0x0C0D);
  EXPECT_EQ(dg_word(ds::clock_paused), 0);
  EXPECT_EQ(dg_word(ds::frame_stamp), 0);
  EXPECT_EQ(dg_word(ds::timer_ticks), 0);  // the ticks of the pause are dropped
  // Counters are not guarded: an extra resume goes below zero.
  game_clock_resume(0);
  EXPECT_EQ(dg_s16(ds::pause_depth), -1);
}

TEST_F(GameClock, OnlyTheWorldSeatMovesTheSharedClock) {
  seats_humans = 2, seat_cur = 1;
  dg_set_word(ds::timer_ticks, 500);
  dg_set_word(ds::frame_stamp, 0x4321);
  const uint64_t t0 = T;
  EXPECT_EQ(game_clock_stop(0x1234), 0x1234);
  EXPECT_EQ(game_clock_start(), 0x4321);
  EXPECT_EQ(game_clock_pause(0x99), 0x99);
  EXPECT_EQ(game_clock_resume(0x98), 0x98);
  game_clock_reset();
  EXPECT_EQ(T, t0);
  EXPECT_EQ(dg_far(ds::clock_acc), 0u);
  EXPECT_EQ(dg_word(ds::timer_ticks), 500);
  EXPECT_EQ(dg_word(ds::pause_depth), 0);

  seat_cur = 0;  // seat 0 of a game with humans: still not without the world flag
  EXPECT_EQ(game_clock_stop(0x1234), 0x1234);
  seat_clock_world = 1;
  EXPECT_EQ(game_clock_stop(0), uint16_t(30 * 500));
  seat_clock_world = 0, seat_cur = -1;  // between turns
  dg_set_word(ds::timer_ticks, 10);
  EXPECT_EQ(game_clock_stop(0), 300);
}

TEST_F(GameClock, GetAndTheTimerModule) {
  dg_set_word(ds::clock_secs, 4321);
  uint8_t out[2] = {};
  const uint64_t t0 = T;
  EXPECT_EQ(game_clock_get(out), 4321);
  EXPECT_EQ(T - t0, 7u);
  EXPECT_EQ(out[0] | out[1] << 8, 4321);
  dg_set_word(ds::timer_ticks, 99);
  EXPECT_EQ(timer_read(), 99);
  timer_reset();
  EXPECT_EQ(timer_read(), 0);
  EXPECT_EQ(timer_start(42), 0x0C0D);
  EXPECT_EQ(timer_read(), 42);
  // The tick word lives in emulated memory even while the data segment is in host memory.
  EXPECT_EQ(M[DGROUP_LIN + 0x9034], 42);
}

using GameClockDeathTest = GameClock;

TEST_F(GameClockDeathTest, ZeroAnimationRateIsTheGamesDivideError) {
  dg_set_word(ds::anim_rate, 0);
  EXPECT_EXIT(game_clock_start(), ::testing::ExitedWithCode(3), "[Dd]ivide error");
}

}  // namespace
