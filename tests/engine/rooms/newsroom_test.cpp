// The newsroom: subscriptions, the news view with its tabs and paging, cards taken from the inbox
// or a slot, dropped and paid once, swapped; and the card's drag image.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/clock.h"
#include "core/far.h"
#include "rooms_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;
using P = ds::player_rec;

constexpr rec::Routine kNewsNeighbours[] = {
    {"money_check_afford", rt::money_check_afford.seg, rt::money_check_afford.off},      {"ledger_add", rt::ledger_add.seg, rt::ledger_add.off},
    {"player_image_at_least", rt::player_image_at_least.seg, rt::player_image_at_least.off},   {"news_toggle_subscription", rt::news_toggle_subscription.seg, rt::news_toggle_subscription.off},
    {"ui_draw_news_agencies", rt::ui_draw_news_agencies.seg, rt::ui_draw_news_agencies.off},   {"ui_draw_money", rt::ui_draw_money.seg, rt::ui_draw_money.off},
    {"ui_draw_news_slots", rt::ui_draw_news_slots.seg, rt::ui_draw_news_slots.off},      {"news_count_category", rt::news_count_category.seg, rt::news_count_category.off},
    {"ui_draw_news_inbox", rt::ui_draw_news_inbox.seg, rt::ui_draw_news_inbox.off},      {"news_find_category", rt::news_find_category.seg, rt::news_find_category.off},
    {"news_inbox_delete", rt::news_inbox_delete.seg, rt::news_inbox_delete.off},       {"news_text", rt::news_text.seg, rt::news_text.off},
    {"text_draw_to_free", rt::text_draw_to_free.seg, rt::text_draw_to_free.off},       {"news_price", rt::news_price.seg, rt::news_price.off},
    {"ui_drag_begin", rt::ui_drag_begin.seg, rt::ui_drag_begin.off},           {"ui_drag_end", rt::ui_drag_end.seg, rt::ui_drag_end.off},
    {"ui_warning_str", rt::ui_warning_str.seg, rt::ui_warning_str.off},          {"mem_free", rt::mem_free.seg, rt::mem_free.off},
    {"news_draw_card", rt::news_draw_card.seg, rt::news_draw_card.off},
};

// A news item takes 30 bytes. Both helpers address player 1's items; inbox items count from 0,
// while the tests use slots 1 to 3.
uint16_t inbox_item(int w) { return uint16_t(ds::news_inbox.at(1) + 30 * w); }
uint16_t slot_item(int s) { return uint16_t(ds::news_slots.at(1) + 30 * s); }
// Fills the three fields the clicks depend on: the text number in the first word, the category in
// byte 28 and the price class in byte 29. Text 0 stands for an empty slot.
void news(uint16_t at, int text, int category, int cls) {
  dg_set_word(at, uint16_t(text));
  dg_set_byte(uint16_t(at + 28), uint8_t(category));
  dg_set_byte(uint16_t(at + 29), uint8_t(cls));
}

// Player 1 in the own newsroom with 50000 in cash. The hooks read image, can_pay and counts
// through this, so a test can change them between two clicks without setting the hooks again.
struct Newsroom : RoomClicks {
  int image = 50;
  bool can_pay = true;
  std::map<int, int> counts;  // news of each category in the inbox
  void SetUp() override {
    RoomClicks::SetUp();
    also(kNewsNeighbours);
    dg_set_word(ds::current_room, 2), dg_set_word(ds::current_player, 1), dg_set_word(ds::room_owner, 1);
    dg_set_dword(cash_at(), 50000);
    for (int a = 0; a < 4; ++a) dg_set_byte(uint16_t(sub_at(a)), 0);
    // The two answers run opposite ways: the money check returns 0 when the player can pay, the
    // image check returns 0 when the image is too low.
    r.act["money_check_afford"] = [this](const rec::Call&) { return can_pay ? 0u : 0xFFFFu; };
    r.act["player_image_at_least"] = [this](const rec::Call& c) { return image >= int16_t(c.w[1]) ? 0xFFFFu : 0u; };
    // The second argument is the agency's index. The hook really flips the byte, so a second click
    // on the same agency finds it subscribed and takes the cancelling path.
    r.act["news_toggle_subscription"] = [](const rec::Call& c) {
      const uint16_t at = uint16_t(sub_at(c.w[1]));
      dg_set_byte(at, uint8_t(!dg_byte(at)));
      return 0u;
    };
    r.act["news_count_category"] = [this](const rec::Call& c) { return uint32_t(counts[c.w[0]]); };
    // The inbox: items 0..5 of categories 2, 1, 2, 2, 3, 2.
    r.act["news_find_category"] = [](const rec::Call& c) {
      const int cats[] = {2, 1, 2, 2, 3, 2};
      for (int w = int16_t(c.w[1]) + 1; w < 6; ++w)
        if (cats[w] == c.w[0]) return uint32_t(w);
      return 0xFFFFu;
    };
    // The price follows the class: class 0 costs 1000, class 2 costs 3000.
    r.act["news_price"] = [](const rec::Call& c) { return uint32_t(1000 * (c.w[0] + 1)); };
    dg_set_far(ds::game_texts.at(204), heap_text("no #s"));
    dg_set_far(ds::game_texts.at(291), heap_text("Agency2"));
    const int cats[] = {2, 1, 2, 2, 3, 2};
    // Item w has text 100 + w and class w % 3, so item 5 is text 105, category 2, class 2. The
    // categories must stay the same as in the news_find_category hook above.
    for (int w = 0; w < 6; ++w) news(inbox_item(w), 100 + w, cats[w], w % 3);
    for (int s = 1; s <= 3; ++s) news(slot_item(s), 0, 0, 0);
    dg_set_word(ds::news_card_unpaid, 0), dg_set_word(ds::newsroom_warn, 0);
  }
  static uint16_t cash_at() { return uint16_t(ds::player_record.at(1) + offsetof(P, cash)); }
  static uint16_t sub_at(int a) { return uint16_t(ds::player_record.at(1) + offsetof(P, subscription) + a); }
  static int32_t cash() { return dg_s32(cash_at()); }
  // Sets the mode, hotspot and pointer position for one click and returns how far T moved. Mode 0
  // is the agency screen, 1 the news view, 2 a card in hand; mode is set before the click, so
  // tests read room_mode afterwards to see where it led.
  uint64_t click(int mode, int hot, int x = 100, int y = 50) {
    dg_set_word(ds::room_mode, uint16_t(mode)), dg_set_word(ds::hotspot_id, uint16_t(hot)), at(x, y);
    r.calls.clear();
    const uint64_t t0 = T;
    room_newsroom_click();
    return T - t0;
  }
  // Joins the amount from words 1 and 2 of the ledger call, low word first. It gives 0 when
  // nothing was booked, so tests that expect no payment look for the missing call itself.
  int32_t ledgered() const {
    const rec::Call* k = r.find("ledger_add");
    return k ? int32_t(k->w[1] | k->w[2] << 16) : 0;
  }
};

TEST_F(Newsroom, SubscribingPaysAtOnceAndCancellingGivesNothingBack) {
  // Hotspot 64 is agency 2, at 10000 and with an image of at least 10. The money is checked before
  // the image, and only then does the subscription change.
  EXPECT_EQ(click(0, 64), 566u);
  EXPECT_EQ(calls(), (std::vector<std::string>{"money_check_afford", "player_image_at_least", "news_toggle_subscription",
                                               "ledger_add", "ui_draw_news_agencies", "present_frame", "ui_draw_money"}));
  EXPECT_EQ(r.find("player_image_at_least")->w[1], 10);
  EXPECT_EQ(r.find("ledger_add")->w[0], 10);
  EXPECT_EQ(ledgered(), 10000);
  EXPECT_EQ(cash(), 40000);
  EXPECT_EQ(dg_byte(sub_at(2)), 1);
  // Again: cancelled, no image test (0 needed), nothing paid back.
  image = 0;
  click(0, 64);
  EXPECT_EQ(r.find("player_image_at_least")->w[1], 0);
  EXPECT_EQ(r.find("ledger_add"), nullptr);
  EXPECT_EQ(cash(), 40000);
  EXPECT_EQ(dg_byte(sub_at(2)), 0);
  // Too low an image for agency 2: its name in text 204.
  image = 9;
  click(0, 64);
  EXPECT_EQ(calls(), (std::vector<std::string>{"money_check_afford", "player_image_at_least", "ui_warning_str", "mem_free"}));
  const rec::Call* k = r.find("ui_warning_str");
  EXPECT_EQ(far_text(k->w[0], k->w[1]), "no Agency2");
  // Agency 1 costs 1000; a refused payment changes nothing.
  image = 50;
  click(0, 63);
  EXPECT_EQ(ledgered(), 1000);
  // With payment refused the handler ends after its first check, so the image is not even asked
  // for.
  can_pay = false;
  click(0, 65);
  EXPECT_EQ(calls(), std::vector<std::string>{"money_check_afford"});
  EXPECT_EQ(dg_byte(sub_at(3)), 0);
}

TEST_F(Newsroom, TheViewShowsTheFirstCategoryWithNewsInTheOwnRoomOnly) {
  // Categories are counted in order until one has news: 1 and 2 are empty, 3 has four. That makes
  // three counts at 9 each, and the view opens on category 3 with the old scroll of 4 reset to 0.
  counts = {{1, 0}, {2, 0}, {3, 4}};
  dg_set_word(ds::newsroom_category, 1), dg_set_word(ds::newsroom_scroll, 4);
  EXPECT_EQ(click(0, 62), 566u + 9u * 3);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_draw_news_slots", "news_count_category", "news_count_category",
                                               "news_count_category", "ui_draw_news_inbox", "present_frame"}));
  EXPECT_EQ(dg_word(ds::newsroom_category), 3);
  EXPECT_EQ(dg_word(ds::newsroom_scroll), 0);
  EXPECT_EQ(dg_word(ds::room_mode), 1);
  // An empty map answers 0 for every category. T then shows four rounds of 9 instead of three.
  counts = {};
  EXPECT_EQ(click(0, 66), 566u + 9u * 4);  // no news: the category stays
  EXPECT_EQ(dg_word(ds::newsroom_category), 3);
  // A rival's newsroom: only the rival's slots.
  dg_set_word(ds::room_owner, 2);
  EXPECT_EQ(click(0, 66), 566u);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_draw_news_slots", "present_frame"}));
  EXPECT_EQ(r.find("ui_draw_news_slots")->w[0], 2);
  EXPECT_EQ(dg_word(ds::room_mode), 1);
}

TEST_F(Newsroom, TabsAndPaging) {
  // The view shows two news at a time, so with five in category 2 the last top is 3.
  counts = {{1, 1}, {2, 5}, {3, 0}};
  dg_set_word(ds::newsroom_category, 2), dg_set_word(ds::newsroom_scroll, 0);
  const struct {
    int hot, category, top;  // after the click
    // The inbox is redrawn only when the click changed the category or the scroll.
    bool drawn;
  } steps[] = {
      {49, 2, 2, true}, {49, 2, 3, true}, {49, 2, 3, false},  // five news: 0, 2, then the last two
      {63, 1, 3, true},                                       // tab 1 keeps the place
      {63, 1, 3, false},                                      // the shown one
      {65, 1, 3, false},                                      // no news of category 3
      {64, 2, 0, true},                                       // tab 2 starts at the top
      {47, 2, 0, false}, {49, 2, 2, true}, {47, 2, 0, true},
  };
  // The steps build on each other: each starts from the category and scroll the one before left,
  // so their order matters.
  for (const auto& s : steps) {
    click(1, s.hot);
    EXPECT_EQ(dg_word(ds::newsroom_category), s.category) << s.hot;
    EXPECT_EQ(dg_word(ds::newsroom_scroll), s.top) << s.hot;
    EXPECT_EQ(r.find("ui_draw_news_inbox") != nullptr, s.drawn) << s.hot;
  }
  // Paging up also moves by two from an odd top: 3 goes to 1, not to an even position.
  dg_set_word(ds::newsroom_scroll, 3);
  click(1, 47);
  EXPECT_EQ(dg_word(ds::newsroom_scroll), 1);
}

TEST_F(Newsroom, CardsFromTheInboxArePaidOnceAndSwapFreeOfCharge) {
  // Category 2's second row with the top at 2: the fourth news of category 2 (item 5).
  dg_set_word(ds::newsroom_category, 2), dg_set_word(ds::newsroom_scroll, 2);
  EXPECT_EQ(click(1, 68, 50, 80), 566u + 11u * 4);
  EXPECT_EQ(calls(), (std::vector<std::string>{"news_find_category", "news_find_category", "news_find_category",
                                               "news_find_category", "news_inbox_delete", "ui_draw_news_inbox",
                                               "present_frame", "news_draw_card"}));
  EXPECT_EQ(r.find("news_inbox_delete")->w[1], 5);
  const rec::Call* d = r.find("news_draw_card");
  // The card image starts at 12, 75, not at the pointer's 50, 80.
  EXPECT_EQ(std::vector<uint16_t>(d->w, d->w + 4), (std::vector<uint16_t>{ds::news_carried.off, DGROUP_SEG, 12, 75}));
  EXPECT_EQ(dg_word(ds::news_carried.at(0)), 105);
  EXPECT_EQ(dg_word(ds::news_card_unpaid), 1);
  EXPECT_EQ(dg_word(ds::room_mode), 2);
  // Past the last news of the category: nothing.
  dg_set_word(ds::newsroom_scroll, 3);
  click(1, 68, 50, 80);
  EXPECT_EQ(r.find("news_inbox_delete"), nullptr);

  // Dropped into empty slot 2 (place 1): paid by its class (item 5: class 2, 3000).
  news(slot_item(3), 300, 1, 0);
  // An unpaid card is priced and checked before it is put down, and 50000 less 3000 leaves 47000.
  // The unpaid mark is cleared, which is what makes later moves free.
  EXPECT_EQ(click(2, 67, 200, 45), 566u);
  EXPECT_EQ(calls(), (std::vector<std::string>{"news_price", "money_check_afford", "ledger_add", "ui_draw_money",
                                               "ui_drag_end", "ui_draw_news_slots", "ui_draw_news_inbox",
                                               "present_frame"}));
  EXPECT_EQ(ledgered(), 3000);
  EXPECT_EQ(cash(), 47000);
  EXPECT_EQ(dg_word(slot_item(2)), 105);
  EXPECT_EQ(dg_word(ds::room_mode), 1);
  EXPECT_EQ(dg_word(ds::newsroom_warn), 1);
  EXPECT_EQ(dg_word(ds::tooltip_refresh), 1);
  EXPECT_EQ(dg_word(ds::news_card_unpaid), 0);

  // Taken out of slot 2 again and dropped onto filled slot 3: the two swap, nothing is paid.
  click(1, 67, 200, 45);
  EXPECT_EQ(dg_word(slot_item(2)), 0);
  EXPECT_EQ(dg_word(ds::newsroom_warn), 0);
  EXPECT_EQ(dg_word(ds::room_mode), 2);
  // On a filled slot the old card moves into the hand, so the mode stays 2 and a drag image is
  // drawn for text 300, at the slot's place.
  click(2, 67, 200, 80);
  EXPECT_EQ(r.find("ledger_add"), nullptr);
  EXPECT_EQ(dg_word(slot_item(3)), 105);
  EXPECT_EQ(dg_word(ds::news_carried.at(0)), 300);
  EXPECT_EQ(dg_word(ds::room_mode), 2);
  const rec::Call* again = r.find("news_draw_card");
  EXPECT_EQ(again->w[2], 156);
  EXPECT_EQ(again->w[3], 70);
  // An unpaid card the player cannot pay for stays in hand.
  dg_set_word(ds::news_card_unpaid, 1);
  can_pay = false;
  click(2, 67, 200, 10);
  EXPECT_EQ(calls(), (std::vector<std::string>{"news_price", "money_check_afford"}));
  EXPECT_EQ(dg_word(slot_item(1)), 0);
  // Other spots do nothing while a card is in hand.
  click(2, 68, 50, 50);
  EXPECT_TRUE(calls().empty());
}

TEST_F(Newsroom, CardImageCarriesTheTextTheHourTheDayAndThePrice) {
  dg_set_far(ds::game_texts.at(259), heap_text("today")), dg_set_far(ds::game_texts.at(268), heap_text("later"));
  // A new heap string is made for each call because news_draw_card frees the text once the drag
  // image has been begun.
  r.act["news_text"] = [](const rec::Call&) { return heap_text("Big news"); };
  // The address is only a marker: the drawing calls are recorded, and the test checks that it
  // arrives as offset 0x20, then segment 0x6000.
  dg_set_far(ds::drag_image, far_make(0x6000, 0x20));
  dg_set_word(ds::game_day, 4);
  // Each case gives a category, the news day, the expected image kind and the word for the day.
  // The kinds do not follow the category order: 1 gives 22, 2 gives 21, 3 gives 24. Only day 4,
  // equal to game_day, reads as today.
  for (const auto& [category, day, kind, when] :
       {std::tuple{1, 4, 22, "today"}, std::tuple{2, 3, 21, "later"}, std::tuple{3, 4, 24, "today"}}) {
    news(ds::news_carried, 77, category, 1);
    // The hour lies at offset 24 of the item and the day at 26; the hour 21 becomes 21:00 on the
    // card.
    dg_set_word(uint16_t(ds::news_carried + 24), 21), dg_set_word(uint16_t(ds::news_carried + 26), uint16_t(day));
    r.calls.clear();
    news_draw_card(far_make(DGROUP_SEG, ds::news_carried), 12, 75);
    EXPECT_EQ(calls(), (std::vector<std::string>{"news_text", "ui_drag_begin", "mem_free", "news_price", "text_draw_to_free"}));
    EXPECT_EQ(r.find("news_text")->w[2], 77);
    const rec::Call* d = r.find("ui_drag_begin");
    EXPECT_EQ(d->w[6], kind) << category;
    // The first two words are the image size, 144 by 34, followed by the place passed in.
    EXPECT_EQ(std::vector<uint16_t>(d->w, d->w + 4), (std::vector<uint16_t>{144, 34, 12, 75}));
    EXPECT_EQ(far_text(d->w[4], d->w[5]).substr(0, 8), "Big news");
    const rec::Call* t = r.find("text_draw_to_free");
    EXPECT_EQ(std::vector<uint16_t>({t->w[0], t->w[1], t->w[4], t->w[5]}), (std::vector<uint16_t>{2, 17, 0x20, 0x6000}));
    // The line is built from the hour, the day word and the price; class 1 costs 2000 by the hook
    // in SetUp. It is drawn after ui_drag_begin, into the drag image.
    EXPECT_EQ(far_text(t->w[2], t->w[3]), std::string("*** 21:00 ") + when + " ** $ {2000 ***") << category;
  }
}

}  // namespace
