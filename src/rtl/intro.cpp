// The intro player: the title picture, then a fixed sequence of scenes, each a background picture
// animated by up to three delta-frame streams, repeated until a key or a mouse button. All state
// lives in the game's data segment, so a seat switch or a snapshot during the intro carries it.
#include <cstdint>
#include <initializer_list>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "rtl/blit.h"
#include "rtl/rtl.h"
#include "rtl/natives.h"

namespace {

// Other modules' routines, reached by address: their natives may be absent from a build.

constexpr uint16_t SCENE_W = 208, SCENE_H = 144, SCENE_X_UNITS = 4;
constexpr uint16_t HOLD_FROM = 1001;


void bitmap_put_call(uint32_t src, uint32_t dst, uint16_t x, uint16_t y) {
  game_call(rt::bitmap_put, off_of(src), seg_of(src), off_of(dst), seg_of(dst), x, y);
}

// A sprite bank's first entry has a bitmap's header layout: the bank's first picture.
uint32_t first_picture(uint32_t bank) { return far_make(seg_of(bank), uint16_t(off_of(bank) + 2)); }

void free_var(uint16_t off) { mem_free_ptr(host_addr(DGROUP_SEG, off)); }

uint32_t black_bitmap(uint16_t width, uint16_t height) {
  const uint32_t b = bitmap_alloc(width, height);
  rtl_bitmap_fill_w(off_of(b), seg_of(b), 0, 0, uint16_t(width / 8), height, 0);
  return b;
}

void show_scene() {
  const uint32_t b = dg_far(ds::intro_bitmap);
  rtl_vga_put_bitmap_w(off_of(b), seg_of(b), SCENE_X_UNITS, dg_word(ds::intro_y));
}

// Each check of the timer costs 3 and polls.
void wait_ticks(uint16_t ticks) {
  for (;;) {
    native_charge(3);
    native_poll();
    if (timer_read() >= ticks) return;
  }
}

// One entry of the sequence: scene, y (0: kept), streams per cycle and ticks per step (0: the
// scene is only loaded), cycles cleared before playing.
struct entry {
  uint8_t scene, y, streams, ticks, clear_cycles;
};
constexpr entry SEQUENCE[17] = {
    {7, 16, 1, 15, 0}, {2, 17, 1, 10, 0}, {9, 16, 1, 10, 1}, {8, 16, 1, 7, 0},  {13, 16, 2, 7, 0},
    {1, 16, 3, 2, 0},  {10, 16, 0, 0, 0}, {5, 16, 1, 10, 1}, {10, 16, 1, 7, 0}, {3, 16, 2, 2, 1},
    {4, 17, 1, 6, 0},  {3, 16, 2, 2, 1},  {6, 0, 1, 9, 0},   {3, 0, 2, 2, 1},   {12, 0, 3, 5, 0},
    {14, 0, 1, 4, 0},  {11, 0, 1, 150, 0},
};
constexpr uint16_t STILL_TICKS = 150;

void play_entry(const entry& e, int index) {
  dg_set_word(ds::intro_scene, e.scene);
  if (e.y) dg_set_word(ds::intro_y, e.y);
  intro_scene_load();
  // Entries 7 and 16 show the loaded picture for a while; 7 plays nothing.
  if (index == 6 || index == 15) {
    timer_start(0);
    wait_ticks(STILL_TICKS);
    if (index == 6) return;
  }
  dg_set_word(ds::intro_streams_per_cycle, e.streams);
  dg_set_word(ds::intro_ticks_per_step, e.ticks);
  if (e.clear_cycles) dg_set_word(ds::intro_cycles, 0);
  intro_play_scene();
  if (index == 8) {
    bitmap_put_call(first_picture(dg_far(ds::intro_bank)), dg_far(ds::intro_bitmap), 0, 0);
    show_scene();
  }
}

}  // namespace

void intro_play() {
  native_prologue_a("intro_play", 226);
  // The title: three pictures side by side.
  dg_set_far(ds::intro_streams.at(0), black_bitmap(320, 200));
  static constexpr uint16_t TITLE_BANKS[3] = {307, 308, 309}, TITLE_X[3] = {0, 112, 208};
  for (int i = 0; i < 3; ++i) {
    dg_set_far(ds::intro_streams.at(1), res_load0(TITLE_BANKS[i]));
    bitmap_put_call(first_picture(dg_far(ds::intro_streams.at(1))), dg_far(ds::intro_streams.at(0)), TITLE_X[i], 1);
    free_var(ds::intro_streams.at(1));
  }
  const uint32_t title = dg_far(ds::intro_streams.at(0));
  rtl_vga_put_bitmap_w(off_of(title), seg_of(title), 0, 0);
  free_var(ds::intro_streams.at(0));

  dg_set_far(ds::intro_bitmap, black_bitmap(SCENE_W, SCENE_H));
  dg_set_far(ds::intro_streams.at(0), 0);
  dg_set_far(ds::intro_streams.at(1), 0);

  // Keys pressed while the title stands are swallowed.
  timer_start(0);
  wait_ticks(100);
  do {
    native_charge(3);
    native_poll();
  } while (rtl_key_read() != 0xFFFF);
  dg_set_word(ds::intro_stop, 0);

  while (dg_word(ds::intro_stop) == 0) {
    native_charge(205);
    native_poll();
    for (int i = 0; i < 17 && dg_word(ds::intro_stop) == 0; ++i) play_entry(SEQUENCE[i], i);
  }

  for (uint16_t off : {ds::intro_streams.at(0), ds::intro_streams.at(1), ds::intro_streams.at(2), ds::intro_bank.off})
    if (dg_far(off) != 0) free_var(off);
  free_var(ds::intro_bitmap);
  const uint32_t black = black_bitmap(320, 200);
  game_call(rt::screen_wipe, off_of(black), seg_of(black), 0, 0, 320, 200, 1, 1);
  mem_free(off_of(black), seg_of(black));
}

void intro_play_scene() {
  native_prologue_a("intro_play_scene", 5);
  dg_set_word(ds::intro_step, 0);
  dg_set_word(ds::intro_done, 0);
  do {
    native_charge(20);
    native_poll();
    timer_start(0);
    intro_scene_step();
    wait_ticks(dg_word(ds::intro_ticks_per_step));
    if (rtl_key_read() != 0xFFFF || int16_t(rtl_mouse_read()) > 0) dg_set_word(ds::intro_stop, 1);
  } while (dg_word(ds::intro_done) == 0 && dg_word(ds::intro_stop) == 0);
}

void intro_scene_step() {
  native_prologue_a("intro_scene_step", 108);
  const uint16_t scene = dg_word(ds::intro_scene);
  if (dg_word(ds::intro_step) != 0) {
    if (dg_s16(ds::intro_hold) < int16_t(HOLD_FROM)) {
      intro_decode_frame();
      const uint16_t c = dg_word(ds::intro_step);
      dg_set_word(ds::intro_step, uint16_t(c + 1));
      const uint32_t start = dg_far(ds::intro_stream_start);
      const int8_t frames = int8_t(host_read8(seg_of(start), off_of(start)));
      if (int16_t(c) == frames) dg_set_word(ds::intro_step, 0);
    } else {
      dg_set_word(ds::intro_hold, uint16_t(dg_word(ds::intro_hold) - 1));
    }
  } else {
    bool cycle_over = false;
    if (dg_s16(ds::intro_next_stream) > dg_s16(ds::intro_streams_per_cycle)) {
      cycle_over = true;
      dg_set_word(ds::intro_next_stream, 1);
      const uint16_t cycles = uint16_t(dg_word(ds::intro_cycles) + 1);
      dg_set_word(ds::intro_cycles, cycles);
      // Scenes 3 and 9 play three cycles, scene 5 two, the others one.
      const bool more = scene == 3 || scene == 9 ? cycles != 3 : scene == 5 ? cycles != 2 : false;
      if (!more) dg_set_word(ds::intro_done, 1);
    }
    const int16_t next = dg_s16(ds::intro_next_stream);
    if (cycle_over || next == 1) {
      // Scene 1 freed its bank at loading: its picture stays as the streams left it.
      if (scene != 1) bitmap_put_call(first_picture(dg_far(ds::intro_bank)), dg_far(ds::intro_bitmap), 0, 0);
      dg_set_word(ds::intro_hold, 0);
    }
    if (next >= 1 && next <= 3) {
      const uint32_t start = dg_far(ds::intro_streams.at(next - 1));
      dg_set_far(ds::intro_stream_start, start);
      dg_set_far(ds::intro_stream_pos, far_make(seg_of(start), uint16_t(off_of(start) + 1)));
      dg_set_word(ds::intro_next_stream, uint16_t(next + 1));
      dg_set_word(ds::intro_step, uint16_t(dg_word(ds::intro_step) + 1));
    }
  }
  if (dg_word(ds::intro_done) != 0) {
    dg_set_word(ds::intro_next_stream, 1);
    return;
  }
  // Scene 2 stands still for five steps after its 34th frame.
  if (scene == 2 && dg_word(ds::intro_step) == 35 && dg_word(ds::intro_hold) == 0) dg_set_word(ds::intro_hold, 1005);
  show_scene();
}

void intro_scene_load() {
  native_prologue_a("intro_scene_load", 150);
  for (uint16_t off : {ds::intro_streams.at(0), ds::intro_streams.at(1), ds::intro_streams.at(2), ds::intro_bank.off})
    if (dg_word(uint16_t(off + 2)) != 0) free_var(off);
  const uint16_t k = dg_word(ds::intro_scene);
  const uint16_t row = ds::intro_scenes.at(k);
  dg_set_far(ds::intro_bank, res_load0(dg_word(row)));
  bitmap_put_call(first_picture(dg_far(ds::intro_bank)), dg_far(ds::intro_bitmap), 0, 0);
  if (k == 1) free_var(ds::intro_bank);
  for (int i = 0; i < 3; ++i) {
    const uint16_t r = dg_word(uint16_t(row + 2 + 2 * i));
    if (r != 0) dg_set_far(ds::intro_streams.at(i), res_load_lzw(r));
  }
  show_scene();
}

void intro_decode_frame() {
  native_prologue_a("intro_decode_frame", 9);
  rtl_wait_retrace();
  const uint32_t b = dg_far(ds::intro_bitmap);
  rtl_delta_apply_w(ds::intro_stream_pos, DGROUP_SEG, off_of(b), seg_of(b));
}
