// The computer players' transmitters: offers, the wish to build, the coverage rebuilt slot by slot
// and the site scan with its purchase. The audience model's routines are stand-ins.
#include <gtest/gtest.h>

#include "ai_fixture.h"

namespace {

using aifix::Ai;
using V = std::vector<std::string>;

uint32_t s32_of(const std::vector<uint16_t>& a, int k) { return uint32_t(a[k] | uint32_t(a[k + 1]) << 16); }

// Gives both maps a place in the emulated memory and clears the three players' transmitter records
// before each test. The segments come back in expected calls as decimals, 0x6200 as 25088 and
// 0x6400 as 25600. They lie 8192 bytes apart, so the maps of 109 rows by 42 bytes (4578) don't
// overlap.
struct AiTransmitters : Ai {
  static constexpr uint16_t kPopSeg = 0x6200, kCovSeg = 0x6400;
  void SetUp() override {
    Ai::SetUp();
    for (int p = 1; p <= 3; ++p) {
      std::memset(host_addr(DGROUP_SEG, ds::transmitter_slot.at(p)), 0, ds::transmitter_slot.width);
      std::memset(host_addr(DGROUP_SEG, ds::budget_plan.at(p)), 0, ds::budget_plan.width);
      std::memset(host_addr(DGROUP_SEG, ds::tx_scan.at(p)), 0, ds::tx_scan.width);
    }
    dg_set_far(ds::population_map, far_make(kPopSeg, 0));
    dg_set_far(ds::coverage_map, far_make(kCovSeg, 0));
    for (int k = 0; k < 4578; ++k) M[(uint32_t(kPopSeg) << 4) + k] = uint8_t(k * 7 + 1);
    // Filled with a value other than 0, so that a byte the rebuild clears can be told from one it
    // never touched.
    std::memset(M + (uint32_t(kCovSeg) << 4), 0xEE, 4578);
    // The fee steps as the model has them.
    act("transmitter_fee_bracket", [](const std::vector<uint16_t>& a) {
      const int32_t v = int32_t(s32_of(a, 0));
      // The first step strictly above the value wins: 61600 gives 100000, but 100000 itself
      // already gives 250000. From 500000 on the result stays 500000.
      for (int32_t step : {50000, 100000, 250000, 500000})
        if (step > v) return uint32_t(step);
      return 500000u;
    });
    act("round_to", [](const std::vector<uint16_t>& a) {
      const int32_t v = int32_t(s32_of(a, 0)), n = int32_t(s32_of(a, 2));
      return uint32_t((v + n / 2) / n * n);
    });
    dg_set_word(ds::game_hour, 18);
  }
  // Slots are 14 bytes apart. The tests below read the price at offset 0, the reach at 4, the site
  // at 8 and 10 and the status at 12.
  static uint16_t slot(int p, int s) { return uint16_t(ds::transmitter_slot.at(p) + 14 * s); }
  // A reach other than 0 is what makes a slot taken; passing 0 frees it again.
  static void use_slot(int p, int s, int32_t reach = 1, int16_t status = 0) {
    dg_set_dword(uint16_t(slot(p, s) + 4), uint32_t(reach));
    dg_set_word(uint16_t(slot(p, s) + 12), uint16_t(status));
  }
  static uint16_t scan(int p, int off) { return uint16_t(ds::tx_scan.at(p) + off); }
  static uint8_t cov(int i) { return M[(uint32_t(kCovSeg) << 4) + i]; }
  static uint8_t pop(int i) { return M[(uint32_t(kPopSeg) << 4) + i]; }
};

// The draw picks 15, 30, 40 or 45 percent of the fee step. With 39999 in the account the 30000
// offer still stands, while 40000 is one dollar too much and gives -1.
TEST_F(AiTransmitters, OffersAShareOfTheFeeStepWithinTheAccount) {
  answer("transmitter_new_reach", 1000);  // 61,600 viewers: the 100000 step
  struct Case {
    uint32_t draw;
    int32_t account, offer;
  } cases[] = {{1, 100000, 15000}, {2, 100000, 30000}, {3, 100000, 40000}, {4, 100000, 45000},
               {1, 39999, 15000},  {2, 39999, 30000},  {3, 39999, -1},     {4, 39999, -1}};
  use_slot(2, 3);
  for (const auto& c : cases) {
    answer("random_n", c.draw);
    dg_set_dword(account(2, 5), uint32_t(c.account));
    EXPECT_EQ(int32_t(ai_transmitter_bid(0, 30, 40)), c.offer) << c.draw << " " << c.account;
  }
  dayfix::calls.clear();
  // The account and draw are still those of the last case, so this measures a refused offer. All
  // four calls are made before the account decides.
  EXPECT_EQ(cost([] { ai_transmitter_bid(0, 30, 40); }), 96u + 17);
  EXPECT_EQ(strs(), (V{"coverage_build(2)", "transmitter_new_reach(30,40)", "transmitter_fee_bracket(61600,0)",
                       "random_n(4,1)"}));
}

TEST_F(AiTransmitters, NoOfferWithoutStationOrFreeSlot) {
  dg_set_dword(account(3, 5), 1000000);
  // Slots 3 to 32 are all taken, so even a full account gets -1, and no share is drawn.
  for (int s = 3; s <= 32; ++s) use_slot(3, s);
  EXPECT_EQ(int32_t(ai_transmitter_bid(1, 0, 0)), -1);
  EXPECT_EQ(count("random_n"), 0);
  dg_set_byte(ds::computer_stations.at(1), 0);
  dayfix::calls.clear();
  // Without a computer station the routine leaves before any call and at no cost.
  EXPECT_EQ(cost([] { EXPECT_EQ(int32_t(ai_transmitter_bid(1, 0, 0)), -1); }), 0u);
  EXPECT_TRUE(dayfix::calls.empty());
}

// The account must be above 50000, not equal to it, the hour 18 rather than 17, and the rival's
// flag clear. Room 25 answers 2 ahead of all these tests, even with an empty account at hour 10.
TEST_F(AiTransmitters, WishToBuild) {
  struct Case {
    int32_t account;
    int16_t hour, room;
    uint8_t rival_flag;
    int answer;
  } cases[] = {{50000, 18, 0, 0, 0}, {50001, 18, 0, 0, 1}, {50001, 17, 0, 0, 0},
               {50001, 18, 0, 1, 0}, {0, 10, 25, 1, 2},    {50001, 18, 25, 0, 2}};
  for (const auto& c : cases) {
    dg_set_dword(account(2, 5), uint32_t(c.account));
    dg_set_word(ds::game_hour, uint16_t(c.hour));
    dg_set_word(ds::current_room, uint16_t(c.room));
    dg_set_byte(ds::ai_tx_flag.at(3), uint8_t(c.rival_flag));
    EXPECT_EQ(ai_want_transmitter(), c.answer) << c.account << " " << c.hour << " " << c.room;
  }
}

TEST_F(AiTransmitters, RebuildStepsBySlot) {
  // Slot 0 (the sums) stamps after the clear; the west satellite copies its half.
  use_slot(2, 0, 5);
  use_slot(2, 1);
  use_slot(2, 2, 1, 2);  // sold today: left out
  use_slot(2, 7);
  // Sets the counter directly, so that single slots can be rebuilt without running the steps
  // between them.
  auto step = [](int d) {
    dg_set_word(ds::ai_rebuild_count.at(0), uint16_t(d));
    ai_rebuild_coverage_step();
  };
  step(0);
  EXPECT_EQ(cov(0), 0);
  EXPECT_EQ(cov(4577), 0);
  EXPECT_EQ(strs(), (V{"coverage_stamp(0,2,0,25088,0,25600)"}));
  dayfix::calls.clear();
  const uint64_t t = cost([&] { step(1); });
  EXPECT_EQ(t, 113u + 108 * (26 + 21 * 21));
  // The copy covers columns 0 to 19 of rows 0 to 107. Column 20 and the last row, 108, keep the 0
  // from the clear.
  EXPECT_EQ(cov(0), pop(0));
  EXPECT_EQ(cov(107 * 42 + 19), pop(107 * 42 + 19));
  EXPECT_EQ(cov(20), 0);
  EXPECT_EQ(cov(108 * 42), 0);
  // Slot 2 is sold and slot 5 unused, so neither step copies or stamps anything.
  step(2);
  step(5);
  EXPECT_EQ(cov(22), 0);
  EXPECT_TRUE(dayfix::calls.empty());
  step(7);
  EXPECT_EQ(strs(), (V{"coverage_stamp(7,2,0,25088,0,25600)"}));
  dayfix::calls.clear();
  // The sum encodes its left and right bounds, so each half is recognisable: columns 0 to 84 give
  // 84, columns 84 to 168 give 84168.
  act("map_sum_population", [](const std::vector<uint16_t>& a) { return uint32_t(a[0] * 1000 + a[2]); });
  step(32);
  EXPECT_EQ(strs(), (V{"map_sum_population(0,0,84,109,0,25600)", "map_sum_population(84,0,168,109,0,25600)"}));
  EXPECT_EQ(dg_s32(ds::half_sum_west), 84);
  EXPECT_EQ(dg_s32(ds::half_sum_east), 84168);
}

TEST_F(AiTransmitters, EastSatelliteCopiesItsHalfAndAddsTheMiddleByte) {
  use_slot(2, 2);
  std::memset(M + (uint32_t(kCovSeg) << 4), 0, 4578);
  // Some bits are set beforehand to tell an OR from a plain copy: pop(20) is 0x8D, and 0x03 | 0x8D
  // gives 0x8F. Columns 22 to 41 are copied, and column 21 stays 0.
  M[(uint32_t(kCovSeg) << 4) + 20] = 0x03;
  dg_set_word(ds::ai_rebuild_count.at(0), 2);
  ai_rebuild_coverage_step();
  EXPECT_EQ(cov(20), uint8_t(0x03 | pop(20)));
  EXPECT_EQ(cov(21), 0);
  EXPECT_EQ(cov(22), pop(22));
  EXPECT_EQ(cov(41), pop(41));
  EXPECT_EQ(cov(19), 0);
}

// Sites lie 3 apart, columns 0 to 147 and rows 0 to 87, so 50 by 30 make 1500 sites. At three a
// turn the first turn leaves the column at 9.
TEST_F(AiTransmitters, ScanVisitsThreeSitesATurn) {
  dg_set_dword(account(2, 5), 1000000);
  ai_scan_transmitter_site();
  V reach;
  for (const auto& c : dayfix::calls)
    if (c.name == "transmitter_new_reach") reach.push_back(c.str());
  EXPECT_EQ(reach, (V{"transmitter_new_reach(0,0)", "transmitter_new_reach(3,0)", "transmitter_new_reach(6,0)"}));
  EXPECT_EQ(dg_s16(scan(2, 0)), 9);
  // 1500 sites in 500 turns: the flag is cleared in the last.
  dg_set_byte(ds::ai_tx_flag.at(2), 1);
  // The turn above already counts. The limit of 600 keeps the loop from running forever if the
  // flag is never cleared.
  int turns = 1;
  while (dg_byte(ds::ai_tx_flag.at(2)) == 1 && turns < 600) {
    ai_scan_transmitter_site();
    ++turns;
  }
  EXPECT_EQ(turns, 500);
  EXPECT_EQ(count("transmitter_new_reach"), 1500);
}

TEST_F(AiTransmitters, ScanEndsAfterTheLastSiteAndBuys) {
  dg_set_dword(account(2, 5), 300000);
  dg_set_dword(player(2, offsetof(ds::player_rec, cash)), 1000000);
  use_slot(2, 3);
  // Two sites are left, columns 144 and 147 of the last row. Both reach 900, so the tie decides
  // between them.
  dg_set_word(scan(2, 0), 144), dg_set_word(scan(2, 2), 87);
  act("transmitter_new_reach", [](const std::vector<uint16_t>& a) { return uint32_t(a[0] ? 900 : 0); });
  act("transmitter_reach", [](const std::vector<uint16_t>&) { return 2000u; });  // 123200: the 250000 step
  dg_set_byte(ds::ai_goal.at(0), 4);
  ai_scan_transmitter_site();
  const uint16_t s4 = slot(2, 4);
  EXPECT_EQ(dg_s32(uint16_t(s4 + 4)), 900);
  EXPECT_EQ(dg_s32(s4), 250000);
  EXPECT_EQ(dg_word(uint16_t(s4 + 8)), 144);  // the tie kept the earlier site
  EXPECT_EQ(dg_word(uint16_t(s4 + 10)), 87);
  EXPECT_EQ(dg_word(uint16_t(s4 + 12)), 1);
  // The price of 250000 leaves both the cash and the account: 1000000 becomes 750000 and 300000
  // becomes 50000. The purchase lands in slot 4 because slot 3 is taken.
  EXPECT_EQ(dg_s32(player(2, offsetof(ds::player_rec, cash))), 750000);
  EXPECT_EQ(dg_s32(account(2, 5)), 50000);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(dg_byte(uint16_t(ds::tx_scan.at(2) + k)), 0) << k;
  EXPECT_EQ(dg_s8(ds::ai_goal.at(0)), 5);
  V tail;
  for (const auto& c : dayfix::calls)
    if (c.name == "coverage_stamp" || c.name == "transmitters_recalc" || c.name == "round_to") tail.push_back(c.str());
  // The words 53392 and 3 are the price, 3 * 65536 + 53392 = 250000. The new slot is stamped
  // before the player's transmitters are recalculated.
  EXPECT_EQ(tail, (V{"round_to(53392,3,1000,0)", "coverage_stamp(4,2,0,25088,0,25600)", "transmitters_recalc(2)"}));
}

// The fee step may equal the account but not exceed it: 250000 buys, 249999 doesn't. A potential
// of 10 stands for 616 viewers, whose 50000 step is affordable, so that site is bought with its
// reach of 900.
TEST_F(AiTransmitters, UnaffordableOrCheapSitesAreNeverChosen) {
  struct Case {
    int32_t account;
    uint32_t potential;
    int32_t reach;
  } cases[] = {{249999, 2000, 0}, {250000, 2000, 900}, {1000000, 10, 0}};  // the last: a 50000 step is enough
  for (const auto& c : cases) {
    dg_set_dword(account(2, 5), uint32_t(c.account));
    // Frees slot 3 again, as the purchase of an earlier case would otherwise still hold it.
    use_slot(2, 3, 0);
    dg_set_word(scan(2, 0), 147), dg_set_word(scan(2, 2), 87);
    answer("transmitter_new_reach", 900);
    answer("transmitter_reach", c.potential);
    ai_scan_transmitter_site();
    EXPECT_EQ(dg_s32(uint16_t(slot(2, 3) + 4)), c.potential == 10 ? 900 : c.reach) << c.account;
  }
}

TEST_F(AiTransmitters, NoFreeSlotAtTheScansEndBuysNothing) {
  dg_set_dword(account(2, 5), 1000000);
  dg_set_dword(player(2, offsetof(ds::player_rec, cash)), 5000);
  for (int s = 3; s <= 32; ++s) use_slot(2, s);
  // Starting at the last site ends the scan in one turn. The flag and the scan record are cleared
  // although nothing could be bought.
  dg_set_word(scan(2, 0), 147), dg_set_word(scan(2, 2), 87);
  answer("transmitter_new_reach", 900);
  answer("transmitter_reach", 2000);
  dg_set_byte(ds::ai_tx_flag.at(2), 1);
  ai_scan_transmitter_site();
  EXPECT_EQ(dg_byte(ds::ai_tx_flag.at(2)), 0);
  EXPECT_EQ(dg_s32(player(2, offsetof(ds::player_rec, cash))), 5000);
  EXPECT_EQ(dg_s32(account(2, 5)), 1000000);
  EXPECT_EQ(dg_s32(scan(2, 12)), 0);
  EXPECT_EQ(count("coverage_stamp"), 0);
}

}  // namespace
