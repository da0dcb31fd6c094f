// The status panel's TV picture and the office's TV family: which picture the watched channel
// shows, drawing it into the panel, and setting up the family members who watch the player's
// own programme (drawing them frame by frame is the screens' work).
#include <cstdint>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/day.h"
#include "core/ds_map.h"
#include "game/loop.h"
#include "rtl/blit.h"
#include "rtl/rtl.h"
#include "game/natives.h"

using namespace day;

namespace {

constexpr routine_addr DRAW_VIEWER[5] = {
    rt::tvfam_draw_viewer0, rt::tvfam_draw_viewer1, rt::tvfam_draw_viewer2, rt::tvfam_draw_viewer3, rt::tvfam_draw_viewer4};

constexpr uint16_t PIC_OFF_AIR = 220, PIC_NEWS = 236, PIC_ADS = 237, PIC_TEST = 238;
constexpr uint16_t FILM_GENRE_PICS = 220, SERIES_GENRE_PICS = 230, SERIES_IDS = 1000;
// Each member's sprite bank and the programme flag bit that makes it watch.
constexpr uint16_t MEMBER_BANK[5] = {176, 180, 177, 178, 179};
constexpr int MEMBER_BIT[5] = {1, 0, 2, 4, 3};
constexpr int MAX_PLACED = 3;

int16_t hour_now() { return int16_t(call_routine(rt::clock_hour)); }

// The programme's picture word and genre: a film below 1000, else a series.
struct programme {
  uint16_t jingle;
  int8_t genre;
  uint8_t flags;
  bool series;
};
programme programme_of(uint16_t id) {
  if (id < SERIES_IDS) {
    const uint32_t f = film_at(id);
    return {far_word(f, REC_FIELD(ds::film_rec, jingle)), int8_t(far_byte(f, REC_FIELD(ds::film_rec, genre))),
            far_byte(f, REC_FIELD(ds::film_rec, flags)), false};
  }
  const uint32_t s = series_at(uint16_t(id - SERIES_IDS));
  return {far_word(s, REC_FIELD(ds::series_rec, jingle)), int8_t(far_byte(s, REC_FIELD(ds::series_rec, genre))),
          far_byte(s, REC_FIELD(ds::series_rec, flags)), true};
}

uint16_t picture_now() {
  const int16_t h = hour_now();
  if (h < 1) return PIC_OFF_AIR;
  const uint16_t ch = dg_word(ds::tv_channel);
  const int16_t m = dg_s16(ds::game_minute);
  if (m >= 0 && m <= 4) return PIC_NEWS;
  if (m >= 55 && m <= 59) return dg_word(sched_at(ch, 2, uint16_t(h))) != 0 ? PIC_ADS : PIC_TEST;
  const uint16_t id = uint16_t(call_routine(rt::sched_program_at, ch, uint16_t(h)));
  if (id == 0) return PIC_TEST;
  const programme p = programme_of(id);
  if (p.jingle != 0) return p.jingle;
  return uint16_t((p.series ? SERIES_GENRE_PICS : FILM_GENRE_PICS) + p.genre);
}

uint16_t member_at(int i, int field) { return uint16_t(ds::tvfam_member.at(i) + field); }
enum : int { M_BANK = 0, M_X = 4, M_POSE = 6, M_STATE = 8, M_COUNTER = 10, M_AUX = 12 };

// The topicality bands of the poses: below 11, 21, 31 and from 31 on.
uint16_t by_band(int16_t t, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  return t < 11 ? a : t < 21 ? b : t < 31 ? c : d;
}

// Places member i at x (moving x on for the members that take room); its state, counter, aux and
// pose by the hour h, the topicality t and the genre g.
void place_member(int i, uint16_t& x, int16_t h, int16_t t, int16_t g) {
  const auto set_m = [i](int field, uint16_t v) { dg_set_word(member_at(i, field), v); };
  const auto take_x = [&](uint16_t width) { set_m(M_X, x), x = uint16_t(x + width); };
  switch (i) {
    case 0:
      take_x(26);
      set_m(M_STATE, 1);
      if (call_routine(rt::random_n, 5, 0) == 1) {
        const uint16_t c = uint16_t(dg_word(member_at(0, M_COUNTER)) + 1);
        set_m(M_COUNTER, int16_t(c) >= 8 ? 1 : c);
      }
      set_m(M_AUX, 1);
      set_m(M_POSE, by_band(t, 4, 5, 0, g == 4 ? 6 : g == 5 ? 2 : 3));
      break;
    case 1:
      if (h < 5 || t >= 31) {
        set_m(M_STATE, 1), set_m(M_COUNTER, 1), set_m(M_POSE, by_band(t, 4, 2, 1, 5));
      } else if (dg_word(member_at(1, M_STATE)) != 2) {
        set_m(M_STATE, 2), set_m(M_COUNTER, 1);
      }
      break;
    case 2:
      take_x(26);
      if (h < 4 || t >= 6) {
        if (t < 8) set_m(M_STATE, 2);
        else set_m(M_STATE, 1), set_m(M_POSE, by_band(t, 12, 13, 9, g == 4 ? 11 : 14));
      } else {
        set_m(M_STATE, 3);
      }
      set_m(M_COUNTER, 0);
      break;
    case 3:
      take_x(25);
      set_m(M_STATE, 1);
      set_m(M_POSE, t < 6 ? 7 : by_band(t, 6, 5, 8, 9));
      break;
    default:
      take_x(25);
      set_m(M_COUNTER, 0);
      if (t > 20) set_m(M_STATE, 2), set_m(M_AUX, 0);
      else set_m(M_STATE, 1);
      set_m(M_POSE, by_band(t, 12, 0, 13, 13));
      break;
  }
}

}  // namespace

void tv_update_picture() {
  native_prologue_a("tv_update_picture", 107);
  call_routine(rt::tv_show_picture, picture_now());
}

void tv_show_picture(uint16_t r) {
  native_prologue_a("tv_show_picture", 133);
  // The TV off shows only the off-air picture; the same picture is not drawn twice, except the
  // test picture with its channel overlay.
  if ((r == PIC_OFF_AIR || dg_word(ds::tv_switch) == 0) && (r == PIC_TEST || r != dg_word(ds::tv_picture_last))) {
    int slot = -1;
    // The game's loop takes a fifth round over the word after the four entries, the last picture:
    // it paid for that round but never matched there while the start's entries were in place. A
    // human seat starts with an empty cache, and the test picture shown twice then unpacked
    // whatever slot the word after the last picture named, so the fifth round only pays.
    for (int i = 0; i <= 4; ++i) {
      loop_charge(22);
      if (i < 4 && dg_word(ds::tv_picture_cache.at(i)) == r) {
        slot = dg_word(uint16_t(ds::tv_picture_cache.at(i) + 2));
        break;
      }
    }
    uint32_t bank;
    if (slot >= 0) {
      call_routine(rt::cursor_shape_push, 3);
      call_routine(rt::disk_access_begin);
      bank = call_routine(rt::res_cache_unpack, uint16_t(slot), 0);
      call_routine(rt::disk_access_end);
      call_routine(rt::cursor_shape_push, 0);
    } else {
      call_routine(rt::disk_access_begin);
      call_routine(rt::cursor_shape_push, 3);
      bank = call_routine(rt::res_load0, r);
      call_routine(rt::cursor_shape_push, 0);
      call_routine(rt::disk_access_end);
    }
    const auto entry = [bank](int k) { return far_plus(bank, uint16_t(8 * k - 6)); };
    const uint32_t e1 = entry(1), panel = far_plus(dg_far(ds::panel_bank), 2);
    call_routine(rt::clip_panel);
    call_routine(rt::draw_sprite_to, off_of(panel), seg_of(panel), off_of(e1), seg_of(e1), 5, 5);
    const uint16_t ch = dg_word(ds::tv_channel);
    if (r == PIC_TEST && ch >= 2) {
      const uint32_t own = entry(ch);
      call_routine(rt::bitmap_put, off_of(own), seg_of(own), off_of(e1), seg_of(e1), 16, 27);
    }
    call_routine(rt::cursor_hide);
    rtl_vga_put_bitmap_w(off_of(e1), seg_of(e1), 1, 124);
    call_routine(rt::mem_free, off_of(bank), seg_of(bank));
    call_routine_ax(0, rt::cursor_show);
    call_routine(rt::clip_reset);
  }
  dg_set_word(ds::tv_picture_last, r);
}

void tv_family_update(uint16_t mode) {
  native_prologue_a("tv_family_update", 199);
  if (dg_word(ds::tvfam_switch) != 0) return;
  call_routine(rt::cursor_shape_push, 3);
  const uint16_t p = dg_word(ds::current_player);
  const int16_t h = hour_now();
  const uint16_t on_air = dg_word(sched_at(p, 0, uint16_t(h)));
  // A programme that merely goes on from the hour before keeps its sprites when the clock calls.
  bool reload = !(mode == 0 && on_air == CONTINUES);
  int16_t g = 0;
  if (on_air == 0) {
    for (int i = 0; i < 5; ++i) dg_set_byte(ds::tvfam_watchers.at(i), 0);
    reload = false;
  } else {
    const programme pr = programme_of(uint16_t(call_routine(rt::sched_program_at, p, uint16_t(h))));
    for (int i = 0; i < 5; ++i) dg_set_byte(ds::tvfam_watchers.at(i), pr.flags >> MEMBER_BIT[i] & 1 ? 0xFF : 0);
    g = int16_t(pr.genre + (pr.series ? 10 : 0));
    if (h >= 6) dg_set_byte(ds::tvfam_watchers.at(4), 0);
  }
  uint16_t x = 13;
  if (dg_byte(ds::tvfam_watchers.at(1)) != 0) dg_set_word(member_at(1, M_X), 6), x = 34;
  if (reload) dg_set_word(ds::tvfam_fill, 0);
  call_routine(rt::tvfam_draw_room);
  const int16_t t = dg_s16(ds::onair_topicality);
  int placed = 0;
  for (int i = 0; i < 5; ++i) {
    loop_charge(275);
    if (dg_byte(ds::tvfam_watchers.at(i)) == 0 || placed >= MAX_PLACED) {
      dg_set_word(member_at(i, M_STATE), 0);
      continue;
    }
    place_member(i, x, h, t, g);
    if (reload) dg_set_dword(member_at(i, M_BANK), call_routine(rt::tv_family_load_sprite, MEMBER_BANK[i]));
    call_routine(DRAW_VIEWER[i]);
    ++placed;
  }
  if (mode != 2) dg_set_word(ds::tv_switch_frames, 7), dg_set_word(ds::tv_switch_mode, 2);
  call_routine(rt::cursor_shape_push, 0);
}

void tv_family_stop() {
  native_prologue_a("tv_family_stop", 3);
  dg_set_word(ds::tv_switch_frames, 0);
  dg_set_word(ds::tv_switch_mode, 1);
}

uint32_t tv_family_load_sprite(uint16_t r) {
  native_prologue_a("tv_family_load_sprite", 49);
  const uint32_t bank = call_routine(rt::res_load, r);
  const uint16_t n = uint16_t(call_routine(rt::bank_mem_size, off_of(bank), seg_of(bank)));
  const uint32_t copy = far_plus(dg_far(ds::tvfam_sprite_area), dg_word(ds::tvfam_fill));
  call_routine(rt::far_memcpy, off_of(copy), seg_of(copy), off_of(bank), seg_of(bank), n);
  call_routine(rt::sprite_bank_fixup, off_of(copy), seg_of(copy));
  call_routine(rt::mem_free, off_of(bank), seg_of(bank));
  dg_set_word(ds::tvfam_fill, uint16_t(dg_word(ds::tvfam_fill) + call_routine(rt::bank_mem_size, off_of(copy), seg_of(copy))));
  return copy;
}
