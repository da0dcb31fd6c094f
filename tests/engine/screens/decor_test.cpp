// Room decorations: the paper pile's cap and layouts, the letter, the dealer's pose, the estate
// agent's wealth level, stacks (jittered) and columns, the agency's screenplays.
#include <gtest/gtest.h>

#include <vector>

#include "room_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// The second argument of each random call, in order; its length also counts the jittered items.
std::vector<uint16_t> salts;
// The answer is fixed at 1, so every jittered item lands at a known place.
void random_standin() {
  stub_run<"ww", 16>(+[](uint16_t, uint16_t salt) -> uint16_t {
    salts.push_back(salt);
    return 1;
  });
}

// Pixel bases of the room slots' banks: a pixel less its base is the entry number.
constexpr uint8_t kPic = 0x70, kAgency = 0x90;

struct Decor : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    salts.clear();
    native_plant(rt::random_n.seg, rt::random_n.off, random_standin, 1);
    dg_set_far(ds::room_slots.at(1), big_bank(0x5C00, 4, 1, 2, kPic));
    dg_set_far(ds::room_slots.at(3), big_bank(0x5D00, 24, 1, 2, kAgency));
    dg_set_far(ds::room_slots.at(4), big_bank(0x5E00, 2, 1, 2, kPic));
  }
  // Reads one pixel right of the given left edge, because the entry's corner is transparent.
  static int entry_at(int x, int y, uint8_t base = kBankBase) { return screen(x + 1, y) - base; }
  // A fresh bitmap full of 0xEE: nothing drawn earlier can satisfy a later check, and 0xEE means
  // untouched.
  static void clean() { dg_set_far(ds::screen_bitmap, bitmap(kScreen, 40, 200, 0xEE)); }
};

TEST_F(Decor, PaperPile) {
  dg_set_word(ds::office_paper_pile, 37);
  office_draw_paper_pile();
  // The cap is written back to the word, not just applied while drawing.
  EXPECT_EQ(dg_s16(ds::office_paper_pile), 36) << "capped";
  EXPECT_EQ(entry_at(122, 69), 2);
  EXPECT_EQ(entry_at(176, 54), 7) << "the 31st place";
  clean();
  // The scattered sheets number five fewer than the pile: 7 gives 2, and the capped 36 above gives
  // 31.
  dg_set_word(ds::office_paper_pile, 7);
  office_draw_paper_pile();
  EXPECT_EQ(entry_at(155, 72), 7);
  EXPECT_EQ(entry_at(164, 78), 7);
  EXPECT_EQ(screen(148, 75), 0xEE) << "two scattered sheets only";
  clean();
  dg_set_word(ds::office_paper_pile, 2);
  office_draw_paper_pile();
  EXPECT_EQ(entry_at(161, 77), 3) << "the small pile's first sheet";
  clean();
  dg_set_word(ds::office_paper_pile, 1);
  office_draw_paper_pile();
  EXPECT_EQ(entry_at(122, 69), 2);
  EXPECT_EQ(screen(162, 77), 0xEE);
}

TEST_F(Decor, LetterPoseAndScreenplays) {
  dg_set_word(ds::room_owner, 2), dg_set_word(ds::event_pending.at(2), 41);
  office_draw_letter();
  EXPECT_EQ(entry_at(176, 76), 9);
  EXPECT_EQ(entry_at(196, 88), 10);
  dg_set_word(ds::dealer_pose, 190);
  dealer_draw_pose();
  EXPECT_EQ(entry_at(160, 38, kPic), 1);
  // The entry is 18 plus the index, whatever the positions before it: index 3 gives 21 although
  // indexes 1 and 2 hold 0 and -8.
  const int16_t x[5] = {40, 0, -8, 90, 120};
  for (int i = 0; i < 5; ++i) dg_set_word(ds::agency_script_x.at(i), uint16_t(x[i]));
  scriptagency_draw_scripts();
  EXPECT_EQ(entry_at(40, 100, kAgency), 18);
  EXPECT_EQ(entry_at(90, 100, kAgency), 21);
  EXPECT_EQ(entry_at(120, 100, kAgency), 22);
  EXPECT_EQ(dg_s16(ds::clip_rect.at(4)), 113);
}

TEST_F(Decor, EstateWealth) {
  cells_on_marked();
  dg_set_word(ds::estate_wealth, 10);
  estate_draw_wealth();
  EXPECT_EQ(dg_s16(ds::estate_wealth_level), 3);
  EXPECT_EQ(entry_at(216, 26, kPic), 1) << "level 3's picture";
  // Stacks of 5, 4, 3, 2: fourteen jittered items, salts counted over all rows.
  ASSERT_EQ(salts.size(), 14u);
  // The salts run from 0 to 13 without starting again at each row, so no two items share one.
  EXPECT_EQ(salts.back(), 13);
  EXPECT_EQ(entry_at(198 - 1, 99 - 31), 1) << "row 3's fifth item, one pixel left";
  // Column 0 has six items, its top at 91 - 20.
  EXPECT_EQ(entry_at(173, 71), 3);
  // Row 67 is where a seventh item would start.
  EXPECT_EQ(screen(174, 67), 0xEE);
  expect_screen_goldens("screens_estate_wealth");

  clean();
  // Emptied so that the check below sees only the second drawing's calls.
  salts.clear();
  dg_set_word(ds::estate_wealth, 0);
  estate_draw_wealth();
  EXPECT_EQ(dg_s16(ds::estate_wealth_level), 0);
  EXPECT_TRUE(salts.empty()) << "no stacks";
  EXPECT_EQ(entry_at(221, 28, kPic), 1);
  EXPECT_EQ(screen(174, 91), 0xEE) << "no columns";
}

}  // namespace
