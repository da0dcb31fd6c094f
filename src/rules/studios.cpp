// Studio productions: the hourly check for finished episodes, cancelling a production, and the
// booking of the shopping lists' purchases when the player leaves the supermarket.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/fixes.h"
#include "rules/callees.h"
#include "rules/event_callees.h"
#include "rules/production_time.h"
#include "rules/rules_data.h"
#include "rules/natives.h"

using namespace rules;

namespace {

// Works on studio records 1 to 12 and on the shopping lists, which all live in the data segment.
// studio_check_finished takes a studio whose end day and hour have come, posts the message,
// updates the series or hands over the programme, has studio_cancel_production wipe an order that
// is complete, and lets end_action free the studio. Cancelling also drops the renter's shopping
// lists for that screenplay. shoplists_book_costs compares each list with the choices booked
// before, so a repeated call does not charge the same purchase again.
constexpr uint16_t MSG_FINISHED = 270, SCREENPLAY_ONE_EPISODE = 24;
constexpr uint16_t LEDGER_PRESENTS = 6, LEDGER_PRODUCTION = 7;
constexpr uint16_t ROOM_ARCHIVE = 4, ROOM_PLANNER = 31;
constexpr uint8_t SERIES_SHOT = 0x20, EPISODE_EXISTS = 1, SCREENPLAY_SERIES = 1, RECURRING_MASK = 5,
                  RECURRING = 4;

template <uint16_t W>
ds::field_w<W> studio(int j, ds::field_w<W> f) { return {uint16_t(ds::studios.at(j) + f.off)}; }
int8_t renter(int j) { return dg_s8(studio(j, REC_FIELD(ds::studio_rec, renter))); }
uint16_t list_at(int p, int i) { return uint16_t(ds::shopping_list.at(p) + 15 * i); }
int16_t list_count(int p) { return dg_s16(ds::shopping_list_count.at(p)); }

// The studio is no longer busy and its end action runs: given back, or taken over by a station.
void end_action(int j) {
  dg_set_byte(studio(j, REC_FIELD(ds::studio_rec, running)), 0);
  // 255 releases the studio and 1 to 127 is the station that takes it over; for 0 and 128 to 254
  // nothing more happens.
  const uint8_t after = dg_byte(studio(j, REC_FIELD(ds::studio_rec, after)));
  if (after == 255) callee::studio_release(uint16_t(j));
  else if (after >= 1 && after <= 127) callee::studio_take_over(uint16_t(j), after);
}

// True when bit 4 is set and bit 1, the series bit, is clear: flags 4 and 6 match, flags 5 does
// not.
bool recurring_show(uint16_t sp) {
  return (far_byte(rec_screenplay(sp), REC_FIELD(ds::screenplay_rec, flags)) & RECURRING_MASK) == RECURRING;
}

// The renter's archive or planner on the local screen shows the new programme.
void refresh_views(int owner) {
  const uint16_t room = dg_word(ds::current_room);
  if (dg_s16(ds::room_owner) != owner) return;
  if (room == ROOM_ARCHIVE) callee::library_refresh();
  if (room != ROOM_PLANNER) return;
  game_call(rt::cursor_shape_push, 3);                  // cursor_shape_push: busy
  game_call(rt::txt_film_cache_free, 0, 0);               // txt_film_cache_free: all
  game_call(rt::txt_series_cache_free, 0, 0);               // txt_series_cache_free: all
  game_call(rt::txt_film_cache_load, ROOM_PLANNER, uint16_t(owner), ROOM_PLANNER);
  game_call(rt::txt_series_cache_load, ROOM_PLANNER, uint16_t(owner), ROOM_PLANNER);
  game_call(rt::cursor_shape_push, 0);
  if (dg_word(ds::room_mode) == 2) {
    game_call(rt::ui_library_genre_popup, 0, 0, 1, 0);       // ui_library_genre_popup: close
    game_call(rt::ui_library_genre_popup, 19, 8, 0, uint16_t(owner));
    game_call(rt::present_frame);                   // present_frame
  }
}

}  // namespace

void studio_check_finished() {
  native_prologue_a("studio_check_finished", 21);
  for (int j = 1; j <= 12; ++j) {
    loop_charge(337);
    const uint16_t end_day = studio(j, REC_FIELD(ds::studio_rec, end_day));
    // The day must match exactly. It is zeroed once the hour has come too, which keeps a later
    // check on the same day from reporting the episode twice.
    if (dg_s16(end_day) != today()) continue;
    const int16_t hour = dg_s16(studio(j, REC_FIELD(ds::studio_rec, end_hour)));
    // Stored hours run 17 ahead of clock_hour(): at clock hour 3 the sum is 20, so an end hour of
    // 20 is due and 21 waits.
    if (int16_t(clock_hour() + 17) < hour) continue;
    dg_set_word(end_day, 0);
    const int p = renter(j);
    // Copied before the cancelling below, which zeroes the screenplay and sets the episode back to
    // 1; the later steps still need the old values.
    const uint16_t sp = dg_word(studio(j, REC_FIELD(ds::studio_rec, screenplay)));
    const uint16_t ep_at = studio(j, REC_FIELD(ds::studio_rec, episode));
    const int8_t counter = dg_s8(ep_at);
    const uint16_t when = fix_on(FIX_PRODUCTION_TIME) ? prodtime_hour_now() : uint16_t(hour);
    // The counter already stands one past the finished episode: a counter of 4 reports episode 3.
    msg_post(MSG_FINISHED, uint16_t(p), uint32_t(j), sp, uint32_t(int32_t(counter - 1)), when, 0);
    const uint32_t rec = rec_screenplay(sp);
    const bool series = far_byte(rec, REC_FIELD(ds::screenplay_rec, flags)) & SCREENPLAY_SERIES;
    const uint16_t target = far_word(rec, REC_FIELD(ds::screenplay_rec, target));
    // A series is handed over when its first episode is finished (counter 2), under its number
    // plus 1000, so series 12 goes as 1012. A single programme is handed over at each finish.
    if (!series || counter == 2) prog_give_to_player(series ? uint16_t(target + 1000) : target, uint16_t(p), 0);
    bool done = sp == SCREENPLAY_ONE_EPISODE;
    if (series) {
      series_set_byte(target, REC_FIELD(ds::series_rec, flags),
                      uint8_t(series_byte(target, REC_FIELD(ds::series_rec, flags)) | SERIES_SHOT));
      const uint16_t made = episode_field(counter - 1, 2);
      series_set_byte(target, made, uint8_t(series_byte(target, made) | EPISODE_EXISTS));
      const uint32_t s = rec_series(target);
      // From the second finished episode on, a next episode still at 1 moves to the first finished
      // one whose bytes 0 and 1 are equal; if there is none, it stays at 1.
      if (far_word(s, REC_FIELD(ds::series_rec, next_episode)) == 1 && counter >= 3) {
        for (int k = 1; k <= counter - 1; ++k) {
          loop_charge(21);
          if (series_byte(target, episode_field(k, 0)) == series_byte(target, episode_field(k, 1))) {
            far_set_word(s, REC_FIELD(ds::series_rec, next_episode), uint16_t(k));
            break;
          }
        }
      }
      done = done || counter > int8_t(series_byte(target, REC_FIELD(ds::series_rec, episodes)));
    }
    if (done) {
      dg_set_byte(ep_at, 99);
      studio_cancel_production(uint16_t(j));
    }
    // A recurring show keeps its studio busy between episodes, so its end action is held back.
    if (!recurring_show(sp)) end_action(j);
    refresh_views(p);
  }
  if (!fix_on(FIX_TRENDY_STUDIOS)) return;
  // A lock nothing ends any more: busy without a finish day.
  for (int j = 1; j <= 12; ++j) {
    if (!dg_byte(studio(j, REC_FIELD(ds::studio_rec, running))) || dg_word(studio(j, REC_FIELD(ds::studio_rec, end_day))))
      continue;
    const uint16_t sp = dg_word(studio(j, REC_FIELD(ds::studio_rec, screenplay)));
    if (sp && recurring_show(sp) && dg_s8(studio(j, REC_FIELD(ds::studio_rec, episode))) > 1) continue;
    end_action(j);
  }
}

void studio_cancel_production(uint16_t j) {
  native_prologue_a("studio_cancel_production", 38);
  const uint16_t sp_at = studio(j, REC_FIELD(ds::studio_rec, screenplay));
  // Zero means there is nothing to cancel. A negative number resets the record but leaves the
  // shopping lists alone.
  const int16_t n = dg_s16(sp_at);
  if (n == 0) return;
  dg_set_word(sp_at, 0);
  dg_set_byte(studio(j, REC_FIELD(ds::studio_rec, lists_made)), 0);
  dg_set_byte(studio(j, REC_FIELD(ds::studio_rec, episode)), 1);
  if (n < 0) return;
  const int p = renter(j);
  // The index moves on only when nothing was deleted, because the entry that slides into the freed
  // place must be tested as well.
  for (int i = 0; i < list_count(p);) {
    loop_charge(25);
    if (dg_s16(list_at(p, i)) == n) callee::shoplist_delete(uint16_t(p), uint16_t(i));
    else ++i;
  }
}

uint16_t shoplists_book_costs(uint16_t p) {
  native_prologue_a("shoplists_book_costs", 41);
  const bool local = p == local_station();
  for (int i = 0; i < list_count(p); ++i) {
    loop_charge(160);
    const uint16_t l = list_at(p, i);
    const uint32_t sp = rec_screenplay(dg_word(l));
    const int e = dg_s16(REC_FIELD(ds::shopping_list_rec, episode).of(l));
    // Episode blocks are 35 bytes and count from episode 1, so episode 3 starts 70 bytes in. The
    // ten items take 3 bytes each from byte 4 of the block, the kind first and the choice third.
    const uint16_t block = uint16_t(REC_FIELD(ds::screenplay_rec, block) + 35 * (e - 1));
    const int32_t mult = far_byte(sp, uint16_t(block + ds::episode_cost_multiplier));
    for (int j = 1; j <= 10; ++j) {
      loop_charge(127);
      const uint16_t item = uint16_t(block + 1 + 3 * j);
      const uint8_t kind = far_byte(sp, item), o = far_byte(sp, uint16_t(item + 2));
      const uint16_t booked = uint16_t(l + 4 + j);
      // Replacing booked choice 2 by 5 costs the full price of 5, with nothing given back for 2.
      // Other stations are not charged here, though their booked bytes are still updated below.
      if (local && o != 0 && o != dg_byte(booked)) {
        int32_t price;
        if (kind < 16) {
          const uint8_t pool = far_byte(sp, uint16_t(REC_FIELD(ds::screenplay_rec, role_category) - 1 + kind));
          price = dg_s32(uint16_t(ds::actor_pool.at(pool) + 12 * o + 2));
        } else {
          price = dg_s32(uint16_t(ds::studio_item_prices.at(kind) + 4 * o));
        }
        callee::ledger_add(LEDGER_PRODUCTION, mul32(mult, price));
      }
      dg_set_byte(booked, o);
    }
  }
  const uint16_t gift_at = ds::present_carried.at(p);
  const uint8_t gift = dg_byte(gift_at);
  // Above 100 the present is not yet paid for: 107 becomes 7 and the price of present 7 is booked,
  // so a second call finds nothing to charge.
  if (gift > 100) {
    dg_set_byte(gift_at, uint8_t(gift - 100));
    if (local) callee::ledger_add(LEDGER_PRESENTS, dg_s32(ds::gift_price.at(gift - 100)));
  }
  return 0;
}

void shoplist_clear_first(uint16_t p) {
  native_prologue_a("shoplist_clear_first", 14);
  for (int b = 0; b < 15; ++b) dg_set_byte(uint16_t(list_at(p, 0) + b), 0);
}
