// Tooltips: each frame the hit test turns cursor, room, room mode and hotspot into a tooltip code;
// the state machine keeps a shown tooltip, draws it over, erases it first or removes it; text
// tooltips are laid out by their layout strings (a band colour, a text slot and a line limit for
// each line) in the window buffer and shown there.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/far.h"
#include "core/fixes.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "game/records.h"
#include "game/strings.h"
#include "rules/offer_hooks.h"
#include "screens/cards.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

// Turns the place under the cursor into a tooltip code and keeps the matching window on screen.
// tooltip_update clears the working fields, then tests the bottom panel or calls room_hit; the
// room functions return a code, or 0 for none, and store the window's position. tooltip_show
// compares code and position with those last shown and decides whether to erase, draw or do
// nothing. Codes 5000 to 5999 are texts drawn here through tooltip_render; others go to
// tooltip_card. A text tooltip needs its layout, position and text slot set, in that order, before
// it is shown.
constexpr int16_t kTextTooltip = 5000;
// Compared with code / 1000, so it covers 5000 to 5999.
constexpr int kKindText = 5;
constexpr int16_t kContinues = 9999;

int16_t hour_index() { return int16_t(scr::call(rt::clock_hour)); }
bool in_rect(int x0, int y0, int x1, int y1) {
  return mouse_in_rect(uint16_t(x0), uint16_t(y0), uint16_t(x1), uint16_t(y1)) != 0;
}
// All four edges count as inside.
bool inside(int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
int div(int a, int b) { return native_div<int16_t>(int16_t(a), int16_t(b)); }

// The window being built: position, and for text tooltips width and lines.
void window(int x, int y) { dg_set_word(ds::tooltip_x, x), dg_set_word(ds::tooltip_y, y); }
// Used for windows whose size is known here. The version without a size leaves width and lines at
// the 0 set by tooltip_update.
void window(int x, int y, int w, int lines) {
  window(x, y);
  dg_set_word(ds::tooltip_width, w), dg_set_word(ds::tooltip_lines, lines);
}

// A text tooltip's slot 0 is built whenever the tooltip will be drawn: a new code, a refresh asked
// for, or a new place (code 5000 serves two places, and a text that only moved would be gone).
bool text_needed(int16_t code) {
  // Call window() first, since the new position is compared here. The test has to cover each case
  // in which tooltip_show draws: draw_card empties slot 0 after drawing, so a redraw without a new
  // text would show none.
  return dg_s16(ds::tooltip_code) != code || dg_s16(ds::tooltip_refresh) != 0 || dg_s16(ds::tooltip_x) != dg_s16(ds::tooltip_shown_x) ||
         dg_s16(ds::tooltip_y) != dg_s16(ds::tooltip_shown_y);
}
// Slot 0 owns the string until draw_card frees it.
void text_slot(uint32_t text) { dg_set_far(ds::tooltip_text.at(0), text); }
void layout(uint16_t at) { dg_set_far(ds::tooltip_layout, far_make(DGROUP_SEG, at)); }
uint32_t format(uint32_t tpl, std::initializer_list<uint16_t> words) {
  return str_format_words(tpl, words.begin(), uint16_t(words.size()));
}

// ---- the room hit test, one function a room ----

int16_t dealer(int x, int y, int mode, int hotspot) {
  // Two columns of five places. With no shift, column 1, row 2 covers x 162 to 300 and y 31 to 49
  // and is place 7. The hooks can shift the board and map a place to another lot.
  if (mode == 4) {
    int16_t code = 0;
    for (int c = 0; c <= 1; ++c) {
      loop_charge(62);
      for (int r = 1; r <= 5; ++r) {
        loop_charge(57);
        const int d = scr_offers.auction_board_dx ? scr_offers.auction_board_dx() : 0;
        if (!inside(x, y, d + 142 * c + 20, 19 * r - 7, d + 142 * c + 158, 19 * r + 11)) continue;
        const int lot = scr_offers.auction_lot_at_place ? scr_offers.auction_lot_at_place(5 * c + r) : 5 * c + r;
        if (lot == 0) continue;
        const int16_t programme = int16_t(far_word(rec_lot(uint16_t(lot))));
        if (programme == 0) continue;
        code = programme;
        // The window opens on the side away from the column pointed at.
        window(c == 1 ? 1 : 21, 1);
      }
    }
    return code;
  }
  if (mode != 0) return 0;
  // A hook's answer comes first; the shelf rectangles are searched only when it gives 0.
  int n = scr_offers.filmoffer_at_cursor ? scr_offers.filmoffer_at_cursor() : 0;
  if (n == 0) {
    // The tapes overlap: the lowest number wins.
    for (int k = 1; k <= 10; ++k) {
      loop_charge(33);
      const uint16_t place = ds::dealer_shelf.at(k);
      // Each place is four words: left, top, right, bottom. A days_left byte of 0x80 or more is
      // negative as a signed byte and marks an offer that cannot be hit.
      if (inside(x, y, dg_s16(place), dg_s16(uint16_t(place + 2)), dg_s16(uint16_t(place + 4)), dg_s16(uint16_t(place + 6))) &&
          far_byte(rec_dealer_offer(uint16_t(k)), REC_FIELD(ds::dealer_offer_rec, days_left)) < 0x80) {
        n = k;
        break;
      }
    }
  }
  if (n != 0) {
    window(n == 9 || n == 10 ? 1 : 21, 1);
    return int16_t(far_word(rec_dealer_offer(uint16_t(n))));
  }
  if (hotspot != 33) return 0;
  // Five places a row, 9 pixels wide and 30 high: (242, 60) gives place 2, row 1, index 7.
  const int place = div(x - 224, 9), row = div(y - 28, 30), index = 5 * row + place;
  const int16_t item = dg_s16(ds::case_items.at(index));
  // Stored before the test, so tooltip_item is 0 for an empty place.
  dg_set_word(ds::tooltip_item, item);
  if (item == 0) return 0;
  if (fix_on(FIX_CASE_CORNER) && scr_offers.case_slot_ok && !scr_offers.case_slot_ok(place, index)) return 0;
  window(1, 1);
  // A programme's number is its own code: below 1000 a film, above it a series.
  return item;
}

int16_t script_agency(int x, int y, int mode, int hotspot) {
  if (mode != 0) return 0;
  for (int i = 1; i <= 5; ++i) {
    loop_charge(40);
    const uint16_t offer = ds::script_offer.at(i);
    // The strips are 7 pixels wide and touch without overlapping: i = 1 covers x 106 to 112. Each
    // is one pixel shorter than the one before.
    if (inside(x, y, 7 * i + 99, 35, 7 * i + 105, 64 - i) && dg_s8(uint16_t(offer + 2)) >= 0 && dg_word(offer) != 0) {
      window(20, 2);
      return int16_t(6000 + dg_word(offer));
    }
  }
  if (hotspot != 33) return 0;
  const int k = div(x - 26, 9);
  // Entries are 5 bytes, one for each 9 pixels: x 44 gives k = 2 and byte 10 of the player's list.
  const uint16_t id = dg_word(uint16_t(ds::script_list.at(dg_s16(ds::current_player)) + 5 * k));
  if (id == 0) return 0;
  window(15, 2);
  return int16_t(6000 + id);
}

int16_t studio(int x, int mode, int hotspot) {
  if (mode != 0) return 0;
  const int player = dg_s16(ds::current_player);
  // The script list answers only in the player's own room. Hotspot 41, below, works for any owner.
  if (dg_s16(ds::room_owner) == player && hotspot == 33) {
    const uint16_t id = dg_word(uint16_t(ds::script_list.at(player) + 5 * div(x - 250, 9)));
    if (id != 0) {
      window(2, 2);
      return int16_t(6000 + id);
    }
    return 0;
  }
  if (hotspot != 41) return 0;
  const uint16_t screenplay = dg_word(ds::studios.at(dg_s16(ds::current_studio)));
  if (screenplay == 0) return 0;
  window(2, 2);
  return int16_t(9000 + screenplay);
}

int16_t archive(int x, int y, int mode, int hotspot) {
  const int owner = dg_s16(ds::room_owner);
  if (mode == 2) {
    if (!inside(x, y, 28, 20, 154, 199)) return 0;
    // Rows are 8 pixels high from y 20 and count from 0: y 45 is row 3, and with series 4 the code
    // is 10043.
    const int e = div(y - 20, 8), s = dg_s16(ds::archive_series_shown);
    if (e >= int8_t(far_byte(rec_series(uint16_t(s)), REC_FIELD(ds::series_rec, episodes)))) return 0;
    window(19, 2);
    return int16_t(10000 + 10 * s + e);
  }
  if (mode != 0) return 0;
  if (hotspot == 33) {
    const int k = div(x - 24, 9);
    dg_set_word(ds::tooltip_item, k);
    // Past the last item the function goes on, but the genre test below needs hotspot 32 and ends
    // it with 0.
    if (k < dg_s16(ds::case_count)) {
      window(21, 1);
      return dg_s16(ds::case_items.at(k));
    }
  }
  const int g = dg_s16(ds::archive_genre_shown);
  if (g == 0 || hotspot != 32) return 0;
  const int k = div(x - 160, 9);
  dg_set_word(ds::tooltip_item, k);
  const uint16_t list = ds::library_lists.at(owner);
  if (k >= dg_s8(uint16_t(list + REC_FIELD(ds::library_rec, count) + g))) return 0;
  // A genre has 8 bytes of numbers: genre 3, place 1 is at byte 24 + 2 = 26. The counts are single
  // bytes, indexed by genre.
  const int16_t v = dg_s16(uint16_t(list + 8 * g + 2 * k));
  window(1, 1);
  if (v == 0) return 0;
  // Genres above 10 hold series numbers without their 1000, so 7 becomes 1007.
  return int16_t(g <= 10 ? v : 1000 + v);
}

int16_t ad_agency(int x, int y, int mode, int hotspot) {
  const int rx = dg_s16(ds::cursor_x), ry = dg_s16(ds::cursor_y);
  const int count = scr_offers.ad_offers ? scr_offers.ad_offers() : 10;
  int i = 0;
  // Up to ten offers hang in three hotspots, each with its own left edge and first number. Larger
  // sets are found by the hook, and only in mode 0.
  if (count <= 10) {
    if (hotspot == 59) i = div(rx - 103, 8);
    else if (hotspot == 60) i = div(rx - 123, 8) + 3;
    else if (hotspot == 61) i = div(rx - 149, 8) + 7;
  } else if (mode == 0 && scr_offers.adoffer_at) {
    i = scr_offers.adoffer_at(rx + 1, ry);
  }
  if (i != 0) {
    const uint32_t offer = rec_ad_offer(uint16_t(i));
    const int16_t ad = int16_t(far_word(offer));
    // A negative third byte or an ad number of 0 or less means no offer; the search then goes on
    // to the case.
    if (int8_t(far_byte(offer, 2)) >= 0 && ad > 0) {
      window(23, 1);
      return int16_t(3000 + ad);
    }
  }
  if (mode != 0 || hotspot != 33) return 0;
  const int place = div(x - 228, 9), row = div(y - 32, 32), index = 5 * row + place;
  // The case has two rows of five, and contracts are 7 bytes each; lower rows are refused before
  // the table is read.
  if (index >= 10) return 0;
  const uint16_t ad = dg_word(uint16_t(ds::contract_slot.at(dg_s16(ds::current_player)) + 7 * index));
  if (ad == 0) return 0;
  window(2, 1);
  return int16_t(3000 + ad);
}

int16_t vizar(int hotspot) {
  const uint16_t day = uint16_t(scr::call(rt::rudar_daily_update));
  // Same limit as in ui_draw_vizar_office, so the tooltip exists only while the board is drawn.
  if (day > 1 || hotspot != 74) return 0;
  layout(ds::tooltip_layout_vizar);
  window(21, 2, 17, 3);
  if (text_needed(kTextTooltip)) {
    const uint32_t category = scr::game_text(uint16_t(339 + dg_s16(ds::rudar_state.at(0))));
    text_slot(format(scr::game_text(375), {off_of(category), seg_of(category)}));
  }
  return kTextTooltip;
}

int16_t transmitter_map(int x, int y, int mode, int hotspot) {
  if (mode == 3) {
    window(29, 9);
    return int16_t(2000 + dg_s16(ds::located_place));
  }
  if (mode == 1) {
    // Code and window stay the same while the cursor moves over the map, so tooltip_show would not
    // redraw. A changed cursor position asks for it explicitly.
    if (x != dg_s16(ds::tooltip_map_cursor.at(0)) || y != dg_s16(ds::tooltip_map_cursor.at(1))) dg_set_word(ds::tooltip_refresh, 1);
    dg_set_word(ds::tooltip_map_cursor.at(0), x), dg_set_word(ds::tooltip_map_cursor.at(1), y);
    window(29, 4);
    return 2000;
  }
  if (mode != 0) return 0;
  // Set even when 0 is returned, which has no effect because tooltip_show does not draw code 0.
  window(12, 4);
  return hotspot == 1 ? 2501 : hotspot == 2 ? 2502 : 0;
}

// The estate agent's text for door k of floor f: what the studio behind it is, and whose.
uint32_t door_text(int f, int k) {
  const int s = dg_byte(uint16_t(ds::floors.at(f) + REC_FIELD(ds::floor_rec, studio) + k));
  dg_set_word(ds::tooltip_item, s);
  // Formatting without arguments still yields a separate string, which draw_card can free like the
  // other door texts.
  if (s == 0) return format(scr::game_text(108), {});
  const uint16_t rec = ds::studios.at(s);
  const int holder = dg_s8(uint16_t(rec + 15)), renter = dg_s8(REC_FIELD(ds::studio_rec, renter).of(rec));
  const int player = dg_s16(ds::current_player);
  const uint16_t size = uint16_t(dg_byte(REC_FIELD(ds::studio_rec, size).of(rec)));
  const int32_t rent = dg_s32(REC_FIELD(ds::studio_rec, rent).of(rec));
  if (holder < 1) {
    if (renter == -1) {
      // The price is one and a half times the stored rent: 1000 becomes 1500. A studio already
      // rented by the player shows the rent unchanged.
      const int32_t offer = native_div<int32_t>(rent * 3, 2);
      return format(scr::game_text(109), {uint16_t(offer), uint16_t(uint32_t(offer) >> 16), size});
    }
    if (renter == player) return format(scr::game_text(111), {uint16_t(rent), uint16_t(uint32_t(rent) >> 16), size});
    return format(scr::game_text(108), {});
  }
  if (holder == player) return format(scr::game_text(113), {size});
  const uint32_t name = dg_far(REC_FIELD(ds::player_rec, second_name).of(ds::player_record.at(holder)));
  return format(scr::game_text(114), {off_of(name), seg_of(name), size});
}

int16_t estate_plan(int x, int y, int mode) {
  if (mode != 0) return 0;
  for (int f = 1; f <= 13; ++f) {
    loop_charge(255);
    // The doors of a floor end at the first kind outside 1 to 3.
    for (int k = 0;; ++k) {
      const uint8_t kind = dg_byte(uint16_t(ds::floors.at(f) + REC_FIELD(ds::floor_rec, door_kind) + k));
      if (kind < 1 || kind > 3) break;
      loop_charge(43);
      // Writes x and y through the two far pointers into tooltip_door_pos, from where they are
      // read back.
      scr::call(rt::door_board_pos, uint16_t(f), uint16_t(k), ds::tooltip_door_pos.at(0), DGROUP_SEG,
                ds::tooltip_door_pos.at(1), DGROUP_SEG);
      const int x0 = dg_s16(ds::tooltip_door_pos.at(0)), y0 = dg_s16(ds::tooltip_door_pos.at(1));
      if (!inside(x, y, x0, y0, x0 + 9, y0 + 10)) continue;
      // Floor 4, door 2 gives 5042. A code of its own for each door makes moving to the next door
      // build a new text, though the window may stay in place. This needs door numbers below 10.
      const int16_t code = int16_t(kTextTooltip + 10 * f + k);
      layout(ds::tooltip_layout_door);
      window(f <= 7 ? 2 : 22, 1, 16, 7);
      if (text_needed(code)) text_slot(door_text(f, k));
      return code;
    }
  }
  return 0;
}

// The planner's statistics: the programme of the hour under the cursor, today's or yesterday's.
int16_t planner_statistics(int x, int y) {
  if (y < 94 || y > 104 || dg_s16(ds::planner_chart_kind) != 0) return 0;
  // The old values are kept before they are overwritten, since the code alone does not show a
  // change of episode or hour.
  dg_set_word(ds::tooltip_hour_prev, dg_s16(ds::tooltip_hour));
  dg_set_word(ds::tooltip_episode_prev, dg_s16(ds::tooltip_episode));
  int16_t code = 0;
  const int st = dg_s16(ds::chart_station);
  const bool today = dg_s16(ds::audience_chart_day.at(0)) == 1;
  for (int i = 1; i <= 7; ++i) {
    loop_charge(184);
    // Bars are 30 pixels apart with a small gap: i = 2 covers x 123 to 150.
    if (x < 30 * i + 63 || x > 30 * i + 90) continue;
    if (today) {
      const int h = hour_index();
      // Today's chart answers only for hours gone by and, from minute 5, for the current one.
      if (!(i < h || (i == h && dg_s16(ds::game_minute) >= 5))) continue;
    }
    const uint16_t sched = today ? ds::day_schedule.at(st) : ds::day_schedule_yesterday.at(st);
    int r = i;
    // Walks back to the start hour as programme_on_air does. Programme and episode are read there,
    // while viewers and share stay with hour i.
    while (dg_s16(uint16_t(sched + 2 * r)) == kContinues) {
      loop_charge(15);
      --r;
    }
    code = dg_s16(uint16_t(sched + 2 * r));
    dg_set_word(ds::tooltip_episode, dg_s16(uint16_t(sched + REC_FIELD(ds::day_schedule_rec, episode) + 2 * r)));
    const uint16_t viewers = uint16_t((today ? ds::programme_viewers_day : ds::programme_viewers_yesterday).at(st) + 4 * i);
    dg_set_far(ds::tooltip_viewers, dg_far(viewers));
    const int32_t share =
        dg_s16(uint16_t((today ? ds::programme_share_day : ds::programme_share_yesterday).at(st) + 2 * i));
    dg_set_dword(ds::tooltip_share, uint32_t(share));
    dg_set_word(ds::tooltip_row, r);
    if (code <= 0) continue;
    // Hour 5 of a programme that started in hour 3 is 5 - 3 + 1 = 3.
    dg_set_word(ds::tooltip_hour, i - r + 1);
    window(12, 1);
    // Must be added before the comparison, because tooltip_code holds the full code.
    code = int16_t(code + 14000);
    if (code == dg_s16(ds::tooltip_code)) {
      if (dg_s16(ds::tooltip_episode) != dg_s16(ds::tooltip_episode_prev) || dg_s16(ds::tooltip_hour) != dg_s16(ds::tooltip_hour_prev))
        dg_set_word(ds::tooltip_refresh, 1);
    } else {
      // Another programme at the same window position would only be drawn over, so the old window
      // is erased first.
      dg_set_word(ds::tooltip_erase, 1), dg_set_word(ds::tooltip_refresh, 1);
    }
  }
  return code > 0 ? code : 0;
}

int16_t planner(int x, int y, int mode, int hotspot) {
  const int owner = dg_s16(ds::room_owner);
  const int ry = dg_s16(ds::cursor_y);
  if (mode == 0 || mode == 4) {
    if (hotspot == 15) {
      // Rows are 16 pixels high from y 4, and slots count from 1: y 40 with offset 0 gives 36 / 16
      // = 2, slot 3.
      const int slot = dg_s16(ds::planner_day_offset) + div(y - 4, 16) + 1;
      dg_set_word(ds::tooltip_item, slot);
      if (dg_s16(uint16_t(ds::day_schedule.at(owner) + 2 * slot)) != 0) {
        window(x < 160 ? 21 : 1, 1);
        return int16_t(scr::call(rt::sched_program_at, uint16_t(owner), uint16_t(slot)));
      }
    }
    if (hotspot != 16) return 0;
    const int slot = dg_s16(ds::planner_day_offset) + div(ry - 4, 16) + 1;
    const int16_t ad = dg_s16(uint16_t(ds::day_schedule.at(owner) + REC_FIELD(ds::day_schedule_rec, ad) + 2 * slot));
    if (ad == 0) return 0;
    // Drops the state in the thousands, as ad_texts does: 2017 is ad 17.
    const int id = ad % 1000;
    dg_set_word(ds::tooltip_sel, -1);
    const int count = dg_s16(ds::contract_count.at(owner));
    // tooltip_sel stays -1 without a contract. The loop runs to the end, so the last of several
    // contracts for the ad counts, while spots_sent takes the first.
    for (int k = 0; k < count; ++k) {
      loop_charge(22);
      if (dg_word(uint16_t(ds::contract_slot.at(owner) + 7 * k)) == uint16_t(id)) dg_set_word(ds::tooltip_sel, k);
    }
    window(2, 1);
    return int16_t(4000 + id);
  }
  if (mode == 2) {
    if (hotspot != 24) return 0;
    // The same genre lists as in archive(), here in rows 10 pixels high from y 72.
    const int k = div(ry - 72, 10), g = dg_s16(ds::archive_genre_shown);
    const uint16_t list = ds::library_lists.at(owner);
    if (k >= dg_s8(uint16_t(list + REC_FIELD(ds::library_rec, count) + g))) return 0;
    const int16_t v = dg_s16(uint16_t(list + 8 * g + 2 * k));
    window(1, 1);
    if (g <= 10) return v;
    return v != 0 ? int16_t(1000 + v) : 0;
  }
  if (mode == 5) {
    if (hotspot != 25) return 0;
    const int row = div(ry - 18, 10);
    const uint16_t ad = dg_word(uint16_t(ds::contract_slot.at(owner) + 7 * row));
    if (ad == 0) return 0;
    // The row is the contract's index itself, so no search is needed as for the ad column.
    dg_set_word(ds::tooltip_sel, row);
    window(2, 1);
    return int16_t(4000 + ad);
  }
  if (mode == 7) return planner_statistics(x, y);
  return 0;
}

int16_t newsroom(int mode, int hotspot) {
  if (mode != 0 || hotspot < 63 || hotspot > 65) return 0;
  // Hotspots 63 to 65 give 5290 to 5292, above the door codes, and names 290 to 292.
  const int16_t code = int16_t(5227 + hotspot);
  layout(ds::tooltip_layout_agency);
  window(2, 6, 9, 2);
  if (text_needed(code)) {
    const uint32_t name = scr::game_text(uint16_t(227 + hotspot));
    // Three words for two arguments: the name as offset and segment, then the amount as a single
    // word.
    const uint16_t words[] = {off_of(name), seg_of(name), uint16_t(hotspot == 63 ? 1000 : 10000)};
    text_slot(scr::format_literal("#s~$ #d", words, 3));
  }
  return code;
}

int16_t shop(int x, int y, int mode) {
  const int player = dg_s16(ds::current_player);
  // Shopping lists are 15 bytes each; the first word is the screenplay, the second the episode.
  const uint16_t list = uint16_t(ds::shopping_list.at(player) + 15 * dg_s16(ds::shop_list));
  dg_set_word(ds::tooltip_script.at(0), dg_s16(list)), dg_set_word(ds::tooltip_script.at(1), dg_s16(uint16_t(list + 2)));
  if (y >= 78 && y <= 101) {
    int16_t code = 0;
    const uint32_t screenplay = rec_screenplay(dg_word(list));
    const int part = dg_s16(uint16_t(list + 2));
    for (int i = 1; i <= 3; ++i) {
      loop_charge(212);
      if (x < 88 * i - 20 || x > 88 * i + 11) continue;
      const int u = i + dg_s16(ds::shop_place_first);
      // Episode 2, place 3 is byte 70 + 9 - 26 = 53, as in ui_draw_studio_items. The entry's third
      // byte is the choice made.
      const uint16_t entry = uint16_t(35 * part + 3 * u - 26);
      const int e = int8_t(far_byte(screenplay, entry));
      const int a = int8_t(far_byte(screenplay, uint16_t(entry + 2)));
      // Values above 15 get 12000 codes and lower ones are roles with 11000 codes. In mode 1 only
      // a place of the shop's own category answers, and it shows the current selection instead of
      // the stored choice.
      if (e > 15) {
        if (mode != 1) {
          if (a != 0) dg_set_word(ds::tooltip_sel, a), code = int16_t(12000 + u);
        } else if (e == dg_s16(ds::shop_category)) {
          dg_set_word(ds::tooltip_sel, dg_s16(ds::planner_selection)), code = int16_t(12000 + u);
        }
        window(8, 1, 13, 7);
      } else {
        int16_t role = int16_t(11000 + u);
        if (mode != 1) {
          dg_set_word(ds::tooltip_sel, a);
        } else if (int8_t(far_byte(screenplay, uint16_t(419 + e))) == dg_s16(ds::shop_category)) {
          dg_set_word(ds::tooltip_sel, dg_s16(ds::planner_selection));
        } else {
          // No earlier place can have set code, as the three x ranges do not overlap, so this
          // means no tooltip.
          role = code;
        }
        if (role != 0) {
          code = role;
          window(8, 1, 18, 7);
        } else {
          code = 0;
        }
      }
    }
    return code;
  }
  if (dg_s16(ds::shop_category) <= 7 && y >= 7 && y <= 30 && mode == 0) {
    int16_t code = 0;
    for (int i = 1; i <= 5; ++i) {
      loop_charge(26);
      // Five places 36 pixels apart, the first at x 120 to 151. shop_actor_first turns the place
      // into a number in the scrolled list.
      if (x >= 36 * i + 84 && x <= 36 * i + 115) {
        code = int16_t(13000 + i + dg_s16(ds::shop_actor_first));
        window(1, 1);
      }
    }
    return code;
  }
  return 0;
}

int16_t supermarket(int x, int y, int mode, int hotspot) {
  if (mode != 3) return 0;
  int16_t code = 0;
  for (int r = 0; r <= 1; ++r) {
    loop_charge(59);
    for (int c = 1; c <= 5; ++c) {
      loop_charge(54);
      // The rectangles follow the pictures of ui_gift_catalog, 32 wide and 24 high.
      if (!inside(x, y, 40 * c + 56, 36 * r + 16, 40 * c + 87, 36 * r + 39)) continue;
      code = int16_t(16000 + 5 * r + c);
      // Pixels become 8-pixel window cells. The picture at (136, 16) gets its window at cell (14,
      // 5), whose row starts at y 40, just below it.
      const int cx = div(40 * c + 32, 8);
      window(cx > 30 ? 30 : cx, div(36 * r + 40, 8), 9, 5);
    }
  }
  if (code != 0 || hotspot != 33) return code;
  // Away from the catalogue pictures, hotspot 33 shows the present the player carries, with the
  // same code as in the catalogue.
  const int present = dg_s8(ds::present_carried.at(dg_s16(ds::current_player)));
  if (present == 0) return 0;
  window(1, 2, 9, 5);
  return int16_t(16000 + present);
}

int16_t room_hit(int hotspot) {
  const int x = int16_t(cursor_x()), y = int16_t(cursor_y());
  const int mode = dg_s16(ds::room_mode);
  switch (dg_s16(ds::current_room)) {
    case 8: return dealer(x, y, mode, hotspot);
    case 9: return script_agency(x, y, mode, hotspot);
    case 5: return studio(x, mode, hotspot);
    case 4: return archive(x, y, mode, hotspot);
    case 11: return ad_agency(x, y, mode, hotspot);
    case 14: return vizar(hotspot);
    case 25: return transmitter_map(x, y, mode, hotspot);
    case 62: return estate_plan(x, y, mode);
    case 31: return planner(x, y, mode, hotspot);
    case 2: return newsroom(mode, hotspot);
    case 63: return shop(x, y, mode);
    case 12: return supermarket(x, y, mode, hotspot);
    default: return 0;
  }
}

// The card of a code; the text tooltip is this module's own, the others are the cards'.
void draw_card(int16_t code) {
  if (code / 1000 != kKindText) {
    tooltip_card(code);
    return;
  }
  // The order matters: the window must be built before it is shown, and the text must live until
  // both are done. Clearing the slot afterwards keeps a freed pointer from being drawn or freed
  // again.
  tooltip_render(dg_far(ds::tooltip_layout));
  tooltip_present();
  const uint32_t text = dg_far(ds::tooltip_text.at(0));
  mem_free(off_of(text), seg_of(text));
  dg_set_far(ds::tooltip_text.at(0), 0);
}

}  // namespace

void tooltip_update() {
  native_prologue_a("tooltip_update", 1045);
  // Only working fields are reset. The code and position last shown are kept, as text_needed and
  // tooltip_show compare against them.
  for (uint16_t at : {ds::tooltip_x.off, ds::tooltip_y.off, ds::tooltip_lines.off, ds::tooltip_sel.off,
                      ds::tooltip_door_pos.at(0), ds::tooltip_door_pos.at(1), ds::tooltip_width.off, ds::tooltip_row.off})
    dg_set_word(at, 0);
  for (uint16_t at = ds::tooltip_script.off; at < ds::tooltip_script.off + 8; at = uint16_t(at + 2)) dg_set_word(at, 0);
  dg_set_word(ds::tooltip_item, 0), dg_set_word(ds::tooltip_index, 0);
  const uint16_t hotspot = uint16_t(scr::call(rt::ui_hotspot_at_cursor, 1));
  dg_set_byte(ds::hotspot_id_low, uint8_t(hotspot));
  const int y = int16_t(cursor_y());
  const bool shown = dg_s16(ds::cursor_show_count) == 1;
  // Leaves the tooltip state as it is while the cursor is hidden over the picture, unless
  // something is being dragged.
  if (y <= 119 && !shown && dg_far(ds::drag_image) == 0) return;
  if (dg_s16(ds::day_end_active) != 0) return;
  // A new room or mode forgets the old tooltip. With tooltip_code at 0, tooltip_show draws the
  // next one as new and does not call present_frame for the old one's place.
  if (dg_s16(ds::tooltip_room) != dg_s16(ds::current_room) || dg_s16(ds::tooltip_room_mode) != dg_s16(ds::room_mode)) {
    dg_set_word(ds::tooltip_code, 0);
    dg_set_word(ds::tooltip_room, dg_s16(ds::current_room)), dg_set_word(ds::tooltip_room_mode, dg_s16(ds::room_mode));
    dg_set_word(ds::tooltip_visible, 0);
  }
  int16_t code = 0;
  // The bottom panel answers only with the cursor shown; other cases go to the room's own test.
  if (y >= 121 && shown) {
    if (int16_t(cursor_x()) <= 119 && hour_index() >= 1 && dg_s16(ds::day_end_active) == 0) {
      code = 7000;
      window(1, 6, 15, 7);
    } else if (in_rect(153, 128, 194, 137)) {
      code = 17000;
      window(17, 9, 8, 4);
    } else if (in_rect(153, 148, 194, 158)) {
      code = 18000;
      window(12, 7, 14, 6);
    } else if (in_rect(153, 181, 194, 190)) {
      layout(ds::tooltip_layout_day);
      // Same code as in vizar() but at another position, which is what tells the two texts apart.
      window(16, 12, 6, 1);
      if (text_needed(kTextTooltip)) text_slot(format(scr::game_text(81), {dg_word(ds::game_day)}));
      code = kTextTooltip;
    }
  } else {
    code = room_hit(hotspot);
  }
  tooltip_show(uint16_t(code));
}

void tooltip_show(uint16_t code_) {
  native_prologue_a("tooltip_show", 2416);
  const int16_t code = int16_t(code_);
  clip_reset();
  if (code == 0) {
    // Erases once: the fields are cleared below, so further calls with code 0 do not present the
    // frame again.
    if (dg_s16(ds::tooltip_code) != 0 || dg_s16(ds::tooltip_refresh) == 1) scr::call(rt::present_frame);
    for (uint16_t at : {ds::tooltip_code.off, ds::tooltip_shown_x.off, ds::tooltip_shown_y.off, ds::tooltip_refresh.off,
                        ds::tooltip_visible.off})
      dg_set_word(at, 0);
    return;
  }
  const bool moved = dg_s16(ds::tooltip_y) != dg_s16(ds::tooltip_shown_y) || dg_s16(ds::tooltip_x) != dg_s16(ds::tooltip_shown_x);
  // A window at another place would not cover the old one, so the frame is presented first. A new
  // code at the same place is simply drawn over, unless an erase was asked for.
  if ((dg_s16(ds::tooltip_code) != 0 && moved) || dg_s16(ds::tooltip_erase) != 0) {
    scr::call(rt::present_frame);
    dg_set_word(ds::tooltip_visible, 0), dg_set_word(ds::tooltip_erase, 0);
  }
  // An unchanged code at an unchanged place without a refresh draws nothing, so a resting cursor
  // costs no redraw.
  if (code != dg_s16(ds::tooltip_code) || moved || dg_s16(ds::tooltip_refresh) == 1) {
    dg_set_word(ds::tooltip_visible, 1), dg_set_word(ds::tooltip_refresh, 0);
    // The cursor is hidden while the card is drawn, except in the map mode where transmitter_map
    // asks for a redraw at each move.
    if (!(dg_s16(ds::current_room) == 25 && dg_s16(ds::room_mode) == 1)) {
      cursor_hide();
      dg_set_word(ds::tooltip_cursor_hidden, 1);
    }
    draw_card(code);
    if (dg_s16(ds::tooltip_cursor_hidden) == 1) cursor_show(0);
  }
  // Stored after drawing and also when nothing was drawn, so the next call compares with the
  // tooltip on screen.
  dg_set_word(ds::tooltip_code, code);
  dg_set_word(ds::tooltip_shown_x, dg_s16(ds::tooltip_x)), dg_set_word(ds::tooltip_shown_y, dg_s16(ds::tooltip_y));
}

void tooltip_render(uint32_t layout_string) {
  native_prologue_a("tooltip_render", 26);
  const int x = dg_s16(ds::tooltip_x), y = dg_s16(ds::tooltip_y), lines = dg_s16(ds::tooltip_lines);
  window_create(uint16_t(x), uint16_t(y), uint16_t(x + dg_s16(ds::tooltip_width)), uint16_t(y + lines));
  // Read after window_create, so that bands and text go to the new window's bitmap.
  const uint32_t bmp = dg_far(ds::popup_slots.at(0));
  // Four bytes describe a line, and the first three are read: '2', '0', '1' means band colour 2,
  // text slot 0 and a limit of one line.
  auto token = [&](int i, int c) { return host_read8(seg_of(layout_string), uint16_t(off_of(layout_string) + 4 * i + c)); };
  auto colour = [](uint8_t c) { return c >= '1' && c <= '3' ? c - '0' : 0; };
  if (lines > 0) {
    loop_charge(33);
    // The first band takes 9 rows from 3, so the next starts at 12. Three lines give 3 to 11, 12
    // to 19 and 20 to 28.
    if (colour(token(0, 0))) tooltip_band(3, 9, uint16_t(colour(token(0, 0))));
    int top = 12;
    for (int i = 1; i < lines; ++i) {
      loop_charge(33);
      const int h = i == lines - 1 ? 9 : 8;
      if (colour(token(i, 0))) tooltip_band(uint16_t(top), uint16_t(h), uint16_t(colour(token(i, 0))));
      top += h;
    }
  }
  // A second pass, because a band drawn later would cover text running on into its line.
  for (int i = 0; i < lines; ++i) {
    loop_charge(46);
    const uint8_t slot = token(i, 1);
    // A line without a digit has a band but no text of its own, which leaves it free for a longer
    // text from above.
    if (slot < '0' || slot > '9') continue;
    text_draw_full(8, uint16_t(8 * i - 4), dg_far(ds::tooltip_text.at(slot - '0')), uint16_t(dg_s16(ds::tooltip_width) - 1), 1,
                   off_of(bmp), seg_of(bmp), uint16_t(token(i, 2) - '0'));
  }
}

void tooltip_present() {
  native_prologue_a("tooltip_present", 5);
  // Uses the position tooltip_render built the window at, so the two globals must not change in
  // between.
  window_show(dg_word(ds::tooltip_x), dg_word(ds::tooltip_y));
}
