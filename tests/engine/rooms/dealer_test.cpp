// The film dealer: the shelf (first place wins, paid at once, given back at the price of the
// moment), the case (slot c + 5r, the case-corner fix), sales to the dealer and to the auction, and
// the auction board with 10 and 20 lots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/far.h"
#include "core/fixes.h"
#include "game/records.h"
#include "trade_fixture.h"
#include "rules/auction_lots.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// The names are the keys used by r.act, r.find and the expected call lists. They are plain
// strings, so a changed name here is not caught by the compiler but makes those lookups miss.
constexpr rec::Routine kDealerNeighbours[] = {
    {"money_check_afford", rt::money_check_afford.seg, rt::money_check_afford.off},  {"ui_drag_begin", rt::ui_drag_begin.seg, rt::ui_drag_begin.off},
    {"drag_image_draw", rt::drag_image_draw.seg, rt::drag_image_draw.off},     {"ui_draw_dealer_shelf", rt::ui_draw_dealer_shelf.seg, rt::ui_draw_dealer_shelf.off},
    {"movie_price", rt::movie_price.seg, rt::movie_price.off},         {"series_price", rt::series_price.seg, rt::series_price.off},
    {"ledger_add", rt::ledger_add.seg, rt::ledger_add.off},          {"ui_draw_money", rt::ui_draw_money.seg, rt::ui_draw_money.off},
    {"bag_remove", rt::bag_remove.seg, rt::bag_remove.off},          {"ui_draw_bag", rt::ui_draw_bag.seg, rt::ui_draw_bag.off},
    {"player_image_at_least", rt::player_image_at_least.seg, rt::player_image_at_least.off}, {"ui_warning", rt::ui_warning.seg, rt::ui_warning.off},
    {"rtl_snd_room_music_stop", rt::rtl_snd_room_music_stop.seg, rt::rtl_snd_room_music_stop.off}, {"ui_draw_auction_board", rt::ui_draw_auction_board.seg, rt::ui_draw_auction_board.off},
    {"auction_toggle_bid", rt::auction_toggle_bid.seg, rt::auction_toggle_bid.off},  {"ui_drag_end", rt::ui_drag_end.seg, rt::ui_drag_end.off},
    {"mouse_in_rect", rt::mouse_in_rect.seg, rt::mouse_in_rect.off},       {"room_anim_update", rt::room_anim_update.seg, rt::room_anim_update.off},
};


// Answers for the dealer's neighbours come from the members below. The recorded routines read them
// at the moment of the call, so a test can change a price or the image between two clicks.
struct Dealer : TradeRoom {
  bool afford = true;
  int image = 50;
  int32_t film_price = 30000, series_cost = 90000;  // the price of the moment
  uint16_t saved_offers = 0, saved_lots = 0;
  void SetUp() override {
    RoomClicks::SetUp();
    start(kDealerNeighbours);
    // The counts are globals that outlive the fixture, so they are saved before being set to 10
    // and TearDown puts them back.
    saved_offers = g_nfilmoffers, saved_lots = g_nlots;
    g_nfilmoffers = 10, g_nlots = 10;
    auction_pages_clear();
    // The routine answers 0 for "can pay" and 0xFFFF for "can't", the reverse of the usual truth
    // value.
    r.act["money_check_afford"] = [this](const rec::Call&) { return afford ? 0u : 0xFFFFu; };
    r.act["movie_price"] = [this](const rec::Call&) { return uint32_t(film_price); };
    r.act["series_price"] = [this](const rec::Call&) { return uint32_t(series_cost); };
    r.act["player_image_at_least"] = [this](const rec::Call& c) { return image >= int16_t(c.w[1]) ? 1u : 0u; };
    r.act["auction_toggle_bid"] = [](const rec::Call&) { return 1u; };
    // The case's own removal: the later items move down one place.
    r.act["bag_remove"] = [](const rec::Call& c) {
      // Removing slot 1 of {21, 22, 23} leaves 21, 23, 23 with a count of 2: the last word stays
      // behind as a stale one. For a slot past the count nothing is moved, but the count still
      // drops.
      const int n = dg_s16(ds::case_count);
      for (int k = c.w[0]; k + 1 < n; ++k) dg_set_word(ds::case_items.at(k), dg_word(ds::case_items.at(k + 1)));
      dg_set_word(ds::case_count, n - 1);
      return 0u;
    };
    dg_set_far(ds::room_slots.at(1), far_make(0x5000, 0x10));
    dg_set_far(ds::films_ptr, far_make(0x6000, 0)), dg_set_far(ds::series_ptr, far_make(0x6800, 0));
    // Offers and lots count from 1. All 20 lots are emptied although only 10 are in use, because
    // the board test raises the count to 20.
    for (uint16_t i = 1; i <= 10; ++i) offer(i, 0, 0, 0);
    for (uint16_t l = 1; l <= 20; ++l) lot(l, 0);
    dg_set_word(ds::case_count, 0);
    for (int k = 0; k < 10; ++k) dg_set_word(ds::case_items.at(k), 0);
  }
  void TearDown() override {
    g_nfilmoffers = saved_offers, g_nlots = saved_lots;
    auction_pages_clear();
    RoomClicks::TearDown();
  }
  // Writes the id at 0, the price as four bytes at 2 and the state at 7. A state of -100 is stored
  // as 0x9C, so it has to be read back signed, as state() does.
  static void offer(uint16_t i, int id, int32_t price, int state) {
    const uint32_t o = rec_dealer_offer(i);
    far_set_word(o, 0, uint16_t(id)), far_set_far(o, 2, uint32_t(price)), far_set_byte(o, 7, uint8_t(state));
  }
  static int8_t state(uint16_t i) { return far_s8(rec_dealer_offer(i), 7); }
  // Sets only the id, which is what makes a lot free (0) or taken; the other bytes keep what an
  // earlier step left there.
  static void lot(uint16_t l, int id) { far_set_word(rec_lot(l), 0, uint16_t(id)); }
  // Words behind the given items are not cleared, and the case-slot test relies on that gap
  // between the count and the contents.
  static void bag(std::vector<int> items) {
    dg_set_word(ds::case_count, int(items.size()));
    for (size_t k = 0; k < items.size(); ++k) dg_set_word(ds::case_items.at(int(k)), items[k]);
  }
  // Returns the time the click took, which the tests use to count the places examined.
  uint64_t click(int mode, int hot, int x, int y) { return run(room_filmagency_click, 8, mode, hot, x, y); }
  // Pairs of category and signed amount, the amount joined from two words. Income from a return is
  // negative, since the entry takes back an expense.
  std::vector<std::pair<int, int32_t>> ledger() const {
    std::vector<std::pair<int, int32_t>> v;
    for (const rec::Call& c : r.calls)
      if (c.name == "ledger_add") v.push_back({c.w[0], int32_t(dword(c, 1))});
    return v;
  }
};

// The shelf rectangles overlap, so order decides: (95, 80) goes to place 1 while it holds an
// offer, and to place 2 once place 1 is marked -100. The search stops at the first hit, giving 398
// + 36 = 434 for one test and 398 + 360 = 758 when all ten fail.
TEST_F(Dealer, TheFirstShelfPlaceHoldingAnOfferWinsAndIsPaidAtOnce) {
  // (95, 80) lies in places 1 and 2; (100, 70) in 2 and 3.
  const struct {
    int x, y, state1, place;
    int tests;  // places tested
  } cases[] = {{95, 80, 0, 1, 1}, {95, 80, -100, 2, 2}, {100, 70, 0, 2, 2}, {60, 80, 0, 0, 10}};
  for (const auto& c : cases) {
    // The stored prices run from 1000 to 10000, yet the cash check expects 30000: what is charged
    // comes from movie_price, not from the offer's record.
    for (uint16_t i = 1; i <= 10; ++i) offer(i, 10 + i, 1000 * i, 0);
    offer(1, 11, 1000, c.state1);
    // Each successful row spends money, so the cash is set again to keep the rows independent.
    dg_set_dword(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)), 500000);
    dg_set_word(ds::drag_item, 0);
    EXPECT_EQ(click(0, 24, c.x, c.y), 398u + 36u * c.tests) << c.x << "," << c.y;
    if (c.place == 0) {
      EXPECT_EQ(dg_word(ds::room_mode), 0);
      continue;
    }
    // Something taken from the shelf is carried as its id plus 10000: place 2 holds id 12 and
    // gives 10012.
    EXPECT_EQ(dg_word(ds::drag_item), 10010 + c.place);
    EXPECT_EQ(state(uint16_t(c.place)), -100);
    EXPECT_EQ(cash(), 500000 - film_price);
    EXPECT_EQ(ledger(), (std::vector<std::pair<int, int32_t>>{{1, film_price}}));
    EXPECT_EQ(dg_word(ds::room_mode), 1);
    const rec::Call* d = r.find("ui_drag_begin");
    const uint32_t rect = far_make(DGROUP_SEG, ds::dealer_shelf.at(c.place));
    EXPECT_EQ(d->w[2], far_word(rect));
    EXPECT_EQ(d->w[3], far_word(rect, 2));
    EXPECT_EQ(std::vector<uint16_t>({d->w[0], d->w[1], d->w[6]}), (std::vector<uint16_t>{16, 29, 11}));
  }
  // Without enough money the offer must stay on the shelf and nothing is carried.
  afford = false;
  offer(1, 11, 1000, 0);
  click(0, 24, 95, 80);
  EXPECT_EQ(state(1), 0);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
}

// Follows one series from the shelf into the case, out again and back to the shelf, then tries the
// same with an item the dealer never offered.
TEST_F(Dealer, AProgrammeTakenAndCarriedIsGivenBackAtThePriceOfTheMoment) {
  offer(3, 1004, 99000, 0);  // a series
  bag({7});
  click(0, 24, 108, 85);  // place 3 alone
  ASSERT_EQ(dg_word(ds::drag_item), 11004);
  EXPECT_EQ(cash(), 500000 - 90000);
  click(1, 33, 250, 50);  // into the case
  EXPECT_EQ(dg_word(ds::case_count), 2);
  // The case stores the plain id 1004; the 10000 is added again when the item is picked up, as its
  // offer is still marked as taken.
  EXPECT_EQ(dg_word(ds::case_items.at(1)), 1004);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  EXPECT_EQ(state(3), -100);
  click(0, 33, 233, 30);  // column 1, row 0
  EXPECT_EQ(dg_word(ds::drag_item), 11004);
  EXPECT_EQ(dg_word(ds::case_count), 1);
  EXPECT_EQ(dg_word(ds::room_mode), 5);
  // The price drops between purchase and return, so the refund is 80000 and the player ends at
  // 490000, not at the original 500000.
  series_cost = 80000;
  click(5, 24, 108, 85);
  EXPECT_EQ(cash(), 500000 - 90000 + 80000);
  EXPECT_EQ(ledger(), (std::vector<std::pair<int, int32_t>>{{2, -80000}}));
  EXPECT_EQ(state(3), 0);
  EXPECT_EQ(dg_word(ds::room_mode), 0);

  // Slot 0 holds item 7, which matches no offer. It is therefore carried without the 10000, and
  // the shelf refuses it with warning 103 while it stays in hand.
  click(0, 33, 226, 30);  // the one from the archive
  EXPECT_EQ(dg_word(ds::drag_item), 7);
  click(5, 24, 108, 85);
  EXPECT_EQ(warning(), 103);
  EXPECT_EQ(dg_word(ds::room_mode), 5);
  // Ten items fill the case, so the drop is refused and the count must not reach 11.
  bag({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  click(5, 33, 250, 50);
  EXPECT_EQ(warning(), 102);
  EXPECT_EQ(dg_word(ds::case_count), 10);
}

// The slot is (x - 224) / 9 + 5 * ((y - 28) / 30) in whole numbers. (269, 30) gives column 5 of
// row 0, hence slot 5, and (278, 103) gives 6 + 5 * 2 = 16. With the fix, slots at or past the
// three counted items yield nothing, while slot 2 still works.
TEST_F(Dealer, TheCaseSlotIsColumnPlusFiveRowsAndTheFixStopsStaleWords) {
  // Three items, then stale words behind the count.
  const struct {
    int x, y;
    bool fix;
    int picked;
  } cases[] = {{226, 30, false, 21}, {244, 30, false, 23}, {269, 30, false, 28}, {269, 30, true, 0},
               {233, 58, false, 29}, {233, 58, true, 0},   {244, 30, true, 23},  {278, 103, false, 777}, {278, 103, true, 0}};
  for (const auto& c : cases) {
    fix_mask = c.fix ? uint64_t(FIX_CASE_CORNER) : 0;
    bag({21, 22, 23});
    // Slots 3 to 9 get 26 to 32, so a wrongly picked slot can be told from its value: 28 is slot 5
    // and 29 is slot 6.
    for (int k = 3; k < 10; ++k) dg_set_word(ds::case_items.at(k), 23 + k);
    dg_set_word(uint16_t(ds::case_items.off + 2 * 16), 777);  // slot 16 lies past the case
    dg_set_word(ds::drag_item, 0);
    click(0, 33, c.x, c.y);
    EXPECT_EQ(dg_word(ds::drag_item), c.picked) << c.x << "," << c.y << " fix " << c.fix;
    EXPECT_EQ(dg_word(ds::room_mode), c.picked ? 5 : 0) << c.x << "," << c.y;
    if (c.picked) {
      EXPECT_EQ(r.find("bag_remove")->w[0], (c.x - 224) / 9 + 5 * ((c.y - 28) / 30));
    }
  }
}

// With 0x40 in the flags the item goes to the first free lot; without it, or with all lots taken,
// it goes to the dealer. The player is paid at once in both cases.
TEST_F(Dealer, TheCornerSellsToTheDealerOrFillsTheFirstFreeLot) {
  const uint32_t film = rec_film(40), series = rec_series(5);
  const struct {
    int item;
    uint8_t flags;
    bool lots_full;
    int lot, category;
  } cases[] = {{40, 0x20, false, 0, 11}, {1005, 0x20, false, 0, 12}, {40, 0x60, false, 3, 11},
               {1005, 0x60, false, 3, 12}, {40, 0x60, true, 0, 11}};
  for (const auto& c : cases) {
    // Lots 1 and 2 are taken in every row, so a sale to the auction must land in lot 3 unless the
    // row fills them all.
    for (uint16_t l = 1; l <= 10; ++l) lot(l, c.lots_full || l < 3 ? 500 + l : 0);
    far_set_byte(film, 5, 1), far_set_byte(film, 6, c.flags);
    far_set_byte(series, 36, 1), far_set_byte(series, 37, c.flags);
    dg_set_dword(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)), 500000);
    dg_set_word(ds::drag_item, c.item);
    click(5, 35, 30, 30);
    const std::string where = std::to_string(c.item) + "/" + std::to_string(c.flags);
    EXPECT_EQ(cash(), 500000 + (c.item < 1000 ? film_price : series_cost)) << where;
    EXPECT_EQ(ledger().at(0).first, c.category) << where;
    // Items from 1000 up are series. The two record types keep the owner and flag bytes side by
    // side but at different places, 5 and 6 for a film, 36 and 37 for a series.
    const uint32_t rec = c.item < 1000 ? film : series;
    const uint16_t at = c.item < 1000 ? 5 : 36;
    EXPECT_EQ(far_byte(rec, at), 0) << where;
    // Only a sale to the auction clears 0x20, turning 0x60 into 0x40; the dealer leaves the flags
    // as they were.
    EXPECT_EQ(far_byte(rec, uint16_t(at + 1)), c.lot ? c.flags & ~0x20 : c.flags) << where;
    EXPECT_EQ(dg_word(ds::room_mode), 0) << where;
    EXPECT_NE(r.find("ui_drag_end"), nullptr) << where;
    if (!c.lot) continue;
    const uint32_t l = rec_lot(uint16_t(c.lot));
    EXPECT_EQ(far_word(l), c.item) << where;
    EXPECT_EQ(far_s32(l, 2), c.item < 1000 ? film_price : series_cost) << where;
    EXPECT_EQ(far_byte(l, 7), 1) << where;
    EXPECT_EQ(far_byte(l, 6), 0) << where;
  }
  // One taken in this visit goes back to the shelf instead.
  offer(4, 40, 1000, -100);
  // The 10000 marks the item as taken from the shelf in this visit, so the purchase is undone
  // under category 1 instead of a sale being booked under 11.
  dg_set_word(ds::drag_item, 10040);
  click(1, 35, 30, 30);
  EXPECT_EQ(state(4), 0);
  EXPECT_EQ(ledger(), (std::vector<std::pair<int, int32_t>>{{1, -film_price}}));
}

// 9 and 10 lie on the two sides of the image limit. The refusal shows warning 203 and leaves the
// mode at 0.
TEST_F(Dealer, TheCornerOpensTheBoardForAGoodImage) {
  image = 9;
  click(0, 35, 30, 30);
  EXPECT_EQ(warning(), 203);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  image = 10;
  click(0, 35, 30, 30);
  EXPECT_EQ(calls(), (std::vector<std::string>{"mouse_in_rect", "mouse_in_rect", "mouse_in_rect", "mouse_in_rect",
                                               "mouse_in_rect", "mouse_in_rect", "mouse_in_rect", "mouse_in_rect",
                                               "mouse_in_rect", "mouse_in_rect", "player_image_at_least",
                                               "ui_draw_bag", "rtl_snd_room_music_stop", "ui_draw_auction_board",
                                               "present_frame"}));
  EXPECT_EQ(r.find("rtl_snd_room_music_stop")->w[0], 8);
  EXPECT_EQ(dg_word(ds::room_mode), 4);
}

// With 20 lots the places lie further left: x 10 misses at ten lots but hits lot 1 at twenty.
TEST_F(Dealer, BoardPlacesMoveLeftWithMoreThanTenLots) {
  const struct {
    int lots, x, y, bid_lot;
  } cases[] = {{10, 30, 20, 1}, {10, 10, 20, 0}, {20, 10, 20, 1}, {20, 160, 20, 6}, {10, 170, 60, 8}, {20, 130, 60, 3}};
  for (const auto& c : cases) {
    g_nlots = uint16_t(c.lots);
    // Ids 101 to 120 let the redraw's argument be checked: the board is told the lot's item, not
    // its number.
    for (uint16_t l = 1; l <= 20; ++l) lot(l, 100 + l);
    dg_set_word(ds::tooltip_refresh, 0);
    const uint64_t t = click(4, 0, c.x, c.y);
    if (c.lots == 10) {
      // 398 + 132 + 610 = 1140 for a hit and a miss alike, so the board examines all ten lots in
      // either case.
      EXPECT_EQ(t, 398u + 2 * 66 + 10 * 61) << c.x << "," << c.y;
    }
    const rec::Call* b = r.find("auction_toggle_bid");
    EXPECT_EQ(b ? b->w[0] : 0, c.bid_lot) << c.lots << ": " << c.x << "," << c.y;
    if (!c.bid_lot) continue;
    EXPECT_EQ(r.find("ui_draw_auction_board")->w[0], 100 + c.bid_lot);
    EXPECT_EQ(dg_word(ds::tooltip_refresh), 1);
  }
  // Back to ten lots, where (30, 20) is known from the first row to hit lot 1; the absent bid is
  // then due to the empty lot alone.
  g_nlots = 10;
  lot(1, 0);  // an empty lot takes no bid
  click(4, 0, 30, 20);
  EXPECT_EQ(r.find("auction_toggle_bid"), nullptr);
}

// Called directly, the routine sells even with 0x40 set: the choice between auction and dealer is
// made by the corner click before it gets here.
TEST_F(Dealer, SellingToTheDealerPaysThePriceOfTheMoment) {
  const uint32_t film = rec_film(12);
  far_set_byte(film, 5, 1), far_set_byte(film, 6, 0x60);
  dg_set_word(ds::drag_item, 12), dg_set_word(ds::room_mode, 5);
  const uint64_t t0 = T;
  film_sell_to_dealer();
  EXPECT_EQ(T - t0, 53u);
  EXPECT_EQ(cash(), 500000 + film_price);
  EXPECT_EQ(far_byte(film, 5), 0);
  EXPECT_EQ(far_byte(film, 6), 0x60);  // the flags stay
  EXPECT_EQ(dg_word(ds::room_mode), 0);
}

}  // namespace
