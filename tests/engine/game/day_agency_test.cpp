// The news agency: stories stepping through the nodes, items emitted, handed to the inboxes, aged
// and rated; the inbox operations of the rooms and the computer players.
#include "day_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using dayfix::calls;
using dayfix::Day;
using Names = std::vector<std::string>;

uint16_t story(int i) { return uint16_t(ds::news_stories + 21 * i); }
uint16_t templ(int t) { return uint16_t(ds::news_templates + 14 * t); }
uint16_t node(int n) { return uint16_t(ds::news_nodes + 10 * n); }
uint16_t topic(int v) { return uint16_t(ds::news_topics + 56 * v); }
uint16_t agency(int k) { return uint16_t(ds::news_agency_list + 30 * k); }
uint16_t inbox(int p, int k) { return uint16_t(ds::news_inbox.at(uint16_t(p)) + 30 * k); }
uint16_t slot(int p, int s) { return uint16_t(ds::news_slots.at(uint16_t(p)) + 30 * s); }
uint16_t subscription(int p, int c) {
  return uint16_t(ds::player_record.at(uint16_t(p)) + offsetof(ds::player_rec, subscription) + c);
}
constexpr size_t kValue = offsetof(ds::news_item_rec, value), kClass = offsetof(ds::news_item_rec, price_class),
                 kCat = offsetof(ds::news_item_rec, category);
constexpr size_t kCountdown = offsetof(ds::news_story_rec, countdown), kKind = offsetof(ds::news_story_rec, kind);

struct Agency : Day {
  void SetUp() override {
    Day::SetUp();
    std::memset(M + DGROUP_LIN + ds::news_nodes, 0, ds::news_nodes.bytes());
    std::memset(M + DGROUP_LIN + ds::news_topics, 0, ds::news_topics.bytes());
    std::memset(M + DGROUP_LIN + ds::news_templates, 0, ds::news_templates.bytes());
    std::memset(M + DGROUP_LIN + ds::news_stories, 0, ds::news_stories.bytes());
    dg_set_word(ds::game_day, 4);
    dg_set_word(ds::game_hour, 20);
    for (int p = 1; p <= 3; ++p)
      for (int c = 0; c < 4; ++c) dg_set_byte(subscription(p, c), 0);
  }
  static void node_is(int n, std::initializer_list<uint16_t> next, int8_t value, int8_t delay) {
    int g = 0;
    for (uint16_t s : next) dg_set_word(uint16_t(node(n) + 2 * g++), s);
    dg_set_byte(uint16_t(node(n) + 8), uint8_t(value));
    dg_set_byte(uint16_t(node(n) + 9), uint8_t(delay));
  }
  static void template_is(int t, std::initializer_list<int16_t> parts, int16_t start, int8_t category) {
    int j = 0;
    for (int16_t p : parts) dg_set_word(uint16_t(templ(t) + 2 * j++), uint16_t(p));
    dg_set_word(uint16_t(templ(t) + 10), uint16_t(start));
    dg_set_byte(uint16_t(templ(t) + 13), uint8_t(category));
  }
  static void phrases(int v, std::initializer_list<int8_t> values) {
    int k = 0;
    for (int8_t x : values) dg_set_byte(uint16_t(topic(v) + 45 + k++), uint8_t(x));
  }
  static void story_is(int i, uint16_t t, uint16_t n, int16_t countdown, int8_t kind) {
    dg_set_word(story(i), t);
    dg_set_word(uint16_t(story(i) + 4), n);
    dg_set_word(uint16_t(story(i) + kCountdown), uint16_t(countdown));
    dg_set_byte(uint16_t(story(i) + kKind), uint8_t(kind));
  }
  static int16_t countdown(int i) { return dg_s16(uint16_t(story(i) + kCountdown)); }
  static void item(uint16_t at, uint16_t n, int16_t value, int8_t category) {
    dg_set_word(at, n);
    dg_set_word(uint16_t(at + kValue), uint16_t(value));
    dg_set_byte(uint16_t(at + kCat), uint8_t(category));
  }
  static int16_t value(uint16_t at) { return dg_s16(uint16_t(at + kValue)); }
  static uint16_t agency_count() { return dg_word(ds::news_agency_count); }
  static uint16_t inbox_count(int p) { return dg_word(ds::news_inbox_count.at(uint16_t(p))); }
};

TEST_F(Agency, EmitValuePriceClassAndFullList) {
  // Template 5: a topic part with phrase value 10, one with -4, one copied word (no weight).
  template_is(5, {7, 1000, 2009, 0, 0}, 1, 2);
  phrases(7, {0, 0, 10});
  node_is(40, {41}, 50, 2);
  story_is(2, 5, 40, 0, 2);
  dg_set_word(uint16_t(story(2) + 6), 3);
  dg_set_word(uint16_t(story(2) + 8), 3);
  dg_set_word(uint16_t(story(2) + 10), 2);
  // One weighted part (topic 7, phrase value 10): value = node x (10 x 70 / 10 + 30) / 100; the
  // copied word and topic 2009 weigh nothing.
  struct {
    int8_t node_value;
    int16_t value;
    uint8_t cls;
  } rows[] = {{50, 50, 3}, {60, 60, 4}, {15, 15, 0}, {16, 16, 1}, {100, 100, 5}};
  for (const auto& r : rows) {
    dg_set_word(ds::news_agency_count, 0);
    dg_set_byte(uint16_t(node(40) + 8), uint8_t(r.node_value));
    const uint64_t t0 = T;
    news_emit(2);
    EXPECT_EQ(agency_count(), 1);
    EXPECT_EQ(value(agency(0)), r.value) << int(r.node_value);
    EXPECT_EQ(dg_byte(uint16_t(agency(0) + kClass)), r.cls) << int(r.node_value);
    EXPECT_EQ(T - t0, 104u + 5 * 66 + 10 * r.cls);
  }
  // The item: node, topics (remainder by 1000) and phrases, kind, day and hour.
  const uint16_t want[] = {40, 7, 3, 0, 3, 9, 2, 0, 0, 0, 0};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(dg_word(uint16_t(agency(0) + 2 * k)), want[k]) << k;
  EXPECT_EQ(dg_byte(uint16_t(agency(0) + kCat)), 2);
  EXPECT_EQ(dg_word(uint16_t(agency(0) + 26)), 4);
  EXPECT_EQ(dg_word(uint16_t(agency(0) + 24)), 20);
  // Phrase values that weigh: value = T16(node x (T16(sum x 70) / weight + 30)) / 100.
  dg_set_byte(uint16_t(node(40) + 8), 40);
  phrases(7, {0, 0, 5});
  dg_set_word(ds::news_agency_count, 0);
  news_emit(2);
  EXPECT_EQ(value(agency(0)), 40 * (5 * 70 / 10 + 30) / 100);

  // A full list drops its oldest item; the new one lands in place 19.
  for (int k = 0; k < 20; ++k) item(agency(k), uint16_t(100 + k), 1, 1);
  dg_set_word(ds::news_agency_count, 20);
  uint64_t t0 = T;
  news_emit(2);
  const uint64_t copies = 19 * (20 + 5 + 31 * 10);  // a loop charge and a 30-byte far_memcpy per place
  EXPECT_EQ(agency_count(), 20);
  EXPECT_EQ(dg_word(agency(0)), 101);
  EXPECT_EQ(dg_word(agency(18)), 119);
  EXPECT_EQ(dg_word(agency(19)), 40);
  EXPECT_EQ(T - t0, 104u + copies + 5 * 66 + 10 * 1);
  // An event: node value, topic and phrase words, category 1; the other bytes keep what they held.
  node_is(300, {9999}, -7, 0);
  dg_set_word(uint16_t(agency(19) + 10), 0xBEEF);
  t0 = T;
  news_add_event(300, 12, 4);
  EXPECT_EQ(T - t0, 49u + copies);
  EXPECT_EQ(dg_word(agency(19)), 300);
  EXPECT_EQ(value(agency(19)), -7);
  EXPECT_EQ(dg_word(uint16_t(agency(19) + 2)), 12);
  EXPECT_EQ(dg_word(uint16_t(agency(19) + 4)), 4);
  EXPECT_EQ(dg_word(uint16_t(agency(19) + 10)), 0xBEEF);
  EXPECT_EQ(dg_byte(uint16_t(agency(19) + kCat)), 1);
  EXPECT_EQ(dg_word(agency(18)), 40);
}

TEST_F(Agency, AdvanceChoosesSoonestAndWalksTheGraph) {
  template_is(3, {}, 1, 1);
  node_is(10, {11, 11, 11, 11}, 20, 4);
  node_is(11, {9999, 9999, 9999, 9999}, 20, 6);
  // Countdown -2 wins over 0 at horizon 0; a story above the horizon waits.
  story_is(0, 3, 10, 0, 2);
  story_is(4, 3, 10, -2, 2);
  story_is(5, 3, 10, 1, 1);
  EXPECT_EQ(news_advance_story(0), 4);
  EXPECT_EQ(dg_word(uint16_t(story(4) + 4)), 11);
  EXPECT_EQ(countdown(4), -2 + 6) << "the next node's delay is added at horizon 0";
  EXPECT_EQ(news_advance_story(0), 0);
  EXPECT_EQ(agency_count(), 2);
  EXPECT_EQ(news_advance_story(0), 0xFFFF);
  // A horizon takes kind-1 stories only, and the delay replaces the countdown.
  story_is(6, 3, 10, 900, 1);
  EXPECT_EQ(news_advance_story(1000), 5);
  EXPECT_EQ(countdown(5), 6);
  EXPECT_EQ(news_advance_story(1000), 5) << "the soonest kind-1 story again";
  // At 9999 the story ends: the template word moves to +2 and the slot is free.
  EXPECT_EQ(dg_word(story(5)), 0);
  EXPECT_EQ(dg_word(uint16_t(story(5) + 2)), 3);
  EXPECT_EQ(news_advance_story(1000), 6);
  // Draws of an empty successor are drawn again (a loop charge 23 each).
  node_is(10, {0, 0, 0, 12}, 20, 4);
  node_is(12, {9999}, 20, 1);
  story_is(1, 3, 10, 0, 2);
  EXPECT_EQ(news_advance_story(0), 1);
  EXPECT_EQ(dg_word(uint16_t(story(1) + 4)), 12);
}

TEST_F(Agency, StartStoriesTakesTemplatesOfTheKind) {
  // Kind 2: templates 4 and 9; template 9 already told, 4 free; kind 3 in the way.
  template_is(4, {6, 1000, 0, 2006, 1500}, 30, 2);
  template_is(9, {6}, 31 - 1000, 2);
  template_is(5, {6}, 32, 3);
  phrases(6, {0, 5, 0, 0, 0, 0, 0, 0, 0, 7});
  for (int i = 0; i < 7; ++i) story_is(i, 1, 1, 5, 0);  // busy
  template_is(1, {}, 1, 0);
  story_is(3, 0, 0, 0, 2);
  news_start_stories();
  EXPECT_EQ(dg_word(story(3)), 4);
  EXPECT_EQ(dg_word(uint16_t(story(3) + 4)), 30);
  EXPECT_EQ(dg_s16(uint16_t(templ(4) + 10)), 30 - 1000);
  EXPECT_EQ(countdown(3), 3);
  const uint16_t p0 = dg_word(uint16_t(story(3) + 6)), p3 = dg_word(uint16_t(story(3) + 12));
  EXPECT_TRUE(p0 == 2 || p0 == 10) << p0;
  EXPECT_EQ(dg_word(uint16_t(story(3) + 8)), p0) << "1000: the phrase of the part before";
  EXPECT_EQ(dg_word(uint16_t(story(3) + 10)), 0);
  EXPECT_TRUE(p3 == 2 || p3 == 10) << "2006: topic 6 too";
  EXPECT_NE(p3, p0) << "a phrase in use by a running story is drawn again";
  EXPECT_EQ(dg_word(uint16_t(story(3) + 14)), p3);
  // Both of the kind told now: they come back at once (+1,000) and one is taken.
  story_is(3, 0, 0, 0, 2);
  news_start_stories();
  const uint16_t t = dg_word(story(3));
  EXPECT_TRUE(t == 4 || t == 9) << t;
  EXPECT_EQ(dg_s16(uint16_t(templ(t == 4 ? 9 : 4) + 10)), t == 4 ? 31 : 30);
  EXPECT_EQ(dg_s16(uint16_t(templ(t) + 10)), (t == 4 ? 30 : 31) - 1000);
  EXPECT_EQ(dg_s16(uint16_t(templ(5) + 10)), 32) << "another kind's template is left";
  // A part 1000 first copies the node word.
  template_is(9, {1000, 0, 0, 0, 0}, 31, 2);
  template_is(4, {1000, 0, 0, 0, 0}, -500, 2);
  story_is(3, 0, 0, 0, 2);
  news_start_stories();
  EXPECT_EQ(dg_word(uint16_t(story(3) + 6)), 31);
}

TEST_F(Agency, VariantInUseLooksAtRecordsOneToSeven) {
  template_is(2, {0, 0, 8}, 1, 1);
  story_is(0, 2, 1, 0, 1);
  dg_set_word(uint16_t(story(0) + 10), 4);
  uint64_t t0 = T;
  EXPECT_EQ(news_variant_in_use(8, 4), 0) << "slot 0 is not looked at";
  EXPECT_EQ(T - t0, 12u + 7 * (53 + 5 * 21));
  story_is(7, 1002, 1, 0, 1);  // the seventh record, past slot 6; its template word taken modulo 1000
  dg_set_word(uint16_t(story(7) + 10), 4);
  EXPECT_EQ(news_variant_in_use(8, 4), 1);
  EXPECT_EQ(news_variant_in_use(8, 5), 0);
}

TEST_F(Agency, TickOrderAndFill) {
  // The tick's own steps with its callees recorded: due stories until none, then the fill of kind-1
  // items while fewer than `fill` and a story was stepped.
  std::vector<uint32_t> advance = {2, 0xFFFF, 5, 6}, cat1 = {0, 1, 3};
  plant_over(rt::news_advance_story.seg, rt::news_advance_story.off, "news_advance_story", 1, [&](const std::vector<uint16_t>&) {
    const uint32_t r = advance.front();
    advance.erase(advance.begin());
    return r;
  });
  plant_over(rt::news_count_cat1.seg, rt::news_count_cat1.off, "news_count_cat1", 0, [&](const std::vector<uint16_t>&) {
    const uint32_t r = cat1.front();
    cat1.erase(cat1.begin());
    return r;
  });
  plant_over(rt::news_start_stories.seg, rt::news_start_stories.off, "news_start_stories", 0);
  plant_over(rt::news_distribute.seg, rt::news_distribute.off, "news_distribute", 0);
  story_is(1, 3, 1, 4, 1);
  story_is(2, 0, 1, 4, 1);
  calls.clear();
  const uint64_t t0 = T;
  news_tick(5, 3);
  EXPECT_EQ(strs(), (Names{"news_advance_story(0)", "news_advance_story(0)", "news_start_stories", "news_count_cat1",
                           "news_advance_story(1000)", "news_count_cat1", "news_advance_story(1000)",
                           "news_count_cat1", "news_start_stories", "news_distribute"}));
  EXPECT_EQ(countdown(1), -1);
  EXPECT_EQ(countdown(2), 4) << "a free slot's countdown stays";
  EXPECT_EQ(T - t0, 13u + 7 * 23 + 2 * 7 + 2 * 10);
  // No fill when enough, and a fill stops when no story qualifies.
  advance = {0xFFFF, 0xFFFF};
  cat1 = {0, 0};
  calls.clear();
  news_tick(1, 2);
  EXPECT_EQ(count("news_advance_story"), 2);
  advance = {0xFFFF};
  cat1 = {2};
  calls.clear();
  news_tick(1, 2);
  EXPECT_EQ(count("news_advance_story"), 1);
}

TEST_F(Agency, TickOnContentRunsStoriesToItems) {
  // Three stories of kind 1 and one of kind 2, all real natives: a day change's tick fills the
  // agency with at least three category-1 items and hands them to the subscribers.
  for (int t = 1; t <= 6; ++t) template_is(t, {int16_t(t), 1000}, int16_t(10 * t), int8_t(t <= 4 ? 1 : 2));
  for (int v = 1; v <= 6; ++v) phrases(v, {3, 4, 5, 6, 7, 8, 9, 10, 2, 1});
  for (int n = 10; n <= 70; ++n) node_is(n, {uint16_t(n % 10 == 3 ? 9999 : n + 1)}, int8_t(10 + n % 7), 2);
  for (int i = 0; i < 7; ++i) story_is(i, 0, 0, 0, int8_t(i < 3 ? 1 : i == 3 ? 2 : 4));
  template_is(7, {}, 13, 4);
  dg_set_word(ds::news_agency_count, 0);
  dg_set_byte(subscription(1, 1), 1);
  dg_set_byte(subscription(2, 2), 1);
  news_tick(5, 3);
  EXPECT_EQ(agency_count(), 0);
  int cat1 = 0;
  for (int k = 0; k < inbox_count(1); ++k) cat1 += dg_s8(uint16_t(inbox(1, k) + kCat)) == 1;
  EXPECT_GE(cat1, 3);
  EXPECT_EQ(cat1, inbox_count(1));
  EXPECT_EQ(inbox_count(3), 0);
  for (int k = 0; k < inbox_count(2); ++k) EXPECT_EQ(dg_s8(uint16_t(inbox(2, k) + kCat)), 2);
  for (int i = 0; i < 7; ++i) EXPECT_NE(dg_word(story(i)), 0) << "every slot holds a story again";
}

TEST_F(Agency, DistributeToSubscribers) {
  item(agency(0), 1, 10, 1);
  item(agency(1), 2, 20, 3);
  item(agency(2), 3, 30, 2);  // nobody takes category 2: lost
  dg_set_word(ds::news_agency_count, 3);
  dg_set_byte(subscription(1, 1), 1);
  dg_set_byte(subscription(1, 3), 1);
  dg_set_byte(subscription(3, 3), 1);
  // Station 3's inbox is full: its oldest item goes first.
  for (int k = 0; k < 20; ++k) item(inbox(3, k), uint16_t(500 + k), 5, 1);
  dg_set_word(ds::news_inbox_count.at(3), 20);
  news_distribute();
  EXPECT_EQ(agency_count(), 0);
  EXPECT_EQ(inbox_count(1), 2);
  EXPECT_EQ(dg_word(inbox(1, 0)), 1);
  EXPECT_EQ(dg_word(inbox(1, 1)), 2);
  EXPECT_EQ(inbox_count(2), 0);
  EXPECT_EQ(inbox_count(3), 20);
  EXPECT_EQ(dg_word(inbox(3, 0)), 501);
  EXPECT_EQ(dg_word(inbox(3, 19)), 2);
  // An empty list: nothing, not even the loop.
  const uint64_t t0 = T;
  news_distribute();
  EXPECT_EQ(T - t0, 14u);
}

TEST_F(Agency, AgeRateAndInboxOperations) {
  // Ageing to 85 per cent with classes recomputed; slot 0 stays; the place after the last is aged.
  item(inbox(1, 0), 1, 60, 1);
  item(inbox(1, 1), 2, 17, 1);
  item(inbox(1, 2), 0, 40, 1);  // past the count: aged too
  dg_set_word(ds::news_inbox_count.at(1), 2);
  item(inbox(2, 0), 3, 20, 1);  // count 0: place 0 aged
  for (int s = 0; s < 4; ++s) item(slot(1, s), 9, int16_t(10 * (s + 1)), 1);
  dg_set_byte(uint16_t(slot(1, 1) + kClass), 7);
  news_age(85, 85);
  EXPECT_EQ(value(inbox(1, 0)), 51);
  EXPECT_EQ(dg_byte(uint16_t(inbox(1, 0) + kClass)), 4);
  EXPECT_EQ(value(inbox(1, 1)), 14);
  EXPECT_EQ(dg_byte(uint16_t(inbox(1, 1) + kClass)), 0);
  EXPECT_EQ(value(inbox(1, 2)), 34);
  EXPECT_EQ(value(inbox(2, 0)), 17);
  EXPECT_EQ(value(slot(1, 0)), 10) << "slot 0 is not aged";
  EXPECT_EQ(value(slot(1, 1)), 17);
  EXPECT_EQ(dg_byte(uint16_t(slot(1, 1) + kClass)), 7) << "a slot's class stays";
  EXPECT_EQ(value(slot(1, 3)), 34);
  // The day change: every value 0, inbox classes 0.
  news_age(0, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(value(inbox(1, k)), 0);
  EXPECT_EQ(dg_byte(uint16_t(inbox(1, 0) + kClass)), 0);
  for (int s = 1; s < 4; ++s) EXPECT_EQ(value(slot(1, s)), 0);

  // Rating: the three aired slots' mean, 10, 20, 31 -> 20.
  for (int s = 1; s < 4; ++s) item(slot(2, s), 9, int16_t(s == 3 ? 31 : 10 * s), 1);
  uint64_t t0 = T;
  news_rate_player(2);
  EXPECT_EQ(dg_byte(ds::news_value.at(2)), 20);
  EXPECT_EQ(T - t0, 15u + 3 * 16);

  // Inbox operations: delete place 1 of 4, take the first into slot 2, drop the oldest.
  for (int k = 0; k < 5; ++k) item(inbox(3, k), uint16_t(700 + k), 9, 1);
  dg_set_word(ds::news_inbox_count.at(3), 4);
  news_inbox_delete(3, 1);
  EXPECT_EQ(inbox_count(3), 3);
  EXPECT_EQ(dg_word(inbox(3, 1)), 702);
  EXPECT_EQ(dg_word(inbox(3, 3)), 704) << "the place after the last moves down too";
  news_slot_take_first(3, 2);
  EXPECT_EQ(dg_word(slot(3, 2)), 700);
  EXPECT_EQ(inbox_count(3), 2);
  EXPECT_EQ(dg_word(inbox(3, 0)), 702);
  // Subscriptions toggle 0 <-> 1, any other value to 0.
  news_toggle_subscription(2, 3);
  EXPECT_EQ(dg_byte(subscription(2, 3)), 1);
  news_toggle_subscription(2, 3);
  EXPECT_EQ(dg_byte(subscription(2, 3)), 0);
  dg_set_byte(subscription(2, 3), 5);
  news_toggle_subscription(2, 3);
  EXPECT_EQ(dg_byte(subscription(2, 3)), 0);
  EXPECT_EQ(news_count_cat1(), 0);
}

// Content the pack editor allows and the game's data never holds: the game would draw for ever or
// price an item from beyond its table; the agency plays it.
TEST_F(Agency, ContentTheEditorAllowsIsPlayed) {
  template_is(3, {}, 1, 1);
  // A node that leads nowhere ends its story as a successor 9999 would.
  node_is(10, {}, 20, 4);
  story_is(0, 3, 10, 0, 1);
  EXPECT_EQ(news_advance_story(0), 0);
  EXPECT_EQ(dg_word(story(0)), 0);
  EXPECT_EQ(dg_word(uint16_t(story(0) + 2)), 3);
  // A value above every price class limit (node value 127, the phrases at their top) takes the
  // last class; 100 is still class 5 and 15 class 0.
  for (auto [v, cls] : {std::pair{127, 5}, std::pair{101, 5}, std::pair{100, 5}, std::pair{15, 0}}) {
    node_is(11, {9999}, int8_t(v), 1);
    story_is(1, 3, 11, 0, 1);
    news_emit(1);
    const uint16_t it = agency(agency_count() - 1);
    EXPECT_EQ(value(it), v);
    EXPECT_EQ(dg_byte(uint16_t(it + kClass)), cls) << v;
  }
  // The inbox's hourly ageing prices by the same rule.
  dg_set_word(ds::news_inbox_count.at(1), 1);
  item(inbox(1, 0), 11, 127, 1);
  news_age(100, 100);
  EXPECT_EQ(dg_byte(uint16_t(inbox(1, 0) + kClass)), 5);
  // A kind without a template to start from leaves its slot free; the other slots start.
  for (int i = 0; i < 7; ++i) story_is(i, 1, 1, 5, 0);
  story_is(4, 0, 0, 0, 5);
  story_is(5, 0, 0, 0, 1);
  template_is(3, {}, 12, 1);
  news_start_stories();
  EXPECT_EQ(dg_word(story(4)), 0);
  EXPECT_EQ(dg_word(story(5)), 3);
  // A topic whose only phrase a running story uses is shared, not drawn for ever.
  template_is(8, {21}, 5, 5);
  phrases(21, {0, 0, 4});
  template_is(7, {21}, 6, 1);
  story_is(1, 7, 6, 5, 1);
  dg_set_word(uint16_t(story(1) + 6), 3);
  news_start_stories();
  EXPECT_EQ(dg_word(story(4)), 8);
  EXPECT_EQ(dg_word(uint16_t(story(4) + 6)), 3);
}

using AgencyDeathTest = Agency;
TEST_F(AgencyDeathTest, ATopicWithoutAnyPhraseHaltsNamingTemplateAndTopic) {
  for (int i = 0; i < 7; ++i) story_is(i, 1, 1, 5, 0);
  story_is(4, 0, 0, 0, 5);
  template_is(8, {21}, 5, 5);
  EXPECT_EXIT(news_start_stories(), ::testing::ExitedWithCode(3), "news templates #8, parts: news topics #21 has no phrase");
}

}  // namespace
