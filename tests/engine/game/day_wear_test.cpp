// Schedules, episodes and wear: the end-of-hour wear, the schedules' day change, the episode a
// series airs in a slot, and withdrawals from the libraries.
#include "day_fixture.h"

namespace {

using dayfix::Day;

// In a schedule a series stands as 1000 plus its number, so series 6 is 1006, while film 21 stands
// as itself.
constexpr uint16_t kSeries = 6, kFilm = 21;

// Gives the tests a two-hour film with little topicality left and a one-hour series with three
// episodes, so that one airing of the film reaches the lower bound while the series can wear
// several times.
struct Wear : Day {
  void SetUp() override {
    Day::SetUp();
    put(film(kFilm), offsetof(ds::film_rec, blocks), uint8_t(2));
    put(film(kFilm), offsetof(ds::film_rec, quality), int8_t(50));
    put(film(kFilm), offsetof(ds::film_rec, wear_rate), int8_t(4));
    put(film(kFilm), offsetof(ds::film_rec, topicality), int8_t(3));
    put(series(kSeries), offsetof(ds::series_rec, blocks), uint8_t(1));
    put(series(kSeries), offsetof(ds::series_rec, wear_rate), int8_t(2));
    episodes({1, 2, 3});
  }
  // Empties all ten episode places before filling the listed ones, so a list may have gaps.
  // Episode e has three bytes from 3e on: quality, topicality and whether it exists. Every call
  // also puts topicality back to 30.
  static void episodes(std::initializer_list<int> list) {
    for (int e = 1; e <= 10; ++e) put(series(kSeries), size_t(3 * e + 2), uint8_t(0));
    for (int e : list) {
      put(series(kSeries), size_t(3 * e), int8_t(40));
      put(series(kSeries), size_t(3 * e + 1), int8_t(30));
      put(series(kSeries), size_t(3 * e + 2), uint8_t(1));
    }
  }
  static uint16_t next() { return far_word(series(kSeries), offsetof(ds::series_rec, next_episode)); }
  static int8_t topicality() { return far_s8(film(kFilm), offsetof(ds::film_rec, topicality)); }
  // Slot h is the hour 17 + h on the clock, so hour(3) makes it 20.
  static void hour(int h) { dg_set_word(ds::game_hour, uint16_t(17 + h)); }
};

TEST_F(Wear, FilmWornAtItsLastHourOnly) {
  // The film fills slots 3 and 4, with 9999 marking the continued hour. The end of hour 3 must
  // leave topicality alone, or a film would wear once for each of its hours.
  dg_set_word(day::sched_at(1, 0, 3), kFilm);
  dg_set_word(day::sched_at(1, 0, 4), 9999);
  hour(3);
  sched_end_of_hour(0);
  EXPECT_EQ(topicality(), 3);
  hour(4);
  sched_end_of_hour(0);
  EXPECT_EQ(topicality(), 1) << "3 - 50 x 4 / 5 becomes 1";
}

TEST_F(Wear, SeriesEpisodesRunRoundAndWear) {
  struct {
    std::initializer_list<int> eps;
    std::vector<int> aired;
  } rows[] = {{{1, 2, 3}, {1, 2, 3, 1}}, {{1, 3}, {1, 1, 1}}};
  for (const auto& r : rows) {
    episodes(r.eps);
    put(series(kSeries), offsetof(ds::series_rec, next_episode), uint16_t(0));
    std::vector<int> aired;
    for (size_t i = 0; i < r.aired.size(); ++i) {
      dg_set_word(day::sched_at(2, 0, 2), 1000 + kSeries);
      // The end of the hour writes the aired episode into row 1. It is zeroed before each turn
      // because a filled entry counts as aired already.
      dg_set_word(day::sched_at(2, 1, 2), 0);
      hour(2);
      sched_end_of_hour(0);
      aired.push_back(dg_word(day::sched_at(2, 1, 2)));
    }
    EXPECT_EQ(aired, r.aired);
  }
  // Quality 40, wear 2: 30 - 4 per airing.
  EXPECT_EQ(far_s8(series(kSeries), 3 * 1 + 1), 30 - 3 * 4);
}

TEST_F(Wear, SchedulesMoveOnAtTheDayChange) {
  for (uint16_t p = 0; p <= 3; ++p)
    for (int r = 0; r < 3; ++r)
      for (uint16_t t = 0; t < 15; ++t) dg_set_word(day::sched_at(p, r, t), uint16_t(100 * p + 20 * r + t));
  dg_set_word(ds::clock_last_hour, 7);
  dg_set_word(ds::boss_dialog_state, 3);
  sched_new_day();
  EXPECT_EQ(dg_word(ds::clock_last_hour), 0);
  EXPECT_EQ(dg_word(ds::boss_dialog_state), 0);
  // Slot 9 is empty after the move, so yesterday's copy has to be taken before the slots shift.
  EXPECT_EQ(dg_word(uint16_t(ds::day_schedule_yesterday.at(2) + 2 * 9)), 209);
  for (uint16_t p = 1; p <= 3; ++p)
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(dg_word(day::sched_at(p, r, 0)), 100 * p + 20 * r) << "slot 0 untouched";
      // Slots move down by seven: slot 3 now holds what was in slot 10, for example 230 for
      // station 2, row 1.
      EXPECT_EQ(dg_word(day::sched_at(p, r, 3)), 100 * p + 20 * r + 10);
      EXPECT_EQ(dg_word(day::sched_at(p, r, 10)), 0);
    }
  EXPECT_EQ(dg_word(day::sched_at(0, 0, 3)), 3) << "station 0's row stays";
}

TEST_F(Wear, EpisodeAtASlot) {
  put(series(kSeries), offsetof(ds::series_rec, next_episode), uint16_t(3));
  dg_set_word(day::sched_at(1, 0, 2), 1000 + kSeries);
  dg_set_word(day::sched_at(1, 0, 5), 1000 + kSeries);
  // The second unaired slot of the day: 3 - 1 + 2 = 4, past 3 episodes: 1.
  EXPECT_EQ(series_episode_at(1, kSeries, 5), 1);
  EXPECT_EQ(series_episode_at(1, kSeries, 2), 3);
  dg_set_word(day::sched_at(1, 1, 2), 3);  // aired already
  // Slot 2 no longer counts as unaired, so slot 5 is the first one: 3 - 1 + 1 = 3.
  EXPECT_EQ(series_episode_at(1, kSeries, 5), 3);
}

TEST_F(Wear, WithdrawalsFromTheLibraries) {
  // Fills all four places, with zeros after the given numbers, and sets the count to match.
  const auto list = [&](uint16_t p, uint16_t g, std::vector<uint16_t> ids) {
    for (uint16_t k = 0; k < 4; ++k) dg_set_word(day::library_at(p, g, k), k < ids.size() ? ids[k] : 0);
    dg_set_byte(day::library_count_at(p, g), uint8_t(ids.size()));
  };
  // Reads all four places whatever the count says, so the tests also see what a withdrawal leaves
  // behind the last entry.
  const auto places = [&](uint16_t p, uint16_t g) {
    std::vector<uint16_t> v;
    for (uint16_t k = 0; k < 4; ++k) v.push_back(dg_word(day::library_at(p, g, k)));
    return v;
  };
  using V = std::vector<uint16_t>;
  struct {
    uint64_t fixes;
    V after;
  } rows[] = {{0, {5, 6, 7, 77}}, {FIX_PLANNER_ROW, {5, 6, 7, 0}}};
  for (const auto& r : rows) {
    fix_mask = r.fixes;
    put(film(kFilm), offsetof(ds::film_rec, genre), uint8_t(3));
    // Set again for each row, since the withdrawal clears the owner to 0.
    put(film(kFilm), offsetof(ds::film_rec, owner), uint8_t(2));
    list(2, 3, {5, kFilm, 6, 7});
    dg_set_word(day::library_at(2, 4, 0), 77);  // what follows the full list
    // The film also stands in station 3's list although station 2 owns it; the withdrawal must
    // take it out of both.
    list(3, 3, {kFilm});
    program_withdraw(kFilm);
    EXPECT_EQ(places(2, 3), r.after) << r.fixes;
    EXPECT_EQ(dg_byte(day::library_count_at(2, 3)), 3);
    EXPECT_EQ(dg_byte(day::library_count_at(3, 3)), 0);
    EXPECT_EQ(far_byte(film(kFilm), offsetof(ds::film_rec, owner)), 0);
    EXPECT_EQ(far_byte(film(kFilm), offsetof(ds::film_rec, flags)) & 0x20, 0x20);
  }
  // A live film keeps its owner and flags.
  put(film(9), offsetof(ds::film_rec, genre), uint8_t(7));
  put(film(9), offsetof(ds::film_rec, owner), uint8_t(1));
  list(1, 7, {9});
  program_withdraw(9);
  EXPECT_EQ(dg_byte(day::library_count_at(1, 7)), 0);
  EXPECT_EQ(far_byte(film(9), offsetof(ds::film_rec, owner)), 1);
  // A series: list 11 without the 1000.
  list(1, 11, {kSeries});
  program_withdraw(1000 + kSeries);
  EXPECT_EQ(dg_byte(day::library_count_at(1, 11)), 0);
}

}  // namespace
