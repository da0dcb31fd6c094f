// The studio's and the supermarket's pictures and boxes: the studio's fixed pictures and the slots of
// the scenes bought for the episode being shot, its menu with one mark per prepared episode, the
// supermarket's menu and its gift catalogue; and Vizar's office with the stations' figures and, in
// the award's competition, the score board.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "game/records.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

using scr::bank_entry;
using scr::room_slot;

// Draws the rooms from pictures in the room's slots and lays menus over them. Most pictures go
// through sprite or opaque, which pick an entry from a slot's bank. The studio functions read one
// studio record, with its screenplay, slot count and first and last prepared episode. The menus
// pass their mode to scr::box and stop there in mode 1; otherwise they draw and finish with
// scr::present. The office keeps the background behind its figures in two room slots, so a redraw
// can put it back first.
void sprite(int bank, int entry, int x, int y) { draw_sprite(bank_entry(room_slot(bank), entry), uint16_t(x), uint16_t(y)); }
void opaque(int bank, int entry, int x, int y) { blit_opaque(bank_entry(room_slot(bank), entry), uint16_t(x), uint16_t(y)); }
uint16_t studio() { return ds::studios.at(dg_s16(ds::current_studio)); }
void frame(int x0, int y0, int x1, int y1) {
  const uint32_t s = dg_far(ds::screen_bitmap);
  ui_frame(uint16_t(x0), uint16_t(y0), uint16_t(x1), uint16_t(y1), off_of(s), seg_of(s), 1);
}
// The first line lands one line step below y. Flag 1 breaks lines at spaces and hyphens.
void wrapped(uint16_t n, int x, int y, int cells) {
  const uint32_t t = scr::game_text(n);
  text_draw_wrap(uint16_t(x), uint16_t(y), off_of(t), seg_of(t), uint16_t(cells), 1);
}

}  // namespace

void ui_draw_studio() {
  native_prologue_a("ui_draw_studio", 52);
  sprite(4, 2, 4, 79);
  sprite(4, 1, 4, 30);
  // Slot 3 is passed as the picture itself, not as a bank with an entry number.
  blit_opaque(room_slot(3), 248, 83);
  if (dg_word(studio()) != 0) sprite(0, 1, 248, 83);
}

void ui_draw_studio_items() {
  native_prologue_a("ui_draw_studio_items", 79);
  const uint16_t st = studio();
  const uint16_t screenplay = dg_word(st);
  const int counter = dg_s8(uint16_t(st + 4));
  // Nothing is drawn without a screenplay, or when the last prepared episode lies before the
  // current one.
  if (screenplay == 0 || dg_s8(uint16_t(st + 5)) < counter) return;
  int n = dg_s8(uint16_t(st + 2));
  // Slots are 32 pixels apart, in a row centred on x 160: one starts at 144, two at 128, three at
  // 112.
  int x = n == 1 ? 144 : n == 3 ? 112 : 128;
  const uint32_t sp = rec_screenplay(screenplay);
  // An episode takes 35 bytes and an entry 3: episode 2, entry 3 has its kind at 8 + 35 + 1 + 9 =
  // 53, the byte shop() also computes for its tooltip.
  const int block = 8 + 35 * (counter - 1);
  for (int j = 1; j <= 9; ++j) {
    loop_charge(77);
    const int kind = far_byte(sp, uint16_t(block + 1 + 3 * j)), choice = far_byte(sp, uint16_t(block + 3 + 3 * j));
    // Skipped entries use up no slot, so the pictures stay packed to the left.
    if (kind < 17 || kind > 41 || choice == 0) continue;
    // Kind 17 is entry 2 and kind 41 entry 26. The choice goes over it from entry 4 on, since
    // entry 3 is the empty slot drawn below.
    opaque(1, kind - 15, x, 50);
    sprite(0, choice + 3, x, 48);
    --n, x += 32;
  }
  // The rest of the count becomes empty slots; a count of 0 or less draws none.
  for (; n > 0; --n, x += 32) {
    loop_charge(14);
    sprite(0, 3, x, 48);
  }
}

uint16_t ui_studio_menu(uint16_t mode) {
  native_prologue_a("ui_studio_menu", 78);
  scr::box(mode, 11, 3, 31, 9, 1);
  if (mode == 1) return R.AX;
  frame(11, 3, 31, 9);
  // Top, height and colour. Each top is the previous top plus its height, so changing one height
  // moves the bands below.
  const int bands[6][3] = {{27, 9, 3}, {36, 8, 1}, {44, 8, 2}, {52, 8, 1}, {60, 8, 2}, {68, 9, 1}};
  for (const auto& b : bands) {
    loop_charge(27);
    scr::call(rt::ui_band, 11, uint16_t(b[0]), 20, uint16_t(b[1]), uint16_t(b[2]));
  }
  wrapped(141, 96, 20, 19);
  const uint16_t st = studio();
  const int first = dg_s8(uint16_t(st + 4)), last = dg_s8(uint16_t(st + 5));
  // Episodes 3 and 4 get marks at (222, 44) and (224, 48): x follows the episode number, y its
  // place among the prepared ones.
  for (int k = first; k <= last; ++k) {
    loop_charge(36);
    sprite(0, 8, 2 * k + 216, 4 * (k - first) + 44);
  }
  scr::present();
  return R.AX;
}

uint16_t ui_supermarket_menu(uint16_t mode) {
  native_prologue_a("ui_supermarket_menu", 93);
  scr::box(mode, 7, 2, 26, 10, 1);
  if (mode == 1) return R.AX;
  frame(7, 2, 26, 10);
  wrapped(234, 60, 12, 19);
  wrapped(235, 80, 32, 16);
  sprite(0, 1, 60, 36);
  sprite(0, 2, 60, 60);
  scr::present();
  return R.AX;
}

void ui_gift_catalog(uint16_t mode) {
  native_prologue_a("ui_gift_catalog", 37);
  scr::box(mode, 10, 0, 38, 11, 1);
  if (mode == 1) return;
  const uint32_t title = scr::game_text(260);
  // -2 wraps as a 16-bit word, and the first line step brings it to row 6 in font 0.
  text_draw(88, uint16_t(-2), off_of(title), seg_of(title));
  for (int r = 0; r <= 1; ++r) {
    loop_charge(67);
    for (int j = 1; j <= 5; ++j) {
      loop_charge(62);
      const int g = 5 * r + j;
      // supermarket() hit-tests this same grid, so both must change together: row 1, column 2 is
      // gift 7 at (136, 52).
      opaque(3, g, 40 * j + 56, 36 * r + 16);
      const uint32_t price = dg_far(ds::gift_price.at(g));
      const uint16_t words[] = {uint16_t(price), uint16_t(price >> 16)};
      const uint32_t t = str_format_words(far_make(DGROUP_SEG, ds::gift_price_tpl), words, 2);
      text_draw_center(uint16_t(40 * j + 72), uint16_t(36 * r + 34), off_of(t), seg_of(t));
      mem_free(off_of(t), seg_of(t));
    }
  }
  scr::present();
}

void ui_draw_vizar_office() {
  native_prologue_a("ui_draw_vizar_office", 99);
  // The room picture behind the figures: kept on the first drawing after entering, put back later.
  if (room_slot(3) != 0) {
    blit_opaque(room_slot(3), 168, 12);
    blit_opaque(room_slot(4), 272, 12);
  } else {
    dg_set_far(ds::room_slots.at(3), bitmap_alloc2(56, 78));
    dg_set_far(ds::room_slots.at(4), bitmap_alloc2(24, 78));
    grab_screen(room_slot(3), 168, 12);
    grab_screen(room_slot(4), 272, 12);
  }
  const int column[4] = {0, 170, 194, 272};
  auto in_play = [](int i) {
    return dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(i))) == 0;
  };
  for (int i = 1; i <= 3; ++i) {
    loop_charge(90);
    if (!in_play(i)) continue;
    const int a = dg_s16(REC_FIELD(ds::player_rec, vizar_points).of(ds::player_record.at(i)));
    // Two points raise a figure by one pixel, so 20 points put it at y 52. Figures without points
    // share picture 4.
    sprite(1, a == 0 ? 4 : i, column[i], 62 - a / 2);
  }
  // Results 0 and 1 show the board, but only 1 fills in the scores.
  if (uint16_t(scr::call(rt::rudar_daily_update)) > 1) return;
  sprite(1, 6, 72, 8);
  if (uint16_t(scr::call(rt::rudar_daily_update)) == 1) {
    int y = 24;
    for (int i = 1; i <= 3; ++i) {
      loop_charge(41);
      if (!in_play(i)) continue;
      // One stroke for each full 4 percent: 50 gives 12 strokes.
      const int n = int16_t(scr::call(rt::rudar_score_pct, uint16_t(i))) >> 2;
      for (int k = 0; k < n; ++k) {
        loop_charge(25);
        sprite(1, i + 7, 75 + k, y);
      }
      // Moved only for stations in play, so the others leave no gap.
      y += 6;
    }
  }
  sprite(1, 7, 72, 8);
}
