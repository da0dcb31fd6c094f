// The day cycle's routines of the actions module: the hour tick with its broadcast phases, and the
// planner's and archive's schedule edits.
#include "core/seats.h"
#include "game/day.h"
#include "rules/fixes.h"
#include "stubs/natives.h"

using namespace day;

namespace {
constexpr int16_t NEWSROOM = 2;
constexpr uint16_t LIVE_GENRE = 7;
constexpr uint16_t VIZAR_FILM = 58;

// A computer player's refusal stays silent under the fix: its warnings would pile up on the
// human's screen.
void place_warning(uint16_t n, uint16_t p) {
  if (fix_on(FIX_AI_WARNING) && !mp_is_human(p)) return;
  nb::ui_warning(n);
}

uint16_t place_program(uint16_t a, uint16_t b, uint16_t s, uint16_t p) {
  if (w(sched_at(p, 0, s)) == CONTINUES) return 0;
  const int16_t h = nb::clock_hour();
  const int16_t slot = int16_t(s);
  if (h > slot || (h == slot && sw(ds::game_minute) >= 55)) {
    place_warning(45, p);
    return 0;
  }
  if (h == slot && sw(ds::game_minute) > 5) {
    place_warning(46, p);
    return 0;
  }
  const uint16_t r = w(library_at(p, b, a));
  uint8_t n;
  bool date_ok = true;
  if (b == SERIES_LIST) {
    n = rb(series_at(r), offsetof(ds::series_rec, blocks));
  } else {
    const uint32_t f = film_at(r);
    n = rb(f, offsetof(ds::film_rec, blocks));
    if (rb(f, offsetof(ds::film_rec, genre)) == LIVE_GENRE) {
      const uint16_t day = uint16_t(w(ds::game_day) + (slot > 7 ? 1 : 0));
      date_ok = rw(f, offsetof(ds::film_rec, live_slot)) == uint16_t((slot - 1) % 7 + 1) &&
                rw(f, offsetof(ds::film_rec, live_day)) == day;
    }
  }
  const int16_t e = int16_t(slot + int8_t(n) - 1);
  if (slot <= 7 ? e > 7 : e > 14) {
    place_warning(49, p);
    return 0;
  }
  if (!date_ok) return 0;
  // A programme that starts in one of the hours goes with all its hours.
  for (int16_t j = slot; j <= e; ++j) {
    loop_charge(39);
    const int16_t v = sw(sched_at(p, 0, uint16_t(j)));
    if (v >= 1 && v <= 2000) {
      sched_clear_slot_2(p, uint16_t(j));
      for (uint16_t k = uint16_t(j + 1); w(sched_at(p, 0, k)) == CONTINUES; ++k) {
        loop_charge(12);
        sched_clear_slot_2(p, k);
      }
    }
  }
  set(sched_at(p, 0, s), r);
  set(sched_at(p, 1, s), 0);
  if (b == SERIES_LIST) set(sched_at(p, 0, s), uint16_t(r + 1000));
  for (int16_t k = int16_t(slot + 1); k <= e; ++k) {
    loop_charge(11);
    set(sched_at(p, 0, uint16_t(k)), CONTINUES);
  }
  return 1;
}

// The same kind of programme (series target or film) with the same target.
bool screenplay_targets(uint16_t sp, bool series, uint16_t r) {
  const uint32_t rec = screenplay_at(sp);
  return bool(rb(rec, offsetof(ds::screenplay_rec, flags)) & 1) == series && rw(rec, offsetof(ds::screenplay_rec, target)) == r;
}
}  // namespace

uint16_t time_hour_tick() {
  native_prologue_a("time_hour_tick", 94);
  uint16_t result = 0;
  // One hour change per call: a clock that moved on by several hours catches up over the next calls.
  if (sw(ds::clock_last_hour) < nb::clock_hour()) {
    game_call(0x1C18, 0x1022, 85, 85);  // news_age
    game_call(0x1C18, 0x03C1, 1, 0);    // news_tick
    if (sw(ds::current_room) == NEWSROOM) {
      nb::cursor_shape_push(3);
      txt_news_cache_free(R.AX);
      txt_news_cache_load(w(ds::room_owner), R.AX);
      nb::cursor_shape_push(0);
    }
    nb::studio_check_finished();
    set(ds::clock_last_hour, uint16_t(w(ds::clock_last_hour) + 1));
    result = 1;
  }
  if (nb::clock_hour() < 1) return result;
  const int16_t m = sw(ds::game_minute);
  int8_t p = sb(ds::broadcast_phase);
  // The phase byte is compared with the minute only: a new hour shows as a minute below the last phase's.
  if (m <= 54 && p > 2) {
    p = 0;
    setb(ds::broadcast_phase, 0);
  } else if (m <= 4 && p == 2) {
    p = 0;
    setb(ds::broadcast_phase, 0);
  }
  if (m < 0) return result;
  if (p < 1) {
    game_call(0x24B8, 0x0C4A, 1);  // broadcast_phase_eval
    nb::ui_draw_viewers();
  } else if (uint16_t(m) < 5) {
    return result;
  } else if (p == 1) {
    game_call(0x24B8, 0x0C4A, 2);
    nb::ui_draw_viewers();
    game_call(0x1C18, 0x0CCD, w(ds::current_player));  // sched_end_of_hour
  } else if (p == 2 && uint16_t(m) >= 55) {
    game_call(0x24B8, 0x0C4A, 3);
    nb::sched_mark_scheduled();
  } else {
    return result;
  }
  setb(ds::broadcast_phase, uint8_t(p + 1));
  return 1;
}

uint16_t sched_place_ad(uint16_t i, uint16_t s, uint16_t p) {
  native_prologue_a("sched_place_ad", 46);
  const uint16_t ad = w(uint16_t(ds::contract_slot.at(p) + 7 * i));
  if (ad == 0) return 0;
  set(sched_at(p, 2, s), ad);
  return 1;
}

uint16_t sched_place_program(uint16_t a, uint16_t b, uint16_t s, uint16_t p) {
  native_prologue_a("sched_place_program", 162);
  const uint16_t placed = place_program(a, b, s, p);
  nb::sched_mark_scheduled();
  return placed;
}

void sched_clear_slot_2(uint16_t p, uint16_t s) {
  native_prologue_a("sched_clear_slot_2", 26);
  set(sched_at(p, 0, s), 0);
  set(sched_at(p, 1, s), 0);
}

void sched_remove_program(uint16_t p, uint16_t s) {
  native_prologue_a("sched_remove_program", 16);
  while (w(sched_at(p, 0, s)) == CONTINUES) {
    loop_charge(13);
    --s;
  }
  uint16_t k = uint16_t(s + 1);
  while (w(sched_at(p, 0, k)) == CONTINUES) {
    loop_charge(13);
    ++k;
  }
  for (uint16_t j = s; j != k; ++j) {
    loop_charge(10);
    sched_clear_slot_2(p, j);
  }
}

uint16_t library_check_can_sell(uint16_t a, uint16_t b) {
  native_prologue_a("library_check_can_sell", 122);
  const uint16_t p = w(ds::current_player);
  const uint16_t r = w(library_at(p, b, a));
  const bool series = b == SERIES_LIST;
  if (series) {
    if (rb(series_at(r), offsetof(ds::series_rec, flags2)) & 2) {
      nb::ui_warning(51);
      return 0;
    }
  } else {
    const uint32_t f = film_at(r);
    if (rd(f, offsetof(ds::film_rec, price)) == 0 || r == VIZAR_FILM) {
      nb::ui_warning(54);
      return 0;
    }
    if (rb(f, offsetof(ds::film_rec, flags2)) & 2) {
      nb::ui_warning(55);
      return 0;
    }
    if (rb(f, offsetof(ds::film_rec, genre)) == LIVE_GENRE) {
      nb::ui_warning(57);
      return 0;
    }
  }
  uint16_t result = 1;
  for (uint16_t k = 1; k <= 12; ++k) {
    loop_charge(36);
    if (screenplay_targets(w(ds::studios.at(k)), series, r)) result = 0;
  }
  const int16_t own = sw(ds::script_list_count.at(p));
  for (int16_t j = 0; j < own; ++j) {
    loop_charge(49);
    if (screenplay_targets(w(uint16_t(ds::script_list.at(p) + 5 * j)), series, r)) result = 0;
  }
  if (result == 0) {
    nb::ui_warning(53);
    return 0;
  }
  return 1;
}

uint16_t library_contains(uint16_t p, uint16_t b, uint16_t id) {
  native_prologue_a("library_contains", 13);
  const int8_t n = sb(library_count_at(p, b));
  for (int i = 0; i < n; ++i) {
    loop_charge(31);
    if (w(library_at(p, b, uint16_t(i))) == id) return 0xFFFF;
  }
  return 0;
}

// ---- money and the auction's bids ----

uint16_t money_check_afford(uint16_t p, uint32_t amount) {
  native_prologue_a("money_check_afford", 41);
  const int32_t money = p == w(ds::current_player) ? int32_t(money_available(p)) : sd(cash_at(p));
  if (int32_t(uint32_t(money) - amount) < 0) {
    nb::ui_warning(59);
    return 0xFFFF;
  }
  return 0;
}

uint16_t auction_toggle_bid(uint16_t i) {
  native_prologue_a("auction_toggle_bid", 111);
  const uint32_t lot = lot_at(i);
  if (int16_t(rw(lot, offsetof(ds::auction_lot_rec, programme))) <= 0) return 0;
  const uint8_t bidder = rb(lot, offsetof(ds::auction_lot_rec, bidder));
  const uint16_t me = w(ds::current_player);
  if (int16_t(int8_t(bidder)) == int16_t(me)) {
    nb::ui_warning(42);
    return 0;
  }
  const uint32_t bid = rd(lot, offsetof(ds::auction_lot_rec, bid));
  if (!(bidder & 0x80)) {
    const uint32_t step = auction_increment(i);
    if (money_check_afford(me, bid + step)) return 0;
  }
  if (bidder & 0x80) {
    // The pending mark taken back: the outbid station's money is held again.
    const uint8_t back = uint8_t(bidder + 100);
    set_rb(lot, offsetof(ds::auction_lot_rec, bidder), back);
    if (back >= 1 && back <= 3) setd(budget_account_at(back, 2), d(budget_account_at(back, 2)) - bid);
  } else {
    if (bidder >= 1 && bidder <= 3) setd(budget_account_at(bidder, 2), d(budget_account_at(bidder, 2)) + bid);
    set_rb(lot, offsetof(ds::auction_lot_rec, bidder), uint8_t(bidder - 100));
  }
  return 1;
}
