// The newsroom: news texts (placeholder order, the cache and its fix), the agencies and tray, the
// broadcast slots and the inbox (category wrap, tabs, arrows, scrolling).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/fixes.h"
#include "room_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// The player every case uses: it is both the index into the per-player tables and the value SetUp
// puts in current_player, so the two have to agree.
constexpr uint16_t kP = 1;

// Keeps the first n values; a shorter row comes back whole, so the comparison then fails on its
// length.
std::vector<uint8_t> head(std::vector<uint8_t> v, size_t n) {
  if (v.size() > n) v.resize(n);
  return v;
}

// Records are 30 bytes apart, v counting from 0.
uint16_t inbox_item(int v) { return uint16_t(ds::news_inbox.at(kP) + 30 * v); }
int inbox_count() { return dg_s16(ds::news_inbox_count.at(kP)); }
int8_t category(uint16_t item) { return dg_s8(uint16_t(item + offsetof(ds::news_item_rec, category))); }

// As the rules' inbox searches, over the current player's inbox.
void count_standin() {
  // The category byte is compared sign-extended, and entries at or past the inbox count are
  // ignored, so setting that count to 0 empties the inbox without clearing its records.
  stub_run<"w", 16>(+[](uint16_t c) -> uint16_t {
    uint16_t n = 0;
    for (int v = 0; v < inbox_count(); ++v) n = uint16_t(n + (category(inbox_item(v)) == int16_t(c)));
    return n;
  });
}
void find_standin() {
  // The search begins after start, so 0xFFFF (-1) looks from entry 0 and a found index can be
  // passed back to get the next match. 0xFFFF also means none found.
  stub_run<"ww", 16>(+[](uint16_t c, uint16_t start) -> uint16_t {
    for (int v = int16_t(start) + 1; v < inbox_count(); ++v)
      if (uint8_t(category(inbox_item(v))) == uint8_t(c)) return uint16_t(v);
    return 0xFFFF;
  });
}
void price_standin() {
  stub_run<"w", 16>(+[](uint16_t cls) -> uint16_t { return uint16_t(100 * cls); });
}

struct NewsFix : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    native_plant(rt::news_count_category.seg, rt::news_count_category.off, count_standin, 1);
    native_plant(rt::news_find_category.seg, rt::news_find_category.off, find_standin, 1);
    native_plant(rt::news_price.seg, rt::news_price.off, price_standin, 1);
    // Entry k of this bank is drawn in colour 0x90 + k, so one pixel tells which entry was put
    // there: 0x94 is entry 4.
    dg_set_far(ds::room_slots.at(1), bank(0x5000, 12, 1, 8, 0x90));
    texts({{259, "HEUTE"}, {268, "GESTERN"}});
    dg_set_word(ds::current_player, kP);
    dg_set_word(ds::game_day, 7);
    // Topic 1's phrases "X0" and "X1".
    dg_set_far(ds::news_topics.at(1), heap_text("X0"));
    // The phrases are far pointers, 4 bytes each, so phrase q of a topic lies at 4 * q.
    dg_set_far(uint16_t(ds::news_topics.at(1) + 4), heap_text("X1"));
    for (int i = 0; i < 5; ++i) dg_set_byte(ds::news_part_order.at(i), 0);
    // Indexed by category from 1: category 2 gives style 4 and category 3 style 7, which the style
    // checks below rely on.
    const uint8_t styles[6] = {5, 4, 7, 5, 4, 7};
    for (int c = 1; c <= 6; ++c) dg_set_byte(ds::news_slot_styles.at(c), styles[c - 1]);
    dg_set_word(ds::newsroom_category, 1), dg_set_word(ds::newsroom_scroll, 0);
  }
  void TearDown() override {
    // The mask is global; left set, it would carry the cache fix into later tests.
    fix_mask = 0;
    RoomScreens::TearDown();
  }
  static void cache_text(int e, uint16_t id, const char* tpl) {
    dg_set_word(ds::news_text_cache.at(e), id);
    dg_set_far(uint16_t(ds::news_text_cache.at(e) + 2), heap_text(tpl));
  }
  // An item with text id, parts 0 and 1 the phrases X0 and X1, hour, day, category and price class.
  static void item(uint16_t at, uint16_t id, int hour, int day, int cat, int cls) {
    dg_set_word(at, id);
    // Each part is a pair of words, topic then phrase: part 1 is (1, 1), hence "X1", the text that
    // #2 brings in.
    for (int q = 0; q < 2; ++q) dg_set_word(uint16_t(at + 2 + 4 * q), 1), dg_set_word(uint16_t(at + 4 + 4 * q), uint16_t(q));
    dg_set_word(uint16_t(at + offsetof(ds::news_item_rec, hour)), uint16_t(hour));
    dg_set_word(uint16_t(at + offsetof(ds::news_item_rec, day)), uint16_t(day));
    dg_set_byte(uint16_t(at + offsetof(ds::news_item_rec, category)), uint8_t(cat));
    dg_set_byte(uint16_t(at + offsetof(ds::news_item_rec, price_class)), uint8_t(cls));
  }
};

using NewsText = NewsFix;

TEST_F(NewsText, PlaceholdersAndCache) {
  const uint16_t at = inbox_item(0);
  item(at, 30, 19, 7, 1, 1);
  struct {
    const char* tpl;
    const char* want;
  } cases[] = {{"#2 then #1", "X1 then X0"}, {"#1#1", "X0X0"}, {"PLAIN", "PLAIN"}};
  for (const auto& c : cases) {
    // The same entry and id get a new template each round, so the result must be built from the
    // template at each call, not remembered by id.
    cache_text(3, 30, c.tpl);
    EXPECT_EQ(str(news_text(uint32_t(DGROUP_SEG) << 16 | at, 30)), c.want) << c.tpl;
  }
  // A text id held only in entry 22: entry 20 without the fix, entry 22 with it.
  for (int e = 0; e < 24; ++e) dg_set_word(ds::news_text_cache.at(e), 0);
  cache_text(20, 99, "TWENTY");
  cache_text(22, 31, "TWENTYTWO");
  EXPECT_EQ(str(news_text(uint32_t(DGROUP_SEG) << 16 | at, 31)), "TWENTY");
  fix_mask = FIX_NEWS_CACHE;
  EXPECT_EQ(str(news_text(uint32_t(DGROUP_SEG) << 16 | at, 31)), "TWENTYTWO");
}

using NewsScreens = NewsFix;

TEST_F(NewsScreens, AgenciesAndTray) {
  cells_on_marked();
  // The byte at offset 2 belongs to agency 2, so just the middle of the three pictures changes to
  // entry 2.
  dg_set_byte(uint16_t(ds::player_record.at(kP) + offsetof(ds::player_rec, subscription) + 2), 1);
  ui_draw_news_agencies(kP);
  EXPECT_EQ(screen(7, 91), 0x91);
  EXPECT_EQ(screen(28, 91), 0x92) << "agency 2 subscribed";
  EXPECT_EQ(screen(50, 91), 0x91);
  EXPECT_EQ(screen(81, 92), 0x94) << "an empty tray";
  dg_set_word(ds::news_inbox_count.at(kP), 1);
  ui_draw_news_agencies(kP);
  EXPECT_EQ(screen(81, 92), 0x93);
  expect_screen_goldens("screens_news_agencies");
}

TEST_F(NewsScreens, BroadcastSlots) {
  cells_on_marked();
  for (int e = 0; e < 3; ++e) cache_text(e, uint16_t(40 + e), "N#1");
  // Offsets 30 and 90 fill the first and third slots on screen; the one at 60 stays empty. The
  // slots are 34 rows apart, so their styles are read at rows 7, 41 and 75.
  item(uint16_t(ds::news_slots.at(kP) + 30), 40, 19, 7, 2, 2);
  item(uint16_t(ds::news_slots.at(kP) + 90), 42, 20, 6, 3, 1);
  ui_draw_news_slots(kP, 0);
  EXPECT_GE(dg_word(ds::news_slots_popup_slot), 1);
  EXPECT_EQ(style_at(160, 4), 0);
  EXPECT_EQ(style_at(164, 7), 4) << "category 2";
  EXPECT_EQ(style_at(164, 41), 1) << "an empty slot";
  EXPECT_EQ(style_at(164, 75), 7) << "category 3";
  EXPECT_EQ(row_glyphs(166, 306, 8), glyphs("NX0"));
  // The line is cut to its 17 cells: its beginning tells the hour and the day.
  EXPECT_EQ(head(row_glyphs(166, 306, 32), 13), glyphs("***19:00HEUTE"));
  EXPECT_EQ(head(row_glyphs(166, 306, 100), 15), glyphs("***20:00GESTE**")) << "another day, cut to five";
  expect_screen_goldens("screens_news_slots");
  ui_draw_news_slots(kP, 1);
  // The count covers both calls: drawing with 0 must not present, drawing with 1 must do so once.
  EXPECT_EQ(presents, 1);
}

TEST_F(NewsScreens, InboxCategoriesArrowsAndScroll) {
  cells_on_marked();
  // Category 1 holds items 0, 3, 4, 5 and 6, category 2 holds 1 and 2, category 3 none. Scroll 3
  // therefore skips 0, 3 and 4 and shows T5 and T6.
  const int cats[] = {1, 2, 2, 1, 1, 1, 1};
  for (int v = 0; v < 7; ++v) {
    cache_text(v, uint16_t(10 + v), ("T" + std::to_string(v)).c_str());
    item(inbox_item(v), uint16_t(10 + v), 18, 7, cats[v], 0);
  }
  dg_set_word(ds::news_inbox_count.at(kP), 7);
  dg_set_word(ds::newsroom_category, 3);
  dg_set_word(ds::newsroom_scroll, 3);
  ui_draw_news_inbox(0);
  EXPECT_EQ(dg_word(ds::newsroom_category), 1) << "category 3 is empty: round to 1";
  EXPECT_EQ(screen(13, 8), 0x90 + 12) << "the mark over tab 1";
  EXPECT_EQ(screen(37, 8), 0x96) << "tab 2";
  EXPECT_NE(screen(61, 8), 0x97) << "no tab 3";
  EXPECT_EQ(screen(101, 8), 0x98) << "up arrow";
  EXPECT_NE(screen(121, 8), 0x99) << "no down arrow: 3 + 2 is not below 5";
  EXPECT_EQ(row_glyphs(14, 150, 42), glyphs("T5"));
  EXPECT_EQ(row_glyphs(14, 150, 76), glyphs("T6"));
  EXPECT_EQ(style_at(12, 41), 5);
  expect_screen_goldens("screens_news_inbox");

  // The category is still the 1 that the first draw stored, so scroll 0 shows its first two items,
  // 0 and 3; now 0 + 2 is below 5 and the down arrow appears.
  dg_set_word(ds::newsroom_scroll, 0);
  ui_draw_news_inbox(2);
  EXPECT_EQ(screen(121, 8), 0x99);
  EXPECT_EQ(row_glyphs(14, 150, 42), glyphs("T0"));
  EXPECT_EQ(row_glyphs(14, 150, 76), glyphs("T3"));
  ui_draw_news_inbox(1);
  // One present after three draws: arguments 0 and 2 leave the display alone.
  EXPECT_EQ(presents, 1);

  // No news of the three categories: the box alone.
  dg_set_word(ds::news_inbox_count.at(kP), 0);
  // Wipes the earlier draws; otherwise the old mark over tab 1 would still be there and fail the
  // last check.
  bitmap(kScreen, 40, 200, 0xEE);
  ui_draw_news_inbox(2);
  EXPECT_EQ(style_at(8, 4), 0);
  EXPECT_NE(screen(13, 8), 0x90 + 12) << "no tabs";
}

}  // namespace
