// The markets' night, topicality recovery, live films and ad contracts.
#include "game/day.h"
#include "rules_fixture.h"
#include "game/records.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace rulesfix;

// Helpers that write the day's raw records. An ad slot is a word from byte 60 of the station's
// schedule on; a contract takes 7 bytes, with the ad at 0, the spots sent at 4 and the deadline at
// 5.
struct MarketNight : Rules {
  static uint8_t* at(uint32_t far) { return far_host(far); }
  static uint16_t ad_row(int p, int k) { return uint16_t(ds::day_schedule.at(p) + 60 + 2 * k); }
  static uint16_t contract(int p, int i) { return uint16_t(ds::contract_slot.at(p) + 7 * i); }
  static void put_contract(int p, int i, uint16_t ad, uint8_t sent, int16_t deadline) {
    dg_set_word(contract(p, i), ad);
    dg_set_byte(uint16_t(contract(p, i) + 4), uint8_t(sent));
    dg_set_word(uint16_t(contract(p, i) + 5), uint16_t(deadline));
  }
  static void clear_contracts() {
    for (int p = 1; p <= 3; ++p) {
      dg_set_word(ds::contract_count.at(p), 0);
      // 70 bytes are ten contracts of 7 bytes. The 15 ad slots are cleared as well, since the spot
      // numbers depend on them.
      for (int b = 0; b < 70; ++b) dg_set_byte(uint16_t(ds::contract_slot.at(p) + b), 0);
      for (int k = 0; k < 15; ++k) dg_set_word(ad_row(p, k), 0);
    }
  }
  static void clear_live_rows() {
    for (int p = 1; p <= 3; ++p) {
      for (int i = 0; i < 4; ++i) dg_set_word(lib_entry(p, 7, i), 0);
      dg_set_byte(lib_count(p, 7), 0);
    }
  }
  // Fills the row from index 0 and then stores the count, which has to match the entries written.
  static void live_row(int p, std::initializer_list<uint16_t> films) {
    int i = 0;
    for (uint16_t f : films) dg_set_word(lib_entry(p, 7, i++), f);
    dg_set_byte(lib_count(p, 7), uint8_t(i));
  }
  static void live_date(uint16_t f, int16_t day, int16_t slot) {
    uint8_t* r = film(f);
    // Day and slot are words in bytes 15 to 18 of the film record, low byte first.
    r[15] = uint8_t(day), r[16] = uint8_t(uint16_t(day) >> 8), r[17] = uint8_t(slot), r[18] = uint8_t(uint16_t(slot) >> 8);
  }
  static int16_t film_word(uint16_t f, int o) { return far_s16(day::film_at(f), uint16_t(o)); }
};

TEST_F(MarketNight, CleanupEmptiesTheOffersNotKept) {
  // Places 11 to 17 are the extension; raising the counts makes the cleanup walk them as well.
  g_nadoffers = g_nfilmoffers = 17;
  // Ad offers: 1 not kept, 2 kept, 12 (extension) not kept.
  for (uint16_t i = 1; i <= 17; ++i) far_set_word(rec_ad_offer(i), 0, 0);
  far_set_word(rec_ad_offer(1), 0, 7), far_set_byte(rec_ad_offer(1), 2, 0);
  far_set_word(rec_ad_offer(2), 0, 8), far_set_byte(rec_ad_offer(2), 2, 1);
  far_set_word(rec_ad_offer(12), 0, 9), far_set_byte(rec_ad_offer(12), 2, 0);
  // Byte 15 is set on all three ads, so that its clearing shows which of them were released.
  for (uint16_t a : {7, 8, 9}) far_set_byte(rec_ad(a), 15, 104);
  // Screenplay offers: 1 age 0, 2 age 1, 3 taken.
  for (int i = 1; i <= 5; ++i) dg_set_word(uint16_t(ds::script_offer.at(i)), 0);
  const uint16_t sp[3] = {3, 4, 5};
  for (int i = 1; i <= 3; ++i) {
    dg_set_word(uint16_t(ds::script_offer.at(i)), sp[i - 1]);
    // Offer 3 is the one taken. Its age of 2 is higher than that of offer 2, so it is the taken
    // mark that keeps it.
    dg_set_byte(uint16_t(ds::script_offer.at(i) + 2), uint8_t(i == 3));
    dg_set_byte(uint16_t(ds::script_offer.at(i) + 3), uint8_t(i - 1));
    far_set_byte(rec_screenplay(sp[i - 1]), 4, 4);
  }
  // Film offers: film 40, series 7, film 41 in the extension's place 16.
  for (uint16_t i = 1; i <= 17; ++i) far_set_word(rec_dealer_offer(i), 0, 0);
  far_set_word(rec_dealer_offer(1), 0, 40), far_set_word(rec_dealer_offer(3), 0, 1007);
  far_set_word(rec_dealer_offer(16), 0, 41);
  // Film 41 starts with 0x40, so the 0x60 checked below means that the market flag was added and
  // the other kept.
  film(40)[6] = 0, film(41)[6] = 0x40, series(7)[37] = 0;

  // Empty places cost as much as filled ones: 17 ad offers, 5 screenplays and 17 film offers are
  // charged in full.
  EXPECT_EQ(cost([] { market_day_cleanup(); }), 14u + 29 * 17 + 32 * 5 + 36 * 17);
  EXPECT_EQ(far_word(rec_ad_offer(1)), 0);
  EXPECT_EQ(far_word(rec_ad_offer(2)), 8);
  EXPECT_EQ(far_word(rec_ad_offer(12)), 0);
  EXPECT_EQ(far_byte(rec_ad(7), 15), 0);
  EXPECT_EQ(far_byte(rec_ad(8), 15), 104);
  EXPECT_EQ(far_byte(rec_ad(9), 15), 0);
  // The screenplay offer of age 0 survives its first night; the one of age 1 leaves.
  EXPECT_EQ(dg_word(uint16_t(ds::script_offer.at(1))), 3);
  EXPECT_EQ(dg_s8(uint16_t(ds::script_offer.at(1) + 3)), 1);
  EXPECT_EQ(far_byte(rec_screenplay(3), 4), 4);
  EXPECT_EQ(dg_word(uint16_t(ds::script_offer.at(2))), 0);
  EXPECT_EQ(far_byte(rec_screenplay(4), 4), 0);
  EXPECT_EQ(dg_word(uint16_t(ds::script_offer.at(3))), 5);
  EXPECT_EQ(far_byte(rec_screenplay(5), 4), 4);
  // Film offers have no kept mark or age here; every one leaves after the night.
  for (uint16_t i : {1, 3, 16}) EXPECT_EQ(far_word(rec_dealer_offer(i)), 0) << i;
  EXPECT_EQ(film(40)[6], 0x20);
  EXPECT_EQ(film(41)[6], 0x60);
  EXPECT_EQ(series(7)[37], 0x20);
}

TEST_F(MarketNight, TopicalityRecoversToTheNextStep) {
  // The value wanted is the first of quality * k / 5, cut to a whole number, above the present
  // topicality, and steps is that k. For 50 and 12 it is 10, then 20. For 3 and 0 it is 0, then 1.
  // Quality 0 or below changes nothing, nor does a topicality already at the quality.
  struct {
    int8_t quality, topicality, want;
    int steps;
  } films[] = {
      {50, 12, 20, 2}, {50, 20, 30, 3}, {50, 49, 50, 5}, {50, 50, 50, 0}, {3, 0, 1, 2}, {0, -5, -5, 0}, {-4, -9, -9, 0},
  };
  // The recovery runs on even days.
  dg_set_word(ds::game_day, 4);
  // The counts are cut to the records set up here, so that the cost can be worked out exactly.
  g_nfilms = 7, g_nseries = 1;
  for (int i = 0; i < 7; ++i) film(uint16_t(i + 1))[1] = uint8_t(films[i].quality), film(uint16_t(i + 1))[3] = uint8_t(films[i].topicality);
  uint8_t* s = series(1);
  s[34] = 2;                   // two episodes
  s[3] = 40, s[4] = 5;         // 40 / 20 steps: 2, 4, 6 -> 6 after three tries
  s[6] = 40, s[7] = 40;
  s[9] = 40, s[10] = 0;        // episode 3 is not counted
  int film_steps = 0;
  for (const auto& f : films) film_steps += f.steps;
  // The film steps add up to 12. The series is charged for its two episodes and for the three
  // tries of the first; the second is at its quality and needs none.
  EXPECT_EQ(cost([] { programs_recover_topicality(); }), 22u + 44 * 7 + 15u * film_steps + 60 + 48 * 2 + 15 * 3);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(int8_t(film(uint16_t(i + 1))[3]), films[i].want) << i;
  EXPECT_EQ(s[4], 6);
  EXPECT_EQ(s[7], 40);
  EXPECT_EQ(s[10], 0);
  // An odd day: nothing but the entry.
  dg_set_word(ds::game_day, 5);
  // Put back to 12, where an even day would raise it to 20.
  film(1)[3] = 12;
  EXPECT_EQ(cost([] { programs_recover_topicality(); }), 22u);
  EXPECT_EQ(film(1)[3], 12);
}

TEST_F(MarketNight, LiveFilmsMissed) {
  clear_live_rows();
  dg_set_word(ds::game_day, 9);
  // Station 1: two ordinary live films missed today side by side, then film 187 missed (counter 2).
  live_row(1, {60, 61, 187});
  live_date(60, 9, 2), live_date(61, 9, 5), live_date(187, 9, 3);
  dg_set_word(ds::live187_counter, 2);
  // Station 2: film 29 with its last repetition, and one still ahead.
  live_row(2, {62, 29});
  // Day 12 is still to come, so film 62 must stay in the row.
  live_date(62, 12, 1), live_date(29, 9, 4);
  dg_set_word(ds::live29_counter, 0);
  dg_set_byte(ds::msg_count, 0);
  const uint64_t spent = cost([] { live_check_missed(); });
  // Station 1 examines 60 (withdrawn; 61 moves to 0 and 187 to 1), then 187; station 2 both.
  EXPECT_EQ(calls, (std::vector<std::string>{"program_withdraw 60", "msg_count_new 1", "planner_refresh",
                                             "program_withdraw 29"}));
  // Three stations and four films examined. A film withdrawn outright also pays for the message
  // and the refresh, while the rescheduled 187 and 29 add their own 19 and 18.
  EXPECT_EQ(spent, 14u + 3 * 90 + 85 * 4 + PROGRAM_WITHDRAW + 59 + MSG_COUNT_NEW + PLANNER_REFRESH + 19 + 18 +
                       PROGRAM_WITHDRAW);
  EXPECT_EQ(dg_word(ds::player_message.at(0)), 275);
  EXPECT_EQ(dg_s32(uint16_t(ds::player_message.at(0) + 2)), 60);
  EXPECT_EQ(dg_word(lib_entry(1, 7, 0)), 61);
  EXPECT_EQ(dg_s8(lib_count(1, 7)), 2);
  // The counter goes from 2 to 1 and the film moves two days on, from 9 to 11, into slot 3.
  EXPECT_EQ(dg_s16(ds::live187_counter), 1);
  EXPECT_EQ(film_word(187, 15), 11);
  EXPECT_EQ(film_word(187, 17), 3);
  // At 0 no repetition was left, so film 29 is withdrawn and its counter starts again at 3.
  EXPECT_EQ(dg_s16(ds::live29_counter), 3);
  EXPECT_EQ(dg_word(lib_entry(2, 7, 0)), 62);
}

TEST_F(MarketNight, LiveReschedulers) {
  dg_set_word(ds::game_day, 20);
  // With repetitions left, 29 moves three days ahead to slot 4 and 187 two days to slot 3. At 0 or
  // below the film is withdrawn, the counter restarts at 3 or 5 and the date stays as it was.
  struct {
    bool is29;
    int16_t counter, counter_after;
    bool withdrawn;
    int16_t day, slot;
  } rows[] = {
      {true, 3, 2, false, 23, 4}, {true, 0, 3, true, 0, 0}, {false, 2, 1, false, 22, 3}, {false, -1, 5, true, 0, 0},
  };
  for (const auto& r : rows) {
    const uint16_t f = r.is29 ? 29 : 187;
    const uint16_t counter = r.is29 ? ds::live29_counter : ds::live187_counter;
    // A zero date makes it visible when the routine leaves day and slot alone.
    live_date(f, 0, 0);
    dg_set_word(counter, uint16_t(r.counter));
    calls.clear();
    const uint64_t spent = cost([&] { r.is29 ? live29_reschedule() : live187_reschedule(); });
    EXPECT_EQ(spent, (r.is29 ? 18u : 19u) + (r.withdrawn ? PROGRAM_WITHDRAW : 0));
    EXPECT_EQ(dg_s16(counter), r.counter_after);
    EXPECT_EQ(calls.size(), r.withdrawn ? 1u : 0u);
    EXPECT_EQ(film_word(f, 15), r.day);
    EXPECT_EQ(film_word(f, 17), r.slot);
  }
}

TEST_F(MarketNight, SpotNumbers) {
  clear_contracts();
  const uint16_t ad = 11;
  // Byte 9 is the number of spots the ad asks for; the completed rows count back from it.
  far_set_byte(rec_ad(ad), 9, 5);
  // The number is the spots sent, or all 5 once the contract is gone, less the later slots with
  // the same ad. Running with 3 sent, slot 2 has one later spot and gets 2. Completed, slot 2 has
  // two later ones and gets 5 - 2 = 3.
  struct {
    const char* name;
    bool running;  // else completed: no contract left
    std::vector<std::pair<int, uint16_t>> slots;
    int asked;
    uint16_t want;
    int contracts_examined;
  } rows[] = {
      {"running, later spot", true, {{2, 3011}, {5, 3011}}, 5, 3, 2},
      {"running, earlier spot", true, {{2, 3011}, {5, 3011}}, 2, 2, 2},
      {"completed, spot before", false, {{2, 3011}, {4, 3011}, {6, 2011}}, 4, 4, 1},
      {"completed, first", false, {{2, 3011}, {4, 3011}, {6, 2011}}, 2, 3, 1},
  };
  for (const auto& r : rows) {
    clear_contracts();
    // A contract for another ad comes first, so the search has to pass it before it finds ad 11 or
    // comes to the end.
    put_contract(1, 0, 5, 1, 30);
    dg_set_word(ds::contract_count.at(1), 1);
    if (r.running) put_contract(1, 1, ad, 3, 30), dg_set_word(ds::contract_count.at(1), 2);
    for (auto [k, v] : r.slots) dg_set_word(ad_row(1, k), v);
    uint16_t got = 0;
    EXPECT_EQ(cost([&] { got = ad_spot_number(1, uint16_t(r.asked)); }),
              53u + 20u * r.contracts_examined + 37u * (7 - r.asked))
        << r.name;
    EXPECT_EQ(got, r.want) << r.name;
  }
  // The schedule of the last row still stands, so the call through the game's own entry must give
  // the same 3.
  EXPECT_EQ(uint16_t(game_call(rt::ad_spot_number, 1, 2)), 3);
}

TEST_F(MarketNight, DeadlinesTwoContractsInOneNight) {
  clear_contracts();
  dg_set_word(ds::game_day, 14);
  dg_set_byte(ds::msg_count, 0);
  // The dword at byte 20 of an ad is the penalty. Ad 22 has none, yet its contract must go through
  // the same steps.
  far_set_far(rec_ad(21), 20, 40000);
  far_set_far(rec_ad(22), 20, 0);
  far_set_far(rec_ad(23), 20, 9000);
  // Station 1: 21 and 22 expire today, 23 later; station 3 (a computer) loses 23 today.
  put_contract(1, 0, 21, 2, 14), put_contract(1, 1, 22, 0, 14), put_contract(1, 2, 23, 1, 20);
  dg_set_word(ds::contract_count.at(1), 3);
  put_contract(3, 0, 23, 0, 14);
  dg_set_word(ds::contract_count.at(3), 1);
  // Slots 3, 13 and 14 hold the plain ad number, slot 5 holds 3021; they show which slots the
  // removal reaches and which values it matches.
  dg_set_word(ad_row(1, 3), 21), dg_set_word(ad_row(1, 13), 21), dg_set_word(ad_row(1, 14), 21), dg_set_word(ad_row(1, 5), 3021);
  dg_set_dword(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)), 100000);
  dg_set_dword(uint16_t(ds::player_record.at(3) + offsetof(ds::player_rec, cash)), 5000);
  dg_set_dword(uint16_t(ds::money_ledger.off + 4 + 20), 0);
  const uint64_t spent = cost([] { ad_check_deadlines(); });
  // Both deletions for station 1 name index 0, because contract 22 has moved up and the same index
  // is looked at again. The computer at station 3 gets neither ledger entry nor message.
  EXPECT_EQ(calls, (std::vector<std::string>{"ledger_add 5 40000", "msg_count_new 1", "planner_refresh",
                                             "contract_delete 1 0", "ledger_add 5 0", "msg_count_new 1",
                                             "planner_refresh", "contract_delete 1 0", "contract_delete 3 0"}));
  // Four contracts are examined. Each of the three that expire scans 14 ad slots, 0 to 13, and the
  // ledger and message costs arise for the human's two.
  EXPECT_EQ(spent, 17u + 3 * 165 + 160 * (3 + 1) + 28 * 14 * 3 + 2 * (LEDGER_ADD + 59 + MSG_COUNT_NEW + PLANNER_REFRESH) +
                       3 * CONTRACT_DELETE);
  EXPECT_EQ(dg_s32(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash))), 60000);
  // 5000 - 9000: the penalty is taken in full even when the cash goes below zero.
  EXPECT_EQ(dg_s32(uint16_t(ds::player_record.at(3) + offsetof(ds::player_rec, cash))), -4000);
  EXPECT_EQ(dg_s32(uint16_t(ds::money_ledger.off + 4 + 20)), 40000);
  EXPECT_EQ(dg_word(ds::player_message.at(0)), 271);
  EXPECT_EQ(dg_s32(uint16_t(ds::player_message.at(0) + 6)), 40000);
  EXPECT_EQ(dg_word(ds::player_message.at(1)), 272);
  EXPECT_EQ(dg_word(ad_row(1, 3)), 0);
  EXPECT_EQ(dg_word(ad_row(1, 13)), 0);
  EXPECT_EQ(dg_word(ad_row(1, 14)), 21);  // slot 14 is kept
  // 3021 differs from the plain number 21 and is not cleared.
  EXPECT_EQ(dg_word(ad_row(1, 5)), 3021);
  EXPECT_EQ(dg_word(ds::contract_count.at(1)), 1);
  // The contract that runs on moves up to the first place.
  EXPECT_EQ(dg_word(contract(1, 0)), 23);
}

// A human at station 2 gets the ledger entry and message in its own seat.
TEST_F(MarketNight, DeadlineOfAnotherHuman) {
  clear_contracts();
  dg_set_word(ds::game_day, 14);
  far_set_far(rec_ad(21), 20, 1000);
  put_contract(2, 0, 21, 0, 14);
  dg_set_word(ds::contract_count.at(2), 1);
  // Seat 1 stands for the second human while the ledger entry, the message and the refresh are
  // made. The deletion carries no seat note, so the seat has been put back by then.
  with_second_human([] {
    ad_check_deadlines();
    EXPECT_EQ(calls, (std::vector<std::string>{"ledger_add 5 1000 in seat 1", "msg_count_new 2 in seat 1",
                                               "planner_refresh in seat 1", "contract_delete 2 0"}));
  });
}

}  // namespace
