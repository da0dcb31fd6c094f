// The night's auction, the boss's day review, the programme on air and the actor texts.
#include "day_fixture.h"

namespace {

using dayfix::calls;
using dayfix::Day;
using Names = std::vector<std::string>;

// Runs the night's settling routines and the lookups for airing and actor texts on small hand-made
// tables, then compares the stored state and the log of calls. Three films, two series and ten
// lots keep the auction's pool and timing small enough to work out by hand. Station 1 is the human
// player, which decides how the boss's review treats a firing. The counts are globals, so they are
// saved before being changed and restored after each test.
struct Night2 : Day {
  uint16_t saved[3];
  void SetUp() override {
    Day::SetUp();
    saved[0] = g_nfilms, saved[1] = g_nseries, saved[2] = g_nlots;
    g_nfilms = 3, g_nseries = 2, g_nlots = 10;
    dg_set_word(ds::current_player, 1);
  }
  void TearDown() override {
    g_nfilms = saved[0], g_nseries = saved[1], g_nlots = saved[2];
    Day::TearDown();
  }
  static void lot(uint16_t l, int16_t prog, int32_t bid, int8_t bidder, int8_t nights) {
    const uint32_t at = day::lot_at(l);
    put(at, offsetof(ds::auction_lot_rec, programme), prog);
    put(at, offsetof(ds::auction_lot_rec, bid), bid);
    put(at, offsetof(ds::auction_lot_rec, bidder), bidder);
    put(at, offsetof(ds::auction_lot_rec, nights), nights);
  }
  static int16_t lot_prog(uint16_t l) { return far_s16(day::lot_at(l), 0); }
};

TEST_F(Night2, AuctionSettlesAndRefills) {
  // Film 2 is the pool's one available programme; film 3 has waited two nights on lot 1.
  put(film(2), offsetof(ds::film_rec, flags), uint8_t(0x60));
  put(film(2), offsetof(ds::film_rec, price), int32_t(1000));
  put(film(3), offsetof(ds::film_rec, owner), uint8_t(5));
  // A lot without a bidder that has waited two nights is withdrawn and its film goes back to the
  // pool, with the owner cleared and bit 0x20 set. Lot 3 also has no bidder but starts at 0
  // nights, so it stays and its counter becomes 1.
  lot(1, 3, 0, 0, 2);
  lot(2, 1, 5000, 2, 0);
  lot(3, 1001, 0, 0, 0);
  const uint64_t t0 = T;
  auction_daily();
  // The arguments can be read against the setup: lot 1 is offered film 2, and programme 1 goes to
  // station 2 for its bid of 5,000.
  EXPECT_EQ(strs(), (Names{"auction_add_lot(1,2,0)", "prog_give_to_player(1,2,5000,0)"}));
  EXPECT_EQ(lot_prog(1), 0) << "the stand-in adds nothing";
  EXPECT_EQ(lot_prog(2), 0);
  EXPECT_EQ(lot_prog(3), 1001);
  EXPECT_EQ(far_byte(day::lot_at(3), offsetof(ds::auction_lot_rec, nights)), 1);
  EXPECT_EQ(far_byte(film(3), offsetof(ds::film_rec, owner)), 0);
  EXPECT_EQ(far_byte(film(3), offsetof(ds::film_rec, flags)) & 0x20, 0x20);
  EXPECT_EQ(far_byte(film(1), offsetof(ds::film_rec, flags)) & 0x20, 0x20);
  // A lower bound, not an exact cost; its terms count the three films, two series and ten lots set
  // in SetUp.
  EXPECT_GE(T - t0, 21u + 3 * 37 + 2 * 33 + 10 * 193 + 92);
  // Lots 9 and 10 stay empty; with nothing available no lot is filled.
  put(film(2), offsetof(ds::film_rec, flags), uint8_t(0x40));
  calls.clear();
  auction_daily();
  EXPECT_EQ(strs(), Names{});
}

TEST_F(Night2, BossReview) {
  struct {
    const char* what;
    int16_t img[3];
    uint8_t out2;
    uint16_t day;
    int16_t after[3];
    uint16_t fired;
    Names calls;
  } rows[] = {
      {"subsidy to the later of the two lowest", {40, 30, 30}, 0, 10, {40, 30, 30}, 0, {"ai_budget_distribute(3,34464,1,65535)"}},
      {"no subsidy on day 40", {40, 30, 30}, 0, 40, {40, 30, 30}, 0, {}},
      {"station 3 fired, its image shared", {50, 47, 3}, 0, 40, {51, 49, 0}, 3, {}},
      {"the human fired: nothing moves", {3, 50, 47}, 0, 40, {3, 50, 47}, 1, {}},
      {"station 2 out: all to the human", {96, 0, 4}, 1, 40, {100, 0, 0}, 3, {}},
  };
  for (const auto& r : rows) {
    for (uint16_t p = 1; p <= 3; ++p) dg_set_word(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, image)), uint16_t(r.img[p - 1]));
    dg_set_byte(uint16_t(ds::player_record.at(2) + offsetof(ds::player_rec, out_of_play)), uint8_t(r.out2));
    dg_set_word(ds::game_day, r.day);
    calls.clear();
    daily_boss_update();
    for (uint16_t p = 1; p <= 3; ++p)
      EXPECT_EQ(dg_s16(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, image))), r.after[p - 1]) << r.what << " p" << p;
    // Nothing in the loop resets fired_station, so a row expecting 0 placed after a firing would
    // depend on the review clearing it.
    EXPECT_EQ(dg_word(ds::fired_station), r.fired) << r.what;
    EXPECT_EQ(strs(), r.calls) << r.what;
  }
}

TEST_F(Night2, BossCountsEmptySlots) {
  dg_set_word(day::sched_at(1, 0, 1), 12);
  dg_set_word(day::sched_at(1, 0, 2), 9999);
  dg_set_word(day::sched_at(1, 2, 4), 7);
  daily_boss_update();
  // A 9999 cell continues the programme before it and counts as filled. Two filled cells leave 5
  // empty and one filled ad cell leaves 6, so both rows have seven places.
  EXPECT_EQ(dg_word(ds::boss_empty_programmes), 5);
  EXPECT_EQ(dg_word(ds::boss_empty_ads), 6);
}

TEST_F(Night2, ProgrammeOnAirAndActorTexts) {
  dg_set_word(day::sched_at(2, 0, 1), 12);
  dg_set_word(day::sched_at(2, 0, 2), 9999);
  dg_set_word(day::sched_at(2, 0, 3), 9999);
  uint64_t t0 = T;
  // The lookup steps back over 9999 cells to the programme's first slot: 3, 2, 1. That is two
  // steps at 13 each, while asking for slot 1 directly takes none. Slot 4 is empty and gives 0
  // without looking back.
  EXPECT_EQ(sched_program_at(2, 3), 12);
  EXPECT_EQ(T - t0, 21u + 2 * 13);
  t0 = T;
  EXPECT_EQ(sched_program_at(2, 1), 12);
  EXPECT_EQ(T - t0, 21u);
  EXPECT_EQ(sched_program_at(2, 4), 0);
  // A bank at 5000:4000 whose table holds actor 160's second text.
  const uint32_t bank = far_make(dayfix::kTextSeg, 0x4000);
  dg_set_far(ds::actor_text_bank, bank);
  // The table entry is a word at byte 28 (640 - 4 - 608), and its 0x30 is relative to the bank's
  // start, not to the segment.
  host_write16(dayfix::kTextSeg, uint16_t(0x4000 + 4 * 160 - 4 - 608), 0x30);
  EXPECT_EQ(actor_text(160, 2), far_plus(bank, 0x30));
  // The first text has no entry written here, so the result is a pointer to the fixed string in
  // the data group, not a null pointer.
  const uint32_t none = actor_text(160, 1);
  EXPECT_EQ(none, far_make(DGROUP_SEG, ds::actor_not_set));
  std::string s;
  for (uint16_t i = 0; host_read8(seg_of(none), uint16_t(off_of(none) + i)); ++i) s += char(host_read8(seg_of(none), uint16_t(off_of(none) + i)));
  EXPECT_EQ(s, "<not set>");
}

}  // namespace
