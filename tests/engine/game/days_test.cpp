// The headless days harness: the test game's start state, a new game set up here, then ten game
// days of planned evenings, the broadcast's hours at minutes 0, 5 and 55 and the nights, with the
// day cycle's and the rules' natives; the neighbours of other issues (screens, game loop, rooms,
// computer players, rule events) are quiet recording stand-ins. After every phase and every day
// the books and lists are checked; the whole run's state hash is the same on a fresh machine and
// moves with the seed word and with every day.
#include <fstream>
#include <set>
#include <sstream>

#include "day_fixture.h"
#include "game_fixture.h"
#include "host/script.h"
#include "standins.h"

namespace {

using dayfix::Day;

constexpr int kDays = 10;
constexpr uint16_t kMe = 1;

std::set<std::string> natives_of(const char* list) {
  std::set<std::string> names;
  std::ifstream in(std::string(ZORBEL_SOURCE_DIR) + "/src/stubs/present/" + list);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') names.insert(line);
  return names;
}

// The routines of other issues these natives reach beyond the day fixture's list.
constexpr dayfix::Neighbour kMore[] = {
    {0x0054, 0x4135, "planner_refresh", 0},
    {0x1DA8, 0x0B53, "vizar_culture_check", 0},
};

struct DayRun {
  std::vector<uint64_t> day_hash;
  uint64_t hash = 0;
};

struct Days : ::testing::Test {
  void SetUp() override { start(0); }
  void TearDown() override {
    runtime_hooks.host_poll = saved_poll;
    dayfix::calls.clear();
    dayfix::planted.clear();
    native_unplant_all();
    gfix::teardown_game();
  }
  void (*saved_poll)() = nullptr;

  static uint16_t w(uint16_t off) { return dg_word(off); }
  static int16_t sw(uint16_t off) { return int16_t(dg_word(off)); }
  static int32_t sd(uint16_t off) { return int32_t(dg_far(off)); }
  static uint8_t b(uint16_t off) { return host_read8(DGROUP_SEG, off); }
  static bool in_play(uint16_t p) {
    return b(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play))) == 0;
  }

  // A fresh machine with the test game, its start state and a new game; the seed word given.
  void start(uint16_t seed) {
    gfix::setup_game();
    native_unplant_all();
    fix_parsed = 1, fix_mask = 0;
    random_n_calls = 0;
    standins_plant();
    dayfix::calls.clear();
    dayfix::planted.clear();
    const std::set<std::string> ours = [] {
      std::set<std::string> s = natives_of("game_day.txt");
      for (const auto& n : natives_of("rules_economy.txt")) s.insert(n);
      return s;
    }();
    for (const auto& n : dayfix::kNeighbours)
      if (!ours.count(n.name)) Day::plant_over(n.seg, n.off, n.name, n.words);
    for (const auto& n : kMore)
      if (!ours.count(n.name)) Day::plant_over(n.seg, n.off, n.name, n.words);
    // The driver's timer moves the tick word: one tick per host step of the clock.
    // The day's books at the moment they close, around the rules' own day change of the books.
    Day::plant_over(0x222A, 0x0001, "money_ledger_new_day", 0, [](const std::vector<uint16_t>&) {
      last_ledger = ledger_bytes(ds::money_ledger);
      cash_at_new_books = sd(day::cash_at(kMe));
      money_ledger_new_day();
      return 0u;
    });
    saved_poll = runtime_hooks.host_poll;
    runtime_hooks.host_poll = [] { dg_set_word(ds::timer_ticks, uint16_t(dg_word(ds::timer_ticks) + 1)); };
    game_load(43, 0);
    new_game(seed);
  }

  // The new game: the day before the first, the local station 1, each station's library, ad
  // contracts and news subscriptions, and its transmitters' totals.
  static void new_game(uint16_t seed) {
    // The population map (164) and the coverage map in their heap blocks, as the start-up has them.
    const kit::Bytes map = gfix::resource(164);
    day::setd(ds::population_map, mem_calloc(uint16_t(map.size()), 1));
    gfix::put_far(dg_far(ds::population_map), map);
    day::setd(ds::coverage_map, mem_calloc(uint16_t(map.size()), 1));
    dg_set_word(ds::rand_base, seed);
    dg_set_word(ds::game_day, 0);
    dg_set_word(ds::current_player, kMe);
    dg_set_word(ds::game_speed, 30);
    dg_set_word(ds::anim_rate, 12);
    // The figures' sprite sets as the start-up loaded them: the day change finds them in place.
    for (uint16_t i = 0; i < 5; ++i) dg_set_word(ds::figure_slot_set.at(i), uint16_t(17 + i));
    for (uint16_t p = 1; p <= 3; ++p) {
      dg_set_word(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, image)), p == 3 ? 34 : 33);
      const uint16_t lib = ds::library_lists.at(p);
      std::memset(day::dg_host(lib), 0, sizeof(ds::library_rec));
      // Films 16 + 9k .. : one or two per genre list, and two series.
      for (uint16_t k = 0; k < 8; ++k) {
        const uint16_t f = uint16_t(30 + 20 * k + 3 * p);
        const uint32_t rec = day::film_at(f);
        const uint8_t g = day::rb(rec, offsetof(ds::film_rec, genre));
        if (g == 7) continue;  // live films only on their date
        const uint16_t n = b(day::library_count_at(p, g));
        if (n >= 4) continue;
        dg_set_word(day::library_at(p, g, n), f);
        host_write8(DGROUP_SEG, day::library_count_at(p, g), uint8_t(n + 1));
        day::set_rb(rec, offsetof(ds::film_rec, owner), uint8_t(p));
      }
      for (uint16_t k = 0; k < 2; ++k) {
        const uint16_t s = uint16_t(4 + 3 * k + p);
        dg_set_word(day::library_at(p, day::SERIES_LIST, k), s);
        day::set_rb(day::series_at(s), offsetof(ds::series_rec, owner), uint8_t(p));
      }
      host_write8(DGROUP_SEG, day::library_count_at(p, day::SERIES_LIST), 2);
      // Ad contracts: three of the agency's ads (11.. are not on offer), due in a few days.
      for (uint16_t i = 0; i < 3; ++i) {
        const uint16_t c = uint16_t(ds::contract_slot.at(p) + 7 * i);
        const uint16_t ad = uint16_t(11 + 3 * p + 10 * i);
        dg_set_word(c, ad);
        host_write8(DGROUP_SEG, uint16_t(ds::ads.at(ad) + offsetof(ds::ad_rec, holder)), uint8_t(p));
        host_write8(DGROUP_SEG, uint16_t(c + offsetof(ds::contract_rec, spots_aired)), 0);
        dg_set_word(uint16_t(c + offsetof(ds::contract_rec, deadline)), uint16_t(4 + i + p));
      }
      dg_set_word(ds::contract_count.at(p), 3);
      for (int c = 1; c <= 3; ++c)
        host_write8(DGROUP_SEG, uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, subscription) + c),
                    uint8_t(c <= p ? 1 : 0));
      transmitters_recalc(p);
    }
    new_day();
  }

  // The evening: every station fills the hours still to come from its library and contracts.
  static void plan_evening() {
    set_clock(0, 0);
    for (uint16_t p = 1; p <= 3; ++p) {
      if (!in_play(p)) continue;
      int pick = int(p) + w(ds::game_day);
      for (uint16_t s = 1; s <= 7; ++s) {
        if (w(day::sched_at(p, 0, s)) == 0) {
          // The lists in turn, from the day's pick on; the first that fits is placed.
          for (int tries = 0; tries < 11; ++tries, ++pick) {
            const uint16_t list = uint16_t(pick % 11 + 1);
            const uint16_t n = b(day::library_count_at(p, list));
            if (n == 0) continue;
            if (sched_place_program(uint16_t(pick % n), list, s, p)) break;
          }
        }
        const uint16_t count = w(ds::contract_count.at(p));
        if (count) sched_place_ad(uint16_t((s + pick) % count), s, p);
      }
    }
  }

  static void set_clock(int hour, int minute) {
    gamefix::put32(ds::clock_acc, uint32_t(3600 * hour + 60 * minute) * 50);
    dg_set_word(ds::timer_ticks, 0);
    uint8_t out[2];
    game_clock_update(out);
  }

  // Hours 1..7 (18:00 to 24:00) at minutes 0, 5 and 55; the checks after each phase.
  void broadcast_day() {
    for (int h = 1; h <= 7; ++h) {
      for (int m : {0, 5, 55}) {
        set_clock(h, m);
        const int8_t before = int8_t(b(ds::broadcast_phase));
        const int16_t news_total = capped([](uint16_t p) { return int8_t(b(ds::news_value.at(p))); });
        time_hour_tick();
        const int8_t phase = int8_t(b(ds::broadcast_phase));
        ASSERT_NE(phase, before) << "day " << w(ds::game_day) << " " << h << ":" << m;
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
  static int16_t share(uint16_t p) { return sw(ds::hour_audience.at(p)); }
  static void check_news_shares(int h, int16_t total) {
    int sum = 0;
    for (uint16_t p = 1; p <= 3; ++p) sum += share(p);
    const int factor = int8_t(b(uint16_t(ds::news_hour_factor.at(uint16_t(h)))));
    EXPECT_LE(sum, total * factor / 100 + 1) << "news shares, day " << w(ds::game_day) << " hour " << h;
    EXPECT_GE(sum, 0);
  }
  static void check_programme_shares() {
    const int16_t total = capped([](uint16_t p) { return sw(ds::onair_value.at(p)); });
    int sum = 0;
    for (uint16_t p = 1; p <= 3; ++p) sum += share(p);
    EXPECT_LE(sum, total) << "day " << w(ds::game_day);
    if (total > 0) {
      EXPECT_GT(sum, total - 3) << "day " << w(ds::game_day);
    }
  }
  static void check_lists() {
    EXPECT_LE(sw(ds::news_agency_count), 20);
    for (uint16_t p = 1; p <= 3; ++p) {
      EXPECT_LE(sw(ds::contract_count.at(p)), 10);
      EXPECT_GE(sw(ds::contract_count.at(p)), 0);
      EXPECT_LE(sw(ds::news_inbox_count.at(p)), 20);
      EXPECT_GE(sw(ds::news_inbox_count.at(p)), 0);
      for (uint16_t g = 1; g <= 11; ++g) EXPECT_LE(int8_t(b(day::library_count_at(p, g))), 4);
    }
  }
  static int32_t ledger(const ds::place& book, int word) { return sd(uint16_t(book + 4 * word)); }
  static std::vector<uint8_t> ledger_bytes(const ds::place& book) {
    return std::vector<uint8_t>(day::dg_host(book), day::dg_host(book) + 84);
  }
  // The books as the night leaves them, and the cash, where the new day's books begin.
  static inline std::vector<uint8_t> last_ledger;
  static inline int32_t cash_at_new_books = 0;
  // The day's books: images share 100; yesterday's ledger is the day's last and today's starts at
  // the cash; topicality never above quality.
  static void check_day() {
    int images = 0;
    for (uint16_t p = 1; p <= 3; ++p) images += sw(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, image)));
    EXPECT_EQ(images, 100) << "day " << w(ds::game_day);
    EXPECT_EQ(ledger_bytes(ds::money_ledger_yesterday), last_ledger) << "day " << w(ds::game_day);
    EXPECT_EQ(ledger(ds::money_ledger, 0), cash_at_new_books) << "day " << w(ds::game_day);
    for (uint16_t f = 1; f <= 200; ++f) {
      const uint32_t rec = day::film_at(f);
      EXPECT_LE(int8_t(day::rb(rec, offsetof(ds::film_rec, topicality))), int8_t(day::rb(rec, offsetof(ds::film_rec, quality))))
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
    EXPECT_EQ(sd(day::cash_at(kMe)), want) << "day " << w(ds::game_day);
  }

  // A transmitter bought on day 2 by station 2, committed that night.
  static void buy_transmitter() {
    const uint16_t slot = uint16_t(ds::transmitter_slot.at(2) + 14 * 6);
    gamefix::put32(slot, 75000);
    gamefix::put32(uint16_t(slot + 4), 1);
    dg_set_word(uint16_t(slot + 8), 100);
    dg_set_word(uint16_t(slot + 10), 50);
    dg_set_word(uint16_t(slot + offsetof(ds::transmitter_rec, day_status)), 1);
  }

  DayRun run() {
    DayRun r;
    for (int d = 1; d <= kDays; ++d) {
      plan_evening();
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
  EXPECT_EQ(w(ds::game_day), 1);
  const int32_t reach_before = sd(uint16_t(ds::transmitter_slot.at(2) + 4));
  const DayRun a = run();
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(w(ds::game_day), 1 + kDays);
  EXPECT_NE(sd(uint16_t(ds::transmitter_slot.at(2) + 4)), reach_before) << "the new site counts in station 2's reach";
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

}  // namespace
