// The frame module's game frame and present: one frame of input, cursor, world and clock, and the
// copy of the composed picture to the screen. Their calls, draws and charges keep the game
// routine's order: interpreted and native runs, and every seat of a network game, rely on it.
#include <cstdint>

#include "core/clock.h"
#include "core/events.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/loop.h"
#include "host/arrow.h"
#include "rtl/blit.h"
#include "stubs/game_call.h"
#include "game/natives.h"

namespace {

constexpr int16_t NONE_DRAWN = -1, PAUSE_ROOM = -5, OFFICE = 1, FIGURE_FROZEN = 69;
constexpr uint16_t QUADDLE_MODE = 2, VIEW_ONLY = 1, VIEW_LEFT_WHOLE = 9999;
constexpr int16_t ARROW_CELLS = 3, ARROW_ROWS = 11, ROOM_BOTTOM = 120;

int16_t abs16(int v) { return int16_t(v < 0 ? -v : v); }
int16_t pos(int v) { return int16_t(v > 0 ? v : 0); }

// The runtime's aligned opaque copy (in cells and rows), its record built below SP as the game does.
void blit_aligned(uint32_t src, int scol, int sy, int cols, int h, uint32_t dst, int dcol, int dy) {
  const uint16_t rec[] = {off_of(src), seg_of(src), uint16_t(scol), uint16_t(sy), uint16_t(cols),
                          uint16_t(h),  off_of(dst), seg_of(dst),   uint16_t(dcol), uint16_t(dy)};
  R.SP = uint16_t(R.SP - sizeof rec);
  for (int k = 0; k < 10; ++k) host_write16(R.SS, uint16_t(R.SP + 2 * k), rec[k]);
  rtl_blit_opaque_aligned(far_make(R.SS, R.SP));
  R.SP = uint16_t(R.SP + sizeof rec);
}
void vga_put_rect(uint32_t src, int col, int y, int cols, int h) {
  const uint16_t rec[] = {off_of(src), seg_of(src), uint16_t(col), uint16_t(y), uint16_t(cols), uint16_t(h),
                          uint16_t(col), uint16_t(y)};
  R.SP = uint16_t(R.SP - sizeof rec);
  for (int k = 0; k < 8; ++k) host_write16(R.SS, uint16_t(R.SP + 2 * k), rec[k]);
  rtl_vga_put_rect(far_make(R.SS, R.SP));
  R.SP = uint16_t(R.SP + sizeof rec);
}

void blit_opaque(uint32_t src, uint32_t dst, int dx, int dy, int sx, int sy, int w, int h) {
  frame_blit_opaque(src, dst, dx, dy, sx, sy, w, h);
}
void blit_transparent(uint32_t src, uint32_t dst, int dx, int dy, int w, int h) {
  call_routine(rt::blit_transparent, off_of(src), seg_of(src), off_of(dst), seg_of(dst), uint16_t(dx), uint16_t(dy), 0, 0,
       uint16_t(w), uint16_t(h));
}
void bitmap_copy_to(uint32_t src, uint32_t dst) { call_routine(rt::bitmap_copy, off_of(src), seg_of(src), off_of(dst), seg_of(dst)); }

// The rectangle two places of a cells x rows block share: its size and where it lies in the new
// and in the old buffer (x in pixels, a multiple of 8).
struct overlap {
  int cols, rows, new_x, new_y, old_x, old_y;
};
overlap overlap_of(int nc, int ny, int oc, int oy, int cols, int rows) {
  return {cols - abs16(nc - oc), rows - abs16(ny - oy), 8 * pos(oc - nc), pos(oy - ny), 8 * pos(nc - oc), pos(ny - oy)};
}
// The old buffer's clean background inside the overlap goes into the new buffer, so that the new
// buffer holds clean background.
void overlap_in(const overlap& o, uint32_t buf_new, uint32_t buf_old) {
  blit_opaque(buf_old, buf_new, o.new_x, o.new_y, o.old_x, o.old_y, 8 * o.cols, o.rows);
}
// The drawn new place back into the old buffer, so that restoring the old place keeps it.
void overlap_out(const overlap& o, uint32_t buf_new, uint32_t buf_old) {
  blit_aligned(buf_new, o.new_x / 8, o.new_y, o.cols, o.rows, buf_old, o.old_x / 8, o.old_y);
}

// The arrow from its drawn place to the cursor's.
void move_arrow() {
  const int16_t cx = dg_s16(ds::cursor_x), cy = dg_s16(ds::cursor_y);
  const int16_t nc = int16_t(cx >> 3), oc = int16_t(dg_s16(ds::cursor_drawn_x) >> 3), oy = dg_s16(ds::cursor_drawn_y);
  const uint32_t buf_new = dg_far(ds::cursor_buf_new), buf_old = dg_far(ds::cursor_buf_old),
                 buf_work = dg_far(ds::cursor_buf_work);
  const uint32_t sprite = dg_far(ds::cursor_sprites.at(dg_word(ds::cursor_mode)));
  rtl_vga_get_bitmap_w(off_of(buf_new), seg_of(buf_new), uint16_t(nc), uint16_t(cy));
  if (nc < oc + ARROW_CELLS && oc < nc + ARROW_CELLS && cy < oy + ARROW_ROWS && oy < cy + ARROW_ROWS) {
    const overlap o = overlap_of(nc, cy, oc, oy, ARROW_CELLS, ARROW_ROWS);
    overlap_in(o, buf_new, buf_old);
    bitmap_copy_to(buf_new, buf_work);
    arrow_cover(seg_of(buf_new), off_of(buf_new), 0);
    call_routine(rt::draw_sprite_to, off_of(sprite), seg_of(sprite), off_of(buf_new), seg_of(buf_new), uint16_t(cx & 7), 0);
    arrow_uncover();
    overlap_out(o, buf_new, buf_old);
  } else {
    bitmap_copy_to(buf_new, buf_work);
    arrow_cover(seg_of(buf_new), off_of(buf_new), 0);
    blit_transparent(sprite, buf_new, cx & 7, 0, 16, 10);
    arrow_uncover();
  }
  rtl_vga_put_bitmap_w(off_of(buf_old), seg_of(buf_old), uint16_t(oc), uint16_t(oy));
  rtl_vga_put_bitmap_w(off_of(buf_new), seg_of(buf_new), uint16_t(nc), uint16_t(cy));
  bitmap_copy_to(buf_work, buf_old);
  dg_set_word(ds::cursor_drawn_x, cx);
  dg_set_word(ds::cursor_drawn_y, cy);
}

// The dragged item from its drawn place to the cursor's, kept inside the room area.
void move_drag() {
  const int16_t w = dg_s16(ds::drag_size.at(0)), h = dg_s16(ds::drag_size.at(1));
  int16_t x = int16_t(dg_s16(ds::cursor_x) - dg_s16(ds::drag_grab.at(0)));
  int16_t y = int16_t(dg_s16(ds::cursor_y) - dg_s16(ds::drag_grab.at(1)));
  if (x < 0)
    x = 0;
  else if (x + w >= 320)
    x = int16_t(319 - w);
  if (y < 0)
    y = 0;
  else if (y + h >= ROOM_BOTTOM + 1)
    y = int16_t(ROOM_BOTTOM - h);
  dg_set_word(ds::drag_pos_x, x);
  dg_set_word(ds::drag_pos_y, y);
  const int16_t ox = dg_s16(ds::cursor_drawn_x), oy = dg_s16(ds::cursor_drawn_y);
  if (x == ox && y == oy) return;
  const uint32_t buf_new = dg_far(ds::cursor_buf_new), buf_old = dg_far(ds::cursor_buf_old),
                 buf_work = dg_far(ds::cursor_buf_work), image = dg_far(ds::drag_image);
  const int16_t nc = int16_t(x >> 3), oc = int16_t(ox >> 3), cw = int16_t((w + 15) >> 3);
  rtl_vga_get_bitmap_w(off_of(buf_new), seg_of(buf_new), uint16_t(nc), uint16_t(y));
  const bool over = nc < oc + cw && oc < nc + cw && ox != NONE_DRAWN && y < oy + h && oy < y + h;
  const overlap o = overlap_of(nc, y, oc, oy, ((w + 7) >> 3) + 1, h);
  if (over) overlap_in(o, buf_new, buf_old);
  blit_opaque(buf_new, buf_work, 0, 0, 0, 0, w + 8, h);
  drag_cover(seg_of(buf_new), off_of(buf_new));
  blit_transparent(image, buf_new, x & 7, 0, w, h);
  drag_uncover();
  if (over) overlap_out(o, buf_new, buf_old);
  if (ox != NONE_DRAWN) rtl_vga_put_bitmap_w(off_of(buf_old), seg_of(buf_old), uint16_t(oc), uint16_t(oy));
  rtl_vga_put_bitmap_w(off_of(buf_new), seg_of(buf_new), uint16_t(nc), uint16_t(y));
  blit_opaque(buf_work, buf_old, 0, 0, 0, 0, w + 8, h);
  dg_set_word(ds::cursor_drawn_x, x);
  dg_set_word(ds::cursor_drawn_y, y);
}

// One axis of the cursor: a dragged item follows at once, the arrow eases; then the bounds.
void cursor_axis(int axis, uint16_t pos_at, bool dragging) {
  const uint16_t motion = ds::mouse_motion.at(axis);
  if (dragging) {
    dg_set_word(pos_at, dg_s16(pos_at) + dg_s16(motion));
    dg_set_word(motion, 0);
  } else {
    call_routine(rt::mouse_ease_step, motion, DGROUP_SEG, pos_at, DGROUP_SEG);
  }
  const int16_t lo = dg_s16(ds::mouse_bounds.at(axis)), hi = dg_s16(ds::mouse_bounds.at(axis + 2));
  if (dg_s16(pos_at) > hi) dg_set_word(pos_at, hi);
  if (dg_s16(pos_at) < lo) dg_set_word(pos_at, lo);
}

void cursor_loop() {
  if (dg_s16(REC_FIELD(ds::figure_rec, state).of(ds::figures.at(dg_word(ds::own_figure)))) == FIGURE_FROZEN)
    return;
  for (;;) {
    loop_charge(584);
    if (dg_word(ds::mouse_motion.at(0)) == 0 && dg_word(ds::mouse_motion.at(1)) == 0 &&
        dg_s16(ds::cursor_drawn_x) != NONE_DRAWN)
      return;
    const bool dragging = dg_far(ds::drag_image) != 0;
    cursor_axis(0, ds::cursor_x, dragging);
    cursor_axis(1, ds::cursor_y, dragging);
    if (dg_word(ds::cursor_show_count) == 1) {
      move_arrow();
    } else if (dg_word(ds::cursor_mode) == 2) {
      move_drag();
    } else if (dg_s16(ds::cursor_drawn_x) == NONE_DRAWN) {
      // Nothing can be drawn, so nothing would ever end the loop.
      return;
    }
  }
}

// The falling-blocks game on the office computer, one throttled step.
void quaddle_frame() {
  if (dg_s16(ds::quaddle_state) <= 41) dg_set_word(ds::quaddle_state, dg_s16(ds::quaddle_state) + 1);
  dg_set_word(ds::quaddle_frames, dg_s16(ds::quaddle_frames) + 1);
  if (dg_s16(ds::quaddle_interval) <= dg_s16(ds::quaddle_frames)) {
    dg_set_word(ds::quaddle_frames, 0);
    call_routine(rt::quaddle_step, 1);
  } else if (const uint16_t cmd = dg_word(ds::quaddle_cmd); cmd != 0) {
    call_routine(rt::quaddle_step, cmd == 5 ? 1 : 0);
  }
  call_routine_ax(0, rt::tetris_draw, 2);
  call_routine(rt::present_frame);
}

void npc_event() {
  if (dg_word(ds::npc_event_kind) != 0 && world_now()) call_routine(rt::npc_event_update);
}

// The room id of the door the own figure stands at, 0 while it walks.
uint16_t door_reached() {
  const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
  if (dg_word(REC_FIELD(ds::figure_rec, walking).of(fig)) != 0) return 0;
  const int16_t floor = dg_s16(REC_FIELD(ds::figure_rec, floor).of(fig));
  const int16_t door = dg_s16(REC_FIELD(ds::figure_rec, target_door).of(fig));
  return dg_byte(uint16_t(ds::floors.at(0) + 122 * floor + REC_FIELD(ds::floor_rec, room) + door));
}

// The world's part of the frame, throttled to one update per 50 / anim_rate ticks.
uint16_t world_frame(int16_t room) {
  if (dg_word(ds::day_end_active) == 0 && world_now()) call_routine(rt::ai_tick);
  const uint16_t t = uint16_t(call_routine(rt::timer_read));
  const uint16_t limit = uint16_t(dg_word(ds::frame_stamp) + native_div<int16_t>(50, dg_s16(ds::anim_rate)));
  const bool due = t >= limit;
  if (room != 0) {
    if (due) {
      dg_set_word(ds::frame_stamp, uint16_t(call_routine(rt::timer_read)));
      npc_event();
      call_routine(rt::bld_update_frame);
      call_routine_ax(0, rt::room_anim_update, 1);
      call_routine(rt::tvfam_tick);
      if (room == OFFICE && dg_word(ds::room_mode) == QUADDLE_MODE && dg_word(ds::room_change_word) == 0)
        quaddle_frame();
    }
    call_routine(rt::tooltip_update);
    return 0;
  }
  if (!due) return 0;
  dg_set_word(ds::frame_stamp, uint16_t(call_routine(rt::timer_read)));
  npc_event();
  dg_set_word(ds::present_view_only, 0);
  call_routine(rt::bld_update_frame);
  if (dg_word(ds::present_view_only) != VIEW_LEFT_WHOLE) dg_set_word(ds::present_view_only, VIEW_ONLY);
  call_routine(rt::present_frame);
  dg_set_word(ds::present_view_only, 0);
  call_routine(rt::tvfam_tick);
  return door_reached();
}

}  // namespace

void frame_blit_opaque(uint32_t src, uint32_t dst, int dx, int dy, int sx, int sy, int w, int h) {
  call_routine(rt::blit_opaque_rect, off_of(src), seg_of(src), off_of(dst), seg_of(dst), uint16_t(dx), uint16_t(dy), uint16_t(sx),
       uint16_t(sy), uint16_t(w), uint16_t(h));
}

uint16_t game_frame() {
  native_prologue_a("game_frame", 191);
  if (seat_cur > 0) seat_requests_run();
  dg_set_word(ds::frame_click, uint16_t(call_routine(rt::input_poll)));
  dg_set_word(ds::mouse_buttons, 0);
  arrow_refresh();
  drag_refresh();
  cursor_loop();
  const int16_t room = dg_s16(ds::current_room);
  const uint16_t result = room == PAUSE_ROOM ? 0 : world_frame(room);
  const bool paused = dg_s16(ds::current_room) == PAUSE_ROOM;
  if (dg_word(ds::day_end_active) == 0 && !paused && dg_word(ds::bld_entering) == 0 &&
      dg_word(ds::clock_paused) == 0) {
    if (world_now())
      call_routine_ax(0, rt::game_time_tick, 0);
    else
      seat_status_tick();
  }
  if (seats_humans && seat_cur == 0) seat_paused[0] = paused ? 1 : 0;
  seat_yield();
  return result;
}

uint16_t present_frame() {
  native_prologue_a("present_frame", 146);
  rtl_wait_retrace();
  const int16_t room = dg_s16(ds::current_room);
  const bool hide = room != 0 && !(room == OFFICE && dg_word(ds::room_mode) == QUADDLE_MODE);
  const int16_t cx = dg_s16(ds::cursor_x), cy = dg_s16(ds::cursor_y);
  const auto arrow_in_picture = [&] { return cy <= ROOM_BOTTOM - 1 && dg_word(ds::cursor_show_count) == 1; };
  const uint32_t screen = dg_far(ds::screen_bitmap);
  if (hide) {
    call_routine(rt::cursor_hide);
  } else if (arrow_in_picture()) {
    call_routine(rt::clip_reset);
    blit_opaque(screen, dg_far(ds::cursor_buf_work), 0, 0, cx & ~7, cy, 24, ARROW_ROWS);
    arrow_cover(seg_of(screen), off_of(screen), cy);
    const uint32_t sprite = dg_far(ds::cursor_sprites.at(dg_word(ds::cursor_mode)));
    call_routine(rt::draw_sprite, off_of(sprite), seg_of(sprite), uint16_t(cx), uint16_t(cy));
    arrow_uncover();
    dg_set_word(ds::clip_rect.at(0), 0);
  }
  if (dg_word(ds::present_view_only) == VIEW_ONLY) {
    // The building band only; of it only the view unless the camera moved or all is asked for.
    const bool whole = dg_word(ds::bld_camera) != dg_word(ds::bld_camera_shown) || dg_word(ds::bld_full_redraw) == 1;
    vga_put_rect(screen, whole ? 0 : 7, 4, whole ? 40 : 26, 109);
  } else {
    rtl_vga_put_bitmap_w(off_of(screen), seg_of(screen), 0, 0);
  }
  if (hide) {
    call_routine_ax(0, rt::cursor_show);
  } else if (arrow_in_picture()) {
    call_routine(rt::clip_reset);
    const uint32_t work = dg_far(ds::cursor_buf_work), old = dg_far(ds::cursor_buf_old);
    call_routine(rt::bitmap_put_screen, off_of(work), seg_of(work), uint16_t(cx & 0xFFF8), uint16_t(cy));
    dg_set_word(ds::clip_rect.at(0), 0);
    blit_opaque(screen, old, 0, 0, cx & ~7, cy, 24, cy >= 110 ? ROOM_BOTTOM - cy : ARROW_ROWS);
    bitmap_copy_to(old, dg_far(ds::cursor_buf_new));
  }
  const uint16_t camera = dg_word(ds::bld_camera);
  dg_set_word(ds::bld_camera_shown, camera);
  return camera;
}
