// The screenplay agency and the studio: screenplays bought and given back in the visit, the
// agency's finalize, the studio's insert, take, swap and bin, its menu (lists, start, estimate) and
// the shop's panel of lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/far.h"
#include "core/fixes.h"
#include "game/records.h"
#include "rooms/rooms.h"
#include "trade_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

constexpr rec::Routine kScriptNeighbours[] = {
    {"mouse_in_rect", rt::mouse_in_rect.seg, rt::mouse_in_rect.off},          {"money_check_afford", rt::money_check_afford.seg, rt::money_check_afford.off},
    {"ui_drag_begin", rt::ui_drag_begin.seg, rt::ui_drag_begin.off},          {"drag_image_draw", rt::drag_image_draw.seg, rt::drag_image_draw.off},
    {"ledger_add", rt::ledger_add.seg, rt::ledger_add.off},             {"ui_draw_script_offers", rt::ui_draw_script_offers.seg, rt::ui_draw_script_offers.off},
    {"ui_draw_money", rt::ui_draw_money.seg, rt::ui_draw_money.off},          {"script_list_delete", rt::script_list_delete.seg, rt::script_list_delete.off},
    {"ui_draw_bag", rt::ui_draw_bag.seg, rt::ui_draw_bag.off},            {"ui_warning", rt::ui_warning.seg, rt::ui_warning.off},
    {"scriptagency_refill", rt::scriptagency_refill.seg, rt::scriptagency_refill.off},    {"ui_drag_end", rt::ui_drag_end.seg, rt::ui_drag_end.off},
    {"studio_cancel_production", rt::studio_cancel_production.seg, rt::studio_cancel_production.off}, {"script_count_scenes", rt::script_count_scenes.seg, rt::script_count_scenes.off},
    {"bitmap_put", rt::bitmap_put.seg, rt::bitmap_put.off},             {"ui_draw_studio", rt::ui_draw_studio.seg, rt::ui_draw_studio.off},
    {"ui_studio_menu", rt::ui_studio_menu.seg, rt::ui_studio_menu.off},         {"shoplist_delete", rt::shoplist_delete.seg, rt::shoplist_delete.off},
    {"studio_new_shopping_list", rt::studio_new_shopping_list.seg, rt::studio_new_shopping_list.off}, {"studio_start_production", rt::studio_start_production.seg, rt::studio_start_production.off},
    {"script_items_bought", rt::script_items_bought.seg, rt::script_items_bought.off},    {"script_role_match_pct", rt::script_role_match_pct.seg, rt::script_role_match_pct.off},
    {"ui_message_str", rt::ui_message_str.seg, rt::ui_message_str.off},         {"ui_box", rt::ui_box.seg, rt::ui_box.off},
    {"text_draw_ex_free", rt::text_draw_ex_free.seg, rt::text_draw_ex_free.off},      {"text_draw_wrap_free", rt::text_draw_wrap_free.seg, rt::text_draw_wrap_free.off},
    {"ui_frame_px", rt::ui_frame_px.seg, rt::ui_frame_px.off},            {"movie_title", rt::movie_title.seg, rt::movie_title.off},
    {"script_title", rt::script_title.seg, rt::script_title.off},           {"series_title", rt::series_title.seg, rt::series_title.off},
    {"series_episode_title", rt::series_episode_title.seg, rt::series_episode_title.off},   {"series_episode_description", rt::series_episode_description.seg, rt::series_episode_description.off},
    {"text_dup", rt::text_dup.seg, rt::text_dup.off},               {"mem_free", rt::mem_free.seg, rt::mem_free.off},
    {"room_anim_update", rt::room_anim_update.seg, rt::room_anim_update.off},
};


struct Scripts : TradeRoom {
  bool afford = true, bought = true;
  int scenes = 4, fit = 100, started = 1;
  std::string drawn;  // the last text drawn and freed
  void SetUp() override {
    RoomClicks::SetUp();
    start(kScriptNeighbours);
    // 0 means the price can be paid and 0xFFFF that it can't.
    r.act["money_check_afford"] = [this](const rec::Call&) { return afford ? 0u : 0xFFFFu; };
    r.act["script_count_scenes"] = [this](const rec::Call&) { return uint32_t(scenes); };
    r.act["script_items_bought"] = [this](const rec::Call&) { return bought ? 1u : 0u; };
    r.act["script_role_match_pct"] = [this](const rec::Call&) { return uint32_t(fit); };
    r.act["studio_start_production"] = [this](const rec::Call&) { return uint32_t(started); };
    // Copies come back as T and the number asked for, so a number without a planted text, such as
    // 352 or 360, can still be recognised in the result.
    r.act["text_dup"] = [](const rec::Call& c) { return heap_text(("T" + std::to_string(c.w[0])).c_str()); };
    r.act["text_draw_ex_free"] = [this](const rec::Call& c) { return drawn = far_text(c.w[2], c.w[3]), 0u; };
    r.act["text_draw_wrap_free"] = [this](const rec::Call& c) { return drawn = far_text(c.w[2], c.w[3]), 0u; };
    r.act["ui_message_str"] = [this](const rec::Call& c) { return drawn = far_text(c.w[0], c.w[1]), 0u; };
    // Really deletes, because later clicks read the list again. Entries after the zero-based index
    // move down by 5 bytes each: with three entries and index 1, entry 2 is copied over entry 1
    // and the count becomes 2.
    r.act["script_list_delete"] = [](const rec::Call& c) {
      const uint16_t p = c.w[0], n = dg_word(ds::script_list_count.at(p));
      for (int k = c.w[1]; k + 1 < n; ++k)
        for (int b = 0; b < 5; ++b)
          dg_set_byte(uint16_t(ds::script_list.at(p) + 5 * k + b),
                      dg_byte(uint16_t(ds::script_list.at(p) + 5 * k + 5 + b)));
      dg_set_word(ds::script_list_count.at(p), n - 1);
      return 0u;
    };
    for (uint16_t n : {206, 207, 242, 274, 353, 354, 355, 356, 358, 359, 373, 374})
      dg_set_far(ds::game_texts.at(n), heap_text(("T" + std::to_string(n)).c_str()));
    dg_set_far(ds::game_texts.at(357), heap_text("B:#s"));
    // Replaces the T242 planted by the loop with a pattern for a text and a number, so T206 and 19
    // become "T206 19".
    dg_set_far(ds::game_texts.at(242), heap_text("#s #d"));
    dg_set_word(ds::game_day, 5);
    dg_set_far(ds::room_slots.at(0), far_make(0x5000, 0x10)), dg_set_far(ds::room_slots.at(1), far_make(0x5100, 0x10));
    dg_set_far(ds::room_slots.at(2), far_make(0x5200, 0x10)), dg_set_far(ds::room_slots.at(3), far_make(0x5300, 0x10));
    // Screenplay records start at offset 0 of this segment and are 435 bytes apart, so number 30
    // begins at 13050.
    dg_set_far(ds::screenplays_ptr, far_make(0x6000, 0));
    // All ten offers start out empty; each test then fills in just the ones it needs.
    for (int j = 1; j <= 10; ++j) offer(j, 0, 0, 0);
    dg_set_word(ds::script_list_count.at(1), 0);
    dg_set_word(ds::current_studio, 2);
    studio_set(0, 0, 0, 10);
  }
  // Fills one offer: the screenplay's number at byte 0, its state at 2, its price at 4 and n at 8.
  // State 0 is for sale, and a negative one marks a purchase of this visit.
  static void offer(int j, int id, int32_t price, int state, int n = 3) {
    const uint16_t o = ds::script_offer.at(j);
    dg_set_word(o, id), dg_set_byte(uint16_t(o + 2), uint8_t(state)), dg_set_dword(uint16_t(o + 4), uint32_t(price));
    dg_set_byte(uint16_t(o + 8), uint8_t(n));
  }
  static int8_t state(int j) { return dg_s8(uint16_t(ds::script_offer.at(j) + 2)); }
  // Address of entry k, counted from 0, in player 1's case. An entry has 5 bytes: the screenplay's
  // number, the byte taken over from the offer, and the next episode as a word at byte 3.
  static uint16_t entry(int k) { return uint16_t(ds::script_list.at(1) + 5 * k); }
  // Sets up studio 2, the one SetUp makes current: screenplay at byte 0, size at 2, episode at 4
  // and number of shopping lists at 5. The words at 10 and 12 stay untouched.
  static void studio_set(int script, int episode, int listed, int size) {
    const uint16_t s = ds::studios.at(2);
    dg_set_word(s, script), dg_set_byte(uint16_t(s + 2), uint8_t(size));
    dg_set_byte(uint16_t(s + 4), uint8_t(episode)), dg_set_byte(uint16_t(s + 5), uint8_t(listed));
  }
  static int studio_b(int field) { return dg_s8(uint16_t(ds::studios.at(2) + field)); }
  uint64_t agency(int mode, int hot, int x = 0, int y = 0) { return run(room_scriptagency_click, 9, mode, hot, x, y); }
  uint64_t studio(int mode, int hot, int x = 0, int y = 0) { return run(room_studio_click, 5, mode, hot, x, y); }
};

TEST_F(Scripts, TheAgencySellsABoughtScreenplayBackWhileTheVisitLasts) {
  // Offer 1 is already bought, so the click has to pass over it and find offer 2.
  offer(2, 40, 25000, 0, 6), offer(1, 41, 1000, -100);
  // The cost is 193 + 88 = 281, with 44 for each of the two offers looked at.
  EXPECT_EQ(agency(0, 0, 113, 40), 193u + 2 * 44);
  EXPECT_EQ(dg_word(ds::drag_script), 40);
  // In the agency drag_aux carries the offer's byte 8, here 6, and not an episode as in the
  // studio. It has to survive the way into the case and out again.
  EXPECT_EQ(dg_word(ds::drag_aux), 6);
  EXPECT_EQ(state(2), -100);
  // The price is paid on picking the screenplay up, not on putting it in the case: 500000 - 25000
  // = 475000.
  EXPECT_EQ(cash(), 475000);
  EXPECT_EQ(r.find("ledger_add")->w[0], 4);
  EXPECT_EQ(dword(*r.find("ledger_add"), 1), 25000u);
  EXPECT_EQ(r.find("ui_drag_begin")->w[2], 113);
  EXPECT_EQ(dg_word(ds::room_mode), 1);

  agency(1, 33);  // into the case
  EXPECT_EQ(dg_word(ds::script_list_count.at(1)), 1);
  EXPECT_EQ(dg_word(entry(0)), 40);
  EXPECT_EQ(dg_byte(uint16_t(entry(0) + 2)), 6);
  // A newly bought screenplay starts with episode 1.
  EXPECT_EQ(dg_word(uint16_t(entry(0) + 3)), 1);
  EXPECT_EQ(dg_word(ds::room_mode), 0);

  // Mode 2 means held from the case, while mode 1 meant held from the desk; the entry leaves the
  // list as soon as it is picked up.
  agency(0, 33, 27, 80);  // out of the case again
  EXPECT_EQ(dg_word(ds::room_mode), 2);
  EXPECT_EQ(dg_word(ds::script_list_count.at(1)), 0);
  EXPECT_EQ(dg_word(ds::drag_aux), 6);
  agency(2, 38);  // back on the desk
  EXPECT_EQ(cash(), 500000);
  // Giving it back books the same amount with the sign turned, and state 0 puts the offer up for
  // sale again.
  EXPECT_EQ(int32_t(dword(*r.find("ledger_add"), 1)), -25000);
  EXPECT_EQ(state(2), 0);
  EXPECT_EQ(dg_word(ds::room_mode), 0);

  dg_set_word(entry(0), 77), dg_set_word(ds::script_list_count.at(1), 1);  // bought in another visit
  agency(0, 33, 27, 80);
  // No offer of this visit has number 77, so it can't be sold back: a warning appears and nothing
  // is held.
  EXPECT_EQ(warning(), 42);
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  afford = false;
  agency(0, 0, 113, 40);
  // Without the money the offer keeps state 0, so nothing was taken.
  EXPECT_EQ(state(2), 0);
  // Five entries fill the case, so the sixth is turned away with a warning.
  dg_set_word(ds::script_list_count.at(1), 5);
  agency(1, 33);
  EXPECT_EQ(warning(), 102);
}

TEST_F(Scripts, LeavingTheAgencyClearsTheBoughtOffersAndRefills) {
  // Two different negative states are planted, so clearing only -100 would not be enough; offer 2
  // with state 0 must stay.
  offer(1, 40, 1000, -100), offer(2, 41, 1000, 0), offer(7, 45, 1000, -99);
  const uint64_t t0 = T;
  script_agency_finalize();
  // The walk covers all ten offers at 22 each: 13 + 220 = 233.
  EXPECT_EQ(T - t0, 13u + 10 * 22);
  EXPECT_EQ(dg_word(ds::script_offer.at(1)), 0);
  EXPECT_EQ(dg_word(ds::script_offer.at(2)), 41);
  EXPECT_EQ(dg_word(ds::script_offer.at(7)), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_draw_bag", "scriptagency_refill"}));
  // The way out by hotspot 68 does the same clearing and refill before it leaves the room.
  agency(0, 68);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ui_draw_bag", "scriptagency_refill", "room_escape"}));
}

TEST_F(Scripts, TheStudioTakesInsertsSwapsAndBinsScreenplays) {
  // From the case (next episode 3) into the empty studio.
  dg_set_word(entry(0), 50), dg_set_word(uint16_t(entry(0) + 3), 3), dg_set_word(ds::script_list_count.at(1), 1);
  studio(0, 33, 252, 20);
  EXPECT_EQ(dg_word(ds::room_mode), 1);
  // Here drag_aux holds the next episode, read from the word at byte 3 of the entry.
  EXPECT_EQ(dg_word(ds::drag_aux), 3);
  studio(1, 41);
  EXPECT_EQ(dg_word(ds::studios.at(2)), 50);
  EXPECT_EQ(studio_b(4), 3);
  EXPECT_EQ(studio_b(5), 2);  // a new list is needed
  EXPECT_EQ(dg_word(ds::room_mode), 0);
  // The studio was empty, so there was no production to cancel.
  EXPECT_EQ(r.find("studio_cancel_production"), nullptr);

  // Another one swapped in: the old one with its episode goes to the cursor, its work cancelled.
  dg_set_word(ds::drag_script, 51), dg_set_word(ds::drag_aux, 1);
  studio(1, 41);
  EXPECT_EQ(dg_word(ds::studios.at(2)), 51);
  EXPECT_EQ(dg_word(ds::drag_script), 50);
  EXPECT_EQ(dg_word(ds::drag_aux), 3);
  EXPECT_EQ(r.find("studio_cancel_production")->w[0], 2);
  // The mode becomes 2 and not 0, because the old screenplay is now held and still has to be put
  // somewhere.
  EXPECT_EQ(dg_word(ds::room_mode), 2);

  // The studio's size is 10, so 11 scenes are one too many and the held screenplay 50 is not put
  // in.
  scenes = 11;  // too big for the studio
  studio(2, 41);
  EXPECT_EQ(warning(), 62);
  scenes = 4;
  studio(2, 10);  // the bin
  // Binning shows in the screenplay's own record: byte 4 of number 50, at 435 * 50 + 4 = 21754,
  // becomes 99.
  EXPECT_EQ(host_read8(0x6000, uint16_t(435 * 50 + 4)), 99);
  EXPECT_EQ(dg_word(ds::room_mode), 0);

  studio_set(51, 1, 0, 10);
  studio(0, 41, 250, 90);  // taken out: episode 1 stays 1
  EXPECT_EQ(dg_word(ds::room_mode), 2);
  EXPECT_EQ(dg_word(ds::drag_script), 51);
  EXPECT_EQ(dg_word(ds::drag_aux), 1);
  EXPECT_EQ(dg_word(ds::studios.at(2)), 0);
  EXPECT_EQ(r.find("bitmap_put")->w[4], 248);
  // The case was emptied by the first pick-up, so this one lands in entry 0.
  studio(2, 33);
  EXPECT_EQ(dg_word(ds::script_list_count.at(1)), 1);
  EXPECT_EQ(dg_word(entry(0)), 51);
  EXPECT_EQ(dg_word(uint16_t(entry(0) + 3)), 1);
  studio(0, 40);  // no menu without a screenplay
  EXPECT_EQ(dg_word(ds::room_mode), 0);
}

TEST_F(Scripts, StartingAProductionNeedsListsAndItems) {
  const struct {
    int script, episode, listed;
    bool bought;
    int started, warning, day;
    std::string message;
  } cases[] = {{0, 1, 1, true, 1, 66, 5, ""},        {30, 2, 1, true, 1, 243, 5, ""},
               {30, 1, 1, false, 1, 241, 5, ""},     {30, 1, 1, true, 0, 0, 5, ""},
               {30, 1, 1, true, 1, 0, 5, "T206 19"}, {30, 1, 1, true, 1, 0, 6, "T207 19"},
               {30, 1, 1, true, 1, 0, 9, "T274 19"}};
  // The rows go through the checks one by one: no screenplay (66), fewer lists than the episode
  // needs (243), items not bought (241), then a start that answers 0 and says nothing. After that
  // the message depends on the day, with today being 5: T206 for day 5, T207 for day 6 and T274
  // for day 9.
  for (const auto& c : cases) {
    studio_set(c.script, c.episode, c.listed, 10);
    dg_set_word(uint16_t(ds::studios.at(2) + 10), c.day), dg_set_word(uint16_t(ds::studios.at(2) + 12), 19);
    bought = c.bought, started = c.started, drawn.clear();
    // A shown message leaves -4 here, so the room is set again before each click.
    dg_set_word(ds::current_room, 5);
    studio(3, 43);
    EXPECT_EQ(warning(), c.warning) << c.message;
    EXPECT_EQ(drawn, c.message);
    EXPECT_EQ(dg_s16(ds::current_room), c.message.empty() ? 5 : -4);
  }
}

TEST_F(Scripts, TheEstimateRatesTheEpisodeAndGuardsItsDivisions) {
  // Episode 1 of screenplay 30: a role (kind 3, weight 40) and a thing (kind 20, weight 60).
  const uint32_t block = far_make(0x6000, uint16_t(435 * 30 + 8));
  // An item takes three bytes after the quality byte: kind, weight and choice. With i counted from
  // 1, item 1 lies at bytes 4 to 6 of the block.
  auto item = [&](int i, int kind, int weight, int choice) {
    host_write8(0x6000, uint16_t(off_of(block) + 1 + 3 * i), uint8_t(kind));
    host_write8(0x6000, uint16_t(off_of(block) + 2 + 3 * i), uint8_t(weight));
    host_write8(0x6000, uint16_t(off_of(block) + 3 + 3 * i), uint8_t(choice));
  };
  // No list, or a thing with no choice made, gives only T352. Otherwise a rating comes first and a
  // remark after the tilde: full marks give T353, a weaker fit and level T355, quality 0 T356. The
  // last row has no items, so there are no weights to divide by, and it must still give a text.
  const struct {
    int listed, quality, fit, level, choice;
    bool items;
    std::string text;
  } cases[] = {{0, 50, 100, 60, 1, true, "T352"},         {1, 50, 100, 60, 0, true, "T352"},
               {1, 50, 100, 60, 1, true, "T353~T360"},    {1, 50, 50, 20, 1, true, "T355~B:T358"},
               {1, 0, 50, 20, 1, true, "T356~B:T358"},    {1, 50, 100, 60, 1, false, "T356~B:T359"}};
  for (const auto& c : cases) {
    // Clears the items of the case before, which the row without items depends on.
    for (int i = 1; i <= 10; ++i) item(i, 0, 0, 0);
    host_write8(0x6000, off_of(block), uint8_t(c.quality));
    if (c.items) item(1, 3, 40, 2), item(2, 20, 60, c.choice), item(3, 0x85, 90, 1);
    // The level belongs to kind 20 with choice 1, so it counts only for rows where that choice is
    // made.
    dg_set_byte(uint16_t(ds::studio_item_levels.at(20) + 1), uint8_t(c.level));
    fit = c.fit;
    studio_set(30, 1, c.listed, 10);
    drawn.clear();
    studio(3, 75);
    EXPECT_EQ(drawn, c.text) << c.fit << "/" << c.quality;
    EXPECT_EQ(dg_word(ds::room_mode), 4);
    const rec::Call* b = r.find("ui_box");
    EXPECT_EQ(std::vector<uint16_t>(b->w, b->w + 6), (std::vector<uint16_t>{0, 11, 3, 31, 9, 2}));
  }
}

TEST_F(Scripts, DroppingTheLastListSearchesFromTheCountDown) {
  // Both lists are for screenplay 30 and lie 15 bytes apart, so the search could match either one;
  // the later must go.
  dg_set_word(ds::shopping_list_count.at(1), 2);
  dg_set_word(ds::shopping_list.at(1), 30), dg_set_word(uint16_t(ds::shopping_list.at(1) + 15), 30);
  // The search begins at the index equal to the count, one past the last list. A 0 there keeps
  // that entry from matching.
  dg_set_word(uint16_t(ds::shopping_list.at(1) + 30), 0);
  studio_set(30, 2, 2, 10);
  EXPECT_EQ(studio(3, 36), 512u + 2 * 18);  // index 2 (past the last), then 1
  // The index counts from 0, so 1 is the second list.
  EXPECT_EQ(r.find("shoplist_delete")->w[1], 1);
  EXPECT_EQ(studio_b(5), 1);
  studio(3, 36);  // fewer lists than the episode: nothing
  EXPECT_EQ(r.find("shoplist_delete"), nullptr);
  EXPECT_EQ(studio_b(5), 1);
}

TEST_F(Scripts, TheShopPanelMarksEachListAndDescribesTheSelected) {
  // The selected index counts from 0 as well, so 1 picks the list for screenplay 31 and its texts
  // are the ones described.
  dg_set_word(ds::current_player, 1), dg_set_word(ds::shopping_list_count.at(1), 2), dg_set_word(ds::shopping_list_selected, 1);
  dg_set_word(ds::shopping_list.at(1), 30), dg_set_word(uint16_t(ds::shopping_list.at(1) + 2), 1);
  dg_set_word(uint16_t(ds::shopping_list.at(1) + 15), 31), dg_set_word(uint16_t(ds::shopping_list.at(1) + 17), 2);
  // Only the first list is fully bought, so the two lists must get different marks.
  r.act["script_items_bought"] = [](const rec::Call& c) { return c.w[0] == 30 ? 1u : 0u; };
  // With byte 5 at 0, the word at byte 6 is used as a film's number, which is why movie_title is
  // expected to get 12.
  host_write8(0x6000, uint16_t(435 * 31 + 5), 0), host_write16(0x6000, uint16_t(435 * 31 + 6), 12);
  r.calls.clear();
  ui_draw_shopping_lists();
  std::vector<int> marks;
  // Packs each sprite's number and its argument word 3 into one value. Sprite 20 sits at 0x10 +
  // 154, so (154 + 6) / 8 = 20, and with 6 in word 3 this gives 20006.
  for (const rec::Call& c : r.calls)
    if (c.name == "draw_sprite") marks.push_back(int(off_of(dword(c, 0)) - 0x10 + 6) / 8 * 1000 + c.w[3]);
  // Sprite 20 marks the bought list and sprite 19 the other, which is drawn twice at 18.
  EXPECT_EQ(marks, (std::vector<int>{20006, 19018, 19018}));
  EXPECT_EQ(r.find("movie_title")->w[0], 12);
  EXPECT_EQ(r.find("script_title")->w[0], 31);
  EXPECT_EQ(drawn, "T373");
  EXPECT_EQ(r.find("text_draw_wrap_free")->w[4], 29);
}

}  // namespace
