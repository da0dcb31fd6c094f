// The computer players' budget: the split of amounts, the daily plan, yesterday's ratings, the
// library's topicality, the daily step and the new game.
#include <gtest/gtest.h>

#include "ai_fixture.h"

namespace {

using aifix::Ai;
using dayfix::Day;

// Three stations with empty plans and libraries and equal image, reach and points, so a test
// raises just the figure it is about. With equal images each station ranks third, because a tie
// counts as worse.
struct AiBudget : Ai {
  void SetUp() override {
    Ai::SetUp();
    // On day 1 there is no yesterday and the ratings are fixed numbers; from day 2 they are worked
    // out from the tables.
    dg_set_word(ds::game_day, 2);
    dg_set_word(ds::rudar_state, 0);
    // Matters when the rival fix is off: the rival is then taken from the other slot, here slot 1
    // with station 3, whichever station is being planned.
    dg_set_byte(ds::ai_acting_slot, 0);
    for (int p = 1; p <= 3; ++p) {
      std::memset(host_addr(DGROUP_SEG, ds::budget_plan.at(p)), 0, ds::budget_plan.width);
      std::memset(host_addr(DGROUP_SEG, ds::library_lists.at(p)), 0, ds::library_lists.width);
      set_image(p, 10);
      // Equal reaches give each station 1000 of 3000, 33 %, which is the band with factor 1.
      dg_set_dword(reach_at(p), 1000);
      dg_set_word(player(p, offsetof(ds::player_rec, vizar_points)), 0);
    }
  }
  static void set_image(int p, int16_t v) { dg_set_word(player(p, offsetof(ds::player_rec, image)), uint16_t(v)); }
  static uint16_t reach_at(int p) { return uint16_t(ds::transmitter_slot.at(p) + offsetof(ds::transmitter_rec, reach)); }
  static uint16_t plan(int p, int off) { return uint16_t(ds::budget_plan.at(p) + off); }
  static std::vector<int> shares(int p) {
    std::vector<int> v;
    // Read as signed bytes, since a percentage may be negative.
    for (int k = 0; k < 7; ++k) v.push_back(dg_s8(share(p, k)));
    return v;
  }
  static std::vector<int> factors(int p) {
    std::vector<int> v;
    // Bytes 36 to 41 are the weights of shares 1 to 6: the first entry here belongs to share 1.
    // Share 0 has no weight.
    for (int k = 36; k <= 41; ++k) v.push_back(dg_byte(plan(p, k)));
    return v;
  }
};

// Each account gains amount times percentage over 100, cut towards zero. The seven percentages
// include a negative one and a zero, and the time cost is a fixed 58 plus 32 for each account.
TEST_F(AiBudget, DistributeSplitsByPercentageTruncating) {
  const int8_t pct[7] = {10, 5, 28, -14, 18, 35, 0};
  for (int k = 0; k < 7; ++k) dg_set_byte(share(2, k), uint8_t(pct[k]));
  // A balance already there shows that the split adds to the accounts and does not overwrite them.
  dg_set_dword(account(2, 0), 7);
  // Negative on purpose: 10 % of -12345 is -1234.5 and must become -1234, where rounding down
  // would give -1235. With -14 % the sign turns and the account gains 1728.
  const int32_t a = -12345;
  // The amount goes over as two 16-bit words, low word first. The last argument is a contract
  // index, and 0xFFFF means the money comes from no contract.
  EXPECT_EQ(cost([&] { ai_budget_distribute(2, uint16_t(a), uint16_t(uint32_t(a) >> 16), 0xFFFF); }), 58u + 7 * 32);
  const int32_t want[7] = {7 - 1234, -617, -3456, 1728, -2222, -4320, 0};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(dg_s32(account(2, k)), want[k]) << k;
}

TEST_F(AiBudget, ContractIncomeCountsOnlyOnceItsSpotsAired) {
  dg_set_byte(share(2, 2), 50);
  // Contract records are 7 bytes each, so this is contract 3 of station 2, the index handed to the
  // split below.
  const uint16_t slot = uint16_t(ds::contract_slot.at(2) + 7 * 3);
  dg_set_word(slot, 4);
  host_write8(seg_of(rec_ad(4)), uint16_t(off_of(rec_ad(4)) + offsetof(ds::ad_rec, spots)), 6);
  // Ad 4 asks for 6 spots. With 5 aired the 1000 is not split at all; with 6 or more, account 2
  // gets its 50 %, 500.
  for (auto [aired, added] : {std::pair{5, 0}, {6, 500}, {7, 500}}) {
    // Back to 0 for each row, because the split adds to what is there.
    dg_set_dword(account(2, 2), 0);
    dg_set_byte(uint16_t(slot + offsetof(ds::contract_rec, spots_aired)), uint8_t(aired));
    ai_budget_distribute(2, 1000, 0, 3);
    EXPECT_EQ(dg_s32(account(2, 2)), added) << aired;
  }
}

// The rank is 1 plus the number of rivals whose image is not lower: 50 against 50 and 10 gives
// rank 2. At difficulty 2 ranks 1, 2 and 3 give share 0 the values 20, 10 and 0; at difficulty 3
// even rank 1 gives 0.
TEST_F(AiBudget, PlanByImageRankAndDifficulty) {
  fix_mask = FIX_AI_RIVAL;
  struct Case {
    int16_t s, r, h;
    int difficulty, rank, pct0;
  } cases[] = {
      {50, 10, 10, 2, 1, 20}, {10, 50, 50, 2, 3, 0},  {10, 10, 10, 2, 3, 0},  // equal images count as worse
      {50, 50, 10, 2, 2, 10}, {50, 10, 10, 3, 1, 0},
  };
  for (const auto& c : cases) {
    set_image(2, c.s), set_image(3, c.r), set_image(1, c.h);
    dg_set_word(ds::difficulty, uint16_t(c.difficulty));
    ai_plan_budget(2);
    EXPECT_EQ(dg_byte(plan(2, 43)), c.rank) << c.s << " " << c.r << " " << c.h;
    // Byte 42 holds twice the rank. It is the number that later limits how many contracts a
    // station takes, so a weak station may take more.
    EXPECT_EQ(dg_byte(plan(2, 42)), 2 * c.rank);
    EXPECT_EQ(dg_s8(share(2, 0)), c.pct0);
  }
}

// First the bases are scaled so that they fit in 100 together with share 0: they sum to 100, share
// 0 is 20, hence the 120. Then each is weighted by its factor and scaled to 100 again. Share 0
// stays out of the second pass, and truncation leaves shares 1 to 6 at 97, not 100.
TEST_F(AiBudget, PlanPercentagesInTwoPasses) {
  fix_mask = FIX_AI_RIVAL;
  set_image(2, 50);
  dg_set_word(player(3, offsetof(ds::player_rec, vizar_points)), 5);
  // Station 2 holds half of all reach, and station 3 alone is ahead in points; both feed the
  // factors checked below.
  dg_set_dword(reach_at(2), 1000), dg_set_dword(reach_at(3), 500), dg_set_dword(reach_at(1), 500);
  ai_plan_budget(2);
  // Vizar behind one rival: 2; library not better and small: 3; news and shows by yesterday's
  // audience (day 2 ratings equal: not beaten): 2; reach 50 %: 1; 1.
  EXPECT_EQ(factors(2), (std::vector<int>{2, 3, 2, 2, 1, 1}));
  // Bases 5, 28, 14, 18, 35, 0 x 100 / 120 = 4, 23, 11, 15, 29, 0; times the factors 8, 69, 22,
  // 30, 29, 0 (sum 158); x 100 / 158.
  EXPECT_EQ(shares(2), (std::vector<int>{20, 5, 43, 13, 18, 18, 0}));
}

// The factor of share 5 falls as the station's part of all reach grows: below 20 % it is 3, from
// 20 to 28 % it is 2, from 29 % on it is 1. The rows sit on both sides of each limit with sums of
// 100. With no reach anywhere the sum is 0, and the answer is 3 without a division.
TEST_F(AiBudget, ReachShareFactor) {
  fix_mask = FIX_AI_RIVAL;
  struct Case {
    int32_t s, r, h;
    int factor;
  } cases[] = {{30, 35, 35, 1}, {29, 35, 36, 1}, {28, 36, 36, 2}, {20, 40, 40, 2}, {19, 41, 40, 3}, {0, 0, 0, 3}};
  for (const auto& c : cases) {
    dg_set_dword(reach_at(2), uint32_t(c.s)), dg_set_dword(reach_at(3), uint32_t(c.r)), dg_set_dword(reach_at(1), uint32_t(c.h));
    ai_plan_budget(2);
    EXPECT_EQ(dg_byte(plan(2, 40)), c.factor) << c.s;
  }
}

TEST_F(AiBudget, WithoutTheRivalFixOneStationIsItsOwnRival) {
  set_image(3, 20), set_image(2, 10), set_image(1, 10);
  // Reaches sum to 100, so with the fix the part is 30 %; station 2's 0 shows whether it or
  // station 3 itself was counted as the rival.
  dg_set_dword(reach_at(3), 30), dg_set_dword(reach_at(2), 0), dg_set_dword(reach_at(1), 70);
  // The acting slot is 0: the rival is slot 1's station, for station 3 itself.
  ai_plan_budget(3);
  EXPECT_EQ(dg_byte(plan(3, 43)), 2);  // not better than itself
  EXPECT_EQ(dg_byte(plan(3, 40)), 2);  // 30 / (30 + 30 + 70) = 23 %
  fix_mask = FIX_AI_RIVAL;
  ai_plan_budget(3);
  EXPECT_EQ(dg_byte(plan(3, 43)), 1);
  EXPECT_EQ(dg_byte(plan(3, 40)), 1);  // 30 %
}

// With no award in play the news and shows factors are both 2. Category 3 with answer 0 lowers the
// shows to 1, category 1 with answer 1 lowers the news to 1, and category 3 with answer 2, the
// number of the current day, changes nothing. Category 2 does not ask for the day at all.
TEST_F(AiBudget, AwardCategoryAsksTheAwardsDay) {
  fix_mask = FIX_AI_RIVAL;
  set_image(2, 50);  // rank 1
  struct Case {
    uint16_t category;
    uint32_t award_day;
    int news, shows, asked;
  } cases[] = {{3, 0, 2, 1, 1}, {3, 2, 2, 2, 1}, {1, 1, 1, 2, 1}, {2, 0, 2, 2, 0}};
  for (const auto& c : cases) {
    dayfix::calls.clear();
    dg_set_word(ds::rudar_state, c.category);
    answer("rudar_daily_update", c.award_day);
    ai_plan_budget(2);
    EXPECT_EQ(dg_byte(plan(2, 38)), c.news) << c.category << " " << c.award_day;
    EXPECT_EQ(dg_byte(plan(2, 39)), c.shows) << c.category << " " << c.award_day;
    EXPECT_EQ(count("rudar_daily_update"), c.asked);
  }
}

// The first argument picks the rating. On day 1 the answers are constants, 10 for the audience and
// 15 for the other two, whatever the tables hold.
TEST_F(AiBudget, YesterdaysRatings) {
  dg_set_word(ds::game_day, 1);
  EXPECT_EQ(ai_eval_yesterday(0, 2), 10);
  EXPECT_EQ(ai_eval_yesterday(1, 2), 15);
  EXPECT_EQ(ai_eval_yesterday(2, 2), 15);
  dg_set_word(ds::game_day, 2);
  EXPECT_EQ(ai_eval_yesterday(2, 2), 0);
  // Audience: 24,640,000 viewers of a reach of 1000 in hour 1 is 100 %.
  dg_set_dword(uint16_t(ds::programme_viewers_yesterday.at(2) + 4), 24640000);
  // Viewer counts are 4 bytes per hour, so this is hour 2: a hundredth of hour 1's number, which
  // adds 10 where hour 1 adds 1000. The mean is always over 7: 1010 / 7 = 144. Without the fix
  // hour 1 comes out as -743, and the mean is -104.
  dg_set_dword(uint16_t(ds::programme_viewers_yesterday.at(2) + 8), 246400);
  struct Case {
    bool fix;
    int32_t reach;
    int rating;
  } cases[] = {{true, 1000, (1000 + 10) / 7}, {false, 1000, int16_t(-743 + 10) / 7}, {false, 0, 0}, {true, 0, 0}};
  for (const auto& c : cases) {
    fix_mask = c.fix ? uint64_t(FIX_AI_RATING) : 0;
    dg_set_dword(reach_at(2), uint32_t(c.reach));
    // The result is a 16-bit word, cast so that the negative mean compares as -104 and not as a
    // large number.
    EXPECT_EQ(int16_t(ai_eval_yesterday(0, 2)), c.rating) << c.fix << " " << c.reach;
  }
}

// An hour with 9999 carries on the programme before it and counts its quality again. Film 5 fills
// hours 1 and 2 with 40 each, series 3 hours 4 and 5 with -10 each: 60 / 7 = 8. Empty hours add
// nothing but still count in the 7.
TEST_F(AiBudget, QualityRatingFollowsContinuations) {
  const uint16_t row = uint16_t(ds::day_schedule_yesterday.at(2));
  const uint16_t ids[8] = {0, 5, 9999, 0, 1003, 9999, 0, 0};
  for (int h = 0; h < 8; ++h) dg_set_word(uint16_t(row + 2 * h), ids[h]);
  Day::put(Day::film(5), offsetof(ds::film_rec, quality), int8_t(40));
  Day::put(Day::series(3), 3 * 2, int8_t(-10));
  // Ids from 1000 up are series, 1003 being series 3. The episode is asked for anew in each hour
  // it runs, the continuation included, and the quality of the answered episode 2 was stored
  // above.
  answer("series_episode_at", 2);
  EXPECT_EQ(int16_t(ai_eval_yesterday(1, 2)), (40 + 40 - 10 - 10) / 7);
  EXPECT_EQ(Day::strs(), (std::vector<std::string>{"series_episode_at(2,3,4)", "series_episode_at(2,3,5)"}));
}

TEST_F(AiBudget, LibraryTopicalityWithAndWithoutThePlacePastTheEnd) {
  const uint16_t lib = uint16_t(ds::library_lists.at(2));
  // Each list is 8 bytes of ids, with the counts from byte 96 on. The list holds three ids but its
  // count is 2, so film 3 is seen only by a reader that goes one place too far.
  dg_set_word(uint16_t(lib + 8 * 1), 1), dg_set_word(uint16_t(lib + 8 * 1 + 2), 2), dg_set_word(uint16_t(lib + 8 * 1 + 4), 3);
  dg_set_byte(uint16_t(lib + 96 + 1), 2);
  dg_set_word(uint16_t(lib + 8 * 11), 4);
  dg_set_byte(uint16_t(lib + 96 + 11), 1);
  for (uint16_t id = 1; id <= 3; ++id) Day::put(Day::film(id), offsetof(ds::film_rec, topicality), int8_t(10 * id));
  // Answers id + 1, so even an empty series place, id 0, leaves a trace of 1 in the sum. List 11
  // holds series: its entry 4 gives the 5.
  act("series_avg_topicality", [](const std::vector<uint16_t>& a) { return uint32_t(a[0] + 1); });
  // Without the fix: every list adds one more place (13 film places, 2 series places).
  EXPECT_EQ(int16_t(ai_library_avg_quality(2)), (10 + 20 + 30 + 5 + 1) / 15);
  fix_mask = FIX_AI_LIB_QUALITY;
  // Counted entries only: 35 / 3 = 11, against 66 / 15 = 4 above.
  EXPECT_EQ(int16_t(ai_library_avg_quality(2)), (10 + 20 + 5) / 3);
  dg_set_byte(uint16_t(lib + 96 + 11), 0);
  dg_set_byte(uint16_t(lib + 96 + 1), 1);
  Day::put(Day::film(1), offsetof(ds::film_rec, topicality), int8_t(-7));
  EXPECT_EQ(int16_t(ai_library_avg_quality(2)), -7);
  dg_set_byte(uint16_t(lib + 96 + 1), 0);
  // With nothing in the library the answer is 0 and no division takes place; the cost shows all 12
  // lists are still walked.
  EXPECT_EQ(cost([] { EXPECT_EQ(ai_library_avg_quality(2), 0); }), 31u + 12 * 65);
}

// The mean of the three history amounts at bytes 48, 52 and 56 goes to byte 44, cut towards zero:
// 601 / 3 gives 200. Negative amounts work too: -501 / 3 is -167.
TEST_F(AiBudget, AverageProductionBudget) {
  for (auto [h, avg] : {std::pair{std::array<int32_t, 3>{100, 200, 301}, 200}, {{-100, -200, -201}, -167}}) {
    for (int e = 0; e < 3; ++e) dg_set_dword(plan(2, 48 + 4 * e), uint32_t(h[e]));
    EXPECT_EQ(cost([] { ai_avg_studio_budget(2); }), 33u + 3 * 19);
    EXPECT_EQ(dg_s32(plan(2, 44)), avg);
  }
}

TEST_F(AiBudget, NewGameSplitsTheCash) {
  dg_set_dword(player(2, offsetof(ds::player_rec, cash)), 300000);
  dg_set_dword(player(3, offsetof(ds::player_rec, cash)), 300000);
  // Leftovers of an earlier game, a history amount and a slot number, which the set-up has to
  // clear.
  dg_set_dword(plan(2, 52), 77);
  dg_set_byte(ds::ai_budget_slot.at(0), 3);
  ai_init_players();
  // Fixed sums of 240000 and 49500 leave the cash for accounts 2 and 5: 300000 - 289500 = 10500.
  // That rest is also what the percentages split.
  EXPECT_EQ(dg_s32(player(2, offsetof(ds::player_rec, cash))), 10500);
  EXPECT_EQ(dg_byte(plan(2, 43)), 3);
  EXPECT_EQ(dg_s32(plan(2, 52)), 0);
  EXPECT_EQ(dg_byte(ds::ai_budget_slot.at(0)), 0);
  // The new cash distributed by the new percentages on top of 240000 and 49500.
  const std::vector<int> s = shares(2);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(dg_s32(account(2, 2)), 240000 + 10500 * s[2] / 100);
  EXPECT_EQ(dg_s32(account(2, 5)), 49500 + 10500 * s[5] / 100);
  EXPECT_EQ(dg_s32(account(2, 1)), 10500 * s[1] / 100);
  EXPECT_EQ(dg_s32(player(3, offsetof(ds::player_rec, cash))), 10500);
  // A slot without a station is left alone.
  dg_set_byte(ds::computer_stations.at(1), 0);
  dg_set_dword(player(3, offsetof(ds::player_rec, cash)), 300000);
  ai_init_players();
  EXPECT_EQ(dg_s32(player(3, offsetof(ds::player_rec, cash))), 300000);
}

// One call of the daily step with every input given a recognisable value, then three more to
// follow the history.
TEST_F(AiBudget, DailyStep) {
  dg_set_byte(ds::computer_stations.at(1), 0);
  // Yesterday's account 4 is filed at byte 44 + 4 * slot. With slot 0 it lands on byte 44 itself,
  // where the mean of the still empty history overwrites it at once; hence the 0 expected below.
  dg_set_dword(account(2, 4), 1111);
  dg_set_dword(account(2, 3), 40001);
  set_image(2, 15);
  dg_set_byte(ds::ai_tx_flag.at(2), 1);
  // Entries 2 and 6 are station 2's counts for two days: the later one, 4, moves down and its
  // place is cleared.
  dg_set_byte(ds::odd_length_count.at(2), 3), dg_set_byte(ds::odd_length_count.at(6), 4);
  dg_set_byte(ds::tx_scan.at(2), 9);
  dg_set_byte(ds::ai_budget_slot.at(0), 0);
  dg_set_word(ds::contract_count.at(2), 2);
  const uint16_t row = uint16_t(ds::ad_plan.at(2));
  // In a 7-byte row, byte 3 is tomorrow's booked spots and byte 2 today's. Overnight 5 moves from
  // byte 3 to byte 2. Of the flags only the two day bits are dropped, 0xFF to 0xFC, so a contract
  // marked complete stays so.
  dg_set_byte(uint16_t(row + 3), 5), dg_set_byte(uint16_t(row + 6), 0xFF);
  dg_set_byte(uint16_t(row + 7 + 3), 6);
  // The high bytes of both answers are filled to show that only the low byte is kept, 3 and 0x34.
  answer("contract_spots_per_day", 0xFF03);
  answer("scripts_owned_avg_quality", 0x1234);
  ai_new_day();
  EXPECT_EQ(dg_s8(ds::ai_goal.at(0)), -1);
  EXPECT_EQ(dg_s8(ds::ai_goal.at(1)), -1);
  EXPECT_EQ(dg_s32(plan(2, 44)), 0);  // replaced by the mean
  EXPECT_EQ(dg_byte(ds::ai_budget_slot.at(0)), 1);
  EXPECT_EQ(dg_s16(ds::ai_rating_audience.at(2)), int16_t(0));
  EXPECT_EQ(dg_byte(ds::ai_tx_flag.at(2)), 0);
  EXPECT_EQ(dg_byte(ds::odd_length_count.at(2)), 4);
  EXPECT_EQ(dg_byte(ds::odd_length_count.at(6)), 0);
  EXPECT_EQ(dg_byte(ds::tx_scan.at(2)), 0);
  EXPECT_EQ(dg_byte(uint16_t(row + 2)), 5);
  EXPECT_EQ(dg_byte(uint16_t(row + 3)), 0);
  EXPECT_EQ(dg_byte(uint16_t(row + 6)), 0xFC);
  EXPECT_EQ(dg_byte(uint16_t(row + 0)), 3);
  EXPECT_EQ(dg_byte(uint16_t(row + 1)), 3);
  EXPECT_EQ(dg_byte(uint16_t(row + 7 + 2)), 6);
  EXPECT_EQ(dg_byte(ds::ai_scripts_quality.at(2)), 0x34);
  EXPECT_EQ(count("contract_spots_per_day"), 2);
  // The requirements are worked out from the plan rows, so this call must follow their renewal.
  EXPECT_EQ(Day::names().back(), "ai_ad_requirements");
  const uint16_t subs = player(2, offsetof(ds::player_rec, subscription));
  EXPECT_EQ(dg_byte(uint16_t(subs + 1)) + 2 * dg_byte(uint16_t(subs + 2)) + 4 * dg_byte(uint16_t(subs + 3)), 7);
  // The history rotates over +48, +52, +56.
  for (int e = 0; e < 3; ++e) {
    // The slot now runs 1, 2, 3 and back to 1, filing at bytes 48, 52 and 56. After the third call
    // the mean is (100 + 200 + 300) / 3 = 200.
    dg_set_dword(account(2, 4), uint32_t(100 * (e + 1)));
    ai_new_day();
    EXPECT_EQ(dg_s32(plan(2, 48 + 4 * e)), 100 * (e + 1));
    EXPECT_EQ(dg_byte(ds::ai_budget_slot.at(0)), e == 2 ? 1 : e + 2);
  }
  EXPECT_EQ(dg_s32(plan(2, 44)), 200);
}

// Each subscription needs a better image and more in the news account. Image 5 is enough for the
// first even with no money; the second comes at image 10 with more than 20000, the third at image
// 15 with more than 40000. The amounts themselves do not qualify: exactly 40000 gives two.
TEST_F(AiBudget, NewsSubscriptionsByImageAndNewsBudget) {
  dg_set_byte(ds::computer_stations.at(1), 0);
  struct Case {
    int16_t image;
    int32_t news;
    int subs;
  } cases[] = {{4, 50000, 0}, {5, 0, 1}, {10, 20000, 1}, {10, 20001, 3}, {15, 40000, 3}, {15, 40001, 7}, {14, 40001, 3}};
  const uint16_t subs = player(2, offsetof(ds::player_rec, subscription));
  for (const auto& c : cases) {
    set_image(2, c.image);
    dg_set_dword(account(2, 3), uint32_t(c.news));
    // All three start switched on, so a row that expects fewer also shows that the step cancels
    // them.
    dg_set_byte(uint16_t(subs + 1), 1), dg_set_byte(uint16_t(subs + 2), 1), dg_set_byte(uint16_t(subs + 3), 1);
    ai_new_day();
    // The three flags as one number: 3 is the first and second, 7 is all.
    EXPECT_EQ(dg_byte(uint16_t(subs + 1)) + 2 * dg_byte(uint16_t(subs + 2)) + 4 * dg_byte(uint16_t(subs + 3)), c.subs) << c.image << " " << c.news;
  }
}

}  // namespace
