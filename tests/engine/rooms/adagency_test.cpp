// The ad agency: offers taken from the piles (or the option's places), refused for a low image,
// contracts of this visit taken back out of the case, put into the case or given back, and the
// contracts signed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/far.h"
#include "game/records.h"
#include "rooms_fixture.h"
#include "rules/option_hooks.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// The routines whose calls are recorded when a click reaches them. The last three are tested here
// as well: from a click they appear as names in the call list, and
// MovesSetDeadlinesGiveBackAndSign calls them directly to see what they do.
constexpr rec::Routine kAdNeighbours[] = {
    {"viewers_to_pct", rt::viewers_to_pct.seg, rt::viewers_to_pct.off},        {"player_image_at_least", rt::player_image_at_least.seg, rt::player_image_at_least.off},
    {"contract_delete", rt::contract_delete.seg, rt::contract_delete.off},       {"ui_draw_bag", rt::ui_draw_bag.seg, rt::ui_draw_bag.off},
    {"ui_draw_ad_offers", rt::ui_draw_ad_offers.seg, rt::ui_draw_ad_offers.off},     {"adagency_refill", rt::adagency_refill.seg, rt::adagency_refill.off},
    {"drag_image_draw", rt::drag_image_draw.seg, rt::drag_image_draw.off},       {"ui_drag_begin", rt::ui_drag_begin.seg, rt::ui_drag_begin.off},
    {"ui_drag_end", rt::ui_drag_end.seg, rt::ui_drag_end.off},           {"ui_warning_str", rt::ui_warning_str.seg, rt::ui_warning_str.off},
    {"ui_warning", rt::ui_warning.seg, rt::ui_warning.off},            {"mem_free", rt::mem_free.seg, rt::mem_free.off},
    {"ad_take_contract", rt::ad_take_contract.seg, rt::ad_take_contract.off},      {"ad_return_offer", rt::ad_return_offer.seg, rt::ad_return_offer.off},
    {"ad_agency_sign_contracts", rt::ad_agency_sign_contracts.seg, rt::ad_agency_sign_contracts.off},
};


// image and pct are the answers of the two rule routines. The actions read them through this at
// the time of the call, so a test may change them between clicks.
struct AdAgency : RoomClicks {
  int image = 50, pct = 30;
  uint16_t saved_offers = 0;
  void SetUp() override {
    RoomClicks::SetUp();
    also(kAdNeighbours);
    // The offer count is a global of the process, so TearDown puts it back. Ten offers are also
    // what the expected times of full searches count on, such as 13 * 10 and 40 * 10.
    saved_offers = g_nadoffers, g_nadoffers = 10;
    // The second argument is the image asked for, compared as a signed word; yes is 0xFFFF, no is
    // 0.
    r.act["player_image_at_least"] = [this](const rec::Call& c) { return image >= int16_t(c.w[1]) ? 0xFFFFu : 0u; };
    r.act["viewers_to_pct"] = [this](const rec::Call&) { return uint32_t(pct); };
    dg_set_far(ds::room_slots.at(1), far_make(0x5000, 0x10));
    dg_set_far(ds::game_texts.at(205), heap_text("not for #s"));
    dg_set_word(ds::current_room, 11), dg_set_word(ds::current_player, 1), dg_set_word(ds::game_day, 7);
    dg_set_dword(uint16_t(ds::transmitter_slot.at(1) + offsetof(ds::transmitter_rec, reach)), 1000);
    // Offer b holds ad 10 + b: class 2, 5 days, no genre rule, advertiser "Ad<b>".
    for (int b = 1; b <= 10; ++b) offer(b, 10 + b, 0);
    dg_set_word(ds::contract_count.at(1), 0);
  }
  void TearDown() override {
    g_nadoffers = saved_offers;
    RoomClicks::TearDown();
  }
  // Writes the offer and its ad together: the offer has the ad's id at 0 and its state at 2, the
  // ad has the name at 0, days at 8, class at 10, genre rule at 12 and holder at 15. Calling it
  // again therefore also clears the genre rule and the holder.
  static void offer(int b, int id, int state) {
    const uint32_t o = rec_ad_offer(uint16_t(b));
    far_set_word(o, 0, uint16_t(id)), far_set_byte(o, 2, uint8_t(state));
    const uint32_t a = rec_ad(uint16_t(id));
    const std::string name = "Ad" + std::to_string(b);
    far_set_far(a, 0, heap_text(name.c_str()));
    far_set_byte(a, 8, 5), far_set_byte(a, 10, 2), far_set_byte(a, 12, 0), far_set_byte(a, 15, 0);
  }
  // Read signed: a taken offer's -100 is stored as 0x9C and would be 156 unsigned.
  static int8_t state(int b) { return far_s8(rec_ad_offer(uint16_t(b)), 2); }
  // Slots are 7 bytes apart and begin with the ad's id; 0 there is an empty slot.
  static void contract(int k, int id) { dg_set_word(uint16_t(ds::contract_slot.at(1) + 7 * k), uint16_t(id)); }
  // Returns the emulated time the click took. The call list is cleared first, so calls() and
  // find() see this click alone.
  uint64_t click(int mode, int hot, int x, int y) {
    dg_set_word(ds::room_mode, uint16_t(mode)), dg_set_word(ds::hotspot_id, uint16_t(hot)), at(x, y);
    r.calls.clear();
    const uint64_t t0 = T;
    room_adagency_click();
    return T - t0;
  }
};

// The per cent comes before the image check because it is the image asked for: with 30 per cent,
// image 30 passes and 29 does not.
const std::vector<std::string> kTake = {"viewers_to_pct",    "player_image_at_least", "ui_drag_begin",
                                        "drag_image_draw",   "ui_draw_ad_offers",     "present_frame"};

TEST_F(AdAgency, OffersAreTakenFromThePilesUnderTheCursor) {
  // Offer 0 means that no pile lies under the point. The pairs 111/112 and 131/132 sit on either
  // side of a pile's left edge.
  const struct {
    int x, y, offer;
  } cases[] = {{112, 80, 1}, {111, 80, 0}, {128, 100, 3}, {131, 70, 3}, {132, 70, 4}, {156, 70, 7},
               {158, 50, 8}, {178, 73, 10}, {200, 50, 0}, {140, 95, 0}};
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.x) + "," + std::to_string(c.y);
    // The pass before left its offer at -100, so all ten are laid out afresh.
    for (int b = 1; b <= 10; ++b) offer(b, 10 + b, 0);
    dg_set_word(ds::drag_ad, 0);
    EXPECT_EQ(click(0, 0, c.x, c.y), 381u) << where;
    EXPECT_EQ(calls(), c.offer ? kTake : std::vector<std::string>{}) << where;
    EXPECT_EQ(dg_word(ds::drag_ad), c.offer ? 10 + c.offer : 0) << where;
    EXPECT_EQ(dg_word(ds::room_mode), c.offer ? 1 : 0) << where;
    if (!c.offer) continue;
    EXPECT_EQ(state(c.offer), -100) << where;
    const rec::Call* d = r.find("ui_drag_begin");
    EXPECT_EQ(std::vector<uint16_t>(d->w, d->w + 7),
              (std::vector<uint16_t>{16, 30, uint16_t(c.x - 4), uint16_t(c.y - 15), 0, 0, 11}))
        << where;
    const rec::Call* v = r.find("viewers_to_pct");
    EXPECT_EQ(v->w[0], 1) << where;
    // The audience is a dword passed low word first; the table counts classes from 0, so class 2
    // is entry 1.
    EXPECT_EQ(uint32_t(v->w[1] | v->w[2] << 16), dg_far(ds::ad_class_min_audience.at(1))) << where;  // class 2
    // The image is picked from the room's far pointer by class: for class 2, 8 * 2 - 6 = 10 bytes
    // past 0x10, offset 0x1A.
    EXPECT_EQ(far_make(r.find("drag_image_draw")->w[1], r.find("drag_image_draw")->w[0]), far_make(0x5000, 0x10 + 8 * 2 - 6));
  }
}

TEST_F(AdAgency, TheOptionsPlacesFindOffersBeyondTen) {
  rules_options_install();
  g_nadoffers = 12;
  // Ad 40 instead of the usual 10 + 12 = 22 shows that the id comes from the offer's record.
  offer(12, 40, 0);
  click(0, 0, 162, 80);  // offer 12 at the right end of the front row
  EXPECT_EQ(dg_word(ds::drag_ad), 40);
  EXPECT_EQ(state(12), -100);
  click(0, 0, 170, 50);  // the piles are not asked: their offer 9 lies here
  EXPECT_TRUE(calls().empty());
}

struct RefuseCase {
  int image, pct, genre, reach;
  bool taken;
  std::vector<std::string> calls;
};

TEST_F(AdAgency, ALowImageOrNoReachRefusesWithTheAdvertisersName) {
  const std::vector<std::string> refused = {"ui_warning_str", "mem_free"};
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // The genre rule's 20 is asked before the per cent: image 19 would pass 10 per cent, yet one
  // image check ends it, while image 20 goes through both. Without reach neither routine is
  // called.
  const RefuseCase cases[] = {
      {30, 30, 0, 1000, true, kTake},
      {29, 30, 0, 1000, false, with({"viewers_to_pct", "player_image_at_least"}, refused)},
      {19, 10, 1, 1000, false, with({"viewers_to_pct", "player_image_at_least"}, refused)},  // a genre rule wants 20
      {20, 10, 1, 1000, true,
       with({"viewers_to_pct", "player_image_at_least", "player_image_at_least"},
            {"ui_drag_begin", "drag_image_draw", "ui_draw_ad_offers", "present_frame"})},
      {90, 10, 0, 0, false, refused},  // no reach: no per cent of it
  };
  for (const RefuseCase& c : cases) {
    const std::string where = std::to_string(c.image) + "/" + std::to_string(c.genre) + "/" + std::to_string(c.reach);
    offer(1, 11, 0);
    // Has to follow offer(), which sets the genre rule back to 0.
    far_set_byte(rec_ad(11), 12, uint8_t(c.genre));
    dg_set_dword(uint16_t(ds::transmitter_slot.at(1) + offsetof(ds::transmitter_rec, reach)), uint32_t(c.reach));
    image = c.image, pct = c.pct;
    click(0, 0, 112, 80);
    EXPECT_EQ(calls(), c.calls) << where;
    EXPECT_EQ(state(1), c.taken ? -100 : 0) << where;
    if (const rec::Call* k = r.find("ui_warning_str")) {
      EXPECT_EQ(far_text(k->w[0], k->w[1]), "not for Ad1") << where;
    }
  }
}

// Giving back looks for the slot's ad among the offers, at 13 a step: ad 13 is the third offer,
// 381 + 39 = 420, and ad 77 is none of them, 381 + 130 = 511. The case shows five slots to a row,
// so slot 6 is 5 + 1.
TEST_F(AdAgency, CaseGivesBackOnlyContractsOfThisVisitAndTheAgentSigns) {
  offer(3, 13, -100);  // taken in this visit
  contract(0, 13), contract(6, 77), dg_set_word(ds::contract_count.at(1), 7);
  // Slot 6: second row, second column.
  EXPECT_EQ(click(0, 0, 238, 70), 381u + 13u * 10);  // not among the offers: all searched
  EXPECT_EQ(calls(), std::vector<std::string>{"ui_warning"});
  EXPECT_EQ(r.find("ui_warning")->w[0], 105);
  EXPECT_EQ(click(0, 0, 230, 40), 381u + 13u * 3);
  EXPECT_EQ(calls(), (std::vector<std::string>{"contract_delete", "ui_drag_begin", "drag_image_draw", "ui_draw_bag",
                                               "present_frame"}));
  EXPECT_EQ(r.find("contract_delete")->w[0], 1);
  EXPECT_EQ(r.find("contract_delete")->w[1], 0);
  EXPECT_EQ(r.find("ui_draw_bag")->w[0], 2);
  EXPECT_EQ(r.find("ui_draw_bag")->w[1], 3);
  EXPECT_EQ(r.find("ui_draw_bag")->ax, 0);
  EXPECT_EQ(dg_word(ds::drag_ad), 13);
  // Mode 2 is a contract lifted out of the case, mode 1 one taken from the desk.
  EXPECT_EQ(dg_word(ds::room_mode), 2);
  // The count still says 7, so it is the zero id that makes the slot empty; such a click does not
  // even warn.
  contract(1, 0);
  click(0, 0, 240, 40);  // an empty slot
  EXPECT_TRUE(calls().empty());
  click(0, 35, 110, 30);
  EXPECT_EQ(calls(), std::vector<std::string>{"ad_agency_sign_contracts"});
}

TEST_F(AdAgency, AContractInHandGoesToTheCaseOrBackToTheDesk) {
  const struct {
    int mode, hot, count;
    // Hotspot 38 is the desk and 33 the case. Nine contracts leave one place, ten leave none, and
    // the agent's hotspot 35 does nothing while a contract is in hand.
    std::vector<std::string> calls;
  } cases[] = {
      {1, 38, 0, {"ad_return_offer"}},
      {2, 38, 0, {"ad_return_offer"}},
      {1, 33, 9, {"ad_take_contract"}},
      {2, 33, 10, {"ui_warning"}},  // the case is full: the drag goes on
      {1, 35, 0, {}},
  };
  for (const auto& c : cases) {
    dg_set_word(ds::contract_count.at(1), uint16_t(c.count));
    EXPECT_EQ(click(c.mode, c.hot, 230, 40), 381u);
    EXPECT_EQ(calls(), c.calls) << c.mode << "/" << c.hot;
    if (const rec::Call* k = r.find("ui_warning")) {
      EXPECT_EQ(k->w[0], 102);
    }
    // The mode stays because the moving routines are recorded here and not run; they are what sets
    // it to 0, as the next test shows.
    EXPECT_EQ(dg_word(ds::room_mode), c.mode);
  }
}

TEST_F(AdAgency, MovesSetDeadlinesGiveBackAndSign) {
  // Taken on day 7 into slot 2: deadline 7 + 5; out again and back on day 9: 9 + 5.
  dg_set_word(ds::contract_count.at(1), 2), dg_set_word(ds::drag_ad, 14), dg_set_word(ds::room_mode, 1);
  r.calls.clear();
  uint64_t t0 = T;
  ad_take_contract();
  EXPECT_EQ(T - t0, 54u);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_drag_end", "ui_draw_bag", "present_frame"}));
  // Two contracts were held, so the new one goes into slot 2, 2 * 7 = 14 bytes in. Its deadline is
  // the word at 5.
  const uint16_t slot2 = uint16_t(ds::contract_slot.at(1) + 14);
  EXPECT_EQ(dg_word(slot2), 14);
  EXPECT_EQ(dg_word(uint16_t(slot2 + 5)), 12);
  EXPECT_EQ(rb(DGROUP_SEG, uint16_t(slot2 + 4)), 0);
  EXPECT_EQ(dg_word(ds::contract_count.at(1)), 3);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  // With the count back at 2 the second take lands in the same slot, and day 14 replaces 12.
  dg_set_word(ds::contract_count.at(1), 2), dg_set_word(ds::game_day, 9);
  ad_take_contract();
  EXPECT_EQ(dg_word(uint16_t(slot2 + 5)), 14);

  // Given back: the offer's state comes back.
  offer(4, 14, -100);
  dg_set_word(ds::room_mode, 1);
  r.calls.clear();
  t0 = T;
  ad_return_offer();
  // drag_ad still holds 14, so the search ends at the fourth offer: 17 + 52 = 69.
  EXPECT_EQ(T - t0, 17u + 13u * 4);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_drag_end", "ui_draw_ad_offers", "present_frame"}));
  EXPECT_EQ(state(4), 0);
  EXPECT_EQ(dg_word(ds::room_mode), 0);

  // Signed: the taken offers' ads get their holder and the offers are cleared.
  offer(2, 12, -100), offer(9, 19, -100);
  r.calls.clear();
  t0 = T;
  ad_agency_sign_contracts();
  // All ten offers are walked whether taken or not: 13 + 400 = 413.
  EXPECT_EQ(T - t0, 13u + 40u * 10);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_draw_bag", "present_frame", "adagency_refill"}));
  EXPECT_EQ(r.find("ui_draw_bag")->w[0], 1);
  for (int b = 1; b <= 10; ++b) {
    const bool signed_ = b == 2 || b == 9;
    // A signed offer's ad id becomes 0 and the ad's holder becomes player 1. The zeroes can be
    // seen here since the refill that follows is recorded and not run.
    EXPECT_EQ(far_word(rec_ad_offer(uint16_t(b))), signed_ ? 0 : 10 + b) << b;
    EXPECT_EQ(far_byte(rec_ad(uint16_t(10 + b)), 15), signed_ ? 1 : 0) << b;
  }
}

}  // namespace
