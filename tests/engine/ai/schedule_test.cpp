// The computer players' programme schedule: the office step, the hour filling with its fixes,
// live films, the planner, weak films, short programmes, free runs and the series average.
#include <gtest/gtest.h>

#include "sched_fixture.h"

namespace {

using aifix::AiGoalStep;
using dayfix::Day;
using V = std::vector<std::string>;

struct AiSchedule : AiGoalStep {
  uint16_t fill_counter() { return dg_word(ds::ai_rebuild_count.at(0)); }
  void set_fill(uint16_t v) { dg_set_word(ds::ai_rebuild_count.at(0), v); }
};

TEST_F(AiSchedule, SeriesAverageTopicality) {
  series(4, 1, 1, 0, {10, 20, 30});
  Day::put(Day::series(4), 3 * 4 + 1, int8_t(90));  // the entry past the last episode
  series(5, 1, 1, 0, {});
  struct Case {
    uint16_t id;
    uint64_t fixes;
    int16_t avg;
  } cases[] = {
      {4, 0, (20 + 30 + 90) / 3}, {1004, 0, (20 + 30 + 90) / 3}, {1004, FIX_SERIES_AVG, 20}, {5, FIX_SERIES_AVG, 0},
  };
  for (const auto& c : cases) {
    fix_mask = c.fixes;
    EXPECT_EQ(int16_t(series_avg_topicality(c.id)), c.avg) << c.id << " " << c.fixes;
  }
  series(6, 1, 1, 0, {-10, -10});
  Day::put(Day::series(6), 3 * 3 + 1, int8_t(-10));
  fix_mask = 0;
  EXPECT_EQ(int16_t(series_avg_topicality(6)), -10);
}

TEST_F(AiSchedule, ShortProgrammesAndFreeRuns) {
  film(1, 1, 10, 1), film(2, 1, 10, 2), film(3, 2, 10, 1, 2), film(4, 3, 10, 1);
  series(1, 1, 1, 0, {5}), series(2, 1, 1, 2, {5}), series(3, 1, 2, 0, {5});
  lib(P, 1, {1, 2}), lib(P, 2, {3}), lib(P, 3, {4}), lib(P, 11, {1, 2, 3});
  // Films 1 and 4; series 1 counts only while the game's stray word (the count bytes) is not 0.
  EXPECT_EQ(ai_count_short_programs() & 0xFF, 3);
  lib(P, 1, {}), lib(P, 2, {}), lib(P, 3, {});
  EXPECT_EQ(ai_count_short_programs() & 0xFF, 0);

  // Runs end at a filled slot and at the day's end.
  prog(P, 3, 7), prog(P, 5, 7), prog(P, 6, 9999), prog(P, 12, 7);
  uint8_t out[16] = {};
  struct Case {
    int hour, minute, n;
    std::vector<uint8_t> slots;
  } cases[] = {
      {1, 0, 1, {1, 2, 4, 7, 8, 9, 10, 11, 13, 14}},
      {1, 0, 2, {1, 8, 9, 10, 13}},
      {1, 6, 4, {8}},
      {0, 0, 2, {1, 8, 9, 10, 13}},  // hour 0 counts as 1
      {14, 6, 1, {}},
  };
  for (const auto& c : cases) {
    hour_now = c.hour;
    dg_set_word(ds::game_minute, uint16_t(c.minute));
    const uint16_t n = ai_find_schedule_gaps(out, uint16_t(c.n));
    EXPECT_EQ(std::vector<uint8_t>(out, out + (n & 0xFF)), c.slots) << c.hour << " " << c.n;
  }
}

TEST_F(AiSchedule, FillingTakesAnExactFitAtOnceAndAsksTheHourByFix) {
  hour_now = 2;
  prog(P, 1, 50), prog(P, 2, 50), prog(P, 5, 50);  // slots 3 and 4 free
  film(10, 1, 50, 1), film(11, 1, 10, 2), film(12, 2, 60, 2), film(13, 3, 99, 1);
  lib(P, 1, {10, 11}), lib(P, 2, {12}), lib(P, 3, {13});
  estimate([](int, int, int) { return 1000; });
  for (const bool fix : {false, true}) {
    dayfix::calls.clear();
    fix_mask = fix ? uint64_t(FIX_AI_FILL_HOUR) : 0;
    set_fill(3);
    ai_fill_program_slot();
    EXPECT_EQ(calls_of("sched_place_program"), V{"sched_place_program(0,2,3,2)"});
    // Film 13 would score better but is never looked at; without the fix the hour is the list.
    EXPECT_EQ(calls_of("ai_estimate_audience"),
              fix ? (V{"ai_estimate_audience(3,10,1)", "ai_estimate_audience(3,11,1)", "ai_estimate_audience(3,12,1)"})
                  : (V{"ai_estimate_audience(1,10,1)", "ai_estimate_audience(1,11,1)", "ai_estimate_audience(2,12,1)"}));
    EXPECT_EQ(fill_counter(), 4);
    EXPECT_EQ(count("ai_next_goal"), 0);
  }
}

TEST_F(AiSchedule, FillingPassesFilledHoursAndEndsAfterTheLast) {
  film(10, 1, 50, 1);
  lib(P, 1, {10});
  estimate([](int, int, int) { return 1000; });
  prog(P, 14, 50);
  set_fill(14);
  ai_fill_program_slot();
  EXPECT_EQ(count("sched_place_program"), 0);
  EXPECT_EQ(fill_counter(), 0);
  EXPECT_EQ(count("ai_next_goal"), 1);
  // The running hour raises the counter: at 23:10 (hour 6, minute 10) slot 7 is the first.
  hour_now = 6, dg_set_word(ds::game_minute, 10);
  set_fill(2);
  dayfix::calls.clear();
  ai_fill_program_slot();
  EXPECT_EQ(calls_of("sched_place_program"), V{"sched_place_program(0,1,7,2)"});
  EXPECT_EQ(fill_counter(), 8);
  EXPECT_EQ(dg_byte(ds::odd_length_count.at(P)), 1);  // an odd length placed today
}

TEST_F(AiSchedule, FillingTakesEachSeriesOncePerDayWithTheHoursEpisode) {
  series(5, 2, 1, 0, {40}), series(6, 3, 1, 0, {40});
  lib(P, 11, {5, 6});
  prog(P, 10, 1005);                               // series 5 runs tomorrow already
  dg_set_byte(ds::odd_length_count.at(4 + P), 2);          // tomorrow's odd count: even, not 0
  estimate([](int, int, int) { return 1000; });
  set_fill(9);
  ai_fill_program_slot();
  EXPECT_EQ(calls_of("series_episode_at"), (V{"series_episode_at(2,5,9)", "series_episode_at(2,6,9)"}));
  EXPECT_EQ(calls_of("ai_estimate_audience"), V{"ai_estimate_audience(11,1006,1)"});
  EXPECT_EQ(calls_of("sched_place_program"), V{"sched_place_program(1,11,9,2)"});
  EXPECT_EQ(dg_byte(ds::odd_length_count.at(4 + P)), 3);
}

TEST_F(AiSchedule, FillingOddLengthRangeByFixAndStaleRange) {
  // Slot 3 is free, the rest of today filled: only the stale range sees free slots elsewhere.
  for (int s = 1; s <= 7; ++s) prog(P, s, s == 3 ? 0 : 50);
  film(20, 1, 50, 1);
  lib(P, 1, {20});
  estimate([](int, int, int) { return 1000; });
  answer("ai_count_short_programs", 3);
  struct Case {
    uint16_t stale;
    uint64_t fixes;
    int asked, placed;
  } cases[] = {
      {1, 0, 0, 1},                    // 1 leaves the range empty
      {0x2F89, 0, 1, 0},               // slots -119..47: free words outside today
      {0x2F89, FIX_AI_ODD_RANGE, 0, 1},  // the day of the slot: nothing free beside it
  };
  for (const auto& c : cases) {
    dayfix::calls.clear();
    fix_mask = c.fixes;
    ai_stale_range = c.stale;
    dg_set_byte(ds::odd_length_count.at(P), 1);  // odd: the range is looked at
    set_fill(3);
    ai_fill_program_slot();
    EXPECT_EQ(count("ai_count_short_programs"), c.asked) << c.stale << " " << c.fixes;
    EXPECT_EQ(count("sched_place_program"), c.placed) << c.stale << " " << c.fixes;
  }
}

TEST_F(AiSchedule, FillingGenreTestByFix) {
  // Allowed: genre 2 only. The first candidate (list 1) is best; without the fix later ones are
  // tested on the best's list.
  dg_set_word(ds::ai_contract_needs.at(P), 1u << 1);
  film(30, 1, 50, 2), film(31, 2, 50, 2);
  lib(P, 1, {30}), lib(P, 2, {31});
  prog(P, 5, 50);
  estimate([](int, int, int) { return 1000; });
  for (const bool fix : {false, true}) {
    dayfix::calls.clear();
    fix_mask = fix ? uint64_t(FIX_AI_FILL_GENRE) : 0;
    set_fill(3);
    ai_fill_program_slot();
    // Without the fix film 30 stays best and is placed after the search.
    EXPECT_EQ(calls_of("sched_place_program"), V{fix ? "sched_place_program(0,2,3,2)" : "sched_place_program(0,1,3,2)"});
  }
  // Viewers at or below the contracts' average minimum pass a candidate over.
  dg_set_dword(uint16_t(ds::ai_contract_needs.at(P) + 2), 1000);
  dg_set_word(ds::ai_contract_needs.at(P), 0xFFFF);
  film(32, 3, 99, 2);
  lib(P, 1, {32, 30});
  dayfix::calls.clear();
  set_fill(3);
  ai_fill_program_slot();
  EXPECT_EQ(calls_of("sched_place_program"), V{"sched_place_program(0,1,3,2)"});  // the first as best
}

TEST_F(AiSchedule, OfficeStepBooksContractsOnlyBeforeTheFilling) {
  dg_set_word(ds::contract_count.at(P), 1);
  dg_set_word(contract(P, 0), 5);
  ad_rec(5, 3, 6, 2);
  dg_set_byte(row(P, 0, 0), 2), dg_set_byte(row(P, 0, 1), 1), dg_set_byte(row(P, 0, 2), 1);
  prog(P, 1, 50);
  struct Case {
    const char* what;
    uint32_t all_booked;
    int16_t next_slot_prog;
    uint16_t fill;
    V calls;
  } cases[] = {
      {"a contract to book", 0, 50, 0,
       {"clock_hour", "sched_mark_scheduled", "ai_place_live_programs", "ai_contracts_all_booked",
        "ai_book_programs_for_contract(0,3)", "ai_next_goal"}},
      {"all booked", 1, 50, 0,
       {"clock_hour", "sched_mark_scheduled", "ai_place_live_programs", "ai_contracts_all_booked", "ai_fill_program_slot"}},
      {"next hour open", 0, 0, 0,
       {"clock_hour", "sched_mark_scheduled", "ai_place_live_programs", "ai_contracts_all_booked", "ai_fill_program_slot"}},
      {"filling started", 0, 50, 4,
       {"clock_hour", "sched_mark_scheduled", "ai_place_live_programs", "ai_contracts_all_booked", "ai_fill_program_slot"}},
  };
  for (const auto& c : cases) {
    dayfix::calls.clear();
    answer("ai_contracts_all_booked", c.all_booked);
    prog(P, 1, c.next_slot_prog);
    dg_set_word(ds::ai_rebuild_count.at(0), c.fill);
    dg_set_word(ds::ai_step_count.at(0), 0);
    hour_now = 0, dg_set_word(ds::game_minute, 6);
    ai_office_book_spots();
    EXPECT_EQ(strs(), c.calls) << c.what;
    EXPECT_EQ(dg_word(ds::ai_step_count.at(0)), 0) << c.what;
  }
  // A contract already booked as wanted counts a step without booking.
  dg_set_byte(row(P, 0, 3), 2);
  dg_set_word(ds::contract_count.at(P), 2);
  dg_set_word(ds::ai_rebuild_count.at(0), 0);
  dayfix::calls.clear();
  answer("ai_contracts_all_booked", 0);
  ai_office_book_spots();
  EXPECT_EQ(count("ai_book_programs_for_contract"), 0);
  EXPECT_EQ(dg_word(ds::ai_step_count.at(0)), 1);
}

TEST_F(AiSchedule, LiveFilmsGoToTheirHours) {
  auto live = [](int16_t id, uint16_t day, uint16_t slot, uint8_t flags2 = 0) {
    film(id, 7, 50, 1, flags2);
    Day::put(Day::film(uint16_t(id)), offsetof(ds::film_rec, live_day), day);
    Day::put(Day::film(uint16_t(id)), offsetof(ds::film_rec, live_slot), slot);
  };
  live(30, 5, 3), live(31, 6, 2), live(32, 5, 4, 2), live(33, 7, 1);
  lib(P, 7, {30, 31, 32, 33});
  prog(P, 8, 60), prog(P, 9, 9999);
  ai_stale_range = 1;
  ai_place_live_programs();
  EXPECT_EQ(strs(), (V{"sched_place_program(0,7,3,2)", "sched_mark_scheduled", "sched_clear_slot(2,8)",
                       "sched_place_program(1,7,9,2)", "sched_mark_scheduled"}));
  EXPECT_EQ(ai_stale_range, 0x2F89);
}

TEST_F(AiSchedule, PlannerReplacesOnlyProgrammesOfEqualLength) {
  film(40, 1, 10, 2), film(41, 1, 50, 2), film(42, 2, 60, 1), film(43, 7, 90, 2), film(44, 3, 70, 2);
  lib(P, 1, {40, 41}), lib(P, 2, {42}), lib(P, 7, {43}), lib(P, 3, {44});
  prog(P, 3, 40), prog(P, 4, 9999);
  // The programme in place ranks third; 41 ranks first in one hour, 44 in both.
  estimate([](int hour, int id, int) { return id == 44 || (id == 41 && hour == 3) ? 1 : 3; });
  struct Case {
    int difficulty, step, round05;
    V placed;
  } cases[] = {
      {1, 3, 0, {}},
      {2, 3, 0, {"sched_place_program(0,3,3,2)"}},
      {3, 3, 0, {"sched_place_program(0,3,3,2)", "sched_place_program(0,3,3,2)"}},
      {2, 3, 4, {}},  // the hour is past
      {2, 5, 0, {}},  // an empty slot is never filled
      {2, 4, 0, {}},  // a continued hour
  };
  for (const auto& c : cases) {
    dayfix::calls.clear();
    dg_set_word(ds::difficulty, uint16_t(c.difficulty));
    dg_set_word(ds::ai_step_count.at(0), uint16_t(c.step));
    answer("clock_hour_round05", uint32_t(c.round05));
    ai_plan_programs();
    EXPECT_EQ(calls_of("sched_place_program"), c.placed) << c.difficulty << " " << c.step;
  }
  // An ad in the hours must suit the candidate's genre.
  ad(P, 4, 9);
  answer("ad_target_group_ok", 0);
  dg_set_word(ds::difficulty, 2);
  dg_set_word(ds::ai_step_count.at(0), 3);
  dayfix::calls.clear();
  ai_plan_programs();
  EXPECT_EQ(calls_of("ad_target_group_ok"), (V{"ad_target_group_ok(9,1)", "ad_target_group_ok(9,1)", "ad_target_group_ok(9,3)"}));
  EXPECT_EQ(count("sched_place_program"), 0);
}

TEST_F(AiSchedule, WeakFilmsAreReplacedAndTheirSpotsUnbooked) {
  dg_set_word(ds::ai_rating_quality.at(P), 20);
  film(50, 1, 10, 2), film(51, 2, 30, 2), film(52, 2, 10, 2);
  lib(P, 2, {52, 51});
  prog(P, 5, 50), prog(P, 6, 9999);
  ad(P, 6, 8);
  dg_set_word(ds::contract_count.at(P), 2);
  dg_set_word(contract(P, 1), 8);
  estimate([](int, int, int mode) { return mode == 1 ? 1000 : 2000; });
  act("sched_place_program", [](const std::vector<uint16_t>& a) {
    prog(a[3], a[2], ai::lib_id(a[3], a[1], a[0]));
    return 0u;
  });
  hour_now = 2;
  ai_replace_weak_programs();
  EXPECT_EQ(calls_of("ad_plan_book"), V{"ad_plan_book(6,1,0,2)"});
  EXPECT_EQ(ad(P, 6), 0);
  EXPECT_EQ(calls_of("sched_remove_program"), (V{"sched_remove_program(2,5)"}));
  EXPECT_EQ(calls_of("sched_place_program"), (V{"sched_place_program(1,2,5,2)"}));
  // The spot of a finished contract keeps the film; a better share elsewhere stops the search.
  struct Case {
    uint8_t flags;
    int32_t share;
  } cases[] = {{4, 2000}, {0, 999}};
  for (const auto& c : cases) {
    dayfix::calls.clear();
    prog(P, 5, 50), ad(P, 6, 8);
    dg_set_byte(row(P, 1, offsetof(ds::ad_plan_rec, flags)), uint8_t(c.flags));
    const int32_t share = c.share;
    estimate([share](int, int, int mode) { return mode == 1 ? 1000 : share; });
    ai_replace_weak_programs();
    EXPECT_EQ(count("sched_place_program"), 0) << int(c.flags);
  }
}

}  // namespace
