// Room assets: the room's picture banks, bitmaps and text caches freed and loaded on each room
// change, and the room's screen drawn once after the load.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "game/loop.h"
#include "rtl/rtl.h"
#include "game/natives.h"

namespace {


// Fills a room's numbered slots with picture banks and draws its opening screen. room_load_assets
// runs load_phase between disk_access_begin and disk_access_end, then screen_phase, which draws
// from the loaded banks and puts background bitmaps into further slots. Both phases share the slot
// numbers, so a slot chosen in one must not be taken by the other for the same room. The pointers
// live in the data segment, where room_free_assets finds and frees them at a room change.
constexpr int16_t FIRST_ROOM = 1, LAST_ROOM = 65;
constexpr uint16_t VIZAR_TEXT = 350, SAVE_NAMES_RESOURCE = 209, ABSENT = 0xFFFF, PLANNER_WINDOW_BYTES = 14984;
constexpr int16_t VIZAR_WARN_POINTS = 19;

// sl gives the address of slot k in the data segment, slot the far pointer stored there.
uint16_t sl(int k) { return ds::room_slots.at(k); }
uint32_t slot(int k) { return dg_far(sl(k)); }
uint32_t call(routine_addr r) { return call_routine(r); }
template <class... W>
uint32_t call(routine_addr r, W... w) {
  return call_routine(r, w...);
}
// Header k of a picture bank.
uint32_t header(uint32_t bank, int k) { return far_plus(bank, uint16_t(8 * k - 6)); }

void load(int k, uint16_t id) { dg_set_far(sl(k), call(rt::res_load, id)); }
void load0(int k, uint16_t id) { dg_set_far(sl(k), call(rt::res_load0, id)); }
void bitmap(int k, uint16_t w, uint16_t h) { dg_set_far(sl(k), call(rt::bitmap_alloc, w, h)); }
// Frees by value and leaves the slot's pointer in place. The callers here load the same slot again
// right afterwards; otherwise room_free_assets would meet the old pointer and free the block a
// second time.
void free_block(uint32_t p) { call(rt::mem_free, off_of(p), seg_of(p)); }
void sprite(uint32_t h, uint16_t x, uint16_t y) { call(rt::draw_sprite, off_of(h), seg_of(h), x, y); }
// The slot must already hold a bitmap of the wanted size, so bitmap(k, ...) comes before grab(k,
// ...).
void grab(int k, uint16_t x, uint16_t y) { call(rt::grab_screen, off_of(slot(k)), seg_of(slot(k)), x, y); }
void bag(uint16_t kind) { call_routine_ax(0, rt::ui_draw_bag, 0, kind); }
// The film, series and (with scripts) screenplay text caches of a room for an owner.
void text_caches(uint16_t room, uint16_t owner, bool scripts) {
  call_routine_ax(room, rt::txt_film_cache_load, room, owner);
  call_routine_ax(room, rt::txt_series_cache_load, room, owner);
  if (scripts) call_routine_ax(room, rt::txt_script_cache_load, room, owner);
}

uint16_t owner() { return dg_word(ds::room_owner); }
uint16_t player() { return dg_word(ds::current_player); }
bool own_room() { return owner() == player(); }

// The dealer's pose by the broadcast hour; from the eighth hour on the last visit's pose stays.
void dealer_pose() {
  const int16_t h = int16_t(call(rt::clock_hour));
  // Two hours share a pose: hour 5 gives 188 + 2 = 190, and hours 6 and 7 give 191.
  if (h >= 0 && h < 8) dg_set_word(ds::dealer_pose, uint16_t(188 + h / 2));
  const uint16_t p = dg_word(ds::dealer_pose);
  // The pose is used as a resource number by load_phase, so with seats_humans set a stored value
  // outside 188 to 191 is replaced before it is loaded.
  if (seats_humans && (p < 188 || p > 191)) dg_set_word(ds::dealer_pose, 191);
}

// The estate agent's decoration by the station's wealth; above 10 the stored one stays.
void estate_decor() {
  const uint16_t wealth = dg_word(ds::estate_wealth);
  // Wealth 2 gives 194, 4 gives 195, 7 gives 196 and 10 gives 198. The value is read unsigned, so
  // a negative one counts as above 10 and also keeps the stored decoration.
  if (wealth <= 10) dg_set_word(ds::estate_decor, wealth <= 2 ? 194 : wealth <= 4 ? 195 : wealth <= 7 ? 196 : 198);
}

// The studio behind the door the own figure targets, and its size from the studio table.
int8_t studio_size() {
  const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
  const int16_t floor = dg_s16(REC_FIELD(ds::figure_rec, floor).of(fig));
  const int16_t door = dg_s16(REC_FIELD(ds::figure_rec, target_door).of(fig));
  // The floor record holds one studio byte per door, so the door number is added to the start of
  // that field.
  const uint16_t at = uint16_t(ds::floors.at(floor) + REC_FIELD(ds::floor_rec, studio) + door);
  // Stored before the size is looked up, because the table access below and the text caches in
  // load_studio both read current_studio.
  dg_set_word(ds::current_studio, dg_byte(at));
  call(rt::clip_reset);
  return dg_s8(uint16_t(ds::studios.at(dg_word(ds::current_studio)) + 2));
}

void load_studio() {
  const int8_t size = studio_size();
  call(rt::room_draw_background, uint16_t(112 + size));
  load(0, 170);
  // Slot 1 serves here as a temporary place for three pictures in turn, each drawn and freed
  // before the next is loaded.
  load0(1, 168), call(rt::ui_draw_studio_items), free_block(slot(1));
  load(1, 112), sprite(header(slot(1), 1), 4, 4), free_block(slot(1));
  // The last of the three is freed through the slot's address instead of by value, as slot 1 is
  // not loaded again for this room.
  load(1, 62), sprite(header(slot(1), 1), 160, 4), call(rt::mem_free_ptr, sl(1), DGROUP_SEG);
  load(4, 192);
  load(2, 154);
  bitmap(3, 16, 29);
  load(7, 157);
  text_caches(5, dg_word(ds::current_studio), true);
  // Taken after the background and the pictures are on the screen and before screen_phase draws
  // the studio's contents.
  grab(3, 248, 83);
}

// The load phase: background, picture banks into the slots, text caches.
void load_phase(int16_t room) {
  const auto bg = [](uint16_t n) { call(rt::room_draw_background, n); };
  switch (room) {
    case 1: bg(104), load(0, 181); break;
    case 2: bg(110), load(0, 150), load(1, 162), load(2, 186), call(rt::txt_news_cache_load, owner()); break;
    case 3: bg(105), load(0, 182); break;
    case 4: bg(101), load(1, 157), load(2, 154), load(3, 166), text_caches(4, owner(), false); break;
    case 5: load_studio(); break;
    case 8:
      bg(106);
      dealer_pose();
      // The pose bank is needed only for this one drawing. Slot 4 is then filled with bank 187,
      // which stays for the visit.
      load(4, dg_word(ds::dealer_pose)), call(rt::dealer_draw_pose), free_block(slot(4));
      load(4, 187), load(0, 150), load(3, 155), load(1, 157), load(2, 154);
      text_caches(8, 0, false);
      break;
    case 9: bg(103), load(1, 165), load(2, 154), load(3, 185), text_caches(9, 0, true); break;
    // estate_decor has to run before the second load, which uses the number it leaves in the data
    // segment.
    case 10: bg(108), load(0, 193), estate_decor(), load(1, dg_word(ds::estate_decor)); break;
    case 11: bg(111), load(1, 156), load(2, 154); break;
    case 12: bg(109), load0(0, 171), load(1, 174), load(2, 154), load0(3, 151), load(4, 197); break;
    case 13:
    case 61: load(0, 161), load(2, 152); break;
    case 14: bg(102), load0(0, 151), load(1, 159), load(2, 154); break;
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 24: {
      // Indexed by room - 16: room 20 takes entry 4, background 123, whose right half is bank 73.
      static constexpr uint16_t BG[9] = {120, 119, 126, 127, 123, 122, 117, 118, 121};
      bg(BG[room - 16]);
      break;
    }
    case 25: load0(0, 163), load(1, 153); break;
    case 31: load(0, 150), load(1, 158), load(2, 152), load(3, 175), text_caches(31, owner(), false); break;
    case 58: bg(116), load(1, 182); break;
    case 62: load(1, 160), load(2, 157); break;
    case 63:
      load0(0, 167), load0(3, 172), load0(1, 168), load(2, 169);
      // The caches are asked for under room number 12, although the room is 63.
      text_caches(12, 0, true);
      // Raw resource 42 in either language.
      dg_set_far(sl(4), call(rt::res_load_raw, 42));
      break;
    case 64: bg(124); break;
    case 65: load(0, 150); break;
    default: break;
  }
}

// The save and load room: the slot names, or the box saying why there are none; the game clock
// stands while the room is shown.
void save_room() {
  // The buffers must exist before savegame_names_load, which copies into them and passes over a
  // slot without one.
  call(rt::savegame_names_alloc);
  call(rt::disk_access_begin);
  // The result is narrowed to 16 bits before the comparison, since call returns 32 bits and the
  // upper half would spoil a match with 0xFFFF.
  if (uint16_t(call(rt::res_exists, SAVE_NAMES_RESOURCE)) == ABSENT) {
    call(rt::disk_access_end);
    if (uint16_t(call(rt::res_disk_mode)) == 1) {
      call(rt::save_insert_disk_box, 0), dg_set_word(ds::room_mode, 5);
    } else {
      call(rt::save_not_found_box, 0), dg_set_word(ds::room_mode, 1);
    }
  } else {
    call(rt::disk_access_end);
    call(rt::savegame_names_load);
    call(rt::save_slots_draw);
    // room_mode ends as 4 when game_state is 1 and as 2 otherwise. The branches without a names
    // resource leave 5 or 1, so the mode tells later code which of the four screens is up.
    if (dg_word(ds::game_state) == 1) {
      dg_set_word(ds::room_mode, 4);
    } else {
      call(rt::save_overlay_box, 0), dg_set_word(ds::room_mode, 2);
    }
  }
  call(rt::game_clock_pause);
}

// Vizar's office: the present in the bag, and at 19 points or fewer the master key taken back.
void vizar_room() {
  call(rt::ui_draw_vizar_office);
  const uint16_t p = player();
  if (dg_byte(ds::present_carried.at(p)) != 0) bag(7);
  const int16_t points =
      dg_s16(REC_FIELD(ds::player_rec, vizar_points).of(ds::player_record.at(p)));
  // The call with 0 asks for the key and the one with 2 below takes it. The key is not asked for
  // at all above 19 points.
  if (points <= VIZAR_WARN_POINTS && uint16_t(call(rt::master_key, p, 0)) != 0) {
    const uint32_t text = call(rt::text_dup, VIZAR_TEXT);
    call(rt::vizar_say, 0, off_of(text), seg_of(text));
    call(rt::master_key, p, 2);
  }
}

// The screen phase: what the room draws once and the bitmaps that keep its background.
void screen_phase(int16_t room) {
  switch (room) {
    case 1: {
      const bool own = own_room();
      if (own) call(rt::office_draw_paper_pile);
      call(rt::office_draw_letter);
      // Slots 5 and 6 get bitmaps only for the player's own office with at least one paper on the
      // pile. Code using them has to test the same two conditions or the pointers.
      if (own && dg_s16(ds::office_paper_pile) >= 1) bitmap(5, 40, 16), bitmap(6, 40, 16), grab(5, 120, 69);
      break;
    }
    case 2:
      bitmap(3, 24, 10), bitmap(4, 24, 10), grab(3, 232, 49);
      call(rt::ui_draw_news_agencies, owner());
      dg_set_word(ds::newsroom_warn, 0);
      break;
    case 3:
      dg_set_word(ds::boss_dialog_step, 0);
      dg_set_word(ds::room_mode, dg_word(ds::boss_talk_state));
      // At 1 the boss talks at once.
      if (dg_word(ds::room_mode) == 1)
        call(rt::room_boss_click);
      else
        call(rt::boss_dialog_draw, 0, 0);
      break;
    case 4:
      dg_set_word(ds::located_list, 0);  // the archive's genre shown
      dg_set_word(ds::room_mode, 0);
      call(rt::sched_mark_scheduled);
      if (own_room()) bag(1);
      bitmap(5, 56, 45), grab(5, 232, 12);
      break;
    case 5:
      // The copy is grabbed before ui_draw_studio, so it holds the screen as load_phase left it.
      // Drawing first would put the studio's contents into the saved background. Rooms 8, 9 and 12
      // keep the same order.
      bitmap(5, 80, 83), bitmap(6, 80, 83), grab(5, 0, 30);
      call(rt::ui_draw_studio);
      if (own_room()) bag(5);
      break;
    case 8:
      bitmap(5, 72, 53), bitmap(6, 72, 53), grab(5, 16, 18);
      call(rt::ui_draw_dealer_shelf, 0);
      bag(2);
      break;
    case 9:
      bitmap(5, 48, 40), bitmap(6, 48, 40), bitmap(7, 24, 12), bitmap(8, 32, 20);
      grab(5, 208, 32);
      // Slot 3 holds bank 185 from load_phase; its headers 3 and 4 are drawn after the grab above,
      // so they are not part of the copy in slot 5.
      sprite(header(slot(3), 3), 232, 60), sprite(header(slot(3), 4), 232, 50);
      call(rt::scriptagency_draw_scripts), call(rt::ui_draw_script_offers);
      bag(4);
      break;
    case 10: call(rt::estate_draw_wealth), bitmap(2, 32, 10), grab(2, 248, 40), bitmap(3, 32, 10); break;
    case 11: call(rt::ui_draw_ad_offers), bag(3); break;
    case 12:
      bitmap(5, 48, 94), bitmap(6, 48, 94), grab(5, 0, 20);
      sprite(header(slot(4), 1), 12, 74), sprite(header(slot(4), 2), 6, 21);
      break;
    case 13:
    case 61: call(rt::ui_draw_info_board); break;
    case 14: vizar_room(); break;
    case 25:
      dg_set_word(ds::shown_station, player());
      call(rt::coverage_build, player());
      call(rt::ui_draw_transmitter_map, 0);
      break;
    case 31: {
      bitmap(4, 96, 10);
      // An installed hook is given the usual 14984 bytes and returns the size to allocate; without
      // a hook that size is used as it is.
      const uint16_t size = game_loop_hooks.series_top_window_buf
                                ? game_loop_hooks.series_top_window_buf(PLANNER_WINDOW_BYTES)
                                : PLANNER_WINDOW_BYTES;
      dg_set_far(sl(9), call(rt::mem_calloc, size, 1));
      // The planner's state is reset before ui_draw_planner, so that the first drawing does not
      // show the day or chart of the last visit.
      dg_set_word(ds::room_mode, 0);
      dg_set_word(ds::audience_chart_day, 0);
      dg_set_word(ds::chart_station, player());
      dg_set_word(ds::planner_chart_kind, 0);
      dg_set_word(ds::planner_day_offset, 0);
      call(rt::ui_draw_planner, owner());
      break;
    }
    case 58: save_room(); break;
    case 62: call(rt::ui_draw_building_plan); break;
    case 63:
      if (game_loop_hooks.castfit_room_enter) game_loop_hooks.castfit_room_enter();
      call(rt::ui_draw_actor_card), call(rt::ui_draw_shopping_lists), call(rt::present_frame);
      dg_set_word(ds::room_mode, 2);
      break;
    case 65: {
      const uint32_t screen = dg_far(ds::screen_bitmap);
      rtl_bitmap_fill_w(off_of(screen), seg_of(screen), 0, 0, 40, 120, 0);
      call(rt::room_draw_border);
      call_routine_ax(0, rt::newgame_draw_setup, 0);
      break;
    }
    default: break;
  }
}

}  // namespace

// The result is that of the last address tried, slot 9, because r is cleared for each one: an
// empty slot 9 gives 0 whatever was freed before. Zero pointers are skipped, so rooms that fill
// only some slots need no special case.
uint16_t room_free_assets() {
  native_prologue_a("room_free_assets", 113);
  uint16_t r = 0;
  const uint16_t order[4] = {ds::view_bitmap.off, ds::status_window_bitmap.off, ds::bld_pictures_2.off,
                             ds::bld_pictures.off};
  const auto free_at = [&r](uint16_t at) {
    r = 0;
    if (dg_far(at) != 0) r = uint16_t(call(rt::mem_free_ptr, at, DGROUP_SEG));
  };
  for (uint16_t at : order) free_at(at);
  for (int k = 0; k < 10; ++k) free_at(sl(k));
  return r;
}

uint16_t room_draw_background(uint16_t n) {
  native_prologue_a("room_draw_background", 50);
  call(rt::clip_reset);
  // The right half from bank n - 50, the left from bank n.
  uint16_t r = 0;
  const struct {
    uint16_t bank, x;
  } halves[2] = {{uint16_t(n - 50), 160}, {n, 0}};
  for (const auto& h : halves) {
    const uint32_t b = call(rt::res_load0, h.bank);
    // One half is freed before the other is loaded, so the two banks never have to fit in memory
    // together.
    dg_set_far(ds::background_tmp, b);
    const uint32_t hd = header(b, 1);
    call(rt::bitmap_put_screen, off_of(hd), seg_of(hd), h.x, 4);
    r = uint16_t(call(rt::mem_free, off_of(b), seg_of(b)));
  }
  return r;
}

uint16_t room_load_assets(uint16_t room_word, uint16_t ax) {
  native_prologue_a("room_load_assets", 1203);
  const int16_t room = int16_t(room_word);
  dg_set_far(ds::background_tmp, 0);
  // The caller's AX is put in the register for the routines called from here, and the value they
  // leave there is the result.
  R.AX = ax;
  call(rt::disk_access_begin);
  // A room outside 1 to 65 loads nothing, but the screen phase below still runs.
  if (room >= FIRST_ROOM && room <= LAST_ROOM) load_phase(room);
  call(rt::disk_access_end);
  // The screen phase goes by current_room in the data segment, not by the argument. The two must
  // agree, or it would draw from slots filled for another room.
  screen_phase(dg_s16(ds::current_room));
  return R.AX;
}
