// The archive (room 4): a station's programmes on a shelf one list at a time, taken into the carried
// case and put back, the popup counting each list, and the series information cursor.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/fixes.h"
#include "game/records.h"
#include "rooms/rooms.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

// Hotspot ids, compared with the ds::hotspot_id that the click dispatcher sets before calling the
// room.
enum : int16_t { kLines = 23, kShelf = 32, kCase = 33, kCountButton = 34, kSeriesButton = 31 };
// Values of ds::room_mode. The last two mean a tape is in hand, and drop() treats them alike.
enum : int16_t { kIdle = 0, kCounting = 1, kSeriesCursor = 2, kFromShelf = 3, kFromCase = 4 };
// A list has four places of two bytes, which is where the 8-byte stride in list_word comes from.
constexpr int16_t kSeriesList = 11, kListFull = 4, kCaseFull = 10;
// In the hand and in the case a series is 1000 plus its number, so one word tells films from
// series. The shelf lists hold the bare number: series 7 is 1007 when carried and 7 in list 11.
constexpr uint16_t kSeriesBase = 1000;

uint16_t owner() { return dg_word(ds::room_owner); }
// Makes no range check. List 3, place 2 lies at offset 28, while place 4 is already the first word
// of the next list, so callers compare the place with the count.
uint16_t list_word(uint16_t p, int list, int place) {
  return dg_word(uint16_t(ds::library_lists.at(p) + 8 * list + 2 * place));
}
uint16_t count_at(uint16_t p, int list) {
  return uint16_t(ds::library_lists.at(p) + REC_FIELD(ds::library_rec, count) + list);
}
// Lists 1..11 only: the popup's last row chooses a list 12 whose count would lie past the record.
int16_t list_count(uint16_t p, int list) {
  if (list < 1 || list > kSeriesList) return 0;
  return dg_s8(count_at(p, list));
}
void mode(int16_t m) { dg_set_word(ds::room_mode, uint16_t(m)); }
void shelf_shown() {
  call(rt::ui_draw_library_shelf, owner());
  call(rt::present_frame);
}
void bag_shown() {
  R.AX = 0;
  call(rt::ui_draw_bag, 2, 1);
  call(rt::present_frame);
}
// The tape picture in hand, grabbed at (x, y).
void drag_tape(int x, int y) {
  call(rt::ui_drag_begin, 16, 29, uint16_t(x), uint16_t(y), 0, 0, 11);
  const uint32_t tape = room_sprite(2, 1);
  call(rt::drag_image_draw, uint16_t(tape), uint16_t(tape >> 16));
}
// A programme's owner byte: film +5, series +36.
void set_owner(uint16_t id, uint16_t p) {
  if (id >= kSeriesBase)
    far_set_byte(rec_series(uint16_t(id - kSeriesBase)), REC_FIELD(ds::series_rec, owner), uint8_t(p));
  else
    far_set_byte(rec_film(id), REC_FIELD(ds::film_rec, owner), uint8_t(p));
}
// The result doubles as a shelf list number, with list 11 standing for series.
int16_t genre_of(uint16_t id) {
  return id >= kSeriesBase ? kSeriesList : int16_t(far_byte(rec_film(id), REC_FIELD(ds::film_rec, genre)));
}

void idle_click(int16_t hot, int16_t x) {
  const int16_t list = dg_s16(ds::located_list);
  // The information cursor is offered only while the series list is on the shelf, since its click
  // reads the shelf word as a series number.
  if (hot == kSeriesButton && list == kSeriesList) {
    call(rt::cursor_hide);
    dg_set_word(ds::cursor_mode, 2);
    R.AX = 0;
    call(rt::cursor_show);
    mode(kSeriesCursor);
  } else if (hot == kShelf && list != 0) {
    // Tapes are 9 pixels wide from x 160: at x 180 the place is 20 / 9 = 2.
    const int16_t k = int16_t((x - 160) / 9);
    const int16_t e = int16_t(list_word(owner(), list, k));
    // Both tests are needed: a word past the count may be left over or belong to the next list,
    // and a zero or negative word names no programme.
    if (e <= 0 || k >= list_count(owner(), list)) return;
    if (uint16_t(call(rt::library_check_can_sell, uint16_t(k), uint16_t(list))) != 1) return;
    dg_set_word(ds::located_place, uint16_t(k));
    // The base goes on here and comes off again in library_film_to_shelf.
    const uint16_t item = uint16_t(e + (list == kSeriesList ? kSeriesBase : 0));
    dg_set_word(ds::drag_item, item);
    call(rt::program_withdraw, item);
    // Carried, it stays the owner's.
    if (fix_on(FIX_CASE_OWNER)) set_owner(item, owner());
    // Drawn after the withdrawal, so the shelf appears without the tape now in hand.
    shelf_shown();
    // The grab point is the tape's own left edge, not the cursor: place 2 gives x 178.
    drag_tape(9 * k + 160, 48);
    mode(kFromShelf);
  } else if (hot == kCountButton && dg_word(ds::genre_counts_open) == 0) {
    R.AX = 0;
    call(rt::ui_genre_count_popup, 18, 1, 0);
    mode(kCounting);
    call(rt::present_frame);
  } else if (hot == kCase) {
    const int16_t h = int16_t((x - 24) / 9);
    if (h >= dg_s16(ds::case_count)) return;
    dg_set_word(ds::case_pick_index, uint16_t(h));
    // Read before bag_remove, after which the place no longer stands for this programme.
    const uint16_t item = dg_word(uint16_t(ds::case_items + 2 * h));
    dg_set_word(ds::drag_item, item);
    call(rt::bag_remove, uint16_t(h));
    // The shelf turns to the list the programme belongs to, ready for it to be put back.
    dg_set_word(ds::located_list, uint16_t(genre_of(item)));
    call(rt::ui_draw_library_shelf, owner());
    bag_shown();
    drag_tape(9 * h + 24, 44);
    mode(kFromCase);
  }
}

// Anywhere but the case or the shelf nothing happens, and a refused drop leaves room_mode alone,
// so the tape stays in hand for another try.
void drop(int16_t hot) {
  if (hot == kCase) {
    // The capacity test belongs here, because library_film_to_bag appends without one.
    if (dg_s16(ds::case_count) >= kCaseFull) {
      call(rt::ui_warning, 102);
      return;
    }
    library_film_to_bag();
  } else if (hot == kShelf) {
    const uint16_t item = dg_word(ds::drag_item);
    // The list follows from the programme, not from what the shelf shows, so a film cannot land in
    // another genre's list.
    const int16_t list = item >= kSeriesBase ? kSeriesList : genre_of(item);
    const int16_t n = list_count(owner(), list);
    // Set before the room test: library_film_to_shelf takes its list from here.
    dg_set_word(ds::located_list, uint16_t(list));
    dg_set_word(ds::located_place, uint16_t(n));
    if (n < kListFull) {
      library_film_to_shelf();
    } else if (list == kSeriesList) {
      call(rt::ui_warning, 101);
    } else {
      // Genre names start at text 27 for list 1, so list 3 is text 29. The far pointer goes into
      // the format as two words, offset first.
      const uint32_t name = dg_far(ds::game_texts.at(26 + list));
      const uint16_t words[] = {uint16_t(name), uint16_t(name >> 16)};
      const uint32_t text = str_format_words(dg_far(ds::game_texts.at(100)), words, 2);
      call(rt::ui_warning_str, uint16_t(text), uint16_t(text >> 16));
      // The formatted text is ours to free, once the warning has used it.
      call(rt::mem_free, uint16_t(text), uint16_t(text >> 16));
    }
  }
}

}  // namespace

void room_library_click() {
  native_prologue_a("room_library_click", 367);
  const int16_t hot = dg_s16(ds::hotspot_id), x = dg_s16(ds::cursor_x), y = dg_s16(ds::cursor_y);
  switch (dg_s16(ds::room_mode)) {
    case kIdle:
      idle_click(hot, x);
      break;
    case kCounting:
      // A click off the lines leaves the popup open and the mode unchanged.
      if (hot != kLines) break;
      // Lines are 8 pixels high from y 12: at y 30, 18 / 8 + 1 gives list 3.
      dg_set_word(ds::located_list, uint16_t((y - 12) / 8 + 1));
      R.AX = 0;
      call(rt::ui_genre_count_popup, 0, 0, 1);
      mode(kIdle);
      shelf_shown();
      dg_set_word(ds::genre_counts_open, 0);
      break;
    case kSeriesCursor: {
      // The tapes' area on the shelf, edges included; a click outside keeps the information cursor
      // for another try.
      if (x < 160 || x > 320 || y < 48 || y > 77) break;
      const int16_t k = int16_t((x - 160) / 9);
      const int16_t s = int16_t(list_word(owner(), dg_s16(ds::located_list), k));
      // A word past the series table (a count byte or what follows the record) names no series.
      if (s <= 0 || s > int16_t(g_nseries)) break;
      dg_set_word(ds::archive_series_shown, uint16_t(s));
      dg_set_word(ds::cursor_mode, 1);
      call(rt::ui_series_info, 0);
      break;
    }
    case kFromShelf:
    case kFromCase:
      drop(hot);
      break;
    default:
      break;
  }
}

// Appends the tape in hand to located_list. The caller must have found fewer than four programmes
// there; a fifth would overwrite the next list's first word.
uint16_t library_film_to_shelf() {
  native_prologue_a("library_film_to_shelf", 50);
  const uint16_t item = dg_word(ds::drag_item), p = owner();
  const int16_t list = dg_s16(ds::located_list);
  const uint16_t at = count_at(p, list);
  const uint8_t n = dg_byte(at);
  // The word is stored at the old count before the count is raised, so the count never covers an
  // unwritten place.
  dg_set_word(uint16_t(ds::library_lists.at(p) + 8 * list + 2 * n), uint16_t(item >= kSeriesBase ? item - kSeriesBase : item));
  dg_set_byte(at, uint8_t(n + 1));
  // The programme goes to the station whose archive this is, which need not be the current player.
  if (fix_on(FIX_LIBRARY_OWNER)) set_owner(item, p);
  call(rt::ui_drag_end);
  mode(kIdle);
  call(rt::ui_draw_library_shelf, p);
  return uint16_t(call(rt::present_frame));
}

// Appends the tape in hand to the case. The id keeps its series base, which genre_of relies on
// later; the caller must have checked that fewer than ten are carried.
uint16_t library_film_to_bag() {
  native_prologue_a("library_film_to_bag", 15);
  const int16_t n = dg_s16(ds::case_count);
  dg_set_word(uint16_t(ds::case_items + 2 * n), dg_word(ds::drag_item));
  dg_set_word(ds::case_count, uint16_t(n + 1));
  call(rt::ui_drag_end);
  mode(kIdle);
  R.AX = 0;
  call(rt::ui_draw_bag, 2, 1);
  return uint16_t(call(rt::present_frame));
}

// The counts are worked out afresh on any call, closing included. Mode 0 then opens the popup, 1
// closes it, and any other value just returns a.
uint16_t ui_genre_count_popup(uint16_t x, uint16_t y, uint16_t mode_word, uint16_t a) {
  native_prologue_a("ui_genre_count_popup", 79);
  const uint16_t p = owner();
  // The case is taken into account only in the player's own archive; a visitor sees the plain
  // shelf counts.
  const bool mine = dg_word(ds::current_player) == p;
  const int16_t carried = dg_s16(ds::case_count);
  for (int i = 1; i <= kSeriesList; ++i) {
    loop_charge(55);
    int16_t n = dg_s8(count_at(p, i));
    if (mine && carried > 0) {
      // A full list with one of its programmes in the case shows 5.
      for (int k = 0; k < carried && k < kCaseFull; ++k) {
        loop_charge(30);
        const uint16_t item = dg_word(uint16_t(ds::case_items + 2 * k));
        if (genre_of(item) != i) continue;
        // Lists below four keep their count. One match settles it, so several carried programmes
        // of a genre still show 5.
        if (n == kListFull) n = 5;
        break;
      }
    }
    dg_set_word(ds::genre_counts.at(i), uint16_t(n));
  }
  if (mode_word == 1) {
    R.AX = a;
    const uint16_t r = uint16_t(call(rt::popup_close, dg_word(ds::genre_count_popup)));
    dg_set_word(ds::genre_counts_open, 0);
    return r;
  }
  if (mode_word != 0) return a;
  // Three words for each of the 11 lists: the count, then the name's offset and segment. List 2
  // fills words 3 to 5.
  uint16_t words[33];
  for (int i = 1; i <= kSeriesList; ++i) {
    const uint32_t name = dg_far(ds::game_texts.at(26 + i));
    words[3 * (i - 1)] = dg_word(ds::genre_counts.at(i));
    words[3 * (i - 1) + 1] = uint16_t(name), words[3 * (i - 1) + 2] = uint16_t(name >> 16);
  }
  const uint32_t text = str_format_words(far_make(DGROUP_SEG, ds::genre_count_tpl), words, 33);
  const uint16_t handle =
      uint16_t(call(rt::popup_open, x, y, uint16_t(x + 11), uint16_t(y + 11), uint16_t(text), uint16_t(text >> 16), 1));
  // The handle is kept for the later closing call, which passes it to popup_close.
  dg_set_word(ds::genre_count_popup, handle);
  dg_set_word(ds::genre_counts_open, 1);
  return handle;
}
