// The game's own arrow and drag image, drawn straight onto the display over a save-under buffer, the
// per-frame input poll, the cursor hit tests, the clip presets and the bottom panel's bitmap.
#include <algorithm>
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "host/arrow.h"
#include "rtl/blit.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

using scr::bank_entry;
using scr::run_record;

// Stored in cursor_drawn_x to say that the save-under buffer holds no screen pixels yet, so hiding
// must not put it back.
constexpr uint16_t kNothingSaved = 0xFFFF;
constexpr int16_t kRoomBottom = 120;  // the drag image stays inside the room area
constexpr uint16_t kKeyEsc = 20, kKeyEnter = 31;
constexpr int kArrowBoxW = 24, kArrowBoxH = 10;


uint32_t drag_image() { return dg_far(ds::drag_image); }

// Display <-> bitmap at (column x >> 3, row y).
void display_get(uint32_t bmp, int16_t x, int16_t y) {
  // The display is addressed in columns of 8 pixels. The remaining x & 7 is applied when the image
  // is drawn into the composition buffer, which is why the drag buffers are 8 pixels wider than
  // the image.
  rtl_vga_get_bitmap_w(off_of(bmp), seg_of(bmp), uint16_t(x >> 3), uint16_t(y));
}
void display_put(uint32_t bmp, int16_t x, int16_t y) {
  rtl_vga_put_bitmap_w(off_of(bmp), seg_of(bmp), uint16_t(x >> 3), uint16_t(y));
}

uint32_t save_under() { return dg_far(ds::cursor_buf_old); }
uint32_t composition() { return dg_far(ds::cursor_buf_new); }

// Saves the screen under the image, merges the image into a second copy and puts that copy back in
// one go, so the display never shows a half-drawn state. The position is the pointer minus the
// grab offset, clamped so that the whole image stays in the room area: an image 100 wide goes no
// further right than x = 219.
void draw_drag_image(uint16_t ax) {
  const int16_t w = dg_s16(ds::drag_size.at(0)), h = dg_s16(ds::drag_size.at(1));
  int16_t x = int16_t(dg_s16(ds::cursor_x) - dg_s16(ds::drag_grab.at(0)));
  if (x < 0)
    x = 0;
  else if (x + w > 319)
    x = int16_t(319 - w);
  int16_t y = int16_t(dg_s16(ds::cursor_y) - dg_s16(ds::drag_grab.at(1)));
  if (y < 0)
    y = 0;
  else if (y + h > kRoomBottom)
    y = int16_t(kRoomBottom - h);
  const uint32_t comp = composition();
  display_get(save_under(), x, y);
  display_get(comp, x, y);
  drag_cover(seg_of(comp), off_of(comp));
  blit_transparent(drag_image(), comp, uint16_t(x & 7), 0, 0, 0, uint16_t(w), uint16_t(h), ax);
  drag_uncover();
  display_put(comp, x, y);
  // cursor_hide and ui_drag_end restore at this recorded position, not at the pointer, which may
  // have moved or been clamped since.
  dg_set_word(ds::cursor_drawn_x, x);
  dg_set_word(ds::cursor_drawn_y, y);
}

// Works like draw_drag_image on the same two buffers, but without clamping, and picks the shape by
// cursor_mode.
void draw_arrow() {
  const int16_t x = dg_s16(ds::cursor_x), y = dg_s16(ds::cursor_y);
  const uint32_t comp = composition();
  display_get(save_under(), x, y);
  display_get(comp, x, y);
  arrow_cover(seg_of(comp), off_of(comp), 0);
  const uint32_t shape = dg_far(ds::cursor_sprites.at(dg_s16(ds::cursor_mode)));
  const uint16_t rec[] = {off_of(shape), seg_of(shape), uint16_t(x & 7), off_of(comp), seg_of(comp), 0, 0};
  run_record(rtl_sprite_put, rec);
  arrow_uncover();
  display_put(comp, x, y);
  dg_set_word(ds::cursor_drawn_x, x);
  dg_set_word(ds::cursor_drawn_y, y);
}

// Repeating a direction speeds the pointer up: the step goes 2, 4, 6 and so on to 16, where the
// test stops it. A change of direction starts again at 2. The step is added to the same motion
// counters as mouse_poll uses, so keys and mouse add up.
void move_by_key(int dir) {
  if (dir == dg_s16(ds::key_last_dir)) {
    if (dg_s16(ds::key_step) <= 15) dg_set_word(ds::key_step, dg_s16(ds::key_step) + 2);
  } else {
    dg_set_word(ds::key_last_dir, dir);
    dg_set_word(ds::key_step, 2);
  }
  const int16_t step = dg_s16(ds::key_step);
  const uint16_t dx = ds::mouse_motion.at(0), dy = ds::mouse_motion.at(1);
  // Directions are 1 up, 2 down, 3 left and 4 right.
  switch (dir) {
    case 1: dg_set_word(dy, dg_s16(dy) - step); break;
    case 2: dg_set_word(dy, dg_s16(dy) + step); break;
    case 3: dg_set_word(dx, dg_s16(dx) - step); break;
    default: dg_set_word(dx, dg_s16(dx) + step); break;
  }
}

uint32_t alloc(int w, int h) { return bitmap_alloc2(uint16_t(w), uint16_t(h)); }
void free_far(uint32_t p) { mem_free(off_of(p), seg_of(p)); }

// The drag image's text: small font rows 7 apart, the game font rows 8 apart.
void drag_text(uint32_t img, uint16_t t_off, uint16_t t_seg, int16_t w, int16_t h, int x, bool small) {
  // The selector is global, so it has to go back to 0 after the text or later text would also use
  // the small font.
  if (small) dg_set_word(ds::font_selector, 1);
  // The width is passed in columns of 8 pixels less one, and the last argument is the number of
  // rows that fit: an image 96 by 30 gives 11 columns and 28 / 7 = 4 small rows, or 28 / 8 = 3 in
  // the game font.
  text_draw_full_free(uint16_t(x), uint16_t(small ? -6 : -7), t_off, t_seg, uint16_t(w / 8 - 1), 1, off_of(img),
                      seg_of(img), uint16_t((h - 2) / (small ? 7 : 8)));
  if (small) dg_set_word(ds::font_selector, 0);
}

}  // namespace

// Show and hide calls nest through one counter, and only a crossing draws: -1 to 0 draws the drag
// image if there is one, 0 to 1 draws the arrow. Other calls just count, so each hide needs its
// matching show.
uint16_t cursor_show(uint16_t ax) {
  native_prologue_a("cursor_show", 148);
  const int16_t old = dg_s16(ds::cursor_show_count);
  dg_set_word(ds::cursor_show_count, old + 1);
  if (old == -1) {
    if (drag_image() == 0) return ax;
    draw_drag_image(ax);
    return R.AX;
  }
  if (old == 0) {
    draw_arrow();
    return R.AX;
  }
  return ax;
}

uint16_t cursor_hide() {
  native_prologue_a("cursor_hide", 28);
  const int16_t old = dg_s16(ds::cursor_show_count);
  const int16_t now = int16_t(old - 1);
  dg_set_word(ds::cursor_show_count, now);
  const bool drag = drag_image() != 0;
  // Mirrors the crossings of cursor_show: the screen is restored on 0 to -1 while dragging and on
  // 1 to 0 otherwise. On other steps nothing of ours is on the screen, and old pixels would
  // overwrite newer drawing.
  if (dg_word(ds::cursor_drawn_x) != kNothingSaved && ((old == 0 && drag) || (old == 1 && !drag)))
    display_put(save_under(), dg_s16(ds::cursor_drawn_x), dg_s16(ds::cursor_drawn_y));
  // Sign extension keeps a negative count negative in the 32-bit copy: -1 becomes 0xFFFFFFFF.
  const uint32_t wide = uint32_t(int32_t(now));
  dg_set_far(ds::cursor_hide_count, wide);
  return uint16_t(now);
}

uint16_t cursor_x() {
  native_prologue_a("cursor_x", 17);
  // While dragging, the tested point is the image's top left corner. It is not clamped as in
  // draw_drag_image, so it can be negative and callers must read it as signed.
  if (drag_image() != 0) return uint16_t(dg_s16(ds::cursor_x) - dg_s16(ds::drag_grab.at(0)));
  return uint16_t(dg_s16(ds::cursor_x) + (dg_word(ds::cursor_mode) == 2 ? 5 : 0));
}

uint16_t cursor_y() {
  native_prologue_a("cursor_y", 17);
  if (drag_image() != 0) return uint16_t(dg_s16(ds::cursor_y) - dg_s16(ds::drag_grab.at(1)));
  return uint16_t(dg_s16(ds::cursor_y) + (dg_word(ds::cursor_mode) == 2 ? 5 : 0));
}

// Tests a single point, with all four edges inside the rectangle; the signed compare keeps points
// left of or above the screen out.
uint16_t mouse_in_rect(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  native_prologue_a("mouse_in_rect", 26);
  const int16_t x = as_s16(cursor_x()), y = as_s16(cursor_y());
  return x >= as_s16(x0) && x <= as_s16(x1) && y >= as_s16(y0) && y <= as_s16(y1) ? 1 : 0;
}

// Tests whether a box overlaps the rectangle, where touching edges count: the arrow at x = 90
// reaches a rectangle that starts at 90 + 24 = 114. A hit returns 0xFFFF, not 1 as in
// mouse_in_rect.
uint16_t cursor_over_rect(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  native_prologue_a("cursor_over_rect", 59);
  const int x = as_s16(cursor_x()), y = as_s16(cursor_y());
  int w = kArrowBoxW, h = kArrowBoxH;
  if (drag_image() != 0) w = dg_s16(ds::drag_size.at(0)) + 8, h = dg_s16(ds::drag_size.at(1));
  return x + w >= as_s16(x0) && x <= as_s16(x1) && y + h >= as_s16(y0) && y <= as_s16(y1) ? 0xFFFF : 0;
}

void mouse_poll() {
  native_prologue_a("mouse_poll", 14);
  const uint16_t buttons = rtl_mouse_read();
  const uint16_t dx = ds::mouse_motion.at(0), dy = ds::mouse_motion.at(1);
  dg_set_word(dx, dg_s16(dx) + dg_s16(ds::rt_mouse_delta.at(0)));
  dg_set_word(dy, dg_s16(dy) + dg_s16(ds::rt_mouse_delta.at(1)));
  // Buttons are latched: a release does not clear them here, so a short click lasts until its
  // reader resets the word.
  if (buttons != 0) dg_set_word(ds::mouse_buttons, buttons);
  R.AX = buttons;
}

uint16_t input_poll() {
  native_prologue_a("input_poll", 63);
  mouse_poll();
  const uint16_t key = rtl_key_read();
  // Esc and Enter stand in for the right and left button codes 2 and 1, but only if no button is
  // already waiting, so that a real click is not replaced.
  if (key != 0xFFFF && dg_word(ds::mouse_buttons) == 0) {
    if (key == kKeyEsc) dg_set_word(ds::mouse_buttons, 2);
    if (key == kKeyEnter) dg_set_word(ds::mouse_buttons, 1);
  }
  // Two key groups map to the same four directions: 21 to 24 and 25 to 28 both give 1 to 4, so key
  // 27 gives 3. Everything else goes to the hotkey handler, including Esc, Enter and the no-key
  // value 0xFFFF.
  if (key >= 21 && key <= 28)
    move_by_key(key <= 24 ? key - 20 : key - 24);
  else
    game_call(rt::hotkey_handler, key);
  return dg_word(ds::mouse_buttons);
}

// Moves a fifth of the remaining distance at r into the position at p. Their sum stays the same,
// so the position ends exactly on target: a rest of 12 goes 10, 8, 7, 6 and on down to 0.
void mouse_ease_step(uint32_t r, uint32_t p) {
  native_prologue_a("mouse_ease_step", 41);
  const int16_t rest = as_s16(host_read16(seg_of(r), off_of(r)));
  int16_t step = int16_t(rest / 5);
  // Below 5 the division gives 0 and the movement would stall short of the target, so the last
  // units go one at a time.
  if (rest >= 1 && rest <= 4) step = 1;
  if (rest >= -4 && rest <= -1) step = -1;
  host_write16(seg_of(p), off_of(p), uint16_t(host_read16(seg_of(p), off_of(p)) + step));
  host_write16(seg_of(r), off_of(r), uint16_t(rest - step));
}

namespace {
// Word 0 switches clipping on; words 1 to 4 are left, top, right and bottom.
void clip_to(int x1, int y1) {
  dg_set_word(ds::clip_rect.at(0), 1);
  dg_set_word(ds::clip_rect.at(1), 0);
  dg_set_word(ds::clip_rect.at(2), 0);
  dg_set_word(ds::clip_rect.at(3), x1);
  dg_set_word(ds::clip_rect.at(4), y1);
}
}  // namespace

void clip_cursor_cell() {
  native_prologue_a("clip_cursor_cell", 6);
  clip_to(24, 11);
}

void clip_reset() {
  native_prologue_a("clip_reset", 6);
  clip_to(320, kRoomBottom);
}

void clip_panel() {
  native_prologue_a("clip_panel", 4);
  clip_reset();
  // Must follow clip_reset, which sets the bottom edge to the room's height; only that edge
  // differs for the panel.
  dg_set_word(ds::clip_rect.at(4), 80);
}

void ui_drag_begin(uint16_t w_, uint16_t h_, uint16_t item_x, uint16_t item_y, uint16_t t_off, uint16_t t_seg,
                   uint16_t kind) {
  native_prologue_a("ui_drag_begin", 239);
  // Only one drag can run at a time; a second call leaves the current one untouched.
  if (drag_image() != 0) return;
  const int16_t w = as_s16(w_), h = as_s16(h_);
  // The arrow must go while drag_image is still null and its own buffers are in place, since
  // cursor_hide uses both to decide what to restore.
  cursor_hide();
  const uint32_t img = alloc(w, h);
  dg_set_far(ds::drag_image, img);
  if (kind == 0 || kind == 10 || (kind >= 21 && kind <= 24)) {
    // Kinds 21 to 24 select box styles 4 to 7; kinds 0 and 10 use style 0.
    ui_tile_box_to(0, 0, uint16_t(w), uint16_t(h), kind >= 21 ? uint16_t(kind - 17) : 0, img);
    if (kind == 0)
      drag_text(img, t_off, t_seg, w, h, 1, true);
    else
      drag_text(img, t_off, t_seg, w, h, kind == 10 ? 1 : 2, false);
  } else if (kind >= 1 && kind <= 9) {
    rtl_bitmap_fill_w(off_of(img), seg_of(img), 0, 0, 9, 8, 0);
    draw_sprite_to(bank_entry(dg_far(ds::tile_bank), kind), off_of(img), seg_of(img), 0, 0);
    drag_text(img, t_off, t_seg, w, h, 2, true);
  } else if (kind == 11) {
    // Kind 11 gets a cleared image without text; the size comes from the first two words of the
    // bitmap itself.
    rtl_bitmap_fill_w(off_of(img), seg_of(img), 0, 0, host_read16(seg_of(img), off_of(img)),
                      host_read16(seg_of(img), uint16_t(off_of(img) + 2)), 0);
  }
  dg_set_word(ds::drag_size.at(0), w);
  dg_set_word(ds::drag_size.at(1), h);
  // An item_x of 0xFFFF keeps the grab offset that is already stored.
  if (item_x != 0xFFFF) {
    // The cap keeps at least 16 pixels of the image to the right of the pointer: grabbed 95 pixels
    // into an item, an image 100 wide gets an offset of 84.
    dg_set_word(ds::drag_grab.at(0), std::min<int16_t>(int16_t(dg_s16(ds::cursor_x) - as_s16(item_x)), int16_t(w - 16)));
    dg_set_word(ds::drag_grab.at(1), dg_s16(ds::cursor_y) - as_s16(item_y));
  }
  // The arrow's buffers are parked, not freed, because ui_drag_end puts them back. The extra 8
  // pixels of width hold the image when it starts inside a column.
  const uint16_t bufs[] = {ds::cursor_buf_old, ds::cursor_buf_new, ds::cursor_buf_work};
  for (int i = 0; i < 3; ++i) {
    dg_set_far(ds::cursor_bufs_parked.at(i), dg_far(bufs[i]));
    dg_set_far(bufs[i], alloc(w + 8, h));
  }
  dg_set_word(ds::cursor_mode, 2);
  // The new save-under buffer is still empty; without this mark the next hide would put its
  // contents on the screen.
  dg_set_word(ds::cursor_drawn_x, kNothingSaved);
  // Lowest pointer row at which the image still ends at the room's bottom: with height 30 and grab
  // offset 10 it is 10 - 30 + 120 = 100.
  dg_set_word(ds::mouse_bounds.at(3), dg_s16(ds::drag_grab.at(1)) - h + kRoomBottom);
}

// Undoes ui_drag_begin in order: restore the screen while the drag's save-under still exists, free
// the image and its buffers, bring back the arrow's buffers, and only then show the cursor. That
// last call balances the hide at the start of the drag.
uint16_t ui_drag_end() {
  native_prologue_a("ui_drag_end", 44);
  const uint32_t img = drag_image();
  if (img == 0) return 0;
  // Nothing lies under a drag image that no frame has drawn yet.
  if (dg_word(ds::cursor_drawn_x) != kNothingSaved)
    display_put(save_under(), dg_s16(ds::cursor_drawn_x), dg_s16(ds::cursor_drawn_y));
  free_far(img);
  // Must be null before cursor_show, hit tests and the next ui_drag_begin, which all take a
  // non-null pointer as a running drag.
  dg_set_far(ds::drag_image, 0);
  const uint16_t bufs[] = {ds::cursor_buf_old, ds::cursor_buf_new, ds::cursor_buf_work};
  for (int i = 0; i < 3; ++i) {
    free_far(dg_far(bufs[i]));
    dg_set_far(bufs[i], dg_far(ds::cursor_bufs_parked.at(i)));
  }
  dg_set_word(ds::cursor_mode, 1);
  game_call(rt::mouse_bounds_full);
  return cursor_show(R.AX);
}

void panel_build() {
  native_prologue_a("panel_build", 101);
  const uint32_t panel = dg_far(ds::panel_bitmap);
  rtl_bitmap_fill_w(off_of(panel), seg_of(panel), 0, 0, 40, 80, 0);
  const uint32_t bg = dg_far(ds::panel_bg_bank);
  bitmap_put(bank_entry(bg, 1), panel, 0, 2);
  bitmap_put(bank_entry(bg, 2), panel, 120, 2);
  draw_sprite_to(bank_entry(dg_far(ds::panel_bank), 1), off_of(panel), seg_of(panel), 13, 9);
  // The tile target and bank are globals and stay on the panel afterwards, so other tile drawing
  // has to set its own first.
  dg_set_far(ds::atlas_target, panel);
  dg_set_far(ds::atlas_ptr, dg_far(ds::panel_tile_bank));
  const struct {
    int16_t x, y;
  } at[] = {{201, 2}, {201, 58}, {201, 11}, {305, 11}};
  // Tile k pairs with position k - 1, as bank entries count from 1 and the array from 0.
  for (int k = 1; k <= 4; ++k) draw_atlas_tile(uint16_t(8 * k - 6), uint16_t(at[k - 1].x), uint16_t(at[k - 1].y));
}

// Draws straight to the display, not into the panel bitmap. The bank is loaded just for this call
// and can be freed only after the picture, which lies inside it, has been drawn.
void panel_restore_strip() {
  native_prologue_a("panel_restore_strip", 33);
  const uint32_t bank = res_load0(9);
  const uint32_t pic = bank_entry(bank, 1);
  const uint16_t rec[] = {off_of(pic), seg_of(pic), 0, 64, 15, 12, 0, 186};
  run_record(rtl_vga_put_rect, rec);
  free_far(bank);
}
