// News prices and inbox lookups, the agencies' image check, the ad genre rule, amounts in millions.
#include "rules_fixture.h"
#include "game/records.h"
#include "game/strings.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace rulesfix;

// Sets up inbox entries, station records and ad records in emulated memory, calls the news, ad and
// amount routines on them, and checks both result and charge. The charges are written as formulas
// over the steps taken, so a loop that stops early or runs too long fails even when its answer is
// right. Some routines are called a second time through their stub to check how arguments are
// passed.
struct News : Rules {
  static void inbox(std::initializer_list<int8_t> categories) {
    int i = 0;
    // Entries are 30 bytes apart with the category in byte 28; the count word set afterwards is
    // what limits the lookups.
    for (int8_t c : categories) dg_set_byte(uint16_t(ds::news_inbox.at(1) + 30 * i++ + 28), uint8_t(c));
    dg_set_word(uint16_t(ds::news_inbox_count.at(1)), uint16_t(i));
  }
  static std::string text(uint32_t p) {
    std::string s;
    for (uint16_t o = off_of(p); host_read8(seg_of(p), o); ++o) s.push_back(char(host_read8(seg_of(p), o)));
    return s;
  }
};

TEST_F(News, PriceAndInboxLookups) {
  EXPECT_EQ(cost([] { EXPECT_EQ(news_price(5), 8000); }), 10u);
  EXPECT_EQ(news_price(0), 1000);
  inbox({2, 1, 2, -1, 2});
  uint16_t n = 0;
  // Counting charges 22 for each of the five entries whether it matches or not, 123 in all.
  EXPECT_EQ(cost([&] { n = news_count_category(2); }), 13u + 5 * 22);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(news_count_category(0xFFFF), 1);  // the category byte is sign-extended
  // Finding: from -1 the first, then the next, then none.
  struct {
    uint16_t c;
    int16_t start;
    uint16_t want;
    int examined;
  } rows[] = {{2, -1, 0, 1}, {2, 0, 2, 2}, {2, 2, 4, 2}, {2, 4, 0xFFFF, 0}, {0x1FF, -1, 3, 4}};
  // The search begins one past the given start and is charged up to and including the match: from
  // 0 it examines entries 1 and 2, so 18 + 2 x 20 = 58. Category 0x1FF finds the -1 entry, as its
  // low byte is 0xFF.
  for (const auto& r : rows) {
    EXPECT_EQ(cost([&] { n = news_find_category(r.c, uint16_t(r.start)); }), 18u + 20u * r.examined);
    EXPECT_EQ(n, r.want) << r.c << " from " << r.start;
  }
  // The old entries stay in memory, so the 0 can only come from the count word.
  dg_set_word(uint16_t(ds::news_inbox_count.at(1)), 0);
  EXPECT_EQ(news_count_category(2), 0);
}

TEST_F(News, AgenciesDropSubscriptionsBelowTheirLevel) {
  const auto sub = [](int p, int j) { return uint16_t(ds::player_record.at(p) + 16 + j); };
  for (int p = 1; p <= 3; ++p)
    for (int j = 1; j <= 3; ++j) dg_set_byte(sub(p, j), 0);
  dg_set_word(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, image)), 9);
  dg_set_byte(sub(1, 1), 1), dg_set_byte(sub(1, 2), 1);
  dg_set_word(uint16_t(ds::player_record.at(3) + offsetof(ds::player_rec, image)), 4);  // a computer station
  dg_set_byte(sub(3, 1), 1);
  dg_set_byte(ds::msg_count, 0);
  // All nine pairs of station and agency are charged, but only one message: two subscriptions
  // fall, and the computer station's goes without a post.
  EXPECT_EQ(cost([] { news_agency_image_check(); }),
            13u + 3 * 54 + 9 * 40 + 59 + MSG_COUNT_NEW + PLANNER_REFRESH);
  EXPECT_EQ(dg_s8(sub(1, 1)), 1);
  EXPECT_EQ(dg_s8(sub(1, 2)), 0);
  EXPECT_EQ(dg_s8(sub(3, 1)), 0);
  EXPECT_EQ(dg_word(ds::player_message.at(0)), 338);
  EXPECT_EQ(dg_s32(uint16_t(ds::player_message.at(0) + 2)), 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"msg_count_new 1", "planner_refresh"}));
}

TEST_F(News, AdGenreRule) {
  struct {
    int8_t b[3];
    uint16_t genre, want;
    int first_bytes;  // bytes of the first test charged
    bool second;      // the second test runs
  } rows[] = {
      {{3, -5, 0}, 3, 1, 3, true},  {{3, -5, 0}, 5, 0, 2, false}, {{3, -5, 0}, 4, 0, 3, true},
      {{3, -5, 0}, 0, 1, 3, true},  {{0, 0, -2}, 2, 0, 3, false}, {{0, 0, -2}, 7, 1, 3, true},
      {{0, 0, 0}, 9, 1, 3, true},
  };
  // A positive byte names a wanted genre, a negative one a barred genre. Genre 5 meets -5 at the
  // second byte and ends there, 33 + 2 x 13 = 59; genre 4 passes all three bytes and fails only
  // the second test, 33 + 39 + 45 = 117.
  for (const auto& r : rows) {
    for (int k = 0; k < 3; ++k) far_set_byte(rec_ad(12), uint16_t(12 + k), uint8_t(r.b[k]));
    uint16_t got = 0;
    EXPECT_EQ(cost([&] { got = ad_target_group_ok(12, r.genre); }), 33u + 13u * r.first_bytes + (r.second ? 15 * 3 : 0))
        << int(r.b[0]) << "," << int(r.b[1]) << "," << int(r.b[2]) << " genre " << r.genre;
    EXPECT_EQ(got, r.want) << int(r.b[0]) << "," << int(r.b[1]) << "," << int(r.b[2]) << " genre " << r.genre;
  }
  // Ad 12 still holds the three zero bytes of the last row, which bar and demand nothing.
  EXPECT_EQ(uint16_t(game_call(rt::ad_target_group_ok, 12, 7)), 1);
}

TEST_F(News, Millions) {
  struct {
    int32_t amount;
    uint16_t mode;
    bool hundredths;
    int16_t words[2];  // what the template is filled with
    const char* want;
  } rows[] = {
      {2460000, 3, false, {2, 5}, "2,5"},    {740000, 3, true, {0, 74}, "0,74"},   {1234567, 2, true, {1, 23}, "1,23"},
      {49999, 2, true, {0, 5}, "0,05"},      {999999, 3, true, {1, 0}, "1,00"},    {1234567, 1, false, {1, 2}, "1,2"},
  };
  // Amounts are rounded, 2460000 to 2,5. Mode 3 shows hundredths below one million and decides
  // this before rounding, so 999999 gives 1,00 and not 1,0.
  for (const auto& r : rows) {
    const uint16_t words[2] = {uint16_t(r.words[0]), uint16_t(r.words[1])};
    const uint16_t tpl = r.hundredths ? ds::millions_hundredths.off : ds::millions_tenths.off;
    // What the formatter costs for this text, made and freed again so that the native's block
    // lands at the same place.
    uint32_t t = 0;
    const uint64_t fmt = cost([&] { t = str_format_words(far_make(DGROUP_SEG, tpl), words, 2); });
    EXPECT_EQ(text(t), r.want);
    mem_free(off_of(t), seg_of(t));
    uint32_t p = 0;
    EXPECT_EQ(cost([&] { p = format_millions(uint32_t(r.amount), r.mode); }), 127 + 19 + fmt) << r.amount;
    ASSERT_NE(p, 0u);
    EXPECT_EQ(text(p), r.want) << r.amount << " mode " << r.mode;
    mem_free(off_of(p), seg_of(p));
  }
  // A mode outside 1 to 3 yields a null pointer, so there is no block to free.
  EXPECT_EQ(format_millions(5000000, 4), 0u);
  const uint32_t p = game_call(rt::format_millions, uint16_t(2460000 & 0xFFFF), uint16_t(2460000 >> 16), 3);
  EXPECT_EQ(text(p), "2,5");
}

}  // namespace
