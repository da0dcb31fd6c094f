// The room board: labels taken off and hung elsewhere (room 13), and the same board as a chooser
// that sends the own figure to the door at a slot's place (room 61).
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rooms/rooms.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

constexpr int kRows = 13, kColumns = 4;
constexpr uint8_t kStudio = 5;
constexpr int8_t kMarked = 100;  // added to the door byte of the slot a carried label came from
constexpr uint8_t kColumnX[kColumns] = {80, 116, 180, 216};

// Slot (r, c): x1 = 80 + 75c (+ 9 right of the middle), x0 = x1 - 74; y 110 - 8r .. 117 - 8r.
int slot_x0(int c) { return 80 + 75 * c + (c >= 2 ? 9 : 0) - 74; }
bool under_cursor(int r, int c) {
  const int16_t x = dg_s16(ds::cursor_x), y = dg_s16(ds::cursor_y);
  const int x0 = slot_x0(c), y0 = 110 - 8 * r;
  return x >= x0 && x <= x0 + 74 && y >= y0 && y <= y0 + 7;
}
uint16_t slot_at(int r, int c) { return uint16_t(ds::door_index.at(r) + 2 * c); }
int8_t slot_floor(int r, int c) { return dg_s8(slot_at(r, c)); }
int8_t slot_door(int r, int c) { return dg_s8(uint16_t(slot_at(r, c) + 1)); }
uint8_t door_byte(int f, ds::field_at<1> field, int k) {
  return dg_byte(uint16_t(ds::floors.at(uint16_t(f)) + field.off + k));
}
// A door whose label hangs on the board: it has a sign, or it is a studio.
bool labelled(int f, int k) {
  return door_byte(f, REC_FIELD(ds::floor_rec, sign), k) != 0 || door_byte(f, REC_FIELD(ds::floor_rec, room), k) == kStudio;
}
bool dragging() { return dg_far(ds::drag_image) != 0; }

// The label of floor f's door k in hand, grabbed at (gx, gy), framed in its owner's colour.
void carry(int f, int k, uint16_t gx, uint16_t gy) {
  dg_set_word(ds::board_carry_floor, uint16_t(f));
  dg_set_word(ds::roomboard_carried_door, uint16_t(k));
  const uint32_t text = call(rt::door_label_text, uint16_t(f), uint16_t(k));
  const uint8_t owner = door_byte(f, REC_FIELD(ds::floor_rec, owner), k);
  call(rt::ui_drag_begin, 72, 8, gx, gy, off_of(text), seg_of(text), owner ? owner + 1 : 5);
}
void redraw() {
  call(rt::ui_draw_info_board);
  call(rt::present_frame);
}

void take(int r, int c) {
  const int8_t f = slot_floor(r, c), d = slot_door(r, c);
  // The put-back after a right click writes the floor from here: the slot's own floor, so that the
  // label comes back naming its floor (not the row above the board's first).
  dg_set_word(ds::roomboard_carried_floor, uint16_t(int16_t(f)));
  dg_set_word(ds::board_displaced_door, uint16_t(c));
  carry(f, d, uint16_t(slot_x0(c)), uint16_t(110 - 8 * r));
  dg_set_byte(uint16_t(slot_at(r, c) + 1), uint8_t(d + kMarked));
  redraw();
  dg_set_word(ds::room_mode, 1);
}

void drop(int r, int c) {
  const int8_t f = slot_floor(r, c), d = slot_door(r, c);
  if (d >= kMarked) {
    dg_set_word(ds::roomboard_carried_floor, 0);
  } else {
    dg_set_word(ds::roomboard_carried_floor, uint16_t(int16_t(f)));
    dg_set_word(ds::board_displaced_door, uint16_t(int16_t(d)));
  }
  dg_set_byte(slot_at(r, c), uint8_t(dg_word(ds::board_carry_floor)));
  dg_set_byte(uint16_t(slot_at(r, c) + 1), uint8_t(dg_word(ds::roomboard_carried_door)));
  call(rt::ui_drag_end);
  if (const int16_t df = dg_s16(ds::roomboard_carried_floor); df != 0) {
    carry(df, dg_s16(ds::board_displaced_door), 0xFFFF, 0);
  } else {
    dg_set_word(ds::room_mode, 0);
  }
  redraw();
}

}  // namespace

void room_roomboard_click() {
  native_prologue_a("room_roomboard_click", 44);
  if (dg_word(ds::room_mode) == 0) {
    for (int r = 1; r <= kRows && !dragging(); ++r) {
      loop_charge(195);
      for (int c = 0; c < kColumns && !dragging(); ++c) {
        loop_charge(187);
        if (!under_cursor(r, c)) continue;
        const int8_t d = slot_door(r, c);
        dg_set_word(ds::board_slot_a, uint16_t(int16_t(d)));
        if (d >= kMarked) continue;
        const int8_t f = slot_floor(r, c);
        dg_set_word(ds::board_slot_b, uint16_t(int16_t(f)));
        if (labelled(f, d)) take(r, c);
      }
    }
    return;
  }
  for (int r = 1; r <= kRows && dg_word(ds::room_mode) == 1; ++r) {
    loop_charge(232);
    for (int c = 0; c < kColumns && dg_word(ds::room_mode) == 1; ++c) {
      loop_charge(225);
      if (!under_cursor(r, c)) continue;
      const int8_t f = slot_floor(r, c), d = slot_door(r, c);
      dg_set_word(ds::board_slot_a, uint16_t(int16_t(f)));
      dg_set_word(ds::board_slot_b, uint16_t(int16_t(d)));
      if (d >= kMarked || labelled(f, d)) drop(r, c);
    }
  }
}

void room_roomboard_goto_click() {
  native_prologue_a("room_roomboard_goto_click", 38);
  const uint16_t room = dg_word(ds::current_room);
  const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
  const auto put = [fig](size_t field, int v) { dg_set_word(uint16_t(fig + field), uint16_t(v)); };
  using F = ds::figure_rec;
  for (int r = 1; r <= kRows && dg_word(ds::current_room) == room; ++r) {
    loop_charge(168);
    for (int c = 0; c < kColumns && dg_word(ds::current_room) == room; ++c) {
      loop_charge(161);
      if (!under_cursor(r, c)) continue;
      const int8_t f = slot_floor(r, c), d = slot_door(r, c);
      dg_set_word(ds::board_slot_a, uint16_t(int16_t(f)));
      dg_set_word(ds::board_slot_b, uint16_t(int16_t(d)));
      // The ground floor's outer slots lead out of the building and are always open.
      const bool outer = r == 1 && (c == 0 || c == kColumns - 1);
      if (!outer && !labelled(f, d)) continue;
      // The figure heads for the slot's place, whatever label hangs there.
      int k = c;
      if (!outer) {
        for (k = 0; k < 4; ++k) {
          loop_charge(14);
          if (door_byte(r, REC_FIELD(ds::floor_rec, door_x), k) == kColumnX[c]) break;
        }
      }
      put(REC_FIELD(F, target_floor), r);
      put(REC_FIELD(F, target_door), k);
      put(REC_FIELD(F, target_x), door_byte(r, REC_FIELD(ds::floor_rec, door_x), k) + 4);
      call(rt::room_return);
    }
  }
}
