// The headless days harness: the test game's start state, a new game set up here, then ten game
// days of planned evenings, the broadcast's hours at minutes 0, 5 and 55 and the nights, with the
// day cycle's and the rules' natives; the neighbours of other issues (screens, game loop, rooms,
// computer players, rule events) are quiet recording stand-ins. After every phase and every day
// the books and lists are checked; the whole run's state hash is the same on a fresh machine and
// moves with the seed word and with every day.
#include "days_fixture.h"
#include "host/script.h"

namespace {

using daysfix::in_play;
using daysfix::kMe;
using daysfix::buy_transmitter;
using daysfix::set_clock;

constexpr int kDays = 10;

struct DayRun {
  std::vector<uint64_t> day_hash;
  uint64_t hash = 0;
};

struct Days : ::testing::Test {
  void SetUp() override { start(0); }
  void TearDown() override { daysfix::end_game(); }

  // The day's books at the moment they close, around the rules' own day change of the books.
  static void start(uint16_t seed) {
    daysfix::start_game(seed, [](const std::vector<uint16_t>&) {
      last_ledger = ledger_bytes(ds::money_ledger);
      cash_at_new_books = dg_s32(day::cash_at(kMe));
      money_ledger_new_day();
      return 0u;
    });
  }

  // Hours 1..7 (18:00 to 24:00) at minutes 0, 5 and 55; the checks after each phase.
  void broadcast_day() {
    for (int h = 1; h <= 7; ++h) {
      for (int m : {0, 5, 55}) {
        set_clock(h, m);
        const int8_t before = dg_s8(ds::broadcast_phase);
        const int16_t news_total = capped([](uint16_t p) { return dg_s8(ds::news_value.at(p)); });
        time_hour_tick();
        const int8_t phase = dg_s8(ds::broadcast_phase);
        ASSERT_NE(phase, before) << "day " << dg_word(ds::game_day) << " " << h << ":" << m;
        if (phase == 1) check_news_shares(h, news_total);
        if (phase == 2) check_programme_shares();
        check_lists();
      }
    }
  }

  template <class F>
  static int16_t capped(F value) {
    int sum = 0;
    for (uint16_t p = 1; p <= 3; ++p)
      if (in_play(p)) sum += value(p);
    return int16_t(sum > 95 ? 95 : sum);
  }
  static int16_t share(uint16_t p) { return dg_s16(ds::hour_audience.at(p)); }
  static void check_news_shares(int h, int16_t total) {
    int sum = 0;
    for (uint16_t p = 1; p <= 3; ++p) sum += share(p);
    const int factor = dg_s8(uint16_t(ds::news_hour_factor.at(uint16_t(h))));
    EXPECT_LE(sum, total * factor / 100 + 1) << "news shares, day " << dg_word(ds::game_day) << " hour " << h;
    EXPECT_GE(sum, 0);
  }
  static void check_programme_shares() {
    const int16_t total = capped([](uint16_t p) { return dg_s16(ds::onair_value.at(p)); });
    int sum = 0;
    for (uint16_t p = 1; p <= 3; ++p) sum += share(p);
    EXPECT_LE(sum, total) << "day " << dg_word(ds::game_day);
    if (total > 0) {
      EXPECT_GT(sum, total - 3) << "day " << dg_word(ds::game_day);
      ++hours_on_air;
    }
  }
  static void check_lists() {
    EXPECT_LE(dg_s16(ds::news_agency_count), 20);
    for (uint16_t p = 1; p <= 3; ++p) {
      EXPECT_LE(dg_s16(ds::contract_count.at(p)), 10);
      EXPECT_GE(dg_s16(ds::contract_count.at(p)), 0);
      EXPECT_LE(dg_s16(ds::news_inbox_count.at(p)), 20);
      if (dg_s16(ds::news_inbox_count.at(p)) > 0) ++news_seen;
      EXPECT_GE(dg_s16(ds::news_inbox_count.at(p)), 0);
      for (uint16_t g = 1; g <= 11; ++g) EXPECT_LE(dg_s8(day::library_count_at(p, g)), 4);
    }
  }
  static int32_t ledger(const ds::place& book, int word) { return dg_s32(uint16_t(book + 4 * word)); }
  static std::vector<uint8_t> ledger_bytes(const ds::place& book) {
    return std::vector<uint8_t>(day::dg_host(book), day::dg_host(book) + 84);
  }
  // The books as the night leaves them, and the cash, where the new day's books begin.
  static inline std::vector<uint8_t> last_ledger;
  // Hours with programmes on air, checks that found news in an inbox.
  static inline int hours_on_air = 0, news_seen = 0;
  static inline int32_t cash_at_new_books = 0;
  // The day's books: images share 100; yesterday's ledger is the day's last and today's starts at
  // the cash; topicality never above quality.
  static void check_day() {
    int images = 0;
    for (uint16_t p = 1; p <= 3; ++p) images += dg_s16(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, image)));
    EXPECT_EQ(images, 100) << "day " << dg_word(ds::game_day);
    EXPECT_EQ(ledger_bytes(ds::money_ledger_yesterday), last_ledger) << "day " << dg_word(ds::game_day);
    EXPECT_EQ(ledger(ds::money_ledger, 0), cash_at_new_books) << "day " << dg_word(ds::game_day);
    for (uint16_t f = 1; f <= 200; ++f) {
      const uint32_t rec = day::film_at(f);
      EXPECT_LE(far_s8(rec, offsetof(ds::film_rec, topicality)), far_s8(rec, offsetof(ds::film_rec, quality)))
          << "film " << f;
    }
  }
  // The local station's cash against its ledger: the start, income in 11..14, costs in 1..10, 15
  // and 16.
  static void check_cash() {
    int64_t want = ledger(ds::money_ledger, 0);
    for (int c = 11; c <= 14; ++c) want += ledger(ds::money_ledger, c + 1);
    for (int c = 1; c <= 10; ++c) want -= ledger(ds::money_ledger, c + 1);
    want -= ledger(ds::money_ledger, 16 + 1);
    want -= ledger(ds::money_ledger, 15 + 1);
    EXPECT_EQ(dg_s32(day::cash_at(kMe)), want) << "day " << dg_word(ds::game_day);
  }

  DayRun run() {
    DayRun r;
    for (int d = 1; d <= kDays; ++d) {
      daysfix::plan_evening();
      if (d == 2) buy_transmitter();
      broadcast_day();
      if (HasFatalFailure()) return r;
      check_cash();
      if (d == 2) tx_commit_day(2);
      set_clock(8, 0);
      new_day();
      check_day();
      check_cash();
      check_lists();
      r.day_hash.push_back(state_hash(0));
    }
    r.hash = r.day_hash.back();
    return r;
  }
};

TEST_F(Days, TenDaysSameOnAFreshMachineAndMovedBySeedAndDay) {
  EXPECT_EQ(dg_word(ds::game_day), 1);
  const int32_t reach_before = dg_s32(uint16_t(ds::transmitter_slot.at(2) + 4));
  const DayRun a = run();
  ASSERT_FALSE(HasFailure());
  EXPECT_GT(hours_on_air, 7 * kDays / 2) << "the planned evenings air";
  EXPECT_GT(news_seen, 0) << "news reach the subscribers";
  EXPECT_EQ(dg_word(ds::game_day), 1 + kDays);
  EXPECT_NE(dg_s32(uint16_t(ds::transmitter_slot.at(2) + 4)), reach_before) << "the new site counts in station 2's reach";
  for (size_t d = 1; d < a.day_hash.size(); ++d) EXPECT_NE(a.day_hash[d], a.day_hash[d - 1]) << "day " << d + 1;
  TearDown();
  start(0);
  const DayRun b = run();
  EXPECT_EQ(b.day_hash, a.day_hash);
  TearDown();
  start(0x5EED);
  const DayRun c = run();
  EXPECT_NE(c.hash, a.hash);
}

// A process's first start-up and a later one, after a game ended by the harness alone, end at the
// same emulated time, tick word and state.
TEST_F(Days, EveryStartUpInAProcessEndsAlike) {
  const uint64_t t = T, h = state_hash(0);
  const uint16_t tick = dg_word(ds::timer_ticks);
  daysfix::end_game();
  start(0);
  EXPECT_EQ(T, t);
  EXPECT_EQ(dg_word(ds::timer_ticks), tick);
  EXPECT_EQ(state_hash(0), h);
}

}  // namespace
