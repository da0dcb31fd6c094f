// What the building view draws over the floors and figures each frame: greeting bubbles, the label
// of the door under the arrow, the message box of a refused entry and the bottom panel's hints.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/events.h"
#include "core/fixes.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/options.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "game/strings.h"
#include "rules/production_time.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {


constexpr int kFigures = 6, kBand = 30, kRiding = 3, kTheElevator = -2;


int16_t fig(int f, ds::field_at<2> field) { return dg_s16(uint16_t(ds::figures.at(f) + field.off)); }
constexpr size_t kX = REC_FIELD(ds::figure_rec, x), kFloor = REC_FIELD(ds::figure_rec, floor),
                 kState = REC_FIELD(ds::figure_rec, state), kTargetDoor = REC_FIELD(ds::figure_rec, target_door);

uint8_t floor_byte(int floor, ds::field_at<1> field, int slot) {
  return dg_byte(uint16_t(ds::floors.at(floor) + field.off + slot));
}
uint32_t station_far(int station, ds::field_at<4> field) { return dg_far(uint16_t(ds::player_record.at(station) + field.off)); }
bool out_of_play(int station) {
  return dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(station))) != 0;
}
uint32_t screen() { return dg_far(ds::screen_bitmap); }
bool arrow_shown() { return dg_word(ds::cursor_show_count) == 1; }

// Figure i faces j within 50 pixels on j's floor, both walking and neither in the cabin.
bool greets(int j, int i) {
  // The action of j is not tested here; draw_greetings has done that before it calls.
  if (i == j || fig(i, kFloor) != fig(j, kFloor) || fig(i, ds::figure_action) != 1) return false;
  if (fig(i, kState) == kRiding || fig(j, kState) == kRiding) return false;
  const int xj = fig(j, kX), xi = fig(i, kX), pj = fig(j, ds::figure_phase), pi = fig(i, ds::figure_phase);
  // Both scratch words are written before the distance is tested, so they change even when the
  // answer is no.
  dg_set_word(ds::figure_scratch, xi);
  dg_set_word(ds::figure_scratch_2, pi);
  // The figure on the left must stand or walk right and the one on the right must stand or walk
  // left. With xj = 100, xi may be 101 to 149; equal positions never greet.
  if (xj < xi && xi < xj + 50) return (pj == 0 || pj == 1) && (pi == 0 || pi == -1);
  if (xj - 50 < xi && xi < xj) return (pj == -1 || pj == 0) && (pi == 0 || pi == 1);
  return false;
}

void draw_greetings() {
  const int camera = dg_s16(ds::bld_camera);
  for (int j = 0; j < kFigures; ++j) {
    loop_charge(176);
    if (fig(j, ds::figure_action) != 1) continue;
    const int u = camera - kBand * fig(j, kFloor);
    for (int i = 0; i < kFigures; ++i) {
      loop_charge(81);
      if (!greets(j, i)) continue;
      // One unsigned comparison tests both ends: u from -131 to -4 passes, while -132 wraps to
      // 65535 and fails. The row is then held between 4 and 106.
      if (uint16_t(u + 131) <= 127) {
        const int y = std::min(std::max(u + 117, 4), 106), xj = fig(j, kX);
        const bool right = xj > fig(i, kX), managers = j < 3 && i < 3;
        const int entry = (managers ? 16 : 8) + (right ? 1 : 0);
        const int x = right ? xj + 13 : xj - (managers ? 11 : 9);
        draw_sprite(scr::bank_entry(dg_far(ds::sign_bank), entry), uint16_t(x), uint16_t(y));
      }
      // The first figure that matches settles it, even if the bubble is outside the view, so a
      // figure has at most one bubble.
      break;
    }
  }
}

void draw_door_label() {
  const int own = dg_s16(ds::own_figure);
  const bool riding = fig(own, kState) == kRiding;
  if (riding && fig(own, kTargetDoor) == kTheElevator) return;
  const int cy = dg_s16(ds::cursor_y), cx = dg_s16(ds::cursor_x), camera = dg_s16(ds::bld_camera);
  if (cy < 4 || cy > 113 || !arrow_shown()) return;
  // Height of the arrow above the ground line. At camera 0, row 112 gives 0 and so floor 1, and
  // row 82 gives 30 and so floor 2. The limit of 389 keeps the floor at 13 or below.
  const int16_t h = int16_t(camera - cy + 112);
  if (h > 389) return;
  const int floor = native_div<int16_t>(h, kBand) + 1;
  for (int k = 0; k < 4; ++k) {
    loop_charge(190);
    const int kind = floor_byte(floor, REC_FIELD(ds::floor_rec, door_kind), k);
    if (!(kind >= 1 && kind <= 3) && kind != 6 && kind != 10) continue;
    dg_set_word(ds::figure_scratch, kind);
    const int d = floor_byte(floor, REC_FIELD(ds::floor_rec, door_x), k);
    dg_set_word(ds::figure_scratch, d);
    if (cx < d || cx > d + 16) continue;
    const uint32_t text = door_label_text_2(uint16_t(k), uint16_t(floor));
    if (text == 0) continue;
    const int w = floor_byte(floor, REC_FIELD(ds::floor_rec, label_width), k);
    const int n = floor_byte(floor, REC_FIELD(ds::floor_rec, label_lines), k);
    // Columns are 8 pixels wide. A door at 40 puts the label in column 8. A door at 200 with width
    // 10 would start in column 28, past the limit of 21, so it moves to column 15 and ends at
    // pixel 200, the door's left edge.
    int c = (d + 16) / 8 + 1;
    if (31 - w < c) c = (d + 16) / 8 - w - 2;  // no room on the right: left of the door
    // In the cabin the label follows the arrow; otherwise it keeps to the row of its floor.
    int y = riding ? int16_t(cursor_y()) - 8 : camera - kBand * floor + 121;
    y = std::max(y, 4);
    // Moves a label that reaches too low up until its text and the 8-pixel margin end at row 112:
    // three lines give y = 80.
    if (y + 8 * n + 8 > 112) y = 104 - 8 * n;
    ui_frame_px(uint16_t(8 * c), uint16_t(y), uint16_t(8 * (c + w)), uint16_t(y + 8 * n), screen(), 2);
    const int icon = floor_byte(floor, REC_FIELD(ds::floor_rec, label_icon), k);
    int b = 1;
    // An icon takes two columns from the text, which starts further right and gets a width smaller
    // by two.
    if (icon != 0) {
      draw_sprite(scr::bank_entry(dg_far(ds::ground_bank), icon + 5), uint16_t(8 * c + 3), uint16_t(y + 4));
      b = 3;
    }
    text_draw_ex_free(uint16_t(8 * (c + b) - 4), uint16_t(y - 4), off_of(text), seg_of(text), uint16_t(w + 1 - b), 1,
                      off_of(screen()), seg_of(screen()));
  }
}

void draw_message_box() {
  const int m = dg_s16(ds::door_message);
  if (m < 2) return;
  uint32_t text;
  // These two messages name the station caught and a 32-bit amount, passed low word first. The
  // others are formatted without arguments, which still yields a block of their own to change and
  // free.
  if (m == 298 || m == 302) {
    const uint32_t name = station_far(dg_s16(ds::caught_station), REC_FIELD(ds::player_rec, name));
    const uint32_t amount = dg_far(ds::caught_amount);
    const uint16_t words[4] = {off_of(name), seg_of(name), uint16_t(amount), uint16_t(amount >> 16)};
    text = str_format_words(scr::game_text(uint16_t(m)), words, 4);
  } else {
    text = str_format_words(scr::game_text(uint16_t(m)), nullptr, 0);
    if (m == 299 && seats_humans && knock_opt) mp_knock_status_text(text);
    // The formatted text is a 1000-byte block: the repaired door text fits in place.
    if (m == 244 && fix_on(FIX_PRODUCTION_TIME)) prodtime_door_text(text);
  }
  const uint32_t s = screen();
  ui_frame(8, 1, 22, 6, off_of(s), seg_of(s), 1);
  text_draw_full(68, 4, text, 13, 1, off_of(s), seg_of(s), 5);
  // text_draw_full leaves the text to its caller, unlike the drawing call used for door labels.
  mem_free(off_of(text), seg_of(text));
}

void draw_panel_hints() {
  if (!arrow_shown()) return;
  // At most one hint shows, and the first match wins.
  if (int16_t(cursor_y()) >= 120 && int16_t(cursor_x()) <= 120 && int16_t(scr::call(rt::clock_hour)) > 0) {
    status_window_draw();
  } else if (mouse_in_rect(153, 128, 193, 136)) {
    money_box_show();
  } else if (mouse_in_rect(153, 181, 193, 189)) {
    day_box_show();
  }
}

}  // namespace

void bld_draw_overlays() {
  native_prologue_a("bld_draw_overlays", 206);
  // The overlays belong to the building view, so nothing is drawn while a room is open. Later
  // calls draw over earlier ones, which puts the message box above a door label.
  if (dg_word(ds::current_room) != 0) return;
  draw_greetings();
  draw_door_label();
  draw_message_box();
  draw_panel_hints();
}

// Returns a new block that the caller has to free, or 0 when the door gets no label.
uint32_t door_label_text_2(uint16_t slot, uint16_t floor_word) {
  native_prologue_a("door_label_text_2", 127);
  const int floor = int16_t(floor_word), k = int16_t(slot);
  const int owner = floor_byte(floor, REC_FIELD(ds::floor_rec, owner), k);
  const int sign = floor_byte(floor, REC_FIELD(ds::floor_rec, sign), k);
  const int room = floor_byte(floor, REC_FIELD(ds::floor_rec, room), k);
  // Owner 0 is no station, so its record is not looked up.
  if (owner != 0 && out_of_play(owner)) return 0;
  // Rooms above 5 show the sign text alone, duplicated so that the caller can free it like a
  // formatted one.
  if (room > 5) return text_dup(uint16_t(sign));
  if (room == 0) return 0;
  uint16_t tpl = ds::label_tpl_office.off;
  uint32_t first = scr::game_text(uint16_t(sign)), second = station_far(owner, REC_FIELD(ds::player_rec, name));
  // Room 1 keeps the sign and the station's name. Rooms 2 to 5 use the station's second name
  // instead, and room 5 also replaces the sign with text 139.
  if (room >= 2) {
    tpl = room == 5 ? ds::label_tpl_studio.off : ds::label_tpl_room.off;
    if (room == 5) first = scr::game_text(139);
    second = station_far(owner, REC_FIELD(ds::player_rec, second_name));
  }
  const uint16_t words[4] = {off_of(first), seg_of(first), off_of(second), seg_of(second)};
  return str_format_words(far_make(DGROUP_SEG, tpl), words, 4);
}
