// The transmitter map: satellites rented, taken back and given up; a transmitter built by dragging
// (the price check with and without the fee fix); browsing with its wrap; the sale with the computer
// players' offers, the give-up, and the mended refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/far.h"
#include "core/fixes.h"
#include "trade_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// Each test writes transmitter slots and a few room words into the data segment, sends clicks to
// room_txmap_click, and reads back the slots, the room mode and the recorded calls. The routines
// listed here are recorded, and the fixture answers for some of them from its own fields, so a
// test sets affordability, reach and bids directly. Slots and mode carry over from one click to
// the next within a test, so the order of clicks matters. The two slot searches and the sale
// dialog are also called on their own.
constexpr rec::Routine kTxNeighbours[] = {
    {"money_check_afford", rt::money_check_afford.seg, rt::money_check_afford.off},     {"map_sum_population", rt::map_sum_population.seg, rt::map_sum_population.off},
    {"transmitters_recalc", rt::transmitters_recalc.seg, rt::transmitters_recalc.off},    {"ui_draw_transmitter_map", rt::ui_draw_transmitter_map.seg, rt::ui_draw_transmitter_map.off},
    {"ui_draw_money", rt::ui_draw_money.seg, rt::ui_draw_money.off},          {"ui_transmitter_info", rt::ui_transmitter_info.seg, rt::ui_transmitter_info.off},
    {"ui_warning", rt::ui_warning.seg, rt::ui_warning.off},             {"ui_drag_begin", rt::ui_drag_begin.seg, rt::ui_drag_begin.off},
    {"ui_drag_end", rt::ui_drag_end.seg, rt::ui_drag_end.off},            {"drag_image_draw", rt::drag_image_draw.seg, rt::drag_image_draw.off},
    {"transmitter_new_reach", rt::transmitter_new_reach.seg, rt::transmitter_new_reach.off},  {"transmitter_reach", rt::transmitter_reach.seg, rt::transmitter_reach.off},
    {"round_to", rt::round_to.seg, rt::round_to.off},               {"transmitter_fee_bracket", rt::transmitter_fee_bracket.seg, rt::transmitter_fee_bracket.off},
    {"ai_transmitter_bid", rt::ai_transmitter_bid.seg, rt::ai_transmitter_bid.off},     {"ledger_add", rt::ledger_add.seg, rt::ledger_add.off},
    {"ui_frame", rt::ui_frame.seg, rt::ui_frame.off},               {"ui_band", rt::ui_band.seg, rt::ui_band.off},
    {"text_draw_to", rt::text_draw_to.seg, rt::text_draw_to.off},           {"text_draw_to_free", rt::text_draw_to_free.seg, rt::text_draw_to_free.off},
    {"text_draw_wrap_free", rt::text_draw_wrap_free.seg, rt::text_draw_wrap_free.off},    {"draw_sprite_to", rt::draw_sprite_to.seg, rt::draw_sprite_to.off},
};


// The answers registered in SetUp read these fields at the time of the call, so a test may change
// one between two clicks without registering anything again. bids is indexed by the first word
// passed to ai_transmitter_bid, 0 or 1, and -1 stands for no offer.
struct TxMap : TradeRoom {
  bool afford = true;
  int32_t new_reach = 3000, potential = 90000, bids[2] = {70000, -1};
  std::vector<int32_t> checked;  // the prices asked of money_check_afford
  void SetUp() override {
    RoomClicks::SetUp();
    start(kTxNeighbours);
    // Zero means the price can be paid and 0xFFFF that it cannot. The price is noted before the
    // answer, so a refused purchase still shows in checked.
    r.act["money_check_afford"] = [this](const rec::Call& c) {
      checked.push_back(int32_t(dword(c, 1)));
      return afford ? 0u : 0xFFFFu;
    };
    // The answer depends on the first word alone, which makes the halves tell apart: the west half
    // starts at 0 and gives 1000, the east half starts at 84 and would give 1084.
    r.act["map_sum_population"] = [](const rec::Call& c) { return uint32_t(1000 + c.w[0]); };
    r.act["transmitter_new_reach"] = [this](const rec::Call&) { return uint32_t(new_reach); };
    r.act["transmitter_reach"] = [this](const rec::Call&) { return uint32_t(potential); };
    // Rounds to the nearest thousand whatever step the caller passes: 184800 + 500 is 185300,
    // which the integer division brings to 185000.
    r.act["round_to"] = [](const rec::Call& c) { return (dword(c, 0) + 500) / 1000 * 1000; };
    // Picks the first step strictly above the value, so exactly 50000 already gives 100000, and
    // whatever reaches 250000 gives 500000.
    r.act["transmitter_fee_bracket"] = [](const rec::Call& c) {
      const int32_t v = int32_t(dword(c, 0));
      for (int32_t step : {50000, 100000, 250000}) if (step > v) return uint32_t(step);
      return 500000u;
    };
    r.act["ai_transmitter_bid"] = [this](const rec::Call& c) { return uint32_t(bids[c.w[0]]); };
    r.act["popup_open"] = [](const rec::Call&) { return 7u; };
    // With every slot of the three stations emptied and nobody out of play, only the slots a test
    // fills count as in use.
    for (int p = 1; p <= 3; ++p) {
      dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), 0);
      for (int s = 0; s <= 32; ++s) slot(p, s, 0, 0);
    }
    // Ties the offer indexes to stations: offer 0 comes from station 2 and offer 1 from station 3.
    // The sale tests rely on this when they look for the buyer's slot and name.
    dg_set_byte(ds::computer_stations.at(0), 2), dg_set_byte(ds::computer_stations.at(1), 3);
    dg_set_far(ds::room_slots.at(1), far_make(0x5000, 0x10));
    dg_set_word(ds::tx_shown, 1), dg_set_word(ds::tx_selected, 0), dg_set_word(ds::tooltip_refresh, 0);
    for (uint16_t n : {368, 369, 370, 371, 372}) dg_set_far(ds::game_texts.at(n), heap_text("t"));
    dg_set_far(uint16_t(ds::player_record.at(2)), heap_text("Two"));
    dg_set_far(uint16_t(ds::player_record.at(3)), heap_text("Three"));
    dg_set_far(uint16_t(ds::player_record.at(2) + offsetof(ds::player_rec, second_name)), heap_text("Wave Two"));
    dg_set_far(uint16_t(ds::player_record.at(3) + offsetof(ds::player_rec, second_name)), heap_text("Station Three"));
  }
  // A slot takes 14 bytes: the price at 0, the reach at 4, the two position words at 8 and 10, and
  // the status at 12. Numbers 1 to 32 index straight from the station's base, with no subtraction
  // of one.
  static uint16_t at_slot(int p, int s) { return uint16_t(ds::transmitter_slot.at(p) + 14 * s); }
  // A reach of 0 marks a free slot. With a reach, status 0 is a transmitter already held, 1 one
  // acquired in this visit, and 2 one given up. The position words are left as they were, so a
  // test that needs them sets them itself.
  static void slot(int p, int s, int32_t reach, int status, int32_t price = 0) {
    dg_set_dword(uint16_t(at_slot(p, s) + 4), uint32_t(reach));
    dg_set_dword(at_slot(p, s), uint32_t(price));
    dg_set_word(uint16_t(at_slot(p, s) + 12), status);
  }
  static int32_t reach(int p, int s) { return dg_s32(uint16_t(at_slot(p, s) + 4)); }
  static int32_t price(int p, int s) { return dg_s32(at_slot(p, s)); }
  static int status(int p, int s) { return dg_s16(uint16_t(at_slot(p, s) + 12)); }
  // Both the asked prices and the recorded calls are cleared first, so the checks after a click
  // see that click alone.
  uint64_t click(int mode, int hot, int x = 100, int y = 50) {
    checked.clear();
    return run(room_txmap_click, 25, mode, hot, x, y);
  }
};

// A click on a satellite toggles it according to its slot. An empty slot is rented if the price
// can be paid, status 1 is wiped, status 0 becomes 2 with its reach kept, and status 2 returns to
// 0. Because the reach survives giving up, keeping the satellite after all needs no new count of
// people.
TEST_F(TxMap, SatellitesAreRentedTakenBackGivenUpAndKept) {
  const struct {
    int32_t reach;
    int status;
    bool afford, other;  // another transmitter in use
    int32_t reach_after;
    int status_after, warning;
  } cases[] = {
      {0, 0, true, false, 1000, 1, 0},           // rented: the west half's people
      {0, 0, false, false, 0, 0, 0},             // cannot pay the stored price
      {5000, 1, true, true, 0, 0, 0},            // the rental taken back
      {5000, 0, true, true, 5000, 2, 0},         // given up
      {5000, 2, false, true, 5000, 0, 0},        // kept: no money asked
      {5000, 0, true, false, 5000, 0, 99},       // the only transmitter stays
  };
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.reach) + "/" + std::to_string(c.status) + "/" + std::to_string(c.afford);
    slot(1, 1, c.reach, c.status, 40000);
    slot(1, 5, c.other ? 800 : 0, 0);
    afford = c.afford;
    // Station 3 is a marker: a click that changes something switches the map back to station 1,
    // while a refused one leaves the 3 standing.
    dg_set_word(ds::tx_shown, 3);
    click(0, 1);
    EXPECT_EQ(reach(1, 1), c.reach_after) << where;
    EXPECT_EQ(status(1, 1), c.status_after) << where;
    EXPECT_EQ(warning(), c.warning) << where;
    EXPECT_EQ(checked, c.reach == 0 ? std::vector<int32_t>{40000} : std::vector<int32_t>{}) << where;
    // Only renting depends on money, so a case with a reach counts as changed even when afford is
    // false, as the one with status 2 shows.
    const bool changed = c.warning == 0 && (c.afford || c.reach != 0);
    EXPECT_EQ(dg_word(ds::tx_shown), changed ? 1 : 3) << where;
    if (changed) {
      EXPECT_NE(r.find("ui_draw_money"), nullptr) << where;
      EXPECT_EQ(r.find("transmitters_recalc")->w[0], 1) << where;
    }
  }
  slot(1, 2, 0, 0);
  click(0, 2);  // the east half
  EXPECT_EQ(r.find("map_sum_population")->w[0], 84);
  EXPECT_EQ(r.find("map_sum_population")->w[2], 167);
}

TEST_F(TxMap, BuildingStartsADragOrWarnsWhenEveryPlaceIsTaken) {
  // Slots 1 and 2 stay empty here and building is still refused, so the search for a place covers
  // 3 to 32 only. Its 30 steps cost 30 * 17 = 510 on top of 620; with slot 7 free it stops after
  // five, at 620 + 85 = 705.
  for (int s = 3; s <= 32; ++s) slot(1, s, 10, 0);
  EXPECT_EQ(click(0, 22), 620u + 30 * 17);
  EXPECT_EQ(warning(), 98);
  EXPECT_EQ(r.find("ui_drag_begin"), nullptr);
  EXPECT_EQ(dg_word(ds::room_mode), 0);

  slot(1, 7, 0, 0);
  dg_set_word(ds::tx_shown, 2);
  EXPECT_EQ(click(0, 22, 120, 60), 620u + 5 * 17);
  const rec::Call* d = r.find("ui_drag_begin");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(d->w, d->w + 7), (std::vector<uint16_t>{16, 16, 120, 60, 0, 0, 11}));
  // Entry k of the bank lies 8 * k - 6 bytes past its start, so entry 3 for station 1 is 18 bytes
  // beyond offset 0x10.
  EXPECT_EQ(dword(*r.find("drag_image_draw"), 0), far_make(0x5000, 0x10 + 8 * 3 - 6));  // entry station + 2
  EXPECT_EQ(dg_word(ds::tx_shown), 1);
  EXPECT_EQ(r.find("transmitters_recalc")->w[0], 1);
  EXPECT_EQ(dg_word(ds::room_mode), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dg_word(ds::cursor_bounds.at(i)), (std::vector<int>{48, 4, 200, 97}[i]));
}

TEST_F(TxMap, APlacedSiteIsCheckedAtTheNewViewersOrAtTheFeeStep) {
  // New viewers worth 3000 x 61.6 = 184800 round to 185000; the site's potential 90000 x 61.6
  // falls into the 500000 step, which is what the night charges either way.
  const struct {
    bool fix;
    int32_t new_reach, check;
    bool placed;
  } cases[] = {{false, 3000, 185000, true}, {true, 3000, 500000, true}, {false, 0, 0, false}};
  for (const auto& c : cases) {
    fix_mask = c.fix ? uint64_t(FIX_TX_PRICE) : 0;
    new_reach = c.new_reach;
    // With slot 3 taken, the new site must land in slot 4, which is emptied again for each case.
    slot(1, 3, 10, 0), slot(1, 4, 0, 0);
    click(1, 3, 100, 50);
    EXPECT_EQ(checked, c.placed ? std::vector<int32_t>{c.check} : std::vector<int32_t>{}) << c.fix;
    EXPECT_EQ(reach(1, 4), c.placed ? 3000 : 0) << c.fix;
    if (!c.placed) continue;
    // The stored price is the fee step even where only 185000 was asked of the money check; the
    // two amounts agree only with the fix on.
    EXPECT_EQ(price(1, 4), 500000);
    EXPECT_EQ(status(1, 4), 1);
    // The position is the cursor less the left and top bounds of the drag: 100 - 48 = 52 and 50 -
    // 4 = 46.
    EXPECT_EQ(dg_word(uint16_t(at_slot(1, 4) + 8)), 52);
    EXPECT_EQ(dg_word(uint16_t(at_slot(1, 4) + 10)), 46);
    EXPECT_EQ(dg_word(ds::room_mode), 0);
    EXPECT_NE(r.find("ui_drag_end"), nullptr);
  }
  afford = false, new_reach = 3000;
  click(1, 3);
  EXPECT_EQ(reach(1, 4), 0);
  EXPECT_EQ(dg_word(ds::room_mode), 1);  // the drag goes on
  click(1, 7);
  EXPECT_TRUE(calls().empty());
}

// The search examines its starting slot too, so a caller that wants the neighbour passes the
// number one further. From 2 upward it looks at 2 to 9, eight slots, passing 5 because of its
// status 2, and takes 13 + 31 * 8 = 261. A start outside 1 to 32 wraps before the first look, so
// 33 finds slot 1 in one step.
TEST_F(TxMap, TheSlotSearchesSkipSalesWrapAndAnswerZeroWithoutOne) {
  slot(1, 1, 100, 0), slot(1, 5, 100, 2), slot(1, 9, 100, 1), slot(1, 32, 100, 0);
  const struct {
    bool next;
    int from, found, examined;
  } cases[] = {{true, 2, 9, 8},  {true, 10, 32, 23}, {true, 33, 1, 1},  {true, 40, 1, 1},
               {false, 8, 1, 8}, {false, 0, 32, 1},  {false, 31, 9, 23}, {false, 5, 1, 5}};
  for (const auto& c : cases) {
    const uint64_t t0 = T;
    EXPECT_EQ(c.next ? tx_next_slot(uint16_t(c.from)) : tx_prev_slot(uint16_t(c.from)), c.found) << c.from;
    EXPECT_EQ(T - t0, 13u + 31u * c.examined) << c.from;
  }
  // Slot 5 keeps its reach of 100 but has status 2, so it does not count and both searches go full
  // circle to 0.
  for (int s : {1, 9, 32}) slot(1, s, 0, 0);
  EXPECT_EQ(tx_next_slot(3), 0);
  EXPECT_EQ(tx_prev_slot(3), 0);
}

TEST_F(TxMap, BrowsingSelectsTheFirstInUseAndSteps) {
  // Slot 1 has a reach but is given up, so browsing must pass it in both directions: the first
  // selection examines 1 to 4, and each wrap later crosses it again.
  slot(1, 1, 100, 2), slot(1, 4, 100, 0), slot(1, 30, 100, 0);
  dg_set_word(ds::tx_shown, 3);
  EXPECT_EQ(click(0, 17), 620u + 4 * 29);
  EXPECT_EQ(dg_word(ds::tx_selected), 4);
  EXPECT_EQ(dg_word(ds::room_mode), 3);
  EXPECT_EQ(dg_word(ds::tx_shown), 1);
  EXPECT_EQ(r.find("ui_draw_transmitter_map")->w[0], 4);
  click(3, 18);
  EXPECT_EQ(dg_word(ds::tx_selected), 30);  // back past 1 to 32
  click(3, 19);
  EXPECT_EQ(dg_word(ds::tx_selected), 4);  // on past 32 to 1
  EXPECT_EQ(dg_word(ds::tooltip_refresh), 1);
  EXPECT_EQ(r.find("ui_draw_transmitter_map")->w[0], 4);
}

TEST_F(TxMap, SellingRefusesTheOnlyOneTakesBackTodaysAndAsksForOffers) {
  slot(1, 6, 100, 0, 50000);
  dg_set_word(ds::tx_selected, 6);
  click(3, 20);
  EXPECT_EQ(warning(), 99);
  EXPECT_EQ(dg_word(ds::room_mode), 3);
  slot(1, 6, 0, 0);  // no slot in use at all
  click(3, 20);
  EXPECT_EQ(warning(), 99);
  slot(1, 6, 100, 0, 50000);
  dg_set_word(ds::tx_selected, 8);

  // Status 1 makes this a purchase of the same visit: the slot is wiped at once without asking for
  // bids, the cash is not touched, and the selection moves to slot 6, the one still in use.
  slot(1, 8, 300, 1, 50000);
  click(3, 20);
  EXPECT_EQ(reach(1, 8), 0);
  EXPECT_EQ(status(1, 8), 0);
  EXPECT_EQ(dg_word(ds::tx_selected), 6);
  EXPECT_EQ(r.find("ai_transmitter_bid"), nullptr);
  EXPECT_EQ(cash(), 500000);

  slot(1, 8, 300, 0, 50000);
  dg_set_word(uint16_t(at_slot(1, 8) + 8), 30), dg_set_word(uint16_t(at_slot(1, 8) + 10), 40);
  dg_set_word(ds::tx_selected, 8);
  click(3, 20);
  const rec::Call* b = r.find("ai_transmitter_bid", 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(b->w, b->w + 3), (std::vector<uint16_t>{1, 30, 40}));
  EXPECT_EQ(dg_s32(ds::tx_offers.at(0)), 70000);
  EXPECT_EQ(dg_s32(ds::tx_offers.at(1)), -1);
  EXPECT_EQ(dg_word(ds::tx_sale_popup), 7);
  EXPECT_EQ(dg_word(ds::room_mode), 4);
}

TEST_F(TxMap, AnAcceptedOfferPaysAndMovesTheTransmitter) {
  slot(1, 6, 100, 0), slot(1, 8, 300, 0, 50000);
  dg_set_word(uint16_t(at_slot(1, 8) + 8), 30);
  // The buyer's slots 3 and 4 are taken, so the transmitter must arrive in slot 5. When the buyer
  // is full from 3 to 32 the sale fails and neither cash nor slot changes, although its slots 1
  // and 2 are free.
  for (int s = 3; s <= 32; ++s) slot(2, s, s == 3 || s == 4 ? 5 : 0, 0);
  const struct {
    int32_t offer;
    bool buyer_full, sold;
  } cases[] = {{70000, false, true}, {0, false, false}, {-1, false, false}, {70000, true, false}};
  for (const auto& c : cases) {
    slot(1, 8, 300, 0, 50000);
    slot(2, 5, 0, 0);
    if (c.buyer_full)
      for (int s = 5; s <= 32; ++s) slot(2, s, 5, 0);
    dg_set_word(ds::tx_selected, 8), dg_set_word(ds::tx_sale_popup, 7);
    dg_set_dword(ds::tx_offers.at(0), uint32_t(c.offer)), dg_set_dword(ds::tx_offers.at(1), uint32_t(-1));
    dg_set_dword(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)), 500000);
    click(4, 4);
    EXPECT_EQ(cash(), c.sold ? 570000 : 500000) << c.offer;
    EXPECT_EQ(reach(1, 8), c.sold ? 0 : 300) << c.offer;
    // A sold slot has no reach left but carries status 2, unlike one bought and taken back in the
    // same visit, which ends with status 0.
    EXPECT_EQ(status(1, 8), c.sold ? 2 : 0) << c.offer;
    EXPECT_EQ(dg_word(ds::room_mode), c.sold ? 3 : 4) << c.offer;
    if (!c.sold) continue;
    EXPECT_EQ(reach(2, 5), 300);
    EXPECT_EQ(price(2, 5), 50000);
    EXPECT_EQ(dg_word(uint16_t(at_slot(2, 5) + 8)), 30);
    const rec::Call* l = r.find("ledger_add");
    EXPECT_EQ(l->w[0], 13);
    EXPECT_EQ(dword(*l, 1), 70000u);
    EXPECT_EQ(dg_word(ds::tx_selected), 6);
    EXPECT_EQ(r.find("popup_close")->w[0], 7);
    for (int s = 5; s <= 32; ++s) slot(2, s, 0, 0);
  }
  click(4, 5);  // no offer from the second
  EXPECT_EQ(dg_word(ds::room_mode), 4);
}

TEST_F(TxMap, GivingUpCostsNothingAndReturnsToBrowsing) {
  slot(1, 6, 100, 0), slot(1, 8, 300, 0, 50000);
  dg_set_word(ds::tx_selected, 8);
  click(4, 21);
  // The reach goes to 0 here, whereas a satellite given up keeps its reach and can be taken up
  // again.
  EXPECT_EQ(reach(1, 8), 0);
  EXPECT_EQ(status(1, 8), 2);
  EXPECT_EQ(cash(), 500000);
  EXPECT_EQ(r.find("ledger_add"), nullptr);
  EXPECT_EQ(dg_word(ds::tx_selected), 6);
  EXPECT_EQ(dg_word(ds::room_mode), 3);
  EXPECT_EQ(dg_word(ds::tooltip_refresh), 1);
}

// An offer of 0 still gives its buyer a line but no amount, while -1 drops the line altogether. So
// 70000 and 0 draw two names and one amount, and -1 and 9000 draw one of each.
TEST_F(TxMap, TheSaleDialogDrawsEachOfferLineAndOnlyAmountsAboveZero) {
  slot(1, 8, 300, 0, 50000);
  dg_set_word(ds::tx_selected, 8);
  // Each buyer goes by its station's name, not its manager's.
  const struct {
    int32_t a, b;
    std::vector<std::string> buyers;
    int amounts;
  } cases[] = {{70000, 0, {"Wave Two", "Station Three"}, 1}, {-1, -1, {}, 0}, {-1, 9000, {"Station Three"}, 1}};
  for (const auto& c : cases) {
    dg_set_dword(ds::tx_offers.at(0), uint32_t(c.a)), dg_set_dword(ds::tx_offers.at(1), uint32_t(c.b));
    r.calls.clear();
    transmitter_sale_dialog(2, far_make(DGROUP_SEG, ds::tx_offers.off));
    EXPECT_EQ(r.find("popup_open"), nullptr);
    std::vector<std::string> buyers;
    int amounts = 0;
    for (const rec::Call& k : r.calls) {
      if (k.name == "text_draw_to" && k.w[0] == 90 && (k.w[1] == 45 || k.w[1] == 56))
        buyers.push_back(far_text(k.w[2], k.w[3]));
      amounts += k.name == "text_draw_to_free";
    }
    EXPECT_EQ(buyers, c.buyers) << c.a << "," << c.b;
    EXPECT_EQ(amounts, c.amounts) << c.a << "," << c.b;
  }
  r.calls.clear();
  // An unknown action does nothing, and closing needs no offers, so both are called with a null
  // pointer.
  transmitter_sale_dialog(5, 0);
  EXPECT_TRUE(calls().empty());
  const uint64_t t0 = T;
  transmitter_sale_dialog(1, 0);
  EXPECT_EQ(T - t0, 150u);
  EXPECT_EQ(calls(), std::vector<std::string>{"popup_close"});
}

TEST_F(TxMap, OtherStationsAreShownUnlessOutOfPlay) {
  click(0, 5);
  EXPECT_EQ(dg_word(ds::tx_shown), 2);
  EXPECT_EQ(r.find("transmitters_recalc")->w[0], 2);
  dg_set_byte(uint16_t(ds::player_record.at(3) + offsetof(ds::player_rec, out_of_play)), 1);
  click(0, 9);
  EXPECT_TRUE(calls().empty());
  click(0, 8);
  EXPECT_EQ(dg_word(ds::room_mode), 2);
  // The second word tells opening (0) from closing (1). While the info is open in mode 2, another
  // hotspot such as 3 is ignored and only 8 closes it.
  EXPECT_EQ(r.find("ui_transmitter_info")->w[1], 0);
  click(2, 3);
  EXPECT_TRUE(calls().empty());
  click(2, 8);
  EXPECT_EQ(r.find("ui_transmitter_info")->w[1], 1);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
}

}  // namespace
