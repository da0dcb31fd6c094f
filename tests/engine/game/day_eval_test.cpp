// The hourly broadcast evaluation: news shares, programme values with repeats, trends, genre
// competition and lead-in, withdrawals and studios, ad spots with their markers and contracts,
// the Trendy report; and the trends' daily rotation.
#include "day_fixture.h"

#include "core/events.h"
#include "../page_rules.h"
#include "stubs/routine_addrs.h"

namespace {

using dayfix::calls;
using dayfix::Day;
using Names = std::vector<std::string>;

// Hours are counted from 17:00, so slot 3 is written to the clock as 17 + 3 = 20, and the
// clock_hour recorder turns it back with (20 + 7) % 24 = 3.
constexpr int16_t kHour = 3;  // 20:00
// A reach of 1000 keeps the expected viewers exact: 1000 x share / 100 is 10 x share with no
// remainder, so a share of 20 gives 200 x 2464 = 492,800.
constexpr int32_t kReach = 1000;

// Neutral base for the evaluation tests: station 1 is the current player, all three stations have
// the same reach, and every hour factor is 100 per cent. A value therefore passes through
// unchanged until a test lowers a factor, adds a trend or takes a station out of play.
struct Eval : Day {
  void SetUp() override {
    Day::SetUp();
    dg_set_word(ds::game_hour, 17 + kHour);
    dg_set_word(ds::current_player, 1);
    for (uint16_t p = 1; p <= 3; ++p) {
      dg_set_dword(uint16_t(ds::transmitter_slot.at(p) + offsetof(ds::transmitter_rec, reach)), uint32_t(kReach));
      for (int h = 0; h <= 7; ++h) dg_set_byte(uint16_t(ds::genre_hour_table + 8 * p + h), 100);
    }
    for (int h = 0; h <= 7; ++h) dg_set_byte(uint16_t(ds::news_hour_factor.at(h)), 100);
    // Rows 1 to 10 serve films by genre and rows from 11 serve series as 10 + genre. Filling all
    // 16 rows means a test has to set only the cell it wants to differ.
    for (int g = 0; g < 16; ++g)
      for (int h = 0; h <= 7; ++h) dg_set_byte(uint16_t(ds::genre_hour_table + 8 * g + h), 100);
  }
  // The hour's record for a station starts with its share as a signed word. The viewers follow as
  // a signed dword at offset 2, and the age flag is a word at offset 8.
  static int16_t share(uint16_t p) { return dg_s16(ds::hour_audience.at(p)); }
  static int32_t viewers(uint16_t p) { return dg_s32(uint16_t(ds::hour_audience.at(p) + 2)); }
  static int16_t value(uint16_t p) { return dg_s16(ds::onair_value.at(p)); }
  static void news(int8_t a, int8_t b2, int8_t c) {
    dg_set_byte(ds::news_value.at(1), uint8_t(a));
    dg_set_byte(ds::news_value.at(2), uint8_t(b2));
    dg_set_byte(ds::news_value.at(3), uint8_t(c));
  }
  // Any non-zero value takes the station out: total_share leaves it out of the sum that the shares
  // are scaled by.
  static void out_of_play(uint16_t p, uint8_t v) {
    dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), uint8_t(v));
  }
  // Writes the film's record and books only its first hour. A longer film's later hours hold 9999
  // instead of the id, and the test has to write those itself. The parameters' narrow types
  // matter, because put() writes as many bytes as its argument's type has.
  static void film_on(uint16_t p, uint16_t id, uint8_t genre, int8_t topicality, uint8_t blocks = 1, uint8_t flags2 = 0,
                      int16_t slot = kHour) {
    put(film(id), offsetof(ds::film_rec, genre), genre);
    put(film(id), offsetof(ds::film_rec, topicality), topicality);
    put(film(id), offsetof(ds::film_rec, blocks), blocks);
    put(film(id), offsetof(ds::film_rec, flags2), flags2);
    dg_set_word(day::sched_at(p, 0, uint16_t(slot)), id);
  }
};

// Runs phase 1 alone on fixed news values. While the sum stays at or below 95, each value becomes
// the share directly; above that the values are scaled down and truncated. With 50, 40 and 30 the
// sum is 120, so 95 x 50 / 120 = 39.58 gives 39.
TEST_F(Eval, NewsSharesAndViewers) {
  struct {
    int8_t n[3];
    uint8_t factor;
    uint8_t out3;
    int16_t shares[3];
  } rows[] = {
      {{0, 0, 0}, 100, 0, {0, 0, 0}},
      {{20, 30, 10}, 100, 0, {20, 30, 10}},
      {{20, 30, 10}, 50, 0, {10, 15, 5}},        // the hour factor lowers every share
      {{50, 40, 30}, 100, 0, {39, 31, 23}},      // above 95: 95 x value / 120
      {{50, 40, 30}, 100, 1, {50, 40, 0}},       // station 3 out: its value counts nowhere
  };
  for (const auto& r : rows) {
    news(r.n[0], r.n[1], r.n[2]);
    dg_set_byte(uint16_t(ds::news_hour_factor.at(kHour)), uint8_t(r.factor));
    // Set in each row, also to 0, so that no row inherits the state of the one before. With
    // station 3 out the sum falls from 120 to 90, which is under the limit, and 50 and 40 stay
    // unscaled.
    out_of_play(3, r.out3);
    broadcast_phase_eval(1);
    for (uint16_t p = 1; p <= 3; ++p) {
      EXPECT_EQ(share(p), r.shares[p - 1]) << int(r.n[0]) << " factor " << int(r.factor) << " p" << p;
      EXPECT_EQ(viewers(p), kReach * r.shares[p - 1] / 100 * 2464);
      // A station out of play must show a share and viewers of 0 for the hour, but its entry in
      // the day's table is left unchecked.
      if (p < 3 || !r.out3) {
        EXPECT_EQ(dg_s32(uint16_t(ds::news_viewers_day.at(p) + 4 * kHour)), viewers(p));
      }
    }
  }
}

// Phase 2 applies its steps in a fixed order and truncates after each: competition within a genre,
// the hour factor, the trend, then a fifth of the station's news value. Swapping steps or joining
// two divisions can move a result by one, so the expected numbers pin the order as well as the
// factors.
TEST_F(Eval, ProgrammeValuesTrendsAndCompetition) {
  // Station 1: a film of genre 3 (60); station 2: genre 3 (50), capacity 80: station 1 first.
  film_on(1, 11, 3, 60);
  // Station 2 competes with station 1's finished 36, not its raw 60. Against 60 it would get 50 x
  // 80 / 110 = 36, then x 80 / 100 = 28, instead of the 36 expected below.
  film_on(2, 12, 3, 50);
  // Station 3: a series in its second airing today: half its episode's topicality.
  put(series(4), offsetof(ds::series_rec, genre), uint8_t(2));
  // The topicality of episode 1 is the byte at 3 x 1 + 1 = 4 in the series record. The int8_t cast
  // makes put() write just that byte.
  put(series(4), 3 * 1 + 1, int8_t(40));
  // Series are booked as 1000 + number, so 1004 is series(4). This earlier slot is what makes the
  // one at kHour a repeat.
  dg_set_word(day::sched_at(3, 0, 1), 1004);
  dg_set_word(day::sched_at(3, 0, kHour), 1004);
  // Only genre 3 loses appeal at this hour. The series of station 3 reads row 12, which stays at
  // 100, so its value is changed by the repeat, the trend and the news alone.
  dg_set_byte(uint16_t(ds::genre_hour_table + 8 * 3 + kHour), 80);
  // A fifth of the news is added with truncation: 10 / 5 = 2 for station 1, nothing for station 2,
  // and 7 / 5 = 1 for station 3.
  news(10, 0, 7);
  // Genre 12 (series genre 2) trends at 13 tenths; genre 5 was known as a trend and is forgotten.
  dg_set_word(ds::trend_table.at(1), 12);
  dg_set_word(uint16_t(ds::trend_table.at(1) + 2), 13);
  // Starts the third known word of station 1 at genre 3, so that the 0 expected afterwards proves
  // it was cleared.
  dg_set_word(uint16_t(ds::known_trends.at(1) + 4), 3);
  broadcast_phase_eval(2);
  // p1: sum 110: 60 x 80 / 110 = 43, x 80 / 100 = 34, + 10 / 5 = 36
  // p2: sum 36 + 50 = 86: 50 x 80 / 86 = 46, x 80 / 100 = 36
  // p3: 40 / 2 = 20, x 1.3 = 26, + 7 / 5 = 27
  EXPECT_EQ(value(1), 36);
  EXPECT_EQ(value(2), 36);
  EXPECT_EQ(value(3), 27);
  EXPECT_EQ(dg_word(day::sched_at(3, 1, kHour)), 1) << "the episode aired";
  // The trend sits in entry 1 of the trend table, so it is noted in the second word of the list.
  // Both list 0 and list 1 must receive it, although station 3 aired the series.
  EXPECT_EQ(dg_word(uint16_t(ds::known_trends.at(0) + 2)), 12);
  EXPECT_EQ(dg_word(uint16_t(ds::known_trends.at(1) + 2)), 12);
  EXPECT_EQ(dg_word(uint16_t(ds::known_trends.at(1) + 4)), 0) << "genre 3 forgotten";
  // Shares: total 95 (99 capped) over 99.
  EXPECT_EQ(share(1), 95 * 36 / 99);
  EXPECT_EQ(share(3), 95 * 27 / 99);
  // The day tables hold one entry for each hour, with words for shares and dwords for viewers,
  // hence the steps of 2 and 4 bytes.
  EXPECT_EQ(dg_s16(uint16_t(ds::programme_share_day.at(1) + 2 * kHour)), share(1));
  EXPECT_EQ(dg_s32(uint16_t(ds::programme_viewers_day.at(3) + 4 * kHour)), viewers(3));
  EXPECT_EQ(count("rating_rank_hour"), 1);
}

// A programme alone on air (the other stations out of play, no news, no trend) gets the share the
// pages show for it: the shared cases of tests/vectors/page_rules.txt.
TEST_F(Eval, SharesAloneOnAirOfTheSharedPageCases) {
  const auto shares = page_rules::cases("share");
  // An empty case list would skip the loop and let the test pass without checking anything.
  ASSERT_FALSE(shares.empty());
  out_of_play(2, 1);
  out_of_play(3, 1);
  news(0, 0, 0);
  for (const auto& c : shares) {
    // Each case gives a genre code, the pull, eight hour factors starting at slot 0, and the
    // expected shares starting at slot 1. That is why want is read at h - 1 while the factors are
    // written at h.
    const int code = int(std::stol(c.at(0)));
    const auto pull = int8_t(std::stol(c.at(1)));
    const auto row = page_rules::numbers(c.at(2));
    const auto want = page_rules::numbers(c.at(3));
    for (int h = 0; h < 8; ++h) dg_set_byte(uint16_t(ds::genre_hour_table + 8 * code + h), uint8_t(row.at(size_t(h))));
    for (int16_t h = 1; h <= 7; ++h) {
      // The whole day is emptied before each hour. Otherwise the booking from the previous pass
      // would count as an earlier airing and halve the value of this one.
      for (int k = 0; k < 15; ++k) dg_set_word(day::sched_at(1, 0, uint16_t(k)), 0);
      dg_set_word(ds::game_hour, uint16_t(17 + h));
      // Codes up to 10 are film genres. Higher ones are series genres plus 10, so code 12 becomes
      // a series of genre 2 that still reads hour row 12.
      if (code <= 10) {
        film_on(1, 11, uint8_t(code), pull, 1, 0, h);
      } else {
        put(series(4), offsetof(ds::series_rec, genre), uint8_t(code - 10));
        // Put back to 1 on each pass, because episode 1 is the one that gets the pull on the next
        // line.
        put(series(4), offsetof(ds::series_rec, next_episode), uint16_t(1));
        put(series(4), 3 * 1 + 1, pull);
        dg_set_word(day::sched_at(1, 0, uint16_t(h)), 1004);
      }
      broadcast_phase_eval(2);
      EXPECT_EQ(share(1), want.at(size_t(h - 1))) << "code " << code << " pull " << int(pull) << " hour " << h;
    }
  }
}

// Each row places one film at a chosen hour of its run and checks what phase 2 sets off: the age
// flag with its effect on the raid, the rescheduling of the two numbered live films, the
// withdrawal of a film, and the Vizar points.
TEST_F(Eval, AgeFlagLiveFilmsVizarAndWithdrawals) {
  plant_over(rt::program_withdraw.seg, rt::program_withdraw.off, "program_withdraw", 1);
  struct {
    const char* what;
    uint16_t id;
    uint8_t genre, blocks, flags2;
    int16_t c;  // hours into the film
    int16_t hour;
    Names calls;
    int16_t age_flag;
  } rows[] = {
      {"age-rated at 20:00", 11, 1, 1, 8, 1, 3, {}, 1},
      {"age-rated at 21:00", 11, 1, 1, 8, 1, 4, {}, 0},
      {"live 29's last hour", 29, 7, 2, 0, 2, 3, {"live29_reschedule"}, 0},
      {"live 187's last hour", 187, 7, 2, 0, 2, 3, {"live187_reschedule"}, 0},
      {"live 29's first hour", 29, 7, 2, 0, 1, 3, {}, 0},
      {"another live film's last hour", 33, 1, 1, 4, 1, 3, {"program_withdraw(33)"}, 0},
      {"Vizar's film, each hour", 58, 1, 2, 0, 1, 3, {"ui_draw_vizar_meter", "program_withdraw(58)"}, 0},
  };
  for (const auto& r : rows) {
    for (int s = 0; s < 15; ++s) dg_set_word(day::sched_at(1, 0, uint16_t(s)), 0);
    dg_set_word(ds::game_hour, uint16_t(17 + r.hour));
    film_on(1, r.id, r.genre, 30, r.blocks, r.flags2, r.hour);
    // Moves the film's start back so that the evaluated hour is its c-th. With c = 2 at hour 3,
    // slot 2 gets the id and slot 3 gets 9999; with c = 1 the loop does not run and film_on's
    // booking stands.
    for (int k = 1; k < r.c; ++k) {
      dg_set_word(day::sched_at(1, 0, uint16_t(r.hour - k)), r.id);
      dg_set_word(day::sched_at(1, 0, uint16_t(r.hour - k + 1)), 9999);
    }
    // State 1 must move to 2 when the age flag is raised and stay at 1 otherwise.
    dg_set_word(ds::raid_state, 1);
    dg_set_word(ds::raid_target, 0);
    // Seeded with 7, which is neither of the expected results, so the check shows that the
    // evaluation writes the flag in both directions.
    dg_set_word(uint16_t(ds::hour_audience.at(1) + 8), 7);
    dg_set_dword(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, vizar_points)), 0);
    dg_set_word(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, image)), 3);
    calls.clear();
    broadcast_phase_eval(2);
    Names got;
    // Phase 2 also calls routines that these rows are not about, such as rating_rank_hour. Only
    // the calls under test are kept, in their order and with their arguments.
    for (const auto& c : strs())
      if (c.rfind("live", 0) == 0 || c.rfind("program_withdraw", 0) == 0 || c == "ui_draw_vizar_meter") got.push_back(c);
    EXPECT_EQ(got, r.calls) << r.what;
    EXPECT_EQ(dg_s16(uint16_t(ds::hour_audience.at(1) + 8)), r.age_flag) << r.what;
    EXPECT_EQ(dg_word(ds::raid_state), r.age_flag ? 2 : 1) << r.what;
    if (r.id == 58) {
      EXPECT_EQ(dg_word(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, vizar_points))), 3) << "capped at the image";
    }
  }
}

// Airing film 138 ends the production in studio 5, whose screenplay targets it. Both rows start
// from the same renters, and fix_mask alone decides which renters are expected afterwards.
TEST_F(Eval, TrendyEndsStudiosWithoutTheFix) {
  // Studios 2 and 5 produce; 5's screenplay targets Trendy (138). 2 is given back when it ends,
  // 5 goes to its queued renter 3.
  put(screenplay(6), offsetof(ds::screenplay_rec, target), uint16_t(138));
  // The first word of a studio record is the number of its screenplay, here the one given target
  // 138 above.
  dg_set_word(ds::studios.at(5), 6);
  for (uint16_t s : {2, 5}) dg_set_byte(uint16_t(ds::studios.at(s) + offsetof(ds::studio_rec, running)), 1);
  dg_set_byte(uint16_t(ds::studios.at(2) + offsetof(ds::studio_rec, after)), 0xFF);
  dg_set_byte(uint16_t(ds::studios.at(5) + offsetof(ds::studio_rec, after)), 3);
  struct {
    uint64_t fixes;
    uint8_t renter2, renter5, renter1;  // renter of studio 2, 5, and 1 (which the unfixed hand-over takes)
  } rows[] = {{0, 0xFF, 0, 3}, {FIX_TRENDY_STUDIOS | FIX_STUDIO_TAKEOVER, 9, 3, 0}};
  for (const auto& r : rows) {
    fix_mask = r.fixes;
    // The evaluation changes renters and stops productions, so both are put back for each row:
    // studio 2 rented to 9, the others to 0, and studios 2 and 5 running.
    for (uint16_t s = 1; s <= 12; ++s) dg_set_byte(uint16_t(ds::studios.at(s) + offsetof(ds::studio_rec, renter)), uint8_t(s == 2 ? 9 : 0));
    for (uint16_t s : {2, 5}) dg_set_byte(uint16_t(ds::studios.at(s) + offsetof(ds::studio_rec, running)), 1);
    // Cleared first, so that the 1 checked below comes from this pass and not from the row before.
    dg_set_word(ds::trendy_aired_by, 0);
    film_on(1, 138, 7, 30, 1, 0);
    broadcast_phase_eval(2);
    EXPECT_EQ(dg_word(ds::trendy_aired_by), 1);
    EXPECT_EQ(dg_byte(uint16_t(ds::studios.at(2) + offsetof(ds::studio_rec, renter))), r.renter2) << r.fixes;
    EXPECT_EQ(dg_byte(uint16_t(ds::studios.at(5) + offsetof(ds::studio_rec, renter))), r.renter5) << r.fixes;
    EXPECT_EQ(dg_byte(uint16_t(ds::studios.at(1) + offsetof(ds::studio_rec, renter))), r.renter1) << r.fixes;
    EXPECT_EQ(dg_byte(uint16_t(ds::studios.at(5) + offsetof(ds::studio_rec, running))), 0);
  }
}

// ---- phase 3 ----

struct Spots : Eval {
  static constexpr uint16_t kAd = 7;
  void SetUp() override {
    Eval::SetUp();
    for (uint16_t p = 1; p <= 3; ++p) out_of_play(p, p == 1 ? 0 : 1);
  }
  static void ad(uint8_t cls, uint8_t spots, int32_t fee) {
    const uint32_t a = far_make(DGROUP_SEG, ds::ads.at(kAd));
    put(a, offsetof(ds::ad_rec, min_audience_class), cls);
    put(a, offsetof(ds::ad_rec, spots), spots);
    put(a, offsetof(ds::ad_rec, fee), fee);
    put(a, offsetof(ds::ad_rec, holder), uint8_t(1));
  }
  // Books the ad into column 2 beside the programme in column 0 and gives the station two
  // contracts of 7 bytes each: ad 3 first, then kAd. Having kAd second makes the evaluation search
  // the list, and a contracts value of 1 hides that entry without erasing it.
  static void booked(uint16_t p, uint16_t programme, int32_t viewers, uint8_t aired, int16_t contracts = 2) {
    dg_set_word(day::sched_at(p, 0, kHour), programme);
    dg_set_word(day::sched_at(p, 2, kHour), kAd);
    dg_set_dword(uint16_t(ds::hour_audience.at(p) + 2), uint32_t(viewers));
    dg_set_word(ds::contract_count.at(p), uint16_t(contracts));
    dg_set_word(ds::contract_slot.at(p), 3);
    dg_set_word(uint16_t(ds::contract_slot.at(p) + 7), kAd);
    dg_set_byte(uint16_t(ds::contract_slot.at(p) + 7 + offsetof(ds::contract_rec, spots_aired)), uint8_t(aired));
  }
};

// The marker replaces the booking with the ad number plus an offset: 1000 for a failed spot, 3000
// for one that aired with more to come, 2000 for the one that completes the contract. Class 1
// needs no viewers, only a programme in the hour, and a continuation slot of 9999 counts as one.
TEST_F(Spots, AudienceClassesAndMarkers) {
  struct {
    const char* what;
    uint8_t cls;
    uint16_t programme;
    int32_t viewers;
    bool genre_ok;
    uint16_t marker;
  } rows[] = {
      {"class 1, empty hour", 1, 0, 0, true, 1000 + kAd},
      {"class 1, second hour of a film", 1, 9999, 0, true, 3000 + kAd},
      {"class 3, 450,000 rounds up", 3, 11, 450000, true, 3000 + kAd},
      {"class 3, 449,999 rounds down", 3, 11, 449999, true, 1000 + kAd},
      {"class 2, 249,999", 2, 11, 249999, true, 1000 + kAd},
      {"the genre rule forbids", 2, 11, 900000, false, 1000 + kAd},
  };
  for (const auto& r : rows) {
    // With three spots ordered and none aired, a success here is never the last one, so it must
    // give 3000 and not 2000.
    ad(r.cls, 3, 5000);
    booked(1, r.programme, r.viewers, 0);
    // The lambda refers to the current row. That holds because each pass replaces it before the
    // next evaluation, and TearDown drops the last one.
    act("ad_target_group_ok", [&](const std::vector<uint16_t>&) { return r.genre_ok ? 1u : 0u; });
    calls.clear();
    broadcast_phase_eval(3);
    EXPECT_EQ(dg_word(day::sched_at(1, 2, kHour)), r.marker) << r.what;
    EXPECT_EQ(count("ad_plan_book"), 0) << "a human's failed spot only gets the marker";
  }
}

// The contract orders two spots and one has aired, so this airing completes it. The fee is paid in
// one sum (100 + 5000 = 5100), the ad loses its holder and the contract leaves the list.
TEST_F(Spots, LastSpotPaysOnceAndEndsTheContract) {
  ad(1, 2, 5000);
  dg_set_dword(day::cash_at(1), 100);
  booked(1, 11, 0, 1);
  // Later bookings of the same ad have to go when its contract ends, or they would run without
  // one. The booking of ad 8 in slot 10 must survive, which shows that the clearing goes by ad
  // number.
  dg_set_word(day::sched_at(1, 2, kHour + 2), kAd);
  dg_set_word(day::sched_at(1, 2, 9), kAd);
  dg_set_word(day::sched_at(1, 2, 10), 8);
  broadcast_phase_eval(3);
  EXPECT_EQ(dg_word(day::sched_at(1, 2, kHour)), 2000 + kAd);
  EXPECT_EQ(dg_word(day::sched_at(1, 2, kHour + 2)), 0);
  EXPECT_EQ(dg_word(day::sched_at(1, 2, 9)), 0);
  EXPECT_EQ(dg_word(day::sched_at(1, 2, 10)), 8);
  EXPECT_EQ(dg_s32(day::cash_at(1)), 5100);
  EXPECT_EQ(dg_s32(uint16_t(ds::money_ledger + 4 * 15)), 5000) << "ledger category 14";
  EXPECT_EQ(dg_byte(uint16_t(ds::ads.at(kAd) + offsetof(ds::ad_rec, holder))), 0);
  EXPECT_EQ(dg_word(ds::contract_count.at(1)), 1);
  // The contract with ad 3 stays in first place after the second entry is removed.
  EXPECT_EQ(dg_word(ds::contract_slot.at(1)), 3);
}

// Station 2 is played by the computer here. The full call list is compared, so an extra call or a
// changed order fails the test as much as a missing one.
TEST_F(Spots, ComputerStationsAndBookingsWithoutAContract) {
  out_of_play(1, 1);
  out_of_play(2, 0);
  ad(1, 1, 800);
  booked(2, 11, 0, 0);
  broadcast_phase_eval(3);
  // The fee arrives as a dword in two words, low word first: 800, 0. A single ordered spot makes
  // this first airing the last one and triggers the payment.
  EXPECT_EQ(strs(), (Names{"clock_hour", "ad_target_group_ok(7,0)", "ai_budget_distribute(2,800,0,1)", "ui_draw_money"}));
  // A failed spot goes back to the computer's ad plan.
  booked(2, 0, 0, 0);
  calls.clear();
  broadcast_phase_eval(3);
  // Without a programme the spot fails. A human would only get the marker, while a computer
  // station also gets the ad put back into its plan.
  EXPECT_EQ(strs(), (Names{"clock_hour", "ad_plan_book(3,1,0,2)"}));
  // No contract holds the booked ad: not aired, nothing else touched.
  booked(2, 11, 0, 0, 1);
  calls.clear();
  broadcast_phase_eval(3);
  EXPECT_EQ(dg_word(day::sched_at(2, 2, kHour)), 1000 + kAd);
  EXPECT_EQ(strs(), Names{"clock_hour"});
  EXPECT_EQ(dg_word(ds::contract_count.at(2)), 1);
}

// The report is sent once: phase 3 posts the three trends as dwords for station 1 and then clears
// trendy_aired_by. For the other stations the trends are written into known_trends instead, at a
// place that also depends on fix_mask.
TEST_F(Spots, TrendyReport) {
  for (int i = 0; i < 3; ++i) dg_set_word(ds::trend_table.at(i), uint16_t(4 + i));
  dg_set_word(ds::trendy_aired_by, 1);
  broadcast_phase_eval(3);
  EXPECT_EQ(strs(), (Names{"clock_hour", "msg_post(351,1,5,0,6,0,4,0,0,0,0,0)"}));
  EXPECT_EQ(dg_word(ds::trendy_aired_by), 0);
  struct {
    uint64_t fixes;
    uint16_t station;
    uint16_t at;  // the first word written
  } rows[] = {{FIX_AI_TRENDY, 3, ds::known_trends.at(1)}, {0, 3, uint16_t(ds::known_trends.at(0) + 18)},
              {0, 2, uint16_t(ds::known_trends.at(0) + 12)}};
  for (const auto& r : rows) {
    fix_mask = r.fixes;
    // Clears 12 words, up to offset 22. That is the last word the rows look at, 18 + 4 for station
    // 3 with mask 0.
    for (uint16_t o = 0; o < 24; o += 2) dg_set_word(uint16_t(ds::known_trends + o), 0);
    dg_set_word(ds::trendy_aired_by, r.station);
    broadcast_phase_eval(3);
    EXPECT_EQ(dg_word(r.at), 4) << r.fixes << " " << r.station;
    EXPECT_EQ(dg_word(uint16_t(r.at + 4)), 6);
  }
}

// The genres move down one place, the first drops out and a new one is drawn for the end. The
// factors belong to the positions and do not move, so the 13 in entry 0 now applies to genre 2.
TEST_F(Day, TrendRotationDrawsUntilANewGenre) {
  const uint16_t genres[4] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) dg_set_word(ds::trend_table.at(i), genres[i]);
  dg_set_word(uint16_t(ds::trend_table.at(0) + 2), 13);
  trend_pick_new();
  EXPECT_EQ(dg_word(ds::trend_table.at(0)), 2);
  EXPECT_EQ(dg_word(ds::trend_table.at(1)), 3);
  EXPECT_EQ(dg_word(ds::trend_table.at(2)), 4);
  EXPECT_EQ(dg_word(uint16_t(ds::trend_table.at(0) + 2)), 13) << "factors stay";
  const uint16_t r = dg_word(ds::trend_table.at(3));
  // The draw is random, so only its limits are checked: 1 to 14, not 10, and none of the three
  // genres kept. Genre 1, which has just dropped out, may come back.
  EXPECT_TRUE(r >= 1 && r <= 14 && r != 10 && r != 2 && r != 3 && r != 4) << r;
}

}  // namespace
