// The game won: the large tables go, the ending music plays, three pictures make one screen, a
// short animation runs over 105 frames of three ticks, and after a key or a button the screen goes
// black and the program ends.
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "rtl/blit.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {



// Runs the closing sequence in one call that takes over the game loop. Room slot 0 first holds the
// picture banks one after another and then the animation bank, while slot 1 keeps a copy of the
// background under the animated area. Sprites are composed in the screen bitmap and the changed
// rectangle is then sent to the display. Game tables are freed at the start, so nothing may go
// back to play afterwards.
constexpr uint16_t kEndRoom = 66;
constexpr int kFrames = 105, kAreaX = 96, kAreaY = 35, kAreaW = 128, kAreaH = 142;

uint32_t screen() { return dg_far(ds::screen_bitmap); }
void free_slot(uint16_t at) { mem_free_ptr(host_addr(DGROUP_SEG, at)); }
uint32_t alloc(int w, int h) { return scr::call(rt::bitmap_alloc, uint16_t(w), uint16_t(h)); }
void fill_black() {
  const uint32_t s = screen();
  rtl_bitmap_fill_w(off_of(s), seg_of(s), 0, 0, 40, 200, 0);
}
void wipe(uint16_t mode) {
  const uint32_t s = screen();
  scr::call(rt::screen_wipe, off_of(s), seg_of(s), 0, 0, 320, 200, mode, 1);
}
// A picture bank's first entry put opaque into the screen at (x, 1), the bank freed again.
void picture(uint16_t n, int x) {
  const uint16_t slot = ds::room_slots.at(0);
  dg_set_far(slot, scr::call(rt::res_load0, n));
  blit_opaque(scr::bank_entry(dg_far(slot), 1), uint16_t(x), 1);
  // Freed after the blit, because the entry is read out of the bank; the slot is then ready for
  // the next picture.
  free_slot(slot);
}

}  // namespace

void ending_play() {
  native_prologue_a("ending_play", 240);
  scr::call(rt::room_free_assets);
  rtl_snd_room_music_stop(kEndRoom, 0);
  free_slot(ds::screenplays_ptr);
  free_slot(ds::series_ptr);
  free_slot(ds::films_ptr);
  game_call_named("snd_room_music_start", 0, kEndRoom, uint16_t(0));
  free_slot(ds::screen_bitmap);
  // screen() reads this pointer on each call, so later drawing goes to the new bitmap.
  dg_set_far(ds::screen_bitmap, alloc(320, 200));
  fill_black();

  picture(125, 0);
  picture(75, 208);
  picture(239, 112);

  const uint16_t frames = ds::room_slots.at(0), saved = ds::room_slots.at(1);
  dg_set_far(frames, scr::call(rt::res_load, uint16_t(240)));
  dg_set_far(saved, alloc(kAreaW, kAreaH));
  // The grab fills its copy from row 0 to row 141, so a clip window left on would cut it.
  dg_set_word(ds::clip_rect.at(0), 0);
  // Taken before the first sprite is drawn, so the copy holds the bare background.
  grab_screen(dg_far(saved), kAreaX, kAreaY);
  draw_sprite(scr::bank_entry(dg_far(frames), 1), kAreaX, kAreaY);
  wipe(2);

  for (int i = 1; i <= kFrames; ++i) {
    loop_charge(97);
    scr::call(rt::timer_start, uint16_t(0));
    int match = -1;
    for (int k = 0; k < ds::ending_frames.count; ++k) {
      loop_charge(41);
      // The search does not stop at a hit: if two records name the same frame, the later one wins.
      if (dg_byte(ds::ending_frames.at(k)) == i) match = k;
    }
    if (match >= 0) {
      const uint16_t rec = ds::ending_frames.at(match);
      const int entry = dg_byte(uint16_t(rec + 1));
      blit_opaque(dg_far(saved), kAreaX, kAreaY);
      // Entry 0 shows the background alone, which was put back just above.
      if (entry != 0)
        draw_sprite(scr::bank_entry(dg_far(frames), entry), dg_byte(uint16_t(rec + 2)),
                    dg_byte(uint16_t(rec + 3)));
      const uint32_t s = screen();
      // The x and the width go in columns, 96 / 8 = 12 and 128 / 8 = 16, so both must stay
      // multiples of 8.
      const uint16_t put[] = {off_of(s), seg_of(s), kAreaX / 8, kAreaY, kAreaW / 8, kAreaH, kAreaX / 8, kAreaY};
      scr::run_record(rtl_vga_put_rect, put);
    }
    for (;;) {
      loop_charge(3);
      seat_pass();
      // The timer was started before the drawing, so drawing time counts towards the three ticks.
      if (int16_t(scr::call(rt::timer_read)) > 2) break;
    }
  }
  for (;;) {
    loop_charge(6);
    seat_pass();
    if (rtl_key_read() != 0xFFFF || rtl_mouse_read() != 0) break;
  }
  fill_black();
  wipe(1);
  scr::call(rt::rtl_exit, uint16_t(0));
}
