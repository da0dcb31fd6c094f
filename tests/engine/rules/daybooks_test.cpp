// The day books and the nightly costs: ledger day change, rating statistics, transmitter purchases
// made final, credit interest and the daily costs of human and computer stations.
#include "rules_fixture.h"
#include "ai/ai.h"
#include "core/options.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace rulesfix;

// Checks the work that closes a day's books: moving the ledger and rating tables to yesterday,
// settling transmitter deals, charging credit interest and paying the daily costs. Each test
// writes records straight into game memory, runs one routine, and compares balances, the ordered
// list of calls and mostly the clock cost. SetUp empties studios, transmitters, news settings and
// budget plans and gives each station 1000000, so the sums in a test come from what it sets
// itself. Human stations book through the ledger, while computer stations' daily costs go to their
// budget plan.
int recalc_station = 0;

struct DayBooks : Rules {
  void SetUp() override {
    Rules::SetUp();
    recalc_station = 0;
    // The coverage rebuild belongs to the audience model; here it only records its call.
    native_plant(rt::transmitters_recalc.seg, rt::transmitters_recalc.off, +[] {
      stub_run<"w", 16>(+[](uint16_t p) -> uint16_t {
        log_call("transmitters_recalc " + num(p));
        recalc_station = p;
        return 0;
      });
    }, 1);
    // Byte 3 of a studio is the station that holds it; 0 means that nobody pays for it.
    for (int j = 1; j <= 12; ++j) dg_set_byte(uint16_t(ds::studios.at(j) + 3), 0);
    for (int p = 1; p <= 3; ++p) {
      // 462 bytes are 33 places of 14 bytes: place 0 with the station's totals, then 32 sites.
      for (int b = 0; b < 462; ++b) dg_set_byte(uint16_t(ds::transmitter_slot.at(p) + b), 0);
      for (int g = 17; g <= 19; ++g) dg_set_byte(uint16_t(ds::player_record.at(p) + g), 0);
      for (int b = 0; b < 60; ++b) dg_set_byte(uint16_t(ds::budget_plan.at(p) + b), 0);
      cash(p, 1000000);
    }
  }
  static void cash(int p, int32_t v) { dg_set_dword(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, cash)), uint32_t(v)); }
  static int32_t cash(int p) { return dg_s32(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, cash))); }
  // The ledger opens with a 4-byte balance, so column c starts at 4 + 4 * c; column 9 is at offset
  // 40.
  static uint16_t ledger(int c) { return uint16_t(ds::money_ledger.off + 4 + 4 * c); }
  static uint16_t tx(int p, int s) { return uint16_t(ds::transmitter_slot.at(p) + 14 * s); }
  // What the runtime's copy and clear cost for n bytes.
  static uint64_t copy_cost(uint16_t n) {
    // The buffers limit n to 256; the largest copy measured here is 128.
    static uint8_t a[256], b[256];
    return cost([&] { far_memcpy(a, b, n); });
  }
  static uint64_t zero_cost(uint16_t n) {
    // This really clears n bytes from quaddle_well on, so a test must not keep values there that
    // it still needs.
    return cost([&] { mem_zero(far_make(DGROUP_SEG, ds::quaddle_well.off), n); });
  }
};

TEST_F(DayBooks, LedgerNewDay) {
  // 21 values of 4 bytes make the 84 bytes that are copied and cleared.
  for (int i = 0; i < 21; ++i) dg_set_dword(uint16_t(ds::money_ledger.off + 4 * i), uint32_t(1000 + i));
  cash(1, 424242);
  const uint64_t want = 29 + copy_cost(84) + zero_cost(84);
  EXPECT_EQ(cost([] { money_ledger_new_day(); }), want);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(dg_s32(uint16_t(ds::money_ledger_yesterday.off + 4 * i)), 1000 + i);
  // The new day's ledger opens with station 1's cash, not with yesterday's opening balance.
  EXPECT_EQ(dg_s32(ds::money_ledger.off), 424242);
  for (int i = 1; i < 21; ++i) EXPECT_EQ(dg_s32(uint16_t(ds::money_ledger.off + 4 * i)), 0);
}

// The week's averages move down one place, so place 1 takes the 200 of place 2, and place 7 gets
// the mean of today's seven hours. Station 2 has 700000 in hour 4 alone, which gives 100000. The
// hourly tables are copied to yesterday before they are cleared.
TEST_F(DayBooks, RatingStatsNewDay) {
  const int32_t hours[7] = {0, 0, 0, 700000, 0, 0, 0};
  for (int p = 1; p <= 3; ++p) {
    for (int h = 1; h <= 7; ++h) {
      dg_set_dword(uint16_t(ds::programme_viewers_day.at(p) + 4 * h), uint32_t(p == 2 ? hours[h - 1] : 7000 * h));
      dg_set_dword(uint16_t(ds::news_viewers_day.at(p) + 4 * h), uint32_t(50 * h));
      dg_set_word(uint16_t(ds::programme_share_day.at(p) + 2 * h), uint16_t(10 * p + h));
      dg_set_byte(uint16_t(ds::hour_rank_table.at(p) + h), uint8_t(p));
    }
    for (int k = 1; k <= 7; ++k) dg_set_dword(uint16_t(ds::viewers_week_avg.at(p) + 4 * k), uint32_t(100 * k));
  }
  const uint64_t want = 59 + 3 * (36 + copy_cost(14) + zero_cost(14)) + 2 * copy_cost(128) + copy_cost(32) +
                        3 * (98 + 6 * 32 + 14 * 17) + 2 * zero_cost(128);
  EXPECT_EQ(cost([] { rating_stats_new_day(); }), want);
  EXPECT_EQ(dg_s32(uint16_t(ds::viewers_week_avg.at(2) + 28)), 100000);
  EXPECT_EQ(dg_s32(uint16_t(ds::viewers_week_avg.at(1) + 28)), 28000);  // 7000 x 28 / 7
  EXPECT_EQ(dg_s32(uint16_t(ds::viewers_week_avg.at(1) + 4)), 200);
  EXPECT_EQ(dg_s32(uint16_t(ds::programme_viewers_yesterday.at(2) + 16)), 700000);
  EXPECT_EQ(dg_s32(uint16_t(ds::news_viewers_yesterday.at(3) + 28)), 350);
  EXPECT_EQ(dg_s32(uint16_t(ds::programme_viewers_day.at(2) + 16)), 0);
  EXPECT_EQ(dg_word(uint16_t(ds::programme_share_yesterday.at(3) + 14)), 37);
  EXPECT_EQ(dg_word(uint16_t(ds::programme_share_day.at(3) + 14)), 0);
  EXPECT_EQ(dg_s8(uint16_t(ds::hour_rank_yesterday.at(3) + 7)), 3);
}

TEST_F(DayBooks, TransmitterPurchasesMadeFinal) {
  // Status 2 is a site sold today, status 1 one bought today.
  dg_set_dword(tx(2, 3), 80000), dg_set_dword(uint16_t(tx(2, 3) + 4), 900), dg_set_word(uint16_t(tx(2, 3) + 12), 2);
  dg_set_dword(tx(2, 5), 120000), dg_set_dword(uint16_t(tx(2, 5) + 4), 700), dg_set_word(uint16_t(tx(2, 5) + 12), 1);
  // Place 0 holds totals and is no site: its mark is cleared too, but no purchase is booked for
  // it.
  dg_set_word(uint16_t(tx(2, 0) + 12), 1);
  uint64_t spent = cost([] { tx_commit_day(2); });
  EXPECT_EQ(spent, 24u + 98 * 32 + LEDGER_ADD);
  // The payment comes first and the reach is worked out again once at the end, after the sold site
  // has been freed.
  EXPECT_EQ(calls, (std::vector<std::string>{"ledger_add 3 120000", "transmitters_recalc 2"}));
  EXPECT_EQ(dg_s32(uint16_t(tx(2, 3) + 4)), 0);  // sold: freed, no money here
  EXPECT_EQ(dg_s32(uint16_t(tx(2, 5) + 4)), 700);
  EXPECT_EQ(cash(2), 1000000 - 120000);
  for (int s : {0, 3, 5}) EXPECT_EQ(dg_word(uint16_t(tx(2, s) + 12)), 0);
}

// Interest is a twentieth of the credit with the fraction dropped, so 19 gives 0 but is still
// booked. A credit of 0 books nothing, and a negative one adds to the cash.
TEST_F(DayBooks, CreditInterest) {
  struct {
    int32_t credit, interest;
    bool booked;
  } rows[] = {{0, 0, false}, {100000, 5000, true}, {19, 0, true}, {-100000, -5000, true}};
  for (const auto& r : rows) {
    calls.clear();
    cash(1, 50000);
    dg_set_dword(ds::credit, uint32_t(r.credit));
    EXPECT_EQ(cost([] { pay_credit_interest(); }), 37u + (r.booked ? LEDGER_ADD : 0)) << r.credit;
    EXPECT_EQ(cash(1), 50000 - r.interest);
    EXPECT_EQ(calls.size(), r.booked ? 1u : 0u);
    if (r.booked) {
      EXPECT_EQ(calls[0], "ledger_add 15 " + num(r.interest));
    }
  }
}

// Each station pays its studios, a fifth of its transmitter total and its news. For a computer
// station, byte 37 of the plan decides about the fee: 1 hands the whole 20000 to
// ai_budget_distribute, 0 hands over 10000 and puts the other 10000 in account 20. Cash drops by
// the full fee either way.
TEST_F(DayBooks, DailyCosts) {
  // Station 1 (human): two studios, fee 250004 / 5 = 50000, news 1 and 3.
  dg_set_byte(uint16_t(ds::studios.at(2) + 3), 1), dg_set_dword(uint16_t(ds::studios.at(2) + 6), 3000);
  dg_set_byte(uint16_t(ds::studios.at(7) + 3), 1), dg_set_dword(uint16_t(ds::studios.at(7) + 6), 4500);
  dg_set_dword(tx(1, 0), 250004);
  dg_set_byte(uint16_t(ds::player_record.at(1) + 17), 1), dg_set_byte(uint16_t(ds::player_record.at(1) + 19), 2);
  // Station 2 (computer) keeps the whole fee in its plan; station 3 feels half.
  dg_set_dword(tx(2, 0), 100000), dg_set_byte(uint16_t(ds::budget_plan.at(2) + 37), 1);
  dg_set_byte(uint16_t(ds::studios.at(4) + 3), 2), dg_set_dword(uint16_t(ds::studios.at(4) + 6), 2000);
  dg_set_byte(uint16_t(ds::player_record.at(2) + 18), 1);
  dg_set_dword(tx(3, 0), 100000), dg_set_byte(uint16_t(ds::budget_plan.at(3) + 37), 0);
  const uint64_t spent = cost([] { pay_daily_costs(); });
  // Studios are booked one by one, then the fee, then each news item. Stations 2 and 3 leave no
  // ledger entry.
  EXPECT_EQ(calls, (std::vector<std::string>{"ledger_add 8 3000", "ledger_add 8 4500", "ledger_add 9 50000",
                                             "ledger_add 10 1000", "ledger_add 10 10000",
                                             "ai_budget_distribute 2 -20000 -1", "ai_budget_distribute 3 -10000 -1"}));
  EXPECT_EQ(spent, 15u + 3 * (212 + 12 * 49 + 3 * 58) + 5 * LEDGER_ADD + 2 * AI_BUDGET);
  EXPECT_EQ(cash(1), 1000000 - 3000 - 4500 - 50000 - 1000 - 10000);
  EXPECT_EQ(cash(2), 1000000 - 2000 - 20000 - 10000);
  EXPECT_EQ(cash(3), 1000000 - 20000);
  const auto acct = [](int p, int o) { return dg_s32(uint16_t(ds::budget_plan.at(p) + o)); };
  // Account 16 takes the studio costs, 12 the news and 20 the part of the fee that is not
  // distributed.
  EXPECT_EQ(acct(2, 16), -2000);
  EXPECT_EQ(acct(2, 12), -10000);
  EXPECT_EQ(acct(2, 20), 0);
  EXPECT_EQ(acct(3, 20), -10000);
}

// With the improvement on, the fees it follows are kept apart: station 3 follows its tower in
// place 3, whose fee is 30000.
TEST_F(DayBooks, DailyCostsImprovedComputer) {
  // The day's fee is 100000 / 5 = 20000, of which 30000 / 5 = 6000 belongs to the followed tower
  // and 14000 to the rest.
  dg_set_dword(tx(3, 0), 100000);
  dg_set_dword(uint16_t(tx(3, 3) + offsetof(ds::transmitter_rec, price)), 30000);
  dg_set_dword(uint16_t(tx(3, 3) + offsetof(ds::transmitter_rec, reach)), 500000);
  in_child([] {
    ai_improve_install();
    // The option is not put back in this test, so it is set inside in_child.
    ai_improve_opt = 1;
    // The improvement's state as a savegame carries it: station 3 follows place 3 (the first tower).
    std::vector<uint8_t> state(ai_improve_save_size());
    state[0] = 1, state[1] = 1;
    state[2 + 28 * 2 + 24] = 1;  // station 3's block of 28 bytes, its follow mask: bit 0 for place 3
    ai_improve_load(state.data(), uint16_t(state.size()));
    // This is the tower's full price, before the division by 5.
    ASSERT_EQ(ai_improve_follow_fees(3), 30000u);
    pay_daily_costs();
    EXPECT_EQ(calls, (std::vector<std::string>{"ledger_add 9 0", "ai_budget_distribute 2 0 -1",
                                               "ai_budget_distribute 3 -7000 -1"}));
    // Account 20 gets half of the followed 6000 and half of the other 14000. Only the second half
    // of the 14000 is distributed, yet cash falls by the whole 20000.
    EXPECT_EQ(dg_s32(uint16_t(ds::budget_plan.at(3) + 20)), -3000 - 7000);
    EXPECT_EQ(cash(3), 1000000 - 20000);
  });
}

// A second human books its own costs inside its seat.
TEST_F(DayBooks, DailyCostsOfAnotherHuman) {
  dg_set_dword(tx(2, 0), 5000);
  // Starts the fee column at 0, so that an amount booked in the wrong seat would show in the check
  // below.
  dg_set_dword(ledger(9), 0);
  with_second_human([] {
    pay_daily_costs();
    // A human's fee is booked even when it is 0. Station 2 is human here, so its 5000 / 5 = 1000
    // goes to a ledger and ai_budget_distribute is called for station 3 alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"ledger_add 9 0", "ledger_add 9 1000 in seat 1",
                                               "ai_budget_distribute 3 0 -1"}));
    EXPECT_EQ(dg_s32(ledger(9)), 0) << "station 2's fee went into station 1's ledger";
    EXPECT_TRUE(in_second_seat([] { EXPECT_EQ(dg_s32(ledger(9)), 1000); }));
  });
}

}  // namespace
