// Money, the ledger and the auction's bids; the station lists' deletes and the message queue.
#include "day_fixture.h"

namespace {

using dayfix::calls;
using dayfix::Day;
using Names = std::vector<std::string>;

// Puts known values into the game's emulated data, calls one money or list routine, then checks
// the stored result, the return value and sometimes the logged calls or the change in T. The
// auction tests build on each other: the bid step pinned in IncrementTable feeds the sums for
// available money, marking and committing. Station 1 is the local player throughout, which matters
// because several routines treat it differently from a computer station. The list tests share one
// theme: rows close up over a deleted one, and the count must stay true to them.
constexpr uint16_t kMe = 1;

struct Money : Day {
  uint16_t saved_lots = 0;
  void SetUp() override {
    Day::SetUp();
    // The lot count is a global outside the emulated data, so it is saved here and put back in
    // TearDown. Ten lots is also what the timing sum for money_available assumes.
    saved_lots = g_nlots;
    g_nlots = 10;
    dg_set_word(ds::current_player, kMe);
  }
  void TearDown() override {
    g_nlots = saved_lots;
    Day::TearDown();
  }
  static void cash(uint16_t p, int32_t v) { dg_set_dword(day::cash_at(p), uint32_t(v)); }
  static void lot(uint16_t i, int16_t programme, int32_t bid, int8_t bidder) {
    const uint32_t l = day::lot_at(i);
    put(l, offsetof(ds::auction_lot_rec, programme), programme);
    put(l, offsetof(ds::auction_lot_rec, bid), bid);
    put(l, offsetof(ds::auction_lot_rec, bidder), bidder);
  }
  // Read as signed because a pending mark is stored as the old bidder minus 100: a free lot
  // becomes -100, station 2's lot -98.
  static int8_t bidder(uint16_t i) { return far_s8(day::lot_at(i), offsetof(ds::auction_lot_rec, bidder)); }
  static int32_t bid(uint16_t i) { return far_s32(day::lot_at(i), offsetof(ds::auction_lot_rec, bid)); }
  static int32_t account2(uint16_t p) { return dg_s32(day::budget_account_at(p, 2)); }
};

TEST_F(Money, LedgerAddByCategory) {
  dg_set_dword(uint16_t(ds::money_ledger + 4 * 16), 1000);
  // The result is the low word of the amount, not the new balance: -500 is 0xFFFFFE0C, so 0xFE0C
  // comes back while the ledger holds 500. A category's dword sits one place after its number, so
  // 15 lands at 4 * 16.
  EXPECT_EQ(ledger_add(15, uint32_t(-500)), 0xFE0C);
  EXPECT_EQ(dg_s32(uint16_t(ds::money_ledger + 4 * 16)), 500);
  EXPECT_EQ(ledger_add(1, 70000), uint16_t(70000));
  EXPECT_EQ(dg_s32(uint16_t(ds::money_ledger + 8)), 70000);  // word 2
  EXPECT_EQ(dg_dword(ds::money_ledger.at(0)), 0u) << "word 0, the start cash, is not a category";
}

TEST_F(Money, IncrementTable) {
  struct {
    int32_t bid, step;
  } rows[] = {{109, 10},       {110, 10},        {1009, 100},        {1010, 100},   {1019, 100},
              {25000, 2000},   {150000, 10000},  {1500000, 100000},  {100009, 10000}, {100010, 10000},
              {10009, 1000},   {10010, 1000},    {1000009, 100000},  {1000010, 100000}, {-55, -5},
              {0, 0}};
  // The rows fit a tenth of the bid cut down to its leading digit: 25,000 gives 2,500 and then
  // 2,000, and 1,019 gives 101 and then 100. The values ending in 9 and 10 sit around places where
  // a rounding slip would show. The difference of 105 must hold for each row, whatever the size of
  // the bid.
  for (const auto& r : rows) {
    lot(3, 7, r.bid, 0);
    const uint64_t t0 = T;
    EXPECT_EQ(int32_t(auction_increment(3)), r.step) << r.bid;
    EXPECT_EQ(T - t0, 105u);
  }
  // Lots past ten live in the extension region.
  g_nlots = 12;
  lot(12, 7, 25000, 0);
  // Records are 9 bytes long and this region starts with lot 11 at offset 0, so lot 12 is at
  // offset 9.
  EXPECT_EQ(day::lot_at(12), far_make(0xEE30, 9 * 12 - 99));
  EXPECT_EQ(int32_t(auction_increment(12)), 2000);
}

TEST_F(Money, AvailableMoneyCountsTodaysTransmittersAndBids) {
  cash(kMe, 100000);
  cash(2, 100000);
  const auto tx = [&](uint16_t p, uint16_t s, int32_t price, int16_t status) {
    const uint16_t at = uint16_t(ds::transmitter_slot.at(p) + 14 * s);
    dg_set_dword(at, uint32_t(price));
    dg_set_word(uint16_t(at + offsetof(ds::transmitter_rec, day_status)), uint16_t(status));
  };
  tx(kMe, 5, 20000, 1);
  tx(kMe, 6, 30000, 2);   // sold today: not promised
  tx(kMe, 32, 40000, 1);  // past the 31 places looked at
  // Marking a lot promises the raised bid, not the present one: 10,000 plus its step of 1,000 is
  // the 11,000 in the sum below.
  lot(2, 9, 10000, -98);  // the local station's pending mark over station 2
  lot(4, 9, 5000, 2);     // station 2 leads
  lot(5, 0, 5000, 1);     // no programme
  uint64_t t0 = T;
  EXPECT_EQ(int32_t(money_available(kMe)), 100000 - 20000 - 11000);
  // The terms are a base of 25, 24 for each of 31 transmitter places, 40 for each of ten lots, and
  // one increment lookup of 105 for the single marked lot.
  EXPECT_EQ(T - t0, 25u + 31 * 24 + 10 * 40 + 105);
  EXPECT_EQ(int32_t(money_available(2)), 100000 - 5000) << "another station's marks count nothing";
  // Not affordable: warning 59; any station is warned.
  calls.clear();
  // The limit is inclusive: with 69,000 available, 69,001 is refused and 69,000 passes. Two
  // refusals among the three calls leave two warnings in the log.
  EXPECT_EQ(money_check_afford(kMe, 69001), 0xFFFF);
  EXPECT_EQ(money_check_afford(kMe, 69000), 0);
  EXPECT_EQ(money_check_afford(2, 100001), 0xFFFF) << "the cash alone for another station";
  EXPECT_EQ(strs(), (Names{"ui_warning(59)", "ui_warning(59)"}));
}

TEST_F(Money, ToggleAndCommitBids) {
  // A free lot at 25,000 needs 27,000 available.
  lot(1, 9, 25000, 0);
  cash(kMe, 26999);
  EXPECT_EQ(auction_toggle_bid(1), 0);
  EXPECT_EQ(bidder(1), 0);
  cash(kMe, 27000);
  // The return value tells whether the mark changed, not whether the lot is now marked, so taking
  // the mark off also gives 1.
  EXPECT_EQ(auction_toggle_bid(1), 1);
  EXPECT_EQ(bidder(1), -100);
  EXPECT_EQ(auction_toggle_bid(1), 1);
  EXPECT_EQ(bidder(1), 0);
  // Station 2's bid is released while marked and held again when the mark goes.
  cash(kMe, 1000000);
  lot(2, 9, 50000, 2);
  dg_set_dword(day::budget_account_at(2, 2), 7000);
  EXPECT_EQ(auction_toggle_bid(2), 1);
  EXPECT_EQ(bidder(2), -98);
  // The outbid station gets its 50,000 back in account 2 as soon as the mark is set, 7,000 +
  // 50,000. Unmarking must take the same sum again, or toggling twice would create money.
  EXPECT_EQ(account2(2), 57000);
  EXPECT_EQ(auction_toggle_bid(2), 1);
  EXPECT_EQ(bidder(2), 2);
  EXPECT_EQ(account2(2), 7000);
  // The local station leads already; an empty lot.
  lot(3, 9, 1000, int8_t(kMe));
  calls.clear();
  EXPECT_EQ(auction_toggle_bid(3), 0);
  EXPECT_EQ(strs(), Names{"ui_warning(42)"});
  lot(4, 0, 1000, 0);
  EXPECT_EQ(auction_toggle_bid(4), 0);
  // Leaving the room: every mark becomes the local station's bid, raised by the old bid's step.
  EXPECT_EQ(auction_toggle_bid(2), 1);
  // The step comes from the bid before the raise: 50,000 + 5,000. Lot 1 was marked and unmarked
  // above, so it shows that a cancelled mark leaves no trace.
  auction_commit_bids();
  EXPECT_EQ(bidder(2), int8_t(kMe));
  EXPECT_EQ(bid(2), 55000);
  EXPECT_EQ(bid(1), 25000) << "no mark, no change";
}

// ---- lists ----

struct Lists : Money {
  static void bytes(uint16_t off, std::initializer_list<uint8_t> v) {
    for (uint8_t x : v) dg_set_byte(off++, uint8_t(x));
  }
  static std::vector<uint8_t> read(uint16_t off, int n) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(dg_byte(uint16_t(off + i)));
    return v;
  }
};

TEST_F(Lists, ScriptAndShoppingListDeletes) {
  const uint16_t sl = ds::script_list.at(2);
  for (int e = 0; e < 4; ++e) bytes(uint16_t(sl + 5 * e), {uint8_t(10 + e), 0, uint8_t(e), uint8_t(e), 0});
  dg_set_word(ds::script_list_count.at(2), 1);
  // Entries are 5 bytes long. With a count of 1, entry 2 still moves onto 1, so the shift reaches
  // beyond what the count alone would suggest.
  script_list_delete(2, 0);
  EXPECT_EQ(dg_word(ds::script_list_count.at(2)), 0);
  EXPECT_EQ(read(sl, 10), (std::vector<uint8_t>{11, 0, 1, 1, 0, 12, 0, 2, 2, 0})) << "entries 1 and 2 move down";
  dg_set_word(ds::script_list_count.at(2), 1);
  script_list_delete(2, 3);  // past the count: only the count falls
  EXPECT_EQ(dg_word(ds::script_list_count.at(2)), 0);

  const uint16_t sh = ds::shopping_list.at(1);
  for (int e = 0; e < 4; ++e) dg_set_byte(uint16_t(sh + 15 * e), uint8_t(20 + e));
  dg_set_word(ds::shopping_list_count.at(1), 3);
  // Entries here are 15 bytes long, so offset 30 is place 2. Place 1 lies before the deleted one
  // and must not move.
  shoplist_delete(1, 2);
  EXPECT_EQ(dg_byte(uint16_t(sh + 30)), 23) << "the free place 3 moves onto 2";
  EXPECT_EQ(dg_byte(uint16_t(sh + 15)), 21);
  EXPECT_EQ(dg_word(ds::shopping_list_count.at(1)), 2);
}

TEST_F(Lists, ContractDeletes) {
  // A computer station's contracts take their ad_plan rows along.
  const uint16_t c = ds::contract_slot.at(2), a = ds::ad_plan.at(2);
  for (int j = 0; j < 5; ++j) {
    dg_set_word(uint16_t(c + 7 * j), uint16_t(30 + j));
    dg_set_byte(uint16_t(a + 7 * j), uint8_t(40 + j));
  }
  dg_set_word(ds::contract_count.at(2), 4);
  // Contracts and plan rows both have a stride of 7 and are matched by position, so they have to
  // shift together. Deleting place 2 of four pulls row 3 onto 2 and the row beyond the count onto
  // 3, then clears the ad id in row 4.
  contract_delete(2, 2);
  EXPECT_EQ(dg_word(uint16_t(c + 14)), 33);
  EXPECT_EQ(dg_word(uint16_t(c + 21)), 34);
  EXPECT_EQ(dg_word(uint16_t(c + 28)), 0) << "the ad id of the place after the last";
  EXPECT_EQ(dg_byte(uint16_t(a + 14)), 43);
  EXPECT_EQ(dg_byte(uint16_t(a + 21)), 44);
  EXPECT_EQ(dg_word(ds::contract_count.at(2)), 3);
  // The local station's rows stay.
  const uint16_t c1 = ds::contract_slot.at(1), a1 = ds::ad_plan.at(1);
  dg_set_word(c1, 5);
  dg_set_word(uint16_t(c1 + 7), 6);
  dg_set_byte(a1, 9);
  dg_set_byte(uint16_t(a1 + 7), 8);
  dg_set_word(ds::contract_count.at(1), 2);
  // The contract in row 0 is replaced by the next one, 6, while the plan byte beside it keeps its
  // 9.
  contract_delete(1, 0);
  EXPECT_EQ(dg_word(c1), 6);
  EXPECT_EQ(dg_byte(a1), 9);
  // An empty list: nothing.
  dg_set_word(ds::contract_count.at(3), 0);
  dg_set_word(ds::contract_slot.at(3), 77);
  // The count has to be tested before it is lowered, since an unsigned word at 0 would wrap to
  // 65,535.
  contract_delete(3, 0);
  EXPECT_EQ(dg_word(ds::contract_slot.at(3)), 77);
  EXPECT_EQ(dg_word(ds::contract_count.at(3)), 0);
}

TEST_F(Lists, FullContractListClearsItsOwnFreedPlace) {
  const uint16_t c = ds::contract_slot.at(1);
  for (int j = 0; j < 10; ++j) dg_set_word(uint16_t(c + 7 * j), uint16_t(50 + j));
  dg_set_word(ds::contract_slot.at(2), 99);  // the next station's first contract
  dg_set_word(ds::contract_count.at(1), 10);
  // With all ten places taken there is no spare row to pull in: the row after place 9 belongs to
  // station 2. Places 1 to 9 move down, so 59 ends in place 8, and place 9 is zeroed instead of
  // receiving station 2's 99.
  contract_delete(1, 0);
  EXPECT_EQ(dg_word(uint16_t(c + 7 * 8)), 59);
  EXPECT_EQ(dg_word(uint16_t(c + 7 * 9)), 0);
  EXPECT_EQ(dg_word(ds::contract_slot.at(2)), 99) << "the next station's contract is kept";
  EXPECT_EQ(dg_word(ds::contract_count.at(1)), 9);
}

TEST_F(Lists, FifthMessageDropsTheOldest) {
  for (uint16_t k = 0; k < 5; ++k) dg_set_word(ds::player_message.at(k), uint16_t(100 + k));
  dg_set_byte(ds::msg_count, 4);
  // The new message already stands in place 4 when the call is made. Places 1 to 4 move onto 0 to
  // 3, dropping 100, and the count stays at its ceiling of 4. Below that ceiling the count just
  // rises by one.
  msg_count_new(kMe);
  EXPECT_EQ(dg_byte(ds::msg_count), 4);
  for (uint16_t k = 0; k < 4; ++k) EXPECT_EQ(dg_word(ds::player_message.at(k)), 101 + k);
  dg_set_byte(ds::msg_count, 2);
  msg_count_new(kMe);
  EXPECT_EQ(dg_byte(ds::msg_count), 3);
  const uint64_t t0 = T;
  msg_count_new(3);  // another station without a seat: nothing but the prologue
  EXPECT_EQ(T - t0, 15u);
  EXPECT_EQ(dg_byte(ds::msg_count), 3);
}

}  // namespace
