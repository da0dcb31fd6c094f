// The TV family in the panel: the family's room with the seated members painted in, each
// animation frame rendered from it and put straight onto the display, the switching bars.
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "game/ds_map.h"
#include "rtl/blit.h"
#include "screens/screens.h"
#include "stubs/natives.h"

namespace {

using scr::foff;
using scr::fseg;

// A member record's fields.
constexpr uint16_t F_BANK = 0, F_X = 4, F_POSE = 6, F_STATE = 8, F_COUNT = 10, F_COUNT2 = 12, F_IDLE = 14;
constexpr int ROOM_W = 104, ROOM_H = 58;
constexpr uint16_t SCREEN_COL = 26, SCREEN_Y = 127;
constexpr scr::routine kRandomN{0x0D5E, 0x0229};

uint16_t field(int v, uint16_t f) { return uint16_t(ds::tvfam_member.at(v) + f); }
int16_t get(int v, uint16_t f) { return int16_t(dg_word(field(v, f))); }
void put(int v, uint16_t f, int value) { dg_set_word(field(v, f), uint16_t(value)); }

void set_bank(uint32_t bank) { scr::set_far(ds::atlas_ptr, bank); }
void set_target(uint32_t target) { scr::set_far(ds::atlas_target, target); }
void member_bank(int v) { set_bank(dg_far(field(v, F_BANK))); }
void entry(int k, int x, int y) { draw_atlas_tile(col_to_px(uint16_t(k)), uint16_t(x), uint16_t(y)); }
void idle(int v, int pose, int e, int dx, int y) {
  tvfam_idle_anim(scr::far(field(v, 0), DGROUP_SEG), uint16_t(pose), uint16_t(e), uint16_t(dx), uint16_t(y));
}

void animate_member0() {
  if (get(0, F_STATE) == 0) return;
  const int x = get(0, F_X);
  put(0, F_STATE, get(0, F_STATE) + 1);
  put(0, F_COUNT2, get(0, F_COUNT2) + 1);
  if (get(0, F_COUNT2) >= 44) entry(5, x + 7, 9);
  if (get(0, F_COUNT2) == 45) put(0, F_COUNT2, 1);
  if (get(0, F_STATE) >= 9) put(0, F_STATE, 1);
  const int s = get(0, F_STATE);
  entry(s == 3 || s == 4 ? 3 : s == 7 || s == 8 ? 4 : 2, x + 10, 16);
  idle(0, 4, 8, 7, 13);
  idle(0, 6, 10, 7, 13);
}

void animate_member1() {
  const int x = get(1, F_X);
  switch (get(1, F_STATE)) {
    case 1: {
      const int16_t c = int16_t(get(1, F_COUNT) + 1);
      put(1, F_COUNT, c);
      if (c % 50 >= 48) entry(11, x + 8, 11);
      idle(1, 2, 10, 8, 17);
      idle(1, 4, 12, 8, 17);
      break;
    }
    case 2: {
      int c = get(1, F_COUNT) + 1;
      if (c >= 186) c = 126;
      put(1, F_COUNT, c);
      entry(c < 86 ? 2 : c >= 126 && c <= 155 ? 14 : 3, x + 8, 7);
      if (c >= 76 && c <= 80) entry(4, x + 7, 24);
      if (c >= 81 && c <= 85) entry(5, x + 7, 24);
      if (c >= 86) {
        entry(6, x + 7, 24);
        if (c >= 91) entry(7, x + 12, 44);
        if (c >= 156) entry(8, x + 7, 24);
      }
      break;
    }
    default: break;
  }
}

void animate_member2() {
  const int x = get(2, F_X);
  switch (get(2, F_STATE)) {
    case 3: {
      int c = get(2, F_COUNT) + 1;
      if (c >= 286) c = 226;
      put(2, F_COUNT, c);
      entry(c < 226 ? (c + 74) / 75 + 3 : (c - 196) / 30 + 6, x + 6, 4);
      break;
    }
    case 2: {
      int c = get(2, F_COUNT) + 1;
      if (c >= 136) c = 1;
      put(2, F_COUNT, c);
      entry(15, x + 6, 5);
      const int f = (c + 14) / 15;
      if (f == 2 || f == 4 || f == 7) entry(2, x + 8, 14);
      if (f == 3 || f == 5 || f == 9) entry(3, x + 8, 14);
      break;
    }
    case 1: {
      const int c = get(2, F_COUNT) > 100 ? 1 : get(2, F_COUNT) + 1;
      put(2, F_COUNT, c);
      if (c % 45 >= 43) entry(10, x + 6, 9);
      idle(2, 11, 11, 6, 8);
      idle(2, 12, 12, 6, 8);
      break;
    }
    default: break;
  }
}

void animate_member3() {
  if (get(3, F_STATE) == 0) return;
  const int x = get(3, F_X), pose = get(3, F_POSE);
  const int limit = pose == 6 || pose == 7 ? 84 : pose == 5 ? 93 : 102;
  int s = get(3, F_STATE) + 1;
  if (s > limit) s = 1;
  put(3, F_STATE, s);
  if (s % 40 >= 37) entry(10, x + 7, 9);
  idle(3, 6, 6, 7, 0);
  idle(3, 7, 7, 7, 0);
  idle(3, 9, 9, 7, 0);
  if (s >= 79) entry(((s - 73) / 3 - 1) % 3 + 2, x + 2, 12);
}

void animate_member4() {
  if (get(4, F_STATE) == 0) return;
  const int x = get(4, F_X);
  int c = get(4, F_COUNT) + 1;
  if (c >= 41) c = 1;
  put(4, F_COUNT, c);
  if (c >= 37) entry(11, x + 7, 16);
  const int m = c % 20, o = m >= 15 ? 2 : (m + 5) / 5;
  entry(o + 7, x + 2, 38);
  entry(2 * o + 12, x, 11);
  entry(2 * o + 13, x + 16, 11);
  if (get(4, F_STATE) == 2) {
    int c2 = get(4, F_COUNT2) + 1;
    if (c2 >= 52) c2 = 1;
    put(4, F_COUNT2, c2);
    entry(host_read8(DGROUP_SEG, ds::tv_child_steps.at((c2 + 2) / 3)), x + 1, 24);
  }
}

// Target the family's room with member v's bank; its x.
int paint_member(int v) {
  set_target(dg_far(ds::tv_family_room));
  member_bank(v);
  return get(v, F_X);
}

}  // namespace

void tvfam_idle_anim(uint32_t rec, uint16_t pose, uint16_t e, uint16_t dx, uint16_t y) {
  native_prologue_a("tvfam_idle_anim", 43);
  const uint16_t seg = fseg(rec), at = foff(rec);
  const auto word = [seg, at](uint16_t f) { return host_read16(seg, uint16_t(at + f)); };
  if (word(F_POSE) != pose) return;
  if (word(F_IDLE) != 0) {
    host_write16(seg, uint16_t(at + F_IDLE), uint16_t(word(F_IDLE) - 1));
    // The member's own bank, the frame being rendered as target.
    const uint32_t saved = dg_far(ds::atlas_ptr);
    set_bank(host_read32(seg, uint16_t(at + F_BANK)));
    entry(e, int16_t(word(F_X)) + int16_t(dx), int16_t(y));
    set_bank(saved);
    return;
  }
  if (uint16_t(scr::call(kRandomN, 50, 1)) == 1) host_write16(seg, uint16_t(at + F_IDLE), 10);
}

void tvfam_draw_room() {
  native_prologue_a("tvfam_draw_room", 31);
  set_target(dg_far(ds::tv_family_room));
  set_bank(dg_far(ds::panel_bank));
  for (int x = 0; x <= 96; x += 8) {
    loop_charge(27);
    entry(6, x, 0);
    entry(6, x, 8);
    entry(7, x, 50);
  }
  for (int x = 31; x <= 63; x += 8) {
    loop_charge(11);
    entry(5, x, 14);
  }
  entry(3, 0, 14);
  entry(4, 67, 14);
}

void tvfam_draw_viewer0() {
  native_prologue_a("tvfam_draw_viewer0", 131);
  const int x = paint_member(0), pose = get(0, F_POSE), count = get(0, F_COUNT);
  entry(1, x, 4);
  static constexpr int HEAD[7] = {0, 5, 6, 7, 6, 9, 7};
  if (pose >= 1 && pose <= 6) entry(HEAD[pose], x + 7, 13);
  if (count >= 2) entry(11, x, 28);
  if (count >= 3) entry(12, x, 37);
  if (count >= 4 && count != 7) entry(13, x, 45);
  if (count == 5) entry(14, x + 12, 47);
  if (count == 6) entry(15, x + 1, 46);
  if (count == 7) entry(16, x, 45);
}

void tvfam_draw_viewer1() {
  native_prologue_a("tvfam_draw_viewer1", 60);
  const int x = paint_member(1);
  entry(1, x, 18);
  if (get(1, F_STATE) == 1) {
    entry(9, x + 8, 7);
    if (get(1, F_POSE) == 5) entry(13, x + 8, 17);
  }
}

void tvfam_draw_viewer2() {
  native_prologue_a("tvfam_draw_viewer2", 78);
  const int x = paint_member(2), pose = get(2, F_POSE), state = get(2, F_STATE);
  entry(1, x, 11);
  if (state == 1) {
    entry(9, x + 6, 5);
    if (pose != 9 && pose != 11 && pose != 12) entry(pose, x + 6, 8);
  } else if (state == 2) {
    entry(15, x + 6, 5);
  }
}

void tvfam_draw_viewer3() {
  native_prologue_a("tvfam_draw_viewer3", 53);
  const int x = paint_member(3), pose = get(3, F_POSE);
  entry(1, x, 0);
  entry(pose == 6 || pose == 7 ? 5 : pose == 9 ? 8 : pose, x + 7, 0);
}

void tvfam_draw_viewer4() {
  native_prologue_a("tvfam_draw_viewer4", 70);
  const int x = paint_member(4), pose = get(4, F_POSE);
  entry(1, x + 7, 11);
  if (pose != 0) entry(pose, x + 7, 19);
  entry(2, x + 1, 35);
  if (get(4, F_STATE) == 1) entry(3, x + 1, 24);
}

uint32_t tvfam_render() {
  native_prologue_a("tvfam_render", 789);
  const uint32_t frame = bitmap_alloc(ROOM_W, ROOM_H);
  set_target(frame);
  const uint32_t room = dg_far(ds::tv_family_room);
  bitmap_copy(foff(room), fseg(room), foff(frame), fseg(frame));
  if (dg_word(ds::tv_switch_mode) != 0) {
    member_bank(0), animate_member0();
    member_bank(1), animate_member1();
    member_bank(2), animate_member2();
    member_bank(3), animate_member3();
    member_bank(4), animate_member4();
  }
  set_bank(dg_far(ds::panel_bank));
  entry(2, 84, 4);
  int16_t step = int16_t(dg_word(ds::tv_switch_frames));
  switch (dg_word(ds::tv_switch_mode)) {
    case 1:
      if (++step == 6) dg_set_word(ds::tv_switch_mode, 0);
      break;
    case 2:
      if (--step == 0) dg_set_word(ds::tv_switch_mode, 3);
      break;
    default: break;
  }
  dg_set_word(ds::tv_switch_frames, uint16_t(step));
  for (int i = 0; i < step; ++i) {
    loop_charge(28);
    entry(8, 0, 5 * i);
    entry(8, 0, 53 - 5 * i);
  }
  entry(9, 0, 0);
  entry(10, 94, 0);
  entry(11, 0, 51);
  return frame;
}

void tvfam_update() {
  native_prologue_a("tvfam_update", 45);
  clip_reset();
  const bool hide = int16_t(dg_word(ds::cursor_y)) >= 110 && int16_t(dg_word(ds::cursor_x)) >= 190 &&
                    dg_word(ds::cursor_show_count) == 1;
  if (hide) cursor_hide();
  if (dg_word(ds::status_hold) == 0) {
    const uint32_t frame = tvfam_render();
    rtl_vga_put_bitmap_w(foff(frame), fseg(frame), SCREEN_COL, SCREEN_Y);
    mem_free(foff(frame), fseg(frame));
  }
  if (hide) cursor_show(0);
}

void tvfam_tick() {
  native_prologue_a("tvfam_tick", 5);
  if (dg_word(ds::tv_switch_mode) != 0) tvfam_update();
}
