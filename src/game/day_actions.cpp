// The day cycle's routines of the actions module: the hour tick with its broadcast phases, and the
// planner's and archive's schedule edits.
#include "core/fixes.h"
#include "game/seats.h"
#include "game/day.h"
#include "game/natives.h"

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

// Puts place a of library list b into slot s of station p's schedule and returns 1, or 0 on
// refusal. Each refusal comes before the first write, so a refused call leaves the schedule as it
// was.
uint16_t place_program(uint16_t a, uint16_t b, uint16_t s, uint16_t p) {
  // An hour inside a longer programme cannot be a start. This also means that no programme begun
  // earlier can reach into the hours written below.
  if (dg_word(sched_at(p, 0, s)) == CONTINUES) return 0;
  const int16_t h = nb::clock_hour();
  const int16_t slot = int16_t(s);
  // Past hours are refused, and the current one from minute 55 on. In the current hour minutes 6
  // to 54 get the other warning, so a start there is possible only up to minute 5.
  if (h > slot || (h == slot && dg_s16(ds::game_minute) >= 55)) {
    place_warning(45, p);
    return 0;
  }
  if (h == slot && dg_s16(ds::game_minute) > 5) {
    place_warning(46, p);
    return 0;
  }
  const uint16_t r = dg_word(library_at(p, b, a));
  uint8_t n;
  bool date_ok = true;
  if (b == SERIES_LIST) {
    n = far_byte(series_at(r), REC_FIELD(ds::series_rec, blocks));
  } else {
    const uint32_t f = film_at(r);
    n = far_byte(f, REC_FIELD(ds::film_rec, blocks));
    if (far_byte(f, REC_FIELD(ds::film_rec, genre)) == LIVE_GENRE) {
      // The slots cover two days of seven hours: 1 to 7 are today, 8 to 14 tomorrow. Slot 10 gives
      // (10 - 1) % 7 + 1 = 3, hour 3 of tomorrow, and both hour and day must match the live film's
      // own.
      const uint16_t day = uint16_t(dg_word(ds::game_day) + (slot > 7 ? 1 : 0));
      date_ok = far_word(f, REC_FIELD(ds::film_rec, live_slot)) == uint16_t((slot - 1) % 7 + 1) &&
                far_word(f, REC_FIELD(ds::film_rec, live_day)) == day;
    }
  }
  // Last hour used. A programme may not run over the end of its day: three blocks from slot 6
  // would end at 8 and are refused, while from slot 5 they end at 7 and fit.
  const int16_t e = int16_t(slot + int8_t(n) - 1);
  if (slot <= 7 ? e > 7 : e > 14) {
    place_warning(49, p);
    return 0;
  }
  // A live film on the wrong day or hour is refused without a warning, and only after the length
  // test had its chance to give one.
  if (!date_ok) return 0;
  // A programme that starts in one of the hours goes with all its hours.
  for (int16_t j = slot; j <= e; ++j) {
    loop_charge(39);
    const int16_t v = dg_s16(sched_at(p, 0, uint16_t(j)));
    // Values from 1 to 2000 are starts, films by their number and series by number + 1000. The
    // inner loop follows the continuation marks even past e, since marks left without their start
    // would look like part of the new programme. Two hours placed at 3 over a three-hour film at 4
    // clear 4, 5 and 6, then fill 3 and 4.
    if (v >= 1 && v <= 2000) {
      sched_clear_slot_2(p, uint16_t(j));
      for (uint16_t k = uint16_t(j + 1); dg_word(sched_at(p, 0, k)) == CONTINUES; ++k) {
        loop_charge(12);
        sched_clear_slot_2(p, k);
      }
    }
  }
  dg_set_word(sched_at(p, 0, s), r);
  dg_set_word(sched_at(p, 1, s), 0);
  if (b == SERIES_LIST) dg_set_word(sched_at(p, 0, s), uint16_t(r + 1000));
  for (int16_t k = int16_t(slot + 1); k <= e; ++k) {
    loop_charge(11);
    dg_set_word(sched_at(p, 0, uint16_t(k)), CONTINUES);
  }
  return 1;
}

// The same kind of programme (series target or film) with the same target.
bool screenplay_targets(uint16_t sp, bool series, uint16_t r) {
  // Film and series numbers overlap, so the target number counts only together with bit 1 of the
  // flags, which tells a series from a film.
  const uint32_t rec = screenplay_at(sp);
  return bool(far_byte(rec, REC_FIELD(ds::screenplay_rec, flags)) & 1) == series && far_word(rec, REC_FIELD(ds::screenplay_rec, target)) == r;
}
}  // namespace

// Returns 1 when an hour was caught up or a broadcast phase ran, otherwise 0. The hour's work
// comes first, then at most one phase per call.
uint16_t time_hour_tick() {
  native_prologue_a("time_hour_tick", 94);
  uint16_t result = 0;
  // One hour change per call: a clock that moved on by several hours catches up over the next calls.
  if (dg_s16(ds::clock_last_hour) < nb::clock_hour()) {
    game_call(rt::news_age, 85, 85);  // news_age
    game_call(rt::news_tick, 1, 0);    // news_tick
    if (dg_s16(ds::current_room) == NEWSROOM) {
      nb::cursor_shape_push(3);
      // The news has just been aged and ticked, so the open newsroom drops its cached texts and
      // loads them again for the room's owner.
      txt_news_cache_free(R.AX);
      txt_news_cache_load(dg_word(ds::room_owner), R.AX);
      nb::cursor_shape_push(0);
    }
    nb::studio_check_finished();
    // Advanced by one instead of being set to the clock: from 9 to 12 takes three calls, each with
    // its own news step and studio check.
    dg_set_word(ds::clock_last_hour, uint16_t(dg_word(ds::clock_last_hour) + 1));
    result = 1;
  }
  if (nb::clock_hour() < 1) return result;
  const int16_t m = dg_s16(ds::game_minute);
  // Number of phases done this hour: 0 before the first, 3 when all have run.
  int8_t p = dg_s8(ds::broadcast_phase);
  // The phase byte is compared with the minute only: a new hour shows as a minute below the last phase's.
  if (m <= 54 && p > 2) {
    p = 0;
    // Cleared in the data segment as well as in p, because the calls below may read the byte
    // before it is raised at the end.
    dg_set_byte(ds::broadcast_phase, 0);
  } else if (m <= 4 && p == 2) {
    // Phase 2 runs from minute 5 on, so a 2 seen at minute 4 or less belongs to an hour that ended
    // before phase 3 could run.
    p = 0;
    dg_set_byte(ds::broadcast_phase, 0);
  }
  if (m < 0) return result;
  // The first phase is due at any minute, the second from 5 and the third from 55. A clock first
  // seen at minute 56 therefore runs all three over three successive calls.
  if (p < 1) {
    game_call(rt::broadcast_phase_eval, 1);  // broadcast_phase_eval
    nb::ui_draw_viewers();
  } else if (uint16_t(m) < 5) {
    return result;
  } else if (p == 1) {
    game_call(rt::broadcast_phase_eval, 2);
    nb::ui_draw_viewers();
    game_call(rt::sched_end_of_hour, dg_word(ds::current_player));  // sched_end_of_hour
  } else if (p == 2 && uint16_t(m) >= 55) {
    game_call(rt::broadcast_phase_eval, 3);
    nb::sched_mark_scheduled();
  } else {
    return result;
  }
  dg_set_byte(ds::broadcast_phase, uint8_t(p + 1));
  return 1;
}

// Reads the ad number from contract place i, 7 bytes per place, and writes it to the ad row over
// whatever stood there. An empty place returns 0 and changes nothing.
uint16_t sched_place_ad(uint16_t i, uint16_t s, uint16_t p) {
  native_prologue_a("sched_place_ad", 46);
  const uint16_t ad = dg_word(uint16_t(ds::contract_slot.at(p) + 7 * i));
  if (ad == 0) return 0;
  dg_set_word(sched_at(p, 2, s), ad);
  return 1;
}

uint16_t sched_place_program(uint16_t a, uint16_t b, uint16_t s, uint16_t p) {
  native_prologue_a("sched_place_program", 162);
  const uint16_t placed = place_program(a, b, s, p);
  // Runs after a refusal too; the result is kept aside so that the caller still gets it.
  nb::sched_mark_scheduled();
  return placed;
}

// Clears the programme and its episode for one hour; the ad row keeps its entry.
void sched_clear_slot_2(uint16_t p, uint16_t s) {
  native_prologue_a("sched_clear_slot_2", 26);
  dg_set_word(sched_at(p, 0, s), 0);
  dg_set_word(sched_at(p, 1, s), 0);
}

// Slot s may be any hour of the programme. Both ends are found before anything is cleared, because
// the continuation marks are what shows them: from slot 6 of a film at 4 to 6, s goes back to 4, k
// stops at 7, and 4 to 6 are emptied.
void sched_remove_program(uint16_t p, uint16_t s) {
  native_prologue_a("sched_remove_program", 16);
  while (dg_word(sched_at(p, 0, s)) == CONTINUES) {
    loop_charge(13);
    --s;
  }
  uint16_t k = uint16_t(s + 1);
  while (dg_word(sched_at(p, 0, k)) == CONTINUES) {
    loop_charge(13);
    ++k;
  }
  for (uint16_t j = s; j != k; ++j) {
    loop_charge(10);
    sched_clear_slot_2(p, j);
  }
}

// Tells whether the current player may sell place a of list b: 1 if so, otherwise 0 after one
// warning. The order of the tests decides which warning appears when several apply.
uint16_t library_check_can_sell(uint16_t a, uint16_t b) {
  native_prologue_a("library_check_can_sell", 122);
  const uint16_t p = dg_word(ds::current_player);
  const uint16_t r = dg_word(library_at(p, b, a));
  const bool series = b == SERIES_LIST;
  if (series) {
    if (far_byte(series_at(r), REC_FIELD(ds::series_rec, flags2)) & 2) {
      nb::ui_warning(51);
      return 0;
    }
  } else {
    const uint32_t f = film_at(r);
    // A price of 0 bars the sale; studio_start_production gives that price to films with bit 4 in
    // flags2.
    if (far_dword(f, REC_FIELD(ds::film_rec, price)) == 0 || r == VIZAR_FILM) {
      nb::ui_warning(54);
      return 0;
    }
    if (far_byte(f, REC_FIELD(ds::film_rec, flags2)) & 2) {
      nb::ui_warning(55);
      return 0;
    }
    if (far_byte(f, REC_FIELD(ds::film_rec, genre)) == LIVE_GENRE) {
      nb::ui_warning(57);
      return 0;
    }
  }
  uint16_t result = 1;
  // Studios are searched whoever rents them, but carried screenplays only for the current player.
  // The searches do not stop at a hit, so several hits still give a single warning.
  for (uint16_t k = 1; k <= 12; ++k) {
    loop_charge(36);
    if (screenplay_targets(dg_word(ds::studios.at(k)), series, r)) result = 0;
  }
  const int16_t own = dg_s16(ds::script_list_count.at(p));
  for (int16_t j = 0; j < own; ++j) {
    loop_charge(49);
    if (screenplay_targets(dg_word(uint16_t(ds::script_list.at(p) + 5 * j)), series, r)) result = 0;
  }
  if (result == 0) {
    nb::ui_warning(53);
    return 0;
  }
  return 1;
}

uint16_t library_contains(uint16_t p, uint16_t b, uint16_t id) {
  native_prologue_a("library_contains", 13);
  // The count is a signed byte, so zero or a negative count searches nothing and gives 0; a hit
  // gives 0xFFFF.
  const int8_t n = dg_s8(library_count_at(p, b));
  for (int i = 0; i < n; ++i) {
    loop_charge(31);
    if (dg_word(library_at(p, b, uint16_t(i))) == id) return 0xFFFF;
  }
  return 0;
}

// ---- money and the auction's bids ----

uint16_t money_check_afford(uint16_t p, uint32_t amount) {
  // The result is nonzero when the money does not suffice, so callers treat it as a refusal.
  // Exactly enough passes: 500 against 500 leaves 0, which is not negative.
  native_prologue_a("money_check_afford", 41);
  // The current player is measured by money_available, any other station by its plain cash.
  const int32_t money = p == dg_word(ds::current_player) ? int32_t(money_available(p)) : dg_s32(cash_at(p));
  if (int32_t(uint32_t(money) - amount) < 0) {
    nb::ui_warning(59);
    return 0xFFFF;
  }
  return 0;
}

// Switches the pending mark on a lot: a first call sets it and a second takes it back. Returns 1
// when the mark changed, 0 for a lot without a programme, the player's own bid or too little
// money.
uint16_t auction_toggle_bid(uint16_t i) {
  native_prologue_a("auction_toggle_bid", 111);
  const uint32_t lot = lot_at(i);
  if (int16_t(far_word(lot, REC_FIELD(ds::auction_lot_rec, programme))) <= 0) return 0;
  const uint8_t bidder = far_byte(lot, REC_FIELD(ds::auction_lot_rec, bidder));
  const uint16_t me = dg_word(ds::current_player);
  if (int16_t(int8_t(bidder)) == int16_t(me)) {
    nb::ui_warning(42);
    return 0;
  }
  const uint32_t bid = far_dword(lot, REC_FIELD(ds::auction_lot_rec, bid));
  // Only setting the mark needs money, the standing bid plus one increment. The bid field itself
  // is not changed here.
  if (!(bidder & 0x80)) {
    const uint32_t step = auction_increment(i);
    if (money_check_afford(me, bid + step)) return 0;
  }
  if (bidder & 0x80) {
    // The pending mark taken back: the outbid station's money is held again.
    const uint8_t back = uint8_t(bidder + 100);
    far_set_byte(lot, REC_FIELD(ds::auction_lot_rec, bidder), back);
    if (back >= 1 && back <= 3) dg_set_dword(budget_account_at(back, 2), dg_far(budget_account_at(back, 2)) - bid);
  } else {
    // The outbid station gets its bid back in budget account 2; the other branch subtracts the
    // same amount, so setting and undoing balance. Bidders outside 1 to 3 have no account to
    // adjust.
    if (bidder >= 1 && bidder <= 3) dg_set_dword(budget_account_at(bidder, 2), dg_far(budget_account_at(bidder, 2)) + bid);
    far_set_byte(lot, REC_FIELD(ds::auction_lot_rec, bidder), uint8_t(bidder - 100));
  }
  return 1;
}

// ---- studios ----

namespace {
constexpr uint16_t STUDIO_ROOM = 5, FREE_STUDIO_ROOM = 54;

uint16_t studio_at(uint16_t s) { return ds::studios.at(s); }
// Keeps the field's width in the type while moving it from a record offset to studio s's address.
template <uint16_t W>
ds::field_w<W> st(uint16_t s, ds::field_w<W> field) { return {uint16_t(studio_at(s) + field.off)}; }
using studio = ds::studio_rec;

// Episode block e (1-based) of a screenplay.
uint32_t episode_block(uint32_t sp, int e) {
  return far_plus(sp, uint16_t(REC_FIELD(ds::screenplay_rec, block) + 35 * (e - 1)));
}

// A refused step under the fix: a computer renter gets its 0 without the warning.
uint16_t studio_warning(uint16_t n, uint16_t renter) {
  if (!(fix_on(FIX_AI_WARNING) && !mp_is_human(int8_t(renter)))) nb::ui_warning(n);
  return 0;
}

// A studio changes hands empty; under the fix nothing waits for it any more.
void new_renter(uint16_t s, uint8_t renter) {
  dg_set_byte(st(s, REC_FIELD(studio, renter)), renter);
  dg_set_word(st(s, REC_FIELD(studio, screenplay)), 0);
  dg_set_byte(st(s, REC_FIELD(studio, episode)), 0);
  dg_set_byte(st(s, REC_FIELD(studio, lists_made)), 0);
  if (fix_on(FIX_STUDIO_RESERVED)) {
    // A request parked for the previous renter must not carry over to the new one.
    dg_set_byte(st(s, REC_FIELD(studio, after)), 0);
    dg_set_word(st(s, REC_FIELD(studio, end_day)), 0);
  }
}

void door_bytes(uint16_t fl, uint16_t k, ds::field_at<1> field, uint8_t v) {
  dg_set_byte(uint16_t(fl + field.off + k), v);
}
}  // namespace

// Adds a shopping list for the next episode of the studio's screenplay to the renter's lists;
// returns 1 if added, otherwise 0. All refusals come before the first write.
uint16_t studio_new_shopping_list(uint16_t s) {
  native_prologue_a("studio_new_shopping_list", 187);
  const uint16_t p = uint16_t(int16_t(dg_s8(st(s, REC_FIELD(studio, renter)))));
  const uint16_t dsp = dg_word(st(s, REC_FIELD(studio, screenplay)));
  // Lists made so far, which makes h + 1 the episode of the new list.
  const int16_t h = dg_s8(st(s, REC_FIELD(studio, lists_made)));
  const uint32_t sp = screenplay_at(dsp);
  const uint8_t flags = far_byte(sp, REC_FIELD(ds::screenplay_rec, flags));
  const bool series = flags & 1;
  const int16_t episodes = int16_t(nb::script_episode_count(dsp));
  if (h >= episodes && series) return 0;
  if (dsp == 24 && h == 1) return studio_warning(64, p);
  // A station holds five lists, at places 0 to 4, so a count of 5 leaves no place.
  if (dg_s16(ds::shopping_list_count.at(p)) > 4) return studio_warning(65, p);
  const uint16_t target = far_word(sp, REC_FIELD(ds::screenplay_rec, target));
  if (!series) {
    if (h >= 10 && (flags & 4)) return studio_warning(335, p);
    // Ten episode blocks: an eleventh list would write past them.
    if (h >= 10) return 0;
    if (flags & 4) {
      const uint32_t f = film_at(target);
      // This mark is read back by studio_start_production, which then sets the film's price to 0.
      far_set_byte(f, REC_FIELD(ds::film_rec, flags2), uint8_t(far_byte(f, REC_FIELD(ds::film_rec, flags2)) | 4));
    }
  }
  const uint16_t count_at = ds::shopping_list_count.at(p);
  const uint16_t list = uint16_t(ds::shopping_list.at(p) + 15 * dg_s16(count_at));
  dg_set_word(REC_FIELD(ds::shopping_list_rec, screenplay).of(list), dsp);
  dg_set_word(REC_FIELD(ds::shopping_list_rec, episode).of(list), uint16_t(h + 1));
  dg_set_word(count_at, uint16_t(dg_word(count_at) + 1));
  const uint8_t blocks = series ? far_byte(series_at(target), REC_FIELD(ds::series_rec, blocks)) : far_byte(film_at(target), REC_FIELD(ds::film_rec, blocks));
  // The episode takes its length from the film or series it is made for.
  far_set_byte(episode_block(sp, h + 1), REC_FIELD(ds::episode_block, duration), blocks);
  dg_set_byte(st(s, REC_FIELD(studio, lists_made)), uint8_t(h + 1));
  return 1;
}

// Works out the quality of the current episode, stores it in the film or series, sets the end of
// the production and removes the matching shopping list. Returns 0 only when the film is already
// in the library, before anything is written.
uint16_t studio_start_production(uint16_t s) {
  native_prologue_a("studio_start_production", 274);
  const uint16_t p = uint16_t(int16_t(dg_s8(st(s, REC_FIELD(studio, renter)))));
  const uint16_t dsp = dg_word(st(s, REC_FIELD(studio, screenplay)));
  const int16_t e = dg_s8(st(s, REC_FIELD(studio, episode)));
  const uint32_t sp = screenplay_at(dsp);
  const uint32_t blk = episode_block(sp, e);
  const uint8_t flags = far_byte(sp, REC_FIELD(ds::screenplay_rec, flags));
  const uint16_t target = far_word(sp, REC_FIELD(ds::screenplay_rec, target));
  if ((flags & 4) && !(flags & 1) &&
      library_contains(p, far_byte(film_at(target), REC_FIELD(ds::film_rec, genre)), target)) {
    nb::ui_warning(68);
    return 0;
  }
  int16_t l = 0, wsum = 0;
  for (int i = 1; i <= 10; ++i) {
    loop_charge(110);
    // Ten entries of three bytes (kind, weight, value) start at byte 4, so the last one ends at
    // byte 33 of the 35-byte block. Kinds below 1 are empty and add neither score nor weight.
    const int8_t kind = int8_t(far_byte(blk, size_t(3 * i + 1)));
    if (kind < 1) continue;
    const int8_t weight = int8_t(far_byte(blk, size_t(3 * i + 2)));
    const int8_t value = int8_t(far_byte(blk, size_t(3 * i + 3)));
    if (kind >= 16) {
      const int8_t level = dg_s8(uint16_t(ds::studio_item_levels.at(kind) + value));
      // An item counts at most its weight: level 35 at weight 20 adds 20, level 12 adds 12.
      l = int16_t(l + int16_t(util_min(uint16_t(weight), uint16_t(level))));
    } else {
      const int16_t pct = int16_t(nb::script_role_match_pct(dsp, uint16_t(e), uint16_t(i), uint16_t(value)));
      // A role adds its share of the weight: a match of 80 percent at weight 25 adds 20.
      l = int16_t(l + int16_t(pct * weight) / 100);
    }
    wsum = int16_t(wsum + weight);
  }
  const int8_t base = int8_t(far_byte(blk, REC_FIELD(ds::episode_block, quality)));
  int16_t q = 0;
  // Score over weight scales the block's quality, then a quarter is added, cutting fractions at
  // each step: score 60 of 75 with quality 80 gives 64, then 80. Without any weight q stays 0 and
  // nothing is divided.
  if (wsum != 0) q = int16_t(int16_t(native_div<int16_t>(int16_t(l * base), wsum) * 125) / 100);
  const auto rudar = [&](uint16_t category) {
    // The daily update is called only when the category matches, and the points count only if it
    // answers 1.
    if (dg_word(ds::rudar_category) == category && nb::rudar_daily_update() == 1)
      dg_set_word(ds::rudar_state.at(p), uint16_t(dg_word(ds::rudar_state.at(p)) + q));
  };
  if (flags & 1) {
    const uint32_t ser = series_at(target);
    far_set_byte(ser, size_t(3 * e), uint8_t(q));
    far_set_byte(ser, size_t(3 * e + 1), uint8_t(q));
    rudar(4);
  } else {
    const uint32_t f = film_at(target);
    int32_t price = int32_t(far_dword(f, REC_FIELD(ds::film_rec, price)));
    // The product is formed in 64 bits so that a high price cannot overflow before the division:
    // 200000 at quality 80 becomes 160000.
    price = (far_byte(f, REC_FIELD(ds::film_rec, flags2)) & 4) || base == 0 ? 0 : int32_t(int64_t(price) * q / 100);
    far_set_dword(f, REC_FIELD(ds::film_rec, price), uint32_t(price));
    far_set_byte(f, REC_FIELD(ds::film_rec, quality), uint8_t(q));
    far_set_byte(f, REC_FIELD(ds::film_rec, topicality), uint8_t(q));
    rudar(3);
  }
  // The studio moves on to the next episode, while the local e keeps the one being produced for
  // the list search below.
  dg_set_byte(st(s, REC_FIELD(studio, episode)), uint8_t(e + 1));
  dg_set_byte(st(s, REC_FIELD(studio, running)), 1);
  dg_set_word(st(s, REC_FIELD(studio, end_day)), dg_word(ds::game_day));
  const uint16_t hours = far_word(sp, REC_FIELD(ds::screenplay_rec, duration_hours));
  // Hours beyond 24 go over to later days in steps of 12. From hour 5 with no stated duration, 5 +
  // 10 + 16 = 31 becomes 19 on the next day; from hour 12, 38 becomes 14 two days on.
  int16_t end = int16_t(nb::clock_hour() + (hours ? hours : 10) + 16);
  dg_set_word(st(s, REC_FIELD(studio, end_hour)), uint16_t(end));
  while (dg_s16(st(s, REC_FIELD(studio, end_hour))) > 24) {
    loop_charge(7);
    end = int16_t(dg_s16(st(s, REC_FIELD(studio, end_hour))) - 12);
    dg_set_word(st(s, REC_FIELD(studio, end_hour)), uint16_t(end));
    dg_set_word(st(s, REC_FIELD(studio, end_day)), uint16_t(dg_word(st(s, REC_FIELD(studio, end_day))) + 1));
  }
  for (int16_t j = 0; j < dg_s16(ds::shopping_list_count.at(p)); ++j) {
    loop_charge(34);
    const uint16_t list = uint16_t(ds::shopping_list.at(p) + 15 * j);
    // Both screenplay and episode must match, and the search ends with the first list deleted.
    if (dg_word(list) == dsp && dg_word(uint16_t(list + 2)) == uint16_t(e)) {
      shoplist_delete(p, uint16_t(j));
      break;
    }
  }
  return 1;
}

void studio_request_rent(uint16_t p, uint16_t s, uint16_t) {
  native_prologue_a("studio_request_rent", 27);
  // A running production parks the request until it ends.
  if (dg_byte(st(s, REC_FIELD(studio, running)))) {
    // One byte holds the waiting request, so a later one replaces it, including the 0xFF of
    // studio_give_back.
    dg_set_byte(st(s, REC_FIELD(studio, after)), uint8_t(p));
    return;
  }
  studio_take_over(s, p);
}

void studio_take_over(uint16_t s, uint16_t p) {
  native_prologue_a("studio_take_over", 125);
  const uint16_t rent_at = st(s, REC_FIELD(studio, rent));
  int32_t rent = dg_s32(rent_at);
  // The rent rises by half at each take-over and stays raised; three times the new rent is paid at
  // once: 1000 becomes 1500 and costs 4500.
  rent += rent / 2;
  dg_set_dword(rent_at, uint32_t(rent));
  const uint32_t three = uint32_t(3 * rent);
  dg_set_dword(cash_at(p), dg_far(cash_at(p)) - three);
  if (mp_is_human(p)) {
    ledger_add(8, three);
  } else {
    // A computer station's payment is also booked in budget account 4 and its history, and the
    // average is worked out after both.
    dg_set_dword(budget_account_at(p, 4), dg_far(budget_account_at(p, 4)) - three);
    uint16_t k = 0;
    // The search has no end of its own: p must be in the list of computer stations. Its place
    // there also picks the budget slot.
    while (int16_t(dg_s8(uint16_t(ds::computer_stations + k))) != int16_t(p)) {
      ++k;
      loop_charge(6);
    }
    const int8_t j = dg_s8(uint16_t(ds::ai_budget_slot + k));
    const uint16_t hist = uint16_t(ds::budget_plan.at(p) + REC_FIELD(ds::budget_plan_rec, history) + 4 * j);
    dg_set_dword(hist, dg_far(hist) - three);
    nb::ai_avg_studio_budget(p);
  }
  new_renter(s, uint8_t(p));
  for (uint16_t n = 1; n <= 13; ++n) {
    loop_charge(42);
    const uint16_t fl = ds::floors.at(n);
    for (uint16_t k = 0; k <= 4; ++k) {
      loop_charge(37);
      // Doors are found by the studio number they carry, so their owner, room and signs follow the
      // studio record.
      if (dg_byte(uint16_t(fl + REC_FIELD(ds::floor_rec, studio) + k)) != uint8_t(s)) continue;
      door_bytes(fl, k, REC_FIELD(ds::floor_rec, owner), uint8_t(p));
      door_bytes(fl, k, REC_FIELD(ds::floor_rec, room), STUDIO_ROOM);
      door_bytes(fl, k, REC_FIELD(ds::floor_rec, sign), 139);
      door_bytes(fl, k, REC_FIELD(ds::floor_rec, label), 140);
      door_bytes(fl, k, REC_FIELD(ds::floor_rec, label_width), 12);
      door_bytes(fl, k, REC_FIELD(ds::floor_rec, label_lines), 2);
    }
  }
}

void studio_give_back(uint16_t s) {
  native_prologue_a("studio_give_back", 23);
  if (dg_byte(st(s, REC_FIELD(studio, running)))) {
    // 0xFF in the byte that otherwise names the next renter stands for giving the studio back once
    // the production ends.
    dg_set_byte(st(s, REC_FIELD(studio, after)), 0xFF);
    return;
  }
  studio_release(s);
}

void studio_release(uint16_t s) {
  native_prologue_a("studio_release", 65);
  // Screenplay, renter and episode have to be read before new_renter, which overwrites them.
  const uint16_t dsp = dg_word(st(s, REC_FIELD(studio, screenplay)));
  if (dsp) {
    const uint16_t p = uint16_t(int16_t(dg_s8(st(s, REC_FIELD(studio, renter)))));
    const int16_t count = dg_s16(ds::script_list_count.at(p));
    // With five screenplays already carried nothing is written to the list, but the studio is
    // still released.
    if (count <= 4) {
      // Written at the count's place; the count stays.
      const uint16_t e = uint16_t(ds::script_list.at(p) + 5 * count);
      dg_set_word(REC_FIELD(ds::script_carried_rec, screenplay).of(e), dsp);
      dg_set_word(REC_FIELD(ds::script_carried_rec, episode).of(e), uint16_t(int16_t(dg_s8(st(s, REC_FIELD(studio, episode))))));
      dg_set_byte(REC_FIELD(ds::script_carried_rec, scenes).of(e), uint8_t(nb::script_count_scenes(dsp)));
    }
  }
  new_renter(s, 0xFF);
  for (uint16_t n = 1; n <= 13; ++n) {
    loop_charge(35);
    const uint16_t fl = ds::floors.at(n);
    for (uint16_t k = 0; k <= 3; ++k) {
      loop_charge(21);
      if (dg_byte(uint16_t(fl + REC_FIELD(ds::floor_rec, studio) + k)) != uint8_t(s)) continue;
      // A free studio's doors show owner 0, although its own record marks the missing renter with
      // 0xFF.
      door_bytes(fl, k, REC_FIELD(ds::floor_rec, owner), 0);
      door_bytes(fl, k, REC_FIELD(ds::floor_rec, room), FREE_STUDIO_ROOM);
      door_bytes(fl, k, REC_FIELD(ds::floor_rec, sign), 137);
      door_bytes(fl, k, REC_FIELD(ds::floor_rec, label), 138);
    }
  }
}
