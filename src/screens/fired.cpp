// A station's manager fired by the boss: the manager slides down the tower's facade and falls out
// of the picture, then the station leaves the game (or, for the only human player, the game starts
// anew). The sequence drives its own frames and waits on the timer.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "game/records.h"
#include "game/strings.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

constexpr int kStatusRow = 180, kTextFired = 245, kTextRestart = 246, kTextRivalFired = 301;

void set_far_byte(uint32_t p, int v) { host_write8(seg_of(p), off_of(p), uint8_t(v)); }

uint32_t pic(uint16_t bank, int k) { return scr::bank_entry(dg_far(bank), k); }
void sprite(uint32_t src, int x, int y) { draw_sprite(src, uint16_t(x), uint16_t(y)); }
void present() { scr::call(rt::present_frame); }
uint16_t timer() { return uint16_t(scr::call(rt::timer_read)); }
void free_ptr(uint16_t at) { mem_free_ptr(host_addr(DGROUP_SEG, at)); }
void status_text(uint32_t text, int row) { ui_status_text(off_of(text), seg_of(text), uint16_t(row)); }
void transition(uint16_t a, uint16_t b) { game_call_named("screen_transition", 0, a, b, uint16_t(4)); }

// Waits until the timer has moved `ticks` past t, handing the processor to the other seats between
// the reads; `cost` is each read's clock step (0 none).
uint16_t wait_ticks(uint16_t t, int ticks, uint32_t cost) {
  // The deadline may wrap past 65535. The signed difference in the test below still orders the two
  // times as long as they lie less than 32768 ticks apart: from t = 65534 and 3 ticks the deadline
  // is 1, a reading of 65535 gives -2 and waits on, and a reading of 1 gives 0 and ends the wait.
  const uint16_t until = uint16_t(t + ticks);
  for (;;) {
    if (cost) loop_charge(cost);
    // Returns a fresh reading, not the deadline, so a late frame delays the ones after it and is
    // not caught up by shorter waits.
    if (int16_t(timer() - until) >= 0) return timer();
    seat_pass();
  }
}

// Game frames until the button word is 0 (or not 0), at least one.
void frames_until_button(bool pressed, uint32_t cost) {
  do {
    if (cost) loop_charge(cost);
    scr::call(rt::game_frame);
  } while ((dg_word(ds::button_word) != 0) != pressed);
}

void end_pictures() {
  static constexpr int xs[4] = {14, 84, 159, 236};
  for (int k = 1; k <= 4; ++k) sprite(pic(ds::fired_end_pictures, k), xs[k - 1], 29);
  transition(2, 1);
}

// The station leaves the game: its contracts, programmes and studios go back, its figure leaves.
void station_exit(int p) {
  // door_label_text_2 gives no label to a door whose owner has this byte set.
  dg_set_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(p)), 1);
  dg_set_word(uint16_t(ds::budget_plan.at(p) + 20), 0), dg_set_word(uint16_t(ds::budget_plan.at(p) + 22), 0);
  // The count is read here and cleared only after the loop, which needs it to find the slots. A
  // slot is 7 bytes long and starts with the number of its ad.
  const int contracts = dg_s16(ds::contract_count.at(p));
  for (int i = 0; i < contracts; ++i) {
    loop_charge(25);
    const uint16_t ad = dg_word(uint16_t(ds::contract_slot.at(p) + 7 * i));
    set_far_byte(rec_ad(ad) + REC_FIELD(ds::ad_rec, holder), 0);
  }
  dg_set_word(ds::contract_count.at(p), 0);
  // When p is itself the current player, this leaves the word as it was.
  if (dg_s16(ds::tv_channel) == p) dg_set_word(ds::tv_channel, dg_s16(ds::current_player));
  const uint16_t lists = ds::library_lists.at(p);
  // Lists 1 to 10 lie 8 bytes apart with two-byte film numbers, so film l = 2 of list g = 3 is at
  // lists + 28. The length of each list is a signed byte in the count field, indexed by the same
  // g.
  for (int g = 1; g <= 10; ++g) {
    loop_charge(39);
    const int n = dg_s8(uint16_t(lists + REC_FIELD(ds::library_rec, count) + g));
    for (int l = 0; l < n; ++l) {
      loop_charge(34);
      const uint16_t film = dg_word(uint16_t(lists + 8 * g + 2 * l));
      set_far_byte(rec_film(film) + REC_FIELD(ds::film_rec, owner), 0);
    }
  }
  // The eleventh list holds series numbers, which resolve through rec_series and not rec_film, so
  // it needs a loop of its own.
  const int series = dg_s8(uint16_t(lists + REC_FIELD(ds::library_rec, count) + 11));
  for (int l = 0; l < series; ++l) {
    loop_charge(33);
    const uint16_t s = dg_word(uint16_t(lists + 8 * 11 + 2 * l));
    set_far_byte(rec_series(s) + REC_FIELD(ds::series_rec, owner), 0);
  }
  dg_set_word(REC_FIELD(ds::player_rec, vizar_points).of(ds::player_record.at(p)), 0);
  for (int j = 1; j <= 12; ++j) {
    loop_charge(26);
    const uint16_t studio = ds::studios.at(j);
    if (dg_byte(REC_FIELD(ds::studio_rec, renter).of(studio)) != p) continue;
    // The record is cleared before studio_give_back runs, and that call gets the studio's number
    // from 1 to 12, not the address of its record.
    dg_set_word(studio, 0);
    dg_set_byte(REC_FIELD(ds::studio_rec, running).of(studio), 0);
    dg_set_byte(REC_FIELD(ds::studio_rec, renter).of(studio), 0xFF);
    scr::call(rt::studio_give_back, uint16_t(j));
  }
  // Figures and the elevator queue count from 0 while stations count from 1, so station 1 owns
  // figure 0.
  const uint16_t figure = ds::figures.at(p - 1);
  dg_set_word(REC_FIELD(ds::figure_rec, floor).of(figure), 0);
  dg_set_word(REC_FIELD(ds::figure_rec, target_door).of(figure), -1);
  elevator_queue_remove(uint16_t(p - 1));
  dg_set_word(ds::clip_rect.at(0), 0);
  scr::call(rt::ui_draw_player_icons);
  dg_set_word(ds::fired_player, 0);
  scr::call(rt::room_draw_background, uint16_t(105));
  transition(1, 1);
}

// The only human player fired: the game starts again from its start state.
void restart() {
  // These two blocks exist only when the fired station is the current player's, so this may run on
  // that path alone. The frames, the sign and the tiles stay with player_fired_sequence, which
  // frees them after the return.
  free_ptr(ds::fired_end_pictures);
  free_ptr(ds::fired_spare);
  rtl_snd_room_music_stop(1000, 0);
  game_call_named("game_load", 43, uint16_t(43));
  // Set after the load, so that these three words do not depend on what it left in them.
  dg_set_word(ds::game_state, 0);
  dg_set_word(ds::current_room, 0);
  dg_set_word(ds::room_stack_depth, 0);
  cursor_hide();
  status_text(scr::game_text(kTextRestart), kStatusRow);
  panel_restore_strip();
  scr::call(rt::ui_draw_player_icons);
}

}  // namespace

// Draws the part of the facade that bld_camera points at. Rows are 30 pixels apart and the
// remainder of the camera by 30 shifts them, so a falling camera moves the facade up without a
// jump when the remainder wraps from 0 to 27.
void fired_draw_background() {
  native_prologue_a("fired_draw_background", 18);
  dg_set_word(ds::bld_redraw, 1);
  bld_draw_side_scenery();
  // Rows 4 to 113 bound the picture and cut the tile rows that stick out above and below. At
  // camera 0 the five rows start at -37, -7, 23, 53 and 83; at camera 29 they start at -8, 22, 52,
  // 82 and 112.
  dg_set_word(ds::clip_rect.at(2), 4);
  dg_set_word(ds::clip_rect.at(4), 113);
  const int camera = dg_s16(ds::bld_camera);
  const int scroll = native_mod<int16_t>(int16_t(camera), 30);
  for (int i = 1; i <= 5; ++i) {
    loop_charge(104);
    // Only below camera 30 does the fifth row reach the ground, and then entries 4 to 6 replace 1
    // to 3. At camera 12 that row lies at y = 95; at camera 30 it is back at 83 with ordinary
    // tiles.
    const int y = 30 * i - 67 + scroll, g = camera <= 29 && i == 5 ? 3 : 0;  // the ground row
    blit_opaque(pic(ds::fired_tiles, g + 2), 56, uint16_t(y));
    blit_opaque(pic(ds::fired_tiles, g + 3), 240, uint16_t(y));
    for (int x = 80; x <= 200; x += 40) {
      loop_charge(33);
      blit_opaque(pic(ds::fired_tiles, g + 1), uint16_t(x), uint16_t(y));
    }
  }
}

uint16_t player_fired_sequence() {
  native_prologue_a("player_fired_sequence", 373);
  // Taken before the calls below can change the register, because cursor_show and the caller both
  // get this value at the end.
  const uint16_t ax = R.AX;
  // Kept in a local because station_exit clears the word before the sequence is over. It must be a
  // station number from 1 up: the path table is indexed by p - 1.
  const int p = dg_s16(ds::fired_player);
  const bool own = p == dg_s16(ds::current_player);
  game_call_named("game_clock_pause", R.AX);
  if (own) {
    status_text(scr::game_text(kTextFired), kStatusRow);
    scr::call(rt::tv_show_picture, uint16_t(220));
    if (dg_word(ds::tv_switch_mode) != 0) dg_set_word(ds::tv_switch_mode, 1);
    status_text(far_make(DGROUP_SEG, ds::fired_blank_1.off), 127);
  } else {
    const uint32_t name = dg_far(REC_FIELD(ds::player_rec, name).of(ds::player_record.at(p)));
    const uint16_t words[2] = {off_of(name), seg_of(name)};
    const uint32_t text = str_format_words(scr::game_text(kTextRivalFired), words, 2);
    ui_warning_str(off_of(text), seg_of(text));
    mem_free(off_of(text), seg_of(text));
    // Waits for the release first and the press second, so a button still held when the warning
    // appears does not dismiss it.
    frames_until_button(false, 8);
    frames_until_button(true, 8);
    scr::call(rt::room_escape);
  }
  status_text(far_make(DGROUP_SEG, ds::fired_blank_2.off), kStatusRow);
  dg_set_far(ds::roof_bank, res_cache_unpack(2, 1));
  dg_set_far(ds::side_scenery_bank, res_cache_unpack(0, 0));
  cursor_hide();
  dg_set_word(ds::bld_camera, 90 * p);
  dg_set_far(ds::fired_tiles, scr::call(rt::res_load0, uint16_t(28)));
  dg_set_far(ds::fired_sign, scr::call(rt::res_load, uint16_t(29)));
  dg_set_far(ds::fired_frames, scr::call(rt::res_load, uint16_t(24 + p)));
  // Only the current player sees the end pictures, so only this case loads them, and both of its
  // branches at the end have to free them.
  if (own) {
    dg_set_far(ds::fired_end_pictures, scr::call(rt::res_load, uint16_t(30)));
    dg_set_far(ds::fired_spare, bitmap_alloc2(296, 61));
  }
  clip_reset();
  dg_set_word(ds::clip_rect.at(2), 4);
  dg_set_word(ds::clip_rect.at(4), 113);
  building_draw_sides(1);
  fired_draw_background();
  transition(2, 1);
  dg_set_word(ds::present_mode, 0);

  // The slide down the facade, the camera rising with the manager's sign.
  uint16_t t = timer();
  int x = 165, y = 63, e = 1;
  const uint16_t path = ds::fired_path_table.at(p - 1);
  // The camera starts at 90 * p and drops by 3, so the last frame of the slide is drawn at exactly
  // 0 and the loop ends at -3. Station 2 gets 61 frames, from 180 down to 0.
  while (dg_s16(ds::bld_camera) >= 0) {
    t = wait_ticks(t, 3, 92);
    fired_draw_background();
    sprite(pic(ds::fired_sign, 1), 166, y);
    sprite(pic(ds::fired_frames, e), x, 62);
    present();
    dg_set_word(ds::bld_camera, dg_s16(ds::bld_camera) - 3);
    // The sign moves up as fast as the facade and so stays fixed to it, while the figure keeps its
    // row 62 and seems to slide down.
    y -= 3;
    // Cycles through entries 1 to 8: 7 gives 8, and 8 gives 1, never 0.
    e = e % 8 + 1;
    // The path is five pairs of a threshold and a step, and the first threshold below x decides.
    // With a pair of 150 and 2, x = 165 becomes 163, and from 150 down the next pair takes over. A
    // threshold of 0 ends the path and leaves x alone.
    for (int k = 0; k < 5; ++k) {
      const int threshold = dg_byte(uint16_t(path + 2 * k));
      if (threshold < x) {
        if (threshold != 0) x -= dg_byte(uint16_t(path + 2 * k + 1));
        break;
      }
      loop_charge(18);
    }
  }
  // The fall out of the picture.
  dg_set_word(ds::bld_camera, 0);
  // The camera now stands still and the figure itself moves. The test comes after the drawing, so
  // y runs from 59 to 92 in twelve frames, the last one included.
  for (y = 59;; y += 3) {
    t = wait_ticks(t, 3, 33);
    fired_draw_background();
    sprite(pic(ds::fired_frames, e), x, y);
    present();
    e = e % 8 + 1;
    if (x > 20) --x;
    if (y >= 91) break;
  }
  sprite(pic(ds::fired_sign, 2), 6, 83);
  present();

  if (own && seats_humans) {
    dg_set_word(ds::clip_rect.at(0), 0);
    wait_ticks(timer(), 100, 0);
    end_pictures();
    // Cleared so that a press made earlier does not skip the end pictures.
    dg_set_word(ds::button_word, 0);
    frames_until_button(true, 0);
    station_exit(p);
    free_ptr(ds::fired_end_pictures);  // the seat goes out right after
    free_ptr(ds::fired_spare);
    mp_seat_out();
  } else if (own) {
    dg_set_word(ds::clip_rect.at(0), 0);
    wait_ticks(timer(), 100, 5);
    end_pictures();
    dg_set_word(ds::button_word, 0);
    frames_until_button(true, 3);
    restart();
  } else {
    station_exit(p);
  }
  free_ptr(ds::fired_frames);
  free_ptr(ds::fired_sign);
  free_ptr(ds::fired_tiles);
  // station_exit has already cleared this word, but restart does not do so itself.
  dg_set_word(ds::fired_player, 0);
  cursor_show(ax);
  game_call_named("game_clock_resume", R.AX);
  return ax;
}
