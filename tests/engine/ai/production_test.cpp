// The computer players' productions: the status, renting, buying a screenplay, the screenplay
// qualities, the cast and items, and the start.
#include <gtest/gtest.h>

#include "ai_fixture.h"

namespace {

using aifix::Ai;
using dayfix::Day;
using V = std::vector<std::string>;

struct AiProduction : Ai {
  void SetUp() override {
    Ai::SetUp();
    dg_set_far(ds::screenplays_ptr, far_make(dayfix::kScreenplaySeg, 0));
    std::memset(host_addr(DGROUP_SEG, ds::studios), 0, ds::studios.bytes());
    for (int p = 1; p <= 3; ++p) {
      std::memset(host_addr(DGROUP_SEG, ds::budget_plan.at(p)), 0, ds::budget_plan.width);
      std::memset(host_addr(DGROUP_SEG, ds::library_lists.at(p)), 0, ds::library_lists.width);
      dg_set_word(ds::script_list_count.at(p), 0);
    }
    std::memset(host_addr(DGROUP_SEG, ds::script_offer.at(1)), 0, 9 * 10);
    std::memset(host_addr(DGROUP_SEG, ds::actor_pool.at(1)), 0, 192 * 7);
    dg_set_byte(ds::ai_acting_slot, 0);
    dg_set_byte(ds::ai_budget_slot.at(0), 1);
    dg_set_dword(player(2, offsetof(ds::player_rec, cash)), 1000000);
  }
  static uint16_t studio(int s, size_t f) { return uint16_t(ds::studios.at(s) + f); }
  static void rent(int s, int renter, uint16_t sp = 0, int8_t size = 10, int32_t rent_per_day = 0) {
    dg_set_byte(studio(s, offsetof(ds::studio_rec, renter)), uint8_t(renter));
    dg_set_word(studio(s, offsetof(ds::studio_rec, screenplay)), sp);
    dg_set_byte(studio(s, offsetof(ds::studio_rec, size)), uint8_t(size));
    dg_set_dword(studio(s, offsetof(ds::studio_rec, rent)), uint32_t(rent_per_day));
  }
  static uint32_t sp(uint16_t i) { return Day::screenplay(i); }
  // Episode e's block field of screenplay i.
  static size_t block(int e, size_t f) { return offsetof(ds::screenplay_rec, block) + 35 * (e - 1) + f; }
  static size_t item(int e, int it, int f) { return block(e, 1 + 3 * it + f); }
  static uint16_t prod(int p, int k) { return uint16_t(ds::ai_production.at(p) + k); }
};

TEST_F(AiProduction, StatusByStudiosAndScreenplays) {
  struct Case {
    const char* what;
    int carried;
    bool empty_studio, producing_studio, listed_studio, bought;
    int status, count;
  } cases[] = {
      {"nothing", 0, false, false, false, false, 2, 0},
      {"a screenplay", 2, false, false, false, false, 1, 2},
      {"an empty studio", 0, true, false, false, false, 3, 1},
      {"both", 1, true, false, false, false, 4, 0},
      {"list not complete", 1, true, false, true, false, 5, 0},
      {"list complete", 0, false, false, true, true, 6, 0},
      {"complete but producing", 0, true, true, false, true, 3, 1},
  };
  for (const auto& c : cases) {
    std::memset(host_addr(DGROUP_SEG, ds::studios), 0, ds::studios.bytes());
    dg_set_byte(prod(2, 1), 0);
    dg_set_word(ds::script_list_count.at(2), uint16_t(c.carried));
    rent(9, 3);  // another station's studio is not looked at
    if (c.empty_studio) rent(2, 2);
    if (c.listed_studio) rent(4, 2, 7);
    if (c.producing_studio) rent(6, 2, 8), dg_set_word(studio(6, offsetof(ds::studio_rec, end_day)), 40);
    answer("script_items_bought", c.bought ? 1 : 0);
    ai_production_status(2);
    EXPECT_EQ(dg_s8(prod(2, 2)), c.status) << c.what;
    if (c.count) {
      EXPECT_EQ(dg_byte(prod(2, 1)), c.count) << c.what;
    }
    if (c.status >= 5) {
      EXPECT_EQ(dg_s8(prod(2, 0)), 4) << c.what;
    }
  }
}

TEST_F(AiProduction, RentsTheBestRentPerSceneWithinTheLimit) {
  dg_set_dword(plan_at(2, 44), 50000);  // limit 5000
  rent(1, 1, 0, 10, 1000);
  rent(2, 0, 0, 10, 3000);   // 300
  rent(3, 0, 0, 5, 2000);    // 400
  rent(4, 0, 0, 1, 6000);    // above the limit
  rent(5, 0, 0, 0, 100);     // no room
  rent(6, 0xFF, 0, 1, 100);  // released: not free here
  ai_rent_studio();
  EXPECT_EQ(strs()[0], "studio_request_rent(2,13)");
  dayfix::calls.clear();
  fix_mask = FIX_AI_STUDIO;
  ai_rent_studio();
  EXPECT_EQ(strs()[0], "studio_request_rent(2,3)");
  dayfix::calls.clear();
  dg_set_dword(plan_at(2, 44), 9999);
  ai_rent_studio();
  EXPECT_EQ(count("studio_request_rent"), 0);
  EXPECT_EQ(count("ai_production_status"), 1);  // the next goal
}

TEST_F(AiProduction, ScreenplayQualities) {
  Day::put(sp(1), block(1, 0), int8_t(-12));
  EXPECT_EQ(int8_t(script_avg_quality(1)), -12);
  Day::put(sp(2), offsetof(ds::screenplay_rec, flags), uint8_t(1));
  for (int e = 1; e <= 10; ++e) Day::put(sp(2), block(e, 0), int8_t(15));
  answer("script_episode_count", 10);
  EXPECT_EQ(int8_t(script_avg_quality(2)), -10);  // 150 wraps to -106
  answer("script_episode_count", 0);
  EXPECT_EQ(script_avg_quality(2), 0);
  answer("script_episode_count", 4);
  EXPECT_EQ(int8_t(script_avg_quality(2)), 15);
  dg_set_word(ds::script_list_count.at(2), 0);
  EXPECT_EQ(scripts_owned_avg_quality(2), 0);
  dg_set_word(uint16_t(ds::script_list.at(2)), 1), dg_set_word(uint16_t(ds::script_list.at(2) + 5), 2);
  dg_set_word(ds::script_list_count.at(2), 2);
  EXPECT_EQ(int8_t(scripts_owned_avg_quality(2)), (-12 + 15) / 2);
}

TEST_F(AiProduction, BuysTheBestAffordableScreenplay) {
  dg_set_dword(account(2, 4), 100000);  // budget 30000
  dg_set_byte(ds::ai_scripts_quality.at(2), 5);
  struct Offer {
    uint16_t sp;
    int32_t price;
    int8_t quality;
  } offers[5] = {{1, 30000, 20}, {2, 30001, 50}, {3, 10000, 20}, {4, 10000, 4}, {5, 5000, 10}};
  for (int j = 1; j <= 5; ++j) {
    const uint16_t o = uint16_t(ds::script_offer.at(j));
    dg_set_word(o, offers[j - 1].sp);
    dg_set_dword(uint16_t(o + 4), uint32_t(offers[j - 1].price));
    dg_set_byte(uint16_t(o + 8), uint8_t(10 + j));
    Day::put(sp(offers[j - 1].sp), offsetof(ds::screenplay_rec, target), uint16_t(j));
    Day::put(sp(offers[j - 1].sp), block(1, 0), offers[j - 1].quality);
    Day::put(Day::film(uint16_t(j)), 0, uint8_t(3));
  }
  // Offer 6 beyond the agency's five: a bought one's record is cleared too.
  dg_set_byte(uint16_t(ds::script_offer.at(6) + 2), 0x9C);
  ai_buy_script();
  // Offers 1 and 3 tie at 20: the later wins; 2 is too dear, 4 below the own average.
  EXPECT_EQ(dg_word(uint16_t(ds::script_list.at(2))), 3);
  EXPECT_EQ(dg_byte(uint16_t(ds::script_list.at(2) + 2)), 13);
  EXPECT_EQ(dg_word(uint16_t(ds::script_list.at(2) + 3)), 1);
  EXPECT_EQ(dg_s16(ds::script_list_count.at(2)), 1);
  EXPECT_EQ(dg_s32(player(2, offsetof(ds::player_rec, cash))), 990000);
  EXPECT_EQ(dg_s32(account(2, 4)), 90000);
  EXPECT_EQ(dg_s32(plan_at(2, 48)), -10000);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(dg_byte(uint16_t(ds::script_offer.at(3) + k)), 0) << k;
    EXPECT_EQ(dg_byte(uint16_t(ds::script_offer.at(6) + k)), 0) << k;
  }
  EXPECT_EQ(dg_word(ds::script_offer.at(1)), 1);
  EXPECT_EQ(Day::names(), (V{"scriptagency_refill", "ai_production_status"}));
  // A full genre list passes the offer over.
  dayfix::calls.clear();
  dg_set_byte(uint16_t(ds::library_lists.at(2) + 96 + 3), 4);
  ai_buy_script();
  EXPECT_EQ(dg_s16(ds::script_list_count.at(2)), 1);
  EXPECT_EQ(Day::names(), V{"ai_production_status"});
}

TEST_F(AiProduction, CastTakesTheFirstAffordableActorAndChargesTheLastLookedAt) {
  rent(3, 2, 1);
  dg_set_byte(prod(2, 0), 3);
  dg_set_byte(studio(3, offsetof(ds::studio_rec, episode)), 1);
  dg_set_dword(account(2, 4), 100000);  // base 60000
  Day::put(sp(1), block(1, 2), int8_t(2));  // cost multiplier
  // Item 1: role kind 2 of pool 4 (weight 1); item 2: thing kind 20 (weight 1); item 3: role kind 3
  // whose fit is 0 (weight 2).
  Day::put(sp(1), item(1, 1, 0), uint8_t(2)), Day::put(sp(1), item(1, 1, 1), uint8_t(1));
  Day::put(sp(1), item(1, 2, 0), uint8_t(20)), Day::put(sp(1), item(1, 2, 1), uint8_t(1));
  Day::put(sp(1), item(1, 3, 0), uint8_t(3)), Day::put(sp(1), item(1, 3, 1), uint8_t(2));
  Day::put(sp(1), offsetof(ds::screenplay_rec, role_category) + 2, uint8_t(4));
  Day::put(sp(1), offsetof(ds::screenplay_rec, role_category) + 3, uint8_t(4));
  // Allowances: 25 % of 60000 = 15000 for items 1 and 2, 30000 for item 3.
  const int32_t fees[4] = {9000, 7000, 5000, 0};  // costs 18000, 14000, 10000
  for (int v = 0; v < 4; ++v) dg_set_dword(uint16_t(ds::actor_pool.at(4) + 12 * v + 2), uint32_t(fees[v]));
  for (int level = 1; level <= 3; ++level) dg_set_dword(uint16_t(ds::studio_item_prices.at(20) + 4 * level), uint32_t(3000 * level));
  act("script_role_match_pct", [](const std::vector<uint16_t>& a) { return a[3] == 3 ? 0u : 60u; });
  ai_buy_cast();
  EXPECT_EQ(far_byte(sp(1), item(1, 1, 2)), 1);  // the first within 15000
  EXPECT_EQ(far_byte(sp(1), item(1, 2, 2)), 2);  // level 3 costs 18000
  EXPECT_EQ(far_byte(sp(1), item(1, 3, 2)), 0);  // fit 0: left
  // Charged: the last actor looked at (10000) and the level-3 cost (18000).
  EXPECT_EQ(dg_s32(player(2, offsetof(ds::player_rec, cash))), 1000000 - 28000);
  EXPECT_EQ(dg_s32(account(2, 4)), 72000);
  EXPECT_EQ(count("script_role_match_pct"), 2 + 3);
}

TEST_F(AiProduction, StartsASeriesOrAShowNotInTheLibrary) {
  rent(5, 2, 1);
  dg_set_byte(prod(2, 0), 5);
  Day::put(sp(1), offsetof(ds::screenplay_rec, target), uint16_t(9));
  Day::put(Day::film(9), 0, uint8_t(4));
  struct Case {
    uint8_t flags, lock;
    uint32_t in_library;
    int starts;
  } cases[] = {{1, 0, 0, 1}, {1, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 0xFFFF, 0}, {0, 1, 0, 0}};
  for (const auto& c : cases) {
    dayfix::calls.clear();
    Day::put(sp(1), offsetof(ds::screenplay_rec, flags), c.flags);
    dg_set_byte(studio(5, offsetof(ds::studio_rec, running)), uint8_t(c.lock));
    answer("library_contains", c.in_library);
    ai_start_production();
    EXPECT_EQ(count("studio_start_production"), c.starts) << int(c.flags) << int(c.lock) << c.in_library;
  }
}

TEST_F(AiProduction, NextShoppingListPutsTheLastScreenplayIntoAnEmptyStudio) {
  rent(2, 2, 0, 4);
  rent(4, 2, 0, 9);
  dg_set_word(uint16_t(ds::script_list.at(2)), 6);
  dg_set_word(uint16_t(ds::script_list.at(2) + 5), 7);
  dg_set_word(uint16_t(ds::script_list.at(2) + 5 + 3), 3);
  dg_set_word(ds::script_list_count.at(2), 2);
  answer("script_count_scenes", 8);
  ai_next_shopping_list();
  EXPECT_EQ(dg_word(studio(4, 0)), 7);
  EXPECT_EQ(dg_byte(studio(4, offsetof(ds::studio_rec, episode))), 3);
  EXPECT_EQ(dg_byte(studio(4, offsetof(ds::studio_rec, lists_made))), 2);
  EXPECT_EQ(strs(), (V{"script_count_scenes(7)", "script_count_scenes(7)", "script_list_delete(2,1)",
                       "studio_new_shopping_list(4)", "ai_production_status(2)"}));
}

}  // namespace
