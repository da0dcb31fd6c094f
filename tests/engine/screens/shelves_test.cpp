// The offer shelves (saved once, put back, the goods still there drawn over) and the carried case
// (tiles, handle, items of each kind, open, redraw and close).
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "game/records.h"
#include "room_fixture.h"

namespace {

using namespace roomfix;

// The room's banks: slot 0 (0x10 + k), slot 1 (0x20 + k; 24 x 32 for the screenplay pile, whose rows
// show), slot 2 the case tiles (0x30 + k), slot 3 the tapes (0x40 + k, 16 x 8 so neighbours overlap).
constexpr uint16_t kB0 = 0x4800, kB1 = 0x4900, kB2 = 0x4C00, kB3 = 0x4D00;

struct ShelfFix : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    dg_set_far(ds::room_slots.at(0), bank(kB0, 10, 1, 8, 0x10));
    dg_set_far(ds::room_slots.at(1), bank(0x5000, 6, 1, 8, 0x20));
    dg_set_far(ds::room_slots.at(2), bank(kB2, 10, 1, 8, 0x30));
    dg_set_far(ds::room_slots.at(3), bank(kB3, 10, 2, 8, 0x40));
    for (int k = 0; k < 5; ++k) dg_set_dword(ds::room_slots.at(4 + k), 0);
    dg_set_word(ds::current_player, 1);
  }
  // Paints the room area in a new colour: what a shelf puts back shows against it.
  static void repaint(uint8_t c) {
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 320; ++x) wb(kScreen, uint16_t(8 + y * 320 + x), c);
  }
};

using OfferShelves = ShelfFix;

TEST_F(OfferShelves, DealerSavesOnceAndLeavesGaps) {
  cells_on_marked();
  for (int n = 1; n <= 10; ++n) dg_set_word(ds::dealer_offer.at(n), uint16_t(n));
  ui_draw_dealer_shelf(0);
  const uint32_t saved = dg_far(ds::dealer_shelf_bg);
  ASSERT_NE(saved, 0u);
  EXPECT_EQ(rw(seg_of(saved), off_of(saved)) & 0x1FFF, 14) << "112 pixels wide";
  EXPECT_EQ(rw(seg_of(saved), uint16_t(off_of(saved) + 2)), 44);
  EXPECT_EQ(bpx(saved, 10, 3), 0xEE) << "the empty shelf was saved before the tapes";
  EXPECT_EQ(screen(82, 66), 0x41);
  EXPECT_EQ(screen(93, 66), 0x41) << "tape 1, drawn last, covers tape 2";
  EXPECT_EQ(screen(100, 65), 0x42);

  // Offer 3 taken: the shelf is put back and drawn again without it.
  dg_set_byte(uint16_t(ds::dealer_offer.at(3) + offsetof(ds::dealer_offer_rec, days_left)), 0xFF);
  repaint(0x77);
  ui_draw_dealer_shelf(1);
  EXPECT_EQ(dg_far(ds::dealer_shelf_bg), saved) << "no second bitmap";
  EXPECT_EQ(screen(108, 65), 0xEE) << "a gap at place 3: the saved shelf";
  EXPECT_EQ(screen(120, 64), 0x44);
  EXPECT_EQ(screen(82, 66), 0x41);
  EXPECT_EQ(screen(60, 66), 0x77) << "outside the shelf nothing is put back";
  EXPECT_EQ(presents, 0);
  expect_screen_goldens("screens_dealer_shelf");

  // With twelve offers the option takes over: the first drawing saves the wider strip from x 8 and
  // makes the further tapes from the room's bank, and offers 11 and 12 stand left of the ten.
  tape_bank(12);
  for (int n = 11; n <= 12; ++n) dealer_offer(n, uint16_t(n), 3);
  repaint(0x77);
  ui_draw_dealer_shelf(0);
  const uint32_t wide = dg_far(ds::dealer_shelf_bg);
  EXPECT_EQ(rw(seg_of(wide), off_of(wide)) & 0x1FFF, 22) << "176 pixels";
  EXPECT_EQ(rw(seg_of(wide), uint16_t(off_of(wide) + 2)), 54);
  EXPECT_EQ(tapes_state, 1) << "the tapes made on the first drawing";
  const made_tape_pic last = made_tape(2);  // offer 12's, drawn last
  EXPECT_EQ(tape_misses(last, 0, 0, 320, 120, screen), 0);
  // A later drawing puts back the saved strip and the area at (16, 18), and the tapes over them.
  dg_set_far(ds::dealer_area_copy, bitmap(0x5800, 9, 53, 0x55));
  dg_set_far(ds::dealer_shelf_bg, bitmap(0x5A00, 22, 54, 0x66));
  repaint(0x77);
  ui_draw_dealer_shelf(1);
  EXPECT_EQ(screen(8, 59), 0x66);
  EXPECT_EQ(screen(16, 18), 0x55);
  EXPECT_EQ(tape_misses(last, 0, 0, 320, 120, screen), 0);
  const int right = last.x + last.w;  // offer 11's tape shows right of offer 12's
  EXPECT_EQ(tape_misses(made_tape(1), right, 0, 320 - right, 120, screen), 0);
}

TEST_F(OfferShelves, AdFoldersInThreeRowsOrAtTheOptionsPlaces) {
  cells_on_marked();
  for (int i = 1; i <= 10; ++i) dg_set_word(ds::ad_offer.at(i), uint16_t(20 + i));
  dg_set_word(ds::ad_offer.at(5), 0);
  dg_set_byte(uint16_t(ds::ad_offer.at(2) + 2), 0x80);
  ui_draw_ad_offers();
  const uint32_t saved = dg_far(ds::shelf_bg);
  ASSERT_NE(saved, 0u);
  EXPECT_EQ(rw(seg_of(saved), off_of(saved)) & 0x1FFF, 17) << "136 pixels";
  EXPECT_EQ(screen(108, 76), 0x21);
  EXPECT_EQ(screen(116, 76), 0xEE) << "offer 2 taken";
  EXPECT_EQ(screen(124, 76), 0x21);
  EXPECT_EQ(screen(128, 61), 0x21);
  EXPECT_EQ(screen(136, 61), 0xEE) << "offer 5 empty";
  EXPECT_EQ(screen(170, 43), 0x21) << "offer 10";
  expect_screen_goldens("screens_ad_folders");

  dg_set_dword(ds::shelf_bg, 0);
  repaint(0xEE);
  // Twelve offers in force: the option's two rows, offer i at (8i + 60, 66) in the front row.
  offer_counts(12, 10, 10);
  far_set_word(rec_ad_offer(11), 0, 0);
  far_set_word(rec_ad_offer(12), 0, 33), far_set_byte(rec_ad_offer(12), 2, 0);
  ui_draw_ad_offers();
  EXPECT_EQ(rw(seg_of(dg_far(ds::shelf_bg)), off_of(dg_far(ds::shelf_bg))) & 0x1FFF, 18) << "144 pixels from x 64";
  EXPECT_EQ(screen(157, 66), 0x21) << "offer 12";
  EXPECT_EQ(screen(69, 66), 0x21) << "offer 1";
  EXPECT_EQ(screen(77, 66), 0xEE) << "offer 2 taken";
  EXPECT_EQ(screen(149, 66), 0xEE) << "offer 11 empty";
  EXPECT_EQ(screen(108, 76), 0xEE) << "nothing at the game's places";
  EXPECT_EQ(screen(170, 43), 0xEE);
}

TEST_F(OfferShelves, ScreenplayPileShowsItsEdges) {
  dg_set_far(ds::room_slots.at(1), bank(kB1, 6, 3, 32, 0x20));
  cells_on_marked();
  for (int n = 1; n <= 5; ++n) dg_set_word(ds::script_offer.at(n), uint16_t(n));
  dg_set_byte(uint16_t(ds::script_offer.at(2) + 2), 99);
  dg_set_byte(uint16_t(ds::script_offer.at(4) + 2), 0xFF);
  ui_draw_script_offers();
  EXPECT_EQ(screen(92, 35 + 28), 0x21) << "offer 1: 29 rows at (91, 35)";
  EXPECT_EQ(screen(92, 35 + 29), 0xEE);
  EXPECT_EQ(screen(105 + 23, 35 + 26), 0x23) << "offer 3: 27 rows, right of offer 1";
  EXPECT_EQ(screen(119 + 23, 36), 0x25);
  EXPECT_EQ(screen(119 + 23, 35 + 24), 0x25);
  EXPECT_EQ(screen(98 + 23, 35 + 27), 0xEE) << "offer 2 gone: offer 3's 27 rows end above";
  expect_screen_goldens("screens_screenplay_pile");
}

TEST_F(OfferShelves, ArchiveShelfFollowsTheIndex) {
  cells_on_marked();
  dg_set_far(ds::game_texts.at(28), heap_text("DRAMA"));
  dg_set_word(ds::archive_genre_shown, 2);
  const uint16_t list = ds::library_lists.at(1);
  dg_set_word(uint16_t(list + 16), 5), dg_set_word(uint16_t(list + 18), 0xFFFF), dg_set_word(uint16_t(list + 20), 6);
  dg_set_byte(uint16_t(list + 96 + 2), 3);
  ui_draw_library_shelf(1);
  EXPECT_EQ(screen(161, 49), 0x21);
  EXPECT_EQ(screen(170, 49), 0xEE) << "entry 1 draws none";
  EXPECT_EQ(screen(179, 49), 0x21);
  EXPECT_EQ(row_glyphs(164, 240, 84), glyphs("DRAMA"));
  expect_screen_goldens("screens_archive_shelf");
}

using CarriedCase = ShelfFix;

TEST_F(CarriedCase, TilesHandleAndItemsByKind) {
  cells_on_marked();
  dg_set_word(ds::case_count, 7);
  EXPECT_EQ(ui_draw_bag(0, 2, 0x1234), 0x1234);
  EXPECT_GE(dg_word(ds::case_popup_slot), 1);
  const int X0 = 216, Y0 = 24, X1 = 272, Y1 = 96;
  EXPECT_EQ(screen(X0 + 1, Y0), 0x31);
  EXPECT_EQ(screen(X1 + 1, Y0), 0x32);
  EXPECT_EQ(screen(X0 + 1, Y1), 0x33);
  EXPECT_EQ(screen(X1 + 1, Y1), 0x34);
  EXPECT_EQ(screen(X0 + 9, Y0), 0x35);
  EXPECT_EQ(screen(X1 + 1, Y0 + 8), 0x36);
  EXPECT_EQ(screen(X0 + 1, Y0 + 8), 0x37);
  EXPECT_EQ(screen(X0 + 9, Y1), 0x38);
  EXPECT_EQ(screen(240 + 1, Y0), 0x3A) << "the handle over the middle column";
  for (int k = 0; k < 5; ++k) EXPECT_EQ(screen(X0 + 9 + 9 * k, Y0 + 8), 0x21) << k;
  EXPECT_EQ(screen(X0 + 9, Y0 + 38), 0x21);
  EXPECT_EQ(screen(X0 + 18, Y0 + 38), 0x21);
  EXPECT_EQ(screen(X0 + 27, Y0 + 38), 0x39) << "no eighth item; the fill";
  expect_screen_goldens("screens_case");
  EXPECT_EQ(presents, 0);

  ui_draw_bag(1, 2, 0);
  EXPECT_EQ(screen(X0 + 1, Y0), 0xEE) << "the room is back";
  EXPECT_EQ(presents, 1);
  ui_draw_bag(1, 2, 0);
  EXPECT_EQ(presents, 1) << "a second close does nothing";
  EXPECT_EQ(ui_draw_bag(3, 2, 0x55), 0x55);
  EXPECT_EQ(screen(X0 + 1, Y0), 0xEE);
}

TEST_F(CarriedCase, EachKindsItems) {
  dg_set_word(ds::contract_count.at(1), 6);
  dg_set_word(ds::script_list_count.at(1), 2);
  dg_set_word(ds::current_studio, 2);
  dg_set_byte(uint16_t(ds::studios.at(2) + offsetof(ds::studio_rec, renter)), 3);
  dg_set_word(ds::script_list_count.at(3), 3);
  struct Pixel {
    int x, y;
    uint8_t colour;
  };
  struct {
    int kind;
    int present;
    std::vector<Pixel> want;
  } cases[] = {
      {1, 0, {{25, 48, 0x39}}},                             // no programme carried: the empty case
      {3, 0, {{229, 32, 0x22}, {229, 64, 0x22}, {238, 64, 0x39}}},  // contracts, rows of five, 32 apart
      {4, 0, {{27, 65, 0x26}, {36, 65, 0x26}, {45, 65, 0x39}}},     // the player's screenplays
      {5, 0, {{251, 25, 0x12}, {269, 25, 0x12}, {278, 25, 0x39}}},  // the studio renter's
      {6, 103, {{25, 72, 0x43}}},                           // a present bought here: entry 3
      {7, 3, {{25, 72, 0x13}}},                             // in Vizar's room the value itself
  };
  for (const auto& c : cases) {
    bitmap(kScreen, 40, 200, 0xEE);
    dg_set_byte(ds::present_carried.at(1), uint8_t(c.present));
    ui_draw_bag(2, uint16_t(c.kind), 0);
    for (const Pixel& p : c.want) EXPECT_EQ(screen(p.x, p.y), p.colour) << "kind " << c.kind << " at " << p.x << "," << p.y;
  }
}

}  // namespace
