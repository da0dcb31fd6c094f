// Auction lots, Vizar's culture check and the Rudar award.
#include "events_fixture.h"

#include "core/options.h"
#include "game/day.h"

namespace {

using namespace rulesfix;

// Places films and series in auction lots, runs the nightly culture check on film 58 and takes the
// Rudar award through its days, then compares game memory, recorded calls and clock cost with
// worked values. Random results are scripted: a test fills draws, the rule takes them in turn
// through next_draw, and drawn keeps what was asked for. These lists and calls outlive a table
// row, so a loop resets the ones it compares before each run. The first fixture reads film and lot
// records; Award adds helpers for stations and messages.
struct AuctionVizar : Events {
  static int16_t word(uint16_t f, int o) { return far_s16(day::film_at(f), uint16_t(o)); }
  static uint8_t lot_byte(uint16_t i, int o) { return far_byte(rec_lot(i), uint16_t(o)); }
};

TEST_F(AuctionVizar, AddLotOwnerCodesPricesAndLiveDates) {
  dg_set_word(ds::game_day, 10);
  struct Row {
    uint16_t n, kind;
    uint8_t owner_before, genre, blocks;
    std::vector<uint16_t> draws;
    // A film's drawn code is the draw plus 3, which keeps it apart from stations 1 to 3: draw 5
    // gives 8, draw 1 gives 4. A kept owner is copied unchanged.
    uint8_t code;
    int16_t live_day, live_slot;  // -1: left alone
  } rows[] = {
      {29, 0, 2, 7, 2, {}, 2, 14, 4},             // kind 0 keeps a set owner
      {29, 0xFFFF, 2, 7, 2, {5}, 8, 14, 4},       // kind 0xFFFF always draws
      {29, 0, 0, 7, 2, {1}, 4, 14, 4},            // no owner: drawn too
      {187, 0, 0, 7, 3, {7}, 10, 14, 3},
      {60, 0xFFFF, 0, 7, 3, {4, 4, 2}, 7, 15, 4}, // a live film: slot 1..5, day + 3 + 1..3
      {61, 0, 0, 3, 2, {6}, 9, -1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.n);
    draws = r.draws, next_draw = 0, drawn.clear();
    uint8_t* f = film(r.n);
    f[0] = r.genre, f[4] = uint8_t(r.blocks), f[5] = r.owner_before, f[6] = 0x63;
    // Filler that makes an untouched date word read 0xEEEE, which is how film 61 shows that it got
    // no live date.
    f[15] = f[16] = f[17] = f[18] = 0xEE;
    dg_set_word(ds::live29_counter, 0), dg_set_word(ds::live187_counter, 0);
    // Price and its cost are taken beforehand, while the film record is as set up; adding the lot
    // rewrites its bytes 5 and 6.
    const uint32_t price = movie_price(r.n);
    const uint64_t price_cost = cost([&] { movie_price(r.n); });
    const uint64_t spent = cost([&] { auction_add_lot(3, r.n, r.kind); });
    EXPECT_EQ(spent, 152 + price_cost + RANDOM_N * r.draws.size());
    EXPECT_EQ(far_word(rec_lot(3)), r.n);
    EXPECT_EQ(uint32_t(far_far(rec_lot(3), 2)), price);
    EXPECT_EQ(lot_byte(3, 7), r.code);
    EXPECT_EQ(f[5], r.code);
    // Bit 0x20 alone is cleared: 0x63 becomes 0x43.
    EXPECT_EQ(f[6], 0x43);
    EXPECT_EQ(lot_byte(3, 6), 0);
    EXPECT_EQ(lot_byte(3, 8), 0);
    if (r.live_day >= 0) {
      // Film 60 uses its draws in order: 4 makes code 7, 4 is the slot, and 2 makes day 10 + 3 + 2
      // = 15. Films 29 and 187 get day 14 without a draw for it.
      EXPECT_EQ(word(r.n, 15), r.live_day);
      EXPECT_EQ(word(r.n, 17), r.live_slot);
    } else {
      EXPECT_EQ(uint16_t(word(r.n, 15)), 0xEEEE);
    }
    if (r.n == 29) { EXPECT_EQ(dg_word(ds::live29_counter), 3); }
    if (r.n == 187) { EXPECT_EQ(dg_word(ds::live187_counter), 5); }
    if (r.n == 60) { EXPECT_EQ(drawn, (decltype(drawn){{7, 60}, {5, 3}, {3, 60}})); }
  }
}

// Unlike a film's, a series' draw is stored as the code without adding 3.
TEST_F(AuctionVizar, SeriesLotDrawsOneToSeven) {
  for (uint8_t draw : {1, 3, 7}) {
    draws = {draw}, next_draw = 0;
    uint8_t* s = series(9);
    s[36] = 0, s[37] = 0x21;
    auction_add_lot(2, 9, 1);
    // A lot holds a series as 1000 plus its number, so series 9 is 1009 and cannot be taken for
    // film 9.
    EXPECT_EQ(far_word(rec_lot(2)), 1009);
    EXPECT_EQ(uint32_t(far_far(rec_lot(2), 2)), series_price(9));
    EXPECT_EQ(lot_byte(2, 7), draw);
    EXPECT_EQ(s[36], draw);
    EXPECT_EQ(s[37], 0x01);
  }
  // An owned series keeps its owner as the code.
  series(9)[36] = 2;
  draws = {6}, next_draw = 0;
  auction_add_lot(2, 9, 1);
  EXPECT_EQ(lot_byte(2, 7), 2);
  // The scripted 6 is still waiting, so no random number was asked for.
  EXPECT_EQ(next_draw, 0u);
}

struct VizarRow {
  const char* name;
  int16_t day;
  uint8_t owner;
  int16_t missed_before, points_before;
  bool aired, lot_free;
  // Points are halved by rounding down: 7 becomes 3, -1 stays -1 and -5 becomes -3. A plain C++
  // division would give 0 and -2 for the negative ones.
  int16_t missed_after, points_after;
  uint16_t letter;  // of the owner's office
  std::vector<std::string> calls;
};

// With two misses counted, a third withdraws the film and resets the counter, even when no lot is
// free. A station that owned it also loses points and gets letter 273; a code above 3 has neither.
// An airing resets the counter and brings letter 41, and on day 0 an owned film is left alone with
// the counter still at 2.
TEST_F(AuctionVizar, CultureCheckNights) {
  const VizarRow rows[] = {
      {"aired in slot 4", 5, 1, 2, 7, true, true, 0, 7, 41, {}},
      {"first miss", 5, 2, 0, 7, false, true, 1, 7, 0, {}},
      {"third night", 5, 2, 2, 7, false, true, 0, 3, 273, {"program_withdraw 58", "ui_draw_vizar_meter"}},
      {"third night, negative points", 5, 3, 2, -1, false, true, 0, -1, 273,
       {"program_withdraw 58", "ui_draw_vizar_meter"}},
      {"third night, no free lot", 5, 1, 2, -5, false, false, 0, -3, 273,
       {"program_withdraw 58", "ui_draw_vizar_meter"}},
      {"day 0 owned", 0, 1, 2, 7, false, true, 2, 7, 0, {}},
      {"standing in a lot", 5, 6, 2, 7, false, true, 0, 7, 0, {"program_withdraw 58"}},
  };
  for (const VizarRow& r : rows) {
    SCOPED_TRACE(r.name);
    calls.clear(), draws = {2}, next_draw = 0;
    clear_schedules();
    empty_lots();
    if (!r.lot_free)
      for (uint16_t i = 1; i <= g_nlots; ++i) far_set_word(rec_lot(i), 0, 100);
    dg_set_word(ds::game_day, uint16_t(r.day));
    film(58)[5] = r.owner;
    // 999 marks a letter nobody wrote. The check clears offices 0 to 2 before the owner's letter
    // counts, while office 3 keeps 999 unless station 3 owns the film.
    for (int k = 0; k < 4; ++k) dg_set_word(ds::office_letter.at(k), 999);
    dg_set_word(ds::vizar_miss_count, uint16_t(r.missed_before));
    // Codes above 3 are not stations, so station 1's points are watched instead and must stay at
    // 7.
    const int p = r.owner <= 3 ? r.owner : 1;
    dg_set_word(player(p, 12), uint16_t(r.points_before));
    // A code above 3 reads its words 90 bytes a code on: leave them empty.
    if (r.aired) dg_set_word(sched(r.owner, 4), 58);
    const uint64_t spent = cost([] { vizar_culture_check(); });
    EXPECT_EQ(calls, r.calls);
    EXPECT_EQ(dg_s16(ds::vizar_miss_count), r.missed_after);
    EXPECT_EQ(dg_s16(player(p, 12)), r.points_after);
    for (int k = 0; k < 3; ++k)
      if (k != r.owner) { EXPECT_EQ(dg_word(ds::office_letter.at(k)), 0) << k; }
    EXPECT_EQ(dg_word(ds::office_letter.at(3)), r.owner == 3 ? r.letter : 999);
    if (r.owner <= 2) { EXPECT_EQ(dg_word(ds::office_letter.at(r.owner)), r.letter); }
    const bool lotted = !r.calls.empty() && r.lot_free;
    // Lot 1 holds 58 after a placement, 0 if the lots were emptied and nothing was placed, and 100
    // if they were all filled beforehand.
    EXPECT_EQ(far_word(rec_lot(1)), lotted ? 58 : r.lot_free ? 0 : 100);
    uint64_t want = 89 + 3 * 7;
    // The schedule search costs 15 a slot and stops at a hit: 4 slots when the film ran in slot 4,
    // all 7 on a miss. Day 0 skips it for an owned film.
    if (r.day >= 1) want += 15 * (r.aired ? 4 : 7);
    if (!r.calls.empty()) {
      // The lot search costs 12 a lot: one step when lot 1 is free, g_nlots steps when all are
      // taken.
      want += PROGRAM_WITHDRAW + (r.lot_free ? 12 : 12 * g_nlots);
      if (r.owner <= 3) want += VIZAR_METER;
    }
    if (lotted) { EXPECT_EQ(film(58)[5], 2 + 3); }
    // One draw is paid for even though the film had an owner before; the scripted 2 gives code 5.
    if (lotted) want += 152 + RANDOM_N + cost([] { movie_price(58); });
    EXPECT_EQ(spent, want);
  }
}

// Day 0 protects an owned film only. Here lot 1 is taken, so the film lands in lot 2, and draw 1
// gives code 4.
TEST_F(AuctionVizar, UnownedFilmIsLottedEvenOnDayZero) {
  empty_lots();
  far_set_word(rec_lot(1), 0, 100);
  dg_set_word(ds::game_day, 0);
  film(58)[5] = 0;
  dg_set_word(ds::vizar_miss_count, 2);
  draws = {1};
  vizar_culture_check();
  EXPECT_EQ(far_word(rec_lot(2)), 58);
  EXPECT_EQ(film(58)[5], 4);
  EXPECT_EQ(dg_word(ds::vizar_miss_count), 0);
  // All lots taken: the counter keeps its value.
  for (uint16_t i = 1; i <= g_nlots; ++i) far_set_word(rec_lot(i), 0, 100);
  // The first call left code 4 in the film, so the owner must go back to 0 to reach the unowned
  // case again.
  film(58)[5] = 0;
  dg_set_word(ds::vizar_miss_count, 2);
  vizar_culture_check();
  EXPECT_EQ(dg_word(ds::vizar_miss_count), 2);
}

// ---- the award ----

struct Award : Events {
  void SetUp() override {
    Events::SetUp();
    // The prize options are globals that outlive a test, so they are kept here and put back in
    // TearDown.
    saved_prizes[0] = rudar_prize_opt[0], saved_prizes[1] = rudar_prize_opt[1];
    saved_prizes[2] = rudar_prize_opt[2], saved_prizes[3] = rudar_prize_opt[3];
    for (int p = 1; p <= 3; ++p) {
      dg_set_byte(player(p, 20), 0);
      dg_set_word(player(p, 12), 0);
      dg_set_word(player(p, 21), 33);
    }
    // The images now add up to 34 + 33 + 33 = 100, the start for the gains and losses checked on
    // award day.
    dg_set_word(player(1, 21), 34);
    dg_set_byte(ds::msg_count, 0);
  }
  void TearDown() override {
    for (int c = 0; c < 4; ++c) rudar_prize_opt[c] = saved_prizes[c];
    Events::TearDown();
  }
  long saved_prizes[4];
  // Sets the category, the day counter and the three stations' points. The counters used in these
  // tests return their remainder by 3: 6 and 9 give 0 (draw), 7 gives 1 (competition), 11 gives 2
  // (award).
  static void state(uint16_t cat, int16_t counter, int a, int b, int c) {
    dg_set_word(ds::rudar_category, cat);
    dg_set_word(ds::award_counter, uint16_t(counter));
    dg_set_word(ds::rudar_state.at(1), uint16_t(a)), dg_set_word(ds::rudar_state.at(2), uint16_t(b)), dg_set_word(ds::rudar_state.at(3), uint16_t(c));
  }
  static int16_t image(int p) { return dg_s16(player(p, 21)); }
  static uint16_t msg(int i) { return dg_word(ds::player_message.at(i)); }
  // Arguments are 4-byte values behind the 2-byte message number: argument 0 is at offset 2,
  // argument 1 at offset 6.
  static int32_t arg(int i, int k) { return dg_s32(uint16_t(ds::player_message.at(i) + 2 + 4 * k)); }
};

TEST_F(Award, DrawDays) {
  for (int16_t day : {4, 5}) {
    draws = {2}, next_draw = 0, drawn.clear();
    dg_set_word(ds::game_day, uint16_t(day));
    state(0, 6, 5, 6, 7);
    EXPECT_EQ(cost([] { EXPECT_EQ(rudar_daily_update(), 0); }), 177u + 3 * 13 + RANDOM_N + 3 * 6);
    // Up to day 4 the draw is among 2 categories, from day 5 among 4. The result is the category
    // itself, and the old points 5, 6, 7 are wiped.
    EXPECT_EQ(drawn, (decltype(drawn){{uint16_t(day > 4 ? 4 : 2), uint16_t(day)}}));
    EXPECT_EQ(dg_word(ds::rudar_category), 2);
    for (int p = 1; p <= 3; ++p) { EXPECT_EQ(dg_word(ds::rudar_state.at(p)), 0); }
  }
  // A competition day, and a draw day with a category, change nothing.
  state(3, 7, 5, 0, 0);
  EXPECT_EQ(rudar_daily_update(), 1);
  state(3, 9, 5, 0, 0);
  EXPECT_EQ(rudar_daily_update(), 0);
  EXPECT_EQ(dg_word(ds::rudar_state.at(1)), 5);
}

// A score is the competition points plus a share of the player's word 12. Category 2 adds all of
// it, 1 and 4 add half rounded down (-5 gives -3, 9 gives 4), and 3 adds a third cut toward zero
// (-5 gives -1). Category 5 scores 0.
TEST_F(Award, ScoresLeaderAndPercent) {
  dg_set_word(player(1, 12), uint16_t(-5)), dg_set_word(player(2, 12), 9), dg_set_word(player(3, 12), 9);
  struct {
    uint16_t cat;
    int s1, s2, s3;
  } rows[] = {{1, 10 - 3, 20 + 4, 0}, {4, 7, 14, 0}, {2, 10 - 5, 20 + 9, 0}, {3, 10 - 1, 20 + 3, 0}, {5, 0, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cat);
    state(r.cat, 8, 10, 20, 0);
    if (r.cat == 4) dg_set_word(ds::rudar_state.at(1), 10), dg_set_word(ds::rudar_state.at(2), 10);
    const int want1 = r.cat == 4 ? 10 - 3 : r.s1, want2 = r.cat == 4 ? 10 + 4 : r.s2;
    EXPECT_EQ(cost([] { rudar_score(1); }), 76u);
    EXPECT_EQ(int16_t(rudar_score(1)), want1);
    EXPECT_EQ(int16_t(rudar_score(2)), want2);
    // Station 3 has 9 in word 12, but without competition points that adds nothing.
    EXPECT_EQ(rudar_score(3), 0);  // no points
    const int sum = want1 + want2;
    // Category 1 gives 24 * 100 / 31 = 77. With a sum of 0 the result is 0 instead of a division.
    EXPECT_EQ(rudar_score_pct(2), sum ? uint16_t(want2 * 100 / sum) : 0);
    EXPECT_EQ(rudar_leader(), sum ? 2 : 0);
  }
  // Out of play scores 0; a tie for the lead gives no leader.
  state(2, 8, 10, 20, 0);
  dg_set_byte(player(2, 20), 1);
  EXPECT_EQ(rudar_score(2), 0);
  EXPECT_EQ(rudar_leader(), 1);
  dg_set_byte(player(2, 20), 0);
  dg_set_word(player(1, 12), 0), dg_set_word(player(2, 12), 0);
  state(2, 8, 10, 10, 0);
  EXPECT_EQ(rudar_leader(), 0);
  // The last term is six scores at 76 each; the percentage below takes four.
  EXPECT_EQ(cost([] { rudar_leader(); }), 22u + 3 * 26 + 3 * 20 + 6 * 76);
  EXPECT_EQ(cost([] { rudar_score_pct(1); }), 25u + 3 * 9 + 4 * 76);
}

TEST_F(Award, AwardDayOutcomes) {
  for (int c = 0; c < 4; ++c) rudar_prize_opt[c] = -1;
  // Prizes are indexed from 0 and categories from 1, so entry 1 belongs to category 2.
  rudar_prize_opt[1] = 250000;
  const int16_t bonus[5] = {0, 8, 4, 6, 6};
  for (int c = 1; c <= 4; ++c) dg_set_word(ds::rudar_image_bonus.at(c), uint16_t(bonus[c]));
  with_second_human([] {
    // A tie of 10, 10, 0: postponed, message 346 to both humans, the day counts as 1 again.
    state(2, 11, 10, 10, 0);
    EXPECT_EQ(rudar_daily_update(), 1);
    // The tie moves the counter from 11 back to 10, so the category stays open.
    EXPECT_EQ(dg_s16(ds::award_counter), 10);
    EXPECT_EQ(dg_word(ds::rudar_category), 2);
    EXPECT_EQ(msg(0), 346);
    EXPECT_EQ(calls, (std::vector<std::string>{"msg_count_new 1", "planner_refresh", "msg_count_new 2 in seat 1",
                                               "planner_refresh in seat 1"}));
    // 0, 0, 0: message 43 with the category, the category ends, no image change.
    calls.clear(), dg_set_byte(ds::msg_count, 0);
    state(2, 11, 0, 0, 0);
    EXPECT_EQ(rudar_daily_update(), 2);
    EXPECT_EQ(dg_word(ds::rudar_category), 0);
    EXPECT_EQ(msg(0), 43);
    EXPECT_EQ(arg(0, 0), 2);
    EXPECT_EQ(image(1), 34);
    // 0, 0, 7: station 3 wins culture: +4 and -2, -2; its prize; 344 to the humans.
    calls.clear(), dg_set_byte(ds::msg_count, 0);
    dg_set_dword(player(3, 8), 1000);
    state(2, 11, 0, 0, 7);
    EXPECT_EQ(rudar_daily_update(), 2);
    EXPECT_EQ(dg_word(ds::rudar_winner), 3);
    // The winner's bonus of 4 is taken evenly from the others in play, 2 each, and the images
    // still add up to 100. With one rival left, that rival loses all 4.
    EXPECT_EQ(image(1), 32);
    EXPECT_EQ(image(2), 31);
    EXPECT_EQ(image(3), 37);
    EXPECT_EQ(dg_s32(player(3, 8)), 251000);
    // The winner's entry is left at 1 and station 1's at 0, no longer the points of the
    // competition.
    EXPECT_EQ(dg_word(ds::rudar_state.at(3)), 1);
    EXPECT_EQ(dg_word(ds::rudar_state.at(1)), 0);
    EXPECT_EQ(dg_word(ds::rudar_category), 0);
    EXPECT_EQ(msg(0), 344);
    EXPECT_EQ(arg(0, 0), 2);
    EXPECT_EQ(arg(0, 1), 3);
    // Station 1 wins with two in play: +4, -4; the prize in its ledger and its message.
    calls.clear(), dg_set_byte(ds::msg_count, 0);
    // Station 3 goes out of play and stays out for the rest of this test.
    dg_set_byte(player(3, 20), 1);
    dg_set_dword(player(1, 8), 0);
    state(2, 11, 9, 3, 0);
    rudar_daily_update();
    EXPECT_EQ(dg_s32(player(1, 8)), 250000);
    EXPECT_EQ(msg(0), 345);
    EXPECT_EQ(arg(0, 1), 250000);
    EXPECT_EQ(calls.at(0), "ledger_add 13 250000");
    // Another category pays nothing.
    calls.clear(), dg_set_byte(ds::msg_count, 0);
    state(1, 11, 9, 3, 0);
    rudar_daily_update();
    // Cash still holds the 250000 of the win before, since entry 0 of the prizes is -1.
    EXPECT_EQ(dg_s32(player(1, 8)), 250000);
    EXPECT_EQ(arg(0, 1), 0);
  });
}

}  // namespace
