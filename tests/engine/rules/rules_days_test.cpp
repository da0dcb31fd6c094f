// The rules over several game days on the days harness's new game: the rule events' own natives put
// back where the harness plants quiet stand-ins (Vizar's check, the award, the day's events, the
// productions, the auction's lots), the starters at the new game, the day's events every step of
// the evening, the broadcast's hours and the nights. Once with no fix or option, once with every
// one (17 offers, 20 lots, ad fit, original screenplays, all fixes): each twice gives one state
// hash, and the two differ.
#include "../game/days_fixture.h"
#include "core/events.h"
#include "core/options.h"
#include "host/script.h"
#include "rules/original_screenplays.h"
#include "stubs/tables.h"
#include "game/records.h"

namespace {

using daysfix::set_clock;
using daysfix::w;

constexpr int kDays = 4;

// The rule events' routines, and the neighbours they call that this build may lack (quiet
// stand-ins only where it does).
constexpr dayfix::Neighbour kCallees[] = {
    {0x1C18, 0x1116, "series_episode_at", 3}, {0x229E, 0x1264, "studio_release", 1},
    {0x229E, 0x1080, "studio_take_over", 2},  {0x1C18, 0x15C5, "shoplist_delete", 2},
    {0x1C18, 0x069A, "news_add_event", 3},    {0x24B8, 0x1BFD, "sched_program_at", 2},
    {0x0054, 0x2505, "sched_clear_slot", 2},  {0x0054, 0x41E2, "library_refresh", 0},
    {0x26A7, 0x01DF, "ui_draw_vizar_meter", 0}, {0x1DA8, 0x3643, "door_check_entry", 2},
    {0x1C18, 0x1627, "contract_delete", 2},   {0x105E, 0x4447, "mouse_in_rect", 4},
};

struct Own {
  uint16_t seg, off;
  native_fn fn;
};

struct RulesDays : ::testing::Test {
  void (*saved_poll)() = nullptr;
  static inline bool running = false;
  void SetUp() override { saved_poll = runtime_hooks.host_poll; }
  void TearDown() override {
    options(false);
    fix_mask = 0;
    stop();
    runtime_hooks.host_poll = saved_poll;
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

  static void start(bool all) {
    native_unplant_all();
    std::vector<Own> own;
    for (const std::string& name : daysfix::natives_of("rules_events.txt")) {
      const uint32_t key = routine_key(name.c_str());
      const uint16_t seg = uint16_t(key >> 16), off = uint16_t(key);
      if (native_fn fn = native_lookup_any(uint16_t(LOADSEG + seg), off)) own.push_back({seg, off, fn});
    }
    options(all);
    running = true;
    daysfix::start_game(0);
    for (const Own& o : own) native_plant(o.seg, o.off, o.fn, 1);
    for (const auto& n : kCallees) dayfix::Day::plant(n.seg, n.off, n.name, n.words);
    fix_mask = all ? ~0ull : 0;
    tables_offers_init();
    if (all) origscripts_after_load();
    // The new game's starters: every station's first programmes, the humans' first evening.
    game_call(0x1DA8, 0x1538);
  }

  static uint64_t run() {
    testing::internal::CaptureStderr();
    for (int d = 1; d <= kDays; ++d) {
      daysfix::plan_evening();
      for (int h = 1; h <= 7; ++h)
        for (int m : {0, 5, 30, 55}) {
          set_clock(h, m);
          time_hour_tick();
          game_call(0x1DA8, 0x2905);  // the day's events, a step of the frame
          if (dayfix::calls.size() > 10000) dayfix::calls.clear();
        }
      set_clock(8, 0);
      new_day();
    }
    testing::internal::GetCapturedStderr();
    return state_hash(0);
  }
};

TEST_F(RulesDays, NoOptionAndEveryOptionEachTwiceGiveOneStateAndDiffer) {
  // The harness's first start-up in a process ends at another clock than the later ones.
  start(false);
  stop();
  uint64_t hash[2] = {};
  for (bool all : {false, true}) {
    for (int k = 0; k < 2; ++k) {
      start(all);
      EXPECT_EQ(g_nlots, all ? 20 : 10);
      EXPECT_EQ(g_nfilmoffers, all ? 17 : 10);
      const uint64_t h = run();
      // The dealer's refill fills the offers beyond ten only with the option.
      int offers = 0;
      for (uint16_t i = 11; i <= 17; ++i) offers += far_word(rec_dealer_offer(i)) != 0;
      EXPECT_EQ(offers, all ? 7 : 0);
      EXPECT_NE(w(ds::npc_event_kind), 0) << "the day's events ran";
      ASSERT_FALSE(HasFatalFailure()) << all;
      EXPECT_EQ(w(ds::game_day), 1 + kDays) << all;
      if (k == 0)
        hash[all] = h;
      else
        EXPECT_EQ(h, hash[all]) << (all ? "every option" : "no option");
      stop();
    }
  }
  EXPECT_NE(hash[0], hash[1]);
}

}  // namespace
