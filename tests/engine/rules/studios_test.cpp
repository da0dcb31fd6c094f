// Studio productions finished, cancelled and booked.
#include "events_fixture.h"

namespace {

using namespace rulesfix;

// SetUp zeroes the 16-byte records of studios 0 to 12 and the list counts of stations 1 to 3, so a
// test sees just what it plants. The day is 5, which is also the finish day most tests give their
// studio.
struct Studios : Events {
  void SetUp() override {
    Events::SetUp();
    for (int j = 0; j <= 12; ++j)
      for (int b = 0; b < 16; ++b) dg_set_byte(uint16_t(ds::studios.at(j) + b), 0);
    for (int p = 1; p <= 3; ++p) dg_set_word(ds::shopping_list_count.at(p), 0);
    dg_set_word(ds::current_room, 0);
    dg_set_word(ds::game_day, 5);
    dg_set_byte(ds::msg_count, 0);
  }
  static uint16_t st(int j, int f) { return uint16_t(ds::studios.at(j) + f); }
  // Writes one studio record at fixed offsets, with bytes 5 and 14 set to 1 so that a test can see
  // them cleared. Renter, counter and the byte at 15 are single bytes, so 255 in the last reads as
  // -1 when taken as signed.
  static void studio(int j, uint16_t sp, int8_t renter, int8_t counter, int16_t day, int16_t hour, uint8_t after) {
    dg_set_word(st(j, 0), sp);
    dg_set_byte(st(j, 3), uint8_t(renter)), dg_set_byte(st(j, 4), uint8_t(counter)), dg_set_byte(st(j, 5), 1);
    dg_set_word(st(j, 10), uint16_t(day)), dg_set_word(st(j, 12), uint16_t(hour));
    dg_set_byte(st(j, 14), 1), dg_set_byte(st(j, 15), uint8_t(after));
  }
  // The word at 6 is a film number or a series number depending on the flags: the tests pair flags
  // 0 with film 60 and flags 1 with series 12.
  static void screenplay(uint16_t n, uint8_t flags, uint16_t target) {
    far_set_byte(rec_screenplay(n), 5, flags);
    far_set_word(rec_screenplay(n), 6, target);
  }
  static uint16_t list(int p, int i) { return uint16_t(ds::shopping_list.at(p) + 15 * i); }
  static void lists(int p, std::initializer_list<uint16_t> sps) {
    int i = 0;
    for (uint16_t s : sps) {
      // All 15 bytes are cleared first because booking leaves marks inside the entry, and marks
      // from an earlier list would make a new one look booked.
      for (int b = 0; b < 15; ++b) dg_set_byte(uint16_t(list(p, i) + b), 0);
      dg_set_word(list(p, i), s), dg_set_word(uint16_t(list(p, i) + 2), 1);
      ++i;
    }
    dg_set_word(ds::shopping_list_count.at(p), uint16_t(i));
  }
  static uint16_t msg(int i) { return dg_word(ds::player_message.at(i)); }
  // A message is a word for its number followed by four-byte arguments, so argument 3 of message 0
  // lies 14 bytes from its start.
  static int32_t arg(int i, int k) { return dg_s32(uint16_t(ds::player_message.at(i) + 2 + 4 * k)); }
};

TEST_F(Studios, ShowFinishesAtItsHour) {
  screenplay(7, 0, 60);
  film(60)[5] = 0, film(60)[0] = 3;
  studio(2, 7, 1, 2, 5, 21, 255);
  dg_set_word(ds::game_hour, 20);
  // At hour 20 the finish hour 21 has not come. The exact cost of this idle pass is checked too,
  // so a change in the counted work fails here even when the results agree.
  const uint64_t quiet = cost([] { studio_check_finished(); });
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(quiet, 21u + 12 * 337 + 9);
  EXPECT_EQ(dg_word(st(2, 10)), 5);
  dg_set_word(ds::game_hour, 21);
  studio_check_finished();
  EXPECT_EQ(msg(0), 270);
  EXPECT_EQ(arg(0, 0), 2);
  EXPECT_EQ(arg(0, 1), 7);
  EXPECT_EQ(arg(0, 2), 1);
  EXPECT_EQ(arg(0, 3), 21);
  EXPECT_EQ(film(60)[5], 1);
  EXPECT_EQ(dg_word(st(2, 10)), 0);
  EXPECT_EQ(dg_s8(st(2, 14)), 0);
  // The order of the calls is part of the check. Byte 15 is 255 here and the studio is released;
  // the next test puts 2 there and gets studio_take_over instead.
  EXPECT_EQ(calls, (std::vector<std::string>{"msg_count_new 1", "planner_refresh", "ledger_add 1 0", "studio_release 2"}));
}

TEST_F(Studios, ProductionTimeFixNamesTheHourNow) {
  screenplay(7, 0, 60);
  for (bool on : {false, true}) {
    fix_mask = on ? uint64_t(FIX_PRODUCTION_TIME) : 0;
    // Without this reset the second round's message would land in slot 1, while arg(0, 3) would
    // still read the first round's.
    dg_set_byte(ds::msg_count, 0);
    studio(3, 7, 1, 2, 5, 18, 2);
    dg_set_word(ds::game_hour, 1);  // 01:00 is hour 25 on the studio's scale
    calls.clear();
    studio_check_finished();
    EXPECT_EQ(arg(0, 3), on ? 25 : 18);
    EXPECT_EQ(calls.back(), "studio_take_over 3 2");
  }
}

TEST_F(Studios, SixEpisodeSeriesToCounterSeven) {
  screenplay(8, 1, 12);
  uint8_t* s = series(12);
  s[34] = 6, s[37] = 0, s[36] = 0;
  s[49] = 1, s[50] = 0;
  for (int k = 1; k <= 10; ++k) s[3 * k] = 10, s[3 * k + 1] = 10, s[3 * k + 2] = 0;
  s[3 * 1 + 1] = 4;  // episode 1 has aired: its topicality fell
  lists(1, {8, 9, 8});
  dg_set_word(ds::game_hour, 22);
  for (int8_t counter = 2; counter <= 7; ++counter) {
    SCOPED_TRACE(int(counter));
    calls.clear();
    // The check leaves the counter alone while episodes remain, so the loop plants each value
    // itself. Counter 2 marks episode 1 at s[5], and counter 7 marks episode 6 at s[20].
    studio(4, 8, 1, counter, 5, 17, 0);
    studio_check_finished();
    EXPECT_EQ(s[3 * (counter - 1) + 2] & 1, 1);
    EXPECT_EQ(s[37] & 0x20, 0x20);
    const bool handed = std::find(calls.begin(), calls.end(), "ledger_add 2 0") != calls.end();
    // The ledger call belongs to the first finished episode; later episodes of the same series
    // must not repeat it.
    EXPECT_EQ(handed, counter == 2);
    if (counter == 3) { EXPECT_EQ(s[49], 2); }
    if (counter < 7) {
      EXPECT_EQ(dg_s8(st(4, 4)), counter);
      EXPECT_EQ(dg_word(st(4, 0)), 8);
    }
  }
  EXPECT_EQ(s[36], 1);
  // Past the sixth episode the production ends: cleared, lists of screenplay 8 deleted.
  EXPECT_EQ(dg_word(st(4, 0)), 0);
  EXPECT_EQ(dg_s8(st(4, 4)), 1);
  EXPECT_EQ(dg_s8(st(4, 5)), 0);
  EXPECT_EQ(dg_word(ds::shopping_list_count.at(1)), 1);
  // Screenplay 8 stood before and after 9, so both copies have to go and 9 has to move up to slot
  // 0.
  EXPECT_EQ(dg_word(list(1, 0)), 9);
}

TEST_F(Studios, ScreenplayTwentyFourEndsAfterOneEpisode) {
  for (uint8_t flags : {0, 1}) {
    SCOPED_TRACE(int(flags));
    screenplay(24, flags, 12);
    series(12)[34] = 6;
    dg_set_word(ds::game_hour, 22);
    studio(5, 24, 2, 2, 5, 20, 0);
    studio_check_finished();
    // Series 12 has six episodes, and the test above keeps its screenplay at counter 2. Screenplay
    // 24 is cleared at that same counter, with either flag value.
    EXPECT_EQ(dg_word(st(5, 0)), 0);
    EXPECT_EQ(dg_s8(st(5, 4)), 1);
  }
}

TEST_F(Studios, RecurringShowKeepsItsStudioAndTrendyFix) {
  screenplay(9, 4, 61);
  dg_set_word(ds::game_hour, 22);
  studio(6, 9, 1, 2, 5, 20, 255);
  studio_check_finished();
  EXPECT_EQ(dg_s8(st(6, 14)), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "studio_release 6"), 0);
  // A lock nothing ends: a busy studio without a finish day (studio 7), and the recurring show's
  // studio with its counter above 1 (studio 6, kept).
  studio(7, 0, 1, 1, 0, 0, 255);
  // With its finish day cleared, studio 6 is as idle as studio 7; its counter of 2 against 1 is
  // what must keep it locked when the fix is on.
  dg_set_word(st(6, 10), 0);
  for (bool on : {false, true}) {
    fix_mask = on ? uint64_t(FIX_TRENDY_STUDIOS) : 0;
    calls.clear();
    dg_set_byte(st(7, 14), 1);
    studio_check_finished();
    EXPECT_EQ(calls, on ? std::vector<std::string>{"studio_release 7"} : std::vector<std::string>{});
    EXPECT_EQ(dg_s8(st(7, 14)), on ? 0 : 1);
    EXPECT_EQ(dg_s8(st(6, 14)), 1);
  }
}

TEST_F(Studios, CancelDeletesTheRentersLists) {
  studio(3, 8, 2, 4, 5, 20, 0);
  lists(2, {8, 9, 8});
  EXPECT_EQ(cost([] { studio_cancel_production(3); }), 38u + 3 * 25 + 2 * SHOPLIST_DELETE);
  // The second index is 1, not 2: deleting entry 0 turns 8, 9, 8 into 9, 8, so the last copy has
  // moved down by one.
  EXPECT_EQ(calls, (std::vector<std::string>{"shoplist_delete 2 0", "shoplist_delete 2 1"}));
  EXPECT_EQ(dg_word(st(3, 0)), 0);
  EXPECT_EQ(dg_s8(st(3, 4)), 1);
  EXPECT_EQ(dg_word(ds::shopping_list_count.at(2)), 1);
  // Nothing in production: nothing changes.
  calls.clear();
  // Counter 7 is a marker: a cancel that did its work would put it back to 1.
  dg_set_byte(st(3, 4), 7);
  EXPECT_EQ(cost([] { studio_cancel_production(3); }), 38u);
  EXPECT_EQ(dg_s8(st(3, 4)), 7);
}

TEST_F(Studios, BookingTwiceBooksOnce) {
  const uint16_t sp = 11;
  screenplay(sp, 0, 62);
  const uint32_t r = rec_screenplay(sp);
  far_set_byte(r, 8 + 2, 3);                       // episode 1's cost multiplier
  for (int j = 1; j <= 10; ++j) far_set_byte(r, uint16_t(8 + 1 + 3 * j), 0), far_set_byte(r, uint16_t(8 + 3 + 3 * j), 0);
  far_set_byte(r, 8 + 1 + 3, 2), far_set_byte(r, 8 + 3 + 3, 3);   // item 1: role kind 2, actor 3
  far_set_byte(r, 8 + 1 + 6, 16), far_set_byte(r, 8 + 3 + 6, 2);  // item 2: studio item 16, variant 2
  far_set_byte(r, 419 + 2, 4);                      // role kind 2 casts from pool 4
  // Entries of an actor pool are 12 bytes long with the price at 2, so this is actor 3 of pool 4.
  // The studio item's price lies at 8, four bytes for each variant up to 2.
  dg_set_dword(uint16_t(ds::actor_pool.at(4) + 12 * 3 + 2), 7000);
  dg_set_dword(uint16_t(ds::studio_item_prices.at(16) + 8), 1500);
  dg_set_dword(ds::gift_price.at(3), 900);
  for (int p : {1, 2}) {
    lists(p, {sp});
    // A carried present of 103 is gift 3 still to be paid for; booking charges gift_price 3 and
    // takes off the 100.
    dg_set_byte(ds::present_carried.at(p), 103);
  }
  EXPECT_EQ(cost([] { shoplists_book_costs(1); }), 41u + 160 + 127 * 10 + 3 * LEDGER_ADD);
  // Both items are multiplied by the episode's 3: 7000 gives 21000 and 1500 gives 4500. The
  // present is charged once at its plain price of 900.
  EXPECT_EQ(calls, (std::vector<std::string>{"ledger_add 7 21000", "ledger_add 7 4500", "ledger_add 6 900"}));
  // Bytes 5 and 6 of the entry now hold the actor and the variant just booked. The second call
  // finds them equal to the screenplay's choice and charges nothing.
  EXPECT_EQ(dg_s8(uint16_t(list(1, 0) + 5)), 3);
  EXPECT_EQ(dg_s8(uint16_t(list(1, 0) + 6)), 2);
  EXPECT_EQ(dg_s8(ds::present_carried.at(1)), 3);
  calls.clear();
  shoplists_book_costs(1);
  EXPECT_TRUE(calls.empty());
  // Another station's lists are marked booked without a ledger entry.
  shoplists_book_costs(2);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(dg_s8(uint16_t(list(2, 0) + 5)), 3);
  EXPECT_EQ(dg_s8(ds::present_carried.at(2)), 3);
  shoplist_clear_first(2);
  for (int b = 0; b < 15; ++b) { EXPECT_EQ(dg_s8(uint16_t(list(2, 0) + b)), 0); }
}

}  // namespace
