// The stand-in game of the test engine (see standins.h): a game small enough to run in several
// seats before the game's own frame and rooms can, with state enough to tell seats, engines and
// runs apart.
#include <cstdio>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/mouse.h"
#include "app/mpsave.h"
#include "core/options.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/res.h"
#include "standins.h"
#include "stubs/game_call.h"
#include "app/natives.h"
#include "stubs/stub.h"
#include "core/routine_tables.h"
#include "stubs/routine_addrs.h"

namespace {

constexpr uint64_t DAY_FRAMES = 700;

uint32_t named(const char* name) {
  const uint32_t key = routine_key(name);
  if (!key) std::fprintf(stderr, "[standins] no routine %s\n", name);
  return key;
}

// One frame: the seat's requests, its mouse into its own places, the world's counter and random
// draw while the world may move, a mark of the seat on its screen, then the turn ends. Seat 0 (or
// a run without seats) lets the frame's time pass first; the other seats run with time frozen.
uint16_t game_frame_fn() {
  native_prologue_a("game_frame", 25);
  const int k = seat_cur < 0 ? 0 : seat_cur;
  if (k == 0)
    mp_requests_seat0();
  else
    seat_requests_run();
  dg_set_word(ds::frame_click, mouse_buttons & 1 ? 1 : mouse_buttons & 2 ? 2 : 0);
  dg_set_word(ds::cursor_x, uint16_t(mouse_x));
  dg_set_word(ds::cursor_y, uint16_t(mouse_y));
  if (world_now()) {
    dg_set_word(ds::clock_secs, uint16_t(dg_word(ds::clock_secs) + 1));
    const uint32_t r = named("random_n");
    dg_set_word(ds::game_minute, uint16_t(game_call(uint16_t(r >> 16), uint16_t(r), 1000, 0)));
  }
  host_write8(0xA000, uint16_t(8 * k), uint8_t(frame_no()));
  if (k == 0) {
    const uint64_t frame = frame_no();
    // Waiting counts as extra time, so that logical time passes too.
    while (frame_no() == frame) {
      clock_add_extra(100);
      native_poll();
    }
    if (frame_no() % DAY_FRAMES == 0) {
      dg_set_word(ds::game_day, uint16_t(dg_word(ds::game_day) + 1));
      mpsave_night();
    }
  }
  seat_yield();
  return 0;
}
void game_frame_standin() { stub_run<"", 16>(game_frame_fn); }

// What the seats' code calls besides the frame: only time passes (standins_charge_only).
constexpr const char* QUIET_NAMES[] = {
    "day_start_to_boss", "room_enter", "room_escape", "ui_on_left_click", "door_check_entry", "ui_draw_money",
    "ui_draw_viewers", "ui_draw_vizar_meter", "ui_draw_player_icons", "snd_room_music_start", "cursor_show",
    "cursor_hide", "bitmap_copy", "res_cache_unpack", "clock_hour", "tv_show_picture", "ui_status_text",
    "player_walk_out", "rtl_bitmap_fill_w", "screen_transition", "room_draw_border", "bld_update_frame",
    "clock_show_start", "ledger_add", "figures_load_sprites", "figure_load_sprite_slot", "game_clock_stop",
    "game_clock_start", "door_draw", "tv_family_stop", "tvinfo_fetch_titles", "tv_update_picture",
    "tv_family_update", "ai_budget_distribute", "panel_build", "panel_show_wipe"};

}  // namespace

void standins_plant_game() {
  native_plant(rt::game_frame.seg, rt::game_frame.off, game_frame_standin, 1);
  for (const char* name : QUIET_NAMES)
    if (const uint32_t key = named(name)) native_plant(uint16_t(key >> 16), uint16_t(key), standins_charge_only, 1);
}
