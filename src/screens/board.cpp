// The building's doors as a whole: the room board (13 floors of door signs), the estate agent's
// building plan (every door marked by what is behind it), and the transmitter room's map with its
// information, which draws a station's coverage column by column.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "game/strings.h"
#include "host/hr/hr.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

using scr::bank_entry;

// Draws three views from the sprite banks in room_slots. The board and the plan both go through
// the floor records door by door and turn room, owner, studio and renter into a sprite number.
// ui_transmitter_info redraws the whole map in mode 1; in mode 0 it stops the game clock, builds
// the coverage map, has ui_draw_transmitter_map draw the map without transmitter markers, paints
// the coverage over it column by column and ends with the information text.
constexpr uint16_t kRoomsCaption = 96, kFloorsCaption = 136, kTxInfo = 97, kTxField1 = 313, kTxField2 = 339;
constexpr int kFloors = 13, kTxSlots = 32, kMapCols = 168, kMapRows = 109;
constexpr int kSoldToday = 2;

uint32_t screen() { return dg_far(ds::screen_bitmap); }
// A floor record keeps one byte array per property, so k is the door's index within the array that
// field selects.
uint8_t floor_byte(int f, ds::field_at<1> field, int k) { return dg_byte(uint16_t(ds::floors.at(f) + field.off + k)); }
uint32_t pic(int slot, int k) { return bank_entry(dg_far(ds::room_slots.at(slot)), k); }
void sprite(int slot, int k, int x, int y) { draw_sprite(pic(slot, k), uint16_t(x), uint16_t(y)); }
void text_at(int x, int y, uint32_t text) { text_draw(uint16_t(x), uint16_t(y), off_of(text), seg_of(text)); }
void text_free_at(int x, int y, uint32_t text) { text_draw_free(uint16_t(x), uint16_t(y), off_of(text), seg_of(text)); }
void present() { scr::call(rt::present_frame); }

// The room area cleared and framed.
void blank_room() {
  const uint32_t s = screen();
  rtl_bitmap_fill_w(off_of(s), seg_of(s), 0, 0, 40, 120, 0);
  room_draw_border();
}

// Transmitter slot s of station p: in use, and not sold today.
uint16_t tx_slot(int p, int s) { return uint16_t(ds::transmitter_slot.at(p) + 14 * s); }
int32_t tx_reach(int p, int s) {
  return dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(tx_slot(p, s)));
}
bool tx_standing(int p, int s) {
  return tx_reach(p, s) != 0 && dg_word(REC_FIELD(ds::transmitter_rec, day_status).of(tx_slot(p, s))) != kSoldToday;
}
void atlas_tile(int k, int x, int y) { draw_atlas_tile(uint16_t(8 * k - 6), uint16_t(x), uint16_t(y)); }

}  // namespace

uint16_t ui_draw_info_board() {
  native_prologue_a("ui_draw_info_board", 70);
  blank_room();
  clip_reset();
  dg_set_word(ds::font_selector, 1);
  for (int i = 1; i <= kFloors; ++i) {
    loop_charge(172);
    sprite(0, 6, 154, 8 * i - 3);
    for (int k = 0; k <= 3; ++k) {
      loop_charge(152);
      const uint16_t at = uint16_t(ds::door_index.at(i) + 2 * k);
      const int f = dg_s8(at), d = dg_s8(uint16_t(at + 1));
      // The columns lie at x 6, 81, 165 and 240, the extra 9 widening the gap in the middle.
      // Floors rise from y 102 for floor 1 to y 6 for floor 13.
      const int x = 75 * k + 6 + (k >= 2 ? 9 : 0), y = 110 - 8 * i;
      int entry = 7;
      // A door index above 99 means there is no door: the floor record is not read for it and
      // sprite 7 stays.
      const uint8_t room = d > 99 ? 0 : floor_byte(f, REC_FIELD(ds::floor_rec, room), d);
      if (d <= 99) {
        const uint8_t owner = floor_byte(f, REC_FIELD(ds::floor_rec, owner), d);
        // Sprite 1 is an empty room, 5 a room without an owner, and owner 2 gives sprite 3.
        entry = room == 0 ? 1 : owner == 0 ? 5 : owner + 1;
      }
      sprite(0, entry, x, y);
      if (d <= 99 && floor_byte(f, REC_FIELD(ds::floor_rec, sign), d) != 0 && room != 0)
        text_free_at(x + 8, 104 - 8 * i, scr::call(rt::door_label_text, uint16_t(f), uint16_t(d)));
    }
  }
  // The captions cover the two outer places of floor 1, x 6 and 240 at y 102, so they must be
  // drawn after the doors.
  sprite(0, 5, 240, 102);
  text_at(242, 96, scr::game_text(kRoomsCaption));
  sprite(0, 5, 6, 102);
  text_at(8, 96, scr::game_text(kFloorsCaption));
  dg_set_word(ds::font_selector, 0);
  return R.AX;
}

uint16_t ui_draw_building_plan() {
  native_prologue_a("ui_draw_building_plan", 45);
  clip_reset();
  blank_room();
  sprite(1, 9, 25, 7);
  auto column = [](int x, int floor, int b) {
    sprite(1, 10, x, 15 * b + 7);
    const uint16_t words[] = {uint16_t(floor)};
    text_free_at(x + 3, 15 * b + 2, scr::format_literal("#_2d", words, 1));
    for (int t = x + 17; t <= x + 137; t += 8) {
      loop_charge(12);
      sprite(1, 11, t, 15 * b + 7);
    }
    sprite(1, 11, x + 136, 15 * b + 7);
    sprite(1, 8, x + 76, 15 * b + 9);
  };
  for (int b = 0; b <= 6; ++b) {
    loop_charge(138);
    // Row b counts from the top: the left half shows floors 13 to 8 in rows 1 to 6, the right half
    // floors 7 to 1 in rows 0 to 6.
    if (b >= 1) column(8, 14 - b, b);
    column(168, 7 - b, b);
  }
  // The door's position comes back through two words below the stack pointer; a door code the
  // position routine does not know leaves x as it was for the door before.
  R.SP = uint16_t(R.SP - 4);
  const uint16_t px = R.SP, py = uint16_t(R.SP + 2);
  host_write16(R.SS, px, 0), host_write16(R.SS, py, 0);
  for (int i = 1; i <= kFloors; ++i) {
    loop_charge(127);
    for (int j = 0;; ++j) {
      const uint8_t kind = floor_byte(i, REC_FIELD(ds::floor_rec, door_kind), j);
      // A floor's doors have no count; the first kind outside 1 to 3 ends them.
      if (kind < 1 || kind > 3) break;
      loop_charge(122);
      const int o = floor_byte(i, REC_FIELD(ds::floor_rec, studio), j);
      const int owner = floor_byte(i, REC_FIELD(ds::floor_rec, owner), j);
      int entry;
      if (o == 0 && owner != 0) {
        entry = owner + 4;
      } else {
        const uint16_t st = ds::studios.at(o);
        const int holder = dg_s8(uint16_t(st + 15)), renter = dg_s8(REC_FIELD(ds::studio_rec, renter).of(st));
        // The first match wins, so the holder in byte 15 goes before the renter. A studio with no
        // holder and renter 2 gives 3, a studio with neither gives 12, and a door with no studio
        // and no owner can fall through to 1.
        entry = holder > 0 ? holder + 12 : renter > 0 ? renter + 1 : o != 0 ? 12 : 1;
      }
      scr::call(rt::door_board_pos, uint16_t(i), uint16_t(j), px, R.SS, py, R.SS);
      sprite(1, entry, int16_t(host_read16(R.SS, px)), int16_t(host_read16(R.SS, py)));
    }
  }
  R.SP = uint16_t(R.SP + 4);
  return R.AX;
}

// n picks the markers: 0 draws the standing transmitters of the shown station, 1 to 32 just that
// slot, and 33 matches no slot, which leaves the map free for the coverage.
uint16_t ui_draw_transmitter_map(uint16_t n) {
  native_prologue_a("ui_draw_transmitter_map", 179);
  clip_reset();
  dg_set_word(ds::clip_rect.at(4), 113);
  dg_set_far(ds::atlas_ptr, dg_far(ds::room_slots.at(1)));
  dg_set_far(ds::atlas_target, screen());
  for (int y = 4; y <= 108; y += 8) {
    loop_charge(14);
    for (int x = 4; x <= 36; x += 8) {
      loop_charge(9);
      atlas_tile(13, x, y);
    }
  }
  bitmap_put_screen(pic(0, 1), 40, 4);
  for (int y = 4; y <= 108; y += 8) {
    loop_charge(14);
    for (int x = 216; x <= 304; x += 8) {
      loop_charge(9);
      atlas_tile(13, x, y);
    }
  }
  for (int y = 4; y <= 108; y += 8) {
    loop_charge(10);
    atlas_tile(13, 308, y);
  }
  // The two satellite places without a satellite; tiles 2 and 1 go over them at the same positions
  // below when slot 1 or 2 is standing.
  atlas_tile(7, 5, 70);
  atlas_tile(6, 220, 40);
  for (int j = 1; j <= 3; ++j) {
    loop_charge(46);
    const uint16_t rec = ds::player_record.at(j);
    // The row of a player out of play stays empty; the others do not move up, since y depends on
    // j.
    if (dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(rec)) != 0) continue;
    atlas_tile(j + 7, 256, 13 * j + 55);
    text_at(258, 13 * j + 49, dg_far(REC_FIELD(ds::player_rec, name).of(rec)));
  }
  const int q = dg_s16(ds::shown_station);
  if (q >= 1) atlas_tile(14, 256, 13 * q + 55);
  if (dg_word(ds::room_owner) == dg_word(ds::current_player)) {
    atlas_tile(11, 264, 23);
    atlas_tile(11, 264, 36);
    text_at(266, 17, scr::game_text(kTxField1));
    text_at(266, 30, scr::game_text(kTxField2));
    if (dg_word(ds::room_mode) == 3) atlas_tile(12, 264, 49);
  }
  if (q == 0) return R.AX;
  for (int i = 1; i <= kTxSlots; ++i) {
    loop_charge(73);
    if (!tx_standing(q, i)) continue;
    if (i == 1) {
      if (n <= 1) atlas_tile(2, 5, 70);
    } else if (i == 2) {
      if (n == 0 || n == 2) atlas_tile(1, 220, 40);
    } else if (n == 0 || n == i) {
      const uint16_t at = tx_slot(q, i);
      atlas_tile(q + 2, dg_word(REC_FIELD(ds::transmitter_rec, x).of(at)) + 48,
                 dg_word(REC_FIELD(ds::transmitter_rec, y).of(at)) + 4);
    }
  }
  return R.AX;
}

uint16_t ui_transmitter_info(uint16_t p, uint16_t mode, uint16_t ax) {
  native_prologue_a("ui_transmitter_info", 253);
  if (mode == 1) {
    ui_draw_transmitter_map(0);
    present();
    return R.AX;
  }
  if (mode != 0) return ax;
  R.AX = ax;
  // The clock stands still until game_clock_start at the end, so a return added in between would
  // leave it stopped.
  scr::call(rt::game_clock_stop);
  const int q = dg_s16(ds::shown_station);
  int count = 0;
  for (int s = 1; s <= kTxSlots; ++s) {
    loop_charge(31);
    if (tx_standing(q, s)) ++count;
  }
  scr::call(rt::coverage_build, uint16_t(q));
  hr_txmap_begin(q);
  const uint16_t shown = cursor_hide();
  ui_draw_transmitter_map(33);
  const uint32_t coverage = dg_far(ds::coverage_map), population = dg_far(ds::population_map);
  // Slot 1 covers columns 0 to 83 and slot 2 columns 84 to 167, and the covered half is skipped:
  // with slot 1 alone the loop runs from 84 to 167.
  const bool left = tx_reach(q, 1) != 0, right = tx_reach(q, 2) != 0;
  // With both satellites the whole country is covered and nothing is drawn.
  const int first = left ? 84 : 0, last = left && right ? -1 : right ? 83 : kMapCols - 1;
  for (int j = first; j <= last; ++j) {
    loop_charge(59);
    for (int k = 0; k < kMapRows; ++k) {
      loop_charge(51);
      const int16_t c = int16_t(scr::call(rt::map_density_at, uint16_t(j), uint16_t(k), off_of(coverage), seg_of(coverage)));
      // Densities 1, 10 and 100 have their own sprites. A value such as 11 matches none of them
      // and, like 0, becomes sprite 15 where the population map is not zero.
      int entry = c == 1 ? 16 : c == 10 ? 17 : c == 100 ? 18 : 0;
      if (entry == 0 && scr::call(rt::map_density_at, uint16_t(j), uint16_t(k), off_of(population), seg_of(population)) & 0xFFFF)
        entry = 15;
      if (entry) sprite(1, entry, j + 48, k + 4);
    }
    hr_txmap_column(j);
    // Showing every second column lets the coverage grow in view; the present after the loop
    // catches the last column, which is odd.
    if (j % 2 == 0) present();
  }
  present();
  const uint32_t s = screen();
  ui_frame(27, 1, 38, 6, off_of(s), seg_of(s), 1);
  const int bands[5][5] = {{27, 11, 11, 9, 3}, {27, 20, 11, 8, 2}, {27, 28, 11, 8, 1}, {27, 36, 11, 8, 2}, {27, 44, 11, 9, 1}};
  for (const auto& b : bands)
    scr::call(rt::ui_band, uint16_t(b[0]), uint16_t(b[1]), uint16_t(b[2]), uint16_t(b[3]), uint16_t(b[4]));
  const uint32_t reach = scr::call(rt::map_sum_population, 0, 0, 167, 108, off_of(coverage), seg_of(coverage));
  // Stored first because the viewer figure below reads the reach back from slot 0: a reach of 1000
  // gives 2464000.
  dg_set_far(REC_FIELD(ds::transmitter_rec, reach).of(tx_slot(q, 0)), reach);
  const int32_t price = int32_t(uint32_t(tx_reach(int16_t(p), 0)) * 616u) / 10;
  dg_set_dword(REC_FIELD(ds::transmitter_rec, price).of(tx_slot(q, 0)), uint32_t(price));
  const uint32_t viewers = uint32_t(tx_reach(q, 0)) * 2464u;
  const uint32_t millions = scr::call(rt::format_millions, uint16_t(viewers), uint16_t(viewers >> 16), 3);
  const uint32_t name = dg_far(REC_FIELD(ds::player_rec, second_name).of(ds::player_record.at(q)));
  const uint16_t words[] = {off_of(name), seg_of(name), uint16_t(count), off_of(millions), seg_of(millions)};
  const uint32_t text = str_format_words(scr::game_text(kTxInfo), words, 5);
  text_draw_to_free(220, 4, off_of(text), seg_of(text), off_of(s), seg_of(s));
  present();
  mem_free(off_of(millions), seg_of(millions));
  cursor_show(shown);
  scr::call(rt::game_clock_start);
  return R.AX;
}
