// The main module: the game's main routine with its start-up and room loop. It writes the game
// routine's own call frames and clock charges step by step, so that memory, registers and T match
// an interpreted run (the differential tester and network games rely on it).
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/options.h"
#include "core/seats.h"
#include "game/ds_map.h"
#include "game/game_call.h"
#include "game/loop.h"
#include "host/hooks.h"
#include "rtl/blit.h"
#include "rtl/rtl.h"
#include "rules/fixes.h"
#include "stubs/natives.h"

game_loop_hook_set game_loop_hooks{};

namespace {

// The routines the main routine calls in frames.
constexpr game_routine MEM_ZERO{0x0E35, 0x0873}, RES_INIT{0x0D5E, 0x0001}, DISK_END{0x0D5E, 0x0066},
    DISK_BEGIN{0x0D5E, 0x0050}, SND_INIT{0x35F8, 0x0003}, TIMER_INIT{0x365D, 0x0000}, RES_LOAD{0x0D5E, 0x01A1},
    RES_LOAD_RAW{0x0D5E, 0x00A0}, RES_LOAD0{0x0D5E, 0x011B}, MEM_FREE{0x0D5E, 0x0729}, MEM_CALLOC{0x0D5E, 0x06FB},
    CHOOSE_LANGUAGE{0x0054, 0x4233}, LOAD_INIT_DATA{0x0054, 0x0A0B}, RES_EXISTS{0x385D, 0x0241},
    MUSIC_START{0x35F8, 0x037C}, INTRO_PLAY{0x365F, 0x03F2}, MUSIC_STOP{0x35F8, 0x058F},
    LOAD_TABLES{0x1C18, 0x000C}, BANK_MEM_SIZE{0x3839, 0x0004}, CACHE_PACKED{0x0D5E, 0x050F},
    SPRITE_STRIDE{0x0D5E, 0x043A}, LOAD_SPRITES{0x0D5E, 0x05BC}, GAME_LOAD{0x229E, 0x1386},
    MOUSE_BOUNDS{0x0ED7, 0x0BBE}, BITMAP_ALLOC{0x382C, 0x000E}, PANEL_BUILD{0x105E, 0x14CA},
    PANEL_SHOW_WIPE{0x0ED7, 0x0A8C}, PLAYER_ICONS{0x2B74, 0x11D8}, CLOCK_SHOW_START{0x0054, 0x3701},
    ROOM_ENTER{0x0054, 0x0E5F}, ROOM_RETURN{0x0054, 0x0D03}, ROOM_ESCAPE{0x0054, 0x2741},
    CURSOR_SHOW{0x105E, 0x000E}, CURSOR_HIDE{0x105E, 0x01AE}, DRAW_MONEY{0x26A7, 0x00E4},
    DRAW_VIEWERS{0x26A7, 0x3654}, DRAW_VIZAR_METER{0x26A7, 0x01DF}, DAY_START_TO_BOSS{0x0054, 0x33B3},
    CLOCK_STOP{0x0D5E, 0x0280}, CLOCK_RESET{0x0D5E, 0x025C}, CLOCK_GET{0x0D5E, 0x02D6}, GAME_FRAME{0x0ED7, 0x0004},
    DOOR_CHECK{0x1DA8, 0x3643}, LEFT_CLICK{0x05FF, 0x000A}, NEWGAME_CLICK{0x0AA4, 0x0AC5},
    SCREEN_TRANSITION{0x0054, 0x3481};

// Exit functions in the order the game registers them (absolute segments).
constexpr uint32_t EXIT_FNS[4] = {0x3A090001, 0x380D000D, 0x38F10000, 0x37A80376};

constexpr uint16_t NO_LANGUAGE = 0xFFFF, ABSENT = 0xFFFF;
constexpr uint16_t INTRO_RESOURCE = 300, INTRO_SONG = 500;
constexpr int16_t END_ROOM = 1000, NEWGAME_ROOM = 65, ROOMBOARD_ROOM = 61, SAVE_ROOM = 58;
constexpr int16_t ROOMBOARD_SECONDS = 900;
constexpr uint16_t DOOR_PRODTIME = 244;
constexpr uint8_t HOTSPOT_START = 74, HOTSPOT_LOAD = 75;
constexpr int SPRITE_SLOTS = 60, MAX_STARS = 10, NAME_BYTES = 41;

inline void charge(uint64_t n) { native_charge(n); }
void push_word(uint16_t v) {
  R.SP = uint16_t(R.SP - 2);
  host_write16(R.SS, R.SP, v);
}
uint16_t pop_word() {
  const uint16_t v = host_read16(R.SS, R.SP);
  R.SP = uint16_t(R.SP + 2);
  return v;
}
uint16_t local_at(int d) { return uint16_t(R.BP - d); }
int16_t sword(uint16_t off) { return int16_t(dg_word(off)); }
uint16_t fig_field(size_t field) { return uint16_t(ds::figures.at(dg_word(ds::own_figure)) + field); }

// A far pointer result stored at a data-segment place.
uint32_t to_place(uint16_t place, uint32_t p) {
  dg_set_far(place, p);
  return p;
}
uint32_t load(uint16_t ret, game_routine r, uint16_t id, uint16_t place) {
  return to_place(place, framed_call(r, ret, 1, id));
}
void free_at(uint16_t ret, uint16_t place) {
  const uint32_t p = dg_far(place);
  framed_call(MEM_FREE, ret, 2, seg_of(p), off_of(p));
}
void bitmap_at(uint16_t ret, uint16_t w, uint16_t h, uint16_t place) {
  to_place(place, framed_call(BITMAP_ALLOC, ret, 2, h, w));
}
void palette_from(uint16_t ret_load, uint16_t ret_free, uint16_t id, uint16_t charge_load) {
  load(ret_load, RES_LOAD_RAW, id, ds::palette_buf);
  charge(7);
  rtl_palette_set(dg_far(ds::palette_buf));
  charge(charge_load);
  free_at(ret_free, ds::palette_buf);
}

void args(int16_t argc, uint32_t argv) {
  if (argc < 2) {
    charge(6);
    return;
  }
  const uint8_t c = far_byte(far_far(argv, 4));
  switch (c) {
    case 'd': dg_set_word(ds::text_language, 0), charge(13); break;
    case 'D': dg_set_word(ds::text_language, 0), charge(17); break;
    case 'e': dg_set_word(ds::text_language, 1), charge(13); break;
    case 'E': dg_set_word(ds::text_language, 1), charge(17); break;
    default: charge(16);
  }
  const uint32_t stars = far_far(argv, 8);
  host_write16(R.SS, local_at(4), off_of(stars));
  host_write16(R.SS, local_at(2), seg_of(stars));
  R.SI = 0;
  charge(9);
  if (far_byte(stars) == '*') {
    do {
      native_poll();
      R.SI = uint16_t(R.SI + 1);
      charge(4);
    } while (far_byte(stars, R.SI) == '*');
    charge(int16_t(R.SI) > MAX_STARS ? 10 : 11);
  } else {
    R.SI = 0;
    charge(11);
  }
  dg_set_word(ds::cpu_money_stars, int16_t(R.SI) < MAX_STARS ? R.SI : MAX_STARS);
}

// The 60 figure sprite slots: headers of 16 x 19 pixels over consecutive pictures.
void figure_sprites() {
  const uint16_t s = uint16_t(framed_call(SPRITE_STRIDE, 0x3E5, 2, 1, 304));
  dg_set_word(ds::figure_stride, s);
  charge(12);
  const uint16_t size = uint16_t((SPRITE_SLOTS * s + 482) & 0xFFFE);
  const uint32_t block = to_place(ds::figure_sprites, framed_call(MEM_CALLOC, 0x402, 2, 1, size));
  far_set_word(block, 0, SPRITE_SLOTS);
  host_write16(R.SS, local_at(4), uint16_t(off_of(block) + 482));
  host_write16(R.SS, local_at(2), seg_of(block));
  R.SI = 0;
  charge(13);
  for (int i = 0; i < SPRITE_SLOTS; ++i) {
    native_poll();
    const uint16_t h = uint16_t(8 * R.SI + 2);
    far_set_word(block, h, 2);
    far_set_word(block, uint16_t(h + 2), 19);
    far_set_word(block, uint16_t(h + 4), host_read16(R.SS, local_at(4)));
    far_set_word(block, uint16_t(h + 6), host_read16(R.SS, local_at(2)));
    charge(35);
    const uint16_t d = uint16_t(framed_call(SPRITE_STRIDE, 0x47E, 2, 1, 304));
    host_write16(R.SS, local_at(4), uint16_t(host_read16(R.SS, local_at(4)) + d));
    R.SI = uint16_t(R.SI + 1);
    charge(i + 1 < SPRITE_SLOTS ? 5 : 6);
  }
}

// The host layer's views of the game's state (room, panel, cursor, carried item), from the
// moment the panel is up.
void install_host_views() {
  host_game_hooks.game_room = game_room;
  host_game_hooks.tv_panel_up = game_panel_up;
  host_game_hooks.drag_hot = game_drag_hot;
  host_game_hooks.cursor = game_cursor;
  host_game_hooks.cursor_still = game_cursor_still;
}

void start_up() {
  framed_call(MEM_ZERO, 0x093, 3, 200, DGROUP_SEG, ds::planner_day_offset);
  dg_set_word(ds::elevator_speed, 3);
  dg_set_word(ds::anim_rate, 12);
  dg_set_word(ds::start_flag_7a28, 1);
  const int atexit_charge[4] = {9, 6, 6, 6};
  for (int i = 0; i < 4; ++i) {
    charge(atexit_charge[i]);
    rtl_atexit(EXIT_FNS[i]);
  }
  charge(2), rtl_video_detect();
  charge(1), rtl_video_mode13();
  charge(5), rtl_video_segs();
  charge(2), rtl_kbd_detect();
  charge(1), rtl_kbd_flush();
  charge(1), framed_call(RES_INIT, 0x10F);
  charge(1), framed_call(DISK_END, 0x114);
  charge(1), framed_call(DISK_BEGIN, 0x119);
  charge(1), framed_call(SND_INIT, 0x11E);
  charge(1), framed_call(DISK_END, 0x123);
  charge(1), rtl_mouse_detect();
  charge(1), rtl_mouse_setup();
  charge(1), framed_call(TIMER_INIT, 0x132);
  charge(3), load(0x13B, RES_LOAD, 3, ds::font0_bank);
  charge(7);
  const uint32_t bank = load(0x14D, RES_LOAD, 2, ds::band_end_bank);
  // Header k lies 8k - 6 bytes into the bank.
  for (int k = 1; k <= 3; ++k) dg_set_far(ds::cursor_sprites.at(k), far_plus(bank, uint16_t(8 * k - 6)));
  dg_set_far(ds::frame_glyphs_1, far_plus(bank, 8 * 4 - 6));
  dg_set_far(ds::frame_glyphs, far_plus(bank, 8 * 13 - 6));
  charge(28);
  palette_from(0x1A9, 0x1CF, 299, 4);

  charge(4);
  const bool ask = dg_word(ds::text_language) == NO_LANGUAGE;
  if (ask) framed_call(CHOOSE_LANGUAGE, 0x1DE);
  charge(ask ? 1 : 4);
  framed_call(LOAD_INIT_DATA, 0x1E3);
  dg_set_word(ds::current_player, 1);
  charge(4);
  const uint16_t intro_size = uint16_t(framed_call(RES_EXISTS, 0x1F2, 1, INTRO_RESOURCE));
  charge(4);
  if (new_game_opt || load_slot_opt || (skip_intro_opt && !difftest_on)) {
    timer_start(0);
  } else if (intro_size != ABSENT) {
    charge(5), framed_call(MUSIC_START, 0x205, 2, 0, INTRO_SONG);
    charge(2), framed_call(INTRO_PLAY, 0x20D);
    charge(5), framed_call(MUSIC_STOP, 0x219, 2, 0, INTRO_SONG);
    charge(1);
  }
  charge(5);
  tables_count_init();
  to_place(ds::films_ptr, framed_call(MEM_CALLOC, 0x229, 2, 23, uint16_t(g_nfilms + 1)));
  charge(8), to_place(ds::series_ptr, framed_call(MEM_CALLOC, 0x240, 2, 57, uint16_t(g_nseries + 1)));
  charge(8), to_place(ds::screenplays_ptr, framed_call(MEM_CALLOC, 0x257, 2, 435, 51));
  state_activate();
  charge(4), framed_call(LOAD_TABLES, 0x266);
  charge(3);
  palette_from(0x26F, 0x295, 1, 4);
  charge(2), framed_call(DISK_BEGIN, 0x29D);
  charge(3), load(0x2A6, RES_LOAD, 6, ds::res6_bank);
  charge(7), load(0x2B8, RES_LOAD, 11, ds::lot_marker_bank);
  charge(7), load(0x2CA, RES_LOAD, 15, ds::panel_bank);
  charge(7), load(0x2DC, RES_LOAD0, 4, ds::border_bank);
  charge(7), load(0x2EE, RES_LOAD0, 7, ds::band_tile_bank);
  charge(7), load(0x300, RES_LOAD, 13, ds::res13_bank);
  charge(7), load(0x312, RES_LOAD, 16, ds::res16_bank);
  if (game_loop_hooks.tarvisk_sign) game_loop_hooks.tarvisk_sign();
  charge(7);
  const uint32_t border = dg_far(ds::border_bank);
  const uint16_t n = uint16_t(framed_call(BANK_MEM_SIZE, 0x328, 2, seg_of(border), off_of(border)));
  const uint16_t v = uint16_t(8 * n - 784);
  dg_set_word(ds::figure_size_a, uint16_t(v / 424));
  dg_set_word(ds::figure_size_b, v < 3392 ? 1 : 0);
  charge(v < 3392 ? 20 : 19), framed_call(CACHE_PACKED, 0x364, 3, 1, 2, 12);
  charge(8), framed_call(CACHE_PACKED, 0x376, 3, 0, 0, 5);
  charge(8), framed_call(CACHE_PACKED, 0x389, 3, 0, 1, 14);
  charge(8), framed_call(CACHE_PACKED, 0x39C, 3, 0, 11, 238);
  charge(8), framed_call(CACHE_PACKED, 0x3AF, 3, 0, 10, 237);
  charge(8), framed_call(CACHE_PACKED, 0x3C2, 3, 0, 9, 236);
  charge(8), framed_call(CACHE_PACKED, 0x3D5, 3, 0, 14, 220);
  charge(6);
  figure_sprites();
  framed_call(LOAD_SPRITES, 0x48F);
  charge(3), load(0x498, RES_LOAD_RAW, 164, ds::population_map);
  charge(5), framed_call(DISK_END, 0x4A6);
  charge(3), framed_call(GAME_LOAD, 0x4AF, 1, 43);
  fix_film200_record();
  fix_live_aid_record();
  fix_video_conn_record();

  dg_set_word(ds::cursor_x, 160);
  dg_set_word(ds::cursor_y, 100);
  dg_set_word(ds::bld_camera, 0);
  dg_set_word(ds::elevator_floor, 1);
  dg_set_word(ds::current_room, 0);
  dg_set_word(ds::start_word_8e7c, 2);
  dg_set_word(ds::own_figure, uint16_t(dg_word(ds::current_player) - 1));
  dg_set_word(ds::font_selector, 0);
  dg_set_word(ds::cursor_mode, 1);
  charge(14), framed_call(MOUSE_BOUNDS, 0x4ED);
  charge(5), to_place(ds::coverage_map, framed_call(MEM_CALLOC, 0x4FA, 2, 1, 4578));
  state_activate();
  dg_set_word(ds::game_hour, 17);
  charge(7), load(0x513, RES_LOAD0, 9, ds::res9_bank);
  charge(7), load(0x525, RES_LOAD, 10, ds::res10_bank);
  charge(9), bitmap_at(0x53B, 320, 80, ds::panel_bitmap);
  charge(4), framed_call(PANEL_BUILD, 0x54A);
  charge(3), free_at(0x557, ds::res10_bank);
  charge(4), free_at(0x567, ds::res9_bank);
  charge(2), framed_call(PANEL_SHOW_WIPE, 0x56F);
  game_panel_shown = 1;
  install_host_views();
  charge(3), free_at(0x57C, ds::panel_bitmap);
  charge(2), framed_call(PLAYER_ICONS, 0x584);
  charge(5), bitmap_at(0x591, 120, 100, ds::tvfam_sprite_area);
  charge(8), bitmap_at(0x5A8, 24, 11, ds::cursor_buf_new);
  charge(8), bitmap_at(0x5BF, 24, 11, ds::cursor_buf_old);
  charge(8), bitmap_at(0x5D6, 24, 11, ds::cursor_buf_work);
  charge(8), bitmap_at(0x5ED, 48, 11, ds::status_strip);
  charge(8), bitmap_at(0x604, 48, 11, ds::status_strip_bg);
  charge(8), bitmap_at(0x61B, 104, 58, ds::tv_family_room);
  charge(8), bitmap_at(0x632, 320, 120, ds::screen_bitmap);
  charge(8), bitmap_at(0x649, 136, 56, ds::status_window_bitmap);
  charge(8), bitmap_at(0x660, 208, 150, ds::view_bitmap);
  charge(10);
  const uint32_t strip = dg_far(ds::status_strip_bg);
  rtl_vga_get_bitmap_w(off_of(strip), seg_of(strip), 19, 127);
  charge(2), framed_call(CLOCK_SHOW_START, 0x687);
  dg_set_word(ds::cursor_show_count, 0);
  charge(2);
}

// The start options on the new-game screen: a new game, a network load or a slot load.
void start_options() {
  if (new_game_opt && mp_load_opt) {
    new_game_opt = 0;
    if (game_loop_hooks.mpsave_load_start) game_loop_hooks.mpsave_load_start();
    return;
  }
  if (new_game_opt) {
    new_game_opt = 0;
    if (difficulty_opt) dg_set_word(ds::difficulty, uint16_t(difficulty_opt));
    for (int p = 1; p <= 3; ++p) {
      const char* name = new_game_names[p - 1];
      if (!name[0]) continue;
      const uint32_t buf = dg_far(ds::player_record.at(p));
      for (int i = 0; i < NAME_BYTES; ++i) far_set_byte(buf, uint16_t(i), 0);
      for (int i = 0; i < 9 && name[i]; ++i) far_set_byte(buf, uint16_t(i), uint8_t(name[i]));
    }
    dg_set_far(ds::clock_acc, uint32_t(dg_far(ds::clock_acc) + uint32_t(seed_opt)));
    host_write8(DGROUP_SEG, ds::hotspot_id, HOTSPOT_START);
    game_call(NEWGAME_CLICK.seg, NEWGAME_CLICK.off);
    dg_set_far(ds::current_player_record,
               far_make(DGROUP_SEG, ds::player_record.at(dg_word(ds::current_player))));
    return;
  }
  if (load_slot_opt) {
    const unsigned slot = unsigned(load_slot_opt);
    const uint16_t x = dg_word(ds::cursor_x), y = dg_word(ds::cursor_y);
    load_slot_opt = 0;
    host_write8(DGROUP_SEG, ds::hotspot_id, HOTSPOT_LOAD);
    game_call(NEWGAME_CLICK.seg, NEWGAME_CLICK.off);
    if (sword(ds::current_room) == SAVE_ROOM && dg_word(ds::room_mode) == 4) {
      dg_set_word(ds::cursor_x, uint16_t((slot - 1) / 5 * 118 + 96));
      dg_set_word(ds::cursor_y, uint16_t((slot - 1) % 5 * 17 + 26));
      game_call(LEFT_CLICK.seg, LEFT_CLICK.off);
    }
    dg_set_word(ds::cursor_x, x);
    dg_set_word(ds::cursor_y, y);
    if (dg_word(ds::game_state) == 3)
      std::fprintf(stderr, "[load-slot] slot %u loaded: day %u\n", slot, unsigned(dg_word(ds::game_day)));
    else
      std::fprintf(stderr, "[load-slot] slot %u not loaded: empty, or refused (the safe says why)\n", slot);
  }
}

// game_state 2: a game was started or loaded; the day starts with the walk to the boss.
void day_start() {
  const bool loaded = game_loop_hooks.mp_loaded && game_loop_hooks.mp_loaded();
  charge(7);
  dg_set_word(ds::day_end_active, 1);
  dg_set_word(ds::bld_scenery_dirty, 1);
  framed_call(ROOM_RETURN, 0x6CD);
  charge(1), framed_call(DRAW_MONEY, 0x6D2);
  charge(1), framed_call(DRAW_VIEWERS, 0x6D7);
  if (loaded) {
    game_call(DRAW_VIZAR_METER.seg, DRAW_VIZAR_METER.off);
    game_call(PLAYER_ICONS.seg, PLAYER_ICONS.off);
  }
  dg_set_word(ds::bld_full_redraw, loaded ? 0 : 1);
  charge(2);
  if (!(seats_humans && seat_out[0])) framed_call(DAY_START_TO_BOSS, 0x6E2);
  dg_set_word(ds::bld_full_redraw, 0);
  charge(2);
  seat_clock_world = 1;
  framed_call(CLOCK_STOP, 0x6ED);
  charge(1), framed_call(CLOCK_RESET, 0x6F2);
  seat_clock_world = 0;
  dg_set_word(ds::day_end_active, 0);
  charge(2), framed_call(CURSOR_SHOW, 0x6FD);
  dg_set_word(ds::game_state, 3);
  charge(1);
}

void door_reached() {
  charge(8);
  const uint16_t r = uint16_t(framed_call(DOOR_CHECK, 0x7CE, 2, 0, dg_word(ds::own_figure)));
  if (r == DOOR_PRODTIME && game_loop_hooks.prodtime_door_check)
    game_loop_hooks.prodtime_door_check(dg_word(ds::own_figure));
  dg_set_word(ds::building_message, r);
  charge(4);
  if (r == 0) {
    charge(2), framed_call(ROOM_ENTER, 0x80E, 1, host_read16(R.SS, local_at(8)));
    charge(2);
    return;
  }
  dg_set_word(fig_field(offsetof(ds::figure_rec, walking)), 2);
  dg_set_word(fig_field(offsetof(ds::figure_rec, target_door)), 0xFFFF);
  charge(17);
}

void no_door() {
  if (sword(ds::current_room) == 0) {
    charge(14);
    if (sword(fig_field(offsetof(ds::figure_rec, state))) == 3) {
      charge(9);
      if (sword(fig_field(offsetof(ds::figure_rec, target_door))) == -2) {
        charge(3), framed_call(ROOM_ENTER, 0x754, 1, uint16_t(ROOMBOARD_ROOM));
        charge(2);
      }
    }
  } else {
    charge(5);
  }
  if (sword(ds::current_room) == ROOMBOARD_ROOM) {
    charge(6), framed_call(CLOCK_GET, 0x767, 2, R.SS, local_at(6));
    charge(5);
    const int16_t secs = int16_t(host_read16(R.SS, local_at(6)));
    if (secs > int16_t(sword(ds::roomboard_entry_time) + ROOMBOARD_SECONDS)) {
      charge(3);
      while (sword(ds::current_room) > 0) {
        native_poll();
        charge(1), framed_call(ROOM_ESCAPE, 0x77C);
        charge(2);
      }
    }
  } else {
    charge(2);
  }
  // A click acts once: a new one only after a frame without it (DI latches).
  const uint16_t b = dg_word(ds::frame_click);
  if (b != 0 && R.DI != 0) {
    charge(4);
  } else if (b != 0) {
    R.DI = 1;
    if (b == 1) {
      charge(10), framed_call(LEFT_CLICK, 0x7B2);
    } else if (b == 2) {
      charge(10);
      if (sword(ds::current_room) != 0) framed_call(ROOM_ESCAPE, 0x7A4), charge(1);
    } else {
      charge(9);
    }
  } else {
    charge(2);
  }
  if (dg_word(ds::frame_click) != 0) {
    charge(3);
  } else if (R.DI == 1) {
    R.DI = 0;
    charge(6);
  } else {
    charge(5);
  }
}

void room_loop() {
  for (;;) {
    if (seats_humans) mp_requests_seat0();
    charge(3);
    if (sword(ds::current_room) == END_ROOM) return;
    native_poll();
    switch (dg_word(ds::game_state)) {
      case 0:
        dg_set_word(ds::day_end_active, 2);
        charge(6), framed_call(ROOM_ENTER, 0x6A6, 1, uint16_t(NEWGAME_ROOM));
        charge(3), framed_call(CURSOR_SHOW, 0x6AD);
        dg_set_word(ds::game_state, 1);
        charge(2);
        start_options();
        break;
      case 2: day_start(); break;
      case 1:
      case 3: charge(4); break;
      default: break;
    }
    charge(1);
    uint16_t door = uint16_t(framed_call(GAME_FRAME, 0x708));
    if (seats_humans && seat_paused_by_other()) {
      door = 0;
      dg_set_word(ds::frame_click, 0);
    }
    host_write16(R.SS, local_at(8), door);
    if (door != 0)
      door_reached();
    else
      no_door();
  }
}

}  // namespace

void framed(uint16_t ret, int count, uint16_t w1, uint16_t w2, uint16_t w3) {
  const uint16_t w[3] = {w1, w2, w3};
  for (int i = 0; i < count && i < 3; ++i) push_word(w[i]);
  push_word(MAIN_CODE_SEG);
  push_word(ret);
}

uint32_t framed_call(game_routine r, uint16_t ret, int count, uint16_t w1, uint16_t w2, uint16_t w3) {
  framed(ret, count, w1, w2, w3);
  // The callee's return takes the return address off; its arguments stay for us to remove.
  call_far(uint16_t(LOADSEG + r.seg), r.off);
  R.SP = uint16_t(R.SP + 2 * count);
  return uint32_t(R.DX) << 16 | R.AX;
}

uint16_t game_main(uint16_t argc, uint32_t argv) {
  native_poll();
  state_activate();
  push_word(R.BP);
  R.BP = R.SP;
  R.SP = uint16_t(R.SP - 8);
  push_word(R.SI);
  push_word(R.DI);
  R.DI = 0;
  dg_set_word(ds::text_language, NO_LANGUAGE);
  charge(9);
  args(int16_t(argc), argv);
  start_up();
  room_loop();

  framed_call(CURSOR_HIDE, 0x823);
  charge(13);
  const uint32_t screen = dg_far(ds::screen_bitmap);
  rtl_bitmap_fill_w(off_of(screen), seg_of(screen), 0, 0, 40, 120, 0);
  charge(8);
  const uint16_t result = uint16_t(framed_call(SCREEN_TRANSITION, 0x852, 3, 4, 2, 1));
  R.SP = uint16_t(R.BP - 12);
  R.DI = pop_word();
  R.SI = pop_word();
  R.SP = R.BP;
  R.BP = pop_word();
  charge(6);
  return result;
}

// ---- the room stack ----

namespace {

constexpr game_routine CLOCK_PAUSE{0x0D5E, 0x073B}, CLOCK_RESUME{0x0D5E, 0x0773}, CLOCK_START{0x0D5E, 0x02B1},
    ROOM_FREE_ASSETS{0x0054, 0x1DB7}, ROOM_LOAD_ASSETS{0x0054, 0x0F79}, ROOM_ANIM_UPDATE{0x105E, 0x17D1},
    PRESENT_FRAME{0x0ED7, 0x08B8}, CACHE_UNPACK{0x0D5E, 0x0558}, CLOCK_HOUR{0x1DA8, 0x1EC6},
    BLD_RENDER_FLOORS{0x193D, 0x000F}, BLD_UPDATE_FRAME{0x193D, 0x0C1C}, CLIP_RESET{0x105E, 0x11B5},
    SCREEN_WIPE{0x0054, 0x34BD};
constexpr int ROOM_STACK_ROOM = 11;  // entries before door_index
constexpr int16_t FILM_DEALER = 8, SHOP = 63;

uint32_t call(game_routine r) { return game_call(r.seg, r.off); }
template <class... W>
uint32_t call(game_routine r, W... w) {
  return game_call(r.seg, r.off, w...);
}

int& room_depth_of_seat() { return seat_room_depth[seat_cur < 0 ? 0 : seat_cur]; }
void room_change_begin() {
  room_depth_of_seat() += 1;
  seat_busy_update();
}
void room_change_end() {
  room_depth_of_seat() -= 1;
  seat_busy_update();
}

// The wipe's wait per ring: none with human seats or with fast rooms outside the differential test.
uint16_t wipe_delay() { return seats_humans || (fast_rooms && !difftest_on) ? 0 : 1; }

uint16_t room_music_owner() { return dg_word(ds::room_owner); }

// The room's pictures with its music around them; entering the film dealer starts its music after
// the pictures (a return does not).
void room_assets_with_music(int16_t room, bool entering) {
  const bool music_last = entering && room == FILM_DEALER;
  call(MUSIC_STOP, uint16_t(room), room_music_owner());
  call(ROOM_FREE_ASSETS);
  if (!music_last) call(MUSIC_START, uint16_t(room), room_music_owner());
  call(ROOM_LOAD_ASSETS, uint16_t(room));
  if (music_last) call(MUSIC_START, uint16_t(room), room_music_owner());
}

}  // namespace

uint16_t room_enter(uint16_t room_word) {
  room_change_begin();
  native_prologue_a("room_enter", 94);
  const int16_t room = int16_t(room_word);
  call(CLOCK_PAUSE);
  call(CURSOR_HIDE);
  dg_set_word(ds::room_change_word, 0);
  const uint16_t depth = uint16_t(dg_word(ds::room_stack_depth) + 1);
  if (depth > ROOM_STACK_ROOM) {
    // A twelfth entry would overwrite the door index; the game's own paths never nest this deep.
    std::fprintf(stderr, "[rooms] room stack full entering room %d\n", room);
    std::exit(1);
  }
  dg_set_word(ds::room_stack_depth, depth);
  dg_set_word(ds::room_stack.at(depth), dg_word(ds::current_room));
  dg_set_word(ds::current_room, room_word);
  if (room > 0) {
    const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
    const int16_t floor = int16_t(dg_word(uint16_t(fig + offsetof(ds::figure_rec, floor))));
    const int16_t door = int16_t(dg_word(uint16_t(fig + offsetof(ds::figure_rec, target_door))));
    const uint16_t owner_at = uint16_t(ds::floors.at(floor) + offsetof(ds::floor_rec, owner) + door);
    dg_set_word(ds::room_owner, host_read8(DGROUP_SEG, owner_at));
    room_assets_with_music(room, true);
    dg_set_word(ds::status_window_dirty, 1);
    if (room != SHOP) R.AX = 2, call(SCREEN_TRANSITION, 2, wipe_delay(), 4);
    if (room == ROOMBOARD_ROOM) call(CLOCK_GET, ds::roomboard_entry_time.off, DGROUP_SEG);
    dg_set_word(ds::room_anim_flag, 0);
  }
  call(CURSOR_SHOW);
  room_change_end();
  return uint16_t(call(CLOCK_RESUME));
}

uint16_t room_return() {
  room_change_begin();
  native_prologue_a("room_return", 111);
  call(CLOCK_PAUSE);
  call(CURSOR_HIDE);
  dg_set_word(ds::room_change_word, 0);
  const int16_t old = sword(ds::current_room);
  const uint16_t depth = dg_word(ds::room_stack_depth);
  dg_set_word(ds::current_room, dg_word(ds::room_stack.at(depth)));
  dg_set_word(ds::room_stack_depth, uint16_t(depth - 1));
  const int16_t room = sword(ds::current_room);
  if (old > 0) {
    call(ROOM_ANIM_UPDATE, 2);
    room_assets_with_music(room, false);
    if (room != 0) R.AX = 1, call(SCREEN_TRANSITION, 1, wipe_delay(), 4);
  } else if (old < 0) {
    call(PRESENT_FRAME);
  }
  if (old > 0 && room == 0) {
    // Back in the building: its view is rebuilt and one frame runs before the clock resumes.
    dg_set_word(ds::bld_entering, 1);
    call(CLOCK_STOP);
    dg_set_far(ds::status_window_bitmap, call(BITMAP_ALLOC, 136, 56));
    dg_set_far(ds::view_bitmap, call(BITMAP_ALLOC, 208, 150));
    dg_set_far(ds::bld_pictures_2, call(CACHE_UNPACK, 2, 1));
    const uint16_t night = int16_t(call(CLOCK_HOUR)) > 3 ? 1 : 0;
    dg_set_far(ds::bld_pictures, call(CACHE_UNPACK, night, 0));
    call(CLOCK_START);
    dg_set_word(ds::bld_scenery_dirty, 1);
    dg_set_word(ds::status_window_dirty, 1);
    call(BLD_RENDER_FLOORS, dg_word(ds::bld_camera));
    call(BLD_UPDATE_FRAME);
    R.AX = 0, call(SCREEN_TRANSITION, 1, wipe_delay(), 4);
    call(GAME_FRAME);
    dg_set_word(ds::bld_entering, 0);
  }
  call(CURSOR_SHOW);
  room_change_end();
  return uint16_t(call(CLOCK_RESUME));
}

uint16_t screen_transition(uint16_t direction, uint16_t delay, uint16_t kind, uint16_t carry) {
  native_prologue_a("screen_transition", 24);
  call(CLIP_RESET);
  if (kind != 4) return carry;
  call(CLIP_RESET);
  const uint32_t screen = dg_far(ds::screen_bitmap);
  return uint16_t(call(SCREEN_WIPE, off_of(screen), seg_of(screen), 0, 0, 320, 120, direction, delay));
}

// ---- the day start, the keyboard and the language prompt ----

namespace {

constexpr game_routine DRAW_SPRITE{0x105E, 0x0D3B}, QUEUE_REMOVE{0x105E, 0x1078}, LANG_PROMPT_BOX{0x2B74, 0x0BDD};
constexpr int16_t BOSS_ROOM = 3, BOSS_DOOR = 2, BOSS_X = 153, PAUSE_ROOM = -5;
constexpr uint16_t LANG_PROMPT_RESOURCE = 41, LANG_PROMPT_BYTES = 40, LANG_BAND_TOP = 92, LANG_BAND_END = 108;

uint16_t figure_word(int i, size_t field) { return dg_word(uint16_t(ds::figures.at(i) + field)); }
void set_figure_word(int i, size_t field, uint16_t v) { dg_set_word(uint16_t(ds::figures.at(i) + field), v); }

// A header of the bank in room slot 0 drawn on the screen bitmap.
void draw_slot0_header(int k, uint16_t x, uint16_t y) {
  const uint32_t h = far_plus(dg_far(ds::room_slots.at(0)), uint16_t(8 * k - 6));
  call(DRAW_SPRITE, off_of(h), seg_of(h), x, y);
}

}  // namespace

void day_start_to_boss() {
  native_prologue_a("day_start_to_boss", 40);
  const int own = int16_t(dg_word(ds::own_figure));
  set_figure_word(own, offsetof(ds::figure_rec, target_door), BOSS_DOOR);
  set_figure_word(own, offsetof(ds::figure_rec, target_floor), uint16_t(3 * dg_word(ds::current_player) + 2));
  set_figure_word(own, offsetof(ds::figure_rec, target_x), BOSS_X);
  set_figure_word(own, offsetof(ds::figure_rec, state), 1);
  while (figure_word(own, offsetof(ds::figure_rec, walking)) != 0) {
    loop_charge(4);
    call(GAME_FRAME);
  }
  call(ROOM_ENTER, uint16_t(BOSS_ROOM));
  if (seat_cur < 1) {
    for (int i = 0; i < 3; ++i) {
      loop_charge(28);
      if (i == own || mp_is_human(i + 1)) continue;
      set_figure_word(i, offsetof(ds::figure_rec, x), figure_word(i, offsetof(ds::figure_rec, target_x)));
      set_figure_word(i, offsetof(ds::figure_rec, floor), figure_word(i, offsetof(ds::figure_rec, target_floor)));
      set_figure_word(i, offsetof(ds::figure_rec, state), 0);
      set_figure_word(i, offsetof(ds::figure_rec, elevator), 0);
      set_figure_word(i, offsetof(ds::figure_rec, walking), 0);
      if (seats_humans) call(QUEUE_REMOVE, uint16_t(i));
    }
  }
  if (!seats_humans) dg_set_word(ds::elevator_queue_count, 0);
}

void hotkey_handler(uint16_t key) {
  native_prologue_a("hotkey_handler", 139);
  if (sword(ds::current_room) == 1 && dg_word(ds::room_mode) == 2) {
    // Quaddle on the office computer: the key pad's button shows pressed for one frame.
    struct pad {
      uint16_t key, cmd;
      int header;
      uint16_t x, y;
    };
    static constexpr pad PADS[] = {{34, 2, 18, 189, 89}, {35, 1, 19, 202, 89}, {40, 4, 21, 202, 101}, {61, 3, 20, 189, 101}};
    if (key == 0) {
      const int16_t v = int16_t(dg_word(ds::quaddle_interval) - 1);
      dg_set_word(ds::quaddle_interval, uint16_t(v < 1 ? 1 : v));
    } else if (key == 31) {
      dg_set_word(ds::quaddle_cmd, 5);
    }
    for (const pad& p : PADS) {
      if (key != p.key) continue;
      dg_set_word(ds::quaddle_cmd, p.cmd);
      draw_slot0_header(p.header, p.x, p.y);
      call(PRESENT_FRAME);
    }
    return;
  }
  if (key == 47) {
    const int own = int16_t(dg_word(ds::own_figure));
    const bool alt = dg_word(ds::figure_look_alt) != 0;
    set_figure_word(own, offsetof(ds::figure_rec, sprite_set), alt ? 4 : 2);
    dg_set_word(ds::figure_look_alt, alt ? 0 : 1);
    call(LOAD_SPRITES);
  } else if (key == 32 && dg_word(ds::day_end_active) == 0) {
    dg_set_word(ds::pause_request, 1);
    call(LEFT_CLICK);
  }
}

uint16_t choose_language() {
  native_prologue_a("choose_language", 96);
  // The prompt's first 40 bytes: two entries of a key code and a text, German first. A shorter
  // resource reads as zero-filled; nothing past it is read.
  // The buffer holds any resource size (a 16-bit count), so the read cannot run past it.
  uint8_t prompt[LANG_PROMPT_BYTES] = {};
  {
    std::vector<uint8_t> whole(0x10000, 0);
    res_read_raw(LANG_PROMPT_RESOURCE, whole.data(), R.AX);
    std::copy_n(whole.begin(), LANG_PROMPT_BYTES, prompt);
  }
  const uint32_t window = host_handle(prompt, LANG_PROMPT_BYTES);
  call(LANG_PROMPT_BOX, 0, off_of(window), seg_of(window));
  host_handle_release(window);
  dg_set_far(ds::cursor_buf_new, call(BITMAP_ALLOC, 24, 11));
  dg_set_far(ds::cursor_buf_old, call(BITMAP_ALLOC, 24, 11));
  dg_set_far(ds::cursor_buf_work, call(BITMAP_ALLOC, 24, 11));
  dg_set_word(ds::current_room, uint16_t(PAUSE_ROOM));
  dg_set_word(ds::cursor_show_count, 0);
  dg_set_word(ds::cursor_mode, 1);
  dg_set_word(ds::cursor_x, 160);
  dg_set_word(ds::cursor_y, 100);
  call(MOUSE_BOUNDS);
  call(CURSOR_SHOW);
  dg_set_word(ds::frame_click, 0);
  const uint16_t german = uint16_t(int16_t(int8_t(prompt[0]))), english = uint16_t(int16_t(int8_t(prompt[20])));
  uint16_t key = 0;
  bool clicked = false;
  for (;;) {
    loop_charge(20);
    key = rtl_key_read();
    if (key == german || key == english) break;
    const uint16_t y = dg_word(ds::cursor_y);
    if (dg_word(ds::frame_click) != 0 && y >= LANG_BAND_TOP && y < LANG_BAND_END) {
      clicked = true;
      break;
    }
    call(GAME_FRAME);
  }
  dg_set_word(ds::text_language,
              clicked ? uint16_t((dg_word(ds::cursor_y) - LANG_BAND_TOP) / 8) : key == german ? 0 : 1);
  call(CURSOR_HIDE);
  call(LANG_PROMPT_BOX, 1, 0, 0);
  uint16_t r = 0;
  for (uint16_t at : {ds::cursor_buf_new.off, ds::cursor_buf_old.off, ds::cursor_buf_work.off}) {
    const uint32_t p = dg_far(at);
    r = uint16_t(call(MEM_FREE, off_of(p), seg_of(p)));
  }
  return r;
}

// ---- leaving a room ----

namespace {

constexpr game_routine SAVE_NOT_FOUND_BOX{0x2B74, 0x24E8}, SAVE_OVERLAY_BOX{0x2B74, 0x2578},
    SAVE_INSERT_DISK_BOX{0x2B74, 0x0A6D}, GAME_TIME_TICK{0x0054, 0x20E0}, TETRIS_DRAW{0x2B74, 0x069E},
    NEWS_SLOTS{0x26A7, 0x2363}, NEWS_INBOX{0x26A7, 0x25CD}, NEWS_AGENCIES{0x26A7, 0x22BD},
    DRAG_END{0x26A7, 0x1DF8}, BOSS_CLICK{0x0AA4, 0x000E}, BOSS_DIALOG_DRAW{0x2B74, 0x0447},
    GENRE_COUNT_POPUP{0x2B74, 0x0267}, SERIES_INFO{0x26A7, 0x1742}, FILM_TO_SHELF{0x0AA4, 0x24C3},
    LIB_FILM_TO_BAG{0x0AA4, 0x2491}, SCRIPT_FROM_STUDIO{0x0AA4, 0x2884}, STUDIO_INSERT_SCRIPT{0x0AA4, 0x28F2},
    STUDIO_MENU{0x26A7, 0x38EA}, UI_BOX{0x2B74, 0x0D96}, DEALER_RETURN_FILM{0x0AA4, 0x2586},
    AUCTION_BOARD{0x26A7, 0x2F27}, DRAW_BAG{0x26A7, 0x10B9}, SHAPE_PUSH{0x0ED7, 0x0DE2},
    DEALER_FILM_TO_BAG{0x0AA4, 0x2546}, SCRIPT_RETURN{0x0AA4, 0x2761}, SCRIPT_TO_BAG{0x0AA4, 0x2807},
    PORTER_SAY{0x2B74, 0x0E17}, AD_RETURN_OFFER{0x0AA4, 0x267A}, AD_TAKE_CONTRACT{0x0AA4, 0x26CD},
    SUPERMARKET_MENU{0x26A7, 0x3A31}, GIFT_CATALOG{0x26A7, 0x42B2}, PRESENT_TO_SHOP{0x0AA4, 0x1D7F},
    PRESENT_TO_BAG{0x0AA4, 0x1D27}, INFO_BOARD{0x26A7, 0x2047}, VIZAR_GREETING{0x2B74, 0x1791},
    PRESENT_TO_BAG_VIZAR{0x0AA4, 0x1D53}, TRANSMITTER_INFO{0x26A7, 0x2B9D}, TRANSMITTER_MAP{0x26A7, 0x0C7B},
    TXMAP_AFTER_SALE{0x0AA4, 0x2B55}, PLANNER_ROWS{0x26A7, 0x03C6}, LIBRARY_GENRE_POPUP{0x26A7, 0x0AC0},
    CONTRACT_POPUP{0x26A7, 0x1E94}, FILM_CACHE_LOAD{0x048C, 0x025B}, SERIES_CACHE_LOAD{0x048C, 0x0B69},
    DRAW_PLANNER{0x26A7, 0x02A2}, YESNO_BOX{0x26A7, 0x35D8}, SHOP_REDRAW{0x0AA4, 0x20C1},
    GOSSIP_SAY{0x2B74, 0x0D49}, MESSAGE_BOX{0x26A7, 0x0097}, NEWS_CACHE_FREE{0x048C, 0x020F},
    NEWS_RATE_PLAYER{0x1C18, 0x0BCB}, TEXT_DRAW_FULL{0x0DDD, 0x02D9}, COMMIT_BIDS{0x1C18, 0x0C1B},
    DEALER_REFILL{0x24B8, 0x04B9}, BAG_UNLOAD{0x222A, 0x061E}, SCRIPT_AGENCY_FINALIZE{0x0AA4, 0x2439},
    AD_SIGN_CONTRACTS{0x0AA4, 0x23B5}, SHOPLISTS_BOOK{0x222A, 0x0424}, TX_COMMIT_DAY{0x222A, 0x02A1},
    ROOM_DRAW_BORDER{0x105E, 0x07D9}, VIZAR_SAY{0x2B74, 0x03EF}, FILM_CACHE_FREE{0x048C, 0x0AB5},
    SERIES_CACHE_FREE{0x048C, 0x131B}, SCRIPT_CACHE_FREE_ALL{0x048C, 0x16C8};

constexpr uint16_t NEWSROOM_WARN_TEXT = 247;
constexpr int16_t MESSAGE_ROOM = -3, STUDIO_MESSAGE_ROOM = -4, WARNING_ROOM = -1, VIZAR_SAYS_ROOM = -6;

// The last routine called: its result is room_escape's.
uint16_t last;
template <class... W>
void run(game_routine r, W... w) {
  last = uint16_t(call(r, w...));
}
// A routine whose argument list ends with the caller's AX.
template <class... W>
void run_ax(uint16_t ax, game_routine r, W... w) {
  R.AX = ax;
  run(r, w...);
}
void set_mode(uint16_t m) { dg_set_word(ds::room_mode, m); }
void present() { run(PRESENT_FRAME); }
uint16_t owner() { return dg_word(ds::room_owner); }

void free_film_series_caches() {
  run(FILM_CACHE_FREE, 0);
  run(SERIES_CACHE_FREE, 0);
}
void free_text_caches() {
  free_film_series_caches();
  run(SCRIPT_CACHE_FREE_ALL);
}

// Back on the floor: the own figure stops where it stands.
void stand_after_return() {
  if (sword(ds::current_room) != 0) return;
  const int own = int16_t(dg_word(ds::own_figure));
  set_figure_word(own, offsetof(ds::figure_rec, target_door), 0xFFFF);
  set_figure_word(own, offsetof(ds::figure_rec, back_x), figure_word(own, offsetof(ds::figure_rec, target_x)));
  set_figure_word(own, offsetof(ds::figure_rec, day_mark), 0);
}

// The dragged room-board label goes back to its door.
void label_back() {
  for (int j = 0; j < 13; ++j) {
    loop_charge(48);
    for (int k = 0; k < 5; ++k) {
      loop_charge(43);
      const uint16_t at = uint16_t(ds::door_index.at(j + 1) + 1 + 2 * k);
      if (int8_t(host_read8(DGROUP_SEG, at)) >= 100) {
        host_write8(DGROUP_SEG, at, host_read8(DGROUP_SEG, ds::located_list));
        host_write8(DGROUP_SEG, uint16_t(at - 1), host_read8(DGROUP_SEG, ds::shown_station));
      }
    }
  }
}

// A room's sub-state closed by a right click; false when the room has no row for the mode.
bool close_sub_state(int16_t room, uint16_t mode) {
  switch (room * 100 + mode) {
    case 101: present(), set_mode(0); return true;
    case 102: run_ax(1, TETRIS_DRAW, 1), set_mode(0); return true;
    case 201:
      run(NEWS_SLOTS, owner(), 1), run(NEWS_INBOX, 1), run(NEWS_AGENCIES, owner()), present(), set_mode(0);
      return true;
    case 202: run(DRAG_END), dg_set_word(ds::status_window_dirty, 1), set_mode(1); return true;
    case 301: dg_set_word(ds::boss_dialog_step, 0), run(BOSS_CLICK); return true;
    case 302: {
      const int16_t v = int16_t(dg_word(ds::boss_dialog_step));
      if (v > 1) {
        dg_set_word(ds::boss_dialog_step, 1), dg_set_word(ds::boss_dialog_step_2, 1);
        run(BOSS_DIALOG_DRAW, 2, 0xFFFF), present();
      } else if (v == -1) {
        run(BOSS_CLICK);
      } else {
        run(BOSS_DIALOG_DRAW, 1, 0), set_mode(0);
        run(ROOM_RETURN);
        stand_after_return();
      }
      return true;
    }
    case 401: run_ax(0, GENRE_COUNT_POPUP, 0, 0, 1), set_mode(0); return true;
    case 402:
      if (dg_word(ds::cursor_mode) == 2) {
        run(CURSOR_HIDE), dg_set_word(ds::cursor_mode, 1), run(CURSOR_SHOW);
      } else {
        run(SERIES_INFO, 1), dg_set_word(ds::archive_series_shown, 0);
      }
      set_mode(0);
      return true;
    case 403: run(FILM_TO_SHELF); return true;
    case 404: run(LIB_FILM_TO_BAG); return true;
    case 501: run(SCRIPT_FROM_STUDIO), set_mode(0); return true;
    case 502: run(STUDIO_INSERT_SCRIPT), set_mode(0); return true;
    case 503: run(STUDIO_MENU, 1), set_mode(0); return true;
    case 504: run_ax(1, UI_BOX, 1, 0, 0, 0, 0, 0), set_mode(3); return true;
    case 801: run(DEALER_RETURN_FILM); return true;
    case 804:
      run(AUCTION_BOARD, 1), run_ax(0, DRAW_BAG, 0, 2), present(), set_mode(0);
      run(SHAPE_PUSH, 3), run(MUSIC_START, 8, 0), run(SHAPE_PUSH, 0);
      return true;
    case 805: run(DEALER_FILM_TO_BAG); return true;
    case 901: run(SCRIPT_RETURN); return true;
    case 902: run(SCRIPT_TO_BAG); return true;
    case 904: run(PORTER_SAY, 1), present(), set_mode(0); return true;
    case 1101: run(AD_RETURN_OFFER); return true;
    case 1102: run(AD_TAKE_CONTRACT); return true;
    case 1201: run(SUPERMARKET_MENU, 1), set_mode(0); return true;
    case 1203: run(GIFT_CATALOG, 1), run_ax(1, DRAW_BAG, 1, 6), set_mode(0); return true;
    case 1204: run(PRESENT_TO_SHOP); return true;
    case 1205: run(PRESENT_TO_BAG); return true;
    case 1301: label_back(), run(DRAG_END), run(INFO_BOARD), present(), set_mode(0); return true;
    case 1401: run(VIZAR_GREETING, 1), set_mode(0); return true;
    case 1402: run(PRESENT_TO_BAG_VIZAR), set_mode(0); return true;
    case 2501: run(DRAG_END), present(), set_mode(0); return true;
    case 2502: run_ax(1, TRANSMITTER_INFO, dg_word(ds::shown_station), 1), set_mode(0); return true;
    case 2503: set_mode(0), run(TRANSMITTER_MAP, 0), present(); return true;
    case 2504: {
      const uint16_t slot = uint16_t(ds::transmitter_slot.at(dg_word(ds::current_player)) +
                                     sizeof(ds::transmitter_rec) * dg_word(ds::located_place));
      dg_set_word(uint16_t(slot + 4), 0), dg_set_word(uint16_t(slot + 6), 0);
      dg_set_word(uint16_t(slot + 12), 2);
      run(TXMAP_AFTER_SALE);
      return true;
    }
    case 3101: run_ax(0, GENRE_COUNT_POPUP, 0, 0, 1), run(PLANNER_ROWS, owner()), present(), set_mode(0); return true;
    case 3102: run(LIBRARY_GENRE_POPUP, 0, 0, 1, 0), set_mode(1); return true;
    case 3103:
    case 3106: run(DRAG_END), set_mode(0); return true;
    case 3104:
      run(CLIP_RESET), draw_slot0_header(33, 12, 93), set_mode(0);
      run(CURSOR_HIDE), dg_set_word(ds::cursor_mode, 1), run(CURSOR_SHOW), present();
      return true;
    case 3105: run(CONTRACT_POPUP, 0, 0, 1, 0), run(PLANNER_ROWS, owner()), set_mode(0); return true;
    case 3107:
      run(SHAPE_PUSH, 3);
      free_film_series_caches();
      run_ax(31, FILM_CACHE_LOAD, 31, owner()), run_ax(31, SERIES_CACHE_LOAD, 31, owner());
      run(SHAPE_PUSH, 0), run(DRAW_PLANNER, owner()), present(), set_mode(0);
      return true;
    case 3108:
    case 3109:
    case 3110: run(DRAW_PLANNER, owner()), present(), set_mode(0); return true;
    case 5803:
    case 5804: run(SAVE_OVERLAY_BOX, 0), set_mode(2); return true;
    case 6201:
    case 6202: run(YESNO_BOX, 0, 0, 1), set_mode(0); return true;
    case 6301: run(DRAG_END), present(), set_mode(0); return true;
    case 6302: set_mode(0), run(SHOP_REDRAW); return true;
    case 6401: run(GOSSIP_SAY, 1, 0, 0), set_mode(0); return true;
    default: return false;
  }
}

// What leaving the room settles, by the room left.
void leave_steps(int16_t room) {
  const bool own = owner() == dg_word(ds::current_player);
  switch (room) {
    case 2:
      run(NEWS_CACHE_FREE);
      run(NEWS_RATE_PLAYER, owner());
      if (own && dg_word(ds::newsroom_warn)) {
        // The warning stays in a box over the newsroom until the next right click.
        run_ax(0, UI_BOX, 0, 2, 2, 16, 7, 1);
        const uint32_t text = dg_far(ds::game_texts.at(NEWSROOM_WARN_TEXT));
        const uint32_t screen = dg_far(ds::screen_bitmap);
        // x, y, text, width in cells, word wrap, target bitmap.
        run(TEXT_DRAW_FULL, 20, 20, off_of(text), seg_of(text), 13, 1, off_of(screen), seg_of(screen), 0);
        present();
        last = uint16_t(call(ROOM_ENTER, uint16_t(MESSAGE_ROOM)));
        dg_set_word(ds::escape_keep_room, 1);
      }
      break;
    case 4:
      if (own) run_ax(0, DRAW_BAG, 1, 1), free_film_series_caches();
      break;
    case 5:
      if (own) run_ax(0, DRAW_BAG, 1, 5), free_text_caches();
      break;
    case 8:
      run_ax(0, DRAW_BAG, 1, 2), run(COMMIT_BIDS), run(DEALER_REFILL), free_film_series_caches();
      if (sword(ds::case_count) >= 1) run(BAG_UNLOAD);
      break;
    case 9: run(SCRIPT_AGENCY_FINALIZE), free_text_caches(); break;
    case 11: run(AD_SIGN_CONTRACTS); break;
    case 12: run(SHOPLISTS_BOOK, dg_word(ds::current_player)); break;
    case 14:
      if (host_read8(DGROUP_SEG, ds::present_carried.at(dg_word(ds::current_player)))) run_ax(1, DRAW_BAG, 1, 7);
      break;
    case 25: run(TX_COMMIT_DAY, dg_word(ds::current_player)); break;
    case 31: {
      run(CLIP_RESET);
      const uint32_t screen = dg_far(ds::screen_bitmap);
      rtl_bitmap_fill_w(off_of(screen), seg_of(screen), 0, 0, 40, 120, 0);
      run(ROOM_DRAW_BORDER), free_film_series_caches();
      break;
    }
    case SAVE_ROOM:
      for (int i = 0; i < 10; ++i) {
        loop_charge(10);
        const uint32_t p = dg_far(ds::slot_names.at(i));
        run(MEM_FREE, off_of(p), seg_of(p));
      }
      run(CLOCK_RESUME);
      break;
    case ROOMBOARD_ROOM: {
      const int f = int16_t(dg_word(ds::own_figure));
      set_figure_word(f, offsetof(ds::figure_rec, target_door), 0xFFFF);
      set_figure_word(f, offsetof(ds::figure_rec, target_floor), figure_word(f, offsetof(ds::figure_rec, floor)));
      break;
    }
    case SHOP: free_text_caches(); break;
    case VIZAR_SAYS_ROOM: run(VIZAR_SAY, 1, 0, 0); break;
    case MESSAGE_ROOM: run(MESSAGE_BOX, 1, 0, 0), run(ROOM_RETURN); break;
    case WARNING_ROOM: run(MESSAGE_BOX, 1, 0, 0); break;
    default: break;
  }
}

}  // namespace

uint16_t room_escape() {
  native_prologue_a("room_escape", 922);
  last = R.AX;
  const int16_t r = sword(ds::current_room);
  if (r == 0 || r == NEWGAME_ROOM) return last;
  if (r == SAVE_ROOM) {
    switch (dg_word(ds::room_mode)) {
      case 1: run(SAVE_NOT_FOUND_BOX, 1), set_mode(0); break;
      case 2: run(SAVE_OVERLAY_BOX, 1), set_mode(0); break;
      case 5: run(SAVE_INSERT_DISK_BOX, 1), set_mode(0); break;
      case 4:
        if (dg_word(ds::game_state) == 1) set_mode(0);
        break;
      default: break;
    }
  } else if (r == PAUSE_ROOM) {
    // The clock goes on from where the pause stopped it.
    run(CLOCK_STOP);
    dg_set_far(ds::clock_acc, dg_far(ds::pause_clock_save));
    run(CLOCK_START);
    run(ROOM_RETURN);
    if (world_now()) run_ax(1, GAME_TIME_TICK, 1);
    return last;
  }
  const uint16_t mode = dg_word(ds::room_mode);
  if (mode != 0 && r >= 0) {
    close_sub_state(r, mode);
    return last;
  }
  if (r >= 0) run_ax(2, ROOM_ANIM_UPDATE, 2);
  if (r == STUDIO_MESSAGE_ROOM) {
    run(MESSAGE_BOX, 1, 0, 0);
    run(ROOM_RETURN);
  }
  leave_steps(sword(ds::current_room));
  if (dg_word(ds::escape_keep_room)) {
    dg_set_word(ds::escape_keep_room, 0);
  } else {
    run(ROOM_RETURN);
    stand_after_return();
  }
  if (dg_word(ds::game_state) != 1) run(DRAW_MONEY);
  return last;
}

// ---- the screen wipe ----

uint16_t screen_wipe(uint16_t src_off, uint16_t src_seg, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                     uint16_t direction, uint16_t delay) {
  native_prologue_a("screen_wipe", 51);
  const uint32_t src = far_make(src_seg, src_off);
  const int n = w / 16, c = w / 8, x0 = x / 8;
  const int16_t r = native_div<int16_t>(int16_t(h), int16_t(c));
  uint16_t result = 0;
  uint16_t deadline = uint16_t(timer_read() + delay);
  for (int i = 0; i < n; ++i) {
    const int k = direction == 1 ? i : n - 1 - i;
    loop_charge(183);
    // The tick word counts on in the timer handler; other seats run while this one waits.
    for (;;) {
      loop_charge(3);
      if (timer_read() >= deadline) break;
      seat_pass();
    }
    deadline = uint16_t(timer_read() + delay);
    const uint16_t top = uint16_t(r * k);
    const uint16_t ring_w = uint16_t((w & 0xFFF8) - 16 * k);
    const auto strip = [&](uint16_t bw, uint16_t bh, const uint16_t (&parts)[2][3]) {
      const uint32_t b = bitmap_alloc(bw, bh);
      for (const auto& part : parts) {
        blit_opaque_rect(src, b, 0, 0, part[0], part[1], bw, bh, R.AX);
        rtl_vga_put_bitmap_w(off_of(b), seg_of(b), part[2], uint16_t(y + part[1]));
      }
      result = mem_free(off_of(b), seg_of(b));
    };
    const uint16_t bottom = uint16_t(h - r - top);
    strip(ring_w, uint16_t(r), {{uint16_t(8 * k), top, uint16_t(x0 + k)}, {uint16_t(8 * k), bottom, uint16_t(x0 + k)}});
    const uint16_t side = uint16_t(h - 2 * top);
    strip(8, side,
          {{uint16_t(8 * k), top, uint16_t(x0 + k)}, {uint16_t(8 * (c - 1 - k)), top, uint16_t(x0 + c - 1 - k)}});
  }
  return result;
}

// ---- the cursor's bounds and shapes ----

void mouse_bounds_full() {
  native_prologue_a("mouse_bounds_full", 5);
  const uint16_t bounds[4] = {0, 0, 303, 189};
  for (int i = 0; i < 4; ++i) dg_set_word(ds::mouse_bounds.at(i), bounds[i]);
}

uint16_t cursor_shape_push(uint16_t shape) {
  native_prologue_a("cursor_shape_push", 26);
  // A dragged item's image stands for the cursor: its shape stays.
  if (dg_far(ds::drag_image) != 0) return 1;
  call(CURSOR_HIDE);
  uint16_t depth = dg_word(ds::cursor_shape_depth);
  if (shape != 0) {
    dg_set_word(ds::cursor_shape_stack.at(depth), dg_word(ds::cursor_mode));
    dg_set_word(ds::cursor_shape_depth, uint16_t(depth + 1));
    dg_set_word(ds::cursor_mode, shape);
  } else {
    depth = uint16_t(depth - 1);
    dg_set_word(ds::cursor_shape_depth, depth);
    dg_set_word(ds::cursor_mode, dg_word(ds::cursor_shape_stack.at(depth)));
  }
  R.AX = dg_word(ds::cursor_mode);
  return uint16_t(call(CURSOR_SHOW));
}
