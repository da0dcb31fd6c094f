// The supermarket and Vizar: a present bought, put into the case, taken out and given back (for
// its price only in the visit it was bought), the menu's way to the production shop, Vizar's
// greeting and master key, gifts (7/10 decay, present 2, the image cap) and the tenth present.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/far.h"
#include "rooms_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// The neighbours of both rooms stand in one table, because a present is carried from the
// supermarket to Vizar and one fixture serves both.
constexpr rec::Routine kPresentNeighbours[] = {
    {"ui_supermarket_menu", rt::ui_supermarket_menu.seg, rt::ui_supermarket_menu.off}, {"ui_gift_catalog", rt::ui_gift_catalog.seg, rt::ui_gift_catalog.off},
    {"ui_draw_bag", rt::ui_draw_bag.seg, rt::ui_draw_bag.off},         {"ui_warning", rt::ui_warning.seg, rt::ui_warning.off},
    {"script_items_bought", rt::script_items_bought.seg, rt::script_items_bought.off}, {"ui_drag_begin", rt::ui_drag_begin.seg, rt::ui_drag_begin.off},
    {"ui_drag_end", rt::ui_drag_end.seg, rt::ui_drag_end.off},         {"bitmap_copy", rt::bitmap_copy.seg, rt::bitmap_copy.off},
    {"mouse_in_rect", rt::mouse_in_rect.seg, rt::mouse_in_rect.off},       {"money_check_afford", rt::money_check_afford.seg, rt::money_check_afford.off},
    {"ui_draw_money", rt::ui_draw_money.seg, rt::ui_draw_money.off},       {"master_key", rt::master_key.seg, rt::master_key.off},
    {"vizar_say", rt::vizar_say.seg, rt::vizar_say.off},           {"vizar_greeting", rt::vizar_greeting.seg, rt::vizar_greeting.off},
    {"ending_play", rt::ending_play.seg, rt::ending_play.off},         {"ui_draw_vizar_office", rt::ui_draw_vizar_office.seg, rt::ui_draw_vizar_office.off},
    {"ui_draw_vizar_meter", rt::ui_draw_vizar_meter.seg, rt::ui_draw_vizar_meter.off}, {"room_anim_update", rt::room_anim_update.seg, rt::room_anim_update.off},
};

// Read anew on each use, so the helpers below follow the current player record wherever it points.
uint32_t rec_at() { return dg_far(ds::current_player_record); }
int32_t cash() { return far_s32(rec_at(), offsetof(ds::player_rec, cash)); }
int16_t points() { return far_s16(rec_at(), offsetof(ds::player_rec, vizar_points)); }
// Address of a byte within present n's table entry. The tests use 2 for the price, 6 for the value
// in points and 7 for the number of times it was given.
uint16_t present(int n, int field) { return uint16_t(ds::present_table.at(n) + field); }
// The case holds a single present, 0 when empty. A value above 100 is a present bought in this
// visit: 103 is present 3.
uint8_t carried() { return dg_byte(ds::present_carried.at(1)); }

// Sets up player 1 with money, image and points and gives every present the same value. What the
// stubs hear or answer is kept in the members, so one click can be judged by calls, texts and data
// together.
struct Presents : RoomClicks {
  // The texts passed to vizar_say during the last click.
  std::vector<std::string> said;
  bool affordable = true;
  // The key mark that the master_key stub keeps; a test presets it and reads it back.
  uint16_t mark = 0;
  std::vector<std::vector<uint16_t>> lists_bought;  // script_items_bought answers, in order
  void SetUp() override {
    RoomClicks::SetUp();
    also(kPresentNeighbours);
    dg_set_far(ds::current_player_record, far_make(DGROUP_SEG, ds::player_record.at(1)));
    // The far setter is used to store all 32 bits of the amount, which does not fit in one word.
    far_set_far(rec_at(), offsetof(ds::player_rec, cash), 500000);
    far_set_word(rec_at(), offsetof(ds::player_rec, image), 90);
    far_set_word(rec_at(), offsetof(ds::player_rec, vizar_points), 10);
    // The prices differ, 1000 times the number, so a change in cash shows which present was paid
    // for.
    for (int n = 1; n <= 10; ++n) {
      dg_set_dword(present(n, 2), uint32_t(1000 * n));
      dg_set_byte(present(n, 6), 10), dg_set_byte(present(n, 7), 0);
    }
    dg_set_byte(ds::present_carried.at(1), 0);
    // The two rooms draw their presents from different bitmaps, so the source pointer of a copy
    // tells which one was used.
    dg_set_far(ds::room_slots.at(0), far_make(0x5000, 0x10)), dg_set_far(ds::room_slots.at(3), far_make(0x5400, 0x10));
    dg_set_far(ds::drag_image, far_make(0x5800, 0));
    // Each text is its own number with a t in front, which lets a test name the text that was
    // spoken.
    for (int n : {262, 263, 264, 349}) dg_set_far(ds::game_texts.at(n), heap_text(("t" + std::to_string(n)).c_str()));
    // Computes a true answer from the cursor, both edges included, since the handler finds the
    // clicked place by asking for one rectangle after another.
    r.act["mouse_in_rect"] = [](const rec::Call& c) {
      const int16_t x = dg_s16(ds::cursor_x), y = dg_s16(ds::cursor_y);
      return x >= int16_t(c.w[0]) && y >= int16_t(c.w[1]) && x <= int16_t(c.w[2]) && y <= int16_t(c.w[3]) ? 1u : 0u;
    };
    // The answer is inverted against what one may expect: 0 means the money is enough, 0xFFFF that
    // it is not.
    r.act["money_check_afford"] = [this](const rec::Call&) { return affordable ? 0u : 0xFFFFu; };
    // The text belongs to the callee, so the stub frees it, and it has to copy the words before
    // doing so.
    r.act["vizar_say"] = [this](const rec::Call& c) { return said.push_back(far_text(c.w[1], c.w[2])), mem_free(c.w[1], c.w[2]), 0u; };
    // Called with 1 as its second argument it sets the mark, and in either case it returns the
    // mark as it then stands.
    r.act["master_key"] = [this](const rec::Call& c) {
      if (c.w[1] == 1) mark = 1;
      return uint32_t(mark);
    };
    dg_set_word(ds::current_player, 1);
  }
  // Takes the handler as an argument, because the same steps serve the supermarket and Vizar's
  // room.
  uint64_t click(void (*handler)(), int mode, int hot, int x = 0, int y = 0) {
    dg_set_word(ds::room_mode, uint16_t(mode)), dg_set_word(ds::hotspot_id, uint16_t(hot)), at(x, y);
    r.calls.clear(), said.clear();
    const uint64_t t0 = T;
    handler();
    return T - t0;
  }
};

// A purchase adds 100 to the number as a mark of the visit. The mark travels with the present into
// the case and out again, and giving it back refunds the price while the mark is there.
TEST_F(Presents, BoughtStoredTakenOutAndReturnedForItsPriceOnlyInTheVisit) {
  dg_set_word(ds::current_room, 12);
  // Place 3 of the catalogue: x 176..207, y 16..39.
  EXPECT_EQ(click(room_supermarket_click, 3, 53, 180, 20), 179u + 2 * 99 + 10 * 94);
  EXPECT_EQ(dg_word(ds::drag_present), 103);
  EXPECT_EQ(cash(), 497000);
  EXPECT_EQ(dg_word(ds::room_mode), 4);
  // Three rectangles lead to the hit, then the money is checked before the drag starts, and the
  // remaining seven follow.
  EXPECT_EQ(calls(), (std::vector<std::string>{"mouse_in_rect", "mouse_in_rect", "mouse_in_rect", "money_check_afford",
                                               "ui_drag_begin", "bitmap_copy", "ui_draw_money", "mouse_in_rect",
                                               "mouse_in_rect", "mouse_in_rect", "mouse_in_rect", "mouse_in_rect",
                                               "mouse_in_rect", "mouse_in_rect"}));
  const rec::Call* d = r.find("ui_drag_begin");
  EXPECT_EQ(std::vector<uint16_t>(d->w, d->w + 7), (std::vector<uint16_t>{32, 24, 164, 8, 0, 0, 11}));
  const rec::Call* b = r.find("bitmap_copy");
  // Picture n lies 8 * n - 6 bytes into the bitmap: 18 for present 3.
  EXPECT_EQ(far_make(b->w[1], b->w[0]), far_make(0x5400, 0x10 + 8 * 3 - 6));
  EXPECT_EQ(far_make(b->w[3], b->w[2]), far_make(0x5800, 0));
  // Into the case, out again (its picture without the mark), back to the shop for the price.
  click(room_supermarket_click, 4, 33);
  // The case keeps the marked number, or the refund further down could not be told from a return
  // without money.
  EXPECT_EQ(carried(), 103);
  EXPECT_EQ(dg_word(ds::room_mode), 3);
  click(room_supermarket_click, 3, 33, 20, 70);
  EXPECT_EQ(carried(), 0);
  EXPECT_EQ(dg_word(ds::drag_present), 103);
  // Mode 5 is a drag that began at the case, mode 4 one that began at the shelf.
  EXPECT_EQ(dg_word(ds::room_mode), 5);
  // The mark has to be taken off for the picture, since 103 would point far behind entry 3.
  EXPECT_EQ(far_make(r.find("bitmap_copy")->w[1], r.find("bitmap_copy")->w[0]), far_make(0x5400, 0x10 + 8 * 3 - 6));
  click(room_supermarket_click, 5, 53);
  EXPECT_EQ(cash(), 500000);
  EXPECT_EQ(dg_word(ds::room_mode), 3);
  // A present of an earlier visit goes back for nothing.
  dg_set_byte(ds::present_carried.at(1), 3);
  click(room_supermarket_click, 3, 33);
  EXPECT_EQ(dg_word(ds::drag_present), 3);
  click(room_supermarket_click, 5, 53);
  EXPECT_EQ(cash(), 500000);
  // Too little money buys nothing; a second present for the case is refused.
  affordable = false;
  click(room_supermarket_click, 3, 53, 100, 60);  // place 6
  EXPECT_EQ(dg_word(ds::room_mode), 3);
  EXPECT_EQ(cash(), 500000);
  dg_set_byte(ds::present_carried.at(1), 4);
  click(room_supermarket_click, 4, 33);
  // The case already holds present 4, so the one in hand is refused with a warning and not
  // swapped.
  EXPECT_EQ(calls(), std::vector<std::string>{"ui_warning"});
  EXPECT_EQ(r.calls[0].w[0], 70);
}

// The counter leads to mode 6, the menu in mode 1 to the catalogue or to the production shop. For
// the shop the handler looks for the first shopping list that is not complete.
TEST_F(Presents, TheCounterAndTheMenu) {
  dg_set_word(ds::current_room, 12);
  click(room_supermarket_click, 0, 35);
  EXPECT_EQ(dg_word(ds::room_mode), 6);
  EXPECT_EQ(calls(), std::vector<std::string>{"room_anim_update"});
  click(room_supermarket_click, 1, 44);
  EXPECT_EQ(dg_word(ds::room_mode), 3);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_supermarket_menu", "ui_gift_catalog", "ui_draw_bag", "present_frame"}));
  // The production items: no list, the first incomplete list, all complete.
  const struct {
    int count;
    std::vector<uint32_t> bought;
    int chosen;
  } cases[] = {{0, {}, -1}, {3, {1, 0, 0}, 1}, {2, {1, 1}, 0}};
  for (const auto& c : cases) {
    dg_set_word(ds::shopping_list_count.at(1), uint16_t(c.count));
    // Neither answer is 9, so the expected list must have been written by the click.
    dg_set_word(ds::shop_list, 9);
    size_t k = 0;
    // at() throws when the handler asks for more lists than the case describes, so a loop running
    // past the count fails the test.
    r.act["script_items_bought"] = [&](const rec::Call&) { return c.bought.at(k++); };
    click(room_supermarket_click, 1, 45);
    if (c.chosen < 0) {
      EXPECT_EQ(calls(), (std::vector<std::string>{"room_anim_update", "ui_warning"}));
      EXPECT_EQ(r.find("ui_warning")->w[0], 236);
      continue;
    }
    // Lists count from 0. Answers 1, 0 choose list 1, the first incomplete one; with both complete
    // the choice falls back to 0.
    EXPECT_EQ(dg_word(ds::shop_list), c.chosen);
    EXPECT_EQ(dg_word(ds::shop_category), 1);
    EXPECT_EQ(dg_word(ds::room_mode), 0);
    // Entering the room must come last, after the list and the category are stored for it.
    EXPECT_EQ(r.calls.back().name, "room_enter");
    EXPECT_EQ(r.calls.back().w[0], 63);
  }
}

// Below 20 points the key is not even asked about. From 20 on a player without the mark hears text
// 349 and gets the mark, and one who has it is greeted as usual.
TEST_F(Presents, VizarGreetsOrSaysHerKeyText) {
  dg_set_word(ds::current_room, 14);
  const struct {
    int points, mark;
    std::vector<std::string> calls;
    int mode, mark_after;
  } cases[] = {
      {19, 0, {"vizar_greeting"}, 1, 0},
      {20, 1, {"master_key", "vizar_greeting"}, 1, 1},
      {20, 0, {"master_key", "vizar_say", "master_key"}, 0, 1},
  };
  for (const auto& c : cases) {
    far_set_word(rec_at(), offsetof(ds::player_rec, vizar_points), uint16_t(c.points));
    mark = uint16_t(c.mark);
    click(room_vizar_click, 0, 54);
    EXPECT_EQ(calls(), c.calls) << c.points << "/" << c.mark;
    // The greeting leaves mode 1, which waits for one more click; the key text returns to 0 at
    // once.
    EXPECT_EQ(dg_word(ds::room_mode), c.mode) << c.points;
    EXPECT_EQ(mark, c.mark_after) << c.points;
    if (!said.empty()) {
      EXPECT_EQ(said, std::vector<std::string>{"t349"});
    }
  }
  click(room_vizar_click, 1, 0);
  EXPECT_EQ(calls(), std::vector<std::string>{"vizar_greeting"});
  // The second click calls the greeting again with 1 and closes it.
  EXPECT_EQ(r.calls[0].w[0], 1);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
}

// A gift adds its present value to the points and is then worth 7/10 of that, rounded down: 10, 7,
// 4, 2. The sum is limited by the image, so 95 + 10 becomes 90.
TEST_F(Presents, GiftsDecayAreCappedAndPresentTwoResets) {
  dg_set_word(ds::current_room, 14);
  struct Case {
    int present, points, image;
    int points_after, value_after;
    const char* text;
  };
  // The order counts: the first three cases give the same present, and each builds on the value
  // that the one before left in the table.
  const Case cases[] = {
      {3, 10, 90, 20, 7, "t263"}, {3, 20, 90, 27, 4, "t263"}, {3, 27, 90, 31, 2, "t263"},  // 10, 7, 4
      {4, 95, 90, 90, 7, "t263"},   // the image caps the points
      {2, 80, 90, 0, 10, "t264"},   // present 2 resets them and keeps its value
  };
  for (const Case& c : cases) {
    far_set_word(rec_at(), offsetof(ds::player_rec, vizar_points), uint16_t(c.points));
    far_set_word(rec_at(), offsetof(ds::player_rec, image), uint16_t(c.image));
    dg_set_byte(ds::present_carried.at(1), uint8_t(c.present));
    click(room_vizar_click, 0, 33, 30, 80);
    EXPECT_EQ(dg_word(ds::room_mode), 2);
    // The present leaves the case as soon as the drag begins, so it is held in one place at a
    // time.
    EXPECT_EQ(carried(), 0);
    EXPECT_EQ(far_make(r.find("bitmap_copy")->w[1], r.find("bitmap_copy")->w[0]), far_make(0x5000, uint16_t(0x10 + 8 * c.present - 6)));
    // Read before the gift, because the count grows over the cases and just the increase by one
    // can be expected.
    const uint8_t given = dg_byte(present(c.present, 7));
    click(room_vizar_click, 2, 54);
    EXPECT_EQ(points(), c.points_after) << c.present << "/" << c.points;
    EXPECT_EQ(dg_byte(present(c.present, 6)), c.value_after) << c.present << "/" << c.points;
    EXPECT_EQ(dg_byte(present(c.present, 7)), given + 1) << c.present;
    EXPECT_EQ(said, std::vector<std::string>{c.text});
    // The drag ends and the office is drawn before the meter and the answer, so the text appears
    // over the finished picture.
    EXPECT_EQ(calls(), (std::vector<std::string>{"ui_drag_end", "ui_draw_bag", "ui_draw_vizar_office", "present_frame",
                                                 "ui_draw_vizar_meter", "vizar_say"}));
    EXPECT_EQ(dg_word(ds::room_mode), 0);
  }
  // Back into the case from the drag.
  dg_set_byte(ds::present_carried.at(1), 5);
  click(room_vizar_click, 0, 33);
  // Letting go on the case puts the present back without a gift.
  click(room_vizar_click, 2, 33);
  EXPECT_EQ(carried(), 5);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
}

// Present 10 is tested against the points before anything else happens to it, and the limit of 100
// is included.
TEST_F(Presents, TheTenthPresentEndsTheGameOnlyAtAHundredPoints) {
  dg_set_word(ds::current_room, 14);
  for (const int p : {99, 100}) {
    far_set_word(rec_at(), offsetof(ds::player_rec, vizar_points), uint16_t(p));
    // Put straight into the hand for each round, since the round at 100 uses it up.
    dg_set_word(ds::drag_present, 10);
    click(room_vizar_click, 2, 54);
    if (p == 99) {
      EXPECT_EQ(said, std::vector<std::string>{"t262"});
      // At 99 the present is refused with text 262 and stays in the hand, so the player can still
      // take it back to the case.
      EXPECT_EQ(dg_word(ds::room_mode), 2);
      EXPECT_EQ(r.find("ui_drag_end"), nullptr);
    } else {
      EXPECT_EQ(calls(), (std::vector<std::string>{"ui_drag_end", "ending_play"}));
      EXPECT_EQ(dg_word(ds::room_mode), 0);
    }
  }
}

}  // namespace
