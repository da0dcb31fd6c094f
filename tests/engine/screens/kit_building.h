// The building view on the test game's own files: its start state, the building's banks loaded as
// the start-up loads them (until the start-up runs in these tests), the figures' sprite slots, the
// view and screen bitmaps in the game heap, the VGA in mode 13h with the game's palette, and
// stand-ins for the clock hour, the master key and the money available. Used by the building's kit tests, the building
// fuzz target and the building benchmark.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../game/game_fixture.h"
#include "core/bios.h"
#include "core/dispatch.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "host/hr/hr.h"
#include "huffbank.h"
#include "rtl/blit.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "app/natives.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace kitbld {

// The hour since 17:00 from the game's hour word, so that scripts set it with a poke.
inline void clock_hour_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(dg_word(ds::game_hour) - 17); });
}
inline void money_standin() {
  stub_run<"w", 32>(+[](uint16_t) -> uint32_t { return 1234567; });
}
inline void master_key_standin() {
  stub_run<"ww", 16>(+[](uint16_t, uint16_t) -> uint16_t { return 0; });
}
inline uint16_t figure_field(int f, size_t field) { return uint16_t(ds::figures.at(f) + field); }
inline void floor_byte(int floor, size_t field, int slot, int v) {
  dg_set_byte(uint16_t(ds::floors.at(floor) + field + slot), uint8_t(v));
}

// A figure standing at (x, floor) with nowhere to go, steered: the figure step leaves it alone.
inline void place_figure(int f, int x, int floor, int phase = 0) {
  for (size_t b = 0; b < 30; b += 2) dg_set_word(uint16_t(ds::figures.at(f) + b), 0);
  dg_set_word(figure_field(f, offsetof(ds::figure_rec, x)), uint16_t(x));
  dg_set_word(figure_field(f, offsetof(ds::figure_rec, target_x)), uint16_t(x));
  dg_set_word(figure_field(f, offsetof(ds::figure_rec, floor)), uint16_t(floor));
  dg_set_word(figure_field(f, offsetof(ds::figure_rec, target_floor)), uint16_t(floor));
  dg_set_word(figure_field(f, ds::figure_kind), 2);
  dg_set_word(figure_field(f, ds::figure_step), 2);
  dg_set_word(figure_field(f, ds::figure_phase), uint16_t(phase));
  dg_set_word(figure_field(f, ds::figure_action), 1);
  dg_set_word(figure_field(f, offsetof(ds::figure_rec, target_door)), uint16_t(-1));
}

// The frame's screen bitmap onto the VGA (what the game's present does without the arrow).
inline void present() {
  const uint32_t s = dg_far(ds::screen_bitmap);
  rtl_vga_put_bitmap_w(uint16_t(s), uint16_t(s >> 16), 0, 0);
}
inline void present_standin() {
  stub_run<"", 16>(+[]() -> uint16_t {
    present();
    return 0;
  });
}

// The screen every room draws into: the screen bitmap, the arrow's buffers, the arrows' bank with
// the frame glyphs, the VGA in mode 13h with the game's palette, the arrow at (160, 150).
inline void screen_setup() {
  dg_set_far(ds::screen_bitmap, bitmap_alloc2(320, 120));
  for (uint16_t p : {ds::cursor_buf_old.off, ds::cursor_buf_new.off, ds::cursor_buf_work.off})
    dg_set_far(p, bitmap_alloc2(24, 11));
  const uint32_t arrows = res_load(kit::kCursorBank);
  for (int k = 1; k <= 3; ++k) dg_set_far(ds::cursor_sprites.at(k), far_plus(arrows, uint16_t(8 * k - 6)));
  dg_set_far(ds::frame_glyphs_1, far_plus(arrows, 8 * 4 - 6));
  dg_set_far(ds::frame_glyphs, far_plus(arrows, 8 * 13 - 6));
  bios_video_set_mode(0x13);
  std::vector<uint8_t> dac;
  for (const auto& c : kit::test_palette()) dac.insert(dac.end(), c.begin(), c.end());
  bios_dac_set(0, 256, dac.data());
  dg_set_word(ds::screen_segment, 0xA000);
  dg_set_word(ds::clip_rect.at(0), 0);
  dg_set_word(ds::cursor_mode, 1), dg_set_word(ds::cursor_drawn_x, 0xFFFF), dg_set_word(ds::cursor_x, 160), dg_set_word(ds::cursor_y, 150);
}

// With cells the 4x renderer keeps the cells of every picture from the banks' loads on.
inline void setup(bool cells = false) {
  gfix::setup_game();
  if (cells) hr_init();
  rtl_heap_install();
  native_plant(rt::clock_hour.seg, rt::clock_hour.off, clock_hour_standin, 1);
  native_plant(rt::master_key.seg, rt::master_key.off, master_key_standin, 1);
  native_plant(rt::money_available.seg, rt::money_available.off, money_standin, 1);
  native_plant(rt::present_frame.seg, rt::present_frame.off, present_standin, 1);
  // The start-up's loads of the building's banks and the packed scenery.
  dg_set_far(ds::door_bank, res_load(6));
  dg_set_far(ds::ground_bank, res_load(11));
  dg_set_far(ds::building_bank, res_load0(7));
  dg_set_far(ds::sign_bank, res_load(13));
  dg_set_far(ds::banner_bank, res_load(16));
  res_cache_packed(12, 2, 1);
  res_cache_packed(5, 0, 0);
  res_cache_packed(14, 1, 0);
  game_load(43, 0);
  dg_set_word(ds::game_hour, 19);
  // What the return to the building unpacks: the roof and the day's side scenery.
  dg_set_far(ds::roof_bank, res_cache_unpack(2, 1));
  dg_set_far(ds::side_scenery_bank, res_cache_unpack(0, 0));
  // The 60 figure sprite slots of 16 x 19 pixels, the sets loaded into them.
  dg_set_word(ds::figure_size_a, 4), dg_set_word(ds::figure_size_b, 4);
  const uint32_t slots = mem_calloc(482 + 60 * 304, 1);
  host_write16(uint16_t(slots >> 16), uint16_t(slots), 60);
  for (uint16_t i = 0; i < 60; ++i) {
    const uint16_t h = uint16_t(uint16_t(slots) + 8 * i + 2);
    host_write16(uint16_t(slots >> 16), h, 2);
    host_write16(uint16_t(slots >> 16), uint16_t(h + 2), 19);
    host_write16(uint16_t(slots >> 16), uint16_t(h + 4), uint16_t(uint16_t(slots) + 482 + 304 * i));
    host_write16(uint16_t(slots >> 16), uint16_t(h + 6), uint16_t(slots >> 16));
  }
  dg_set_far(ds::figure_sprites, slots);
  figures_load_sprites();
  dg_set_far(ds::bld_view_bitmap, bitmap_alloc2(208, 150));
  screen_setup();
  dg_set_word(ds::cursor_show_count, 0);
  dg_set_word(ds::current_room, 0), dg_set_word(ds::game_phase, 0), dg_set_word(ds::current_player, 1), dg_set_word(ds::own_figure, 0);
  dg_set_word(ds::elevator_speed, 3), dg_set_word(ds::elevator_floor, 1), dg_set_word(ds::elevator_subfloor, 0), dg_set_word(ds::elevator_stops, 0);
  dg_set_word(ds::elevator_served, uint16_t(-1)), dg_set_word(ds::elevator_queue_count, 0);
  dg_set_word(ds::bld_camera, 0), dg_set_word(ds::bld_light, 1), dg_set_word(ds::bld_redraw, 1), dg_set_word(ds::bld_start_overlay, 0);
  dg_set_word(ds::bld_bomb_timer, 0), dg_set_word(ds::bld_last_top, 0), dg_set_word(ds::bld_scenery_camera, uint16_t(-1)), dg_set_word(ds::door_message, 0);
  for (int f = 0; f < 6; ++f) place_figure(f, 60 + 30 * f, 1 + f % 3, f % 2 ? -1 : 1);
}

inline void teardown() {
  native_unplant_all();
  hr_shutdown();
  gfix::teardown_game();
}

}  // namespace kitbld
