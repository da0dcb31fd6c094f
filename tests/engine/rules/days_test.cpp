// The rules over ten game days of the test game: its start state loaded by the game-data natives, a
// new game on it with the starters on day 0, then each day a planned evening, the broadcast's hours
// (schedule marks, shares, the hourly ranking, finished productions, the day's events at every step)
// and a night through new_day with the rules in their order; a transmitter bought on day 2 is
// committed that night. The neighbours of other issues (screens, game loop, rooms, computer players)
// are quiet recording stand-ins. Once with no fix or option, once with every one (17 offers, 20
// lots, ad fit, original screenplays, all fixes): each twice from a fresh machine gives one state
// hash, the two differ, and another seed word gives another; the day's books are checked each night.
#include "../game/days_fixture.h"
#include "core/events.h"
#include "core/options.h"
#include "game/original_screenplays.h"
#include "game/records.h"
#include "host/script.h"
#include "origscripts.h"
#include "rules/option_hooks.h"
#include "core/routine_tables.h"
#include "game/original_screenplays.h"
#include "stubs/routine_addrs.h"

namespace {

using daysfix::buy_transmitter;
using daysfix::set_clock;

constexpr int kDays = 10;

// The rule events' neighbours that this build may lack (quiet stand-ins only where it does).
constexpr dayfix::Neighbour kCallees[] = {
    {rt::series_episode_at.seg, rt::series_episode_at.off, "series_episode_at", 3}, {rt::studio_release.seg, rt::studio_release.off, "studio_release", 1},
    {rt::studio_take_over.seg, rt::studio_take_over.off, "studio_take_over", 2},  {rt::shoplist_delete.seg, rt::shoplist_delete.off, "shoplist_delete", 2},
    {rt::news_add_event.seg, rt::news_add_event.off, "news_add_event", 3},    {rt::sched_program_at.seg, rt::sched_program_at.off, "sched_program_at", 2},
    {rt::sched_clear_slot.seg, rt::sched_clear_slot.off, "sched_clear_slot", 2},  {rt::library_refresh.seg, rt::library_refresh.off, "library_refresh", 0},
    {rt::ui_draw_vizar_meter.seg, rt::ui_draw_vizar_meter.off, "ui_draw_vizar_meter", 0}, {rt::door_check_entry.seg, rt::door_check_entry.off, "door_check_entry", 2},
    {rt::contract_delete.seg, rt::contract_delete.off, "contract_delete", 2},   {rt::mouse_in_rect.seg, rt::mouse_in_rect.off, "mouse_in_rect", 4},
};

struct Own {
  uint16_t seg, off;
  native_fn fn;
};
uint8_t film_field(uint16_t f, size_t field) { return far_byte(day::film_at(f), field); }

std::vector<uint8_t> ledger_bytes(const ds::place& book) {
  return std::vector<uint8_t>(day::dg_host(book), day::dg_host(book) + 84);
}

struct DayRun {
  std::vector<uint64_t> day_hash;
  uint64_t hash = 0;
};

struct RulesDays : ::testing::Test {
  static inline bool running = false;
  // The books as the night leaves them, taken where the day's books close.
  static inline std::vector<uint8_t> last_ledger;

  void TearDown() override {
    options(false);
    fix_mask = 0;
    stop();
    origscripts_reset();
  }
  static void stop() {
    if (running) daysfix::end_game();
    running = false;
  }
  static void options(bool all) {
    ad_offers_opt = film_offers_opt = all ? 17 : -1;
    auction_lots_opt = all ? 20 : -1;
    ad_fit_opt = orig_scripts_opt = all ? 1 : 0;
  }

  // A fresh machine: the original screenplays' per-process state starts anew with it, as in a new
  // process.
  static void start(bool all, uint16_t seed = 0) {
    origscripts_reset();
    native_unplant_all();
    std::vector<Own> own;
    for (const std::string& name : daysfix::natives_of("rules_events.txt")) {
      const uint32_t key = routine_key(name.c_str());
      const uint16_t seg = uint16_t(key >> 16), off = uint16_t(key);
      if (native_fn fn = native_lookup_any(uint16_t(LOADSEG + seg), off)) own.push_back({seg, off, fn});
    }
    options(all);
    // The rules' hooks the day calls (ad fit, the auction's lots beyond ten), as the engine installs them.
    rules_options_install();
    running = true;
    daysfix::start_game(seed, [](const std::vector<uint16_t>&) {
      last_ledger = ledger_bytes(ds::money_ledger);
      money_ledger_new_day();
      return 0u;
    });
    for (const Own& o : own) native_plant(o.seg, o.off, o.fn, 1);
    for (const auto& n : kCallees) dayfix::Day::plant(n.seg, n.off, n.name, n.words);
    fix_mask = all ? ~0ull : 0;
    tables_offers_init();
    if (all) origscripts_after_load();
    // The new game's starters: every station's first programmes, the humans' first evening.
    game_call(rt::newgame_starting_programs);
  }

  // The night's books: the images share 100, yesterday's ledger is the day's last, no topicality
  // above its quality.
  static void check_day() {
    const int day = dg_word(ds::game_day);
    int images = 0;
    for (uint16_t p = 1; p <= 3; ++p) images += dg_s16(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, image)));
    EXPECT_EQ(images, 100) << "day " << day;
    EXPECT_EQ(ledger_bytes(ds::money_ledger_yesterday), last_ledger) << "day " << day;
    for (uint16_t f = 1; f <= 200; ++f)
      EXPECT_LE(int8_t(film_field(f, offsetof(ds::film_rec, topicality))), int8_t(film_field(f, offsetof(ds::film_rec, quality))))
          << "film " << f << " day " << day;
  }

  static DayRun run() {
    DayRun r;
    testing::internal::CaptureStderr();
    for (int d = 1; d <= kDays; ++d) {
      daysfix::plan_evening();
      if (d == 2) buy_transmitter();
      for (int h = 1; h <= 7; ++h)
        for (int m : {0, 5, 30, 55}) {
          set_clock(h, m);
          time_hour_tick();
          game_call(rt::npc_event_update);  // the day's events, a step of the frame
          if (dayfix::calls.size() > 10000) dayfix::calls.clear();
        }
      if (d == 2) tx_commit_day(2);
      set_clock(8, 0);
      new_day();
      check_day();
      r.day_hash.push_back(state_hash(0));
      if (::testing::Test::HasFatalFailure()) break;
    }
    testing::internal::GetCapturedStderr();
    r.hash = r.day_hash.back();
    return r;
  }
};

TEST_F(RulesDays, TenDaysWithNoOptionAndWithEveryOneEachTwiceGiveOneStateAndDiffer) {
  // The harness's first start-up in a process ends at another clock than the later ones.
  start(false);
  stop();
  DayRun first[2];
  for (bool all : {false, true}) {
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(std::string(all ? "every option" : "no option") + " run " + std::to_string(k));
      start(all);
      EXPECT_EQ(g_nlots, all ? 20 : 10);
      EXPECT_EQ(g_nfilmoffers, all ? 17 : 10);
      EXPECT_EQ(origscripts_active(), all);
      // The starters on day 0 fill every station's library.
      for (uint16_t p = 1; p <= 3; ++p) {
        int n = 0;
        for (uint16_t g = 1; g <= 11; ++g) n += dg_byte(day::library_count_at(p, g));
        EXPECT_GT(n, 0) << "station " << p;
      }
      const int32_t reach_before = dg_s32(uint16_t(ds::transmitter_slot.at(2) + 4));
      const DayRun r = run();
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_EQ(dg_word(ds::game_day), 1 + kDays);
      EXPECT_NE(dg_s32(uint16_t(ds::transmitter_slot.at(2) + 4)), reach_before) << "the new site counts in station 2's reach";
      for (size_t d = 1; d < r.day_hash.size(); ++d) EXPECT_NE(r.day_hash[d], r.day_hash[d - 1]) << "day " << d + 1;
      // The dealer's refill fills the offers beyond ten only with the option.
      int offers = 0;
      for (uint16_t i = 11; i <= 17; ++i) offers += far_word(rec_dealer_offer(i)) != 0;
      EXPECT_EQ(offers, all ? 7 : 0);
      EXPECT_NE(dg_word(ds::npc_event_kind), 0) << "the day's events ran";
      // Vizar's culture film, with nobody at the start, went to the auction on the first night.
      EXPECT_NE(film_field(58, offsetof(ds::film_rec, owner)), 0);
      // The production under way in station 2's studio was handed over on day 3.
      EXPECT_EQ(film_field(154, offsetof(ds::film_rec, owner)), 2);
      EXPECT_EQ(dg_word(uint16_t(ds::studios.at(2) + offsetof(ds::studio_rec, end_day))), 0);
      // The award counts its days.
      EXPECT_GT(dg_s16(ds::award_counter), 0);
      // The original screenplays stay filled through the nights with the option.
      const uint8_t* want = zorbel::origscripts_sp[9].rec;  // screenplay 37's price
      EXPECT_EQ(far_far(rec_screenplay(37), 0), all ? uint32_t(want[0] | want[1] << 8 | want[2] << 16 | want[3] << 24) : 0u);
      if (k == 0)
        first[all] = r;
      else
        EXPECT_EQ(r.day_hash, first[all].day_hash);
      stop();
    }
  }
  EXPECT_NE(first[0].hash, first[1].hash);
  // Another seed word: another game.
  start(false, 0x5EED);
  const DayRun seeded = run();
  EXPECT_NE(seeded.hash, first[0].hash);
}

}  // namespace
