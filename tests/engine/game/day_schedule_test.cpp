// The planner's and archive's schedule edits: placements with their warnings, live dates and the
// clearing walk; removals; the editable test; the archive's searches and the sale check.
#include "day_fixture.h"

#include "game/seats.h"

namespace {

using dayfix::calls;
using dayfix::Day;
using Names = std::vector<std::string>;

constexpr uint16_t kStation = 2;  // a computer station: the human plays 1
constexpr uint16_t kFilm3h = 10, kLive = 29, kSeries = 5;

struct Schedule : Day {
  void SetUp() override {
    Day::SetUp();
    dg_set_word(ds::current_player, 1);
    dg_set_word(ds::game_day, 4);
    film_rec(kFilm3h, 1, 3);
    film_rec(kLive, 7, 2);
    put(film(kLive), offsetof(ds::film_rec, live_day), uint16_t(4));
    put(film(kLive), offsetof(ds::film_rec, live_slot), uint16_t(3));
    put(series(kSeries), offsetof(ds::series_rec, blocks), uint8_t(1));
    dg_set_word(day::library_at(kStation, 1, 0), kFilm3h);
    dg_set_word(day::library_at(kStation, 7, 0), kLive);
    dg_set_word(day::library_at(kStation, 11, 0), kSeries);
    at(17, 30);
  }
  static void film_rec(uint16_t id, uint8_t genre, uint8_t blocks) {
    put(film(id), offsetof(ds::film_rec, genre), genre);
    put(film(id), offsetof(ds::film_rec, blocks), blocks);
    put(film(id), offsetof(ds::film_rec, price), int32_t(50000));
  }
  static void at(uint16_t hour, uint16_t minute) {
    dg_set_word(ds::game_hour, hour);
    dg_set_word(ds::game_minute, minute);
  }
  static int16_t slot(int s, int row = 0) { return dg_s16(day::sched_at(kStation, row, uint16_t(s))); }
  static void set_slot(int s, uint16_t v, int row = 0) { dg_set_word(day::sched_at(kStation, row, uint16_t(s)), v); }
  static std::vector<int16_t> slots(int from, int to) {
    std::vector<int16_t> v;
    for (int s = from; s <= to; ++s) v.push_back(slot(s));
    return v;
  }
};

TEST_F(Schedule, PlacementsWarningsAndRefusals) {
  struct {
    const char* what;
    uint16_t hour, minute, list, s;
    uint16_t result;
    int warning;  // 0 none
  } rows[] = {
      {"three hours from 6 end tomorrow", 17, 30, 1, 6, 0, 49},
      {"three hours from 13 end past 14", 17, 30, 1, 13, 0, 49},
      {"three hours from 5", 17, 30, 1, 5, 1, 0},
      {"three hours from 12", 17, 30, 1, 12, 1, 0},
      {"the current hour at minute 3", 18, 3, 11, 1, 1, 0},
      {"the current hour at minute 5", 18, 5, 11, 1, 1, 0},
      {"the current hour at minute 6", 18, 6, 11, 1, 0, 46},
      {"the current hour at minute 55", 18, 55, 11, 1, 0, 45},
      {"an hour gone", 20, 0, 11, 2, 0, 45},
      {"live on its date and hour", 17, 30, 7, 3, 1, 0},
      {"live in another hour", 17, 30, 7, 4, 0, 0},
      {"live tomorrow's same hour: another day", 17, 30, 7, 10, 0, 0},
      {"live past the day's end warns first", 17, 30, 7, 7, 0, 49},
  };
  for (const auto& r : rows) {
    for (int s = 0; s < 15; ++s) set_slot(s, 0);
    at(r.hour, r.minute);
    calls.clear();
    EXPECT_EQ(sched_place_program(0, r.list, r.s, kStation), r.result) << r.what;
    Names want;
    if (r.warning) want.push_back("ui_warning(" + std::to_string(r.warning) + ")");
    want.push_back("sched_mark_scheduled");
    Names got;
    for (const auto& c : strs())
      if (c != "clock_hour") got.push_back(c);
    EXPECT_EQ(got, want) << r.what;
    if (!r.result) {
      EXPECT_EQ(slots(0, 14), std::vector<int16_t>(15, 0)) << r.what;
    }
  }
}

TEST_F(Schedule, FillsHoursClearsWhatStartsThereAndCharges) {
  uint64_t t0 = T;
  EXPECT_EQ(sched_place_program(0, 1, 5, kStation), 1);
  EXPECT_EQ(T - t0, 162u + 3 * 39 + 2 * 11);
  EXPECT_EQ(slots(4, 8), (std::vector<int16_t>{0, kFilm3h, 9999, 9999, 0}));
  EXPECT_EQ(slot(5, 1), 0);

  // Tomorrow's live date is the next day.
  put(film(kLive), offsetof(ds::film_rec, live_day), uint16_t(5));
  EXPECT_EQ(sched_place_program(0, 7, 10, kStation), 1);
  EXPECT_EQ(slots(10, 11), (std::vector<int16_t>{kLive, 9999}));

  // Over the second hour of a programme: refused silently, nothing changes.
  calls.clear();
  EXPECT_EQ(sched_place_program(0, 11, 6, kStation), 0);
  EXPECT_EQ(names(), Names{"sched_mark_scheduled"});

  // Over the first hour of the three-hour film: all of its hours go; the episode row is cleared.
  set_slot(5, 33, 1);
  set_slot(5, 77, 2);
  t0 = T;
  EXPECT_EQ(sched_place_program(0, 11, 5, kStation), 1);
  // one hour: 39; the start cleared (26) with its two continuations (12 + 26 each)
  EXPECT_EQ(T - t0, 162u + 39 + 26 + 2 * (12 + 26));
  EXPECT_EQ(slots(4, 8), (std::vector<int16_t>{0, 1000 + kSeries, 0, 0, 0}));
  EXPECT_EQ(slot(5, 1), 0);
  EXPECT_EQ(slot(5, 2), 77) << "the ad row stays";
}

TEST_F(Schedule, ComputerWarningsFollowTheFix) {
  struct {
    uint64_t fixes;
    uint16_t station;
    int warnings;
  } rows[] = {{0, kStation, 1}, {FIX_AI_WARNING, kStation, 0}, {FIX_AI_WARNING, 1, 1}};
  for (const auto& r : rows) {
    fix_mask = r.fixes;
    dg_set_word(day::library_at(r.station, 1, 0), kFilm3h);
    calls.clear();
    EXPECT_EQ(sched_place_program(0, 1, 6, r.station), 0);
    EXPECT_EQ(count("ui_warning"), r.warnings) << r.fixes << " station " << r.station;
    EXPECT_EQ(count("sched_mark_scheduled"), 1);
  }
}

TEST_F(Schedule, AdsRemovalsAndClears) {
  dg_set_word(uint16_t(ds::contract_slot.at(kStation) + 7 * 3), 41);
  EXPECT_EQ(sched_place_ad(3, 4, kStation), 1);
  EXPECT_EQ(slot(4, 2), 41);
  EXPECT_EQ(sched_place_ad(2, 5, kStation), 0);
  EXPECT_EQ(slot(5, 2), 0);

  const auto fill = [&] {
    const int16_t v[] = {0, 0, 12, 9999, 9999, 7, 0, 0};
    for (int s = 0; s < 8; ++s) {
      set_slot(s, uint16_t(v[s]));
      set_slot(s, 5, 1);
      set_slot(s, 6, 2);
    }
  };
  // Removing from the middle hour walks back to the start and forward to the end.
  fill();
  uint64_t t0 = T;
  sched_remove_program(kStation, 4);
  EXPECT_EQ(T - t0, 16u + 2 * 13 + 2 * 13 + 3 * (10 + 26));  // two steps back, two forward
  EXPECT_EQ(slots(1, 6), (std::vector<int16_t>{0, 0, 0, 0, 7, 0}));
  EXPECT_EQ(slot(3, 1), 0);
  EXPECT_EQ(slot(3, 2), 6);

  // Clearing from the start: rows 1 and 2 stay.
  fill();
  t0 = T;
  sched_clear_slot(kStation, 2);
  EXPECT_EQ(T - t0, 23u + 2 * 24);
  EXPECT_EQ(slots(1, 6), (std::vector<int16_t>{0, 0, 0, 0, 7, 0}));
  EXPECT_EQ(slot(2, 1), 5);

  fill();
  dg_set_word(ds::room_owner, kStation);
  calls.clear();
  sched_clear_slot_redraw(5);
  EXPECT_EQ(slot(5), 0);
  EXPECT_EQ(strs(), (Names{"ui_draw_planner_rows(2)", "present_frame"}));
}

TEST_F(Schedule, SlotEditable) {
  dg_set_word(ds::room_owner, kStation);
  for (int s = 0; s < 15; ++s) set_slot(s, 0);
  set_slot(2, 12);
  set_slot(3, 9999);
  struct {
    uint16_t day_offset;
    int16_t x, y;
    uint16_t hour, minute;
    uint16_t result;
  } rows[] = {
      {7, 100, 4, 23, 0, 1},     // tomorrow's page
      {0, 250, 20, 19, 54, 1},   // ad column, slot 2 = the current hour, minute 54
      {0, 250, 20, 19, 55, 0},   // minute 55
      {0, 250, 36, 19, 55, 1},   // ad column, a later hour
      {0, 250, 4, 19, 0, 0},     // ad column, an earlier hour
      {0, 20, 4, 23, 0, 1},      // outside the programme column
      {0, 216, 4, 23, 0, 1},
      {0, 100, 36, 19, 4, 1},    // slot 3 continues slot 2, the current hour: minute 4
      {0, 100, 36, 19, 5, 0},
      {0, 100, 36, 18, 50, 1},   // its start is later
      {0, 100, -10, 19, 0, 0},   // above the rows: (-14) / 16 = 0, slot 1
  };
  for (const auto& r : rows) {
    dg_set_word(ds::planner_day_offset, r.day_offset);
    dg_set_word(ds::cursor_x, uint16_t(r.x));
    dg_set_word(ds::cursor_y, uint16_t(r.y));
    at(r.hour, r.minute);
    EXPECT_EQ(sched_slot_editable(), r.result) << r.x << "," << r.y << " at " << r.hour << ":" << r.minute;
  }
}

TEST_F(Schedule, ArchiveSearches) {
  dg_set_word(ds::room_owner, kStation);
  dg_set_word(day::library_at(kStation, 2, 1), kFilm3h);  // a second copy: the last match wins
  dg_set_word(day::library_at(kStation, 11, 2), kSeries);
  struct {
    int16_t selection;
    uint16_t list, place;
  } rows[] = {{kFilm3h, 2, 1}, {1000 + kSeries, 11, 2}, {0, 0, 0}, {2000, 0, 0}, {999, 9, 9}};
  for (const auto& r : rows) {
    dg_set_word(ds::located_list, 9);
    dg_set_word(ds::located_place, 9);
    dg_set_word(ds::planner_selection, uint16_t(r.selection));
    archive_locate_selected();
    EXPECT_EQ(dg_word(ds::located_list), r.list) << r.selection;
    EXPECT_EQ(dg_word(ds::located_place), r.place) << r.selection;
  }
  dg_set_byte(day::library_count_at(kStation, 1), 1);
  dg_set_byte(day::library_count_at(kStation, 2), 2);
  const uint64_t t0 = T;
  EXPECT_EQ(library_contains(kStation, 2, kFilm3h), 0xFFFF);
  EXPECT_EQ(T - t0, 13u + 2 * 31);
  EXPECT_EQ(library_contains(kStation, 1, kLive), 0);
  dg_set_byte(day::library_count_at(kStation, 3), 0xFF);  // a negative count holds nothing
  EXPECT_EQ(library_contains(kStation, 3, 0), 0);
}

TEST_F(Schedule, SaleCheck) {
  dg_set_word(ds::current_player, kStation);
  const auto sell = [&](uint16_t list) {
    calls.clear();
    const uint16_t r = library_check_can_sell(0, list);
    return std::pair<uint16_t, Names>(r, strs());
  };
  using R = std::pair<uint16_t, Names>;
  EXPECT_EQ(sell(1), R(1, {}));
  // Vizar's film is never sold.
  dg_set_word(day::library_at(kStation, 1, 0), 58);
  film_rec(58, 1, 1);
  EXPECT_EQ(sell(1), R(0, {"ui_warning(54)"}));
  dg_set_word(day::library_at(kStation, 1, 0), kFilm3h);
  put(film(kFilm3h), offsetof(ds::film_rec, flags2), uint8_t(2));
  EXPECT_EQ(sell(1), R(0, {"ui_warning(55)"}));
  put(film(kFilm3h), offsetof(ds::film_rec, flags2), uint8_t(0));
  EXPECT_EQ(sell(7), R(0, {"ui_warning(57)"}));
  // A screenplay in a studio continues the series; a film screenplay of the same number does not count.
  put(screenplay(3), offsetof(ds::screenplay_rec, flags), uint8_t(1));
  put(screenplay(3), offsetof(ds::screenplay_rec, target), uint16_t(kSeries));
  put(screenplay(4), offsetof(ds::screenplay_rec, target), uint16_t(kSeries));
  dg_set_word(ds::studios.at(4), 4);
  EXPECT_EQ(sell(11), R(1, {}));
  dg_set_word(ds::studios.at(6), 3);
  uint64_t t0 = T;
  EXPECT_EQ(sell(11), R(0, {"ui_warning(53)"}));
  EXPECT_EQ(T - t0, 122u + 12 * 36);
  dg_set_word(ds::studios.at(6), 0);
  // One of the station's own screenplays.
  dg_set_word(ds::script_list_count.at(kStation), 2);
  dg_set_word(uint16_t(ds::script_list.at(kStation) + 5), 3);
  t0 = T;
  EXPECT_EQ(sell(11), R(0, {"ui_warning(53)"}));
  EXPECT_EQ(T - t0, 122u + 12 * 36 + 2 * 49);
  put(series(kSeries), offsetof(ds::series_rec, flags2), uint8_t(2));
  EXPECT_EQ(sell(11), R(0, {"ui_warning(51)"}));
}

}  // namespace
