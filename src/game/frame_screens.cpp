// The frame module's screen routines: the status panel shown with a wipe, the coloured band of
// tiles, and the one-line text entry of names.
#include <cstdint>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/loop.h"
#include "host/arrow.h"
#include "host/input.h"
#include "rtl/blit.h"
#include "stubs/game_call.h"
#include "game/natives.h"

namespace {


// The panel's top lies on screen row 120, so screen row y is row y - PANEL_Y in the panel's own
// picture.
constexpr uint16_t PANEL_Y = 120, ARROW_ROWS = 11;
constexpr uint16_t KEY_ESC = 20, KEY_ENTER = 31, KEY_SPACE = 32, KEY_BACKSPACE = 33;


void blit_opaque(uint32_t src, uint32_t dst, int dx, int dy, int sx, int sy, int w, int h) {
  frame_blit_opaque(src, dst, dx, dy, sx, sy, w, h);
}

uint16_t text_width(uint32_t text) { return uint16_t(call_routine(rt::text_width_px, off_of(text), seg_of(text))); }
void text_draw(uint16_t x, uint16_t y, uint32_t text, uint32_t target) {
  call_routine(rt::text_draw_2, x, y, off_of(text), seg_of(text), off_of(target), seg_of(target), 0);
}

// The character a key appends to the entry, 0 for keys that append nothing.
uint8_t key_char(int16_t k, bool empty) {
  // Codes 38 to 63 are the 26 letters. Code 38 gives 65, 'A', in an empty entry and 97, 'a', after
  // that, so a name starts with a capital.
  if (k >= 38 && k <= 63) return uint8_t(k + (empty ? 27 : 59));
  // Codes 10 to 19 are the digits: 10 + 38 = 48 is '0' and 19 + 38 = 57 is '9'.
  if (k >= 10 && k <= 19) return uint8_t(k + 38);
  if (k == KEY_SPACE) return ' ';
  return 0;
}

}  // namespace

void panel_show_wipe() {
  native_prologue_a("panel_show_wipe", 107);
  const int16_t x = dg_s16(ds::cursor_x), y = dg_s16(ds::cursor_y);
  // The arrow may reach into the panel: it is drawn into the panel's picture for the wipe.
  const bool arrow = y >= 110 && dg_word(ds::cursor_show_count) == 1;
  const uint32_t panel = dg_far(ds::panel_bitmap), screen = dg_far(ds::screen_bitmap);
  const uint32_t work = dg_far(ds::cursor_buf_work);
  if (arrow) {
    call_routine(rt::clip_cursor_cell);
    // The part of the panel under the arrow is kept before the arrow is drawn over it. The copy
    // starts on a multiple of 8 pixels and is three cells wide, which covers the arrow at any x &
    // 7.
    blit_opaque(panel, work, 0, 0, x & ~7, y - PANEL_Y, 24, ARROW_ROWS);
    call_routine(rt::clip_panel);
    arrow_cover(seg_of(screen), off_of(screen), y - PANEL_Y);
    const uint32_t sprite = dg_far(ds::cursor_sprites.at(dg_word(ds::cursor_mode)));
    call_routine(rt::draw_sprite, off_of(sprite), seg_of(sprite), uint16_t(x), uint16_t(y - PANEL_Y));
    arrow_uncover();
  }
  call_routine(rt::screen_wipe, off_of(panel), seg_of(panel), 0, PANEL_Y, 320, 80, 0, 1);
  rtl_vga_put_bitmap_w(off_of(panel), seg_of(panel), 0, PANEL_Y);
  // The kept background goes back, so the arrow does not stay in the panel's picture after the
  // wipe.
  if (arrow) {
    call_routine(rt::clip_panel);
    call_routine(rt::bitmap_put, off_of(work), seg_of(work), off_of(panel), seg_of(panel), uint16_t(x & 0xFFF8),
         uint16_t(y - PANEL_Y));
    const int16_t m = y < int16_t(PANEL_Y) ? int16_t(PANEL_Y - y) : int16_t(ARROW_ROWS);
    call_routine(rt::clip_cursor_cell);
    blit_opaque(screen, dg_far(ds::cursor_buf_old), 0, m, x & ~7, y - m - PANEL_Y, 24, m);
  }
}

void ui_band(uint16_t x, uint16_t y, uint16_t cells, uint16_t height, uint16_t style) {
  native_prologue_a("ui_band", 13);
  const uint32_t screen = dg_far(ds::screen_bitmap);
  ui_band_to(x, y, cells, height, style, off_of(screen), seg_of(screen));
}

void ui_band_to(uint16_t x, uint16_t y, uint16_t cells, uint16_t height, uint16_t style, uint16_t target_off,
                uint16_t target_seg) {
  native_prologue_a("ui_band_to", 19);
  // Strips of 8 rows, the last one moved up to end at the band's bottom. Below 8 rows the game's
  // loop would never end (7 draws nothing there): nothing is drawn.
  int16_t r = int16_t(height - 8);
  if (r < 0) return;
  const uint32_t ends = dg_far(ds::band_end_bank), tiles = dg_far(ds::band_tile_bank);
  const uint32_t target = far_make(target_seg, target_off);
  for (;;) {
    loop_charge(94);
    // The style selects the end pieces by column: style 0 takes column 21 for the left end and 19
    // for the right, and each further style lies three columns on.
    const uint16_t left = uint16_t(call_routine(rt::col_to_px, uint16_t(3 * style + 21)));
    call_routine(rt::draw_sprite_to, uint16_t(off_of(ends) + left), seg_of(ends), target_off, target_seg, uint16_t(x * 8 + 2), y);
    const uint16_t right = uint16_t(call_routine(rt::col_to_px, uint16_t(3 * style + 19)));
    call_routine(rt::draw_sprite_to, uint16_t(off_of(ends) + right), seg_of(ends), target_off, target_seg,
         uint16_t((x + cells) * 8), y);
    const uint32_t tile = far_plus(tiles, uint16_t(8 * (style + 14) - 6));
    // The tiles fill the cells between the two ends: with cells = 4 they go to x + 1, x + 2 and x
    // + 3, and the right end stands at x + 4.
    for (int i = 1; i < int16_t(cells); ++i) {
      loop_charge(29);
      call_routine(rt::bitmap_put, off_of(tile), seg_of(tile), off_of(target), seg_of(target), uint16_t((x + i) * 8), y);
    }
    // Height 20 starts with r = 12 and draws strips at y, y + 8 and y + 12, the last one
    // overlapping the second by 4 rows. Height 8 starts with r = 0 and draws one strip.
    if (r > 7) {
      y = uint16_t(y + 8), r = int16_t(r - 8);
    } else if (r > 0) {
      y = uint16_t(y + r), r = 0;
    } else {
      return;
    }
  }
}

// Edits the text in place and returns 0 for Enter, 0xFFFF for Esc. Esc does not bring the earlier
// text back, so a caller that needs it must keep a copy.
uint16_t ui_input_text(uint16_t x, uint16_t y, uint16_t cells, uint32_t text) {
  native_prologue_a("ui_input_text", 65);
  host_text_entry(1);
  call_routine(rt::cursor_hide);
  const uint16_t w = uint16_t(cells * 8 + 16);
  const uint32_t save = call_routine(rt::bitmap_alloc, uint16_t(w & 0xFFF8), 8);
  const uint32_t screen = dg_far(ds::screen_bitmap);
  // Each pass puts this background back before drawing, or deleted characters and the old mark
  // would stay visible.
  blit_opaque(screen, save, 0, 0, x & 0xFFF8, y, w, 8);
  const uint32_t mark = far_make(DGROUP_SEG, ds::entry_mark);
  int16_t k = 0;
  for (;;) {
    loop_charge(136);
    k = int16_t(call_routine(rt::rtl_key_read));
    if (k == KEY_ESC || k == KEY_ENTER) break;
    // The text as it stands, then the key's effect: the screen shows it on the next pass.
    blit_opaque(save, screen, x & 0xFFF8, y, 0, 0, w, 8);
    text_draw(x, y, text, screen);
    text_draw(uint16_t(x + text_width(text)), y, mark, screen);
    call_routine(rt::present_frame);
    const uint16_t len = rtl_strlen_w(off_of(text), seg_of(text));
    // The limit is the drawn width in whole cells, not the number of characters. With cells = 10,
    // a text of 71 pixels still takes a character and one of 72 does not.
    if (int16_t(text_width(text) >> 3) < int16_t(cells - 1)) {
      // The character replaces the terminating zero and no new one is written, so the buffer must
      // hold zeros beyond the text. Backspace keeps to this by zeroing the byte it removes.
      if (const uint8_t c = key_char(k, len == 0)) far_set_byte(text, len, c);
    }
    if (k == KEY_BACKSPACE && len > 0) far_set_byte(text, uint16_t(len - 1), 0);
  }
  call_routine(rt::mem_free, off_of(save), seg_of(save));
  // cursor_show is entered with AX = 0, as in present_frame.
  R.AX = 0;
  call_routine(rt::cursor_show);
  host_text_entry(0);
  return k == KEY_ENTER ? 0 : 0xFFFF;
}
