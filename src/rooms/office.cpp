// The office: the way to the planner, the transmitter map and the save/load screen, the pending
// event text, and the falling-blocks game's buttons and screen.
#include <cstdint>

#include "core/clock.h"
#include "core/events.h"
#include "game/strings.h"
#include "rooms/rooms.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

// Room numbers for room_enter, not hotspots: the hotspots that lead there are 28, 29 and 30.
constexpr int16_t kTxMap = 25, kPlanner = 31, kSaveLoad = 58;

void present() { call(rt::present_frame); }
void sprite(int k, int x, int y) {
  const uint32_t e = room_sprite(1, k);
  call(rt::draw_sprite, off_of(e), seg_of(e), x, y);
}

}  // namespace

void room_office_click() {
  native_prologue_a("room_office_click", 155);
  // The event text was drawn straight to the screen: any click shows the room again.
  if (dg_s16(ds::room_mode) == 1) {
    present();
    dg_set_word(ds::room_mode, 0);
    return;
  }
  // The falling-blocks buttons only store a command, state or interval here; apart from the
  // pressed button and the opening screen, nothing of the game is drawn by this click.
  switch (const int16_t hot = dg_s16(ds::hotspot_id)) {
    case 69: case 70: case 71: case 72: {
      static constexpr int16_t kCommand[] = {2, 1, 3, 4};
      static constexpr int kX[] = {189, 202, 189, 202}, kY[] = {89, 89, 101, 101};
      // Hotspot 71 gives b = 2, hence command 3 and sprite 20 at (189, 101). The three tables and
      // the sprite order must stay in step.
      const int b = hot - 69;
      dg_set_word(ds::quaddle_cmd, uint16_t(kCommand[b]));
      sprite(18 + b, kX[b], kY[b]);
      present();
      break;
    }
    case 74:
      dg_set_word(ds::quaddle_cmd, 5);
      break;
    case 73:
      if (dg_word(ds::quaddle_enabled) == 0) break;
      // Must be 0 before the drawing, because tetris_draw picks its start picture by this state.
      dg_set_word(ds::quaddle_state, 0);
      R.AX = 0;
      call(rt::tetris_draw, 0);
      present();
      dg_set_word(ds::room_mode, 2);
      break;
    case 62: {
      // Each click shortens the interval by one, down to 1. The screen shows 9 minus the interval,
      // so 8 reads as 1 and the shortest as 8.
      const int16_t delay = int16_t(dg_s16(ds::quaddle_interval) - 1);
      dg_set_word(ds::quaddle_interval, uint16_t(delay < 1 ? 1 : delay));
      break;
    }
    case 54: {
      // Goes by the room's owner, so a visitor sees the event of the station whose office it is.
      // Mode 1 then makes the next click close the text.
      const uint16_t owner = dg_word(ds::room_owner);
      if (dg_word(ds::event_pending.at(owner)) == 0) break;
      call(rt::ui_player_event_text, owner);
      dg_set_word(ds::room_mode, 1);
      break;
    }
    case 28:
      call(rt::room_enter, kTxMap);
      break;
    case 29:
      call(rt::room_enter, kPlanner);
      break;
    case 30:
      // Human seats share one game: none of them saves or loads it.
      if (seats_humans) break;
      sprite(1, 63, 12);
      present();
      call(rt::room_enter, kSaveLoad);
      break;
    case 68:
      call(rt::room_escape);
      break;
    default:
      break;
  }
}

// Mode 0 opens the popup and draws, 2 draws again in the open popup, 1 closes it, and other modes
// return a unchanged. Mode 0 must come before 1, which needs the popup handle stored here. After
// drawing, the result is that of the last call made.
uint16_t tetris_draw(uint16_t mode, uint16_t a) {
  native_prologue_a("tetris_draw", 210);
  call(rt::clip_reset);
  if (mode == 1) return uint16_t(call(rt::popup_close, dg_word(ds::quaddle_popup), a));
  if (mode != 0 && mode != 2) return a;
  if (mode == 0) dg_set_word(ds::quaddle_popup, uint16_t(call(rt::popup_open, 9, 0, 31, 14, 0, 0, 3)));
  const auto draw = [](int k, int x, int y) {
    const uint32_t e = room_sprite(1, k);
    return uint16_t(call(rt::draw_sprite, off_of(e), seg_of(e), x, y));
  };
  uint16_t ax = draw(11, 103, 4);
  // From here on drawing is limited to y 8 to 110, which keeps blocks inside the well. The
  // background sprite above is drawn first, under the full clip; each call starts with a reset.
  dg_set_word(ds::clip_rect.at(2), 8);
  dg_set_word(ds::clip_rect.at(4), 110);
  const struct {
    uint16_t value;
    int y;
  } numbers[4] = {{dg_word(ds::quaddle_lines), 49},
                  {uint16_t(9 - dg_s16(ds::quaddle_interval)), 29},
                  {dg_word(ds::quaddle_score), 9},
                  {dg_word(ds::quaddle_best), 69}};
  // Number k uses template k, so the order of the array above must match that of the templates.
  for (int k = 0; k < 4; ++k) {
    const uint32_t t = str_format_words(far_make(DGROUP_SEG, ds::quaddle_number_tpl.at(k)), &numbers[k].value, 1);
    ax = uint16_t(call(rt::text_draw_free, 108, numbers[k].y, off_of(t), seg_of(t)));
  }
  // The well is 20 rows of 10 bytes, with 0 for an empty cell: row 3, column 4 is byte 34.
  const auto cell = [](int i, int j) { return dg_byte(uint16_t(ds::quaddle_well + 10 * i + j)); };
  // Puts sprite 17 under every filled cell, one pixel to the left and one below its block. It is a
  // pass of its own so that it can't cover a neighbouring block, which is drawn in the next pass.
  for (int i = 0; i < 20; ++i) {
    loop_charge(34);
    for (int j = 0; j < 10; ++j) {
      loop_charge(29);
      if (cell(i, j)) ax = draw(17, 136 + 5 * j, 9 + 5 * i);
    }
  }
  for (int i = 0; i < 20; ++i) {
    loop_charge(43);
    for (int j = 0; j < 10; ++j) {
      loop_charge(38);
      if (const uint8_t c = cell(i, j)) ax = draw(11 + c, 137 + 5 * j, 8 + 5 * i);
    }
  }
  // A shape is 4 by 4 bytes, but here the first index runs across and the second down, the other
  // way round from the well: byte 6 is column 1, row 2.
  const uint16_t shape = ds::quaddle_shapes.at(dg_s16(ds::quaddle_next));
  for (int l = 0; l < 4; ++l) {
    loop_charge(47);
    for (int m = 0; m < 4; ++m) {
      loop_charge(42);
      if (const uint8_t s = dg_byte(uint16_t(shape + 4 * l + m))) ax = draw(11 + s, 106 + 5 * l, 90 + 5 * m);
    }
  }
  // States 0 to 13, 14 to 27 and 28 to 41 show three start pictures in turn, 42 shows none, and
  // from 43 on the end pictures appear.
  const int16_t phase = dg_s16(ds::quaddle_state);
  if (phase < 14)
    ax = draw(22, 143, 30);
  else if (phase < 28)
    ax = draw(23, 140, 30);
  else if (phase < 42)
    ax = draw(24, 152, 30);
  // The end phase is advanced by drawing itself: states 43 to 56 are shown for one call each, 14
  // in total, and the last of these resets the game.
  if (phase >= 43) {
    draw(25, 143, 30);
    ax = draw(26, 146, 50);
    dg_set_word(ds::quaddle_state, uint16_t(phase + 1));
    if (phase + 1 == 57) {
      // A new game; the best score stays.
      dg_set_word(ds::quaddle_state, 0);
      for (int i = 0; i < ds::quaddle_well.count; ++i) dg_set_byte(uint16_t(ds::quaddle_well + i), 0);
      dg_set_word(ds::quaddle_interval, 8);
      for (uint16_t at : {ds::quaddle_lines.off, ds::quaddle_score.off, ds::quaddle_rot.off, ds::quaddle_cmd.off,
                          ds::quaddle_piece.off})
        dg_set_word(at, 0);
      ax = uint16_t(call(rt::random_n, 7, 1));
      dg_set_word(ds::quaddle_next, ax);
    }
  }
  return ax;
}
