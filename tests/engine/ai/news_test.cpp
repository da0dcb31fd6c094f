// The computer players' news purchases, presents for Vizar and the sign swap at the room board.
#include <gtest/gtest.h>

#include "ai_fixture.h"

namespace {

using aifix::Ai;
using V = std::vector<std::string>;

// Checks how computer player 2 spends one account on news and another on presents, and how two
// labels on the room board change places. Set-up clears the tables the routines read and fixes the
// news prices, so that a test fills in only the records it needs. Buying news weighs the inbox
// against the player's slots and account. A present passes through one flag byte: buying writes
// its number there, and giving uses it up and puts 0 back. The sign tests add doors and labels,
// which must agree on floor and door before anything moves.
struct AiNews : Ai {
  void SetUp() override {
    Ai::SetUp();
    std::memset(host_addr(DGROUP_SEG, ds::budget_plan.at(2)), 0, ds::budget_plan.width);
    std::memset(host_addr(DGROUP_SEG, ds::news_slots.at(2)), 0, ds::news_slots.width);
    std::memset(host_addr(DGROUP_SEG, ds::news_inbox.at(2)), 0, ds::news_inbox.width);
    std::memset(host_addr(DGROUP_SEG, ds::present_table), 0, 8 * 11);
    std::memset(host_addr(DGROUP_SEG, ds::door_index.at(1)), 0, 8 * 13);
    dg_set_word(ds::news_inbox_count.at(2), 0);
    dg_set_byte(ds::ai_acting_slot, 0);
    // The thresholds are 30, 50, 70 and 90; the budget plan's byte 43 chooses among them.
    for (int r = 0; r < 4; ++r) dg_set_word(ds::ai_news_threshold.at(r), uint16_t(30 + 20 * r));
    dg_set_byte(uint16_t(ds::budget_plan.at(2) + 43), 1);  // threshold 50
    // Classes 0, 1 and 2 cost 1000, 2000 and 3000.
    act("news_price", [](const std::vector<uint16_t>& a) { return uint32_t(1000 * (a[0] + 1)); });
  }
  static uint16_t slot_value(int s) { return uint16_t(ds::news_slots.at(2) + 30 * s + 22); }
  // Inbox records are 30 bytes, with the value at 22 and the class, which sets the price, at 29.
  static void inbox(int j, int16_t value, uint8_t cls) {
    dg_set_word(uint16_t(ds::news_inbox.at(2) + 30 * j + 22), uint16_t(value));
    dg_set_byte(uint16_t(ds::news_inbox.at(2) + 30 * j + 29), uint8_t(cls));
  }
  // A present is 8 bytes: price at 2, value at 6, and at 7 a byte that giving sets to 1.
  static void present(int k, int32_t price, int8_t value) {
    dg_set_dword(uint16_t(ds::present_table.at(k) + 2), uint32_t(price));
    dg_set_byte(uint16_t(ds::present_table.at(k) + 6), uint8_t(value));
  }
};

TEST_F(AiNews, GoodEnoughAtTheThreshold) {
  dg_set_word(slot_value(1), 40), dg_set_word(slot_value(2), 50), dg_set_word(slot_value(3), 62);
  EXPECT_EQ(cost([] { EXPECT_EQ(ai_news_good_enough(2, 50), 1); }), 22u + 32);
  EXPECT_EQ(ai_news_good_enough(2, 51), 0);
  // Money and a better, cheap item are at hand, so only the threshold of 50 can stop the purchase.
  dg_set_dword(account(2, 3), 100000);
  inbox(0, 99, 0);
  dg_set_word(ds::news_inbox_count.at(2), 1);
  ai_buy_news();
  EXPECT_EQ(count("news_inbox_delete"), 0);
}

TEST_F(AiNews, BuysIntoTheWeakestSlotWhatTheAccountCovers) {
  dg_set_word(slot_value(1), 40), dg_set_word(slot_value(2), 10), dg_set_word(slot_value(3), 10);
  dg_set_dword(account(2, 3), 3000);
  inbox(0, 60, 2);  // 3000: equals the account, not bought
  inbox(1, 55, 1);  // 2000
  inbox(2, 55, 0);
  dg_set_word(ds::news_inbox_count.at(2), 3);
  // Only the count shrinks and the records stay where they are, so the second look sees items 0
  // and 1 again, at 3000 and 2000 against the 1000 left.
  act("news_inbox_delete", [](const std::vector<uint16_t>&) {
    dg_set_word(ds::news_inbox_count.at(2), uint16_t(dg_s16(ds::news_inbox_count.at(2)) - 1));
    return 0u;
  });
  ai_buy_news();
  // The first of the equal best into slot 2 (the first of the weakest); the 1000 left buys nothing
  // more.
  EXPECT_EQ(dg_s16(slot_value(2)), 55);
  EXPECT_EQ(dg_s32(account(2, 3)), 1000);
  EXPECT_EQ(strs(), (V{"news_price(2)", "news_price(1)", "news_price(0)", "news_inbox_delete(2,1)", "news_price(2)",
                       "news_price(1)", "news_rate_player(2,0)", "ai_production_status(2)"}));
}

TEST_F(AiNews, NoSlotBelow150BuysNothing) {
  dg_set_word(slot_value(1), 150), dg_set_word(slot_value(2), 200), dg_set_word(slot_value(3), 150);
  dg_set_dword(account(2, 3), 100000);
  dg_set_byte(uint16_t(ds::budget_plan.at(2) + 43), 3);
  // A threshold of 500 keeps the slots from being good enough, which leaves the limit of 150 as
  // the reason not to buy.
  dg_set_word(ds::ai_news_threshold.at(3), 500);
  inbox(0, 999, 0);
  dg_set_word(ds::news_inbox_count.at(2), 1);
  ai_buy_news();
  EXPECT_EQ(count("news_inbox_delete"), 0);
  EXPECT_EQ(dg_s32(account(2, 3)), 100000);
}

// The ratio is price divided by value, and the highest one the account can pay for wins. The price
// must be below the account: 30000 does not buy present 5, 30001 does and leaves 1.
TEST_F(AiNews, PresentChoiceByRatioAndBudget) {
  present(1, 100, 50);   // never weighed
  present(10, 100, 50);
  present(3, 20000, 10);  // 2000
  present(5, 30000, 10);  // 3000
  present(7, 40000, 0);   // no value
  present(9, 50000, 5);   // 10000, too dear below 50001
  for (auto [budget, chosen] : {std::pair{30000, 0}, {30001, 5}, {50000, 5}, {50001, 9}}) {
    dg_set_byte(ds::vizar_present_flag.at(0), 0);
    dg_set_dword(account(2, 1), uint32_t(budget));
    ai_buy_vizar_gift();
    EXPECT_EQ(dg_byte(ds::vizar_present_flag.at(0)), chosen) << budget;
    if (chosen) {
      EXPECT_EQ(dg_s32(account(2, 1)), budget - dg_s32(uint16_t(ds::present_table.at(chosen) + 2)));
    }
  }
  // A ratio above 32767 reads as negative in the best: a later, smaller ratio still wins.
  present(9, 40000, 1), present(8, 20000, 5);
  dg_set_dword(account(2, 1), 100000);
  ai_buy_vizar_gift();
  EXPECT_EQ(dg_byte(ds::vizar_present_flag.at(0)), 8);
}

// Giving adds the present's value to the points, 10 + 10 = 20, and the value drops from 10 to 7.
// The second time 20 + 7 = 27 is cut to the image of 25.
TEST_F(AiNews, GiftRaisesPointsUpToTheImageAndWears) {
  present(4, 1000, 10);
  present(6, 1000, 1);
  dg_set_word(player(2, offsetof(ds::player_rec, image)), 25);
  dg_set_word(player(2, offsetof(ds::player_rec, vizar_points)), 10);
  dg_set_byte(ds::vizar_present_flag.at(0), 4);
  ai_give_vizar_gift();
  EXPECT_EQ(dg_s16(player(2, offsetof(ds::player_rec, vizar_points))), 20);
  EXPECT_EQ(dg_s8(uint16_t(ds::present_table.at(4) + 6)), 7);
  EXPECT_EQ(dg_byte(uint16_t(ds::present_table.at(4) + 7)), 1);
  EXPECT_EQ(dg_byte(ds::vizar_present_flag.at(0)), 0);
  dg_set_byte(ds::vizar_present_flag.at(0), 4);
  ai_give_vizar_gift();
  EXPECT_EQ(dg_s16(player(2, offsetof(ds::player_rec, vizar_points))), 25);  // capped at the image
  dg_set_byte(ds::vizar_present_flag.at(0), 6);
  ai_give_vizar_gift();
  EXPECT_EQ(dg_s8(uint16_t(ds::present_table.at(6) + 6)), 0);  // worth nothing now
  ai_give_vizar_gift();  // no flag: nothing
  EXPECT_EQ(dg_byte(uint16_t(ds::present_table.at(6) + 7)), 1);
}

// Two doors, each with a label on the board. A label is two bytes, floor then door, and a row has
// four places.
struct AiSabotage : AiNews {
  void SetUp() override {
    AiNews::SetUp();
    door(3, 1, 4, 1);   // the human's archive
    door(5, 2, 19);     // the bomber's target
    board(3, 0, 7, 0), board(3, 2, 3, 1);
    board(6, 1, 5, 2);
    dg_set_word(ds::npc_event_kind, 1);
    answer("random_n", 6);
  }
  static void board(int r, int c, uint8_t f, uint8_t d) {
    dg_set_byte(uint16_t(ds::door_index.at(r) + 2 * c), uint8_t(f));
    dg_set_byte(uint16_t(ds::door_index.at(r) + 2 * c + 1), uint8_t(d));
  }
  // Reads both bytes as one word: floor 5, door 2 gives 0x0205.
  static uint16_t slot(int r, int c) { return dg_word(uint16_t(ds::door_index.at(r) + 2 * c)); }
};

TEST_F(AiSabotage, TargetSignIsTheLastMatch) {
  // Filled with 0xAA so that a result written to only one of its two bytes would show.
  uint8_t row[2] = {0xAA, 0xAA}, ord[2] = {0xAA, 0xAA};
  event_find_target_sign(row, ord);
  EXPECT_EQ(row[0] | row[1] << 8, 6);
  // The place counts labels, not columns: column 0 is empty, so the label in column 1 is number 0.
  EXPECT_EQ(ord[0] | ord[1] << 8, 0);
  dg_set_word(ds::npc_event_kind, 2);  // room 18: nowhere
  row[0] = ord[0] = 0x55;
  event_find_target_sign(row, ord);
  EXPECT_EQ(row[0], 0x55);
}

TEST_F(AiSabotage, SwapsTheVictimsLabelWithTheTargets) {
  // The random answer 6 picks the archive, and event kind 1 the target's room.
  ai_swap_signs_sabotage();
  // The archive (floor 3, door 1) hangs in row 3 as its second label (column 2); the target in row 6.
  EXPECT_EQ(slot(3, 2), 0x0205);
  EXPECT_EQ(slot(6, 1), 0x0103);
  EXPECT_EQ(slot(3, 0), 0x0007);
}

TEST_F(AiSabotage, NothingWithoutTheVictimsRoomOrTheTarget) {
  // Each half takes away one side of the swap and checks that the other side's label stays put.
  answer("random_n", 10);  // the newsroom: not in the building
  ai_swap_signs_sabotage();
  EXPECT_EQ(slot(6, 1), 0x0205);
  answer("random_n", 6);
  dg_set_word(ds::npc_event_kind, 2);
  ai_swap_signs_sabotage();
  EXPECT_EQ(slot(3, 2), 0x0103);
}

}  // namespace
