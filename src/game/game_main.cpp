// The main module: the game's main routine with its start-up and room loop. It writes the game
// routine's own call frames and clock charges step by step, so that memory, registers and T match
// an interpreted run (the differential tester and network games rely on it).
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "core/clock.h"
#include "core/idle_skip.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/options.h"
#include "game/seats.h"
#include "game/data_fixes.h"
#include "game/savegame.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/loop.h"
#include "rtl/blit.h"
#include "rtl/rtl.h"
#include "stubs/game_call.h"
#include "game/natives.h"

// Zero-initialised, so a hook nobody has set stays null; the code below tests each hook before it
// calls it, and a new hook needs the same test.
game_loop_hook_set game_loop_hooks{};

namespace {

// Exit functions in the order the game registers them (absolute segments).
constexpr uint32_t EXIT_FNS[4] = {0x3A090001, 0x380D000D, 0x38F10000, 0x37A80376};

// NO_LANGUAGE is written to text_language before the arguments are read, and start_up asks the
// player if it is still there. ABSENT is compared with the result of res_exists.
constexpr uint16_t NO_LANGUAGE = 0xFFFF, ABSENT = 0xFFFF;
constexpr uint16_t INTRO_RESOURCE = 300, INTRO_SONG = 500;
constexpr int16_t END_ROOM = 1000, NEWGAME_ROOM = 65, ROOMBOARD_ROOM = 61, SAVE_ROOM = 58;
constexpr int16_t ROOMBOARD_SECONDS = 900;
constexpr uint16_t DOOR_PRODTIME = 244;
constexpr uint8_t HOTSPOT_START = 74, HOTSPOT_LOAD = 75;
constexpr int SPRITE_SLOTS = 60, MAX_STARS = 10, NAME_BYTES = 41;

inline void charge(uint64_t n) { native_charge(n); }
// SP moves down before the write, and 16-bit arithmetic lets it wrap within the segment. The words
// land in the emulated stack, so the order of pushes is part of the memory image.
void push_word(uint16_t v) {
  R.SP = uint16_t(R.SP - 2);
  host_write16(R.SS, R.SP, v);
}
uint16_t pop_word() {
  const uint16_t v = host_read16(R.SS, R.SP);
  R.SP = uint16_t(R.SP + 2);
  return v;
}
// Locals lie below BP in the 8 bytes game_main reserves, so d may be 2, 4, 6 or 8. Offsets 4 and 2
// hold the offset and segment of a far pointer, 6 receives the clock reading and 8 the door of the
// current round.
uint16_t local_at(int d) { return uint16_t(R.BP - d); }
template <uint16_t W>
ds::field_w<W> fig_field(ds::field_w<W> field) { return {uint16_t(ds::figures.at(dg_word(ds::own_figure)) + field.off)}; }

// A far pointer result stored at a data-segment place.
uint32_t to_place(uint16_t place, uint32_t p) {
  dg_set_far(place, p);
  return p;
}
// ret is the return offset that framed_call leaves on the stack for this call site. It belongs to
// the place of the call, so two loads of the same kind still pass different values.
uint32_t load(uint16_t ret, routine_addr r, uint16_t id, uint16_t place) {
  return to_place(place, framed_call(r, ret, 1, id));
}
// The segment is pushed before the offset, so the pointer lies in memory in the usual far order.
// The place keeps its old pointer after the call; code that uses it again must store a new one
// first.
void free_at(uint16_t ret, uint16_t place) {
  const uint32_t p = dg_far(place);
  framed_call(rt::mem_free, ret, 2, seg_of(p), off_of(p));
}
// Height is pushed before width because the last word pushed is the callee's first argument. The
// parameters here stay in the order width, height.
void bitmap_at(uint16_t ret, uint16_t w, uint16_t h, uint16_t place) {
  to_place(place, framed_call(rt::bitmap_alloc, ret, 2, h, w));
}
// The palette resource is held only while it is being set: it is loaded raw into palette_buf,
// handed to rtl_palette_set and freed again. Both return offsets and the charge between them
// differ per call site, so the caller supplies them.
void palette_from(uint16_t ret_load, uint16_t ret_free, uint16_t id, uint16_t charge_load) {
  load(ret_load, rt::res_load_raw, id, ds::palette_buf);
  charge(7);
  rtl_palette_set(dg_far(ds::palette_buf));
  charge(charge_load);
  free_at(ret_free, ds::palette_buf);
}

// Without a first argument the function leaves text_language at NO_LANGUAGE and does not touch
// cpu_money_stars. Otherwise the first letter of argument 1 picks the language and the leading
// stars of argument 2 are counted; argv holds 4-byte far pointers, hence the offsets 4 and 8.
void args(int16_t argc, uint32_t argv) {
  if (argc < 2) {
    charge(6);
    return;
  }
  const uint8_t c = far_byte(far_far(argv, 4));
  // Both letter cases store the same value but cost a different number of steps, so the cases
  // cannot be merged. Any other letter leaves NO_LANGUAGE in place, and start_up then shows the
  // prompt.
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
  // SI is the star counter and stays visible in the register. For an argument of three stars the
  // loop tests positions 1, 2 and 3, stops at position 3 and leaves SI at 3.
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
  // The stored count is capped while SI keeps the real one: 12 stars store 10, and 4 stars store
  // 4.
  dg_set_word(ds::cpu_money_stars, int16_t(R.SI) < MAX_STARS ? R.SI : MAX_STARS);
}

// The 60 figure sprite slots: headers of 16 x 19 pixels over consecutive pictures.
void figure_sprites() {
  const uint16_t s = uint16_t(framed_call(rt::figure_sprite_stride, 0x3E5, 2, 1, 304));
  dg_set_word(ds::figure_stride, s);
  charge(12);
  // The block holds a count word, 60 headers of 8 bytes and then the pictures: 2 + 60 * 8 = 482.
  // With a stride of 304 the size is 60 * 304 + 482 = 18722. The sum is taken in 16 bits, so the
  // stride may not exceed 1084.
  const uint16_t size = uint16_t((SPRITE_SLOTS * s + 482) & 0xFFFE);
  const uint32_t block = to_place(ds::figure_sprites, framed_call(rt::mem_calloc, 0x402, 2, 1, size));
  far_set_word(block, 0, SPRITE_SLOTS);
  // The two locals form the running picture pointer. It starts directly behind the last header, at
  // 482 bytes into the block.
  host_write16(R.SS, local_at(4), uint16_t(off_of(block) + 482));
  host_write16(R.SS, local_at(2), seg_of(block));
  R.SI = 0;
  charge(13);
  for (int i = 0; i < SPRITE_SLOTS; ++i) {
    native_poll();
    // Header i starts at 8 * i + 2, behind the count word, and holds width, height, picture offset
    // and picture segment. Slot 0 is at 2; slot 59 is at 474 and ends at 482, exactly where the
    // pictures begin.
    const uint16_t h = uint16_t(8 * R.SI + 2);
    far_set_word(block, h, 2);
    far_set_word(block, uint16_t(h + 2), 19);
    far_set_word(block, uint16_t(h + 4), host_read16(R.SS, local_at(4)));
    far_set_word(block, uint16_t(h + 6), host_read16(R.SS, local_at(2)));
    charge(35);
    // The stride is asked for again in every round although s already holds it, because the call
    // itself leaves stack words and costs time. Only the offset advances; all pictures share the
    // block's segment.
    const uint16_t d = uint16_t(framed_call(rt::figure_sprite_stride, 0x47E, 2, 1, 304));
    host_write16(R.SS, local_at(4), uint16_t(host_read16(R.SS, local_at(4)) + d));
    R.SI = uint16_t(R.SI + 1);
    charge(i + 1 < SPRITE_SLOTS ? 5 : 6);
  }
}

void start_up() {
  // The clearing of 200 bytes comes before the single words are set. A word inside that range
  // would lose its value if it were written earlier.
  framed_call(rt::mem_zero, 0x093, 3, 200, DGROUP_SEG, ds::planner_day_offset);
  dg_set_word(ds::elevator_speed, 3);
  dg_set_word(ds::anim_rate, 12);
  dg_set_word(ds::start_flag_7a28, 1);
  // The first registration is charged 9 and the other three 6 each. The order of EXIT_FNS is the
  // order of registration and must be kept with it.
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
  charge(1), framed_call(rt::res_init, 0x10F);
  charge(1), framed_call(rt::disk_access_end, 0x114);
  charge(1), framed_call(rt::disk_access_begin, 0x119);
  charge(1), framed_call(rt::snd_init, 0x11E);
  charge(1), framed_call(rt::disk_access_end, 0x123);
  charge(1), rtl_mouse_detect();
  charge(1), rtl_mouse_setup();
  charge(1), framed_call(rt::timer_init, 0x132);
  charge(3), load(0x13B, rt::res_load, 3, ds::font0_bank);
  charge(7);
  const uint32_t bank = load(0x14D, rt::res_load, 2, ds::band_end_bank);
  // Header k lies 8k - 6 bytes into the bank.
  for (int k = 1; k <= 3; ++k) dg_set_far(ds::cursor_sprites.at(k), far_plus(bank, uint16_t(8 * k - 6)));
  // The same header formula gives 26 for header 4 and 98 for header 13. These pointers lead into
  // the loaded bank, so the bank has to stay in memory as long as they are used.
  dg_set_far(ds::frame_glyphs_1, far_plus(bank, 8 * 4 - 6));
  dg_set_far(ds::frame_glyphs, far_plus(bank, 8 * 13 - 6));
  charge(28);
  palette_from(0x1A9, 0x1CF, 299, 4);

  charge(4);
  // The question is put only when the command line gave no usable language letter. The prompt runs
  // its own small frame loop and leaves with text_language set, before game_load_init_data is
  // called.
  const bool ask = dg_word(ds::text_language) == NO_LANGUAGE;
  if (ask) framed_call(rt::choose_language, 0x1DE);
  charge(ask ? 1 : 4);
  framed_call(rt::game_load_init_data, 0x1E3);
  dg_set_word(ds::current_player, 1);
  charge(4);
  // The lookup is made even when the intro will be skipped, since the call and its charge belong
  // to both paths.
  const uint16_t intro_size = uint16_t(framed_call(rt::res_exists, 0x1F2, 1, INTRO_RESOURCE));
  charge(4);
  // A new-game or slot option skips the intro in every run, while skip_intro_opt is ignored under
  // the differential test. The skipping path starts the timer itself; if the intro resource is
  // absent, neither the timer call nor the intro happens here.
  if (new_game_opt || load_slot_opt || (skip_intro_opt && !difftest_on)) {
    timer_start(0);
  } else if (intro_size != ABSENT) {
    charge(5), framed_call(rt::snd_room_music_start, 0x205, 2, 0, INTRO_SONG);
    charge(2), framed_call(rt::intro_play, 0x20D);
    charge(5), framed_call(rt::rtl_snd_room_music_stop, 0x219, 2, 0, INTRO_SONG);
    charge(1);
  }
  charge(5);
  // g_nfilms and g_nseries are read in the two allocations that follow, so the counting has to
  // come first. Both tables get one record more than the count.
  tables_count_init();
  to_place(ds::films_ptr, framed_call(rt::mem_calloc, 0x229, 2, 23, uint16_t(g_nfilms + 1)));
  charge(8), to_place(ds::series_ptr, framed_call(rt::mem_calloc, 0x240, 2, 57, uint16_t(g_nseries + 1)));
  charge(8), to_place(ds::screenplays_ptr, framed_call(rt::mem_calloc, 0x257, 2, 435, 51));
  state_activate();
  charge(4), framed_call(rt::data_load_tables, 0x266);
  charge(3);
  palette_from(0x26F, 0x295, 1, 4);
  charge(2), framed_call(rt::disk_access_begin, 0x29D);
  charge(3), load(0x2A6, rt::res_load, 6, ds::res6_bank);
  charge(7), load(0x2B8, rt::res_load, 11, ds::lot_marker_bank);
  charge(7), load(0x2CA, rt::res_load, 15, ds::panel_bank);
  charge(7), load(0x2DC, rt::res_load0, 4, ds::border_bank);
  charge(7), load(0x2EE, rt::res_load0, 7, ds::band_tile_bank);
  charge(7), load(0x300, rt::res_load, 13, ds::res13_bank);
  charge(7), load(0x312, rt::res_load, 16, ds::res16_bank);
  if (game_loop_hooks.tarvisk_sign) game_loop_hooks.tarvisk_sign();
  charge(7);
  const uint32_t border = dg_far(ds::border_bank);
  const uint16_t n = uint16_t(framed_call(rt::bank_mem_size, 0x328, 2, seg_of(border), off_of(border)));
  // The size is worked out in 16 bits and 3392 is 8 * 424, so figure_size_b is 1 exactly when
  // figure_size_a is below 8. For n = 500, v is 3216, giving 7 and 1; for n = 522, v is 3392,
  // giving 8 and 0.
  const uint16_t v = uint16_t(8 * n - 784);
  dg_set_word(ds::figure_size_a, uint16_t(v / 424));
  dg_set_word(ds::figure_size_b, v < 3392 ? 1 : 0);
  charge(v < 3392 ? 20 : 19), framed_call(rt::res_cache_packed, 0x364, 3, 1, 2, 12);
  charge(8), framed_call(rt::res_cache_packed, 0x376, 3, 0, 0, 5);
  charge(8), framed_call(rt::res_cache_packed, 0x389, 3, 0, 1, 14);
  charge(8), framed_call(rt::res_cache_packed, 0x39C, 3, 0, 11, 238);
  charge(8), framed_call(rt::res_cache_packed, 0x3AF, 3, 0, 10, 237);
  charge(8), framed_call(rt::res_cache_packed, 0x3C2, 3, 0, 9, 236);
  charge(8), framed_call(rt::res_cache_packed, 0x3D5, 3, 0, 14, 220);
  charge(6);
  figure_sprites();
  framed_call(rt::figures_load_sprites, 0x48F);
  charge(3), load(0x498, rt::res_load_raw, 164, ds::population_map);
  charge(5), framed_call(rt::disk_access_end, 0x4A6);
  charge(3), framed_call(rt::game_load, 0x4AF, 1, 43);
  // The record fixes come after data_load_tables and game_load, so that neither call can undo
  // them.
  fix_film200_record();
  fix_live_aid_record();
  fix_video_conn_record();

  dg_set_word(ds::cursor_x, 160);
  dg_set_word(ds::cursor_y, 100);
  dg_set_word(ds::bld_camera, 0);
  dg_set_word(ds::elevator_floor, 1);
  dg_set_word(ds::current_room, 0);
  dg_set_word(ds::start_word_8e7c, 2);
  // Players count from 1 and figures from 0, so player 1 owns figure 0. The boss walk uses the
  // same relation the other way round when it asks for player i + 1.
  dg_set_word(ds::own_figure, uint16_t(dg_word(ds::current_player) - 1));
  dg_set_word(ds::font_selector, 0);
  dg_set_word(ds::cursor_mode, 1);
  charge(14), framed_call(rt::mouse_bounds_full, 0x4ED);
  charge(5), to_place(ds::coverage_map, framed_call(rt::mem_calloc, 0x4FA, 2, 1, 4578));
  state_activate();
  dg_set_word(ds::game_hour, 17);
  charge(7), load(0x513, rt::res_load0, 9, ds::res9_bank);
  charge(7), load(0x525, rt::res_load, 10, ds::res10_bank);
  // The panel bitmap and resources 9 and 10 are needed only to build and show the panel. Both
  // resources are freed once panel_build has run, the bitmap after the wipe; game_panel_shown is
  // set as soon as the panel is on the screen.
  charge(9), bitmap_at(0x53B, 320, 80, ds::panel_bitmap);
  charge(4), framed_call(rt::panel_build, 0x54A);
  charge(3), free_at(0x557, ds::res10_bank);
  charge(4), free_at(0x567, ds::res9_bank);
  charge(2), framed_call(rt::panel_show_wipe, 0x56F);
  game_panel_shown = 1;
  charge(3), free_at(0x57C, ds::panel_bitmap);
  charge(2), framed_call(rt::ui_draw_player_icons, 0x584);
  // Unlike the panel bitmap, the bitmaps from here on are still allocated when start_up returns.
  // screen_bitmap is the 320 x 120 area that the room code fills and screen_transition wipes in.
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
  charge(2), framed_call(rt::clock_show_start, 0x687);
  dg_set_word(ds::cursor_show_count, 0);
  charge(2);
}

// The start options on the new-game screen: a new game, a network load or a slot load.
void start_options() {
  // One option is served per call, and a new game wins over a slot load. Each option is cleared
  // before it acts, so coming back to game_state 0 later does not start or load the same game
  // again.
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
      // An empty name leaves the player's present name alone. Otherwise all 41 bytes are cleared
      // and at most 9 characters copied, so the text is always zero-terminated; a 12-letter name
      // keeps its first 9.
      if (!name[0]) continue;
      const uint32_t buf = dg_far(ds::player_record.at(p));
      for (int i = 0; i < NAME_BYTES; ++i) far_set_byte(buf, uint16_t(i), 0);
      for (int i = 0; i < 9 && name[i]; ++i) far_set_byte(buf, uint16_t(i), uint8_t(name[i]));
    }
    // The seed shifts the 32-bit clock accumulator before the start click is carried out. Anything
    // the click derives from the clock therefore sees the shifted value; added later it would miss
    // the start.
    dg_set_far(ds::clock_acc, uint32_t(dg_far(ds::clock_acc) + uint32_t(seed_opt)));
    // The start button is pressed in software: the hotspot number is stored first, because the
    // click handler takes no argument here, and then the handler runs as for a real click.
    dg_set_byte(ds::hotspot_id_low, HOTSPOT_START);
    game_call(rt::room_newgame_click.seg, rt::room_newgame_click.off);
    dg_set_far(ds::current_player_record,
               far_make(DGROUP_SEG, ds::player_record.at(dg_word(ds::current_player))));
    return;
  }
  if (load_slot_opt) {
    const unsigned slot = unsigned(load_slot_opt);
    // The slot is chosen by placing the cursor on it and clicking, so the real cursor position is
    // saved here and put back at the end, whether or not the load worked.
    const uint16_t x = dg_word(ds::cursor_x), y = dg_word(ds::cursor_y);
    load_slot_opt = 0;
    dg_set_byte(ds::hotspot_id_low, HOTSPOT_LOAD);
    game_call(rt::room_newgame_click.seg, rt::room_newgame_click.off);
    // The slot click is made only if the load button really led to the save room in mode 4. In any
    // other state the same coordinates would hit something else.
    if (dg_s16(ds::current_room) == SAVE_ROOM && dg_word(ds::room_mode) == 4) {
      // Slots lie in columns of five, 118 pixels apart, with rows 17 pixels apart. Slot 1 is
      // clicked at (96, 26); slot 7 gives column 1 and row 1, so (214, 43).
      dg_set_word(ds::cursor_x, uint16_t((slot - 1) / 5 * 118 + 96));
      dg_set_word(ds::cursor_y, uint16_t((slot - 1) % 5 * 17 + 26));
      game_call(rt::ui_on_left_click.seg, rt::ui_on_left_click.off);
    }
    dg_set_word(ds::cursor_x, x);
    dg_set_word(ds::cursor_y, y);
    // The click returns no result that is used here; the outcome is read from game_state, where 3
    // means that the game is running.
    if (dg_word(ds::game_state) == 3) {
      std::fprintf(stderr, "[load-slot] slot %u loaded: day %u\n", slot, unsigned(dg_word(ds::game_day)));
    } else if (savegame_load_refused() == SAVE_REFUSED_DAMAGED) {
      // The game stays on its setup screen with its warning; a headless run has no player to read it.
      std::fprintf(stderr, "[load-slot] slot %u not loaded: damaged (the line above says where)\n", slot);
      if (host_headless) std::exit(1);
    } else {
      std::fprintf(stderr, "[load-slot] slot %u not loaded: empty, or refused (the safe says why)\n", slot);
    }
  }
}

// game_state 2: a game was started or loaded; the day starts with the walk to the boss.
void day_start() {
  // The hook is asked once, before anything is redrawn, and the answer is used for the whole
  // start. A loaded network game gets its meter and player icons drawn and does not ask for the
  // full building redraw.
  const bool loaded = game_loop_hooks.mp_loaded && game_loop_hooks.mp_loaded();
  charge(7);
  // While this word is nonzero, hotkey_handler does not accept the pause key. It goes back to 0
  // only after the walk and the clock reset.
  dg_set_word(ds::day_end_active, 1);
  dg_set_word(ds::bld_scenery_dirty, 1);
  framed_call(rt::room_return, 0x6CD);
  charge(1), framed_call(rt::ui_draw_money, 0x6D2);
  charge(1), framed_call(rt::ui_draw_viewers, 0x6D7);
  if (loaded) {
    game_call(rt::ui_draw_vizar_meter.seg, rt::ui_draw_vizar_meter.off);
    game_call(rt::ui_draw_player_icons.seg, rt::ui_draw_player_icons.off);
  }
  dg_set_word(ds::bld_full_redraw, loaded ? 0 : 1);
  charge(2);
  // The walk is left out when human seats are in use and seat 0 is marked out; everything else of
  // the day start still runs.
  if (!(seats_humans && seat_out[0])) framed_call(rt::day_start_to_boss, 0x6E2);
  dg_set_word(ds::bld_full_redraw, 0);
  charge(2);
  // The flag is raised around the stop and reset of the clock alone. Calls added between these two
  // lines would run with it set as well.
  seat_clock_world = 1;
  framed_call(rt::game_clock_stop, 0x6ED);
  charge(1), framed_call(rt::game_clock_reset, 0x6F2);
  seat_clock_world = 0;
  dg_set_word(ds::day_end_active, 0);
  charge(2), framed_call(rt::cursor_show, 0x6FD);
  // Setting state 3 at the end is what makes this a single run per start or load: the room loop
  // calls day_start for state 2 only.
  dg_set_word(ds::game_state, 3);
  charge(1);
}

// door_check_entry decides about the door: 0 lets the figure in, any other value is a message
// number. On refusal the number goes to building_message and the figure's target door is cleared
// to 0xFFFF. The hook for message 244 runs before the message is stored.
void door_reached() {
  charge(8);
  const uint16_t r = uint16_t(framed_call(rt::door_check_entry, 0x7CE, 2, 0, dg_word(ds::own_figure)));
  if (r == DOOR_PRODTIME && game_loop_hooks.prodtime_door_check)
    game_loop_hooks.prodtime_door_check(dg_word(ds::own_figure));
  dg_set_word(ds::building_message, r);
  charge(4);
  if (r == 0) {
    // The door is read back from local 8, where room_loop stored it before calling this function,
    // and serves as the room number.
    charge(2), framed_call(rt::room_enter, 0x80E, 1, host_read16(R.SS, local_at(8)));
    charge(2);
    return;
  }
  dg_set_word(fig_field(REC_FIELD(ds::figure_rec, walking)), 2);
  dg_set_word(fig_field(REC_FIELD(ds::figure_rec, target_door)), 0xFFFF);
  charge(17);
}

void no_door() {
  if (dg_s16(ds::current_room) == 0) {
    charge(14);
    // On the floor, a figure in state 3 with target door -2 goes to room 61. The tests are nested
    // so that each further comparison adds its own charge.
    if (dg_s16(fig_field(REC_FIELD(ds::figure_rec, state))) == 3) {
      charge(9);
      if (dg_s16(fig_field(REC_FIELD(ds::figure_rec, target_door))) == -2) {
        charge(3), framed_call(rt::room_enter, 0x754, 1, uint16_t(ROOMBOARD_ROOM));
        charge(2);
      }
    }
  } else {
    charge(5);
  }
  // The room is tested again after the block above, so a round that has just entered room 61 also
  // runs the time check.
  if (dg_s16(ds::current_room) == ROOMBOARD_ROOM) {
    charge(6), framed_call(rt::game_clock_get, 0x767, 2, R.SS, local_at(6));
    charge(5);
    const int16_t secs = int16_t(host_read16(R.SS, local_at(6)));
    // The limit is compared in signed 16-bit seconds and must be exceeded: with an entry time of
    // 1000 the player may stay through 1900 and is sent out at 1901. room_enter records the entry
    // time.
    if (secs > int16_t(dg_s16(ds::roomboard_entry_time) + ROOMBOARD_SECONDS)) {
      charge(3);
      // One room_escape may do no more than close an open sub-state, so it is repeated until no
      // positive room is left.
      while (dg_s16(ds::current_room) > 0) {
        native_poll();
        charge(1), framed_call(rt::room_escape, 0x77C);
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
    // Value 1 goes to the left-click handler. Value 2 leaves a room and does nothing on the floor,
    // yet DI is latched for it all the same, so holding the button does not act again.
    if (b == 1) {
      charge(10), framed_call(rt::ui_on_left_click, 0x7B2);
    } else if (b == 2) {
      charge(10);
      if (dg_s16(ds::current_room) != 0) framed_call(rt::room_escape, 0x7A4), charge(1);
    } else {
      charge(9);
    }
  } else {
    charge(2);
  }
  // frame_click is read anew instead of using b, because the handlers called above may have
  // changed it. DI is released only when the word is 0 at this point.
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
  // One round is the state step, one game frame, and then either the door or the click handling.
  // The end room is tested before anything else, so a room change made in one round ends the loop
  // at the top of the next.
  for (;;) {
    // Under logical time a waiting room loop runs many identical rounds per frame.
    idle_round();
    if (seats_humans) mp_requests_seat0();
    charge(3);
    if (dg_s16(ds::current_room) == END_ROOM) {
      idle_reset();
      return;
    }
    native_poll();
    switch (dg_word(ds::game_state)) {
      case 0:
        dg_set_word(ds::day_end_active, 2);
        charge(6), framed_call(rt::room_enter, 0x6A6, 1, uint16_t(NEWGAME_ROOM));
        charge(3), framed_call(rt::cursor_show, 0x6AD);
        // State 1 is set before the start options run, so that the handlers they call find the
        // game in its setup state, and so that this case is not entered again in the next round.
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
    uint16_t door = uint16_t(framed_call(rt::game_frame, 0x708));
    // While another seat holds the pause, the frame still runs, but its door and its click are
    // dropped. The cleared click also lets no_door release its latch.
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

// Builds what a far call leaves on the stack: the arguments from w1 on, then code segment and
// return offset. The last argument pushed lies nearest to the return address and is the callee's
// first parameter. At most three words are written.
void framed(uint16_t ret, int count, uint16_t w1, uint16_t w2, uint16_t w3) {
  const uint16_t w[3] = {w1, w2, w3};
  for (int i = 0; i < count && i < 3; ++i) push_word(w[i]);
  push_word(MAIN_CODE_SEG);
  push_word(ret);
}

// count must equal the number of words pushed, so it may not exceed 3, or SP ends up wrong. With
// two arguments 8 bytes go on the stack, the callee's return takes 4, and the last 4 are removed
// here. The result is DX:AX; callers that want a word cut it down to AX.
uint32_t framed_call(routine_addr r, uint16_t ret, int count, uint16_t w1, uint16_t w2, uint16_t w3) {
  framed(ret, count, w1, w2, w3);
  // The callee's return takes the return address off; its arguments stay for us to remove.
  call_far(uint16_t(LOADSEG + r.seg), r.off);
  R.SP = uint16_t(R.SP + 2 * count);
  return uint32_t(R.DX) << 16 | R.AX;
}

uint16_t game_main(uint16_t argc, uint32_t argv) {
  native_poll();
  state_activate();
  // Sets up the frame the locals depend on: old BP, then 8 bytes of locals, then SI at BP - 10 and
  // DI at BP - 12. SI and DI serve as star counter and click latch, so the caller's values must be
  // saved first.
  push_word(R.BP);
  R.BP = R.SP;
  R.SP = uint16_t(R.SP - 8);
  push_word(R.SI);
  push_word(R.DI);
  R.DI = 0;
  // This has to precede args, which overwrites it only for a known letter.
  dg_set_word(ds::text_language, NO_LANGUAGE);
  charge(9);
  args(int16_t(argc), argv);
  start_up();
  room_loop();

  framed_call(rt::cursor_hide, 0x823);
  charge(13);
  const uint32_t screen = dg_far(ds::screen_bitmap);
  // The width counts cells of 8 pixels: 40 of them cover the 320-pixel bitmap. The cleared picture
  // is then wiped in; the pushed words 4, 2, 1 arrive as direction 1, delay 2 and kind 4.
  rtl_bitmap_fill_w(off_of(screen), seg_of(screen), 0, 0, 40, 120, 0);
  charge(8);
  const uint16_t result = uint16_t(framed_call(rt::screen_transition, 0x852, 3, 4, 2, 1));
  // SP is set from BP rather than trusted to be level, so the two pops find DI and SI at BP - 12
  // and BP - 10 whatever was left on the stack.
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

constexpr int ROOM_STACK_ROOM = 11;  // entries before door_index
constexpr int16_t FILM_DEALER = 8, SHOP = 63;

// From here on calls go through game_call, which takes its arguments in the callee's own order and
// needs no return offset. framed_call above takes them in push order, which is the reverse.
uint32_t call(routine_addr r) { return game_call(r.seg, r.off); }
template <class... W>
uint32_t call(routine_addr r, W... w) {
  return game_call(r.seg, r.off, w...);
}

// Counts room changes in progress per seat; a negative seat_cur is booked on seat 0. Every begin
// needs its end on each path that returns, or the seat's depth never comes back to 0.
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
  // The stop and the start both read room_owner, so a caller that changes the owner must do so
  // before calling this. room_enter does; room_return leaves the owner as it is.
  call(rt::rtl_snd_room_music_stop, uint16_t(room), room_music_owner());
  call(rt::room_free_assets);
  if (!music_last) call(rt::snd_room_music_start, uint16_t(room), room_music_owner());
  call(rt::room_load_assets, uint16_t(room));
  if (music_last) call(rt::snd_room_music_start, uint16_t(room), room_music_owner());
}

}  // namespace

// The room being left is pushed on the room stack and room_return takes it off again. A positive
// number is a real room with owner, pictures, music and wipe; a negative one is a box over the
// present room and gets only the stack entry. The clock is paused and the cursor hidden
// throughout, and the result is that of game_clock_resume.
uint16_t room_enter(uint16_t room_word) {
  room_change_begin();
  native_prologue_a("room_enter", 94);
  const int16_t room = int16_t(room_word);
  call(rt::game_clock_pause);
  call(rt::cursor_hide);
  dg_set_word(ds::room_change_word, 0);
  const uint16_t depth = uint16_t(dg_word(ds::room_stack_depth) + 1);
  // The check comes before the depth and the stack are written, so nothing has been overwritten
  // when the program ends.
  if (depth > ROOM_STACK_ROOM) {
    // A twelfth entry would overwrite the door index; the game's own paths never nest this deep.
    std::fprintf(stderr, "[rooms] room stack full entering room %d\n", room);
    std::exit(1);
  }
  dg_set_word(ds::room_stack_depth, depth);
  dg_set_word(ds::room_stack.at(depth), dg_word(ds::current_room));
  dg_set_word(ds::current_room, room_word);
  if (room > 0) {
    // The owner is found through the own figure: its floor selects the floor record, and its
    // target door indexes the owner bytes there. The figure's target door must therefore still be
    // the door it came through.
    const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
    const int16_t floor = dg_s16(REC_FIELD(ds::figure_rec, floor).of(fig));
    const int16_t door = dg_s16(REC_FIELD(ds::figure_rec, target_door).of(fig));
    const uint16_t owner_at = uint16_t(ds::floors.at(floor) + REC_FIELD(ds::floor_rec, owner) + door);
    dg_set_word(ds::room_owner, dg_byte(owner_at));
    room_assets_with_music(room, true);
    dg_set_word(ds::status_window_dirty, 1);
    // AX is loaded first because screen_transition takes the caller's AX as its last parameter and
    // returns it when it does not wipe. Room 63 is entered without a wipe.
    if (room != SHOP) R.AX = 2, call(rt::screen_transition, 2, wipe_delay(), 4);
    if (room == ROOMBOARD_ROOM) call(rt::game_clock_get, ds::roomboard_entry_time.off, DGROUP_SEG);
    dg_set_word(ds::room_anim_flag, 0);
  }
  call(rt::cursor_show);
  room_change_end();
  return uint16_t(call(rt::game_clock_resume));
}

// Takes the top entry off the room stack. Leaving a real room reloads the pictures of the one
// below; leaving a box only presents the frame again, since the room under it was never unloaded.
// Going back to room 0 also rebuilds the building view.
uint16_t room_return() {
  room_change_begin();
  native_prologue_a("room_return", 111);
  call(rt::game_clock_pause);
  call(rt::cursor_hide);
  dg_set_word(ds::room_change_word, 0);
  const int16_t old = dg_s16(ds::current_room);
  const uint16_t depth = dg_word(ds::room_stack_depth);
  dg_set_word(ds::current_room, dg_word(ds::room_stack.at(depth)));
  dg_set_word(ds::room_stack_depth, uint16_t(depth - 1));
  const int16_t room = dg_s16(ds::current_room);
  if (old > 0) {
    call(rt::room_anim_update, 2);
    room_assets_with_music(room, false);
    if (room != 0) R.AX = 1, call(rt::screen_transition, 1, wipe_delay(), 4);
  } else if (old < 0) {
    call(rt::present_frame);
  }
  if (old > 0 && room == 0) {
    // Back in the building: its view is rebuilt and one frame runs before the clock resumes.
    dg_set_word(ds::bld_entering, 1);
    call(rt::game_clock_stop);
    dg_set_far(ds::status_window_bitmap, call(rt::bitmap_alloc, 136, 56));
    dg_set_far(ds::view_bitmap, call(rt::bitmap_alloc, 208, 150));
    dg_set_far(ds::bld_pictures_2, call(rt::res_cache_unpack, 2, 1));
    // The hour picks one of two picture sets: up to 3 gives set 0, from 4 on set 1.
    const uint16_t night = int16_t(call(rt::clock_hour)) > 3 ? 1 : 0;
    dg_set_far(ds::bld_pictures, call(rt::res_cache_unpack, night, 0));
    call(rt::game_clock_start);
    dg_set_word(ds::bld_scenery_dirty, 1);
    dg_set_word(ds::status_window_dirty, 1);
    call(rt::bld_render_floors, dg_word(ds::bld_camera));
    call(rt::bld_update_frame);
    R.AX = 0, call(rt::screen_transition, 1, wipe_delay(), 4);
    // bld_entering stays 1 during this frame and is cleared right after it, so later frames run as
    // normal ones.
    call(rt::game_frame);
    dg_set_word(ds::bld_entering, 0);
  }
  call(rt::cursor_show);
  room_change_end();
  return uint16_t(call(rt::game_clock_resume));
}

// Only kind 4 wipes the 320 x 120 screen bitmap in. Any other kind just resets the clipping and
// hands back carry, the AX value the caller had set before the call.
uint16_t screen_transition(uint16_t direction, uint16_t delay, uint16_t kind, uint16_t carry) {
  native_prologue_a("screen_transition", 24);
  call(rt::clip_reset);
  if (kind != 4) return carry;
  call(rt::clip_reset);
  const uint32_t screen = dg_far(ds::screen_bitmap);
  return uint16_t(call(rt::screen_wipe, off_of(screen), seg_of(screen), 0, 0, 320, 120, direction, delay));
}

// ---- the day start, the keyboard and the language prompt ----

namespace {

constexpr int16_t BOSS_ROOM = 3, BOSS_DOOR = 2, BOSS_X = 153, PAUSE_ROOM = -5;
constexpr uint16_t LANG_PROMPT_RESOURCE = 41, LANG_PROMPT_BYTES = 40, LANG_BAND_TOP = 92, LANG_BAND_END = 108;

uint16_t figure_word(int i, ds::field_at<2> field) { return dg_word(uint16_t(ds::figures.at(i) + field.off)); }
void set_figure_word(int i, ds::field_at<2> field, uint16_t v) { dg_set_word(uint16_t(ds::figures.at(i) + field.off), v); }

// A header of the bank in room slot 0 drawn on the screen bitmap.
void draw_slot0_header(int k, uint16_t x, uint16_t y) {
  // Bank headers count from 1 and are 8 bytes long behind a count word, so header 1 is at 2 and
  // header 33 at 258.
  const uint32_t h = far_plus(dg_far(ds::room_slots.at(0)), uint16_t(8 * k - 6));
  call(rt::draw_sprite, off_of(h), seg_of(h), x, y);
}

}  // namespace

void day_start_to_boss() {
  native_prologue_a("day_start_to_boss", 40);
  const int own = dg_s16(ds::own_figure);
  set_figure_word(own, REC_FIELD(ds::figure_rec, target_door), BOSS_DOOR);
  // The boss's floor depends on the player: 5 for player 1, 8 for player 2 and 11 for player 3.
  set_figure_word(own, REC_FIELD(ds::figure_rec, target_floor), uint16_t(3 * dg_word(ds::current_player) + 2));
  set_figure_word(own, REC_FIELD(ds::figure_rec, target_x), BOSS_X);
  set_figure_word(own, REC_FIELD(ds::figure_rec, state), 1);
  // The walk is made by ordinary game frames, and the loop waits until the figure's walking word
  // is 0. The room is entered only then.
  while (figure_word(own, REC_FIELD(ds::figure_rec, walking)) != 0) {
    loop_charge(4);
    call(rt::game_frame);
  }
  call(rt::room_enter, uint16_t(BOSS_ROOM));
  // The other figures are set straight to their targets instead of walking there. This runs for
  // seat 0 or without seats, not for the further seats, and it passes over the own figure and
  // those of human players.
  if (seat_cur < 1) {
    for (int i = 0; i < 3; ++i) {
      loop_charge(28);
      if (i == own || mp_is_human(i + 1)) continue;
      set_figure_word(i, REC_FIELD(ds::figure_rec, x), figure_word(i, REC_FIELD(ds::figure_rec, target_x)));
      set_figure_word(i, REC_FIELD(ds::figure_rec, floor), figure_word(i, REC_FIELD(ds::figure_rec, target_floor)));
      set_figure_word(i, REC_FIELD(ds::figure_rec, state), 0);
      set_figure_word(i, REC_FIELD(ds::figure_rec, elevator), 0);
      set_figure_word(i, REC_FIELD(ds::figure_rec, walking), 0);
      // With human seats a queue entry may belong to a human, so only the moved figure is taken
      // out. Without them the whole queue is emptied below.
      if (seats_humans) call(rt::elevator_queue_remove, uint16_t(i));
    }
  }
  if (!seats_humans) dg_set_word(ds::elevator_queue_count, 0);
}

void hotkey_handler(uint16_t key) {
  native_prologue_a("hotkey_handler", 139);
  if (dg_s16(ds::current_room) == 1 && dg_word(ds::room_mode) == 2) {
    // Quaddle on the office computer: the key pad's button shows pressed for one frame.
    struct pad {
      uint16_t key, cmd;
      int header;
      uint16_t x, y;
    };
    static constexpr pad PADS[] = {{34, 2, 18, 189, 89}, {35, 1, 19, 202, 89}, {40, 4, 21, 202, 101}, {61, 3, 20, 189, 101}};
    // Key 0 shortens the interval by one and stops at 1: 5 becomes 4, and 1 stays 1. This branch
    // returns at its end, so the pause and look keys do nothing while room 1 is in mode 2.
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
      call(rt::present_frame);
    }
    return;
  }
  if (key == 47) {
    const int own = dg_s16(ds::own_figure);
    // figure_look_alt tells which look comes next: at 0 the figure gets sprite set 2 and the flag
    // becomes 1, at 1 it gets set 4 and the flag becomes 0. The sprites must be loaded again for
    // the change to show.
    const bool alt = dg_word(ds::figure_look_alt) != 0;
    set_figure_word(own, REC_FIELD(ds::figure_rec, sprite_set), alt ? 4 : 2);
    dg_set_word(ds::figure_look_alt, alt ? 0 : 1);
    call(rt::figures_load_sprites);
  } else if (key == 32 && dg_word(ds::day_end_active) == 0) {
    // The request is stored first because ui_on_left_click is then called without a real click.
    dg_set_word(ds::pause_request, 1);
    call(rt::ui_on_left_click);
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
  // The handle makes the host buffer reachable by a far pointer for the callee. It is needed for
  // the drawing call only and is released directly after it; prompt itself lives on for the key
  // codes.
  const uint32_t window = host_handle(prompt, LANG_PROMPT_BYTES);
  call(rt::lang_prompt_box, 0, off_of(window), seg_of(window));
  host_handle_release(window);
  // start_up allocates the three cursor buffers only after this prompt, so the prompt makes its
  // own in the same places and frees them at the end.
  dg_set_far(ds::cursor_buf_new, call(rt::bitmap_alloc, 24, 11));
  dg_set_far(ds::cursor_buf_old, call(rt::bitmap_alloc, 24, 11));
  dg_set_far(ds::cursor_buf_work, call(rt::bitmap_alloc, 24, 11));
  dg_set_word(ds::current_room, uint16_t(PAUSE_ROOM));
  dg_set_word(ds::cursor_show_count, 0);
  dg_set_word(ds::cursor_mode, 1);
  dg_set_word(ds::cursor_x, 160);
  dg_set_word(ds::cursor_y, 100);
  call(rt::mouse_bounds_full);
  call(rt::cursor_show);
  dg_set_word(ds::frame_click, 0);
  // Each key code is widened with its sign, so a byte of 0xE4 becomes 0xFFE4 and not 0x00E4. The
  // second entry begins at byte 20.
  const uint16_t german = uint16_t(int16_t(int8_t(prompt[0]))), english = uint16_t(int16_t(int8_t(prompt[20])));
  uint16_t key = 0;
  bool clicked = false;
  for (;;) {
    loop_charge(20);
    key = rtl_key_read();
    if (key == german || key == english) break;
    const uint16_t y = dg_word(ds::cursor_y);
    // The clickable band covers rows 92 to 107, 8 rows per language. Rows 92 to 99 give language 0
    // and rows 100 to 107 give language 1; a click elsewhere is ignored.
    if (dg_word(ds::frame_click) != 0 && y >= LANG_BAND_TOP && y < LANG_BAND_END) {
      clicked = true;
      break;
    }
    call(rt::game_frame);
  }
  dg_set_word(ds::text_language,
              clicked ? uint16_t((dg_word(ds::cursor_y) - LANG_BAND_TOP) / 8) : key == german ? 0 : 1);
  call(rt::cursor_hide);
  call(rt::lang_prompt_box, 1, 0, 0);
  uint16_t r = 0;
  for (uint16_t at : {ds::cursor_buf_new.off, ds::cursor_buf_old.off, ds::cursor_buf_work.off}) {
    const uint32_t p = dg_far(at);
    r = uint16_t(call(rt::mem_free, off_of(p), seg_of(p)));
  }
  return r;
}

// ---- leaving a room ----

namespace {


constexpr uint16_t NEWSROOM_WARN_TEXT = 247;
constexpr int16_t MESSAGE_ROOM = -3, STUDIO_MESSAGE_ROOM = -4, WARNING_ROOM = -1, VIZAR_SAYS_ROOM = -6;

// The last routine called: its result is room_escape's.
uint16_t last;
template <class... W>
void run(routine_addr r, W... w) {
  // Use run and not call for a step whose result may be the last one of an escape. Only the low 16
  // bits are kept.
  last = uint16_t(call(r, w...));
}
// A routine whose argument list ends with the caller's AX.
template <class... W>
void run_ax(uint16_t ax, routine_addr r, W... w) {
  R.AX = ax;
  run(r, w...);
}
void set_mode(uint16_t m) { dg_set_word(ds::room_mode, m); }
void present() { run(rt::present_frame); }
uint16_t owner() { return dg_word(ds::room_owner); }

void free_film_series_caches() {
  run(rt::txt_film_cache_free, 0);
  run(rt::txt_series_cache_free, 0);
}
void free_text_caches() {
  free_film_series_caches();
  run(rt::txt_script_cache_free_all);
}

// Back on the floor: the own figure stops where it stands.
void stand_after_return() {
  // Does nothing unless the floor is reached, so it has to be called after room_return. Clearing
  // the target door keeps the figure from heading for the door it has just left.
  if (dg_s16(ds::current_room) != 0) return;
  const int own = dg_s16(ds::own_figure);
  set_figure_word(own, REC_FIELD(ds::figure_rec, target_door), 0xFFFF);
  set_figure_word(own, REC_FIELD(ds::figure_rec, back_x), figure_word(own, REC_FIELD(ds::figure_rec, target_x)));
  set_figure_word(own, REC_FIELD(ds::figure_rec, day_mark), 0);
}

// The dragged room-board label goes back to its door.
void label_back() {
  for (int j = 0; j < 13; ++j) {
    loop_charge(48);
    for (int k = 0; k < 5; ++k) {
      loop_charge(43);
      // Walks 13 index entries with five byte pairs each. For j = 0 and k = 2 the tested byte is 5
      // bytes into entry 1 and its partner 4 bytes in. A signed value of 100 or more marks the
      // pair that gets its two bytes back.
      const uint16_t at = uint16_t(ds::door_index.at(j + 1) + 1 + 2 * k);
      if (dg_s8(at) >= 100) {
        dg_set_byte(at, dg_byte(ds::located_list_low));
        dg_set_byte(uint16_t(at - 1), dg_byte(ds::shown_station_low));
      }
    }
  }
}

// A room's sub-state closed by a right click; false when the room has no row for the mode.
bool close_sub_state(int16_t room, uint16_t mode) {
  // Room and mode are joined into one number: room 4 in mode 2 is 402, room 31 in mode 7 is 3107.
  // This needs modes below 100. Most rows end in mode 0, but some step back to an outer mode, such
  // as 504 to mode 3 and 5803 to mode 2.
  switch (room * 100 + mode) {
    case 101: present(), set_mode(0); return true;
    case 102: run_ax(1, rt::tetris_draw, 1), set_mode(0); return true;
    case 201:
      run(rt::ui_draw_news_slots, owner(), 1), run(rt::ui_draw_news_inbox, 1), run(rt::ui_draw_news_agencies, owner()), present(), set_mode(0);
      return true;
    case 202: run(rt::ui_drag_end), dg_set_word(ds::status_window_dirty, 1), set_mode(1); return true;
    case 301: dg_set_word(ds::boss_dialog_step, 0), run(rt::room_boss_click); return true;
    case 302: {
      // Above step 1 the dialog goes back to step 1. At -1 the escape counts as a click. Otherwise
      // the dialog closes and the room is left right here, so leave_steps is not run for it.
      const int16_t v = dg_s16(ds::boss_dialog_step);
      if (v > 1) {
        dg_set_word(ds::boss_dialog_step, 1), dg_set_word(ds::boss_dialog_step_2, 1);
        run(rt::boss_dialog_draw, 2, 0xFFFF), present();
      } else if (v == -1) {
        run(rt::room_boss_click);
      } else {
        run(rt::boss_dialog_draw, 1, 0), set_mode(0);
        run(rt::room_return);
        stand_after_return();
      }
      return true;
    }
    case 401: run_ax(0, rt::ui_genre_count_popup, 0, 0, 1), set_mode(0); return true;
    case 402:
      if (dg_word(ds::cursor_mode) == 2) {
        // The cursor mode is changed only between hide and show, here and in row 3104.
        run(rt::cursor_hide), dg_set_word(ds::cursor_mode, 1), run(rt::cursor_show);
      } else {
        run(rt::ui_series_info, 1), dg_set_word(ds::archive_series_shown, 0);
      }
      set_mode(0);
      return true;
    case 403: run(rt::library_film_to_shelf); return true;
    case 404: run(rt::library_film_to_bag); return true;
    case 501: run(rt::script_to_bag_from_studio), set_mode(0); return true;
    case 502: run(rt::studio_insert_script), set_mode(0); return true;
    case 503: run(rt::ui_studio_menu, 1), set_mode(0); return true;
    case 504: run_ax(1, rt::ui_box, 1, 0, 0, 0, 0, 0), set_mode(3); return true;
    case 801: run(rt::filmagency_return_film); return true;
    case 804:
      run(rt::ui_draw_auction_board, 1), run_ax(0, rt::ui_draw_bag, 0, 2), present(), set_mode(0);
      // Shape 3 is pushed while the music starts, and the call with 0 brings the earlier shape
      // back; the two calls must stay paired.
      run(rt::cursor_shape_push, 3), run(rt::snd_room_music_start, 8, 0), run(rt::cursor_shape_push, 0);
      return true;
    case 805: run(rt::filmagency_film_to_bag); return true;
    case 901: run(rt::script_return_to_agency); return true;
    case 902: run(rt::script_to_bag); return true;
    case 904: run(rt::porter_say, 1), present(), set_mode(0); return true;
    case 1101: run(rt::ad_return_offer); return true;
    case 1102: run(rt::ad_take_contract); return true;
    case 1201: run(rt::ui_supermarket_menu, 1), set_mode(0); return true;
    case 1203: run(rt::ui_gift_catalog, 1), run_ax(1, rt::ui_draw_bag, 1, 6), set_mode(0); return true;
    case 1204: run(rt::present_return_to_shop); return true;
    case 1205: run(rt::present_store_in_bag); return true;
    // The label must be back in the door index before the board is drawn, or the drawing would
    // miss it.
    case 1301: label_back(), run(rt::ui_drag_end), run(rt::ui_draw_info_board), present(), set_mode(0); return true;
    case 1401: run(rt::vizar_greeting, 1), set_mode(0); return true;
    case 1402: run(rt::present_store_in_bag_vizar), set_mode(0); return true;
    case 2501: run(rt::ui_drag_end), present(), set_mode(0); return true;
    case 2502: run_ax(1, rt::ui_transmitter_info, dg_word(ds::shown_station), 1), set_mode(0); return true;
    case 2503: set_mode(0), run(rt::ui_draw_transmitter_map, 0), present(); return true;
    case 2504: {
      // The record is found from the current player's transmitter table and the located place. The
      // three words must be reset before txmap_after_sale runs.
      const uint16_t slot = uint16_t(ds::transmitter_slot.at(dg_word(ds::current_player)) +
                                     sizeof(ds::transmitter_rec) * dg_word(ds::located_place));
      dg_set_word(uint16_t(slot + 4), 0), dg_set_word(uint16_t(slot + 6), 0);
      dg_set_word(uint16_t(slot + 12), 2);
      run(rt::txmap_after_sale);
      return true;
    }
    case 3101: run_ax(0, rt::ui_genre_count_popup, 0, 0, 1), run(rt::ui_draw_planner_rows, owner()), present(), set_mode(0); return true;
    case 3102: run(rt::ui_library_genre_popup, 0, 0, 1, 0), set_mode(1); return true;
    case 3103:
    case 3106: run(rt::ui_drag_end), set_mode(0); return true;
    case 3104:
      run(rt::clip_reset), draw_slot0_header(33, 12, 93), set_mode(0);
      run(rt::cursor_hide), dg_set_word(ds::cursor_mode, 1), run(rt::cursor_show), present();
      return true;
    case 3105: run(rt::ui_contract_popup, 0, 0, 1, 0), run(rt::ui_draw_planner_rows, owner()), set_mode(0); return true;
    case 3107:
      run(rt::cursor_shape_push, 3);
      free_film_series_caches();
      run_ax(31, rt::txt_film_cache_load, 31, owner()), run_ax(31, rt::txt_series_cache_load, 31, owner());
      run(rt::cursor_shape_push, 0), run(rt::ui_draw_planner, owner()), present(), set_mode(0);
      return true;
    case 3108:
    case 3109:
    case 3110: run(rt::ui_draw_planner, owner()), present(), set_mode(0); return true;
    case 5803:
    case 5804: run(rt::save_overlay_box, 0), set_mode(2); return true;
    case 6201:
    case 6202: run(rt::ui_yesno_box, 0, 0, 1), set_mode(0); return true;
    case 6301: run(rt::ui_drag_end), present(), set_mode(0); return true;
    case 6302: set_mode(0), run(rt::shop_redraw); return true;
    case 6401: run(rt::gossip_say, 1, 0, 0), set_mode(0); return true;
    default: return false;
  }
}

// What leaving the room settles, by the room left.
void leave_steps(int16_t room) {
  const bool own = owner() == dg_word(ds::current_player);
  switch (room) {
    case 2:
      run(rt::txt_news_cache_free);
      run(rt::news_rate_player, owner());
      if (own && dg_word(ds::newsroom_warn)) {
        // The warning stays in a box over the newsroom until the next right click.
        run_ax(0, rt::ui_box, 0, 2, 2, 16, 7, 1);
        const uint32_t text = dg_far(ds::game_texts.at(NEWSROOM_WARN_TEXT));
        const uint32_t screen = dg_far(ds::screen_bitmap);
        // x, y, text, width in cells, word wrap, target bitmap.
        run(rt::text_draw_full, 20, 20, off_of(text), seg_of(text), 13, 1, off_of(screen), seg_of(screen), 0);
        present();
        // Entering the message room stacks the newsroom under the box, and escape_keep_room stops
        // room_escape from returning at once. On the next right click the message room closes
        // itself and room_escape returns once more, so the newsroom is left without running its
        // own steps, and the warning, a second time.
        last = uint16_t(call(rt::room_enter, uint16_t(MESSAGE_ROOM)));
        dg_set_word(ds::escape_keep_room, 1);
      }
      break;
    case 4:
      if (own) run_ax(0, rt::ui_draw_bag, 1, 1), free_film_series_caches();
      break;
    case 5:
      if (own) run_ax(0, rt::ui_draw_bag, 1, 5), free_text_caches();
      break;
    case 8:
      run_ax(0, rt::ui_draw_bag, 1, 2), run(rt::auction_commit_bids), run(rt::dealer_refill), free_film_series_caches();
      if (dg_s16(ds::case_count) >= 1) run(rt::bag_unload_to_library);
      break;
    case 9: run(rt::script_agency_finalize), free_text_caches(); break;
    case 11: run(rt::ad_agency_sign_contracts); break;
    case 12: run(rt::shoplists_book_costs, dg_word(ds::current_player)); break;
    case 14:
      if (dg_byte(ds::present_carried.at(dg_word(ds::current_player)))) run_ax(1, rt::ui_draw_bag, 1, 7);
      break;
    case 25: run(rt::tx_commit_day, dg_word(ds::current_player)); break;
    case 31: {
      run(rt::clip_reset);
      const uint32_t screen = dg_far(ds::screen_bitmap);
      rtl_bitmap_fill_w(off_of(screen), seg_of(screen), 0, 0, 40, 120, 0);
      run(rt::room_draw_border), free_film_series_caches();
      break;
    }
    case SAVE_ROOM:
      // The ten slot name buffers are freed here, so the names may not be used after the save room
      // is left.
      for (int i = 0; i < 10; ++i) {
        loop_charge(10);
        const uint32_t p = dg_far(ds::slot_names.at(i));
        run(rt::mem_free, off_of(p), seg_of(p));
      }
      run(rt::game_clock_resume);
      break;
    case ROOMBOARD_ROOM: {
      const int f = dg_s16(ds::own_figure);
      // no_door enters this room for a target door of -2. Without this reset the figure could be
      // sent straight back in.
      set_figure_word(f, REC_FIELD(ds::figure_rec, target_door), 0xFFFF);
      set_figure_word(f, REC_FIELD(ds::figure_rec, target_floor), figure_word(f, REC_FIELD(ds::figure_rec, floor)));
      break;
    }
    case SHOP: free_text_caches(); break;
    case VIZAR_SAYS_ROOM: run(rt::vizar_say, 1, 0, 0); break;
    // This room takes itself off the stack, and the room_return in room_escape then leaves the
    // room under the box too. The two rooms -1 and -6 close their box only, so just one room is
    // left.
    case MESSAGE_ROOM: run(rt::ui_message_box, 1, 0, 0), run(rt::room_return); break;
    case WARNING_ROOM: run(rt::ui_message_box, 1, 0, 0); break;
    default: break;
  }
}

}  // namespace

uint16_t room_escape() {
  native_prologue_a("room_escape", 922);
  // AX is kept as the result for the paths that call nothing, such as the floor and the new-game
  // room, which cannot be left this way.
  last = R.AX;
  const int16_t r = dg_s16(ds::current_room);
  if (r == 0 || r == NEWGAME_ROOM) return last;
  // Modes 1, 2 and 5 close their box and drop to mode 0, so the same click goes on to leave the
  // room. Mode 4 does so only during setup; in a running game it stays set and is handled by
  // close_sub_state below.
  if (r == SAVE_ROOM) {
    switch (dg_word(ds::room_mode)) {
      case 1: run(rt::save_not_found_box, 1), set_mode(0); break;
      case 2: run(rt::save_overlay_box, 1), set_mode(0); break;
      case 5: run(rt::save_insert_disk_box, 1), set_mode(0); break;
      case 4:
        if (dg_word(ds::game_state) == 1) set_mode(0);
        break;
      default: break;
    }
  } else if (r == PAUSE_ROOM) {
    // The clock goes on from where the pause stopped it.
    run(rt::game_clock_stop);
    // The saved value is written while the clock is stopped, so that starting it continues from
    // there.
    dg_set_far(ds::clock_acc, dg_far(ds::pause_clock_save));
    run(rt::game_clock_start);
    run(rt::room_return);
    if (world_now()) run_ax(1, rt::game_time_tick, 1);
    return last;
  }
  // The mode is read only now, after the save room may have cleared it. An open sub-state uses up
  // the click even if close_sub_state has no row for it; boxes with negative numbers skip this
  // test.
  const uint16_t mode = dg_word(ds::room_mode);
  if (mode != 0 && r >= 0) {
    close_sub_state(r, mode);
    return last;
  }
  if (r >= 0) run_ax(2, rt::room_anim_update, 2);
  if (r == STUDIO_MESSAGE_ROOM) {
    run(rt::ui_message_box, 1, 0, 0);
    run(rt::room_return);
  }
  // The room is read again because the studio's message box has just been taken off the stack; the
  // steps then run for the room underneath.
  leave_steps(dg_s16(ds::current_room));
  if (dg_word(ds::escape_keep_room)) {
    dg_set_word(ds::escape_keep_room, 0);
  } else {
    run(rt::room_return);
    stand_after_return();
  }
  // In game_state 1 no game is running yet, so the money is not drawn.
  if (dg_word(ds::game_state) != 1) run(rt::ui_draw_money);
  return last;
}

// ---- the cursor's bounds and shapes ----

void mouse_bounds_full() {
  native_prologue_a("mouse_bounds_full", 5);
  const uint16_t bounds[4] = {0, 0, 303, 189};
  for (int i = 0; i < 4; ++i) dg_set_word(ds::mouse_bounds.at(i), bounds[i]);
}

// A nonzero shape saves the present mode on a small stack and takes its place; 0 restores the
// saved one. From mode 1, a push of 3 gives mode 3 and the following 0 gives 1 again. Both calls
// of a pair must see the same drag state, because a call during a drag changes nothing.
uint16_t cursor_shape_push(uint16_t shape) {
  native_prologue_a("cursor_shape_push", 26);
  // A dragged item's image stands for the cursor: its shape stays.
  if (dg_far(ds::drag_image) != 0) return 1;
  call(rt::cursor_hide);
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
  // AX holds the new mode when cursor_show is called, and the result is what cursor_show returns.
  R.AX = dg_word(ds::cursor_mode);
  return uint16_t(call(rt::cursor_show));
}
