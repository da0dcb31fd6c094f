// The computer players' ad contracts and ad hours: taking contracts, plan rows, requirements,
// booking programmes for a contract, the genre rule, upgrades, filling, moving and forcing spots.
#include <gtest/gtest.h>

#include "sched_fixture.h"

namespace {

using aifix::AiGoalStep;
using dayfix::Day;
using V = std::vector<std::string>;

// Contracts, plan rows and reach written directly for the station under test, P, with the genre
// check answering yes unless a test says otherwise. The routines under test are called for real;
// the ones they call in turn are recorded.
struct AiContracts : AiGoalStep {
  uint16_t saved_offers = 0;
  void SetUp() override {
    AiGoalStep::SetUp();
    // The number of ad offers is a global that one test lowers to 3; it is kept here and put back
    // in TearDown so that later tests see the old count.
    saved_offers = g_nadoffers;
    // Ten offers of 7 bytes each, starting with offer 1.
    std::memset(host_addr(DGROUP_SEG, ds::ad_offer.at(1)), 0, 7 * 10);
    answer("ad_genre_allowed", 1);
  }
  void TearDown() override {
    g_nadoffers = saved_offers;
    AiGoalStep::TearDown();
  }
  // Fills the contract's slot only. The station's contract count is separate, and a test whose
  // routine walks the contracts has to set it too.
  static void take(int p, int c, uint16_t a, int16_t deadline = 0) {
    dg_set_word(contract(p, c), a);
    dg_set_word(uint16_t(contract(p, c) + offsetof(ds::contract_rec, deadline)), uint16_t(deadline));
  }
  // The five bytes are spots wanted today, wanted tomorrow, booked today, booked tomorrow and
  // booked in all. In the flags, 1 means today's wish is met, 2 tomorrow's, and 4 that the whole
  // contract is booked.
  static void plan(int p, int c, std::array<int8_t, 5> v, uint8_t flags = 0) {
    for (size_t k = 0; k < 5; ++k) dg_set_byte(row(p, c, k), uint8_t(v[k]));
    dg_set_byte(row(p, c, offsetof(ds::ad_plan_rec, flags)), uint8_t(flags));
  }
  static void reach(int p, int32_t r) {
    dg_set_dword(uint16_t(ds::transmitter_slot.at(p) + offsetof(ds::transmitter_rec, reach)), uint32_t(r));
  }
};
using AiAdSlots = AiContracts;

// The spots still open are divided by the days left, counting today, and cut towards zero. On day
// 5 a deadline of 6 leaves two days: 6 spots less 1 booked is 5, and 5 / 2 = 2.
TEST_F(AiContracts, SpotsPerDayPlanRowsAndBooking) {
  ad_rec(6, 3, 6, 2);
  take(P, 0, 6);
  struct Case {
    int16_t deadline;
    int8_t booked;
    uint8_t flags;
    uint16_t per_day;
  } cases[] = {
      {6, 1, 0, 2},          // two days for five spots
      {4, 1, 0, 5},          // yesterday: one day left
      {2, 1, 0, 0xFFFE},     // further back: a negative count of days
      {9, 0, 4, 0xFF00},     // complete
  };
  for (const auto& c : cases) {
    dg_set_word(uint16_t(contract(P, 0) + offsetof(ds::contract_rec, deadline)), uint16_t(c.deadline));
    plan(P, 0, {0, 0, 0, 0, c.booked}, c.flags);
    EXPECT_EQ(contract_spots_per_day(0, P), c.per_day) << c.deadline;
  }
  // A new row takes the low byte twice; a complete contract's wants nothing.
  answer("contract_spots_per_day", 0xFF00);
  // Every byte starts non-zero, so the zeros below show that the new row is really reset. Of the
  // flags the three low bits are cleared and the others kept, 0xFF to 0xF8.
  plan(P, 0, {9, 9, 9, 9, 9}, 0xFF);
  ai_ad_plan_init(0);
  EXPECT_EQ(calls_of("contract_spots_per_day"), (V{"contract_spots_per_day(0,2)", "contract_spots_per_day(0,2)"}));
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(dg_byte(row(P, 0, k)), 0) << k;
  EXPECT_EQ(dg_byte(row(P, 0, 6)), 0xF8);

  // One spot wanted today, two tomorrow, four of six booked in all: each booking below moves a
  // day's count and the total together.
  plan(P, 0, {1, 2, 0, 0, 4});
  ad_plan_book(3, 0, 1, P);  // today: 1 of 1, total 5 of 6
  EXPECT_EQ(dg_byte(row(P, 0, 6)), 1);
  // Hour 9 belongs to tomorrow. The low byte of 0x100 is 0, so this takes a spot away: tomorrow
  // goes from 0 to -1, and the total from 5 to 4.
  ad_plan_book(9, 0, 0x100, P);  // add's high byte does not count: un-books tomorrow
  EXPECT_EQ(dg_s8(row(P, 0, 3)), -1);
  EXPECT_EQ(dg_s8(row(P, 0, 4)), 4);
  // Three bookings for tomorrow lift -1 to 2 and the total from 4 to 7. Both reach their goals, so
  // flags 2 and 4 join the 1 set before.
  ad_plan_book(10, 0, 1, P), ad_plan_book(10, 0, 1, P), ad_plan_book(11, 0, 1, P);
  EXPECT_EQ(dg_byte(row(P, 0, 6)), 7);  // tomorrow 2 of 2, total 7 of 6
}

TEST_F(AiContracts, AllBookedAndRequirements) {
  dg_set_word(ds::contract_count.at(P), 0);
  // Without contracts there is nothing left to book. Only the low byte is the answer, so it is
  // masked here and below.
  EXPECT_EQ(ai_contracts_all_booked() & 0xFF, 1);
  ai_ad_requirements();
  // No contract means no restriction: every genre bit is set and the viewers wanted are 0.
  EXPECT_EQ(dg_word(ds::ai_contract_needs.at(P)), 0xFFFF);
  EXPECT_EQ(dg_s32(uint16_t(ds::ai_contract_needs.at(P) + 2)), 0);

  dg_set_word(ds::contract_count.at(P), 2);
  // A contract is settled when both day bits are set or bit 4 is, and all contracts must be: 3
  // with 4 passes, 3 with 1 fails because tomorrow is still open. 6 and 5 pass by their bit 4.
  struct Case {
    uint8_t f0, f1;
    uint16_t all;
  } cases[] = {{3, 3, 1}, {3, 4, 1}, {3, 1, 0}, {0, 3, 0}, {6, 5, 1}};
  for (const auto& c : cases) {
    plan(P, 0, {}, c.f0), plan(P, 1, {}, c.f1);
    EXPECT_EQ(ai_contracts_all_booked() & 0xFF, c.all) << int(c.f0) << " " << int(c.f1);
  }

  // Rules (+3, -5, 0) allow all but genres 3 and 5; a fully booked contract adds nothing.
  ad_rec(10, 3, 4, 3, {3, -5, 0}), ad_rec(11, 3, 2, 2, {1, 0, 0});
  take(P, 0, 10), take(P, 1, 11);
  plan(P, 0, {0, 0, 0, 0, 0}), plan(P, 1, {0, 0, 0, 0, 2});
  ai_ad_requirements();
  // Genre g is bit g - 1, so 0xFFEB lacks bits 2 and 4, genres 3 and 5.
  EXPECT_EQ(dg_word(ds::ai_contract_needs.at(P)), 0xFFEB);
  // The viewers of the open contract's class are divided by the number of contracts, the fully
  // booked one included: 500000 / 2. Once the second is open too, its 250000 joins the sum.
  EXPECT_EQ(dg_s32(uint16_t(ds::ai_contract_needs.at(P) + 2)), 500000 / 2);
  ad_rec(11, 3, 2, 2, {0, 0, 0});
  plan(P, 1, {0, 0, 0, 0, 0});
  ai_ad_requirements();
  // The last non-zero rule of the call was negative: the second contract's "everything" is
  // complemented to nothing.
  EXPECT_EQ(dg_word(ds::ai_contract_needs.at(P)), 0xFFEB);
  EXPECT_EQ(dg_s32(uint16_t(ds::ai_contract_needs.at(P) + 2)), 750000 / 2);
}

// Each row breaks one condition of the first. With four contracts wanting 1 spot each, 4 plus the
// new ad's 2 a day is 6, over the 5 allowed; with one contract at hour 14, 1 + 14 = 15 is over 14.
TEST_F(AiContracts, MayTakeAContract) {
  ad_rec(6, 3, 1, 2);
  ad_rec(7, 3, 6, 2);  // two spots a day
  dg_set_word(player(P, offsetof(ds::player_rec, image)), 20);
  struct Case {
    const char* what;
    int contracts, round05;
    int8_t rule;
    int32_t reach;
    uint16_t pct, answer;
  } cases[] = {
      {"fits", 1, 0, 0, 1000, 20, 1},
      {"forbidding rule only", 1, 0, -3, 1000, 20, 1},
      {"eight contracts", 8, 0, 0, 1000, 20, 0},
      {"wanted today + per day > 5", 4, 0, 0, 1000, 20, 0},
      {"open spots + hour > 14", 1, 14, 0, 1000, 20, 0},
      {"a rule listing genres", 1, 0, 2, 1000, 20, 0},
      {"audience share above the image", 1, 0, 0, 1000, 0x0115, 0x0100},
      {"no reach", 1, 0, 0, 0, 20, 0},
  };
  for (const auto& c : cases) {
    dayfix::calls.clear();
    dg_set_word(ds::contract_count.at(P), uint16_t(c.contracts));
    // Ad 6 has a single spot and each row wants one today with none booked, so the number of
    // contracts is also the number of open spots.
    for (int k = 0; k < c.contracts; ++k) take(P, k, 6), plan(P, k, {1, 0, 0, 0, 0});
    ad_rec(7, 3, 6, 2, {c.rule, 0, 0});
    answer("clock_hour_round05", uint32_t(c.round05));
    // The low byte is what counts: 0x14, 20, equals the image and fits, 0x15 is one too many. The
    // high byte comes back in the result, which is why that row expects 0x0100 and not 0.
    answer("viewers_to_pct", c.pct);
    reach(P, c.reach);
    EXPECT_EQ(ai_can_take_contract(7), c.answer) << c.what;
    // Class 2's 250000 viewers as two words; without reach nothing is asked.
    EXPECT_EQ(calls_of("viewers_to_pct"), c.reach ? V{"viewers_to_pct(2,53392,3)"} : V{}) << c.what;
  }
}

// Every pass looks at the remaining offers and takes the one with the highest fee the station's
// audience can serve; on equal fees the earlier offer wins, so ad 3 goes before ad 4. Ad 5 pays
// more but needs too many viewers.
TEST_F(AiContracts, TakesTheBestFeePerPass) {
  g_nadoffers = 3;
  ad_rec(3, 3, 6, 2, {}, 5000), ad_rec(4, 4, 6, 2, {}, 5000), ad_rec(5, 3, 6, 8, {}, 9000);
  dg_set_word(ds::ad_offer.at(1), 3), dg_set_word(ds::ad_offer.at(2), 4), dg_set_word(ds::ad_offer.at(3), 5);
  dg_set_byte(uint16_t(ds::ad_offer.at(1) + 2), 4);
  reach(P, 10000);
  dg_set_word(ds::ai_rating_audience.at(P), 50);  // 12,320,000 viewers: not the 25,000,000 of class 8
  answer("ai_can_take_contract", 1);
  // Byte 42 of the plan is the limit: at 0 not one offer is looked at and only the agency's refill
  // runs. With 2 the passes end after the second contract, though ad 5 is still on offer.
  dg_set_byte(plan_at(P, 42), 0);
  ai_take_contracts();
  EXPECT_EQ(strs(), V{"adagency_refill"});

  dayfix::calls.clear();
  dg_set_byte(plan_at(P, 42), 2);
  ai_take_contracts();
  EXPECT_EQ(strs(), (V{"adagency_refill", "ai_can_take_contract(3)", "ai_can_take_contract(4)", "ai_can_take_contract(5)",
                       "ai_ad_plan_init(0)", "ai_can_take_contract(4)", "ai_can_take_contract(5)", "ai_ad_plan_init(1)",
                       "adagency_refill"}));
  EXPECT_EQ(dg_word(ds::contract_count.at(P)), 2);
  EXPECT_EQ(dg_word(contract(P, 0)), 3);
  EXPECT_EQ(dg_word(contract(P, 1)), 4);
  // Today, day 5, plus the 4 days ad 4 runs.
  EXPECT_EQ(dg_word(uint16_t(contract(P, 1) + offsetof(ds::contract_rec, deadline))), 9);
  EXPECT_EQ(dg_byte(uint16_t(ds::ads.at(3) + offsetof(ds::ad_rec, holder))), P);
  EXPECT_EQ(dg_word(ds::ad_offer.at(1)), 0);
  // The taken offer's id is cleared and 100 is taken off its byte 2: 4 becomes -96 as a signed
  // byte.
  EXPECT_EQ(dg_s8(uint16_t(ds::ad_offer.at(1) + 2)), 4 - 100);
}

// Three spots are wanted. Film 60 fills two hours and film 61 one, which is enough, so the films
// of list 7 are not needed.
TEST_F(AiContracts, BooksProgrammesForAContract) {
  ad_rec(20, 3, 6, 2);
  take(P, 0, 20);
  film(60, 1, 50, 2), film(61, 1, 50, 1, 8), film(62, 7, 50, 1);
  lib(P, 1, {60, 61}), lib(P, 7, {62});
  // Free runs at 2 and 9; the hour at 2 has too few viewers for class 2.
  act("ai_find_schedule_gaps", [](const std::vector<uint16_t>& a) {
    host_write8(a[1], a[0], 2), host_write8(a[1], uint16_t(a[0] + 1), 9);
    return 2u;
  });
  estimate([](int hour, int, int) { return hour == 2 ? 100000 : 300000; });
  ai_book_programs_for_contract(0, 3);
  EXPECT_EQ(calls_of("sched_place_program"), (V{"sched_place_program(0,1,9,2)", "sched_place_program(1,1,9,2)"}));
  EXPECT_EQ(calls_of("ai_book_contract_spots"), (V{"ai_book_contract_spots(0,9,10)", "ai_book_contract_spots(0,9,9)"}));
  // The list's last entry is asked about first and speaks for the whole genre list, here film 61.
  EXPECT_EQ(calls_of("ad_genre_allowed")[0], "ad_genre_allowed(61,20,1)");
  EXPECT_EQ(count("ai_find_schedule_gaps"), 2);  // enough after the second: list 7 never looked at
  EXPECT_EQ(dg_byte(ds::ai_contract_unbooked), 0);

  // The series list stands in by its last entry: a film id without the fix.
  lib(P, 1, {}), lib(P, 7, {}), lib(P, 11, {3});
  answer("ad_genre_allowed", 0);
  for (const bool fix : {false, true}) {
    dayfix::calls.clear();
    fix_mask = fix ? uint64_t(FIX_AI_SERIES_RULE) : 0;
    // The genre is refused, so no film is read and the contract is reported as unbooked; what
    // differs between the two runs is the id the rule is asked about, 1000 + 3 for a series with
    // the fix.
    ai_book_programs_for_contract(0, 3);
    EXPECT_EQ(calls_of("ad_genre_allowed").back(), fix ? "ad_genre_allowed(1003,20,1)" : "ad_genre_allowed(65515,20,1)");
    EXPECT_EQ(dg_byte(ds::ai_contract_unbooked), 1);  // nothing read
  }
  // A contract slot without an ad ends the routine before its first call, with the flag set.
  take(P, 1, 0);
  dg_set_byte(ds::ai_contract_unbooked, 0);
  dayfix::calls.clear();
  ai_book_programs_for_contract(1, 3);
  EXPECT_TRUE(strs().empty());
  EXPECT_EQ(dg_byte(ds::ai_contract_unbooked), 1);

  prog(P, 3, 60), prog(P, 4, 9999);
  dayfix::calls.clear();
  // Hours 3 to 5 are offered, but hour 5 has no programme and gets no spot. Each placed ad is
  // booked in the plan directly after, and the requirements are renewed once at the end.
  ai_book_contract_spots(0, 3, 5);
  EXPECT_EQ(strs(), (V{"sched_place_ad(0,3,2)", "ad_plan_book(3,0,1,2)", "sched_place_ad(0,4,2)", "ad_plan_book(4,0,1,2)",
                       "ai_ad_requirements"}));
}

// A negative rule forbids its genre and leaves the rest; a list of positive ones allows only what
// it names. The film is genre 4 and the series genre 3, so under a rule of 4 the film passes and
// the series does not, and under -4 it is the other way round.
TEST_F(AiAdSlots, GenreRule) {
  // Run the rule itself, on this station's schedule.
  film(70, 4, 50, 2);
  series(2, 3, 1, 0, {10});
  // Hour 4 continues the film of hour 3, so the rule has to look back for the genre: both hours
  // give the same answers.
  prog(P, 3, 70), prog(P, 4, 9999), prog(P, 6, 1002);
  ad_rec(30, 3, 6, 2, {0, -4, 0}), ad_rec(31, 3, 6, 2, {4, 0, 0}), ad_rec(32, 3, 6, 2, {13, -4, 0});
  struct Case {
    // The low byte of kind tells what x is: 0 an hour of the schedule, 1 a programme id. 0x101
    // therefore still means an id. Ad 0 is never allowed.
    uint16_t x, a, kind, allowed;
  } cases[] = {
      {3, 30, 0, 0}, {4, 30, 0, 0}, {6, 30, 0, 1}, {3, 31, 0, 1}, {6, 31, 0, 0}, {6, 32, 0, 1},
      {8, 31, 0, 1},  // an empty hour is genre 0, which a rule 0 lists
      {70, 31, 1, 1}, {1002, 31, 0x101, 0}, {3, 0, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ad_genre_allowed(c.x, c.a, c.kind), c.allowed) << c.x << " " << c.a;
}

// For each booked hour with a programme the audience is checked against the ad's class. At hour 2,
// 100000 is below the 500000 of class 3, so the spot is taken out; at hour 3 the ad fits and a
// better contract is looked for. Hour 4 is skipped.
TEST_F(AiAdSlots, UpgradesAndBetterContracts) {
  ad_rec(40, 3, 6, 3), ad_rec(41, 3, 6, 2), ad_rec(42, 3, 6, 4);
  dg_set_word(ds::contract_count.at(P), 3);
  take(P, 0, 40), take(P, 1, 41), take(P, 2, 42);
  prog(P, 2, 50), prog(P, 3, 50);
  ad(P, 2, 40), ad(P, 3, 41), ad(P, 4, 40);  // slot 4 has no programme
  estimate([](int hour, int, int) { return hour == 2 ? 100000 : 1000000; });
  // Offers contract 2 at hour 3, which makes the routine un-book contract 1, place the new ad and
  // book it, in that order.
  act("ai_find_better_ad", [](const std::vector<uint16_t>& a) { return a[1] == 3 ? 2u : 0u; });
  ai_upgrade_ads();
  EXPECT_EQ(strs(), (V{"clock_hour", "ai_estimate_audience(2,0,1)", "ad_plan_book(2,0,0,2)", "ai_estimate_audience(3,0,1)",
                       "ai_find_better_ad(1,3)", "ad_plan_book(3,1,0,2)", "sched_place_ad(2,3,2)", "ad_plan_book(3,2,1,2)"}));
  EXPECT_EQ(ad(P, 2), 0);

  // Enough viewers for all three classes, so that only the plan rows decide.
  estimate([](int, int, int) { return 3000000; });
  struct Case {
    const char* what;
    uint8_t flags0;
    int8_t wanted1;
    uint16_t better;
  } cases[] = {
      {"contract 0 is the best", 0, 1, 0},
      {"contract 0 complete", 4, 1, 2},
      {"not over-booked", 0, 2, 0},
  };
  for (const auto& c : cases) {
    plan(P, 0, {1, 0, 0, 0, 0}, c.flags0);
    // Contract 1 has two spots booked today. Wanting one leaves a surplus it can give up; wanting
    // two does not.
    plan(P, 1, {c.wanted1, 0, 2, 0, 2});
    plan(P, 2, {0, 0, 0, 0, 0});
    EXPECT_EQ(ai_find_better_ad(1, 3), c.better) << c.what;
  }
}

// Hour 2 already carries an ad and keeps it. Hour 1 is empty, and of the two contracts only
// contract 1 wants spots today, so it gets the hour although contract 0 is of the higher class.
TEST_F(AiAdSlots, FillsEmptyAdRowsWithTheContractInNeed) {
  ad_rec(40, 3, 6, 3), ad_rec(41, 3, 6, 2);
  dg_set_word(ds::contract_count.at(P), 2);
  take(P, 0, 40), take(P, 1, 41);
  plan(P, 0, {0, 0, 0, 0, 0}), plan(P, 1, {2, 0, 0, 0, 0}, 2);
  prog(P, 1, 50), prog(P, 2, 50);
  ad(P, 2, 40);
  estimate([](int, int, int) { return 600000; });
  ai_fill_ad_slots();
  EXPECT_EQ(calls_of("sched_place_ad"), V{"sched_place_ad(1,1,2)"});
  EXPECT_EQ(calls_of("ad_plan_book"), V{"ad_plan_book(1,1,1,2)"});
  EXPECT_EQ(count("ai_estimate_audience"), 14);
  // Past 23:55 (hour 14, minute 56) nothing is left.
  dayfix::calls.clear();
  hour_now = 14, dg_set_word(ds::game_minute, 56);
  ai_fill_ad_slots();
  EXPECT_EQ(strs(), V{"clock_hour"});
}

// Two steps in one routine: ads are first moved or swapped towards earlier hours, then contracts
// due today that are still short are forced into the schedule.
TEST_F(AiAdSlots, MovesSwapsAndForcesDueContracts) {
  ad_rec(40, 3, 6, 3), ad_rec(41, 3, 6, 2);
  dg_set_word(ds::contract_count.at(P), 2);
  take(P, 0, 40, 7), take(P, 1, 41, 5);  // contract 1 is due today
  answer("clock_hour_round55", 1);
  estimate([](int, int, int) { return 1000000; });
  ad(P, 3, 41);  // moves forward to slot 1
  ai_optimize_ads();
  EXPECT_EQ(ad(P, 1), 41);
  EXPECT_EQ(ad(P, 3), 0);
  // A move is a removal at the old hour and a booking at the new one, so the contract's total
  // stays the same.
  EXPECT_EQ(calls_of("ad_plan_book"), (V{"ad_plan_book(3,1,0,2)", "ad_plan_book(1,1,1,2)"}));
  // Forcing runs twice over hours 1 to 7, the last arguments giving step 1 and then 2. Contract 0
  // is due on day 7 and is left out.
  EXPECT_EQ(calls_of("ai_book_ad_spots"), (V{"ai_book_ad_spots(2,41,1,7,1,1)", "ai_book_ad_spots(2,41,1,7,2,1)"}));

  // Slot 1 carries the lower class: the higher one of slot 2 swaps in.
  dayfix::calls.clear();
  ad(P, 1, 41), ad(P, 2, 40);
  plan(P, 1, {0, 0, 0, 0, 0}, 4);  // complete: not forced
  ai_optimize_ads();
  EXPECT_EQ(ad(P, 1), 40);
  EXPECT_EQ(ad(P, 2), 41);
  // The swap needs four bookings, a removal and an addition for each contract, which leaves both
  // totals as they were.
  EXPECT_EQ(calls_of("ad_plan_book"),
            (V{"ad_plan_book(1,1,0,2)", "ad_plan_book(2,1,1,2)", "ad_plan_book(2,0,0,2)", "ad_plan_book(1,0,1,2)"}));
  EXPECT_EQ(count("ai_book_ad_spots"), 0);
}

// Step 1 fills empty hours only, step 2 may also put out an ad that is there. In both, hours with
// too few viewers for the class are passed over, and the work ends when no spot is open.
TEST_F(AiAdSlots, ForcesSpotsIntoEmptyOrDisplacedHours) {
  ad_rec(40, 3, 6, 3), ad_rec(41, 3, 3, 2);
  dg_set_word(ds::contract_count.at(P), 2);
  take(P, 0, 40), take(P, 1, 41);
  plan(P, 1, {0, 0, 0, 0, 1});  // two spots still open
  ad(P, 1, 40);
  estimate([](int hour, int, int) { return hour == 2 ? 100000 : 1000000; });
  // Hour 1 is taken and hour 2 too weak, so the two open spots go to hours 3 and 4.
  ai_book_ad_spots(P, 41, 1, 5, 1, 1);
  EXPECT_EQ(calls_of("ad_plan_book"), (V{"ad_plan_book(3,1,1,2)", "ad_plan_book(4,1,1,2)"}));
  EXPECT_EQ(ad(P, 3), 41);
  EXPECT_EQ(ad(P, 4), 41);
  EXPECT_EQ(ad(P, 5), 0);  // r reached 0
  dayfix::calls.clear();
  // Two spots count as open again, because the recorded bookings did not change the plan row. Hour
  // 1 loses ad 40; hour 3 already has ad 41, which is un-booked and booked anew. That makes two,
  // so hour 4 is not touched.
  ai_book_ad_spots(P, 41, 1, 5, 2, 1);
  EXPECT_EQ(calls_of("ad_plan_book"),
            (V{"ad_plan_book(1,0,0,2)", "ad_plan_book(1,1,1,2)", "ad_plan_book(3,1,0,2)", "ad_plan_book(3,1,1,2)"}));
  EXPECT_EQ(ad(P, 1), 41);
  dayfix::calls.clear();
  // A range that starts after its end is empty: no audience is estimated and no call made.
  ai_book_ad_spots(P, 41, 6, 5, 1, 1);
  EXPECT_TRUE(strs().empty());
}

}  // namespace
