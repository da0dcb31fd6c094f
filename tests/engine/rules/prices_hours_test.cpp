// Rounding, film and series prices, the broadcast-hour index, the schedule marks and the share sums.
#include "rules_fixture.h"

#include "../page_rules.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace rulesfix;

struct PricesHours : Rules {
  // Station p's programme row, slot k.
  static uint16_t slot(int p, int k) { return uint16_t(ds::day_schedule.at(p) + 2 * k); }
  static void clear_schedules() {
    for (int p = 1; p <= 3; ++p)
      for (int k = 0; k < 15; ++k) dg_set_word(slot(p, k), 0);
  }
  static void clock_at(int h, int m) { dg_set_word(ds::game_hour, uint16_t(h)), dg_set_word(ds::game_minute, uint16_t(m)); }
};

TEST_F(PricesHours, RoundTo) {
  struct {
    int32_t x, n, want;
  } rows[] = {
      {1499, 1000, 1000}, {1500, 1000, 2000}, {-1499, 1000, 0}, {-1500, 1000, -1000},
      {-1600, 1000, -1000}, {3000, 1000, 3000}, {149999, 100000, 100000},
  };
  for (const auto& r : rows) {
    uint32_t got = 0;
    EXPECT_EQ(cost([&] { got = round_to(uint32_t(r.x), uint32_t(r.n)); }), 19u);
    EXPECT_EQ(int32_t(got), r.want) << r.x << " / " << r.n;
  }
}

TEST_F(PricesHours, MoviePrice) {
  struct {
    int32_t price;
    int8_t quality, topicality;
    int32_t want;
  } rows[] = {
      {100000, 50, 25, 75000}, {100000, 50, 50, 100000}, {100000, 50, 0, 50000},
      {123456, 0, 30, 123000},  // quality 0: the list price, rounded
      {0, 50, 50, 0},           {77777, 7, 3, 56000},  // 77777 x 3 / 14 = 16666, + 38888 = 55554
  };
  for (const auto& r : rows) {
    uint8_t* f = film(150);
    put_le32(f + 8, uint32_t(r.price));
    f[1] = uint8_t(r.quality), f[3] = uint8_t(r.topicality);
    uint32_t got = 0;
    EXPECT_EQ(cost([&] { got = movie_price(150); }), 94u + 19);
    EXPECT_EQ(int32_t(got), r.want) << r.price << " q" << int(r.quality) << " t" << int(r.topicality);
  }
}

TEST_F(PricesHours, SeriesPriceCountsTheLeadingRun) {
  struct {
    const char* name;
    uint16_t present;  // bit k-1: episode k exists
    int slots;         // episode slots examined
    int32_t want;
  } rows[] = {
      {"ten episodes", 0x3FF, 10, 100000},
      {"gap at 3", 0x00B, 3, 15000},  // episodes 1, 2 (and 4, not counted)
      {"no first episode", 0x3FE, 1, 0},
      {"four then a gap", 0x00F, 5, 30000},
  };
  for (const auto& r : rows) {
    uint8_t* s = series(20);
    for (int k = 1; k <= 10; ++k) {
      s[3 * k] = 40, s[3 * k + 1] = 20;  // quality 40, topicality 20: three quarters of the price
      s[3 * k + 2] = (r.present >> (k - 1)) & 1;
    }
    if (r.present == 0x3FF)
      for (int k = 1; k <= 10; ++k) s[3 * k + 1] = 40;
    put_le32(s + 43, 10000);
    uint32_t got = 0;
    EXPECT_EQ(cost([&] { got = series_price(20); }), 82u + 31u * r.slots + 19) << r.name;
    EXPECT_EQ(int32_t(got), r.want) << r.name;
  }
}

// The pages' prices are checked against these same cases: what the editor shows is what the dealer asks.
TEST_F(PricesHours, PricesOfTheSharedPageCases) {
  const auto movies = page_rules::cases("movie");
  ASSERT_FALSE(movies.empty());
  for (const auto& c : movies) {
    uint8_t* f = film(150);
    put_le32(f + 8, uint32_t(int32_t(std::stol(c.at(0)))));
    f[1] = uint8_t(std::stol(c.at(1))), f[3] = uint8_t(std::stol(c.at(2)));
    EXPECT_EQ(int32_t(movie_price(150)), std::stol(c.at(3))) << c[0] << " q" << c[1] << " t" << c[2];
  }
  const auto series_cases = page_rules::cases("series");
  ASSERT_FALSE(series_cases.empty());
  for (const auto& c : series_cases) {
    uint8_t* s = series(20);
    for (int k = 1; k <= 10; ++k) s[3 * k] = s[3 * k + 1] = s[3 * k + 2] = 0;
    int k = 1;
    for (const auto& e : page_rules::split(c.at(0), ',')) {
      const auto qtf = page_rules::numbers(e, '/');
      s[3 * k] = uint8_t(qtf.at(0)), s[3 * k + 1] = uint8_t(qtf.at(1)), s[3 * k + 2] = uint8_t(qtf.at(2));
      ++k;
    }
    put_le32(s + 43, uint32_t(int32_t(std::stol(c.at(1)))));
    EXPECT_EQ(int32_t(series_price(20)), std::stol(c.at(2))) << c[0] << " x " << c[1];
  }
}

TEST_F(PricesHours, ClockHourAndItsRoundedForms) {
  struct {
    int h, m;
    uint16_t hour, r05, r55;
  } rows[] = {
      {16, 59, 23, 24, 24}, {17, 0, 0, 0, 0}, {0, 30, 7, 8, 7}, {17, 55, 0, 1, 1}, {0, 55, 7, 8, 8}, {18, 4, 1, 1, 1},
  };
  for (const auto& r : rows) {
    clock_at(r.h, r.m);
    uint16_t a = 0, b = 0, c = 0;
    EXPECT_EQ(cost([&] { a = clock_hour(); }), 9u);
    EXPECT_EQ(cost([&] { b = clock_hour_round05(); }), 10u + 9);
    EXPECT_EQ(cost([&] { c = clock_hour_round55(); }), 10u + 9);
    EXPECT_EQ(a, r.hour) << r.h << ":" << r.m;
    EXPECT_EQ(b, r.r05) << r.h << ":" << r.m;
    EXPECT_EQ(c, r.r55) << r.h << ":" << r.m;
  }
}

// A three-hour film in slots 3..5 keeps its mark while it runs, and loses it once the hour after it
// counts as current.
TEST_F(PricesHours, ScheduleMarksStepBackOverContinuations) {
  struct {
    int h, m;
    bool film_marked;
    int stepped;  // slots stepped back by station 1
    int first;    // first slot examined by every station
  } rows[] = {
      {21, 55, true, 2, 3},   // s = 5 steps back to 3
      {22, 55, false, 0, 6},  // s = 6
      {20, 30, true, 0, 3},
  };
  for (const auto& r : rows) {
    clear_schedules();
    dg_set_word(slot(1, 3), 160), dg_set_word(slot(1, 4), 9999), dg_set_word(slot(1, 5), 9999);
    dg_set_word(slot(2, 7), 1000 + 12), dg_set_word(slot(3, 9), 1000), dg_set_word(slot(3, 10), 2500);
    film(33)[7] = 0x02 | 0x10;  // an old mark goes, the other bits stay
    clock_at(r.h, r.m);
    // Station 1 steps back; stations 2 and 3 start where the rounded hour points.
    const uint64_t want = 18 + 9u * g_nfilms + 9u * g_nseries + 3 * (55 + 19) + 13u * r.stepped +
                          36u * (15 - r.first) + 2 * 36u * (15 - r.first - r.stepped);
    EXPECT_EQ(cost([] { sched_mark_scheduled(); }), want) << r.h << ":" << r.m;
    EXPECT_EQ((film(160)[7] & 2) != 0, r.film_marked) << r.h << ":" << r.m;
    EXPECT_EQ(series(12)[38] & 2, 2);
    EXPECT_EQ(film(33)[7], 0x10);
  }
}

TEST_F(PricesHours, ShareSumsCappedAt95) {
  struct {
    int8_t news[3];
    int16_t programme[3];
    int out;  // station out of play, 0 none
    uint16_t news_sum, programme_sum;
  } rows[] = {
      {{20, 30, 10}, {20, 30, 10}, 0, 60, 60},
      {{40, 40, 40}, {40, 40, 40}, 0, 95, 95},
      {{40, 40, 40}, {40, 40, 40}, 2, 80, 80},
      {{-10, 5, 0}, {-300, 100, 0}, 0, uint16_t(-5), uint16_t(-200)},
  };
  for (const auto& r : rows) {
    for (int p = 1; p <= 3; ++p) {
      dg_set_byte(ds::news_rating.at(p), uint8_t(r.news[p - 1]));
      dg_set_word(ds::onair_value.at(p), uint16_t(r.programme[p - 1]));
      dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), uint8_t(p == r.out));
    }
    uint16_t a = 0, b = 0;
    EXPECT_EQ(cost([&] { a = news_total_share(); }), 13u + 3 * 17);
    EXPECT_EQ(cost([&] { b = program_total_share(); }), 13u + 3 * 18);
    EXPECT_EQ(a, r.news_sum);
    EXPECT_EQ(b, r.programme_sum);
  }
}

// The game reaches each native through its stub: arguments from the stack, results in DX:AX.
TEST_F(PricesHours, ThroughTheStubs) {
  const int32_t x = -1500, n = 1000;
  const uint32_t r = game_call(rt::round_to, uint16_t(x), uint16_t(uint32_t(x) >> 16), uint16_t(n), 0);
  EXPECT_EQ(int32_t(r), -1000);
  uint8_t* f = film(150);
  put_le32(f + 8, 100000);
  f[1] = 50, f[3] = 25;
  EXPECT_EQ(game_call(rt::movie_price, 150), 75000u);
  clock_at(0, 55);
  EXPECT_EQ(uint16_t(game_call(rt::clock_hour_round55)), 8);
}

}  // namespace
