// Room decorations laid over a room's background when it is built: the paper pile and the letter
// on the office desk, the film dealer's pose, the estate agent's wealth and the screenplays on the
// agency's table.
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {


// Turns counters and ids of the game state into sprites on the screen bitmap. The draw functions
// choose bank entries and positions, partly from tables, and pass them to one helper that finds
// the bank through a room slot, so the slots must hold the room's banks before these run. Sprites
// go on transparently in call order, later ones covering earlier ones. Two of the rooms first set
// the clip window's bottom to row 113.
void sprite(int slot, int entry, int x, int y) {
  draw_sprite(scr::bank_entry(dg_far(ds::room_slots.at(slot)), entry), uint16_t(x), uint16_t(y));
}
void clip_bottom_113() {
  clip_reset();
  dg_set_word(ds::clip_rect.at(4), 113);
}

}  // namespace

void office_draw_paper_pile() {
  native_prologue_a("office_draw_paper_pile", 31);
  int n = dg_s16(ds::office_paper_pile);
  // The cap is stored back in the game state, not just used here; with 36 the loop below starts at
  // place 30.
  if (n > 36) dg_set_word(ds::office_paper_pile, uint16_t(n = 36));
  if (n >= 1) sprite(0, 2, 122, 69);
  if (n >= 2 && n <= 6) {
    for (int i = 0; i <= n - 2; ++i) {
      loop_charge(45);
      const uint16_t at = ds::paper_small_pile.at(i);
      sprite(0, dg_word(uint16_t(at + 4)), 155 + dg_s16(at), 72 + dg_s16(uint16_t(at + 2)));
    }
    return;
  }
  // Counts down, so places with low numbers are drawn last and lie on top. A count of 7 draws
  // places 1 and 0; a count of 0 or 1 starts below zero and draws nothing.
  for (int k = n - 6; k >= 0; --k) {
    loop_charge(25);
    const uint16_t at = ds::paper_pile_places.at(k);
    sprite(0, 7, dg_s16(at), dg_s16(uint16_t(at + 2)));
  }
}

void office_draw_letter() {
  native_prologue_a("office_draw_letter", 35);
  const uint16_t w = dg_word(ds::event_pending.at(dg_s16(ds::room_owner)));
  if (w == 0) return;
  sprite(0, 9, 176, 76);
  if (w == 41) sprite(0, 10, 196, 88);
}

void dealer_draw_pose() {
  native_prologue_a("dealer_draw_pose", 35);
  switch (dg_s16(ds::dealer_pose)) {
    case 188: sprite(4, 1, 161, 27); break;
    case 189: sprite(4, 1, 160, 34); break;
    case 190: sprite(4, 1, 160, 38); break;
    case 191: sprite(4, 1, 160, 28); break;
    default: break;
  }
}

void estate_draw_wealth() {
  native_prologue_a("estate_draw_wealth", 60);
  clip_bottom_113();
  const int w = dg_s16(ds::estate_wealth);
  const int level = w <= 2 ? 0 : w <= 4 ? 1 : w <= 7 ? 2 : 3;
  dg_set_word(ds::estate_wealth_level, uint16_t(level));
  const uint16_t pic = ds::wealth_picture_places.at(level);
  sprite(1, 1, dg_byte(pic), dg_byte(uint16_t(pic + 1)));
  // Stacks of notes, rows 3 to 0, each item jittered by one pixel either way.
  int drawn = 0;
  for (int n = 3; n >= 0; --n) {
    loop_charge(78);
    const uint16_t row = ds::wealth_stack_rows.at(n);
    // Wealth 10 gives 5, 4, 3 and 2 items for rows 3 to 0. At low wealth the count drops to zero
    // or less and the row stays empty.
    const int c = w * 5 / 10 + n - 3;
    int f = 0;
    for (int j = 1; j <= c; ++j) {
      loop_charge(53);
      f += j % 2 ? 7 : 5;
      const int jitter = int16_t(scr::call(rt::random_n, 3, uint16_t(drawn++))) - 2;
      sprite(0, j % 2 ? 1 : 2, dg_byte(row) + jitter, dg_byte(uint16_t(row + 1)) - f);
    }
  }
  for (int j = 0; j <= 7; ++j) {
    loop_charge(62);
    const uint16_t col = ds::wealth_columns.at(j);
    // Columns shrink in pairs: wealth 10 gives heights 6, 6, 5, 5, 4, 4, 3, 3.
    const int c = w * 6 / 10 - j / 2;
    for (int k = 1; k <= c; ++k) {
      loop_charge(34);
      sprite(0, j % 2 ? 4 : 3, dg_byte(col), dg_byte(uint16_t(col + 1)) - 4 * (k - 1));
    }
  }
}

void scriptagency_draw_scripts() {
  native_prologue_a("scriptagency_draw_scripts", 8);
  clip_bottom_113();
  for (int i = 0; i <= 4; ++i) {
    loop_charge(29);
    const int x = dg_s16(ds::agency_script_x.at(i));
    // The entry follows the place's index, so an empty place, with x below 1, does not shift the
    // others.
    if (x >= 1) sprite(3, i + 18, x, 100);
  }
}
