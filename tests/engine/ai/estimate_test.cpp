// The computer players' audience estimate on fixture schedules: the running hour's measured
// figures, series counted over the day, restricted films, trends, the ceiling split in station
// order, the news lead-in (today only) and the rank.
#include <gtest/gtest.h>

#include "ai_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using aifix::Ai;
using dayfix::Day;

struct AiEstimate : Ai {
  static inline int16_t hour_now = 1;
  void SetUp() override {
    Ai::SetUp();
    Day::plant_over(rt::clock_hour.seg, rt::clock_hour.off, "clock_hour", 0, [](const std::vector<uint16_t>&) { return uint32_t(uint16_t(hour_now)); });
    hour_now = 1;
    dg_set_word(ds::game_minute, 0);
    for (int p = 1; p <= 3; ++p) {
      std::memset(host_addr(DGROUP_SEG, ds::day_schedule.at(p)), 0, ds::day_schedule.width);
      dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), 0);
      dg_set_byte(ds::news_rating.at(p), 0);
      dg_set_dword(uint16_t(ds::transmitter_slot.at(p) + 4), 1000);
    }
    std::memset(host_addr(DGROUP_SEG, ds::genre_hour_ceiling), 50, ds::genre_hour_ceiling.bytes());
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 3; ++k) dg_set_word(uint16_t(ds::ai_trend_genres.at(j) + 2 * k), 0xFFFF);
    for (int h = 0; h < 8; ++h) dg_set_byte(ds::news_hour_weight.at(h), 50);
    dg_set_far(ds::series_ptr, far_make(dayfix::kSeriesSeg, 0));
  }
  static void film(uint16_t f, uint8_t genre, int8_t topicality, uint8_t flags2 = 0) {
    const uint32_t r = day::film_at(f);
    host_write8(seg_of(r), uint16_t(off_of(r)), genre);
    host_write8(seg_of(r), uint16_t(off_of(r) + 3), uint8_t(topicality));
    host_write8(seg_of(r), uint16_t(off_of(r) + 7), flags2);
  }
  static void series(uint16_t n, uint8_t genre, int8_t topicality) {
    const uint32_t r = day::series_at(n);
    host_write8(seg_of(r), uint16_t(off_of(r) + offsetof(ds::series_rec, genre)), genre);
    far_set_word(r, offsetof(ds::series_rec, next_episode), 2);
    host_write8(seg_of(r), uint16_t(off_of(r) + 3 * 2 + 1), uint8_t(topicality));
  }
  static void put(int p, int s, int16_t prog) { dg_set_word(day::sched_at(uint16_t(p), 0, uint16_t(s)), uint16_t(prog)); }
  // Station 2 acts (slot 0).
  static int32_t est(int s, uint16_t id, int mode) { return int32_t(ai_estimate_audience(uint16_t(s), id, uint16_t(mode))); }
};

TEST_F(AiEstimate, RunningHourAfterMinuteFourIsMeasured) {
  dg_set_word(ds::hour_audience.at(2), uint16_t(-7));
  dg_set_dword(uint16_t(ds::hour_audience.at(2) + 2), 123456);
  film(10, 1, 40);
  put(2, 1, 10);
  dg_set_word(ds::game_minute, 5);
  EXPECT_EQ(est(1, 0, 0), -7);
  EXPECT_EQ(est(1, 0, 1), 123456);
  EXPECT_EQ(est(1, 0, 2), 123456);
  // A candidate, another hour or minute 4: the estimate (alone on the air: all of its value).
  EXPECT_EQ(est(1, 10, 0), 20);
  EXPECT_EQ(est(2, 0, 0), 0);
  dg_set_word(ds::game_minute, 4);
  EXPECT_EQ(est(1, 0, 0), 20);
  EXPECT_EQ(est(1, 0, 2), 1);
}

TEST_F(AiEstimate, ValuesOfTheProgrammes) {
  struct Case {
    const char* what;
    int s;
    uint16_t id;
    int16_t share;
  } cases[] = {
      {"film 40 x 50 %", 5, 0, 20},
      {"continued from the slot before", 6, 0, 20},
      {"restricted, own, slot 2", 2, 0, 0},
      {"restricted, own, slot 9", 9, 0, 0},
      {"restricted, own, slot 4", 4, 0, 20},
      {"series, first of the day (over the ceiling)", 8, 0, 25},
      {"series, second of the day", 10, 0, 15},
      {"series as a candidate after two placed", 11, 1003, 10},
  };
  film(10, 1, 40);
  film(11, 2, 40, 8);
  series(3, 2, 60);
  put(2, 5, 10), put(2, 6, 9999);
  put(2, 2, 11), put(2, 9, 11), put(2, 4, 11);
  put(2, 8, 1003), put(2, 10, 1003);
  for (const auto& c : cases) EXPECT_EQ(est(c.s, c.id, 0), c.share) << c.what;
  // A rival's restricted film is never zeroed: it ties with the acting station's.
  put(2, 2, 10), put(3, 2, 11);
  EXPECT_EQ(est(2, 0, 2), 2);
}

TEST_F(AiEstimate, TrendsCeilingSplitAndLeadIn) {
  film(10, 1, 40), film(12, 1, 60), film(13, 3, 30);
  put(1, 2, 12), put(2, 2, 10), put(3, 2, 13);
  // Genre 1 at hour 2: ceiling 50 below the sum 100: station 1 first (60 -> 30 -> 15), then
  // station 2 against 15 + 40 (40 -> 36 -> 18); station 3 alone (30 -> 15).
  dg_set_byte(uint16_t(ds::genre_hour_ceiling.at(1) + 2), 50);
  EXPECT_EQ(est(2, 0, 0), 18);
  EXPECT_EQ(est(2, 0, 2), 1);
  // The acting station's trend genre lifts every station's programme of that genre.
  dg_set_word(uint16_t(ds::ai_trend_genres.at(0)), 3);
  dg_set_word(uint16_t(ds::trend_table.at(0) + 2), 20);
  EXPECT_EQ(est(2, 0, 0), 18);  // station 3: 30 x 2 = 60, over the ceiling: 25
  EXPECT_EQ(est(2, 0, 2), 2);
  // News lead-in: rating 40 decayed by one hour (34), weight 50 % -> 17, a fifth -> 3.
  dg_set_byte(ds::news_rating.at(2), 40);
  EXPECT_EQ(ai_news_leadin(2, 2), 17);
  hour_now = 2;
  EXPECT_EQ(ai_news_leadin(2, 2), 20);
  hour_now = 1;
  dg_set_word(uint16_t(ds::ai_trend_genres.at(0)), 0xFFFF);
  EXPECT_EQ(est(2, 0, 0), 21);  // 18 + 3 of 15 + 21 + 15 = 51
  // Tomorrow's same hour gets no lead-in.
  put(1, 9, 12), put(2, 9, 10), put(3, 9, 13);
  EXPECT_EQ(est(9, 0, 0), 18);
}

TEST_F(AiEstimate, RankAndTheStationsOffTheAir) {
  EXPECT_EQ(est(3, 0, 2), 3);  // all empty
  EXPECT_EQ(est(3, 0, 1), 0);
  film(10, 1, 40), film(12, 2, 60), film(13, 3, 20);
  put(2, 3, 10), put(1, 3, 12), put(3, 3, 13);
  EXPECT_EQ(est(3, 0, 2), 2);
  EXPECT_EQ(est(3, 0, 1), 1000 * 20 / 100 * 2464);
  // Station 1, ahead, goes off the air: not counted; of the two left station 2 leads.
  dg_set_byte(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, out_of_play)), 1);
  EXPECT_EQ(est(3, 0, 2), 1);
  // Station 3 ahead of station 2 with one station off the air: second of two is last.
  film(13, 3, 80);
  EXPECT_EQ(est(3, 0, 2), 3);
}

}  // namespace
