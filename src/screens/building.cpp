// The building view: a 208 x 150 picture of five floors kept up to date band by band, the visible
// 109 rows copied to the room area, the side scenery, the elevator of each floor and the doors.
// The view is not redrawn each frame: a one-floor camera move scrolls four bands and draws one.
#include "screens/building.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/res.h"
#include "game/strings.h"
#include "screens/screens.h"
#include "stubs/game_call.h"
#include "screens/natives.h"

namespace {


// Five bands of 30 rows make the 150 rows of the view. The 41 rows beyond the visible 109 let the
// camera move within a band without any floor being redrawn.
constexpr int kBand = 30, kViewWidth = 208, kViewHeight = 150, kViewRows = 109, kTopFloor = 13;
constexpr int kRoomX = 56, kRoomY = 4;
constexpr int kRiding = 3;  // figure state: in the elevator cabin


uint32_t view() { return dg_far(ds::bld_view_bitmap); }
uint32_t screen() { return dg_far(ds::screen_bitmap); }
uint32_t pic(uint16_t bank, int k) { return scr::bank_entry(dg_far(bank), k); }

void put(uint32_t src, int x, int y) { bitmap_put(src, view(), uint16_t(x), uint16_t(y)); }
void sprite(uint32_t src, int x, int y) { draw_sprite_to(src, off_of(view()), seg_of(view()), uint16_t(x), uint16_t(y)); }
void opaque(uint32_t src, int x, int y) { blit_opaque_to(src, off_of(view()), seg_of(view()), uint16_t(x), uint16_t(y)); }
// A part of a picture: w x h from its row sy, to (x, y) of dst.
void part(bool transparent, uint32_t src, uint32_t dst, int x, int y, int sy, int w, int h) {
  (transparent ? blit_transparent : blit_opaque_rect)(src, dst, uint16_t(x), uint16_t(y), 0, uint16_t(sy), uint16_t(w),
                                                       uint16_t(h), R.AX);
}

// In clip_rect, word 0 switches clipping on, words 1 and 3 hold the left and right edge, words 2
// and 4 the top and bottom row.
void clip_rows(int y0, int y1) {
  dg_set_word(ds::clip_rect.at(2), y0);
  dg_set_word(ds::clip_rect.at(4), y1);
}
void clip_on(bool on) { dg_set_word(ds::clip_rect.at(0), on ? 1 : 0); }

int16_t clock_hour() { return int16_t(scr::call(rt::clock_hour)); }
bool in_building() { return dg_word(ds::current_room) == 0; }
void poll() {
  if (in_building()) mouse_poll();
}

// The slot is added as a plain byte offset, so it suits fields that are arrays of bytes, one per
// door. Slot 0 addresses the field itself.
template <uint16_t W>
ds::field_w<W> floor_field(int floor, ds::field_w<W> field, int slot) {
  return {uint16_t(ds::floors.at(floor) + field.off + slot)};
}
int door_x(int floor, int slot) { return dg_byte(floor_field(floor, REC_FIELD(ds::floor_rec, door_x), slot)); }
int door_kind(int floor, int slot) { return dg_byte(floor_field(floor, REC_FIELD(ds::floor_rec, door_kind), slot)); }
template <uint16_t W>
ds::field_w<W> figure_field(int f, ds::field_w<W> field) { return {uint16_t(ds::figures.at(f) + field.off)}; }

// Sky tiles over the bands above the top floor, and the roof.
void draw_sky(int top, int y1) {
  // Row 30 * top - 390 is where the band of floor 13 begins, so the sky ends there or at the clip
  // bottom. With top = 15 and a full redraw it fills rows 0 to 59.
  const int n = std::min(kBand * top - 390, y1);
  const uint32_t tile = pic(ds::building_bank, clock_hour() > 3 ? 9 : 1);
  for (int x = 0; x <= 200; x += 8) {
    loop_charge(52);
    for (int y = 0; y < n; y += 8) {
      loop_charge(47);
      // The last tile is cut to the rows that are left: with y1 = 30 the tile at y = 24 gets 6
      // rows.
      if (y1 < y + 7)
        part(false, tile, view(), x, y, 0, 8, y1 - y);
      else
        put(tile, x, y);
    }
  }
  sprite(pic(ds::roof_bank, 1), 0, kBand * top - 427);
}

// The doors of a floor fill its slots from 0 without gaps, because the first slot of kind 0 ends
// the loop. b is the view row where the floor's band starts.
void draw_doors(int u, int b) {
  for (int k = 0; k < 10; ++k) {
    loop_charge(186);
    const int kind = door_kind(u, k);
    if (kind == 0) break;
    const uint16_t row = ds::door_kind_table.at(kind);
    int entry = dg_byte(row), w = dg_byte(uint16_t(row + 1)), h = dg_byte(uint16_t(row + 2)), dy = 0;
    uint32_t picture;
    // Kind 12 comes from the sign bank. Before hour 4 its size is set here and it hangs 3 rows
    // down; from hour 4 the size of the table row applies.
    if (kind == 12) {
      if (clock_hour() < 4) {
        picture = pic(ds::sign_bank, 6), w = 8, h = 4, dy = 3;
      } else {
        picture = pic(ds::sign_bank, 7);
      }
    } else {
      // Kinds 1 to 3 have the picture for a door marked open right after the table's own entry.
      if (kind <= 3 && dg_byte(floor_field(u, REC_FIELD(ds::floor_rec, open), k)) != 0) ++entry;
      picture = pic(ds::door_bank, entry);
    }
    const int yoff = dg_byte(floor_field(u, REC_FIELD(ds::floor_rec, door_y), k));
    const int x = door_x(u, k);
    // With no vertical offset the door stands on the floor: 28 - h puts its foot at the same row
    // whatever its height, so a picture of 24 rows starts at b + 4. A nonzero offset counts from
    // the top of the band instead.
    part(true, picture, view(), x - kRoomX, b + (dy != 0 || yoff != 0 ? dy + yoff : 28 - h), 0, w, h);
    const int owner = dg_byte(floor_field(u, REC_FIELD(ds::floor_rec, owner), k));
    if (owner != 0 &&
        dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(owner))) == 0)
      sprite(pic(ds::sign_bank, owner), x - 38, b + 4);
    if (dg_byte(floor_field(u, REC_FIELD(ds::floor_rec, room), k)) == 5) sprite(pic(ds::sign_bank, 4), x - 60, b + 4);
  }
}

void draw_floor(int u, int top) {
  // The top floor has the first band, so with top = 8 floor 5 starts at row 90.
  const int b = kBand * (top - u);
  const uint32_t line = pic(ds::building_bank, 8);
  for (int x = 16; x <= 184; x += 8) {
    loop_charge(14);
    put(line, x, b + 27);
  }
  const int w = dg_word(REC_FIELD(ds::floor_rec, wall_style).of(ds::floors.at(u)));
  // Wall styles count from 1 and take two pictures each: style 2 uses 3 for the wall and 4 for the
  // trim.
  const uint32_t wall = pic(ds::building_bank, 2 * w - 1), trim = pic(ds::building_bank, 2 * w);
  for (int x = 16; x <= 184; x += 8) {
    loop_charge(45);
    // Three tiles cover rows b + 3 to b + 26, down to the line at b + 27. The trim is drawn after
    // them because its five rows overlap the first two rows of the wall.
    for (int y = b + 3; y <= b + 19; y += 8) {
      loop_charge(23);
      put(wall, x, y);
      if (x == 16) put(trim, x, y);
    }
    part(false, trim, view(), x, b, 0, 8, 5);
  }
  draw_doors(u, b);
  sprite(pic(ds::ground_bank, 5), 2, b + 8);
  const uint16_t number[1] = {uint16_t(u)};
  const uint32_t text = str_format_words(far_make(DGROUP_SEG, ds::floor_number_tpl), number, 1);
  text_draw_center_ex(8, uint16_t(b + 2), off_of(text), seg_of(text), 0, 0, off_of(view()), seg_of(view()), 0xFFFF);
  mem_free(off_of(text), seg_of(text));
  bld_draw_elevator(uint16_t(u));
}

// Day and night pictures follow the clock: night from 21:00 (hour 4), day again from 17:00.
void switch_light() {
  // Light 1 is day and 2 is night. The value must be one of these two, since 3 - light is what
  // turns one into the other.
  const int light = dg_s16(ds::bld_light);
  bool change = clock_hour() <= 3 && light != 1;
  if (!change) change = clock_hour() >= 4 && light != 2;
  if (change) {
    // The old scenery bank is freed before the other one is loaded. Setting bld_redraw then makes
    // bld_render_floors draw all five floors in the new light, and bld_draw_side_scenery clears
    // the flag later in the frame.
    if (dg_far(ds::side_scenery_bank) != 0) mem_free_ptr(dg_host(ds::side_scenery_bank));
    dg_set_far(ds::side_scenery_bank, res_cache_unpack(light != 2 ? 1 : 0, 0));
    dg_set_word(ds::bld_light, 3 - light);
    dg_set_word(ds::bld_redraw, 1);
    dg_set_word(ds::present_mode, 9999);
    building_draw_sides(uint16_t(3 - light));
  } else if (dg_word(ds::bld_redraw) == 1) {
    building_draw_sides(uint16_t(light));
  }
}

// The seat that runs the world moves the elevator and figures; the others replay what it recorded.
void world_or_seat(void (*world)(), void (*seat)()) {
  if (world_now())
    world();
  else
    seat();
}

}  // namespace

// The camera is a height in rows that puts the figure's floor near the middle of the view: floor 5
// gives 90, which shows floors 4 to 8 as the candidates and floor 5 at rows 49 to 78 of the
// visible 109.
void bld_camera_follow() {
  const int f = dg_s16(ds::own_figure);
  const int floor = dg_s16(figure_field(f, REC_FIELD(ds::figure_rec, floor)));
  int16_t camera = int16_t(kBand * floor - 60);
  if (dg_s16(figure_field(f, REC_FIELD(ds::figure_rec, state))) == kRiding) {
    const int16_t h = int16_t(kBand * floor - dg_s16(ds::elevator_subfloor));
    dg_set_word(ds::camera_scratch, h);
    // While riding, the cabin's height is taken if it is a multiple of the speed; otherwise the
    // floor's own position stands. On floor 5 with subfloor 10 and speed 5, h is 140 and the
    // camera 80.
    if (h != int16_t(kBand * floor) && native_mod<int16_t>(h, dg_s16(ds::elevator_speed)) == 0) camera = int16_t(h - 60);
  }
  if (camera < 0) camera = 0;
  // The limit of 321 keeps the top band at 15 or lower, two bands above the last real floor.
  if (camera >= 322) camera = 321;
  dg_set_word(ds::bld_camera, camera);
}

void bld_render_floors(uint16_t camera_word) {
  native_prologue_a("bld_render_floors", 177);
  switch_light();
  const int top = native_div<int16_t>(int16_t(camera_word), kBand) + 5;
  // Without a new top floor or a redraw request the bands in the view are still valid, and just
  // the elevators at the end are drawn.
  if (top != dg_s16(ds::bld_last_top) || dg_word(ds::bld_redraw) == 1) {
    dg_set_word(ds::bld_drawing_floors, 1);
    // This must be set before any floor is drawn, because bld_draw_elevator works out its band
    // from it.
    dg_set_word(ds::bld_top_floor, top);
    dg_set_word(ds::clip_rect.at(1), 0);
    dg_set_word(ds::clip_rect.at(3), kViewWidth);
    const bool redraw = dg_word(ds::bld_redraw) != 0;
    const int last = dg_s16(ds::bld_last_top);
    int first_floor = top - 4, last_floor = top;
    if (!redraw && last == top + 1) {  // down one floor: the bands move up
      clip_on(false);
      // Source and target are the same bitmap, so the copy runs from the top band down; the other
      // way would overwrite bands not yet moved. The last band is then free for floor top - 4.
      for (int s = 30; s <= 120; s += 30) {
        loop_charge(21);
        part(false, view(), view(), 0, s - kBand, s, kViewWidth, kBand);
      }
      clip_rows(120, kViewHeight);
      last_floor = top - 4;
    } else if (!redraw && last == top - 1) {  // up one floor: the bands move down
      clip_on(false);
      // Moving down needs the reverse order, from band 90 up to band 0, for the same reason. Band
      // 0 is then free for the new top floor.
      for (int s = 90; s >= 0; s -= 30) {
        loop_charge(21);
        part(false, view(), view(), 0, s + kBand, s, kViewWidth, kBand);
      }
      clip_rows(0, kBand);
      first_floor = top;
    } else {
      clip_rows(0, kViewHeight);
    }
    clip_on(true);
    dg_set_word(ds::bld_last_top, top);
    if (last_floor > kTopFloor) draw_sky(top, dg_s16(ds::clip_rect.at(4)));
    const uint32_t edge = pic(ds::building_bank, 7);
    // The edge pieces are counted up from the ground, not from the view, so their 13-row pattern
    // still meets after a scroll. Thirty of them cover 390 rows, the height of 13 floors.
    for (int j = 1; j <= 30; ++j) {
      loop_charge(44);
      const int y = kBand * top - 13 * j;
      if (y >= -12 && y <= kViewHeight) opaque(edge, 0, y), opaque(edge, 192, y);
    }
    for (int u = first_floor; u <= last_floor; ++u) {
      loop_charge(353);
      if (u <= kTopFloor) draw_floor(u, top);
    }
    dg_set_word(ds::bld_drawing_floors, 0);
  }
  // A scroll leaves the clip at one band, so it is widened again. The elevators are drawn in every
  // call because the cabin moves while the floors stay the same.
  clip_rows(0, kViewHeight);
  for (int u = top - 4; u <= top; ++u) {
    loop_charge(10);
    if (u <= kTopFloor) bld_draw_elevator(uint16_t(u));
  }
}

// Draws the part of the cabin that is visible on this floor, so a cabin between two floors is
// shown by two calls. A floor outside the five bands is skipped.
void bld_draw_elevator(uint16_t floor_word) {
  native_prologue_a("bld_draw_elevator", 239);
  const int u = int16_t(floor_word), top = dg_s16(ds::bld_top_floor);
  if (u > top || u < top - 4) return;
  const int b = kBand * (top - u), f = dg_s16(ds::elevator_floor), s = dg_s16(ds::elevator_subfloor);
  const int mark_y = (b + 2) & ~1;
  sprite(pic(ds::ground_bank, 15), 97, mark_y);
  // The mark moves one pixel to the right for each floor of the cabin, so floor 7 puts it at x =
  // 103.
  sprite(pic(ds::ground_bank, 16), 96 + f, mark_y);
  int o = 0, m = 0, n = 0;  // the cabin's top row in the shaft window, first source row, rows
  // The shaft window is rows b + 7 to b + 26. A positive subfloor lowers the cabin: with s = 5 its
  // first 15 rows start at b + 12, and from s = 20 none are left. A negative one lifts it and cuts
  // its upper rows.
  if (u == f && s > 0) {
    o = b + 7 + s, n = 20 - s;
  } else if (u == f && s >= -20) {
    o = b + 7, m = -s, n = 20 + s;
  } else if (u == f + 1 && s < 0) {
    o = b + s + 37, n = -10 - s;
  } else if (u == f - 1 && s >= 11) {
    o = b + 7, m = 30 - s, n = s - 10;
  }
  const bool cabin = n >= 1;
  if (cabin) {
    sprite(pic(ds::door_bank, 15), 93, b + 4);
    part(false, pic(ds::building_bank, 10), view(), 96, o, m, 16, n);
    // Riders are cut with the same source row as the cabin, so they slide with it. Counting down
    // leaves figure 0 in front.
    for (int i = 5; i >= 0; --i) {
      loop_charge(39);
      if (dg_s16(figure_field(i, REC_FIELD(ds::figure_rec, state))) != kRiding) continue;
      const uint32_t frame = far_plus(dg_far(ds::figure_sprites), figure_sprite_ofs(uint16_t(i), 7));
      part(true, frame, view(), 97, o + 1, m, 16, n - 1);
    }
  } else {
    sprite(pic(ds::door_bank, 30), 93, b + 4);
  }
  // On the cabin's floor, stage 2 leaves the cabin uncovered and stage 1 puts two separate
  // pictures over it. In other cases a visible cabin gets the single picture 18.
  const int stage = dg_s16(ds::elevator_stops);
  if (u == f && stage == 2) return;
  if (u == f && stage == 1) {
    sprite(pic(ds::door_bank, 17), 96, b + 7);
    sprite(pic(ds::ground_bank, 4), 106, b + 7);
  } else if (cabin) {
    sprite(pic(ds::door_bank, 18), 96, b + 7);
  }
}

void bld_blit_view() {
  native_prologue_a("bld_blit_view", 24);
  // The source row lies between 12 and 41, so the 109 rows stay inside the view: top 8 with camera
  // 90 gives 41, camera 119 gives 12. This holds while bld_top_floor belongs to the current
  // camera, so bld_render_floors has to run first.
  const int row = kBand * dg_s16(ds::bld_top_floor) - dg_s16(ds::bld_camera) - kViewRows;
  part(false, view(), screen(), kRoomX, kRoomY, row, kViewWidth, kViewRows);
}

void bld_draw_side_scenery() {
  native_prologue_a("bld_draw_side_scenery", 144);
  const int camera = dg_s16(ds::bld_camera);
  if (camera != dg_s16(ds::bld_scenery_camera) || dg_word(ds::bld_start_overlay) == 1 || dg_word(ds::bld_redraw) != 0) {
    // This ends the redraw request, so bld_render_floors must already have read it in this frame.
    dg_set_word(ds::bld_redraw, 0);
    // The scenery sinks more slowly than the building: with speed 5, camera 100 moves it down 20
    // rows. Its height shrinks by the same amount, which keeps the lower edge at row 113.
    const int d = native_div<int16_t>(int16_t(camera), dg_s16(ds::elevator_speed));
    part(false, pic(ds::side_scenery_bank, 2), screen(), 0, d + kRoomY, 0, 56, kViewRows - d);
    part(false, pic(ds::side_scenery_bank, 1), screen(), 264, d + kRoomY, 0, 56, kViewRows - d);
    // In these three pieces the camera cancels out of y plus height, 91 + 22, 102 + 11 and 80 +
    // 33, so they too end at row 113 and vanish as the camera rises.
    if (camera <= 22) part(true, pic(ds::ground_bank, 2), screen(), 264, camera + 91, 0, 56, 22 - camera);
    if (camera <= 11) part(true, pic(ds::ground_bank, 3), screen(), 4, camera + 102, 0, 56, 11 - camera);
    if (camera <= 33) part(true, pic(ds::door_bank, 27), screen(), 29, camera + 80, 0, 32, 33 - camera);
  }
  dg_set_word(ds::bld_scenery_camera, camera);
}

void building_draw_sides(uint16_t light) {
  native_prologue_a("building_draw_sides", 24);
  clip_reset();
  const bool day = light == 1;
  const uint32_t left = pic(ds::sign_bank, day ? 13 : 15), right = pic(ds::sign_bank, day ? 12 : 14),
                 wall = pic(ds::sign_bank, day ? 10 : 11);
  // The pieces are repeated on each row from 4 to 112. The wall columns fill x 8 to 55 and 264 to
  // 311, up to the edges of the 208-pixel view.
  for (int y = kRoomY; y <= 112; ++y) {
    loop_charge(75);
    draw_sprite(left, 0, uint16_t(y));
    draw_sprite(right, 312, uint16_t(y));
    for (int x = 8; x <= 48; x += 8) {
      loop_charge(18);
      draw_sprite(wall, uint16_t(x), uint16_t(y));
    }
    for (int x = 264; x <= 304; x += 8) {
      loop_charge(18);
      draw_sprite(wall, uint16_t(x), uint16_t(y));
    }
  }
}

void door_draw(uint16_t floor_word, uint16_t slot, uint16_t type) {
  native_prologue_a("door_draw", 135);
  // The request comes before the room test, so it is made even while another room is shown.
  seat_req_door(int16_t(floor_word), int16_t(slot), int16_t(type));
  if (!in_building()) return;
  dg_set_word(ds::clip_rect.at(0), 1), dg_set_word(ds::clip_rect.at(1), 0), dg_set_word(ds::clip_rect.at(3), kViewWidth);
  clip_rows(0, kViewHeight);
  const int floor = int16_t(floor_word), kind = door_kind(floor, slot);
  if (kind < 1 || kind > 3 || (type != 1 && type != 2)) return;
  // For kind 2, type 1 gives picture 12 and type 2 gives 11. A floor outside the five bands gives
  // a row outside the view, hence the clip set above.
  const int entry = 2 * kind + (type == 2 ? 7 : 8);
  const int y = kBand * (dg_s16(ds::bld_top_floor) - floor) + 4;
  part(true, pic(ds::door_bank, entry), view(), door_x(floor, slot) - kRoomX, y, 0, 24, 24);
}

// The camera or elevator moves first because the floors are drawn from the camera. The floors come
// before the scenery, which clears the redraw flag, and the view is copied before the figures'
// step. The world's steps run even when the building is not the current room.
void bld_update_frame() {
  native_prologue_a("bld_update_frame", 93);
  if (dg_word(ds::game_phase) == 2) return;
  poll();
  world_or_seat(elevator_update, bld_camera_follow);
  poll();
  world_or_seat(fig_think, seat_doors_draw);
  poll();
  if (in_building()) {
    mouse_poll();
    bld_render_floors(dg_word(ds::bld_camera));
    mouse_poll();
    bld_draw_side_scenery();
    mouse_poll();
    bld_blit_view();
    mouse_poll();
  }
  world_or_seat(fig_animate, seat_figures_draw);
  poll();
  if (!in_building()) return;
  bld_draw_overlays();
  mouse_poll();
  if (dg_word(ds::bld_start_overlay) != 0) {
    const uint32_t piece = pic(ds::banner_bank, 2);
    for (int x = 8; x <= 288; x += 20) {
      loop_charge(13);
      draw_sprite(piece, uint16_t(x), 105);
    }
    draw_sprite(pic(ds::banner_bank, 1), 262, 92);
  }
  if (dg_s16(ds::bld_bomb_timer) >= 1000) {
    clip_on(true);
    clip_rows(kRoomY, 112);
    const int floor = dg_s16(ds::bld_bomb_floor);
    // This draws on the screen, not in the view: camera - 30 * floor + 113 is the screen row of
    // the floor's band, 53 for floor 5 at camera 90. The clip keeps the sign within rows 4 to 112.
    draw_sprite(pic(ds::sign_bank, 18), uint16_t(door_x(floor, dg_s16(ds::bld_bomb_door)) - 5),
                uint16_t(dg_s16(ds::bld_camera) - kBand * floor + 113));
    clip_on(false);
  }
}
