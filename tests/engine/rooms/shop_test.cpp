// The production shop: the image's gates on an actor's fee, placing, swapping and taking off
// actors and thing levels (paid at placing, refunded only in the visit, times the episode's
// multiplier), the drops a row refuses, paging of cards and rows, the list panel, and the time of
// each path.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/far.h"
#include "trade_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

constexpr rec::Routine kShopNeighbours[] = {
    {"ui_draw_actor_card", rt::ui_draw_actor_card.seg, rt::ui_draw_actor_card.off}, {"ui_draw_shopping_lists", rt::ui_draw_shopping_lists.seg, rt::ui_draw_shopping_lists.off},
    {"money_check_afford", rt::money_check_afford.seg, rt::money_check_afford.off}, {"ui_warning_str", rt::ui_warning_str.seg, rt::ui_warning_str.off},
    {"actor_text", rt::actor_text.seg, rt::actor_text.off},         {"ui_drag_begin", rt::ui_drag_begin.seg, rt::ui_drag_begin.off},
    {"ui_drag_end", rt::ui_drag_end.seg, rt::ui_drag_end.off},        {"draw_sprite_to", rt::draw_sprite_to.seg, rt::draw_sprite_to.off},
    {"bitmap_put", rt::bitmap_put.seg, rt::bitmap_put.off},         {"ui_draw_money", rt::ui_draw_money.seg, rt::ui_draw_money.off},
};

constexpr uint16_t kPlays = 0x6000, kBanks = 0x5000, kDragSeg = 0x5800;
constexpr int kScript = 3, kEpisode = 2, kMultiplier = 2;
// The episode's seven items: kind and, for a role, the pool it takes.
constexpr struct {
  int kind, pool;
} kItems[] = {{1, 2}, {2, 2}, {16, 0}, {3, 7}, {17, 0}, {1, 2}, {16, 0}};
constexpr int kSlot[] = {0, 68, 156, 244};  // a row's first column
constexpr int kCard[] = {0, 120, 156, 192, 228, 264};
constexpr int kLevel[] = {0, 91, 162, 233};

uint32_t play() { return far_make(kPlays, uint16_t(435 * kScript)); }
uint16_t block() { return uint16_t(8 + 35 * (kEpisode - 1)); }
uint16_t actor(int pool, int v) { return uint16_t(ds::actor_pool.at(pool) + 12 * v); }
uint16_t list(int i) { return uint16_t(ds::shopping_list.at(1) + 15 * i); }
int8_t choice(int r) { return far_s8(play(), uint16_t(block() + 3 + 3 * r)); }
void set_choice(int r, int v) { far_set_byte(play(), uint16_t(block() + 3 + 3 * r), uint8_t(v)); }
void set_paid(int r, int v) { dg_set_byte(uint16_t(list(0) + 4 + r), uint8_t(v)); }
uint32_t sprite(int bank, int k) { return bank_entry(far_make(uint16_t(kBanks + 0x100 * bank), 0), k); }

struct Shop : TradeRoom {
  bool affordable = true;
  std::vector<std::string> warned;
  void SetUp() override {
    TradeRoom::SetUp();
    start(kShopNeighbours);
    r.act["money_check_afford"] = [this](const rec::Call&) { return affordable ? 0u : 0xFFFFu; };
    r.act["actor_text"] = [](const rec::Call& c) { return heap_text(("actor " + std::to_string(c.w[0])).c_str()); };
    r.act["ui_warning_str"] = [this](const rec::Call& c) { return warned.push_back(far_text(c.w[0], c.w[1])), 0u; };
    set_image(20);
    dg_set_far(ds::game_texts.at(153), heap_text("too dear: #s"));
    for (int b = 1; b <= 4; ++b) dg_set_far(ds::room_slots.at(b - 1), far_make(uint16_t(kBanks + 0x100 * b), 0));
    dg_set_far(ds::drag_image, far_make(kDragSeg, 0));
    // List 0 of station 1 shops for episode 2 of screenplay 3; the list count is 1.
    dg_set_far(ds::screenplays_ptr, far_make(kPlays, 0));
    for (int i = 0; i < 2 * 435; ++i) far_set_byte(play(), uint16_t(i), 0);  // and the next record's
    dg_set_word(list(0), kScript), dg_set_word(uint16_t(list(0) + 2), kEpisode);
    for (int r = 1; r <= 10; ++r) set_paid(r, 0);
    dg_set_word(ds::shopping_list_count.at(1), 1), dg_set_word(ds::shopping_list_selected, 0);
    far_set_byte(play(), uint16_t(block() + 2), kMultiplier);
    for (int r = 1; r <= 7; ++r) {
      far_set_byte(play(), uint16_t(block() + 1 + 3 * r), uint8_t(kItems[r - 1].kind));
      if (kItems[r - 1].kind < 16) far_set_byte(play(), uint16_t(419 + kItems[r - 1].kind), uint8_t(kItems[r - 1].pool));
    }
    // Pool 2: actors 1..8 (numbers 101.., fee 1000 v, picture v; actor 8's picture 20 in the
    // fourth bank); pool 7: one actor. Thing 16's levels cost 100, 200, 300.
    for (int v = 0; v <= 15; ++v) {
      dg_set_word(actor(2, v), v >= 1 && v <= 8 ? uint16_t(100 + v) : 0);
      dg_set_dword(uint16_t(actor(2, v) + 2), uint32_t(1000 * v));
      dg_set_word(uint16_t(actor(2, v) + 10), uint16_t(v == 8 ? 20 : v));
    }
    dg_set_word(actor(7, 1), 700), dg_set_dword(uint16_t(actor(7, 1) + 2), 700);
    for (int c = 1; c <= 3; ++c) dg_set_dword(uint16_t(ds::studio_item_prices + 16 * 16 + 4 * c), uint32_t(100 * c));
    dg_set_word(ds::shop_category, 2), dg_set_word(ds::shop_actor_first, 0), dg_set_word(ds::shop_place_first, 0);
    dg_set_word(ds::drag_item, 0), dg_set_word(ds::tooltip_refresh, 0);
  }
  static void set_image(int v) { far_set_word(dg_far(ds::current_player_record), offsetof(ds::player_rec, image), uint16_t(v)); }
  uint64_t click(int mode, int hot, int x, int y) { return warned.clear(), run(room_shop_click, 63, mode, hot, x, y); }
  // The drag image's pictures as recorded: {source far pointer, x or cell column, y}.
  std::vector<std::vector<uint32_t>> drawn() const {
    std::vector<std::vector<uint32_t>> v;
    for (const rec::Call& c : r.calls) {
      if (c.name != "bitmap_put" && c.name != "draw_sprite_to") continue;
      EXPECT_EQ(dword(c, 2), far_make(kDragSeg, 0)) << c.name;
      v.push_back({dword(c, 0), c.w[4], c.w[5]});
    }
    return v;
  }
};

// The image gates an actor's fee: 10 to hire at all, 15 above 5000, 20 above 10000.
TEST_F(Shop, ImageGatesTheActorsFee) {
  struct Case {
    int image, fee;
    bool hired;
  } cases[] = {{14, 5000, true}, {14, 6000, false}, {19, 10000, true}, {19, 10001, false}, {20, 10001, true},
               {9, 100, false},  {10, 100, true},   {15, 5001, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.image) + " " + std::to_string(k.fee));
    set_image(k.image);
    dg_set_dword(uint16_t(actor(2, 1) + 2), uint32_t(k.fee));
    const uint64_t t = click(0, 0, kCard[1] + 5, 10);
    EXPECT_EQ(dg_word(ds::shop_drag_value), 1);
    EXPECT_EQ(dg_word(ds::shop_picked), 1);
    EXPECT_EQ(dword(*r.find("money_check_afford"), 1), uint32_t(k.fee));
    EXPECT_EQ(cash(), 500000);  // nothing paid at pick-up
    if (k.hired) {
      EXPECT_EQ(dg_word(ds::room_mode), 1);
      EXPECT_EQ(dg_word(ds::tooltip_refresh), 1);
      EXPECT_EQ(t, 267u + 5 * 126 + 45);
      const rec::Call* d = r.find("ui_drag_begin");
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(std::vector<uint16_t>(d->w, d->w + 7), (std::vector<uint16_t>{32, 24, 125, 10, 0, 0, 11}));
      EXPECT_EQ(drawn(), (std::vector<std::vector<uint32_t>>{{sprite(1, 1), 0, 2}, {sprite(3, 10), 0, 0}}));
      EXPECT_TRUE(warned.empty());
    } else {
      EXPECT_EQ(dg_word(ds::room_mode), 0);
      EXPECT_EQ(warned, std::vector<std::string>{"too dear: actor 101"});
      EXPECT_EQ(r.find("actor_text")->w[1], 2);
      EXPECT_EQ(r.find("ui_drag_begin"), nullptr);
    }
    dg_set_word(ds::room_mode, 0), dg_set_word(ds::tooltip_refresh, 0);
  }
  // Too little money: the check's own warning only, nothing on the cursor.
  affordable = false;
  click(0, 0, kCard[2], 30);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  EXPECT_TRUE(warned.empty());
  EXPECT_EQ(r.find("ui_drag_begin"), nullptr);
  // A picture above 15 comes from the fourth bank.
  dg_set_word(ds::shop_actor_first, 3), affordable = true;
  click(0, 0, kCard[5], 7);
  EXPECT_EQ(dg_word(ds::shop_drag_value), 8);
  EXPECT_EQ(drawn()[0][0], sprite(4, 5));
}

// Placed (paid x the multiplier), swapped (the earlier one refunded onto the cursor), taken off
// (refunded), and a row paid in an earlier visit: replaced without a refund, never taken off.
TEST_F(Shop, PlaceSwapTakeOffAndEarlierVisits) {
  click(0, 0, kCard[2], 20);  // actor 2, fee 2000
  EXPECT_EQ(click(1, 0, kSlot[1], 90), 267u + 3 * 323 + 3);
  EXPECT_EQ(choice(1), 2);
  EXPECT_EQ(cash(), 500000 - kMultiplier * 2000);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_drag_end", "ui_draw_actor_card", "present_frame", "ui_draw_money"}));

  click(0, 0, kCard[3], 20);  // actor 3 onto the same row: actor 2 comes back onto the cursor
  EXPECT_EQ(click(1, 0, kSlot[1] + 31, 78), 267u + 3 * 323 + 45 + 3);
  EXPECT_EQ(choice(1), 3);
  EXPECT_EQ(cash(), 500000 - kMultiplier * 3000);
  EXPECT_EQ(dg_word(ds::room_mode), 1);
  EXPECT_EQ(dg_word(ds::drag_item), 2);
  EXPECT_EQ(dg_word(ds::shop_drag_value), 2);
  EXPECT_EQ(dg_word(ds::shop_picked), 2);
  EXPECT_EQ(drawn(), (std::vector<std::vector<uint32_t>>{{sprite(1, 2), 0, 2}, {sprite(3, 10), 0, 0}}));
  EXPECT_EQ(r.find("ui_drag_end"), nullptr);

  // Refused: a row of another pool, a thing's row, the gap between rows, above the rows.
  for (int x : {kSlot[1] + 32, kSlot[3]}) {
    SCOPED_TRACE(x);
    click(1, 0, x, 80);
    EXPECT_EQ(dg_word(ds::room_mode), 1);
    EXPECT_EQ(cash(), 500000 - kMultiplier * 3000);
  }
  dg_set_word(ds::shop_place_first, 3);  // rows 4 (pool 7), 5 (thing 17), 6 (pool 2)
  click(1, 0, kSlot[1], 80);
  click(1, 0, kSlot[2], 80);
  click(1, 0, kSlot[3], 77);
  EXPECT_EQ(dg_word(ds::room_mode), 1);
  EXPECT_EQ(choice(4) | choice(5) | choice(6), 0);
  click(1, 0, kSlot[3], 101);  // row 6 takes actor 2
  EXPECT_EQ(choice(6), 2);
  EXPECT_EQ(cash(), 500000 - kMultiplier * 5000);

  // Taken off in this visit: refunded, on the cursor with its picture.
  dg_set_word(ds::shop_place_first, 0);
  EXPECT_EQ(click(0, 0, kSlot[1], 85), 267u + 3 * 261 + 3 + 45);
  EXPECT_EQ(choice(1), 0);
  EXPECT_EQ(cash(), 500000 - kMultiplier * 2000);
  EXPECT_EQ(dg_word(ds::shop_drag_value), 3);
  EXPECT_EQ(dg_word(ds::room_mode), 1);
  EXPECT_EQ(dg_word(ds::tooltip_refresh), 1);
  EXPECT_EQ(drawn(), (std::vector<std::vector<uint32_t>>{{sprite(1, 3), 0, 2}, {sprite(3, 10), 0, 0}}));

  // Paid in an earlier visit: a click shows it only; a drop replaces it, paid, nothing refunded.
  dg_set_word(ds::room_mode, 0);
  set_choice(2, 4), set_paid(2, 4);
  click(0, 0, kSlot[2], 85);
  EXPECT_EQ(choice(2), 4);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_draw_actor_card", "present_frame", "ui_draw_money"}));
  click(0, 0, kCard[1], 20);
  click(1, 0, kSlot[2], 85);
  EXPECT_EQ(choice(2), 1);
  EXPECT_EQ(cash(), 500000 - kMultiplier * 3000);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  EXPECT_NE(r.find("ui_drag_end"), nullptr);
}

// A thing's levels: picked with their picture and badge (levels 1, 2, 3 as 12, 10, 11), placed on
// a row of the same kind only, swapped.
TEST_F(Shop, ThingLevels) {
  dg_set_word(ds::shop_category, 16);
  EXPECT_EQ(click(0, 0, kLevel[2], 23), 267u + 3 * 108);
  EXPECT_EQ(dg_word(ds::shop_drag_value), 2);
  EXPECT_EQ(dword(*r.find("money_check_afford"), 1), 200u);
  EXPECT_EQ(drawn(), (std::vector<std::vector<uint32_t>>{{sprite(2, 1), 0, 2}, {sprite(3, 10), 0, 0}}));
  click(1, 0, kSlot[1], 90);  // a role's row
  EXPECT_EQ(dg_word(ds::room_mode), 1);
  click(1, 0, kSlot[3], 90);
  EXPECT_EQ(choice(3), 2);
  EXPECT_EQ(cash(), 500000 - kMultiplier * 200);
  click(0, 0, kLevel[3] + 31, 46);
  click(1, 0, kSlot[3], 90);
  EXPECT_EQ(choice(3), 3);
  EXPECT_EQ(dg_word(ds::shop_drag_value), 2);
  EXPECT_EQ(cash(), 500000 - kMultiplier * 300);
  EXPECT_EQ(drawn(), (std::vector<std::vector<uint32_t>>{{sprite(2, 1), 0, 2}, {sprite(3, 10), 0, 0}}));
  click(1, 0, kSlot[3], 90);  // level 2 on a row holding level 3
  EXPECT_EQ(drawn()[1][0], sprite(3, 11));
  // Category 17 takes no row of kind 16.
  dg_set_word(ds::shop_category, 17), dg_set_word(ds::shop_drag_value, 1), dg_set_word(ds::room_mode, 1);
  click(1, 0, kSlot[3], 90);
  EXPECT_EQ(choice(3), 2);
  EXPECT_EQ(dg_word(ds::room_mode), 1);
}

// Paging of cards and rows, each with its steps back.
TEST_F(Shop, Paging) {
  struct Case {
    const char* what;
    int hot;
    int first_card, first_row;
    int card_after, row_after;
    uint64_t t;
  } cases[] = {
      {"cards on, 8 actors", 49, 0, 0, 3, 0, 267 + 3 + 2 * 18},
      {"cards on, no sixth", 49, 3, 0, 3, 0, 267 + 3},
      {"cards back to 0", 47, 3, 0, 0, 0, 267 + 3},
      {"cards back by 5", 47, 7, 0, 2, 0, 267 + 3},
      {"rows down, 7 items", 50, 0, 0, 0, 3, 267 + 3},
      {"rows down again", 50, 0, 3, 0, 4, 267 + 3 + 2 * 11},
      {"rows down at the end", 50, 0, 4, 0, 4, 267 + 3},
      {"rows up by 3", 48, 0, 4, 0, 1, 267 + 3},
      {"rows up to 0", 48, 0, 1, 0, 0, 267 + 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    dg_set_word(ds::shop_actor_first, uint16_t(k.first_card)), dg_set_word(ds::shop_place_first, uint16_t(k.first_row));
    EXPECT_EQ(click(0, k.hot, 60, 60), k.t);  // in no area of the room
    EXPECT_EQ(dg_word(ds::shop_actor_first), k.card_after);
    EXPECT_EQ(dg_word(ds::shop_place_first), k.row_after);
    EXPECT_EQ(calls(), (std::vector<std::string>{"ui_draw_actor_card", "present_frame"}));
  }
}

// A row's label shows its category (a role's pool from its first card when the pool changes); the
// list panel opens, chooses a list below the count, and closes on a click below it.
TEST_F(Shop, LabelsAndTheListPanel) {
  dg_set_word(ds::shop_actor_first, 3);
  EXPECT_EQ(click(0, 0, 128 + 88, 105), 267u + 3 * 21 + 3);  // label 3: thing 16
  EXPECT_EQ(dg_word(ds::shop_category), 16);
  click(0, 0, 40, 111);  // label 1: pool 2, the cards from the first
  EXPECT_EQ(dg_word(ds::shop_category), 2);
  EXPECT_EQ(dg_word(ds::shop_actor_first), 0);
  dg_set_word(ds::shop_actor_first, 3);
  click(0, 0, 214, 102);  // label 2: the same pool, the cards stay
  EXPECT_EQ(dg_word(ds::shop_actor_first), 3);
  dg_set_word(ds::shop_place_first, 2);
  click(0, 0, 128, 102);  // label 2 is row 4: pool 7
  EXPECT_EQ(dg_word(ds::shop_category), 7);
  EXPECT_EQ(dg_word(ds::shop_actor_first), 0);

  EXPECT_EQ(click(0, 35, 20, 40), 267u);
  EXPECT_EQ(dg_word(ds::room_mode), 2);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_draw_shopping_lists", "present_frame"}));
  dg_set_word(ds::shopping_list_count.at(1), 2);
  click(2, 36, 55, 30);  // list 2 of two: nothing
  EXPECT_EQ(dg_word(ds::shopping_list_selected), 0);
  EXPECT_TRUE(calls().empty());
  dg_set_word(ds::shopping_list_count.at(1), 3);
  click(2, 36, 55, 30);
  EXPECT_EQ(dg_word(ds::shopping_list_selected), 2);
  EXPECT_EQ(dg_word(ds::shop_place_first), 0);
  EXPECT_EQ(dg_word(ds::room_mode), 2);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_draw_actor_card", "ui_draw_shopping_lists", "present_frame"}));
  // Below the panel: closed, and the click goes on in mode 0 (here a row's label).
  dg_set_word(ds::shopping_list_selected, 0), dg_set_word(ds::shop_place_first, 0);
  click(2, 0, 50, 105);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  EXPECT_EQ(dg_word(ds::shop_category), 2);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_draw_actor_card", "present_frame", "ui_draw_actor_card", "present_frame"}));
}

}  // namespace
