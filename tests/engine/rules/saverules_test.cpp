// The save rules' text, its acceptance of values and the switching of the running rules; the money
// options' accessors and text rewriters.
#include <cstring>
#include <string>

#include "game/saverules.h"
#include "rules_fixture.h"
#include "core/events.h"
#include "core/options.h"
#include "rules/money_options.h"
#include "game/savegame.h"

namespace {

using namespace rulesfix;

// Puts the options carried by the rules' text back to unset. For credit, terror and the prizes
// that is -1, because 0 is a real setting there; the others use 0. tables_offers_init comes last,
// after the option values that the table sizes such as g_nlots follow. start_money_opt is not
// among them, so a test that sets it has to put it back itself.
void plain_options() {
  fix_respec(nullptr);
  fourth_speed_opt = 0, ai_improve_opt = 0;
  credit_line_opt = -1, terror_damage_opt = -1;
  for (long& r : rudar_prize_opt) r = -1;
  ad_offers_opt = film_offers_opt = auction_lots_opt = 0;
  series_top_opt = orig_scripts_opt = ad_fit_opt = 0;
  tables_offers_init();
}

// Each test begins on the loaded test game with plain options, so the first text it applies takes
// the plain values as the start's rules to keep.
struct SaveRules : Rules {
  void SetUp() override {
    Rules::SetUp();
    plain_options();
  }
  void TearDown() override {
    testing::internal::CaptureStderr();
    // Resource 43 stands for a new game: it hands back the start's rules if a test left a
    // savegame's rules running, and forgets the kept copy. Without this the next test would
    // inherit it. The message appears only when there was something to restore, hence the capture.
    saverules_apply(43, nullptr, 0);
    testing::internal::GetCapturedStderr();
    saverules_after_load();
    seats_humans = 0, difftest_on = 0;
    plain_options();
    Rules::TearDown();
  }
  // The string is built from the returned length, not from a terminator, so a result of 0 gives an
  // empty string.
  static std::string text() {
    char buf[768];
    const uint16_t n = saverules_text(buf, sizeof buf);
    return std::string(buf, n);
  }
  // Applies t as the text found in the savegame of resource res and returns what was printed, so a
  // caller can check the message or that there was none.
  static std::string apply(uint16_t res, const std::string& t) {
    testing::internal::CaptureStderr();
    saverules_apply(res, reinterpret_cast<const uint8_t*>(t.data()), uint16_t(t.size()));
    return testing::internal::GetCapturedStderr();
  }
};

// Rules need saving only when some value differs from the plain game, and not at all in a network
// game or under difftest, whatever the options say.
TEST_F(SaveRules, NeededOnlyOffThePlainValues) {
  EXPECT_EQ(saverules_needed(), 0);
  ad_fit_opt = 1;
  EXPECT_EQ(saverules_needed(), 1);
  seats_humans = 1;
  EXPECT_EQ(saverules_needed(), 0);
  seats_humans = 0, difftest_on = 1;
  EXPECT_EQ(saverules_needed(), 0);
  difftest_on = 0, ad_fit_opt = 0;
  // Ten is the plain game's own number of offers, so asking for ten counts the same as leaving the
  // option unset.
  ad_offers_opt = 10;
  EXPECT_EQ(saverules_needed(), 0);
  rudar_prize_opt[3] = 1;
  EXPECT_EQ(saverules_needed(), 1);
}

TEST_F(SaveRules, EveryKeyRoundTrips) {
  fix_respec("intruder,live-aid");
  fourth_speed_opt = 1, ai_improve_opt = 2, credit_line_opt = 700000, terror_damage_opt = 1000;
  // The second prize is unset. The text has no word for that and writes 0, which reads back as -1,
  // so the round trip still holds.
  rudar_prize_opt[0] = 5, rudar_prize_opt[1] = -1, rudar_prize_opt[2] = 7, rudar_prize_opt[3] = 100000000;
  ad_offers_opt = 17, film_offers_opt = 12, auction_lots_opt = 20, series_top_opt = 1, orig_scripts_opt = 1, ad_fit_opt = 1;
  const std::string t = text();
  EXPECT_EQ(t, "fixes=intruder,live-aid speed4=1 aiimp=2 credit=700000 terror=1000 rudar=5,0,7,100000000 offers=17 "
               "filmoffers=12 lots=20 sertop=1 scripts=1 adfit=1");
  // Everything is wiped first, so whatever the second text shows can have come only from applying
  // the first.
  plain_options();
  const std::string err = apply(213, t);
  // The slot in the message is the resource number less 209: 213 is slot 4, as 215 is slot 6
  // further down.
  EXPECT_EQ(err, "[save-rules] slot 4: the savegame's rules: " + t + "\n");
  EXPECT_EQ(text(), t);
  EXPECT_EQ(fix_mask, uint64_t(FIX_INTRUDER | FIX_LIVE_AID));
  EXPECT_EQ(rudar_prize_opt[1], -1);
  EXPECT_EQ(g_nlots, 20);
  EXPECT_EQ(g_nadoffers, 17);
}

// Each row applies a single item. A value that is out of range, malformed or too large for a
// number is dropped, and the key then reads as it did at the start: terror=12x gives -1, not 12,
// and lots=21 gives 10, not 20.
TEST_F(SaveRules, AcceptanceOfValues) {
  struct Row {
    const char* item;
    const char* want;  // the key's item as the text then reads
  } rows[] = {
      {"fixes=classic", "fixes=classic"},
      {"speed4=1", "fixes=classic speed4=1"},
      {"speed4=2", "fixes=classic speed4=0"},
      {"rudar=5000", "rudar=5000,0,0,0"},
      {"rudar=0,0,0,0", "rudar=0,0,0,0"},
      {"rudar=1,x,3", "rudar=1,0,3,0"},
      {"credit=250000", "credit=-1"},
      {"credit=350001", "credit=-1"},
      {"credit=300000", "credit=300000"},
      {"credit=0", "credit=0"},
      {"credit=-2", "credit=-1"},
      {"terror=0", "terror=0"},
      {"terror=99999999999999999999999", "terror=-1"},
      {"terror=+12", "terror=12"},
      {"terror=12x", "terror=-1"},
      {"offers=9", "offers=10"},
      {"offers=18", "offers=10"},
      {"lots=20", "lots=20"},
      {"lots=21", "lots=10"},
      {"aiimp=2", "aiimp=2"},
      {"aiimp=3", "aiimp=0"},
      {"nonsense speed4 =1 unknown=5", "speed4=0"},
  };
  // The rows run one after another without a reset. That works because a key left out or refused
  // takes the start's value, not the previous row's: terror=0 is followed by an overflowing
  // number, and the text then reads -1. The search is for a substring, so the other keys may hold
  // anything.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    apply(210, r.item);
    EXPECT_NE(text().find(r.want), std::string::npos) << text();
    // Neither fixes=classic nor a text without the key leaves a fix list behind; the text prints
    // both as classic.
    EXPECT_EQ(fix_spec, nullptr);
  }
  // rudar=0 leaves the prize unset, not zero.
  apply(210, "rudar=0,5");
  EXPECT_EQ(rudar_prize_opt[0], -1);
  EXPECT_EQ(rudar_prize_opt[1], 5);
}

// The start's rules are kept at the first applied text and given back once, by a savegame without
// rules or by a new game. Each of the two has its own message.
TEST_F(SaveRules, SlotMessagesAndTheStartRulesBackOnce) {
  apply(211, "lots=11");  // the start's rules are kept now, once: the plain ones
  ad_fit_opt = 1;
  apply(211, "lots=15 terror=7");
  EXPECT_EQ(ad_fit_opt, 0);  // a text without the key takes the start's ad fit
  EXPECT_EQ(terror_damage_opt, 7);
  testing::internal::CaptureStderr();
  // A null text of length 0 is a savegame that carries no rules. The same call repeated below
  // prints nothing, because the kept rules have already been handed back.
  saverules_apply(215, nullptr, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[save-rules] slot 6: no rules in the savegame -- the start's again\n");
  EXPECT_EQ(terror_damage_opt, -1);
  EXPECT_EQ(g_nlots, 10);
  testing::internal::CaptureStderr();
  saverules_apply(215, nullptr, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  apply(211, "lots=15");
  testing::internal::CaptureStderr();
  saverules_apply(43, nullptr, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[save-rules] a new game: the start's rules again\n");
  // A network game ignores a savegame's text.
  seats_humans = 1;
  EXPECT_EQ(apply(211, "lots=15"), "");
  // 0 is the start's value, restored by the new game just above; the 15 in the ignored text never
  // arrives.
  EXPECT_EQ(auction_lots_opt, 0);
}

// The data fixes on the test game's own film 164 and screenplay 20 follow the rules of the savegame
// that is loaded: real saves of slots 2 and 3, one with the two fixes and one without, loaded in turn.
TEST_F(SaveRules, DataFixesFollowTheRulesOfARealSavegame) {
  // Both pointers are taken once and read again after every load, so the test relies on the
  // records staying at the same addresses.
  uint8_t* live_aid = film(164);
  uint8_t* video = gfix::record(ds::screenplays_ptr, 435, 20);
  const uint8_t roles[8] = {20, 0, 18, 16, 20, 0, 18, 16}, none[8] = {};
  ASSERT_EQ(live_aid[4], 0);  // as the game has them
  ASSERT_EQ(std::memcmp(video + 360, none, 8), 0);
  fix_respec("live-aid,video-connection");
  game_save(211, 0);
  // The second save has a fix of its own, but neither of the two that change data.
  fix_respec("intruder");
  game_save(212, 0);
  // Loading 211 a second time shows that the data changes are made again after a load has taken
  // them out, not just left over from the first.
  for (const uint16_t slot : {211, 212, 211}) {
    SCOPED_TRACE(slot);
    testing::internal::CaptureStderr();
    game_load(slot, 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(load_refused, 0);
    const bool on = slot == 211;
    EXPECT_EQ(fix_on(FIX_LIVE_AID), on);
    EXPECT_EQ(live_aid[4], on ? 2 : 0);
    EXPECT_EQ(std::memcmp(video + 360, on ? roles : none, 8), 0);
  }
}

// The text is written whole or not at all: a buffer too small for it gives length 0 and a message,
// never a cut-off list.
TEST_F(SaveRules, TooSmallATrailerSavesWithout) {
  fix_respec("all");
  char buf[20];
  testing::internal::CaptureStderr();
  EXPECT_EQ(saverules_text(buf, sizeof buf), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[save-rules] the rules do not fit in 20 bytes: saved without them\n");
}

// ---- money options ----

struct MoneyOptions : SaveRules {};

TEST_F(MoneyOptions, AccessorsGiveTheGamesAmountsUnlessSet) {
  EXPECT_EQ(start_money_human(), 200000u);
  EXPECT_EQ(credit_haggle_max(), 200000u);
  EXPECT_EQ(terror_damage(), 50000u);
  EXPECT_EQ(rudar_prize(2), 0u);
  // Zero is a setting, not the unset mark, so it must win over the game's amounts. Prizes are
  // asked for by number from 1: rudar_prize(2) reads entry 1, and 5 lies past the four entries and
  // gives 0.
  start_money_opt = 0, terror_damage_opt = 0, rudar_prize_opt[1] = 900;
  EXPECT_EQ(start_money_human(), 0u);
  EXPECT_EQ(terror_damage(), 0u);
  EXPECT_EQ(rudar_prize(2), 900u);
  EXPECT_EQ(rudar_prize(5), 0u);
  // Under difftest the options are passed over and the game's own amounts come back, though all
  // three are still set.
  difftest_on = 1;
  EXPECT_EQ(start_money_human(), 200000u);
  EXPECT_EQ(terror_damage(), 50000u);
  EXPECT_EQ(rudar_prize(2), 0u);
  difftest_on = 0;
  // plain_options does not touch this one, so it is put back here or it would reach later tests.
  start_money_opt = -1;
  struct {
    long line;
    int16_t day;
    uint32_t want;
  } credit[] = {{700000, 0, 0}, {700000, 1, 100000}, {700000, 2, 200000}, {700000, 6, 600000}, {700000, 30, 600000},
                {300000, 0, 0}, {300000, 1, 100000}, {300000, 9, 200000}, {0, 0, 200000}};
  // In these rows the limit grows by 100000 a day and stops 100000 short of the line: 700000 gives
  // 200000 on day 2 and 600000 from day 6 on. A line of 0 keeps the game's fixed 200000, even on
  // day 0.
  for (const auto& c : credit) {
    credit_line_opt = c.line;
    dg_set_word(ds::game_day, uint16_t(c.day));
    EXPECT_EQ(credit_haggle_max(), c.want) << c.line << " day " << c.day;
  }
}

TEST_F(MoneyOptions, TextRewriters) {
  uint8_t t[1000] = {};
  // The whole buffer is cleared each time, so no tail of a longer earlier text can follow the new
  // one.
  auto put = [&](const char* s) {
    std::memset(t, 0, sizeof t);
    std::memcpy(t, s, std::strlen(s));
  };
  put("Repairs cost $50.000, sorry.");
  terror_text(t);
  EXPECT_STREQ(reinterpret_cast<char*>(t), "Repairs cost $50.000, sorry.");  // unset
  terror_damage_opt = 1234567;
  terror_text(t);
  EXPECT_STREQ(reinterpret_cast<char*>(t), "Repairs cost $1.234.567, sorry.");
  terror_damage_opt = 0;
  put("$50.000");
  terror_text(t);
  EXPECT_STREQ(reinterpret_cast<char*>(t), "$0");
  // Too long a result keeps the game's amount.
  terror_damage_opt = 100000000;
  // The text has 499 characters. Putting $100.000.000 in place of $50.000 adds five, which would
  // make 504.
  std::memset(t, 'x', 499), t[499] = 0;
  std::memcpy(t, "$50.000", 7);
  terror_text(t);
  EXPECT_EQ(std::memcmp(t, "$50.000", 7), 0);
  put("You won!");
  dg_set_word(ds::text_language, 1);
  rudar_prize_text(t, 25000);
  EXPECT_STREQ(reinterpret_cast<char*>(t), "You won!~It comes with prize money of $25.000!");
  put("Gewonnen!");
  dg_set_word(ds::text_language, 0);
  rudar_prize_text(t, 1000000);
  EXPECT_STREQ(reinterpret_cast<char*>(t), "Gewonnen!~Dazu erhalten Sie ein Preisgeld von $1.000.000!");
  // A full block gets nothing appended.
  std::memset(t, 'y', sizeof t);
  // The block holds no zero byte, so there is no end of text to append at; the last byte still
  // being y shows that it was not overwritten.
  rudar_prize_text(t, 5);
  EXPECT_EQ(t[999], 'y');
}

}  // namespace
