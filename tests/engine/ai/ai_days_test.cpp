// The computer players over five game days on the days harness's new game: frames of the frame
// step with the world clock stepping and the building view's stand-in putting the figures at their
// targets, the day cycle's night (with the computer players' daily step) between the evenings, and
// the human station idle but for a scripted transmitter purchase on day 2. The run's state hash is
// the same twice for each choice of fixes (none, all, each of the computer players' alone) and of
// the transmitter answer; the lists and bid records stay in bounds and each station's totals equal
// their recomputed sums every day.
#include "ai_days_fixture.h"
#include "core/events.h"
#include "core/options.h"
#include "host/script.h"

namespace {

using daysfix::set_clock;

constexpr int kDays = 5;
constexpr int kStepSeconds = 20;

struct AiDays : ::testing::Test {
  static inline bool running = false;
  void TearDown() override {
    ai_improve_opt = 0;
    fix_mask = 0;
    ai_improve_load(nullptr, 0);
    stop();
  }
  static void stop() {
    if (running) daysfix::end_game();
    running = false;
  }

  static void start() {
    running = true;
    aidays::start();
  }

  static void check_day() {
    for (uint16_t p = 1; p <= 3; ++p) {
      const int16_t contracts = dg_s16(ds::contract_count.at(p));
      EXPECT_GE(contracts, 0);
      EXPECT_LE(contracts, 10);
      const int16_t bids = dg_s16(ds::ai_bid_count.at(p));
      EXPECT_GE(bids, 0);
      EXPECT_LE(bids, 11);
      for (uint16_t g = 1; g <= 11; ++g) {
        const int8_t n = dg_s8(day::library_count_at(p, g));
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 4);
      }
      // The totals in slot 0 as the transmitters give them.
      const uint16_t slot0 = ds::transmitter_slot.at(p);
      const uint32_t price = dg_far(slot0), reach = dg_far(uint16_t(slot0 + 4));
      const std::vector<uint8_t> cov = gfix::far_bytes(dg_far(ds::coverage_map), 42 * 109);
      const uint32_t west = dg_far(ds::half_sum_west), east = dg_far(ds::half_sum_east);
      transmitters_recalc(p);
      EXPECT_EQ(dg_far(slot0), price) << "station " << p << " day " << dg_word(ds::game_day);
      EXPECT_EQ(dg_far(uint16_t(slot0 + 4)), reach) << "station " << p << " day " << dg_word(ds::game_day);
      gfix::put_far(dg_far(ds::coverage_map), cov);
      dg_set_dword(ds::half_sum_west, west), dg_set_dword(ds::half_sum_east, east);
    }
  }

  struct Run {
    uint64_t hash = 0;
    std::string improve_lines;
  };

  Run run() {
    Run r;
    testing::internal::CaptureStderr();
    for (int d = 1; d <= kDays; ++d) {
      for (int s = 0; s < 8 * 3600; s += kStepSeconds) {
        set_clock(s / 3600, s / 60 % 60);
        if (d == 2 && s == 3600) {
          difftest_active = 1;
          game_test_txbuy(1, 250000);
          difftest_active = 0;
        }
        aidays::figures_arrive();
        ai_tick();
        if (dayfix::calls.size() > 10000) dayfix::calls.clear();
        if (HasFatalFailure()) break;
      }
      set_clock(8, 0);
      new_day();
      check_day();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    for (size_t at = 0; (at = err.find("[ai-improve]", at)) != std::string::npos;) {
      const size_t end = err.find('\n', at);
      r.improve_lines += err.substr(at, end - at + 1);
      at = end;
    }
    r.hash = state_hash(0);
    return r;
  }
};

TEST_F(AiDays, FiveDaysTwiceGiveOneState) {
  struct Config {
    const char* name;
    uint64_t fixes;
    int improve;
  } configs[] = {{"classic", 0, 0},
                 {"all fixes", ~0ull, 0},
                 {"ai-improve normal", 0, 1},
                 {"ai-improve strong", ~0ull, 2},
                 {"ai-studio", FIX_AI_STUDIO, 0},
                 {"ai-fill-hour", FIX_AI_FILL_HOUR, 0},
                 {"ai-series-rule", FIX_AI_SERIES_RULE, 0},
                 {"series-avg", FIX_SERIES_AVG, 0},
                 {"ai-odd-range", FIX_AI_ODD_RANGE, 0},
                 {"ai-visit", FIX_AI_VISIT, 0},
                 {"ai-rival", FIX_AI_RIVAL, 0},
                 {"ai-arrived", FIX_AI_ARRIVED, 0},
                 {"ai-fill-genre", FIX_AI_FILL_GENRE, 0},
                 {"ai-lib-quality", FIX_AI_LIB_QUALITY, 0},
                 {"ai-rating", FIX_AI_RATING, 0},
                 {"ai-bids", FIX_AI_BIDS, 0}};
  for (const auto& c : configs) {
    Run first;
    for (int k = 0; k < 2; ++k) {
      start();
      fix_mask = c.fixes;
      ai_improve_opt = c.improve;
      const Run r = run();
      ASSERT_FALSE(HasFatalFailure()) << c.name;
      EXPECT_EQ(dg_word(ds::game_day), 1 + kDays) << c.name;
      if (k == 0) {
        first = r;
      } else {
        EXPECT_EQ(r.hash, first.hash) << c.name;
        EXPECT_EQ(r.improve_lines, first.improve_lines) << c.name;
      }
      stop();
    }
    if (c.improve) {
      EXPECT_NE(first.improve_lines, "") << c.name;
    }
  }
}

}  // namespace
