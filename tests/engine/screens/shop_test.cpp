// The production shop's card: the page arrows, the list row stopping at the first empty place, an
// item's variant mark, the cast-fit marks (an option) drawn last over the card; an item's page with
// its variants.
#include <gtest/gtest.h>

#include "core/options.h"
#include "game/records.h"
#include "room_fixture.h"
#include "rules/cast_fit.h"

namespace {

using namespace roomfix;

constexpr uint16_t kScripts = 0x5000;
constexpr uint8_t kCard = 0x40, kItems = 0x70;

struct ShopCard : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    dg_set_far(ds::screenplays_ptr, far_make(kScripts, 0));
    dg_set_far(ds::room_slots.at(1), big_bank(0x5C00, 30, 1, 2, kItems));
    dg_set_far(ds::room_slots.at(2), big_bank(0x5D00, 20, 1, 2, kCard));
    dg_set_far(ds::room_slots.at(3), big_bank(0x5E00, 5, 4, 20, 0x90));
    dg_set_word(ds::current_player, 1), dg_set_word(ds::shop_list, 0);
    dg_set_word(ds::shopping_list.at(1), 3), dg_set_word(uint16_t(ds::shopping_list.at(1) + 2), 1);
  }
  // Item j of the shown list (screenplay 3, episode 1).
  static void item(int j, int kind, int choice) {
    const uint32_t sp = rec_screenplay(3);
    far_set_byte(sp, uint16_t(8 + 1 + 3 * j), uint8_t(kind));
    far_set_byte(sp, uint16_t(8 + 3 + 3 * j), uint8_t(choice));
  }
  static int card_at(int x, int y) { return screen(x + 1, y) - kCard; }
};

TEST_F(ShopCard, ArrowsRowAndMarks) {
  cells_on_marked();
  // Actors page 1 of category 2 with a sixth actor behind it; list from place 2: an item with
  // variant 3, an item not chosen, then an empty place.
  dg_set_word(ds::shop_category, 2), dg_set_word(ds::shop_actor_first, 1), dg_set_word(ds::shop_place_first, 1);
  dg_set_word(uint16_t(ds::actor_pool.at(2) + 12 * 7), 99);
  item(2, 20, 3), item(3, 16, 0), item(4, 0, 0), item(5, 18, 0);
  ui_draw_actor_card();
  EXPECT_EQ(card_at(56, 7), 15) << "previous page";
  EXPECT_EQ(card_at(76, 7), 16) << "next page";
  EXPECT_EQ(card_at(12, 77), 15) << "the list's previous arrow";
  EXPECT_EQ(card_at(12, 94), 16) << "next arrow: place 5 is real, though place 4 is empty";
  EXPECT_EQ(card_at(88 - 20, 78), 11) << "variant 3's mark";
  EXPECT_EQ(screen(88 - 20 + 1, 80), kItems + 5) << "the item's picture";
  EXPECT_EQ(card_at(176 - 20, 80), 8) << "kind 16 not chosen";
  EXPECT_EQ(screen(264 - 20 + 1, 78), 0xEE) << "the row stops at the empty place";
  expect_screen_goldens("screens_shop_card");

  // The first page and a list whose fourth place is empty: no previous arrow, no next arrow.
  dg_set_far(ds::screen_bitmap, bitmap(kScreen, 40, 200, 0xEE));
  dg_set_word(ds::shop_actor_first, 0), dg_set_word(ds::shop_place_first, 0);
  item(1, 17, 0);
  ui_draw_actor_card();
  EXPECT_NE(card_at(56, 7), 15);
  EXPECT_EQ(card_at(12, 94), 14) << "the shelf only";
}

// With the cast-fit option the card's bar area becomes plain card and the fit label and the
// actors' marks stand over it: drawn after everything else on the card. Off, the card is left as
// drawn.
TEST_F(ShopCard, CastFitMarksComeLastOverTheCard) {
  const int saved_opt = cast_fit_opt;
  castfit_reset();
  dg_set_word(ds::shop_category, 2), dg_set_word(ds::shop_actor_first, 0), dg_set_word(ds::shop_place_first, 0);
  dg_set_word(ds::text_language, 1);
  dg_set_word(uint16_t(ds::actor_pool.at(2) + 12 * 1), 7);  // one actor on the page
  item(1, 2, 0), item(2, 0, 0);  // the list's role 2, of the card's category
  far_set_byte(rec_screenplay(3), uint16_t(offsetof(ds::screenplay_rec, role_category) + 1), 2);
  // The bar area as the card leaves it and as plain card: row 65's pixels.
  const auto bar_rows_plain = [] {
    for (int y = 45; y <= 66; ++y)
      for (int x = 53; x <= 313; ++x)
        if (screen(x, y) != screen(x, 65)) return false;
    return true;
  };
  for (int opt : {0, 1}) {
    cast_fit_opt = opt;
    dg_set_far(ds::screen_bitmap, bitmap(kScreen, 40, 200, 0xEE));
    ui_draw_actor_card();
    EXPECT_EQ(bar_rows_plain(), opt == 1) << opt;
    EXPECT_EQ(screen(56, 44) == glyph_colour('F'), opt == 1) << "the label, option " << opt;
    EXPECT_EQ(screen(134, 44) == glyph_colour('-'), opt == 1) << "no fit without requirements, option " << opt;
  }
  cast_fit_opt = saved_opt;
  castfit_reset();
}

// A studio item's page: its three variants' pictures, marks, names and prices (the episode's cost
// multiplier times the variant's price), the card's item mark and the kind's name; the list row
// below with a chosen variant.
TEST_F(ShopCard, ItemPage) {
  cells_on_marked();
  constexpr int kKind = 20;
  dg_set_word(ds::shop_category, kKind), dg_set_word(ds::shop_actor_first, 0), dg_set_word(ds::shop_place_first, 0);
  far_set_byte(rec_screenplay(3), 8 + 2, 2);  // episode 1's cost multiplier
  const int32_t prices[3] = {1000, 2500, 12000};
  for (int u = 1; u <= 3; ++u) dg_set_dword(uint16_t(ds::studio_item_prices + 16 * kKind + 4 * u), uint32_t(prices[u - 1]));
  texts({{237, "CHEAP"}, {238, "FAIR"}, {239, "FINE"}, {192 + kKind, "LAMP"}});
  item(1, kKind, 2), item(2, 0, 0);
  ui_draw_actor_card();
  static constexpr int kMark[3] = {12, 10, 11};
  for (int u = 1; u <= 3; ++u) {
    const int x = 71 * u + 20;
    EXPECT_EQ(card_at(x, 23), kMark[u - 1]) << "variant " << u << "'s mark";
    EXPECT_EQ(screen(x + 1, 25), kItems + kKind - 15) << "variant " << u << "'s picture";
  }
  EXPECT_EQ(card_at(136, 9), 17) << "the item mark";
  EXPECT_NE(card_at(56, 7), 15) << "no actor page arrows";
  EXPECT_EQ(screen(68 + 1, 80), kItems + kKind - 15) << "the chosen item in the list";
  EXPECT_EQ(card_at(68, 78), 10) << "variant 2's mark in the list";
  expect_screen_goldens("screens_shop_item");
}

}  // namespace
