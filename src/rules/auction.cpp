// Auction lots and Vizar's culture check: putting a programme into a lot with its price and live
// date, and the nightly test that the owner of Vizar's culture film airs it in the evening.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/callees.h"
#include "rules/event_callees.h"
#include "rules/rules_data.h"
#include "rules/natives.h"

using namespace rules;

namespace {

constexpr uint16_t VIZAR_FILM = 58, LIVE_GENRE = 7, KIND_NEW_OWNER = 0xFFFF;
constexpr uint8_t FREE_ON_MARKET = 0x20;
constexpr uint16_t LETTER_AIRED = 41, LETTER_TAKEN = 273;
// The lot's byte +7 is the owner code the programme carries while it stands there.
constexpr uint16_t LOT_OWNER = REC_FIELD(ds::auction_lot_rec, filled);

// The first empty lot, charged per lot looked at; 0 when all are taken.
uint16_t first_empty_lot() {
  for (uint16_t i = 1; i <= g_nlots; ++i) {
    loop_charge(12);
    if (far_word(rec_lot(i), REC_FIELD(ds::auction_lot_rec, programme)) == 0) return i;
  }
  return 0;
}

void set_live_date(uint16_t film, int day, int slot) {
  far_set_word(rec_film(film), REC_FIELD(ds::film_rec, live_day), uint16_t(day));
  far_set_word(rec_film(film), REC_FIELD(ds::film_rec, live_slot), uint16_t(slot));
}

}  // namespace

void auction_add_lot(uint16_t i, uint16_t n, uint16_t kind) {
  native_prologue_a("auction_add_lot", 152);
  const uint32_t l = rec_lot(i);
  far_set_word(l, REC_FIELD(ds::auction_lot_rec, programme), n);
  uint32_t bid;
  uint8_t code;
  if (kind != 0 && kind != KIND_NEW_OWNER) {
    far_set_word(l, REC_FIELD(ds::auction_lot_rec, programme), uint16_t(n + 1000));
    bid = series_price(n);
    code = series_byte(n, REC_FIELD(ds::series_rec, owner));
    // A series draws 1..7: its code may name a station.
    if (code == 0) code = uint8_t(callee::random_n(7, n));
    series_set_byte(n, REC_FIELD(ds::series_rec, owner), code);
    series_set_byte(n, REC_FIELD(ds::series_rec, flags),
                    uint8_t(series_byte(n, REC_FIELD(ds::series_rec, flags)) & ~FREE_ON_MARKET));
  } else {
    bid = movie_price(n);
    code = film_byte(n, REC_FIELD(ds::film_rec, owner));
    if (kind == KIND_NEW_OWNER || code == 0) code = uint8_t(callee::random_n(7, n) + 3);
    film_set_byte(n, REC_FIELD(ds::film_rec, owner), code);
    film_set_byte(n, REC_FIELD(ds::film_rec, flags),
                  uint8_t(film_byte(n, REC_FIELD(ds::film_rec, flags)) & ~FREE_ON_MARKET));
    if (n == 29) {
      set_live_date(29, today() + 4, 4);
      dg_set_word(ds::live29_counter, 3);
    } else if (n == 187) {
      set_live_date(187, today() + 4, 3);
      dg_set_word(ds::live187_counter, 5);
    } else if (film_byte(n, REC_FIELD(ds::film_rec, genre)) == LIVE_GENRE) {
      const int blocks = int8_t(film_byte(n, REC_FIELD(ds::film_rec, blocks)));
      const uint16_t slot = callee::random_n(uint16_t(8 - blocks), 3);
      far_set_word(rec_film(n), REC_FIELD(ds::film_rec, live_slot), slot);
      const uint16_t ahead = callee::random_n(3, n);
      far_set_word(rec_film(n), REC_FIELD(ds::film_rec, live_day), uint16_t(ahead + today() + 3));
    }
  }
  far_set_dword(l, REC_FIELD(ds::auction_lot_rec, bid), uint32_t(bid));
  far_set_byte(l, LOT_OWNER, code);
  far_set_byte(l, REC_FIELD(ds::auction_lot_rec, nights), 0);
  far_set_byte(l, REC_FIELD(ds::auction_lot_rec, bidder), 0);
}

void vizar_culture_check() {
  native_prologue_a("vizar_culture_check", 89);
  // Station 3's letter is left alone: the game clears three words from the table's start.
  for (int k = 0; k < 3; ++k) {
    loop_charge(7);
    dg_set_word(ds::office_letter.at(k), 0);
  }
  const int o = int8_t(film_byte(VIZAR_FILM, REC_FIELD(ds::film_rec, owner)));
  if (o == 0) {
    if (const uint16_t i = first_empty_lot()) {
      auction_add_lot(i, VIZAR_FILM, KIND_NEW_OWNER);
      dg_set_word(ds::vizar_miss_count, 0);
    }
    return;
  }
  if (today() < 1) return;
  // Owner codes of lots read the same stride past the three stations' schedules.
  for (int k = 1; k <= 7; ++k) {
    loop_charge(15);
    if (dg_word(uint16_t(ds::day_schedule.off + 90 * o + 2 * k)) == VIZAR_FILM) {
      dg_set_word(ds::office_letter.at(o), LETTER_AIRED);
      dg_set_word(ds::vizar_miss_count, 0);
      return;
    }
  }
  const int16_t missed = int16_t(dg_s16(ds::vizar_miss_count) + 1);
  dg_set_word(ds::vizar_miss_count, uint16_t(missed));
  if (missed < 3) return;
  callee::program_withdraw(VIZAR_FILM);
  if (const uint16_t i = first_empty_lot()) auction_add_lot(i, VIZAR_FILM, KIND_NEW_OWNER);
  if (o > 3) {
    dg_set_word(ds::vizar_miss_count, 0);
    return;
  }
  dg_set_word(ds::office_letter.at(o), LETTER_TAKEN);
  const uint16_t pts = player_field(o, REC_FIELD(ds::player_rec, vizar_points));
  dg_set_word(pts, uint16_t(int16_t(dg_s16(pts) >> 1)));
  callee::ui_draw_vizar_meter();
  dg_set_word(ds::vizar_miss_count, 0);
}
