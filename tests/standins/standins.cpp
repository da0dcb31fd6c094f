// Stand-ins for game routines this build lacks (see standins.h).
#include "standins.h"

#include <cstdio>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/options.h"
#include "game/ds_map.h"
#include "rtl/blit.h"
#include "rtl/rtl.h"
#include "stubs/natives.h"
#include "stubs/stub.h"

namespace {

constexpr uint16_t PALETTE_RESOURCE = 1, INTRO_RESOURCE = 300, INTRO_SONG = 500;
// Frames the idle start waits for the script's quit before it ends the program itself.
constexpr uint64_t IDLE_FRAMES = 3000;

void bitmap_put_fn(uint32_t src, uint32_t dst, uint16_t x, uint16_t y) {
  native_prologue_a("bitmap_put", 24);
  // The put's parameter record, below the stack as the game's routine builds it.
  const uint16_t at = uint16_t(R.SP - 16);
  const uint16_t rec[6] = {off_of(src), seg_of(src), off_of(dst), seg_of(dst), uint16_t(int16_t(x) / 8), y};
  for (int i = 0; i < 6; ++i) host_write16(R.SS, uint16_t(at + 2 * i), rec[i]);
  rtl_bitmap_put(far_make(R.SS, at));
}
void bitmap_put_standin() { stub_run<"llww", 0>(bitmap_put_fn); }

uint16_t screen_wipe_fn(uint16_t off, uint16_t seg, uint16_t x, uint16_t y, uint16_t, uint16_t, uint16_t, uint16_t) {
  native_prologue_a("screen_wipe", 10);
  rtl_vga_put_bitmap_w(off, seg, uint16_t(x / 8), y);
  return 0;
}
void screen_wipe_standin() { stub_run<"wwwwwwww", 16>(screen_wipe_fn); }

void set_palette() {
  const uint32_t p = res_load_raw(PALETTE_RESOURCE, R.AX);
  if (!p) return;
  rtl_palette_set(p);
  mem_free(off_of(p), seg_of(p));
}

uint16_t game_main_fn(uint16_t, uint32_t) {
  state_activate();
  rtl_video_detect();
  rtl_kbd_detect();
  rtl_mouse_detect();
  rtl_mouse_setup();
  rtl_video_mode13();
  rtl_video_segs();
  rtl_kbd_flush();
  res_init();
  state_activate();
  set_palette();
  snd_init();
  const bool intro = res_exists(INTRO_RESOURCE, R.AX) != 0xFFFF && !new_game_opt && load_slot_opt == 0 && !skip_intro_opt;
  if (intro) {
    const int before = standins_blocks_in_use();
    snd_room_music_start(INTRO_SONG, 0, INTRO_SONG);
    intro_play();
    rtl_snd_room_music_stop(INTRO_SONG, 0);
    std::fprintf(stderr, "[standins] intro left %d blocks in use\n", standins_blocks_in_use() - before);
  } else {
    timer_start(0);
  }
  // Frames go on so that the script can look at the screen after the intro.
  const uint64_t until = frame_no() + IDLE_FRAMES;
  while (frame_no() < until) {
    native_charge(100);
    native_poll();
  }
  return 0;
}
void game_main_standin() { stub_run<"wl", 16>(game_main_fn); }

void plant_if_absent(uint16_t rel_seg, uint16_t off, native_fn fn) {
  if (!native_lookup_any(uint16_t(LOADSEG + rel_seg), off)) native_plant(rel_seg, off, fn, 1);
}

}  // namespace

void standins_plant() {
  plant_if_absent(0x0054, 0x0005, game_main_standin);
  plant_if_absent(0x105E, 0x0ED3, bitmap_put_standin);
  plant_if_absent(0x0054, 0x34BD, screen_wipe_standin);
}

int standins_blocks_in_use() {
  const uint32_t first = dg_far(ds::rt_heap_first), brk = dg_far(ds::rt_break);
  if (seg_of(first) == 0) return 0;
  uint32_t at = lin_addr(seg_of(first), off_of(first));
  const uint32_t end = lin_addr(seg_of(brk), off_of(brk));
  int n = 0;
  while (at < end) {
    const uint32_t size = host_read32(uint16_t(at >> 4), uint16_t(at & 15));
    if (size & 1) ++n;
    if ((size & ~1u) == 0) break;
    at += size & ~1u;
  }
  return n;
}
