// The rules fixture with the neighbours of the award, the day events, the starters and the studios
// planted as recorders (always: their natives may land meanwhile), and the game's random numbers
// as a scripted sequence (then 1 for ever).
#pragma once
#include <vector>

#include "rules_fixture.h"
#include "game/records.h"
#include "stubs/routine_addrs.h"

namespace rulesfix {

// Replaces routines that event code calls with recorders, so a test can see which were called,
// with what arguments and in what order. Events::SetUp clears the scripted answers and plants the
// recorders at the game's own addresses. Each recorder adds its constant to the clock T, so
// expected costs can be summed, and all but the random one write to the call log. The shopping
// list and schedule slot recorders also change the data, so later reads see the effect.
constexpr uint64_t RANDOM_N = 22, VIZAR_METER = 17, EPISODE_AT = 19, STUDIO_RELEASE = 31, STUDIO_TAKE_OVER = 33,
                   SHOPLIST_DELETE = 47, NEWS_ADD = 26, SCHED_AT = 23, SCHED_CLEAR = 21, LIBRARY_REFRESH = 12;

// A test fills this after SetUp, which empties it. With {3, 5} the draws answer 3, 5, 1, 1 and so
// on.
inline std::vector<uint16_t> draws;
inline size_t next_draw = 0;
inline std::vector<std::pair<uint16_t, uint16_t>> drawn;  // (n, salt) of each draw
// Returned for whatever station and slot is asked; the call log tells which they were.
inline uint16_t sched_at_answer = 0;

// The recorders are captureless lambdas turned into plain function pointers by the +, so whatever
// they share with a test has to be a global.
inline void plant_event_standins() {
  native_plant(rt::random_n.seg, rt::random_n.off, +[] {
    stub_run<"ww", 16>(+[](uint16_t n, uint16_t salt) -> uint16_t {
      T += RANDOM_N;
      drawn.emplace_back(n, salt);
      return next_draw < draws.size() ? draws[next_draw++] : 1;
    });
  }, 1);
  native_plant(rt::ui_draw_vizar_meter.seg, rt::ui_draw_vizar_meter.off, +[] {
    stub_run<"", 0>(+[] {
      T += VIZAR_METER;
      log_call("ui_draw_vizar_meter");
    });
  }, 1);
  // The episode is the slot number: enough to see which slot asked.
  native_plant(rt::series_episode_at.seg, rt::series_episode_at.off, +[] {
    stub_run<"www", 16>(+[](uint16_t p, uint16_t s, uint16_t k) -> uint16_t {
      T += EPISODE_AT;
      log_call("series_episode_at " + num(p) + " " + num(s) + " " + num(k));
      return k;
    });
  }, 1);
  native_plant(rt::studio_release.seg, rt::studio_release.off, +[] {
    stub_run<"w", 0>(+[](uint16_t j) {
      T += STUDIO_RELEASE;
      log_call("studio_release " + num(j));
    });
  }, 1);
  native_plant(rt::studio_take_over.seg, rt::studio_take_over.off, +[] {
    stub_run<"ww", 0>(+[](uint16_t j, uint16_t p) {
      T += STUDIO_TAKE_OVER;
      log_call("studio_take_over " + num(j) + " " + num(p));
    });
  }, 1);
  // Deletes as the game does: the later lists move down, the count drops.
  native_plant(rt::shoplist_delete.seg, rt::shoplist_delete.off, +[] {
    stub_run<"ww", 0>(+[](uint16_t p, uint16_t i) {
      T += SHOPLIST_DELETE;
      log_call("shoplist_delete " + num(p) + " " + num(i));
      const uint16_t count = uint16_t(ds::shopping_list_count.at(p));
      const int n = dg_s16(count);
      const uint16_t base = uint16_t(ds::shopping_list.at(p));
      // Moving upwards reads each 15-byte entry before it is overwritten. With three entries and i
      // = 1, entry 2 moves to 1, the old entry 2 is zeroed and the count becomes 2. The count must
      // be at least 1, as the clearing starts at entry n - 1.
      for (int k = i; k + 1 < n; ++k)
        for (int b = 0; b < 15; ++b) dg_set_byte(uint16_t(base + 15 * k + b), uint8_t(dg_s8(uint16_t(base + 15 * (k + 1) + b))));
      for (int b = 0; b < 15; ++b) dg_set_byte(uint16_t(base + 15 * (n - 1) + b), 0);
      dg_set_word(count, uint16_t(n - 1));
    });
  }, 1);
  native_plant(rt::news_add_event.seg, rt::news_add_event.off, +[] {
    stub_run<"www", 0>(+[](uint16_t e, uint16_t a, uint16_t b) {
      T += NEWS_ADD;
      log_call("news_add_event " + num(e) + " " + num(a) + " " + num(b));
    });
  }, 1);
  native_plant(rt::sched_program_at.seg, rt::sched_program_at.off, +[] {
    stub_run<"ww", 16>(+[](uint16_t p, uint16_t slot) -> uint16_t {
      T += SCHED_AT;
      log_call("sched_program_at " + num(p) + " " + num(slot));
      return sched_at_answer;
    });
  }, 1);
  native_plant(rt::sched_clear_slot.seg, rt::sched_clear_slot.off, +[] {
    stub_run<"ww", 0>(+[](uint16_t p, uint16_t slot) {
      T += SCHED_CLEAR;
      log_call("sched_clear_slot " + num(p) + " " + num(slot));
      dg_set_word(uint16_t(ds::day_schedule.at(p) + 2 * slot), 0);
    });
  }, 1);
  native_plant(rt::library_refresh.seg, rt::library_refresh.off, +[] {
    stub_run<"", 0>(+[] {
      T += LIBRARY_REFRESH;
      log_call("library_refresh");
    });
  }, 1);
}

struct Events : Rules {
  void SetUp() override {
    Rules::SetUp();
    // These globals outlive a test, so leftovers from the previous one would otherwise answer its
    // first draws.
    draws.clear(), drawn.clear(), next_draw = 0, sched_at_answer = 0;
    plant_event_standins();
  }
  static uint16_t sched(int p, int k) { return uint16_t(ds::day_schedule.at(p) + 2 * k); }
  // The second row starts 30 bytes in, after fifteen two-byte slots: slot 3 is at byte 6 in the
  // first row and 36 here.
  static uint16_t sched_row1(int p, int k) { return uint16_t(ds::day_schedule.at(p) + 30 + 2 * k); }
  static uint16_t player(int p, size_t f) { return uint16_t(ds::player_record.at(p) + f); }
  static void clear_schedules() {
    for (int p = 0; p <= 3; ++p)
      for (int b = 0; b < 90; ++b) dg_set_byte(uint16_t(ds::day_schedule.at(p) + b), 0);
  }
  static void empty_lots() {
    // Lots are numbered from 1, so the bound is inclusive.
    for (uint16_t i = 1; i <= g_nlots; ++i)
      for (int b = 0; b < 9; ++b) far_set_byte(rec_lot(i), uint16_t(b), 0);
  }
};

}  // namespace rulesfix
