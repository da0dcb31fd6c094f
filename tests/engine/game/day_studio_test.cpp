// Studio actions: shopping lists and their refusals, the production's quality and end hour, renting
// with its rising rent, take-over and release with their doors.
#include "day_fixture.h"

namespace {

using dayfix::calls;
using dayfix::Day;
using Names = std::vector<std::string>;
using studio = ds::studio_rec;

// The numbers are spelled out in some expectations: the recorded call
// script_role_match_pct(7,1,2,9) carries the 7 of kScreenplay, so changing it means changing that
// text too.
constexpr uint16_t kStudio = 4, kScreenplay = 7, kTargetFilm = 12, kTargetSeries = 3;

// Each test starts with studio 4 rented to station 2, a computer station because the human plays
// 1. The studio holds screenplay 7, whose target is film 12 of two blocks. Tests that need a
// series set bit 1 of the screenplay's flags and point the target at series 3, which has one
// block.
struct Studio : Day {
  void SetUp() override {
    Day::SetUp();
    dg_set_word(ds::current_player, 1);
    // The script neighbours answer fixed numbers so that results can be worked out by hand: two
    // episodes are what make a series with two lists made complete, and 80 percent turns a role of
    // weight 50 into 40 points.
    act("script_episode_count", [](const std::vector<uint16_t>&) { return 2u; });
    act("script_count_scenes", [](const std::vector<uint16_t>&) { return 6u; });
    act("script_role_match_pct", [](const std::vector<uint16_t>&) { return 80u; });
    rent_to(2);
    put(screenplay(kScreenplay), offsetof(ds::screenplay_rec, target), kTargetFilm);
    put(film(kTargetFilm), offsetof(ds::film_rec, blocks), uint8_t(2));
    put(series(kTargetSeries), offsetof(ds::series_rec, blocks), uint8_t(1));
  }
  static uint16_t at(size_t field) { return uint16_t(ds::studios.at(kStudio) + field); }
  // Writes the tenancy straight into the record, without studio_take_over, so that rent, cash and
  // doors stay as they were.
  static void rent_to(uint8_t p) {
    dg_set_byte(at(offsetof(studio, renter)), uint8_t(p));
    dg_set_word(at(offsetof(studio, screenplay)), kScreenplay);
  }
  // Episodes count from 1 and each block takes 35 bytes: episode 1 lies at the start of the block
  // array, episode 3 at 70 bytes from it.
  static uint32_t block(uint16_t sp, int e) {
    return far_plus(screenplay(sp), uint16_t(offsetof(ds::screenplay_rec, block) + 35 * (e - 1)));
  }
  // Keeps only the warnings, in call order, so a test of refusals does not depend on which other
  // neighbours were called.
  static Names warnings() {
    Names v;
    for (const auto& c : strs())
      if (c.rfind("ui_warning", 0) == 0) v.push_back(c);
    return v;
  }
};

TEST_F(Studio, ShoppingListRefusals) {
  struct {
    const char* what;
    uint16_t sp;
    uint8_t flags;
    int8_t made;
    int16_t lists;
    // Puts FIX_AI_WARNING in fix_mask. Since station 2 is not the current player, the list is
    // still refused but the warning goes.
    bool computer_fix;
    uint16_t result;
    Names warnings;
  } rows[] = {
      {"every episode of a series listed", kScreenplay, 1, 2, 0, false, 0, {}},
      {"screenplay 24 with one list", 24, 0, 1, 0, false, 0, {"ui_warning(64)"}},
      {"a sixth list", kScreenplay, 0, 0, 5, false, 0, {"ui_warning(65)"}},
      {"a sixth list of a computer under the fix", kScreenplay, 0, 0, 5, true, 0, {}},
      {"ten lists of a marked film", kScreenplay, 4, 10, 0, false, 0, {"ui_warning(335)"}},
      {"ten lists of a plain film", kScreenplay, 0, 10, 0, false, 0, {}},
      {"a film's first list", kScreenplay, 0, 0, 1, false, 1, {}},
  };
  // Each row sets the mask, the screenplay, its flags and both counters again, because an accepted
  // list raises the counters.
  for (const auto& r : rows) {
    fix_mask = r.computer_fix ? uint64_t(FIX_AI_WARNING) : 0;
    dg_set_word(at(offsetof(studio, screenplay)), r.sp);
    put(screenplay(r.sp), offsetof(ds::screenplay_rec, flags), r.flags);
    dg_set_byte(at(offsetof(studio, lists_made)), uint8_t(r.made));
    dg_set_word(ds::shopping_list_count.at(2), uint16_t(r.lists));
    calls.clear();
    EXPECT_EQ(studio_new_shopping_list(kStudio), r.result) << r.what;
    EXPECT_EQ(warnings(), r.warnings) << r.what;
    // The result doubles as the growth of the station's list count: a refusal at 5 leaves 5, the
    // accepted row goes from 1 to 2.
    EXPECT_EQ(dg_s16(ds::shopping_list_count.at(2)), r.lists + r.result) << r.what;
  }
}

TEST_F(Studio, ShoppingListWritesTheListAndTheDuration) {
  put(screenplay(kScreenplay), offsetof(ds::screenplay_rec, flags), uint8_t(4));
  // Two lists made for the studio and one on the station's list are different counts: the new list
  // is for episode 3 but goes into the station's second place.
  dg_set_byte(at(offsetof(studio, lists_made)), 2);
  dg_set_word(ds::shopping_list_count.at(2), 1);
  // T is read right before the call, so the difference holds the ticks of this one call only.
  const uint64_t t0 = T;
  EXPECT_EQ(studio_new_shopping_list(kStudio), 1);
  EXPECT_EQ(T - t0, 187u);
  // A list entry takes 15 bytes, so with one list there already the new one starts at 15: first
  // the screenplay's word, then the episode's.
  const uint16_t list = uint16_t(ds::shopping_list.at(2) + 15);
  EXPECT_EQ(dg_word(list), kScreenplay);
  EXPECT_EQ(dg_word(uint16_t(list + 2)), 3);
  EXPECT_EQ(far_byte(block(kScreenplay, 3), offsetof(ds::episode_block, duration)), 2);
  EXPECT_EQ(dg_byte(at(offsetof(studio, lists_made))), 3);
  EXPECT_EQ(far_byte(film(kTargetFilm), offsetof(ds::film_rec, flags2)) & 4, 4) << "the marked film";
  // A series target takes the series' blocks.
  put(screenplay(kScreenplay), offsetof(ds::screenplay_rec, flags), uint8_t(1));
  put(screenplay(kScreenplay), offsetof(ds::screenplay_rec, target), kTargetSeries);
  // Back to no lists made, so the next one writes episode 1's block. The expected duration 1 can
  // only come from the series, as the film has 2 blocks.
  dg_set_byte(at(offsetof(studio, lists_made)), 0);
  EXPECT_EQ(studio_new_shopping_list(kStudio), 1);
  EXPECT_EQ(far_byte(block(kScreenplay, 1), offsetof(ds::episode_block, duration)), 1);
}

TEST_F(Studio, ProductionQualityEndHourAndList) {
  struct {
    const char* what;
    uint16_t hour;          // clock hour word: hours since 17 follow
    uint16_t duration;      // hours, 0 reads as 10
    int items;              // bought items of weight 100 at level 100
    int8_t base;
    // In the mixed row the item gives 40 and the role 40, together 80; 80 x 60 / 100 = 48, and 48
    // x 125 / 100 = 60.
    int16_t quality;
    uint16_t end_day, end_hour;
  } rows[] = {
      // one bought item (min(50, 40)) and one role (80% of 50): ((80 x 60) / 100) x 125 / 100
      {"mixed", 22, 6, 0, 60, 60, 8, 15},
      {"duration 0 counts 10", 17, 0, 0, 60, 60, 8, 14},  // 0 + 10 + 16 = 26 -> 14
      // l = 1000, l x 60 wraps at 16 bits: 60000 - 65536 = -5536; / 1000 = -5; x 125 / 100 = -6
      {"16-bit wrap", 18, 1, 10, 60, -6, 7, 18},
  };
  for (const auto& r : rows) {
    dg_set_word(ds::game_day, 7);
    dg_set_word(ds::game_hour, r.hour);
    put(screenplay(kScreenplay), offsetof(ds::screenplay_rec, flags), uint8_t(0));
    put(screenplay(kScreenplay), offsetof(ds::screenplay_rec, duration_hours), r.duration);
    // Production scales the price in place, so it is set again for each row; otherwise the second
    // row would start from the first row's 120000.
    put(film(kTargetFilm), offsetof(ds::film_rec, price), int32_t(200000));
    // The row before left episode 2 and a running production; both go back to the state in which a
    // start is accepted.
    dg_set_byte(at(offsetof(studio, episode)), 1);
    dg_set_byte(at(offsetof(studio, running)), 0);
    const uint32_t blk = block(kScreenplay, 1);
    put(blk, offsetof(ds::episode_block, quality), r.base);
    // A block has ten entries of three bytes, the first at byte 4. A zero first byte empties an
    // entry, which removes what an earlier row put there.
    for (int i = 1; i <= 10; ++i) put(blk, size_t(3 * i + 1), uint8_t(0));
    if (r.items == 0) {
      // Entry 1 is item 16 with weight 50; its third byte, 2, picks the level byte written below,
      // and the level 40 caps the weight. Entry 2 is the role, whose third byte 9 comes back as
      // the last argument of the recorded call.
      put(blk, 4, uint8_t(16)), put(blk, 5, uint8_t(50)), put(blk, 6, uint8_t(2));
      dg_set_byte(uint16_t(ds::studio_item_levels.at(16) + 2), 40);
      put(blk, 7, uint8_t(3)), put(blk, 8, uint8_t(50)), put(blk, 9, uint8_t(9));
    } else {
      dg_set_byte(uint16_t(ds::studio_item_levels.at(17) + 1), 100);
      // Ten entries of weight 100, each at level 100, add up to the 1000 that the wrap row needs.
      for (int i = 1; i <= r.items; ++i) put(blk, size_t(3 * i + 1), uint8_t(17)), put(blk, size_t(3 * i + 2), uint8_t(100)), put(blk, size_t(3 * i + 3), uint8_t(1));
    }
    // Lists: another screenplay's, then this episode's: the second is deleted.
    const uint16_t lists = ds::shopping_list.at(2);
    dg_set_word(lists, 99), dg_set_word(uint16_t(lists + 2), 1);
    dg_set_word(uint16_t(lists + 15), kScreenplay), dg_set_word(uint16_t(lists + 17), 1);
    // The third place lies past the count of 2. Its 55 is a marker that shows the deletion moving
    // the following entry down by 15 bytes.
    dg_set_word(uint16_t(lists + 30), 55);
    dg_set_word(ds::shopping_list_count.at(2), 2);
    calls.clear();
    EXPECT_EQ(studio_start_production(kStudio), 1) << r.what;
    EXPECT_EQ(far_s8(film(kTargetFilm), offsetof(ds::film_rec, quality)), r.quality) << r.what;
    EXPECT_EQ(far_s8(film(kTargetFilm), offsetof(ds::film_rec, topicality)), r.quality) << r.what;
    // The price follows the quality, sign included: 200000 becomes 120000 at quality 60 and -12000
    // at -6.
    EXPECT_EQ(far_s32(film(kTargetFilm), offsetof(ds::film_rec, price)), 200000 * r.quality / 100) << r.what;
    // Hours since 17 plus duration plus 16: the mixed row has 5 + 6 + 16 = 27, which becomes 15 on
    // day 8, while the wrap row's 1 + 1 + 16 = 18 stays on day 7.
    EXPECT_EQ(dg_word(at(offsetof(studio, end_day))), r.end_day) << r.what;
    EXPECT_EQ(dg_word(at(offsetof(studio, end_hour))), r.end_hour) << r.what;
    EXPECT_EQ(dg_byte(at(offsetof(studio, episode))), 2);
    EXPECT_EQ(dg_byte(at(offsetof(studio, running))), 1);
    EXPECT_EQ(dg_word(ds::shopping_list_count.at(2)), 1) << r.what;
    EXPECT_EQ(dg_word(uint16_t(lists + 15)), 55) << "the next list moved down";
    if (r.items == 0) {
      EXPECT_EQ(strs(), (Names{"script_role_match_pct(7,1,2,9)", "clock_hour"})) << r.what;
    }
  }
}

// The film is put in station 2's list for its own genre, 3, with both the place and the count
// filled in. The refusal must leave the studio not running.
TEST_F(Studio, ProductionRefusedForAFilmInTheArchive) {
  put(screenplay(kScreenplay), offsetof(ds::screenplay_rec, flags), uint8_t(4));
  put(film(kTargetFilm), offsetof(ds::film_rec, genre), uint8_t(3));
  dg_set_word(day::library_at(2, 3, 0), kTargetFilm);
  dg_set_byte(day::library_count_at(2, 3), 1);
  dg_set_byte(at(offsetof(studio, episode)), 1);
  EXPECT_EQ(studio_start_production(kStudio), 0);
  EXPECT_EQ(warnings(), Names{"ui_warning(68)"});
  EXPECT_EQ(dg_byte(at(offsetof(studio, running))), 0);
}

// Two take-overs in a row on the same studio. Each raises the rent by half and charges three times
// the new rent: 10000 becomes 15000 and costs 45000, then 15000 becomes 22500 and costs 67500.
TEST_F(Studio, TakeOversRaiseTheRentAndRewriteTheDoors) {
  dg_set_dword(at(offsetof(studio, rent)), 10000);
  dg_set_dword(day::cash_at(1), 50000);
  // Floor 3's door 1 and floor 6's door 4 lead to the studio; door 4 is looked at by take-overs only.
  dg_set_byte(uint16_t(ds::floors.at(3) + offsetof(ds::floor_rec, studio) + 1), uint8_t(kStudio));
  dg_set_byte(uint16_t(ds::floors.at(6) + offsetof(ds::floor_rec, studio) + 4), uint8_t(kStudio));
  dg_set_byte(at(offsetof(studio, after)), 2);
  studio_take_over(kStudio, 1);  // the human: ledger category 8
  EXPECT_EQ(dg_s32(at(offsetof(studio, rent))), 15000);
  EXPECT_EQ(dg_s32(day::cash_at(1)), 50000 - 45000);
  // The ledger holds four-byte amounts, and category 8 is found at index 9.
  EXPECT_EQ(dg_s32(uint16_t(ds::money_ledger + 4 * 9)), 45000);
  EXPECT_EQ(dg_byte(at(offsetof(studio, after))), 2) << "kept without the fix";
  // Each floor field is an array with one byte per door, so the door number is added to the
  // field's offset.
  const auto door = [&](uint16_t n, int k, size_t field) { return dg_byte(uint16_t(ds::floors.at(n) + field + k)); };
  for (auto [n, k] : {std::pair<uint16_t, int>{3, 1}, {6, 4}}) {
    EXPECT_EQ(door(n, k, offsetof(ds::floor_rec, owner)), 1);
    EXPECT_EQ(door(n, k, offsetof(ds::floor_rec, room)), 5);
    EXPECT_EQ(door(n, k, offsetof(ds::floor_rec, sign)), 139);
    EXPECT_EQ(door(n, k, offsetof(ds::floor_rec, label)), 140);
    EXPECT_EQ(door(n, k, offsetof(ds::floor_rec, label_width)), 12);
    EXPECT_EQ(door(n, k, offsetof(ds::floor_rec, label_lines)), 2);
  }
  // A computer player (station 3, the second computer slot, history entry 2): into the negative.
  dg_set_byte(ds::ai_budget_slot.at(1), 2);
  dg_set_dword(day::cash_at(3), 10000);
  fix_mask = FIX_STUDIO_RESERVED;
  calls.clear();
  const uint64_t t0 = T;
  studio_take_over(kStudio, 3);
  // The last two terms are the door walk: 13 floors, and five doors on each.
  EXPECT_EQ(T - t0, 125u + 6 + 13 * 42 + 13 * 5 * 37);
  EXPECT_EQ(dg_s32(at(offsetof(studio, rent))), 22500);
  EXPECT_EQ(dg_s32(day::cash_at(3)), 10000 - 67500);
  EXPECT_EQ(dg_s32(day::budget_account_at(3, 4)), -67500);
  // The 8 is history entry 2 times four bytes, matching the budget slot set above.
  EXPECT_EQ(dg_s32(uint16_t(ds::budget_plan.at(3) + 44 + 8)), -67500);
  EXPECT_EQ(strs(), Names{"ai_avg_studio_budget(3)"});
  EXPECT_EQ(dg_byte(at(offsetof(studio, after))), 0) << "cleared under the fix";
  EXPECT_EQ(dg_byte(at(offsetof(studio, renter))), 3);
  EXPECT_EQ(dg_word(at(offsetof(studio, screenplay))), 0);
}

// While a production runs, both requests only leave a note in the after field: the next renter's
// number, or 0xFF for nobody. The later request replaces the earlier one, and renter and
// screenplay stay.
TEST_F(Studio, RentAndGiveBackWaitForARunningProduction) {
  dg_set_byte(at(offsetof(studio, running)), 1);
  studio_request_rent(3, kStudio, 0);
  EXPECT_EQ(dg_byte(at(offsetof(studio, after))), 3);
  EXPECT_EQ(dg_byte(at(offsetof(studio, renter))), 2);
  studio_give_back(kStudio);
  EXPECT_EQ(dg_byte(at(offsetof(studio, after))), 0xFF);
  EXPECT_EQ(dg_word(at(offsetof(studio, screenplay))), kScreenplay);
}

TEST_F(Studio, ReleaseGivesTheScreenplayBackWithoutRaisingTheCount) {
  dg_set_byte(at(offsetof(studio, episode)), 3);
  // Script entries take five bytes, so a count of 2 puts the returned screenplay at byte 10, the
  // third place.
  dg_set_word(ds::script_list_count.at(2), 2);
  dg_set_byte(uint16_t(ds::floors.at(2) + offsetof(ds::floor_rec, studio) + 0), uint8_t(kStudio));
  dg_set_byte(uint16_t(ds::floors.at(2) + offsetof(ds::floor_rec, label_width) + 0), 12);
  const uint64_t t0 = T;
  studio_give_back(kStudio);
  // The release looks at four doors on each of the 13 floors, one fewer than a take-over.
  EXPECT_EQ(T - t0, 23u + 65 + 13 * 35 + 13 * 4 * 21);
  const uint16_t e = uint16_t(ds::script_list.at(2) + 10);
  EXPECT_EQ(dg_word(e), kScreenplay);
  // This byte equals the 6 that script_count_scenes answers in SetUp; the word after it is the
  // studio's episode, 3.
  EXPECT_EQ(dg_byte(uint16_t(e + 2)), 6);
  EXPECT_EQ(dg_word(uint16_t(e + 3)), 3);
  EXPECT_EQ(dg_word(ds::script_list_count.at(2)), 2);
  EXPECT_EQ(dg_byte(at(offsetof(studio, renter))), 0xFF);
  const uint16_t fl = ds::floors.at(2);
  EXPECT_EQ(dg_byte(uint16_t(fl + offsetof(ds::floor_rec, room))), 54);
  EXPECT_EQ(dg_byte(uint16_t(fl + offsetof(ds::floor_rec, sign))), 137);
  EXPECT_EQ(dg_byte(uint16_t(fl + offsetof(ds::floor_rec, label))), 138);
  EXPECT_EQ(dg_byte(uint16_t(fl + offsetof(ds::floor_rec, label_width))), 12) << "kept";
}

}  // namespace
