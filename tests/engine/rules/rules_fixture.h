// The test game loaded as the start-up does, with recording stand-ins at the addresses of the
// routines that other parts of the engine provide: each logs its call and charges a fixed cost, so
// that a test sees the calls, their order and the clock a rule spends.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../game/game_fixture.h"
#include "core/clock.h"
#include "core/dispatch.h"
#include "core/far.h"
#include "core/fixes.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "game/seats.h"
#include "stubs/game_call.h"
#include "core/fixes.h"
#include "rules/rules_seats.h"
#include "stubs/game_call.h"
#include "app/natives.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"
#include "../in_child.h"
#include "../test_mem.h"

namespace rulesfix {

inline std::vector<std::string> calls;
// The fixed costs the stand-ins charge.
constexpr uint64_t LEDGER_ADD = 11, MSG_COUNT_NEW = 15, PROGRAM_WITHDRAW = 55, CONTRACT_DELETE = 36, UI_WARNING = 40,
                   UI_DRAW_MONEY = 30, PLANNER_REFRESH = 7, AI_BUDGET = 58;

// A call made inside another human's seat is noted with that seat.
inline void log_call(const std::string& s) {
  calls.push_back(seats_n && seat_cur > 0 ? s + " in seat " + std::to_string(seat_cur) : s);
}
inline std::string num(long v) { return std::to_string(v); }

// Library row g of station p: entries and count.
inline uint16_t lib_entry(int p, int g, int i) { return uint16_t(ds::library_lists.at(p) + 8 * g + 2 * i); }
inline uint16_t lib_count(int p, int g) { return uint16_t(ds::library_lists.at(p) + 96 + g); }

inline void plant_standins() {
  native_plant(rt::ledger_add.seg, rt::ledger_add.off, +[] {
    stub_run<"wl", 16>(+[](uint16_t c, uint32_t amount) -> uint16_t {
      T += LEDGER_ADD;
      log_call("ledger_add " + num(c) + " " + num(int32_t(amount)));
      const uint16_t at = uint16_t(ds::money_ledger.off + 4 + 4 * c);
      dg_set_dword(at, uint32_t(int32_t(uint32_t(dg_s32(at)) + amount)));
      return uint16_t(amount);
    });
  }, 1);
  native_plant(rt::msg_count_new.seg, rt::msg_count_new.off, +[] {
    stub_run<"w", 0>(+[](uint16_t station) {
      T += MSG_COUNT_NEW;
      log_call("msg_count_new " + num(station));
      int n = dg_s8(ds::msg_count) + 1;
      if (n > 4) {
        for (int i = 1; i <= 4; ++i)
          for (int b = 0; b < 26; ++b)
            dg_set_byte(uint16_t(ds::player_message.at(i - 1) + b), uint8_t(dg_s8(uint16_t(ds::player_message.at(i) + b))));
        n = 4;
      }
      dg_set_byte(ds::msg_count, uint8_t(n));
    });
  }, 1);
  native_plant(rt::program_withdraw.seg, rt::program_withdraw.off, +[] {
    stub_run<"w", 0>(+[](uint16_t id) {
      T += PROGRAM_WITHDRAW;
      log_call("program_withdraw " + num(id));
      for (int p = 1; p <= 3; ++p)
        for (int g = 0; g < 12; ++g) {
          int n = dg_s8(lib_count(p, g));
          for (int i = 0; i < n && i < 4; ++i) {
            if (dg_word(lib_entry(p, g, i)) != (g == 11 ? id - 1000 : id)) continue;
            for (int j = i; j + 1 < 4; ++j) dg_set_word(lib_entry(p, g, j), dg_word(lib_entry(p, g, j + 1)));
            dg_set_word(lib_entry(p, g, 3), 0);
            dg_set_byte(lib_count(p, g), uint8_t(--n));
            break;
          }
        }
    });
  }, 1);
  native_plant(rt::contract_delete.seg, rt::contract_delete.off, +[] {
    stub_run<"ww", 0>(+[](uint16_t p, uint16_t i) {
      T += CONTRACT_DELETE;
      log_call("contract_delete " + num(p) + " " + num(i));
      const uint16_t count = uint16_t(ds::contract_count.at(p));
      const int n = dg_s16(count);
      if (n <= 0) return;
      const uint16_t base = uint16_t(ds::contract_slot.at(p));
      for (int k = i; k + 1 < n; ++k)
        for (int b = 0; b < 7; ++b) dg_set_byte(uint16_t(base + 7 * k + b), uint8_t(dg_s8(uint16_t(base + 7 * (k + 1) + b))));
      for (int b = 0; b < 7; ++b) dg_set_byte(uint16_t(base + 7 * (n - 1) + b), 0);
      dg_set_word(count, uint16_t(n - 1));
    });
  }, 1);
  native_plant(rt::ui_warning.seg, rt::ui_warning.off, +[] {
    stub_run<"w", 0>(+[](uint16_t text) {
      T += UI_WARNING;
      log_call("ui_warning " + num(text));
    });
  }, 1);
  native_plant(rt::ui_draw_money.seg, rt::ui_draw_money.off, +[] {
    stub_run<"", 16>(+[]() -> uint16_t {
      T += UI_DRAW_MONEY;
      log_call("ui_draw_money");
      return 0;
    });
  }, 1);
  native_plant(rt::planner_refresh.seg, rt::planner_refresh.off, +[] {
    stub_run<"", 0>(+[] {
      T += PLANNER_REFRESH;
      log_call("planner_refresh");
    });
  }, 1);
  native_plant(rt::ai_budget_distribute.seg, rt::ai_budget_distribute.off, +[] {
    stub_run<"wlw", 0>(+[](uint16_t p, uint32_t amount, uint16_t contract) {
      T += AI_BUDGET;
      log_call("ai_budget_distribute " + num(p) + " " + num(int32_t(amount)) + " " + num(int16_t(contract)));
    });
  }, 1);
}

using forked::child_end;
using forked::in_child;

// Calls f with the second human's seat in memory, as a look: what f changes is not kept.
template <class F>
bool in_second_seat(F&& f) {
  return seat_view(1, [](void* p) { (*static_cast<F*>(p))(); }, &f);
}

// The body runs in seat 0 (station 1's human, the world) of the real seat scheduler, with a second
// human at station 2 who joined as a copy of the state the test set up. The second seat has not
// had a turn of its own; its station word is set inside it as its seat's start sets it. Runs in a
// forked child (in_child).
inline std::function<void()> second_human_body;
template <class F>
void with_second_human(F&& body) {
  second_human_body = std::forward<F>(body);
  in_child([] {
    seats_install();
    seats_n = 2, seats_humans = 2;
    seat_station[0] = 1, seat_station[1] = 2, seat_station[2] = 0;
    seats_run([] {
      const uint16_t state = dg_word(ds::game_state), room = dg_word(ds::current_room);
      // A frame's end in the building of a running game: the second human joins there.
      dg_set_word(ds::game_state, 2), dg_set_word(ds::current_room, 0);
      seat_yield();
      EXPECT_TRUE(seat_joined(1)) << "the second human did not join";
      EXPECT_TRUE(mp_enter_player(2)) << "the second human's seat cannot be entered";
      dg_set_word(ds::current_player, 2);
      mp_leave();
      dg_set_word(ds::game_state, state), dg_set_word(ds::current_room, room);
      if (!::testing::Test::HasFailure()) second_human_body();
      child_end();
    });
  });
}

struct Rules : ::testing::Test {
  void SetUp() override {
    gfix::setup_game();
    use_native = 1, exe_code_loaded = 1;
    fix_parsed = 1, fix_mask = 0;
    native_unplant_all();
    plant_standins();
    calls.clear();
    dg_set_word(ds::current_player, 1);
  }
  void TearDown() override {
    native_unplant_all();
    fix_mask = 0;
    gfix::teardown_game();
  }
  // The clock a call spends.
  template <class F>
  static uint64_t cost(F&& f) {
    const uint64_t t0 = T;
    f();
    return T - t0;
  }
  static uint8_t* film(uint16_t i) { return gfix::film(i); }
  static uint8_t* series(uint16_t i) { return gfix::record(ds::series_ptr, 57, i); }
};

}  // namespace rulesfix
