// The TV family on the panel: its room with the seated members painted in, each animation frame
// rendered from that room with the members' small endless movements and the switching bars, and the
// frame put straight onto the display.
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "rtl/blit.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

// Paints a room with its members into one background bitmap, then builds each moving picture on a
// fresh copy of it. tvfam_draw_room goes first and the viewer functions draw over it, each with
// its member's own tile bank. While tv_switch_state is nonzero, tvfam_tick runs tvfam_update,
// which gets a frame from tvfam_render, shows it and frees it. Rendering also advances the
// counters in the member records, so speed depends on how often it runs. All painters share
// atlas_target and atlas_ptr, which must be set before a tile is drawn.
constexpr int kWidth = 104, kHeight = 58, kPanelColumn = 208 / 8, kPanelY = 127;
// Byte offsets in a member record; F_BANK is a four-byte far pointer. F_STATE is a running frame
// counter for members 0 and 3, but selects a mode for 1, 2 and 4.
enum : uint16_t { F_BANK = 0, F_X = 4, F_POSE = 6, F_STATE = 8, F_COUNT = 10, F_COUNT2 = 12, F_IDLE = 14 };

uint16_t rec(int v) { return ds::tvfam_member.at(v); }
int16_t get(int v, uint16_t field) { return dg_s16(uint16_t(rec(v) + field)); }
void put(int v, uint16_t field, int value) { dg_set_word(uint16_t(rec(v) + field), uint16_t(value)); }
int x_of(int v) { return get(v, F_X); }

void atlas_to(uint32_t target, uint32_t bank) {
  dg_set_far(ds::atlas_target, target);
  dg_set_far(ds::atlas_ptr, bank);
}
// Tiles count from 1 and their entries are 8 bytes apart: tile 1 is at byte 2, tile 2 at byte 10.
void tile(int k, int x, int y) { draw_atlas_tile(uint16_t(8 * k - 6), uint16_t(x), uint16_t(y)); }

// A painter's start: the family's room as target, member v's bank as atlas.
void paint_member(int v) { atlas_to(dg_far(ds::tv_family_room), dg_far(rec(v))); }

// Acts only while the member's pose equals the given one, so of several calls in a row with
// different poses at most one does anything.
void idle(int v, int pose, int entry, int dx, int y) {
  tvfam_idle_anim(far_make(DGROUP_SEG, rec(v)), uint16_t(pose), uint16_t(entry), uint16_t(dx), uint16_t(y));
}

// Each member's movements in a rendered frame; the atlas bank is the member's own.
void animate0() {
  const int x = x_of(0);
  int state = get(0, F_STATE) + 1, count2 = get(0, F_COUNT2) + 1;
  // The test comes before the wrap, so tile 5 shows at 44 and 45, two frames in every 44.
  if (count2 >= 44) tile(5, x + 7, 9);
  if (count2 == 45) count2 = 1;
  // Wrapping to 1 rather than 0 matters: tvfam_render takes a zero state as a member that is not
  // animated.
  if (state >= 9) state = 1;
  put(0, F_STATE, state), put(0, F_COUNT2, count2);
  tile(state == 3 || state == 4 ? 3 : state == 7 || state == 8 ? 4 : 2, x + 10, 16);
  idle(0, 4, 8, 7, 13);
  idle(0, 6, 10, 7, 13);
}

void animate1() {
  const int x = x_of(1);
  if (get(1, F_STATE) == 1) {
    const int16_t count = int16_t(get(1, F_COUNT) + 1);
    put(1, F_COUNT, count);
    // Shown for two frames in every 50, at remainders 48 and 49.
    if (count % 50 >= 48) tile(11, x + 8, 11);
    idle(1, 2, 10, 8, 17);
    idle(1, 4, 12, 8, 17);
  } else if (get(1, F_STATE) == 2) {
    int count = get(1, F_COUNT) + 1;
    // Counts up to 125 play once as a lead-in; after that 126 to 185 repeats, a loop of 60 frames.
    if (count >= 186) count = 126;
    put(1, F_COUNT, count);
    // In the loop, tile 14 holds for the first 30 frames and tile 3 for the other 30, when tile 8
    // is also drawn over tile 6.
    tile(count < 86 ? 2 : count >= 126 && count <= 155 ? 14 : 3, x + 8, 7);
    if (count >= 76 && count <= 80) tile(4, x + 7, 24);
    else if (count >= 81 && count <= 85) tile(5, x + 7, 24);
    else if (count >= 86) {
      tile(6, x + 7, 24);
      if (count >= 91) tile(7, x + 12, 44);
      if (count >= 156) tile(8, x + 7, 24);
    }
  }
}

void animate2() {
  const int x = x_of(2);
  int count = get(2, F_COUNT);
  switch (get(2, F_STATE)) {
    case 3:
      if (++count >= 286) count = 226;
      put(2, F_COUNT, count);
      // Tiles 4, 5 and 6 last 75 frames each, up to count 225. Then 7 (226 to 255) and 8 (256 to
      // 285) alternate, because the count wraps to 226.
      tile(count < 226 ? (count + 74) / 75 + 3 : (count - 196) / 30 + 6, x + 6, 4);
      break;
    case 2: {
      if (++count >= 136) count = 1;
      put(2, F_COUNT, count);
      tile(15, x + 6, 5);
      // Splits the 135 frames into steps 1 to 9 of 15 frames; steps 1, 6 and 8 leave tile 15 bare.
      const int f = (count + 14) / 15;
      if (f == 2 || f == 4 || f == 7) tile(2, x + 8, 14);
      else if (f == 3 || f == 5 || f == 9) tile(3, x + 8, 14);
      break;
    }
    case 1:
      count = count > 100 ? 1 : count + 1;
      put(2, F_COUNT, count);
      if (count % 45 >= 43) tile(10, x + 6, 9);
      idle(2, 11, 11, 6, 8);
      idle(2, 12, 12, 6, 8);
      break;
    default: break;
  }
}

void animate3() {
  const int x = x_of(3), pose = get(3, F_POSE);
  int state = get(3, F_STATE) + 1;
  // Each limit ends on the last frame of a tile 4 step in the cycle below, so changing one can cut
  // that movement short.
  const int limit = pose == 6 || pose == 7 ? 84 : pose == 5 ? 93 : 102;
  if (state > limit) state = 1;
  put(3, F_STATE, state);
  if (state % 40 >= 37) tile(10, x + 7, 9);
  idle(3, 6, 6, 7, 0);
  idle(3, 7, 7, 7, 0);
  idle(3, 9, 9, 7, 0);
  // From 79 the tiles run 3, 4, 2, three frames each: 79 gives 3, 82 gives 4, 85 gives 2. A limit
  // of 84 therefore shows only 3 and 4.
  if (state >= 79) tile(((state - 73) / 3 - 1) % 3 + 2, x + 2, 12);
}

void animate4() {
  const int x = x_of(4);
  int count = get(4, F_COUNT) + 1;
  if (count >= 41) count = 1;
  put(4, F_COUNT, count);
  if (count >= 37) tile(11, x + 7, 16);
  // Swings back and forth through 1, 2, 3, 2, five frames each: m = 4 gives 1, m = 12 gives 3, and
  // m = 15 to 19 returns to 2.
  const int m = count % 20, o = m >= 15 ? 2 : (m + 5) / 5;
  tile(o + 7, x + 2, 38);
  tile(2 * o + 12, x, 11);
  tile(2 * o + 13, x + 16, 11);
  if (get(4, F_STATE) == 2) {
    int count2 = get(4, F_COUNT2) + 1;
    if (count2 >= 52) count2 = 1;
    put(4, F_COUNT2, count2);
    // Each table entry lasts three frames. Counts 1 to 51 reach entries 1 to 17, so the table must
    // cover index 17.
    tile(dg_byte(ds::tv_child_steps.at((count2 + 2) / 3)), x + 1, 24);
  }
}

}  // namespace

// Thirteen columns of 8 pixels fill the 104-pixel width. Run it before the viewer functions, which
// draw into the same bitmap.
void tvfam_draw_room() {
  native_prologue_a("tvfam_draw_room", 31);
  atlas_to(dg_far(ds::tv_family_room), dg_far(ds::panel_bank));
  for (int x = 0; x <= 96; x += 8) {
    loop_charge(27);
    tile(6, x, 0);
    tile(6, x, 8);
    tile(7, x, 50);
  }
  for (int x = 31; x <= 63; x += 8) {
    loop_charge(11);
    tile(5, x, 14);
  }
  tile(3, 0, 14);
  tile(4, 67, 14);
}

void tvfam_draw_viewer0() {
  native_prologue_a("tvfam_draw_viewer0", 131);
  paint_member(0);
  const int x = x_of(0), pose = get(0, F_POSE), count = get(0, F_COUNT);
  tile(1, x, 4);
  static constexpr int heads[7] = {0, 5, 6, 7, 6, 9, 7};
  if (pose >= 1 && pose <= 6) tile(heads[pose], x + 7, 13);
  // The count builds up layers: 4 draws tiles 11, 12 and 13, and 5 or 6 adds one more. At 7, tile
  // 16 takes the place of 13.
  if (count >= 2) tile(11, x, 28);
  if (count >= 3) tile(12, x, 37);
  if (count >= 4 && count != 7) tile(13, x, 45);
  if (count == 5) tile(14, x + 12, 47);
  if (count == 6) tile(15, x + 1, 46);
  if (count == 7) tile(16, x, 45);
}

void tvfam_draw_viewer1() {
  native_prologue_a("tvfam_draw_viewer1", 60);
  paint_member(1);
  const int x = x_of(1);
  tile(1, x, 18);
  // In state 2 the rest of this member comes from animate1, so nothing more is baked into the
  // room.
  if (get(1, F_STATE) != 1) return;
  tile(9, x + 8, 7);
  if (get(1, F_POSE) == 5) tile(13, x + 8, 17);
}

void tvfam_draw_viewer2() {
  native_prologue_a("tvfam_draw_viewer2", 78);
  paint_member(2);
  const int x = x_of(2), pose = get(2, F_POSE), state = get(2, F_STATE);
  tile(1, x, 11);
  if (state == 1) {
    tile(9, x + 6, 5);
    // The pose doubles as the tile number. Poses 11 and 12 are the ones animate2 passes to idle.
    if (pose != 9 && pose != 11 && pose != 12) tile(pose, x + 6, 8);
  } else if (state == 2) {
    tile(15, x + 6, 5);
  }
}

void tvfam_draw_viewer3() {
  native_prologue_a("tvfam_draw_viewer3", 53);
  paint_member(3);
  const int x = x_of(3), pose = get(3, F_POSE);
  tile(1, x, 0);
  tile(pose == 6 || pose == 7 ? 5 : pose == 9 ? 8 : pose, x + 7, 0);
}

void tvfam_draw_viewer4() {
  native_prologue_a("tvfam_draw_viewer4", 70);
  paint_member(4);
  const int x = x_of(4), pose = get(4, F_POSE);
  tile(1, x + 7, 11);
  if (pose != 0) tile(pose, x + 7, 19);
  tile(2, x + 1, 35);
  if (get(4, F_STATE) == 1) tile(3, x + 1, 24);
}

// F_IDLE holds the frames still to show. While it is nonzero the entry is drawn and the count
// drops by one; at zero a random draw of 1 restarts it at 10.
void tvfam_idle_anim(uint32_t r, uint16_t pose, uint16_t entry, uint16_t dx, uint16_t y) {
  native_prologue_a("tvfam_idle_anim", 43);
  const uint16_t s = seg_of(r), o = off_of(r);
  if (host_read16(s, uint16_t(o + F_POSE)) != pose) return;
  const uint16_t left = host_read16(s, uint16_t(o + F_IDLE));
  if (left != 0) {
    host_write16(s, uint16_t(o + F_IDLE), uint16_t(left - 1));
    const uint32_t bank = far_make(host_read16(s, uint16_t(o + 2)), host_read16(s, o));
    sprite_draw_target(scr::bank_entry(bank, entry), uint16_t(host_read16(s, uint16_t(o + F_X)) + dx), y);
    return;
  }
  // The first frame of an idle animation only decides; the next ten show it.
  if (uint16_t(scr::call(rt::random_n, uint16_t(50), uint16_t(1))) == 1) host_write16(s, uint16_t(o + F_IDLE), 10);
}

// Returns a newly allocated bitmap that the caller must free.
uint32_t tvfam_render() {
  native_prologue_a("tvfam_render", 789);
  const uint32_t frame = bitmap_alloc2(kWidth, kHeight);
  const uint32_t room = dg_far(ds::tv_family_room);
  dg_set_far(ds::atlas_target, frame);
  bitmap_copy(off_of(room), seg_of(room), off_of(frame), seg_of(frame));
  if (dg_word(ds::tv_switch_state) != 0) {
    const auto with_bank = [](int v) { dg_set_far(ds::atlas_ptr, dg_far(rec(v))); };
    // Members 0, 3 and 4 need this guard because their animators advance counters without checking
    // for state 0; animate1 and animate2 test the state themselves.
    if (get(0, F_STATE) != 0) with_bank(0), animate0();
    with_bank(1), animate1();
    with_bank(2), animate2();
    if (get(3, F_STATE) != 0) with_bank(3), animate3();
    if (get(4, F_STATE) != 0) with_bank(4), animate4();
  }
  dg_set_far(ds::atlas_ptr, dg_far(ds::panel_bank));
  tile(2, 84, 4);
  int step = dg_s16(ds::tv_switch_step);
  // State 1 adds bars until step 6 and then goes to 0; state 2 removes them until step 0 and then
  // goes to 3. The equality tests need a step below 6 on entering state 1 and above 0 on entering
  // state 2.
  switch (dg_word(ds::tv_switch_state)) {
    case 1:
      if (++step == 6) dg_set_word(ds::tv_switch_state, 0);
      break;
    case 2:
      if (--step == 0) dg_set_word(ds::tv_switch_state, 3);
      break;
    default: break;
  }
  dg_set_word(ds::tv_switch_step, uint16_t(step));
  // Bars close in from both edges: step 6 puts them at 0 to 25 from the top and 53 to 28 from the
  // bottom. The tiles after the loop go over them.
  for (int i = 0; i < step; ++i) {
    loop_charge(28);
    tile(8, 0, 5 * i);
    tile(8, 0, 53 - 5 * i);
  }
  tile(9, 0, 0);
  tile(10, 94, 0);
  tile(11, 0, 51);
  return frame;
}

void tvfam_update() {
  native_prologue_a("tvfam_update", 45);
  clip_reset();
  // The panel starts at x 208, y 127, so the test begins 18 pixels left of it and 17 above,
  // catching a cursor that reaches into it.
  const bool hide = dg_s16(ds::cursor_y) >= 110 && dg_s16(ds::cursor_x) >= 190 &&
                    dg_s16(ds::cursor_show_count) == 1;
  if (hide) cursor_hide();
  // A nonzero hold also freezes the animation, since the counters advance only in tvfam_render.
  if (dg_word(ds::tvfam_hold) == 0) {
    const uint32_t frame = tvfam_render();
    rtl_vga_put_bitmap_w(off_of(frame), seg_of(frame), kPanelColumn, kPanelY);
    mem_free(off_of(frame), seg_of(frame));
  }
  if (hide) cursor_show(R.AX);
}

void tvfam_tick() {
  native_prologue_a("tvfam_tick", 5);
  if (dg_word(ds::tv_switch_state) != 0) tvfam_update();
}
