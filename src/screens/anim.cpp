// The small scenes that move in a room while the player stands in it: the office's papers, the
// newsroom's ticker, the archive's clerk, the studio, the film dealer (with his walk), the
// screenplay agency's agent and flying screenplays, the estate agent and the supermarket. Each scene
// restores a saved piece of the room picture, draws its sprites into a work bitmap, puts it straight
// onto the display and copies it into the screen bitmap.
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "rtl/blit.h"
#include "rules/offer_hooks.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {



// Advances the scene that belongs to the current room by one frame. room_anim_update picks it by
// room, room mode and, under a message box, the room beneath; the scene counts its frames in the
// shared anim_step, builds the picture in a work bitmap and has room_anim_blit put it on the
// display. anim_aux carries a random or counted value from frame to frame. The bank, saved and
// work bitmaps must already be in room_slots, whose numbering differs from room to room. Mode 2
// resets the counters and frees the flights' bitmaps.
constexpr int kOffice = 1, kNewsroom = 2, kArchive = 4, kStudio = 5, kDealer = 8, kAgency = 9, kEstate = 10,
              kMarket = 12, kMessageBox = -3;


int step() { return dg_s16(ds::anim_step); }
void set_step(int v) { dg_set_word(ds::anim_step, v); }
uint16_t random_n(int n, int salt) { return uint16_t(scr::call(rt::random_n, uint16_t(n), uint16_t(salt))); }

// Sprite k of the bank at `bank` drawn transparently into the bitmap at `dst`.
void entry(uint16_t bank, int k, uint16_t dst, int x, int y) {
  const uint32_t d = dg_far(dst);
  draw_sprite_to(scr::bank_entry(dg_far(bank), k), off_of(d), seg_of(d), uint16_t(x), uint16_t(y));
}
// Wipes the sprites of the frame before; without it they would stay in the work bitmap.
void restore(uint16_t saved, uint16_t work) {
  const uint32_t s = dg_far(saved), w = dg_far(work);
  bitmap_copy(off_of(s), seg_of(s), off_of(w), seg_of(w));
}
void to_screen(uint16_t work, int x, int y) { blit_opaque(dg_far(work), uint16_t(x), uint16_t(y)); }
void show(int kind, uint16_t work, int x, int y) {
  room_anim_blit(uint16_t(kind));
  to_screen(work, x, y);
}
// The display takes x in units of 8 pixels, so x has to be a multiple of 8: 232 becomes 29, and
// 235 would land there as well.
void put_display(uint32_t b, int x, int y) { rtl_vga_put_bitmap_w(off_of(b), seg_of(b), uint16_t(x >> 3), uint16_t(y)); }
uint32_t anim_word() { return far_make(DGROUP_SEG, ds::anim_step.off); }

void office() {
  int s = step() + 1;
  if (s == 320) s = 1;
  set_step(s);
  // Steps run from 1 to 319 and nothing is drawn before 280. From there sprite 8 shows on even
  // steps and the bare background on odd ones.
  if (s < 280) return;
  restore(ds::room_slots.at(5), ds::room_slots.at(6));
  if (s % 2 == 0) entry(ds::room_slots.at(0), 8, ds::room_slots.at(6), 11, 2);
  room_anim_blit(7);
}

void newsroom(bool boxed) {
  dg_set_word(ds::room_anim_flag, 1);
  const int s = step() > 999 ? 1 : step() + 1;
  set_step(s);
  restore(ds::room_slots.at(3), ds::room_slots.at(4));
  if (s % 35 >= 21 && s % 35 <= 24) entry(ds::room_slots.at(2), 1, ds::room_slots.at(4), 6, 0);
  if (boxed) {
    const int last = dg_s16(ds::news_picture);
    // A new picture is picked on each fourth step, or at once when end_room has left -1. The draw
    // repeats until it differs from the current picture, with i giving each try another salt.
    if (s % 4 == 0 || last == -1) {
      int e, i = 0;
      do {
        loop_charge(11);
        e = int16_t(random_n(7, i++)) - 1;
      } while (e == last);
      dg_set_word(ds::news_picture, e);
    }
    const int p = dg_s16(ds::news_picture);
    if (p != 0) entry(ds::room_slots.at(2), p + 1, ds::room_slots.at(4), 6, 6);
  }
  to_screen(ds::room_slots.at(4), 232, 49);
  room_anim_blit(4);
}

void studio_boxed() {
  int s = step() + 1;
  if (s > 92) s = 12;
  set_step(s);
  restore(ds::room_slots.at(5), ds::room_slots.at(6));
  // Steps 1 to 11 walk through four table entries of sprite, x and y; steps 3 to 5 use entry 1.
  // After that the counter stays within 12 to 92, so this opening is not repeated.
  if (s <= 11) {
    const uint16_t at = ds::studio_box_steps.at(s / 3);
    const int e = dg_byte(at);
    entry(ds::room_slots.at(4), e, ds::room_slots.at(6), dg_s8(uint16_t(at + 1)), dg_s8(uint16_t(at + 2)));
    if (e <= 3) entry(ds::room_slots.at(4), 1, ds::room_slots.at(6), 4, 0);
  } else {
    entry(ds::room_slots.at(4), 5, ds::room_slots.at(6), 7, 1);
    if (s % 4 == 0) dg_set_word(ds::anim_aux, int16_t(random_n(5, s)) - 1);
    const int a = dg_s16(ds::anim_aux);
    if (a != 0) entry(ds::room_slots.at(4), a + 10, ds::room_slots.at(6), 26, 16);
  }
  show(6, ds::room_slots.at(6), 0, 30);
}

void studio() {
  dg_set_word(ds::room_anim_flag, 1);
  const int s = step() + 1 > 120 ? 1 : step() + 1;
  set_step(s);
  restore(ds::room_slots.at(5), ds::room_slots.at(6));
  entry(ds::room_slots.at(4), 1, ds::room_slots.at(6), 4, 0);
  entry(ds::room_slots.at(4), 2, ds::room_slots.at(6), 4, 49);
  if (s >= 98) entry(ds::room_slots.at(4), 6, ds::room_slots.at(6), 24, 8);
  if (dg_s16(ds::room_mode) == 3) {
    if (s % 6 == 0) dg_set_word(ds::anim_aux, int16_t(random_n(5, s)) - 1);
    const int a = dg_s16(ds::anim_aux);
    if (a != 0) entry(ds::room_slots.at(4), a + 6, ds::room_slots.at(6), 24, 17);
  }
  // Sprites 15, 16 and 17 take turns for 12 steps each: step 30 gives 30 / 12 % 3 = 2, which is
  // sprite 17.
  entry(ds::room_slots.at(4), s / 12 % 3 + 15, ds::room_slots.at(6), 41, 4);
  show(6, ds::room_slots.at(6), 0, 30);
}

// The dealer's frame: the saved piece, the strip of the screen below the counter, the offers beyond
// ten, straight to the display.
void dealer_strip() {
  blit_opaque_rect(dg_far(ds::screen_bitmap), dg_far(ds::room_slots.at(6)), 56, 48, 72, 66, 16, 5, R.AX);
}
void dealer_offers() {
  if (scr_offers.film_draw) scr_offers.film_draw(dg_far(ds::room_slots.at(6)), 16, 18);
}

// Plays all eight walk frames in one call and waits on the timer between them, so room_anim_update
// does not return until the walk is over. It borrows anim_step as its frame number and leaves it
// at 1, which restarts the count to 500 in dealer().
void dealer_walk() {
  static constexpr int xs[6] = {16, 16, 16, 18, 16, 4}, ys[6] = {24, 21, 19, 16, 14, 0};
  set_step(1);
  dg_set_word(ds::frame_stamp, uint16_t(scr::call(rt::timer_read)));
  // Three frame times: at a rate of 10 this is 3 * 5 = 15 timer ticks.
  const int wait = 3 * native_div<int16_t>(50, dg_s16(ds::anim_rate));
  while (step() < 9) {
    loop_charge(101);
    while (uint16_t(scr::call(rt::timer_read)) <= uint16_t(dg_word(ds::frame_stamp) + wait)) {
    }
    dg_set_word(ds::frame_stamp, uint16_t(scr::call(rt::timer_read)));
    grab_screen(dg_far(ds::room_slots.at(6)), 16, 18);
    dealer_strip();
    const int s = step();
    if (s <= 6) {
      entry(ds::room_slots.at(4), s + 4, ds::room_slots.at(6), xs[s - 1], ys[s - 1]);
    } else {
      entry(ds::room_slots.at(4), 11, ds::room_slots.at(6), 4, 0);
      dg_set_word(ds::room_anim_flag, 1);
    }
    dealer_offers();
    room_anim_blit(5);
    set_step(s + 1);
  }
  set_step(1);
}

void dealer() {
  const int s = step() + 1;
  set_step(s);
  const uint32_t work = dg_far(ds::room_slots.at(6));
  blit_opaque_to(dg_far(ds::room_slots.at(5)), off_of(work), seg_of(work), 0, 0);
  dealer_strip();
  if (s % 3 == 0) dg_set_word(ds::anim_aux, int16_t(random_n(3, s)) - 1);
  const int a = dg_s16(ds::anim_aux);
  if (a != 0) entry(ds::room_slots.at(4), a, ds::room_slots.at(6), 4, 22);
  // In the last six of every 56 steps the sprites run 3, 3, 4, 4, 3, 3.
  const int m = s % 56;
  if (m >= 50 && m <= 55) entry(ds::room_slots.at(4), m == 52 || m == 53 ? 4 : 3, ds::room_slots.at(6), 14, 13);
  dealer_offers();
  to_screen(ds::room_slots.at(6), 16, 18);
  room_anim_blit(5);
  if (s > 500) dealer_walk();
}

// The agency's frames: the agent talking, throwing a screenplay, idling.
void agency_put() {
  room_anim_blit(3);
  to_screen(ds::room_slots.at(6), 208, 32);
}
void agency_talk() {
  const int s = step();
  // Steps start at 10000 here. At step 10002 r becomes 1 and sprite 24 appears, r 2 to 4 show
  // sprite 25, r 5 shows 24 again, and then neither is drawn until the 60-step round begins anew.
  const int r = int(uint16_t(s - 9999) / 3 % 20);
  set_step(s + 1);
  restore(ds::room_slots.at(5), ds::room_slots.at(6));
  entry(ds::room_slots.at(3), 23, ds::room_slots.at(6), 6, 0);
  entry(ds::room_slots.at(3), 3, ds::room_slots.at(6), 24, 28);
  entry(ds::room_slots.at(3), 4, ds::room_slots.at(6), 24, 18);
  if (r >= 1 && r <= 5) entry(ds::room_slots.at(3), r >= 2 && r <= 4 ? 25 : 24, ds::room_slots.at(6), 17, 10);
  agency_put();
  if (s + 1 == 10006) {
    scr::call(rt::porter_say, uint16_t(0));
    scr::present();
    dg_set_word(ds::room_mode, 4);
  }
}
void agency_idle_frame() {
  static constexpr int xy[3][2] = {{24, 18}, {25, 17}, {25, 19}};
  restore(ds::room_slots.at(5), ds::room_slots.at(6));
  entry(ds::room_slots.at(3), 3, ds::room_slots.at(6), 24, 28);
  const int q = step() / 2 % 3;
  entry(ds::room_slots.at(3), q + 4, ds::room_slots.at(6), xy[q][0], xy[q][1]);
  agency_put();
}
// Returns false when the cycle wrapped (nothing more this call).
bool agency_idle_cycle() {
  const int old = step(), s = old + 1;
  if (s >= 861) {
    set_step(1);
    return false;
  }
  set_step(s);
  // The throw draws on each fourth step, 800 to 828, with table entries 0 to 7. Outside it a frame
  // is drawn on every second step.
  if (old >= 799 && old <= 830) {
    if (s % 4 != 0) return true;
    restore(ds::room_slots.at(5), ds::room_slots.at(6));
    entry(ds::room_slots.at(3), 2, ds::room_slots.at(6), 25, 12);
    if (s >= 797 && s <= 811) entry(ds::room_slots.at(3), 3, ds::room_slots.at(6), 24, 28);
    const uint16_t at = ds::agency_throw_steps.at((s - 800) / 4);
    entry(ds::room_slots.at(3), dg_byte(at), ds::room_slots.at(6), dg_s8(uint16_t(at + 1)), dg_s8(uint16_t(at + 2)));
    agency_put();
  } else if (old % 2 != 0) {
    agency_idle_frame();
  }
  return true;
}

// One flying screenplay: the screen under its last place put back, the screen at its new place
// saved, the screenplay drawn over a copy of it.
struct flight {
  // These are offsets in the data segment: saved and work each hold a bitmap's far pointer, pos
  // holds x and y as two words. A zero pointer in saved means that no flight is under way.
  uint16_t saved, pos, work;
  int w, h;
};
void flight_restore(const flight& f) {
  const uint32_t b = dg_far(f.saved);
  const int x = dg_s16(f.pos), y = dg_s16(uint16_t(f.pos + 2));
  bitmap_put_screen(b, uint16_t(x), uint16_t(y));
  put_display(b, x, y);
}
void flight_step(const flight& f, int x, int y, int e) {
  // The old place must be put back before the new one is grabbed; where the two overlap, the
  // screenplay would otherwise be saved as background. The first step has no old place and
  // allocates the bitmap instead.
  if (dg_far(f.saved) != 0) flight_restore(f);
  else dg_set_far(f.saved, bitmap_alloc2(uint16_t(f.w), uint16_t(f.h)));
  dg_set_word(f.pos, x), dg_set_word(uint16_t(f.pos + 2), y);
  grab_screen(dg_far(f.saved), uint16_t(x), uint16_t(y));
  const uint32_t saved = dg_far(f.saved), work = dg_far(f.work);
  bitmap_copy(off_of(saved), seg_of(saved), off_of(work), seg_of(work));
  entry(ds::room_slots.at(3), e, f.work, 2, 0);
  bitmap_put_screen(work, uint16_t(x), uint16_t(y));
  put_display(work, x, y);
}
void flight_end(const flight& f) {
  if (dg_far(f.saved) == 0) return;
  flight_restore(f);
  mem_free_ptr(host_addr(DGROUP_SEG, f.saved));
}
// The flight's height by its progress p: a rise, a level stretch, then a steepening fall.
int flight_y(int p, int top) {
  // With top 35 the result is 35 at p 0, 15 from p 10, 16 at p 28, 33 at p 44 and 67 at p 60. A
  // top of 30 gives the same path 5 pixels higher.
  if (p < 10) return top - 2 * p;
  if (p < 28) return top - 20;
  if (p < 44) return p - 12 - (35 - top);
  if (p < 60) return 2 * p - 55 - (35 - top);
  return 4 * p - 173 - (35 - top);
}

void agency_flights() {
  static constexpr flight first{ds::flight_saved_1, ds::flight_pos_1, ds::room_slots.at(7), 24, 12},
      second{ds::flight_saved_2, ds::flight_pos_2, ds::room_slots.at(8), 32, 20};
  const int s = step();
  if (s >= 812 && s <= 830) {
    cursor_hide();
    if (s == 830) {
      flight_end(first);
    } else {
      // Step 812 gives x 232 and step 829 gives 96; the mask 0xF8 keeps x at a multiple of 8 for
      // put_display. The sprite number counts down within 17 to 10, starting at 15.
      const int p = 4 * (s - 812);
      flight_step(first, (234 - 2 * p) & 0xF8, flight_y(p, 35), ((817 - s) & 7) + 10);
    }
    cursor_show(R.AX);
  }
  if (s >= 824 && s <= 841) {
    cursor_hide();
    if (s == 841) {
      flight_end(second);
      // The second screenplay's flight is over: the first negative x of the five is made positive
      // before the scripts are redrawn, so one throw changes at most one place.
      for (int i = 0; i <= 4; ++i) {
        loop_charge(8);
        const int x = dg_s16(ds::agency_script_x.at(i));
        if (x < 0) {
          dg_set_word(ds::agency_script_x.at(i), -x);
          break;
        }
      }
      scriptagency_draw_scripts();
      cursor_show(R.AX);
      scr::present();
      dg_set_word(ds::room_anim_flag, 1);
      return;
    }
    const int q = 4 * (s - 824);
    flight_step(second, (234 - 2 * q) & 0xF8, flight_y(q, 30), (918 - s) % 5 + 18);
    cursor_show(R.AX);
  }
}

void agency() {
  const int m = dg_s16(ds::room_mode), s = step();
  // Below step 800 the talk starts at once. From 800 on, a throw under way runs through to the end
  // of the idle cycle, which wraps to 1, and the call after that starts the talk.
  if ((m == 3 || m == 4) && s < 800) {
    set_step(10000);
    agency_talk();
    return;
  }
  if ((m == 3 || m == 4) && s >= 10000) {
    agency_talk();
    return;
  }
  if (m <= 2 && s >= 10000) {
    set_step(2);
    agency_idle_frame();
  } else if (!agency_idle_cycle()) {
    return;
  }
  agency_flights();
}

// Draws straight over the work bitmap with no saved piece restored, so each sprite has to cover
// the one before it. Steps 1 to 9 show sprites 9 to 13 and then 22 to 25; steps 26 to 34 show the
// same sprites in reverse.
void archive() {
  dg_set_word(ds::archive_anim_mark, 1);
  int s = step();
  if (s == 0) {
    if (random_n(500, 1) == 1) {
      cursor_hide();
      cursor_show(R.AX);
      set_step(1);
    }
  } else if (s <= 5) {
    entry(ds::room_slots.at(3), s + 8, ds::room_slots.at(5), 2, 0);
    anim_div_tick(5, anim_word());
  } else if (s <= 9) {
    entry(ds::room_slots.at(3), s + 16, ds::room_slots.at(5), 10, 17);
    anim_div_tick(3, anim_word());
  } else if (s <= 25) {
    entry(ds::room_slots.at(3), ((s - 1) & 7) + 1, ds::room_slots.at(5), 10, 17);
    entry(ds::room_slots.at(3), (s - 9) % 8 + 14, ds::room_slots.at(5), 22, 37);
    // Steps 10 to 25 form a round and anim_aux counts the rounds: ten times the counter goes back
    // to 10, the eleventh time to 18, and the count starts again.
    if (++s == 26) {
      s = 10;
      const int a = dg_s16(ds::anim_aux) + 1;
      if (a == 11) s = 18;
      dg_set_word(ds::anim_aux, a == 11 ? 0 : a);
    }
    set_step(s);
  } else if (s <= 29) {
    if (s == 26) entry(ds::room_slots.at(3), 13, ds::room_slots.at(5), 2, 0);
    entry(ds::room_slots.at(3), 51 - s, ds::room_slots.at(5), 10, 17);
    anim_div_tick(3, anim_word());
  } else if (s <= 34) {
    entry(ds::room_slots.at(3), 43 - s, ds::room_slots.at(5), 2, 0);
    anim_div_tick(5, anim_word());
  } else {
    set_step(0);
    dg_set_word(ds::room_anim_flag, 1);
  }
  to_screen(ds::room_slots.at(5), 232, 12);
  room_anim_blit(1);
}

void estate() {
  dg_set_word(ds::room_anim_flag, 1);
  const int s = step() > 45 ? 1 : step() + 1;
  set_step(s);
  restore(ds::room_slots.at(2), ds::room_slots.at(3));
  // Steps run from 1 to 46 and the sprite shows in the last six. The mask keeps the wealth level
  // within table entries 0 to 3.
  if (s >= 41) {
    const uint16_t at = ds::estate_anim_places.at(dg_s16(ds::estate_wealth_level) & 3);
    entry(ds::room_slots.at(1), 2, ds::room_slots.at(3), dg_s8(at), dg_s8(uint16_t(at + 1)));
  }
  room_anim_blit(9);
  to_screen(ds::room_slots.at(3), 248, 40);
}

void market() {
  dg_set_word(ds::room_anim_flag, 1);
  const int m = dg_s16(ds::room_mode);
  if (m == 0) {
    const int s = step() > 40 ? 1 : step() + 1;
    set_step(s);
    restore(ds::room_slots.at(5), ds::room_slots.at(6));
    entry(ds::room_slots.at(4), 1, ds::room_slots.at(6), 12, 54);
    entry(ds::room_slots.at(4), 2, ds::room_slots.at(6), 6, 1);
    // Each phase lasts eight steps: no sprite in steps 1 to 7, sprites 1 to 4 in steps 8 to 39,
    // none again in 40 and 41.
    if (const int ph = s / 8 % 5; ph != 0) entry(ds::room_slots.at(1), ph, ds::room_slots.at(6), 17, 0);
    show(8, ds::room_slots.at(6), 0, 20);
  } else if (m == 1 || m == 2) {
    const int s = step() > 30 ? 1 : step() + 1;
    set_step(s);
    restore(ds::room_slots.at(5), ds::room_slots.at(6));
    entry(ds::room_slots.at(4), 1, ds::room_slots.at(6), 12, 54);
    entry(ds::room_slots.at(4), 9, ds::room_slots.at(6), 6, 1);
    const int q = s / 10 % 3;
    const uint16_t at = ds::market_pack_places.at(q);
    entry(ds::room_slots.at(4), q + 10, ds::room_slots.at(6), dg_s8(at), dg_s8(uint16_t(at + 1)));
    show(8, ds::room_slots.at(6), 0, 20);
  } else if (m == 6) {
    const int s = step() + 1;
    set_step(s);
    restore(ds::room_slots.at(5), ds::room_slots.at(6));
    entry(ds::room_slots.at(4), 1, ds::room_slots.at(6), 12, 54);
    const int q = s / 4;
    if (q < ds::market_walk_places.count) {
      const uint16_t at = ds::market_walk_places.at(q);
      entry(ds::room_slots.at(4), q + 3, ds::room_slots.at(6), dg_s8(at), dg_s8(uint16_t(at + 1)));
    }
    show(8, ds::room_slots.at(6), 0, 20);
    // Tested for equality, so the step must be below 27 when mode 6 begins; at 27 the walk ends
    // and the menu opens in mode 1.
    if (s == 27) {
      dg_set_word(ds::room_mode, 1);
      scr::call(rt::ui_supermarket_menu, uint16_t(0));
    }
  }
}

void end_room() {
  dg_set_word(ds::anim_step, 0), dg_set_word(ds::anim_aux, 0);
  dg_set_word(ds::news_picture, -1);
  if (dg_far(ds::flight_saved_1) == 0) return;
  for (uint16_t at : {ds::flight_saved_1.off, ds::flight_saved_2.off, ds::flight_saved_3.off}) {
    if (dg_far(at) == 0) continue;
    loop_charge(22);
    mem_free_ptr(host_addr(DGROUP_SEG, at));
  }
}

}  // namespace

uint16_t room_anim_update(uint16_t mode, uint16_t ax) {
  native_prologue_a("room_anim_update", 1990);
  if (mode == 2) {
    end_room();
    return ax;
  }
  // A visible tooltip holds the scenes still, step counters included. The reset in mode 2 comes
  // before this test, so a tooltip cannot block it.
  if ((mode != 1 && mode != 3) || dg_word(ds::tooltip_visible) != 0) return ax;
  const int room = dg_s16(ds::current_room), m = dg_s16(ds::room_mode);
  const int under = dg_s16(ds::room_stack.at(dg_s16(ds::room_stack_depth)));
  if (room == kOffice && dg_s16(ds::room_owner) == dg_s16(ds::current_player) && m == 0 && dg_far(ds::room_slots.at(5)) != 0 &&
      dg_far(ds::room_slots.at(6)) != 0) {
    office();
  } else if ((room == kNewsroom && m == 0) || (room == kMessageBox && under == kNewsroom)) {
    newsroom(room == kMessageBox);
  } else if (room == kMessageBox && under == kStudio) {
    studio_boxed();
  } else if (room == kStudio) {
    studio();
  } else if (room == kDealer && (m == 0 || m == 1 || m == 5)) {
    dealer();
  } else if (room == kAgency) {
    agency();
  } else if (room == kArchive && (m == 0 || m == 3 || m == 4)) {
    archive();
  } else if (room == kEstate) {
    estate();
  } else if (room == kMarket) {
    market();
  } else {
    dg_set_word(ds::room_anim_flag, 1);
  }
  return ax;
}

uint16_t room_anim_blit(uint16_t kind) {
  native_prologue_a("room_anim_blit", 204);
  struct place {
    uint16_t bitmap;
    int x, y, x1, y1;
  };
  // Indexed by kind. x and y repeat the positions that the scenes pass to to_screen, such as 232,
  // 49 for kind 4, so moving a scene means changing both. x1 and y1 serve only the cursor test,
  // and a zero bitmap marks a kind that draws nothing.
  static constexpr place places[10] = {
      {0, 0, 0, 0, 0},        {ds::room_slots.at(5), 232, 12, 288, 57}, {0, 0, 0, 0, 0},         {ds::room_slots.at(6), 208, 32, 256, 72},
      {ds::room_slots.at(4), 232, 49, 256, 59}, {ds::room_slots.at(6), 16, 18, 88, 71},   {ds::room_slots.at(6), 0, 30, 80, 113},   {ds::room_slots.at(6), 120, 69, 160, 85},
      {ds::room_slots.at(6), 0, 20, 48, 114},   {ds::room_slots.at(3), 248, 40, 280, 50}};
  if (kind >= 10 || places[kind].bitmap == 0) return R.AX;
  const place& p = places[kind];
  const bool over = cursor_over_rect(uint16_t(p.x), uint16_t(p.y), uint16_t(p.x1), uint16_t(p.y1)) != 0;
  if (over) cursor_hide();
  put_display(dg_far(p.bitmap), p.x, p.y);
  if (over) cursor_show(R.AX);
  return R.AX;
}

// Raises the word at p on each n-th call: with n = 5, four calls store 1 to 4 and the fifth stores
// 0 and adds 1 to the word. The count is shared and tested for equality, so it must be below n
// when n changes; archive() goes from 5 to 3 at a step change, when the count is 0.
void anim_div_tick(uint16_t n, uint32_t p) {
  native_prologue_a("anim_div_tick", 11);
  const uint16_t c = uint16_t(dg_word(ds::anim_div_count) + 1);
  if (c != n) {
    dg_set_word(ds::anim_div_count, c);
    return;
  }
  dg_set_word(ds::anim_div_count, 0);
  host_write16(seg_of(p), off_of(p), uint16_t(host_read16(seg_of(p), off_of(p)) + 1));
}
