// The left click: which hotspot lies under the cursor, the screens any click leaves (pause,
// message and warning boxes), the room's own handler, and the panel below the room (TV switch,
// channel buttons, pause button).
#include <cstdint>

#include "core/clock.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "rooms/rooms.h"
#include "rules/ad_offers.h"
#include "rules/speed4.h"
#include "stubs/game_call.h"
#include "rooms/natives.h"

// The extra film offers' area answers 0 until the film-offer layout provides its own.
__attribute__((weak)) uint16_t filmoffer_hotspot() { return 0; }

namespace {

using namespace rooms;


// The room handlers by room id; rooms without one take no click.
struct handler {
  // Compared with ds::current_room in table order. The ids have gaps, so the table is searched
  // rather than indexed by room.
  int16_t room;
  routine_addr r;
};
// Rooms 10 and 62 share one handler, which reads the current room itself to tell them apart.
constexpr handler kHandlers[] = {
    {0, rt::room_building_click},  {1, rt::room_office_click},  {2, rt::room_newsroom_click},  {3, rt::room_boss_click},
    {4, rt::room_library_click},  {5, rt::room_studio_click},  {8, rt::room_filmagency_click},  {9, rt::room_scriptagency_click},
    {10, rt::room_estateagent_click}, {62, rt::room_estateagent_click}, {11, rt::room_adagency_click}, {12, rt::room_supermarket_click},
    {13, rt::room_roomboard_click}, {14, rt::room_vizar_click}, {25, rt::room_txmap_click}, {31, rt::room_planner_click},
    {58, rt::room_saveload_click}, {61, rt::room_roomboard_goto_click}, {63, rt::room_shop_click}, {64, rt::room_porter_click},
    {65, rt::room_newgame_click},
};

// Room ids are signed. The pause room goes to room_enter as a 16-bit word and is read back through
// dg_s16, so -5 compares equal again.
constexpr int16_t kPauseRoom = -5, kWarningRoom = -1, kMessageRoom = -3, kPauseMenuRoom = 66, kPlanner = 31;
// The last cursor row that still counts as the room; row 120 and below go to the panel tests.
constexpr int16_t kRoomBottom = 119;
constexpr uint16_t kPauseText = 289, kTvOffPicture = 220;

// The cursor's hot point as the cursor routines give it: less the grab offset while dragging, 5
// further in the second arrow mode.
int16_t hot_point(uint16_t at, int axis) {
  // The difference is cut to 16 bits and read as signed, so a grab offset larger than the position
  // gives a small negative coordinate: 3 less 8 is -5. While something is dragged the cursor mode
  // plays no part.
  if (dg_far(ds::drag_image) != 0) return int16_t(dg_word(at) - dg_word(ds::drag_grab.at(axis)));
  return int16_t(dg_word(at) + (dg_word(ds::cursor_mode) == 2 ? 5 : 0));
}
void copy32(uint16_t to, uint16_t from) {
  dg_set_word(to, dg_word(from));
  dg_set_word(uint16_t(to + 2), dg_word(uint16_t(from + 2)));
}
// The answer is the low word of the result; the high word is dropped before the test.
bool in_rect(int x0, int y0, int x1, int y1) { return uint16_t(call(rt::mouse_in_rect, x0, y0, x1, y1)) != 0; }
bool out_of_play(int station) { return dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(station))) != 0; }

// Undoes pause_begin: the saved clock accumulator comes back before the room is left and before
// the tick below, so the time spent paused is not counted on.
void pause_end() {
  dg_set_word(ds::pause_request, 0);
  clock_world([] { copy32(ds::clock_acc, ds::pause_clock_save); });
  call(rt::room_return);
  if (world_now()) {
    R.AX = 0;
    call(rt::game_time_tick, 1, 0);
  }
  dg_set_word(ds::status_window_dirty, 1);
}

// Pairs with pause_end through ds::pause_clock_save. The accumulator is saved after room_enter, so
// the value kept is the one standing once the pause room is entered.
void pause_begin() {
  dg_set_word(ds::pause_request, 0);
  call(rt::room_enter, uint16_t(kPauseRoom));
  clock_world([] { copy32(ds::pause_clock_save, ds::clock_acc); });
  // Hidden until the strip is on the screen, so that the pointer and the strip are not drawn over
  // one another.
  call(rt::cursor_hide);
  const uint32_t bg = dg_far(ds::status_strip_bg), strip = dg_far(ds::status_strip);
  // The strip starts again from its clean background, so no earlier text is left under the pause
  // text.
  call(rt::bitmap_copy, uint16_t(bg), uint16_t(bg >> 16), uint16_t(strip), uint16_t(strip >> 16));
  const uint32_t text = dg_far(ds::game_texts.at(kPauseText));
  // The row is -6 passed as a word: the text's origin lies six rows above the strip's top edge.
  call(rt::text_draw_center_to, 21, uint16_t(-6), uint16_t(text), uint16_t(text >> 16), uint16_t(strip), uint16_t(strip >> 16));
  call(rt::rtl_vga_put_bitmap_w, uint16_t(strip), uint16_t(strip >> 16), 19, 180);
  R.AX = 0;
  call(rt::cursor_show);
}

// Expects a click already found inside 23..82 by 185..200. The switch takes x 23 to 37 and the
// channel buttons take the rest.
void panel_click() {
  if (in_rect(23, 185, 37, 200)) {
    // Planner mode 10 animates the toggle; otherwise the switch flips between 0 and 30, as 30 - 0
    // = 30 and 30 - 30 = 0. Zero means the set is on.
    if (dg_s16(ds::current_room) == kPlanner && dg_s16(ds::room_mode) == 10)
      call(rt::ui_animate_toggle, uint16_t(ds::tv_switch), DGROUP_SEG, 128, 60);
    else
      dg_set_word(ds::tv_switch, uint16_t(30 - dg_s16(ds::tv_switch)));
    // Must follow the flip, because it chooses the picture from the new switch value.
    tv_update_sound();
  } else {
    // Buttons are 15 pixels wide from x 38: 38..52 is channel 1, 53..67 is 2, 68..82 is 3. At x
    // 60, 22 / 15 + 1 gives 2.
    const int channel = (int16_t(call(rt::cursor_x)) - 38) / 15 + 1;
    if (!out_of_play(channel)) {
      dg_set_word(ds::tv_channel, uint16_t(channel));
      // With the set off the channel is still stored, and tv_update_sound brings up the picture
      // once it is switched on.
      if (dg_word(ds::tv_switch) == 0) call(rt::tv_update_picture);
      dg_set_word(ds::tv_titles_stale, 1);
      dg_set_word(ds::status_window_dirty, 1);
    }
  }
  ui_draw_player_icons();
}

}  // namespace

void ui_on_left_click() {
  native_prologue_a("ui_on_left_click", 264);
  const uint16_t player = dg_word(ds::current_player);
  // A far pointer with the segment in the high word. This and the hotspot id are refreshed before
  // any handler runs, since handlers read the id instead of testing the cursor again.
  dg_set_far(ds::current_player_record, uint32_t(DGROUP_SEG) << 16 | ds::player_record.at(player));
  dg_set_word(ds::hotspot_id, ui_hotspot_at_cursor(0));

  const int16_t room = dg_s16(ds::current_room);
  // A pending request stands in for a click on the pause button: the position tests below are
  // passed over while it is set, wherever the cursor is.
  const bool request = dg_word(ds::pause_request) != 0;
  // Tested before the request is looked at, so a click and a request both end a running pause.
  if (room == kPauseRoom) return pause_end();
  if (room == kPauseMenuRoom && !request) {
    R.AX = 0;
    call(rt::game_clock_resume);
    call(rt::room_escape);
    return;
  }
  if ((room == kWarningRoom || room == kMessageRoom) && !request) {
    call(rt::room_escape);
    return;
  }
  // A click in the room ends here whether or not a handler was found; it never falls through to
  // the panel.
  if (int16_t(call(rt::cursor_y)) <= kRoomBottom && !request) {
    for (const handler& h : kHandlers)
      if (h.room == room) {
        call(h.r);
        break;
      }
    return;
  }
  if (in_rect(23, 185, 82, 200) && !request) return panel_click();
  if (!in_rect(153, 181, 193, 189) && !request) return;
  // The request is dropped when another seat holds the pause, otherwise the next call would act on
  // it again.
  if (seats_humans && seat_paused_by_other()) {
    dg_set_word(ds::pause_request, 0);
    return;
  }
  // No pause begins while the day end is active. A pending request is left set, so a later call
  // can still take it up.
  if (room == kPauseRoom || dg_word(ds::day_end_active) != 0) return;
  pause_begin();
}

// Returns the first match, or 0 for none. Mode 1 lifts the ownership test, so rows reserved for
// the room's owner also match for a visitor.
uint16_t ui_hotspot_at_cursor(uint16_t mode) {
  native_prologue_a("ui_hotspot_at_cursor", 21);
  // These areas come before the table, so a nonzero id from one of them hides any table row
  // beneath it.
  for (uint16_t (*extra)() : {speed4_hotspot, adoffer_hotspot, filmoffer_hotspot})
    if (const uint16_t id = extra()) return id;
  const int16_t room = dg_s16(ds::current_room), room_mode = dg_s16(ds::room_mode);
  const bool own = dg_word(ds::room_owner) == dg_word(ds::current_player) || mode == 1;
  // The rectangle test is the cursor test's (edges included, signed, the cursor's hot point), made
  // here inside the row's cost.
  const int16_t x = hot_point(ds::cursor_x, 0), y = hot_point(ds::cursor_y, 1);
  // A row holds left, top, right and bottom as signed words at 0, 2, 4 and 6, then bytes: room at
  // 8, room mode at 9 (-1 fits any), owner-only flag at 10, id at 11. Both ways of reading the
  // table share this test.
  const auto hit = [&](auto byte, auto corner) {
    if (x < corner(0) || y < corner(2) || x > corner(4) || y > corner(6)) return false;
    if (byte(8) != room || (byte(9) != -1 && byte(9) != room_mode)) return false;
    return own || byte(10) == 0;
  };
  constexpr int rows = ds::hotspot_table.count, size = ds::hotspot_table.width;
  // A room loop under logical time asks this every round: the rows between two polls that can find
  // nothing are read from one host pointer, and their charges go in one step.
  for (int i = 0; i < rows;) {
    const uint64_t quiet = loop_quiet_rounds(45);
    const uint8_t* tab = quiet ? host_span_read(DGROUP_SEG, ds::hotspot_table.off, rows * size) : nullptr;
    // Taken when no quiet rounds remain or the span has no host pointer. One row is charged first
    // and then read, so it sees whatever the charge let happen.
    if (!tab) {
      loop_charge(45);
      const uint16_t row = ds::hotspot_table.at(i++);
      const auto byte = [row](int k) { return dg_s8(uint16_t(row + k)); };
      const auto corner = [row](int k) { return dg_s16(uint16_t(row + k)); };
      if (hit(byte, corner)) return uint16_t(int16_t(byte(11)));
      continue;
    }
    // The count is narrowed to int only when it is below the rows left, so a huge quiet count
    // cannot overflow. With 10 quiet rounds and 30 rows left, ten rows are scanned.
    const int end = quiet < uint64_t(rows - i) ? i + int(quiet) : rows;
    for (int j = i; j < end; ++j) {
      const uint8_t* r = tab + j * size;
      const auto byte = [r](int k) { return int8_t(r[k]); };
      const auto corner = [r](int k) { return int16_t(r[k] | r[k + 1] << 8); };
      if (hit(byte, corner)) {
        // Charges the rows looked at, the matching one included: a hit on the fifth row of the
        // batch costs 5 rounds, as it would one row at a time.
        loop_charge_quiet(45, uint64_t(j - i + 1));
        return uint16_t(int16_t(byte(11)));
      }
    }
    loop_charge_quiet(45, uint64_t(end - i));
    i = end;
  }
  return 0;
}

// Column 2 is pixel 16, so the icons at 7 + 15 * i land on x 23, 38, 53 and 68, the left edges
// panel_click uses. Change both together.
void ui_draw_player_icons() {
  native_prologue_a("ui_draw_player_icons", 58);
  const uint32_t bmp = call(rt::bitmap_alloc, 72, 11);
  const uint16_t b_off = uint16_t(bmp), b_seg = uint16_t(bmp >> 16);
  // Hidden before the screen is read, or the pointer would be copied into the bitmap and put back
  // with it.
  call(rt::cursor_hide);
  call(rt::rtl_vga_get_bitmap_w, b_off, b_seg, 2, 188);
  const uint32_t bank = dg_far(ds::panel_bank);
  const auto put = [&](int k, int x) {
    const uint32_t e = bank_entry(bank, k);
    call(rt::draw_sprite_to, uint16_t(e), uint16_t(e >> 16), b_off, b_seg, x, 0);
  };
  put(dg_word(ds::tv_switch) == 0 ? 14 : 15, 7);
  for (int i = 1; i <= 3; ++i) {
    loop_charge(35);
    // Entry 16 marks a station out of play, even if it is the chosen channel; 14 is the chosen one
    // and 15 the others.
    put(out_of_play(i) ? 16 : i == dg_s16(ds::tv_channel) ? 14 : 15, 7 + 15 * i);
  }
  call(rt::rtl_vga_put_bitmap_w, b_off, b_seg, 2, 188);
  call(rt::mem_free, b_off, b_seg);
  R.AX = 0;
  call(rt::cursor_show);
}

void tv_update_sound() {
  native_prologue_a("tv_update_sound", 13);
  // Before hour 1 the picture is left as it is.
  if (int16_t(call(rt::clock_hour)) < 1) return;
  if (dg_word(ds::tv_switch) != 0)
    call(rt::tv_show_picture, kTvOffPicture);
  else
    call(rt::tv_update_picture);
}
