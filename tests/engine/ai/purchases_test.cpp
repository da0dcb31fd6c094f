// The computer players' purchases and sales: the plan from shelf and auction, re-bids, carrying
// the plan out with its bid records, the library's block sum and selling weak programmes.
#include <gtest/gtest.h>

#include "sched_fixture.h"

namespace {

using aifix::AiGoalStep;
using dayfix::Day;
using V = std::vector<std::string>;

struct AiPurchases : AiGoalStep {
  uint16_t saved_offers = 0, saved_lots = 0;
  void SetUp() override {
    AiGoalStep::SetUp();
    saved_offers = g_nfilmoffers, saved_lots = g_nlots;
    g_nfilmoffers = 0, g_nlots = 0;
    for (int p = 1; p <= 3; ++p) {
      std::memset(host_addr(DGROUP_SEG, ds::ai_purchase_plan.at(p)), 0, ds::ai_purchase_plan.width);
      std::memset(host_addr(DGROUP_SEG, ds::ai_bid_list.at(p)), 0, ds::ai_bid_list.width);
      dg_set_word(ds::ai_bid_count.at(p), 0);
      dg_set_word(ds::ai_last_planned.at(p), 0);
    }
    std::memset(host_addr(DGROUP_SEG, ds::dealer_offer.at(1)), 0, 8 * 10);
    std::memset(host_addr(DGROUP_SEG, ds::auction_lot.at(1)), 0, 9 * 10);
    act("movie_price", [](const std::vector<uint16_t>& a) { return a[0] == 82 ? 800u : 100000u; });
    answer("auction_increment", 5000);
  }
  void TearDown() override {
    g_nfilmoffers = saved_offers, g_nlots = saved_lots;
    AiGoalStep::TearDown();
  }
  static uint16_t entry(int p, int k, int off) { return uint16_t(ds::ai_purchase_plan.at(p) + 11 * k + off); }
  static void offer(int j, int16_t id) { dg_set_word(ds::dealer_offer.at(j), uint16_t(id)); }
  static void lot(int i, int16_t id, int32_t bid, int8_t bidder) {
    dg_set_word(ds::auction_lot.at(i), uint16_t(id));
    dg_set_dword(uint16_t(ds::auction_lot.at(i) + 2), uint32_t(bid));
    dg_set_byte(uint16_t(ds::auction_lot.at(i) + 6), uint8_t(bidder));
  }
  static void bid_record(int p, int k, uint16_t lot, int32_t amount) {
    dg_set_word(uint16_t(ds::ai_bid_list.at(p) + 6 * k), lot);
    dg_set_dword(uint16_t(ds::ai_bid_list.at(p) + 6 * k + 2), uint32_t(amount));
  }
  static int32_t budget(int p) { return dg_s32(account(p, 2)); }
};

TEST_F(AiPurchases, PlansTheBestAffordableOffers) {
  g_nfilmoffers = 3;
  film(80, 1, 40, 2), film(81, 1, 40, 2), film(82, 2, 10, 1);
  offer(1, 80), offer(2, 81), offer(3, 82);
  dg_set_dword(account(P, 2), 200000);
  dg_set_byte(plan_at(P, 42), 6);
  ai_plan_film_purchases();
  // The 800 offer scores 10 x 20 / 1; of the two equal films the first offer; then no money.
  EXPECT_EQ(dg_s16(entry(P, 0, 4)), 82);
  EXPECT_EQ(dg_s16(entry(P, 0, 2)), 200);
  EXPECT_EQ(dg_s16(entry(P, 1, 4)), 80);
  EXPECT_EQ(dg_word(entry(P, 1, 0)), 1);
  EXPECT_EQ(dg_s16(entry(P, 1, 2)), 2 * 40 * 20 / 100);
  EXPECT_EQ(dg_s16(entry(P, 2, 4)), 0);
  EXPECT_EQ(dg_s16(ds::ai_last_planned.at(P)), 1);
  EXPECT_EQ(budget(P), 200000 - 800 - 100000);
  EXPECT_EQ(calls_of("ai_plan_auction_bid"), (V{"ai_plan_auction_bid(0)", "ai_plan_auction_bid(1)", "ai_plan_auction_bid(2)"}));

  // Topicality below yesterday's quality, or a full genre list, refuses an offer.
  std::memset(host_addr(DGROUP_SEG, ds::ai_purchase_plan.at(P)), 0, ds::ai_purchase_plan.width);
  dg_set_word(ds::ai_rating_quality.at(P), 11);
  lib(P, 1, {1, 2, 3, 4});
  dg_set_dword(account(P, 2), 200000);
  ai_plan_film_purchases();
  EXPECT_EQ(dg_s16(entry(P, 0, 4)), 0);
  EXPECT_EQ(dg_s16(ds::ai_last_planned.at(P)), -1);
}

TEST_F(AiPurchases, AuctionLotsCompeteForAnEntry) {
  g_nlots = 4;
  film(83, 3, 50, 2), film(84, 3, 50, 2), film(85, 4, 90, 2), film(86, 3, 90, 2);
  lot(1, 83, 50000, 1);  // a human leads: planned
  lot(2, 84, 1000, 3);   // the rival leads: never
  lot(3, 85, 1000, 0);   // its genre list holds 3
  lot(4, 86, 1000, 2);   // our own
  lib(P, 4, {1, 2, 3});
  dg_set_dword(account(P, 2), 1000000);
  struct Case {
    int16_t kept_score;
    uint16_t place;
  } cases[] = {{0, 1}, {2 * 50 * 20 / 55, 0}};
  for (const auto& c : cases) {
    std::memset(host_addr(DGROUP_SEG, entry(P, 0, 0)), 0, 11);
    dg_set_word(entry(P, 0, 2), uint16_t(c.kept_score));
    ai_plan_auction_bid(0);
    EXPECT_EQ(dg_word(entry(P, 0, 0)), c.place) << c.kept_score;
    if (c.place) {
      EXPECT_EQ(dg_s32(entry(P, 0, 6)), 55000);
      EXPECT_EQ(dg_byte(entry(P, 0, 10)), 1);
    }
  }
}

TEST_F(AiPurchases, RebidsOnLotsAHumanLeads) {
  film(83, 3, 50, 2);
  lot(1, 83, 50000, 1), lot(2, 83, 60000, 1);
  dg_set_word(ds::ai_bid_count.at(P), 2);
  bid_record(P, 0, 1, 30000), bid_record(P, 1, 2, 20000);
  dg_set_word(player(P, offsetof(ds::player_rec, image)), 9);
  dg_set_dword(account(P, 2), 100000);
  ai_auction_rebid();
  EXPECT_TRUE(strs().empty());

  dg_set_word(player(P, offsetof(ds::player_rec, image)), 10);
  ai_auction_rebid();
  EXPECT_EQ(count("auction_increment"), 8);  // four for each raise
  EXPECT_EQ(dg_s8(uint16_t(ds::auction_lot.at(1) + 6)), P);
  EXPECT_EQ(dg_s32(uint16_t(ds::auction_lot.at(1) + 2)), 55000);
  EXPECT_EQ(dg_s32(uint16_t(ds::ai_bid_list.at(P) + 2)), 35000);
  EXPECT_EQ(budget(P), 90000);

  // Not enough money: both records are given up, but only the first in this pass.
  lot(1, 83, 50000, 1), lot(2, 83, 65000, 1);
  dg_set_dword(account(P, 2), 4000);
  ai_auction_rebid();
  EXPECT_EQ(dg_s16(ds::ai_bid_count.at(P)), 1);
  EXPECT_EQ(dg_word(ds::ai_bid_list.at(P)), 2);
  EXPECT_EQ(dg_word(uint16_t(ds::ai_bid_list.at(P) + 6)), 0);
  EXPECT_EQ(budget(P), 4000 + 35000);
}

TEST_F(AiPurchases, CarriesThePlanOutWithBidRecords) {
  g_nfilmoffers = 1, g_nlots = 1;
  film(80, 1, 40, 2);
  offer(1, 80);
  dg_set_byte(uint16_t(ds::dealer_offer.at(1) + 7), 5);
  dg_set_dword(player(P, offsetof(ds::player_rec, cash)), 500000);
  dg_set_word(ds::current_room, 4), dg_set_word(ds::room_owner, P);
  struct Case {
    uint64_t fixes;
    int records;
    int32_t amount0;
  } cases[] = {{0, 2, 55000}, {FIX_AI_BIDS, 1, 110000}};
  for (const auto& c : cases) {
    fix_mask = c.fixes;
    dg_set_word(ds::ai_bid_count.at(P), 0);
    dg_set_dword(account(3, 2), 0);
    for (int day = 0; day < 2; ++day) {
      lot(1, 83, 50000, 3);  // the rival leads and gets its money back
      dg_set_word(entry(P, 0, 0), 1), dg_set_word(entry(P, 0, 4), 83), dg_set_dword(entry(P, 0, 6), 55000), dg_set_byte(entry(P, 0, 10), 1);
      dg_set_word(ds::ai_last_planned.at(P), 0);
      ai_execute_purchases();
    }
    EXPECT_EQ(dg_s16(ds::ai_bid_count.at(P)), c.records) << c.fixes;
    EXPECT_EQ(dg_s32(uint16_t(ds::ai_bid_list.at(P) + 2)), c.amount0) << c.fixes;
    EXPECT_EQ(dg_s8(uint16_t(ds::auction_lot.at(1) + 6)), P);
    EXPECT_EQ(dg_s32(uint16_t(ds::auction_lot.at(1) + 2)), 55000);
    EXPECT_EQ(dg_s32(account(3, 2)), 110000);
    EXPECT_EQ(dg_s16(entry(P, 0, 4)), 0);
  }
  // Eleven records: a twelfth is not written, its price goes back and no bid is made.
  for (const uint64_t fixes : {uint64_t(0), uint64_t(FIX_AI_BIDS)}) {
    fix_mask = fixes;
    dg_set_word(ds::ai_bid_count.at(P), 11);
    for (int k = 0; k < 11; ++k) bid_record(P, k, uint16_t(20 + k), 1000);
    lot(1, 83, 50000, 3);
    dg_set_dword(account(P, 2), 0);
    dg_set_word(entry(P, 0, 0), 1), dg_set_word(entry(P, 0, 4), 83), dg_set_dword(entry(P, 0, 6), 55000), dg_set_byte(entry(P, 0, 10), 1);
    ai_execute_purchases();
    EXPECT_EQ(dg_s16(ds::ai_bid_count.at(P)), 11) << fixes;
    EXPECT_EQ(budget(P), 55000) << fixes;
    EXPECT_EQ(dg_s8(uint16_t(ds::auction_lot.at(1) + 6)), 3) << fixes;
  }

  // A shelf offer: paid, off the shelf, into the library; the archive in view is refreshed.
  dayfix::calls.clear();
  dg_set_word(entry(P, 0, 0), 1), dg_set_word(entry(P, 0, 4), 80), dg_set_dword(entry(P, 0, 6), 100000), dg_set_byte(entry(P, 0, 10), 0);
  ai_execute_purchases();
  EXPECT_EQ(dg_s32(player(P, offsetof(ds::player_rec, cash))), 400000);
  EXPECT_EQ(dg_word(ds::dealer_offer.at(1)), 0);
  EXPECT_EQ(dg_s8(uint16_t(ds::dealer_offer.at(1) + 7)), 5 - 100);
  EXPECT_EQ(dg_s16(day::library_at(P, 1, 0)), 80);
  EXPECT_EQ(dg_s8(day::library_count_at(P, 1)), 1);
  EXPECT_EQ(strs(), V{"library_refresh"});
  // A full list: paid for and gone, not entered, no refresh.
  dayfix::calls.clear();
  lib(P, 1, {1, 2, 3, 4});
  offer(1, 80);
  dg_set_word(entry(P, 0, 0), 1), dg_set_word(entry(P, 0, 4), 80), dg_set_dword(entry(P, 0, 6), 100000);
  ai_execute_purchases();
  EXPECT_EQ(dg_s32(player(P, offsetof(ds::player_rec, cash))), 300000);
  EXPECT_EQ(dg_s8(day::library_count_at(P, 1)), 4);
  EXPECT_TRUE(strs().empty());
}

TEST_F(AiPurchases, BlockSums) {
  EXPECT_EQ(library_total_blocks(P, 0), 0);
  film(1, 1, 0, 3), film(2, 2, 0, 4), film(3, 3, 0, 1);
  series(5, 1, 2, 0, {1, 1, 1});
  lib(P, 1, {1}), lib(P, 2, {2, 3}), lib(P, 11, {5});
  // Blocks per episode, not per series; the high byte from 57 x the last series number.
  EXPECT_EQ(library_total_blocks(P, 0), (57 * 5 & 0xFF00) | 10);
  film(4, 4, 0, 120);
  lib(P, 4, {4}), lib(P, 11, {});
  EXPECT_EQ(library_total_blocks(P, 0), uint8_t(8 + 120));
  lib(P, 4, {}), lib(P, 3, {4, 4, -1});
  dg_set_byte(day::library_count_at(P, 3), 0xFF);  // a negative count reads as empty
  EXPECT_EQ(library_total_blocks(P, 0), 8);
  // The genre walk costs clock only: one step per programme.
  lib(P, 2, {2, 3});
  const uint64_t two = cost([] { library_genre_blocks(2); });
  lib(P, 2, {});
  EXPECT_EQ(two - cost([] { library_genre_blocks(2); }), 2 * 26u);
}

TEST_F(AiPurchases, SellsWeakFilmsAndTheWeakestSeries) {
  dg_set_word(ds::ai_rating_quality.at(P), 20);
  auto priced = [](int16_t id, int8_t quality, int8_t blocks, uint8_t flags2 = 0, int32_t price = 1000) {
    film(id, 1, 0, blocks, flags2);
    Day::put(Day::film(uint16_t(id)), offsetof(ds::film_rec, quality), quality);
    Day::put(Day::film(uint16_t(id)), offsetof(ds::film_rec, price), price);
  };
  priced(90, 5, 2), priced(91, 17, 2), priced(92, 5, 2, 2), priced(93, 5, 2, 0, 0), priced(94, 5, 2);
  lib(P, 1, {90, 91, 92, 93}), lib(P, 7, {94}), lib(P, 2, {94});
  ai_sell_weak_programs();
  EXPECT_EQ(calls_of("ai_sell_program"), (V{"ai_sell_program(1,0)", "ai_sell_program(2,0)"}));

  // An odd-length placement count above 1 and a one-block film stop all film sales.
  dayfix::calls.clear();
  priced(95, 5, 1);
  lib(P, 1, {95, 90}), lib(P, 2, {});
  dg_set_byte(ds::odd_length_count.at(4 + P), 2);
  ai_sell_weak_programs();
  EXPECT_TRUE(calls_of("ai_sell_program").empty());

  // A full series list sells the lowest average (ties keep the first); no episodes, never.
  dayfix::calls.clear();
  series(1, 1, 1, 0, {30, 30}), series(2, 1, 1, 0, {10, 10}), series(3, 1, 1, 0, {5, 15}), series(4, 1, 1, 0, {});
  lib(P, 11, {1, 2, 3, 4});
  ai_sell_weak_programs();
  EXPECT_EQ(calls_of("ai_sell_program"), V{"ai_sell_program(11,1)"});

  dayfix::calls.clear();
  dg_set_dword(player(P, offsetof(ds::player_rec, cash)), 0);
  dg_set_dword(account(P, 2), 0);
  answer("series_price", 7000);
  ai_sell_program(11, 2);
  lib(P, 1, {90});
  ai_sell_program(1, 0);
  EXPECT_EQ(strs(), (V{"series_price(3)", "series_price(3)", "program_withdraw(1003)", "movie_price(90)", "movie_price(90)",
                       "program_withdraw(90)"}));
  EXPECT_EQ(dg_s32(player(P, offsetof(ds::player_rec, cash))), 107000);
  EXPECT_EQ(budget(P), 107000);
}

}  // namespace
