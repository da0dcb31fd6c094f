// The new-game setup screen (room 65): three station columns with the station's name, the
// manager's name and whether a human plays it, a difficulty under each, and start, load and quit.
// Start hands out every station's money, credit, image and control and runs the first day change.
#include <cstdint>

#include "core/clock.h"
#include "core/events.h"
#include "core/options.h"
#include "game/seats.h"
#include "rooms/rooms.h"
#include "rules/money_options.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

constexpr int16_t kQuit = 36, kStart = 74, kLoad = 75;
constexpr uint16_t kNameBytes = 40, kNameChars = 8, kSaveLoadRoom = 58, kQuitRoom = 1000;
constexpr uint16_t kHumanControl = 4, kComputerControl = 3, kStartImage = 34;
constexpr int32_t kHumanCredit = 200000;
constexpr uint16_t kBusyCursor = 3;

uint16_t record(int p) { return ds::player_record.at(p); }
uint32_t manager_name(int p) { return dg_far(record(p)); }
void set_cash(int p, int32_t v) { dg_set_dword(REC_FIELD(ds::player_rec, cash).of(record(p)), uint32_t(v)); }
void set_image(int p, int16_t v) { dg_set_word(REC_FIELD(ds::player_rec, image).of(record(p)), uint16_t(v)); }
void set_control(int p, uint16_t v) {
  dg_set_word(REC_FIELD(ds::figure_rec, sprite_set).of(ds::figures.at(p - 1)), v);
}
void redraw() {
  call(rt::newgame_draw_setup, 0);
  call(rt::present_frame);
}

// Every station's start: humans get the start money, the boss's credit and image 34; the others
// become the next computer slot with the difficulty's money times the asterisks' factor.
void start_game() {
  call(rt::cursor_hide);
  if (seats_humans) {
    dg_set_word(ds::current_player, uint16_t(seat_station[0]));
    dg_set_word(ds::tv_channel, uint16_t(seat_station[0]));
  }
  int computers = 0;
  for (int e = 1; e <= 3; ++e) {
    loop_charge(89);
    if (mp_is_human(e)) {
      set_control(e, kHumanControl);
      set_cash(e, int32_t(start_money_human()));
      dg_set_dword(ds::boss_credit, uint32_t(kHumanCredit));
      set_image(e, kStartImage);
    } else {
      dg_set_byte(ds::computer_stations.at(computers++), uint8_t(e));
      set_control(e, kComputerControl);
      const int32_t base = dg_s16(ds::difficulty) < 3 ? 300000 : 750000;
      const int16_t factor = int16_t(dg_word(ds::cpu_money_stars) + 1);
      set_cash(e, int32_t(uint32_t(base) * uint32_t(int32_t(factor))));
    }
  }
  if (seats_humans)
    for (int n = computers; n <= 1; ++n) dg_set_byte(ds::computer_stations.at(n), 0);
  const uint16_t me = dg_word(ds::current_player);
  dg_set_word(ds::own_figure, uint16_t(me - 1));
  set_image(me, kStartImage);
  clock_world([] { dg_set_far(ds::rand_base, dg_far(ds::clock_acc)); });
  call(rt::newgame_starting_programs);
  call(rt::ai_init_players);
  const uint8_t visits[4] = {1, 3, 0, 2};
  for (int k = 0; k < 4; ++k) dg_set_byte(uint16_t(ds::ai_visit_goal5 + k), visits[k]);
  // The first day change fills the auction's lots with random draws that change only with the
  // timer's tick, and can take seconds: the game's busy cursor shows meanwhile and goes again
  // after, leaving the cursor as hidden as before. Not under the differential tester, which
  // compares the game's own cost of this routine.
  const bool busy = !difftest_on;
  if (busy) call(rt::cursor_shape_push, kBusyCursor), call(rt::cursor_show);
  call(rt::new_day);
  if (busy) call(rt::cursor_hide), call(rt::cursor_shape_push, 0);
  dg_set_word(ds::game_state, 2);
}

uint16_t text_at(uint16_t x, uint16_t y, uint32_t text) {
  return uint16_t(call(rt::text_draw, x, y, off_of(text), seg_of(text)));
}
uint16_t centred(uint16_t x, uint16_t y, uint32_t text) {
  return uint16_t(call(rt::text_draw_center, x, y, off_of(text), seg_of(text)));
}
void tile_box(int x0, int y0, int x1, int y1, int style) {
  call(rt::ui_tile_box, uint16_t(x0), uint16_t(y0), uint16_t(x1), uint16_t(y1), uint16_t(style));
}

}  // namespace

void room_newgame_click() {
  native_prologue_a("room_newgame_click", 133);
  const int16_t h = dg_s16(ds::hotspot_id);
  if (h >= 4 && h <= 6) {
    dg_set_word(ds::current_player, uint16_t(h - 3));
    dg_set_word(ds::tv_channel, uint16_t(h - 3));
    dg_set_word(ds::own_figure, uint16_t(h - 4));
    redraw();
    call(rt::ui_draw_player_icons);
  } else if (h >= 7 && h <= 9) {
    const int s = h - 6;
    const uint32_t name = manager_name(s);
    for (uint16_t k = 0; k <= kNameBytes; ++k) {
      loop_charge(13);
      if (k < kNameBytes) far_set_byte(name, k, 0);
    }
    call(rt::newgame_draw_setup, uint16_t(s));
    call(rt::ui_input_text, uint16_t((96 * s - 64) & 0xFFE0), 46, kNameChars, off_of(name), seg_of(name));
    redraw();
  } else if (h == kQuit) {
    dg_set_word(ds::current_room, kQuitRoom);
  } else if (h >= 63 && h <= 65) {
    dg_set_word(ds::difficulty, uint16_t(h - 62));
    redraw();
  } else if (h == kLoad) {
    if (!seats_humans) call(rt::room_enter, kSaveLoadRoom);
  } else if (h == kStart) {
    start_game();
  }
}

uint16_t newgame_draw_setup(uint16_t typing) {
  native_prologue_a("newgame_draw_setup", 107);
  tile_box(4, 4, 316, 112, 0);
  tile_box(24, 8, 296, 20, 1);
  centred(160, 2, scr::game_text(366));
  const int16_t me = dg_s16(ds::current_player), level = dg_s16(ds::difficulty);
  for (int i = 1; i <= 3; ++i) {
    loop_charge(153);
    const int b = 96 * i, x = b - 64;
    const int left = (b - 68) & ~3, right = (b | 4) & ~3;
    const int style = dg_byte(ds::station_styles.at(i));
    tile_box((b - 72) & ~7, 26, (b | 8) & ~7, 72, 1);
    tile_box(left, 28, right, 40, style);
    tile_box(left, 44, right, 56, style);
    tile_box(left, 58, right, 70, i == me ? 6 : 0);
    text_at(uint16_t(x), 22, dg_far(REC_FIELD(ds::player_rec, second_name).of(record(i))));
    text_at(uint16_t(x), 52, scr::game_text(i == me ? 331 : 330));
    if (i != typing) text_at(uint16_t(x), 38, manager_name(i));
    tile_box(left, 76, right, 88, i == level ? 6 : 0);
    centred(uint16_t(b - 32), 70, scr::game_text(uint16_t(419 + i)));
  }
  tile_box(24, 94, 104, 108, 4);
  centred(64, 89, scr::game_text(332));
  tile_box(120, 94, 200, 108, 4);
  centred(160, 89, scr::game_text(333));
  tile_box(216, 94, 296, 108, 5);
  return centred(256, 89, scr::game_text(367));
}
