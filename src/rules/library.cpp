// The stations' libraries and the carried bag: handing a programme over, the full-row warning, the
// genre row of a programme id, and unloading the bag.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/callees.h"
#include "rules/rules_data.h"
#include "rules/rules_seats.h"
#include "rules/natives.h"

using namespace rules;

namespace {

// Moves programmes between the world, the stations' genre rows and the local station's bag, and
// keeps the owner byte in step with where a programme lies. A bought programme goes through
// shelve, which tries the row first and then the bag; bag_unload_to_library later moves bag
// entries into rows that have room. Ids above 1000 mean series: the bag holds the full id, while a
// row holds the record number, so 1005 is stored as 5 in row 11.
constexpr int SERIES_ROW = 11, ROW_PLACES = 4, BAG_PLACES = 10;
constexpr uint16_t LEDGER_FILMS = 1, LEDGER_SERIES = 2;

// A row takes 8 bytes, four places of one word each, so a fifth entry would land in the next row.
uint16_t row_entry(int p, int g, int i) { return uint16_t(ds::library_lists.at(p) + 8 * g + 2 * i); }
uint16_t row_count(int p, int g) { return uint16_t(ds::library_lists.at(p) + REC_FIELD(ds::library_rec, count) + g); }
uint16_t bag_entry(int i) { return uint16_t(ds::case_items.off + 2 * i); }
int16_t bag_count() { return dg_s16(ds::case_count); }

// Into row g when it has room, else into the loaded player's bag; false when neither takes it.
bool shelve(int p, int g, uint16_t row_value, uint16_t id) {
  const int8_t n = dg_s8(row_count(p, g));
  if (n < ROW_PLACES) {
    dg_set_word(row_entry(p, g, n), row_value);
    dg_set_byte(row_count(p, g), uint8_t(n + 1));
    return true;
  }
  // There is one bag, that of the loaded station, so a programme for another station has only the
  // row to go to.
  if (p == local_station() && bag_count() < BAG_PLACES) {
    dg_set_word(bag_entry(bag_count()), id);
    dg_set_word(ds::case_count, uint16_t(bag_count() + 1));
    return true;
  }
  return false;
}

// The genre row of a programme id, through the native as the game calls it.
int16_t genre_of(int16_t id) {
  // prog_id_genre overwrites the id it is given, so it works on a copy here and the caller's id
  // stays whole.
  uint8_t idw[2] = {uint8_t(id), uint8_t(uint16_t(id) >> 8)}, g[2] = {0, 0};
  prog_id_genre(idw, g);
  return int16_t(g[0] | g[1] << 8);
}

}  // namespace

// Both arguments are low-byte-first words, and both are written: id 1005 becomes 5 with genre 11,
// while a film id stays as it is and gets the genre of its record.
void prog_id_genre(uint8_t* id, uint8_t* genre) {
  native_prologue_a("prog_id_genre", 22);
  int16_t v = int16_t(id[0] | id[1] << 8);
  int16_t g;
  if (v > 1000) {
    v = int16_t(v - 1000);
    g = SERIES_ROW;
  } else {
    g = int8_t(film_byte(uint16_t(v), REC_FIELD(ds::film_rec, genre)));
  }
  id[0] = uint8_t(v), id[1] = uint8_t(uint16_t(v) >> 8);
  genre[0] = uint8_t(g), genre[1] = uint8_t(uint16_t(g) >> 8);
}

void prog_give_to_player(uint16_t id, uint16_t p, uint32_t price) {
  if (p != local_station() && rules_seats.is_human(p)) {
    seat_scope seat(p);
    // The repeated call does the whole job in the other human's seat, so this one must return at
    // once or the price would be taken twice. If the seat cannot be entered, the work goes on
    // below without bag or ledger.
    if (seat.entered) {
      prog_give_to_player(id, p, price);
      return;
    }
  }
  native_prologue_a("prog_give_to_player", 191);
  const bool series = id > 999;
  const uint16_t n = series ? uint16_t(id - 1000) : id;
  const size_t owner = series ? REC_FIELD(ds::series_rec, owner) : REC_FIELD(ds::film_rec, owner);
  series ? series_set_byte(n, owner, uint8_t(p)) : film_set_byte(n, owner, uint8_t(p));
  set_cash(p, int32_t(uint32_t(cash(p)) - price));
  if (series) {
    // The owner was written before a place was found, so it goes back to 0 when neither row nor
    // bag takes the series.
    if (!shelve(p, SERIES_ROW, n, id)) series_set_byte(n, owner, 0);
  } else {
    const int g = int8_t(film_byte(n, REC_FIELD(ds::film_rec, genre)));
    if (!shelve(p, g, n, id)) {
      film_set_byte(n, owner, 0);
      // A film of genre 8 that found no place also loses the 0x20 flag, the same bit
      // market_day_cleanup sets on returned films.
      if (g == 8) film_set_byte(n, REC_FIELD(ds::film_rec, flags), uint8_t(film_byte(n, REC_FIELD(ds::film_rec, flags)) & ~0x20));
    }
  }
  if (p == local_station()) callee::ledger_add(series ? LEDGER_SERIES : LEDGER_FILMS, int32_t(price));
}

// The row counts what the station bids for and produces: the warning comes before it overflows.
void archive_genre_full(uint16_t p, uint16_t id, uint16_t genre) {
  native_prologue_a("archive_genre_full", 49);
  int16_t g = int16_t(genre);
  // Genre 0 asks for the row to be worked out from the id.
  if (g == 0) g = genre_of(int16_t(id));
  int e = dg_s8(row_count(p, g));
  for (uint16_t i = 1; i <= g_nlots; ++i) {
    loop_charge(35);
    const uint32_t lot = rec_lot(i);
    if (int8_t(far_byte(lot, REC_FIELD(ds::auction_lot_rec, bidder))) != int16_t(p)) continue;
    if (genre_of(int16_t(far_word(lot, REC_FIELD(ds::auction_lot_rec, programme)))) == g) ++e;
  }
  for (int j = 1; j <= 12; ++j) {
    loop_charge(68);
    const uint16_t st = uint16_t(ds::studios.at(j));
    const uint16_t sp = dg_word(REC_FIELD(ds::studio_rec, screenplay).of(st));
    if (dg_s8(REC_FIELD(ds::studio_rec, renter).of(st)) != int16_t(p) || sp == 0) continue;
    const uint32_t rec = rec_screenplay(sp);
    if (far_byte(rec, REC_FIELD(ds::screenplay_rec, flags)) & 1) {
      // A series in production takes one row place however many episodes it has, so only its first
      // episode counts.
      if (g == SERIES_ROW && dg_s8(REC_FIELD(ds::studio_rec, episode).of(st)) == 1) ++e;
    } else {
      const uint16_t target = far_word(rec, REC_FIELD(ds::screenplay_rec, target));
      if (int8_t(film_byte(target, REC_FIELD(ds::film_rec, genre))) == g) ++e;
    }
  }
  // Two programmes in the row, one leading bid and one production make 4, which already brings the
  // warning.
  if (e >= ROW_PLACES) R.AX = callee::ui_warning(88);
}

uint16_t bag_remove(uint16_t pos, uint16_t ax) {
  native_prologue_a("bag_remove", 9);
  // The last move copies the word after the last entry, as the game does.
  for (int16_t i = int16_t(pos); i < bag_count(); ++i) {
    loop_charge(18);
    dg_set_word(bag_entry(i), dg_word(bag_entry(i + 1)));
  }
  // The count drops whatever pos was, so pos must name a filled place, counted from 0. It changes
  // after the loop because the loop's bound reads it.
  dg_set_word(ds::case_count, uint16_t(bag_count() - 1));
  return ax;
}

uint16_t bag_unload_to_library() {
  native_prologue_a("bag_unload_to_library", 23);
  const int p = local_station();
  // The index moves on only past an entry that stays, since bag_remove pulls the next one into
  // place i. With 12, 1003 and 40 in the bag and no room for 12, i becomes 1, series 3 is shelved,
  // and 40 is then found at 1.
  for (int i = 0; i < bag_count();) {
    loop_charge(95);
    const uint16_t c = dg_word(bag_entry(i));
    int g;
    uint16_t row_value = c;
    if (c <= 999) {
      film_set_byte(c, REC_FIELD(ds::film_rec, owner), uint8_t(p));
      g = int8_t(film_byte(c, REC_FIELD(ds::film_rec, genre)));
      // The recurring live films get their date even when they stay in the bag.
      if (c == 29) dg_set_word(ds::live29_counter, 3), live29_reschedule();
      // The counter must be set first, because the reschedule withdraws the film when it finds 0
      // or less. Here 5 drops to 4 and the film gets a date two days on.
      if (c == 187) dg_set_word(ds::live187_counter, 5), live187_reschedule();
    } else {
      row_value = uint16_t(c - 1000);
      series_set_byte(row_value, REC_FIELD(ds::series_rec, owner), uint8_t(p));
      g = SERIES_ROW;
    }
    const int8_t n = dg_s8(row_count(p, g));
    if (n > 3) {
      ++i;
      continue;
    }
    dg_set_word(row_entry(p, g, n), row_value);
    dg_set_byte(row_count(p, g), uint8_t(n + 1));
    bag_remove(uint16_t(i), 0);
  }
  return 0;
}
