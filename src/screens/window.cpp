// Frames from glyph sets and tile banks, the popup slots that save and give back the screen under
// a box, and the window: a framed bitmap built from what the display shows, put straight onto it.
#include <cstdint>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/res.h"
#include "rtl/blit.h"
#include "screens/screens.h"
#include "stubs/game_call.h"
#include "screens/natives.h"

namespace {



// Draws framed boxes into bitmaps and keeps the picture beneath popups so it can be put back.
// Popups work on the screen bitmap: popup_open saves an area in a slot, popup_close copies it
// back, presents and frees it. Windows bypass that bitmap: window_create builds one from display
// pixels and a frame, and window_show writes it to the display. Slot 0 carries the window between
// those two calls, while searched popups start at slot 1. Box corners are mostly given in 8-pixel
// cells, and the drawing code keeps its current target and tile set in shared globals.
uint32_t screen() { return dg_far(ds::screen_bitmap); }
void present() { scr::call(rt::present_frame); }


// Glyph g of the current frame's set at (x, y) of the frame's target, through the data segment's
// glyph record.
void frame_glyph(int g, int16_t x, int16_t y) { ui_frame_tile(uint16_t(8 * g), uint16_t(x), uint16_t(y)); }

// Zero marks a free slot, which popup_open searches for and popup_close leaves behind.
uint32_t slot_save(int i) { return dg_far(ds::popup_slots.at(i)); }

// Positions are stored in cells, hence the factor of 8. The screen bitmap changes, but the display
// does not until present runs.
void slot_put_back(int i) {
  const uint32_t s = screen();
  blit_opaque_to(slot_save(i), off_of(s), seg_of(s), uint16_t(8 * dg_word(ds::popup_x.at(i))),
                 uint16_t(8 * dg_word(ds::popup_y.at(i))));
}

}  // namespace

uint16_t ui_frame(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t b_off, uint16_t b_seg,
                  uint16_t style) {
  native_prologue_a("ui_frame", 39);
  // Masking to 13 bits keeps the product within 16 bits; cell 3 becomes pixel 24.
  auto px = [](uint16_t c) { return uint16_t((c & 0x1FFF) * 8); };
  return ui_frame_px(px(x0), px(y0), px(x1), px(y1), far_make(b_seg, b_off), style);
}

// x1 and y1 are the top-left of the last glyphs, so the frame extends 8 pixels beyond them.
// Corners (0, 0) and (24, 16) give two inner cells, at x 8 and 16 on row 8.
uint16_t ui_frame_px(uint16_t x0_, uint16_t y0_, uint16_t x1_, uint16_t y1_, uint32_t target, uint16_t style) {
  native_prologue_a("ui_frame_px", 51);
  const int16_t x0 = as_s16(x0_), y0 = as_s16(y0_), x1 = as_s16(x1_), y1 = as_s16(y1_);
  // ui_frame_tile reads both globals for each glyph, so they must be set before the first one.
  dg_set_far(ds::frame_target, target);
  dg_set_far(ds::frame_set, dg_far(style == 1 ? ds::frame_glyphs_1 : ds::frame_glyphs));
  for (int16_t x = int16_t(x0 + 8); x < x1; x = int16_t(x + 8)) {
    loop_charge(15);
    for (int16_t y = int16_t(y0 + 8); y < y1; y = int16_t(y + 8)) {
      loop_charge(9);
      frame_glyph(0, x, y);
    }
  }
  if (int16_t(x0 + 8) < x1)
    for (int16_t x = int16_t(x0 + 8); x < x1; x = int16_t(x + 8)) {
      loop_charge(15);
      frame_glyph(6, x, y0);
      frame_glyph(5, x, y1);
    }
  for (int16_t y = int16_t(y0 + 8); y < y1; y = int16_t(y + 8)) {
    loop_charge(15);
    frame_glyph(8, x0, y);
    frame_glyph(7, x1, y);
  }
  // Corner glyphs 1 to 4 run clockwise from the top left.
  frame_glyph(1, x0, y0);
  frame_glyph(2, x1, y0);
  frame_glyph(3, x1, y1);
  frame_glyph(4, x0, y1);
  return R.AX;
}

// Fills the shared glyph record and passes it to rtl_glyph_put. glyph_ofs is a byte offset into
// the set, 8 for each glyph.
uint16_t ui_frame_tile(uint16_t glyph_ofs, uint16_t x, uint16_t y) {
  native_prologue_a("ui_frame_tile", 28);
  const uint32_t set = dg_far(ds::frame_set);
  const int16_t sx = as_s16(x);
  dg_set_far(ds::frame_glyph_rec.at(0), far_make(seg_of(set), uint16_t(off_of(set) + glyph_ofs)));
  // x is split into a pixel remainder here and an 8-pixel column below: 19 gives remainder 3 and
  // column 2.
  dg_set_word(ds::frame_glyph_rec.at(2), uint16_t(sx % 8));
  dg_set_far(ds::frame_glyph_rec.at(3), dg_far(ds::frame_target));
  dg_set_word(ds::frame_glyph_rec.at(5), uint16_t(sx / 8));
  dg_set_word(ds::frame_glyph_rec.at(6), y);
  rtl_glyph_put(far_make(DGROUP_SEG, ds::frame_glyph_rec));
  return R.AX;
}

void ui_text_box(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t t_off, uint16_t t_seg,
                 uint16_t mode) {
  native_prologue_a("ui_text_box", 43);
  if (mode != 1) return;
  const uint32_t s = screen();
  ui_frame(x0, y0, x1, y1, off_of(s), seg_of(s), 1);
  // Text starts 4 pixels right of the box's left edge and 4 above its top: cell (2, 5) gives (20,
  // 36). The width passed is in cells.
  text_draw_ex_free(uint16_t((8 * x0 + 4) & ~3), uint16_t((8 * y0 - 4) & ~3), t_off, t_seg, uint16_t(x1 - x0), 1,
                    off_of(s), seg_of(s));
}

void ui_tile_box(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t style) {
  native_prologue_a("ui_tile_box", 13);
  ui_tile_box_to(x0, y0, x1, y1, style, screen());
}

// Takes pixels, with x1 and y1 just past the box. The style byte gives the first of nine
// consecutive tiles, three each for the top, middle and bottom rows.
void ui_tile_box_to(uint16_t x0_, uint16_t y0_, uint16_t x1_, uint16_t y1_, uint16_t style, uint32_t target) {
  native_prologue_a("ui_tile_box_to", 80);
  const int16_t x0 = as_s16(x0_), y0 = as_s16(y0_), x1 = as_s16(x1_), y1 = as_s16(y1_);
  const int f = dg_s8(uint16_t(ds::tile_box_styles + style));
  dg_set_word(ds::clip_rect.at(0), 0);
  dg_set_far(ds::atlas_ptr, dg_far(ds::tile_bank));
  dg_set_far(ds::atlas_target, target);
  auto tile = [](int k, int x, int y) { draw_atlas_tile(uint16_t(8 * k - 6), uint16_t(x), uint16_t(y)); };
  // Columns step by 8 and rows by 2. If the width is not a multiple of 8, the last inner column
  // overlaps the right edge, which is drawn later and so lands on top: a width of 36 has columns
  // at 24 and 28.
  for (int16_t x = int16_t(x0 + 8); x < x1 - 8; x = int16_t(x + 8)) {
    loop_charge(50);
    tile(f + 1, x, y0);
    tile(f + 7, x, y1 - 2);
    for (int16_t y = int16_t(y0 + 2); y < y1 - 2; y = int16_t(y + 2)) {
      loop_charge(17);
      tile(f + 4, x, y);
    }
  }
  tile(f, x0, y0);
  tile(f + 2, x1 - 8, y0);
  tile(f + 6, x0, y1 - 2);
  tile(f + 8, x1 - 8, y1 - 2);
  for (int16_t y = int16_t(y0 + 2); y < y1 - 2; y = int16_t(y + 2)) {
    loop_charge(30);
    tile(f + 3, x0, y);
    tile(f + 5, x1 - 8, y);
  }
}

// Modes 1 and 3 take the first free slot and save the screen there; mode 1 also draws the text box
// and presents it. Mode 2 only allocates a bitmap in slot 0. The returned slot is what popup_close
// needs.
uint16_t popup_open(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t t_off, uint16_t t_seg,
                    uint16_t mode) {
  native_prologue_a("popup_open", 104);
  int slot = 1;
  if (mode == 1 || mode == 3) {
    // No bound of its own: callers keep at most four of these open.
    for (slot = 1;; ++slot) {
      loop_charge(7);
      if (slot_save(slot) == 0) break;
    }
    dg_set_dword(ds::popup_last_slot, uint32_t(slot));
  } else if (mode == 2) {
    slot = 0;
  }
  // Both corners belong to the box, hence the added 1: x0 = 2 and x1 = 5 make 4 cells, or 32
  // pixels.
  const uint16_t w = uint16_t(x1 - x0 + 1), h = uint16_t(y1 - y0 + 1);
  const uint32_t save = bitmap_alloc(uint16_t(8 * w), uint16_t(8 * h));
  dg_set_far(ds::popup_slots.at(slot), save);
  if (mode == 1 || mode == 3) {
    dg_set_word(ds::popup_x.at(slot), x0);
    dg_set_word(ds::popup_y.at(slot), y0);
    dg_set_word(ds::popup_w.at(slot), w);
    dg_set_word(ds::popup_h.at(slot), h);
    dg_set_word(ds::popup_flag.at(slot), 1);
    // This must come before the text box is drawn, or the box itself would be saved as background.
    grab_screen(save, uint16_t(8 * x0), uint16_t(8 * y0));
  }
  if (mode == 1) {
    ui_text_box(x0, y0, x1, y1, t_off, t_seg, 1);
    present();
  }
  return uint16_t(slot);
}

// Close overlapping popups newest first, since each saved what lay beneath it, older popups
// included. When there is nothing to close, ax comes back unchanged.
uint16_t popup_close(uint16_t slot, uint16_t ax) {
  native_prologue_a("popup_close", 53);
  const uint32_t save = slot_save(slot);
  // The flag alone cannot tell an open slot from a closed one, so the saved pointer is tested too.
  if (dg_word(ds::popup_flag.at(slot)) != 1 || save == 0) return ax;
  slot_put_back(slot);
  present();
  mem_free(off_of(save), seg_of(save));
  dg_set_far(ds::popup_slots.at(slot), 0);  // the open flag stays 1
  return R.AX;
}

// Puts the background back but keeps the slot open and its bitmap allocated. It does not present,
// so the display is unchanged until something else does.
void popup_restore(uint16_t slot) {
  native_prologue_a("popup_restore", 40);
  if (dg_word(ds::popup_flag.at(slot)) != 1 || slot_save(slot) == 0) return;
  slot_put_back(slot);
}

// Prepares the window in memory and leaves it in slot 0 without showing it. An existing
// window_buffer is reused; otherwise a bitmap is allocated.
void window_create(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  native_prologue_a("window_create", 231);
  const uint16_t w = uint16_t(x1 - x0 + 1), h = uint16_t(y1 - y0 + 1);
  const uint32_t buf = dg_far(ds::window_buffer);
  uint32_t win;
  if (buf != 0) {
    const uint32_t room = host_read32(seg_of(buf), uint16_t(off_of(buf) - 8)) & ~1u;
    // A cell takes 64 bytes, one for each pixel. A window of 10 by 5 cells needs 3216 bytes, and a
    // buffer with less room halts the program instead of being overrun.
    if (uint32_t(w) * h * 64 + 16 > room)
      cpu_halt("window_create: a window of %u x %u cells does not fit the window buffer", unsigned(w), unsigned(h));
    // Rebuilds the 8-byte bitmap header for this size: width in 8-pixel columns, height in pixel
    // rows, and a far pointer to the pixels right behind it.
    host_write16(seg_of(buf), off_of(buf), w);
    host_write16(seg_of(buf), uint16_t(off_of(buf) + 2), uint16_t(8 * h));
    host_write16(seg_of(buf), uint16_t(off_of(buf) + 4), uint16_t(off_of(buf) + 8));
    host_write16(seg_of(buf), uint16_t(off_of(buf) + 6), seg_of(buf));
    win = buf;
  } else {
    win = bitmap_alloc(uint16_t(8 * w), uint16_t(8 * h));
  }
  dg_set_far(ds::popup_slots.at(0), win);

  const int16_t side = int16_t(h - 2);
  // One strip serves both the rows and the sides, so it is sized for the longer: 10 by 5 cells
  // gives 10 * 64 + 8 = 648 bytes. The comparison is signed because a one-row window makes side
  // -1.
  const uint32_t strip = mem_calloc(uint16_t((int16_t(w) > side ? int16_t(w) : side) * 64 + 8), 1);
  auto shape = [&](uint16_t cols, uint16_t rows) {
    host_write16(seg_of(strip), off_of(strip), cols);
    host_write16(seg_of(strip), uint16_t(off_of(strip) + 2), rows);
    host_write16(seg_of(strip), uint16_t(off_of(strip) + 4), uint16_t(off_of(strip) + 8));
    host_write16(seg_of(strip), uint16_t(off_of(strip) + 6), seg_of(strip));
  };
  // Reads as much as the strip's current shape says, so shape must be called first.
  auto capture = [&](uint16_t col, uint16_t row, uint16_t x, uint16_t y) {
    rtl_vga_get_bitmap_w(off_of(strip), seg_of(strip), col, row);
    bitmap_put(strip, win, x, y);
  };
  shape(w, 8);
  capture(x0, uint16_t(8 * y0), 0, 0);
  if (as_s16(y1) > as_s16(y0)) capture(x0, uint16_t(8 * y1), 0, uint16_t(8 * (y1 - y0)));
  // Side columns exist only between the top and bottom rows. Just the border is read from the
  // display; the frame's glyph 0 fills the inside.
  if (as_s16(uint16_t(y1 - y0)) > 1) {
    shape(1, uint16_t(8 * (y1 - y0 - 1)));
    capture(x0, uint16_t(8 * y0 + 8), 0, 8);
    capture(x1, uint16_t(8 * y0 + 8), uint16_t(8 * (x1 - x0)), 8);
  }
  mem_free(off_of(strip), seg_of(strip));
  // Coordinates are now relative to the window bitmap, and the frame goes on after the captures so
  // that they do not overwrite it.
  ui_frame(0, 0, uint16_t(x1 - x0), uint16_t(y1 - y0), off_of(win), seg_of(win), 1);
}

void window_show(uint16_t x0, uint16_t y0) {
  native_prologue_a("window_show", 21);
  const uint32_t win = slot_save(0);
  rtl_vga_put_bitmap_w(off_of(win), seg_of(win), x0, uint16_t(8 * y0));
  // A bitmap allocated by window_create is freed here, so it can be shown only once; the shared
  // buffer is kept for the next window.
  if (dg_far(ds::window_buffer) == 0) mem_free(off_of(win), seg_of(win));
}

void ui_message_window(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t t_off, uint16_t t_seg) {
  native_prologue_a("ui_message_window", 32);
  window_create(x0, y0, x1, y1);
  const uint32_t win = slot_save(0);
  // These are the offsets ui_text_box uses, with the window's own corner as origin. The text must
  // go in before window_show, which may free the bitmap.
  text_draw_ex_free(4, uint16_t(-4), t_off, t_seg, uint16_t(x1 - x0), 1, off_of(win), seg_of(win));
  window_show(x0, y0);
}
