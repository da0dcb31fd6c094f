// The screen primitives: rectangles, whole bitmaps and bank entries between bitmaps, and the two
// room frames. Every pixel goes through the runtime blitters, so the 4x cells follow.
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "game/res.h"
#include "rtl/blit.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

using scr::run_record;

// Copies rectangles between bitmaps whose first two words give the width in 8-pixel columns and
// the height in rows. The sized blits clip in one shared routine, which then picks the aligned or
// the shifted runtime blitter; the whole-bitmap calls take their size from the source header and
// go the same way. Tile calls find their source through the atlas pointer and draw to the atlas
// target, so both must be set before a tile or a room frame is drawn. The bitmap_put family
// bypasses the shared routine and its clipping.
uint16_t header_columns(uint32_t bmp) { return host_read16(seg_of(bmp), off_of(bmp)); }
uint16_t header_height(uint32_t bmp) { return host_read16(seg_of(bmp), uint16_t(off_of(bmp) + 2)); }

uint16_t rect_blit(bool transparent, uint32_t src, uint32_t dst, uint16_t dst_x, uint16_t dst_y, uint16_t src_x,
                   uint16_t src_y, uint16_t width, uint16_t height, uint16_t ax) {
  int16_t dx = int16_t(dst_x), dy = int16_t(dst_y), sx = int16_t(src_x), sy = int16_t(src_y);
  int16_t w = int16_t(width), h = int16_t(height);
  // Clipping is on when the first word is 1, and it cuts rows, not columns. With a window of 4 to
  // 113, a 19-row sprite at y -2 loses 6 rows: it starts at source row 6, is 13 rows high and
  // lands at y 4.
  if (dg_word(ds::clip_rect.at(0)) == 1) {
    const int16_t y0 = dg_s16(ds::clip_rect.at(2)), y1 = dg_s16(ds::clip_rect.at(4));
    // One cut only: a rectangle starting above y0 may still run past y1.
    if (dy < y0) {
      const int16_t cut = int16_t(y0 - dy);
      sy = int16_t(sy + cut);
      h = int16_t(h - cut);
      dy = y0;
    } else if (int16_t(dy + h) > y1) {
      h = int16_t(y1 - dy);
    }
    // A source start above the bitmap shortens the rectangle and moves it down by the missing
    // rows: with sy -3 the height drops by 3 and dy grows by 3.
    if (sy < 0) {
      h = int16_t(h + sy);
      dy = int16_t(dy - sy);
      sy = 0;
    }
  }
  // The result stands for register AX, so a blit with nothing left to draw hands the caller's
  // value back unchanged.
  if (w < 1 || h < 1) return ax;
  // Positions split into a column and a pixel shift: x 13 is column 1, shift 5. The low three bits
  // of the source x are dropped, so it takes effect in steps of 8.
  const uint16_t dcol = uint16_t(dx >> 3), scol = uint16_t(sx >> 3), shift = uint16_t(dx & 7);
  // Widths round up for transparent blits and down for opaque ones: 12 pixels are 2 columns or 1,
  // and an opaque blit narrower than 8 pixels comes to 0 columns.
  const uint16_t cols = uint16_t(transparent ? (w + 7) >> 3 : w >> 3);
  if (shift == 0) {
    const uint16_t rec[] = {off_of(src), seg_of(src), scol, uint16_t(sy), cols, uint16_t(h),
                            off_of(dst), seg_of(dst), dcol, uint16_t(dy)};
    run_record(transparent ? rtl_blit_transparent_aligned : rtl_blit_opaque_aligned, rec);
  } else {
    const uint16_t rec[] = {off_of(src), seg_of(src), shift, scol, uint16_t(sy), cols, uint16_t(h),
                            off_of(dst), seg_of(dst), dcol, uint16_t(dy)};
    run_record(transparent ? rtl_blit_transparent_shifted : rtl_blit_opaque_shifted, rec);
  }
  return R.AX;
}

// Whole bitmaps: the transparent ones take the column word as it is, the opaque ones its 13 bits.
uint16_t whole_transparent(uint32_t src, uint32_t dst, uint16_t x, uint16_t y) {
  return blit_transparent(src, dst, x, y, 0, 0, uint16_t(header_columns(src) * 8), header_height(src), R.AX);
}
uint16_t whole_opaque(uint32_t src, uint32_t dst, uint16_t x, uint16_t y) {
  return blit_opaque_rect(src, dst, x, y, 0, 0, uint16_t((header_columns(src) & 0x1FFF) * 8), header_height(src),
                          R.AX);
}

uint32_t screen() { return dg_far(ds::screen_bitmap); }
uint32_t atlas_target() { return dg_far(ds::atlas_target); }
// An atlas entry's header: 16-bit offset arithmetic inside the bank's segment.
uint32_t atlas_entry(uint16_t ofs) {
  const uint32_t bank = dg_far(ds::atlas_ptr);
  return (bank & 0xFFFF0000u) | uint16_t(off_of(bank) + ofs);
}
// Entries count from 1. Their eight-byte headers start at offset 2, so entry 1 is at 2 and entry
// 12 at 90.
uint16_t entry_ofs(int k) { return uint16_t(8 * k - 6); }

void frame_entry(int k, int x, int y) { tile_draw_opaque(entry_ofs(k), uint16_t(x), uint16_t(y)); }

// The target is a copy of the screen pointer as it is now. The tile calls read both words until
// they are set again, so this must run before room_frame, and once more if the screen bitmap is
// replaced.
void set_atlas(uint16_t bank_place) {
  const uint32_t bank = dg_far(bank_place), target = screen();
  dg_set_far(ds::atlas_ptr, bank);
  dg_set_far(ds::atlas_target, target);
}

// The two room frames differ in the bottom edge's row, the top and bottom step's charge and the
// side edges' spacing.
struct frame_shape {
  int bottom, edge_charge, last_side, side_step;
};
void room_frame(const frame_shape& f) {
  for (int x = 8; x <= 304; x += 8) {
    frame_entry(11, x, 0);
    frame_entry(2, x, f.bottom);
    loop_charge(f.edge_charge);
  }
  // One frame places 17 tiles on each side, from 8 to 104 by 6; the other places 26, from 8 to 108
  // by 4.
  for (int y = 8; y <= f.last_side; y += f.side_step) {
    frame_entry(4, 0, y);
    frame_entry(7, 312, y);
    loop_charge(17);
  }
  // The corners and the pieces beside them come last, so where they overlap an edge tile they stay
  // on top.
  frame_entry(10, 0, 0);
  frame_entry(12, 312, 0);
  frame_entry(1, 0, f.bottom);
  frame_entry(3, 312, f.bottom);
  frame_entry(5, 0, 4);
  frame_entry(6, 0, f.bottom - 4);
  frame_entry(8, 312, 4);
  frame_entry(9, 312, f.bottom - 4);
}

}  // namespace

uint16_t blit_transparent(uint32_t src, uint32_t dst, uint16_t dst_x, uint16_t dst_y, uint16_t src_x, uint16_t src_y,
                          uint16_t width, uint16_t height, uint16_t ax) {
  native_prologue_a("blit_transparent", 112);
  return rect_blit(true, src, dst, dst_x, dst_y, src_x, src_y, width, height, ax);
}

uint16_t blit_opaque_rect(uint32_t src, uint32_t dst, uint16_t dst_x, uint16_t dst_y, uint16_t src_x, uint16_t src_y,
                          uint16_t width, uint16_t height, uint16_t ax) {
  native_prologue_a("blit_opaque_rect", 108);
  return rect_blit(false, src, dst, dst_x, dst_y, src_x, src_y, width, height, ax);
}

// The target arrives as offset and then segment, the reverse of the order far_make takes.
void blit_opaque_to(uint32_t src, uint16_t dst_off, uint16_t dst_seg, uint16_t x, uint16_t y) {
  native_prologue_a("blit_opaque_to", 24);
  whole_opaque(src, far_make(dst_seg, dst_off), x, y);
}

uint16_t blit_opaque(uint32_t src, uint16_t x, uint16_t y) {
  native_prologue_a("blit_opaque", 24);
  return whole_opaque(src, screen(), x, y);
}

uint16_t draw_sprite(uint32_t src, uint16_t x, uint16_t y) {
  native_prologue_a("draw_sprite", 24);
  return whole_transparent(src, screen(), x, y);
}

void draw_sprite_to(uint32_t src, uint16_t dst_off, uint16_t dst_seg, uint16_t x, uint16_t y) {
  native_prologue_a("draw_sprite_to", 24);
  whole_transparent(src, far_make(dst_seg, dst_off), x, y);
}

void sprite_draw_target(uint32_t src, uint16_t x, uint16_t y) {
  native_prologue_a("sprite_draw_target", 24);
  whole_transparent(src, atlas_target(), x, y);
}

void drag_image_draw(uint32_t src) {
  native_prologue_a("drag_image_draw", 26);
  whole_transparent(src, dg_far(ds::drag_image), 0, 0);
}

uint16_t draw_atlas_tile(uint16_t ofs, uint16_t x, uint16_t y) {
  native_prologue_a("draw_atlas_tile", 31);
  return whole_transparent(atlas_entry(ofs), atlas_target(), x, y);
}

void tile_draw_opaque(uint16_t ofs, uint16_t x, uint16_t y) {
  native_prologue_a("tile_draw_opaque", 31);
  whole_opaque(atlas_entry(ofs), atlas_target(), x, y);
}

// The row comes from atlas_preset_y, so that word has to be set first. The next two calls work
// alike, with the x or the entry's offset preset instead.
void tile_draw_at_x(uint16_t ofs, uint16_t x) {
  native_prologue_a("tile_draw_at_x", 31);
  whole_transparent(atlas_entry(ofs), atlas_target(), x, dg_word(ds::atlas_preset_y));
}

void tile_draw_at_y(uint16_t ofs, uint16_t y) {
  native_prologue_a("tile_draw_at_y", 31);
  whole_transparent(atlas_entry(ofs), atlas_target(), dg_word(ds::atlas_preset_x), y);
}

void tile_draw_fixed(uint16_t x, uint16_t y) {
  native_prologue_a("tile_draw_fixed", 29);
  whole_transparent(atlas_entry(dg_word(ds::atlas_preset_ofs)), atlas_target(), x, y);
}

void bitmap_put(uint32_t src, uint32_t dst, uint16_t x, uint16_t y) {
  native_prologue_a("bitmap_put", 24);
  // No size is passed and clip_rect is not consulted here. The x is rounded down to a column, so
  // 13 lands at pixel 8.
  const uint16_t rec[] = {off_of(src), seg_of(src), off_of(dst), seg_of(dst), uint16_t(int16_t(x) >> 3), y};
  run_record(rtl_bitmap_put, rec);
}

uint16_t bitmap_put_screen(uint32_t src, uint16_t x, uint16_t y) {
  native_prologue_a("bitmap_put_screen", 24);
  bitmap_put(src, screen(), x, y);
  return R.AX;
}

void bitmap_copy(uint16_t src_off, uint16_t src_seg, uint16_t dst_off, uint16_t dst_seg) {
  native_prologue_a("bitmap_copy", 15);
  bitmap_put(far_make(src_seg, src_off), far_make(dst_seg, dst_off), 0, 0);
}

uint16_t grab_screen(uint32_t dst, uint16_t x, uint16_t y) {
  native_prologue_a("grab_screen", 24);
  // The destination's header sets the size, so dst must already be an allocated bitmap. Clipping
  // tests the destination's rows, which start at 0 here: a window from row 4 would drop the first
  // four rows, so callers turn clipping off for a full copy.
  return blit_opaque_rect(screen(), dst, 0, 0, x, y, uint16_t((header_columns(dst) & 0x1FFF) * 8),
                          header_height(dst), R.AX);
}

// Same formula as entry_ofs: 1 gives 2, 2 gives 10.
uint16_t col_to_px(uint16_t k) {
  native_prologue_a("col_to_px", 10);
  return uint16_t(8 * k - 6);
}

uint16_t figure_sprite_ofs(uint16_t f, uint16_t n) {
  native_prologue_a("figure_sprite_ofs", 20);
  const uint16_t set = dg_word(REC_FIELD(ds::figure_rec, word10).of(ds::figures.at(int16_t(f))));
  // A set holds ten entries, with n counting from 1: set 2, frame 3 is entry 23, at offset 178.
  return uint16_t(8 * (10 * set + n) - 6);
}

void room_draw_border() {
  native_prologue_a("room_draw_border", 78);
  set_atlas(ds::border_bank);
  // The frame runs from row 0 to a bottom edge at row 114, so a room's clip window would cut it.
  // Clipping stays off afterwards.
  dg_set_word(ds::clip_rect.at(0), 0);
  room_frame({114, 17, 104, 6});
}

void room_draw_border_alt() {
  native_prologue_a("room_draw_border_alt", 91);
  const uint32_t scr = screen();
  // Clears 40 columns, 320 pixels, by 120 rows. It has to come before the tiles, which it would
  // otherwise wipe out.
  rtl_bitmap_fill_w(off_of(scr), seg_of(scr), 0, 0, 40, 120, 0);
  set_atlas(ds::border_bank_alt);
  room_frame({117, 25, 108, 4});
}
