// Message, warning and yes/no boxes over the room, and the status strip of the bottom panel (the
// money line among its texts).
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/strings.h"
#include "rtl/blit.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

using scr::bank_entry;
using scr::game_text;

constexpr uint16_t kWarningText = 89;
constexpr int16_t kWarningRoom = -1, kMessageRoom = -3;
constexpr uint16_t kStripColumn = 19;  // x = 152

using scr::present;
void enter_room(int16_t room) { game_call(rt::room_enter, uint16_t(room)); }

}  // namespace

// Mode 1 draws the box alone and leaves the text unread. The return value is what present() leaves
// in AX, so no other call may come between the two.
uint16_t ui_message_box(uint16_t mode, uint16_t t_off, uint16_t t_seg) {
  native_prologue_a("ui_message_box", 33);
  scr::box(mode, 10, 3, 30, 8, 1, 0);
  if (mode != 1) text_draw_wrap(84, 28, t_off, t_seg, 19, 1);
  present();
  return R.AX;
}

// The caller's text goes into template 89 as a far pointer of two words, offset first. The
// formatted copy belongs to this function and is freed once the box has been drawn.
void ui_warning_str(uint16_t t_off, uint16_t t_seg) {
  native_prologue_a("ui_warning_str", 29);
  const uint16_t words[] = {t_off, t_seg};
  const uint32_t text = str_format_words(game_text(kWarningText), words, 2);
  enter_room(kWarningRoom);
  ui_message_box(0, off_of(text), seg_of(text));
  mem_free(off_of(text), seg_of(text));
}

void ui_warning(uint16_t n) {
  native_prologue_a("ui_warning", 12);
  const uint32_t text = game_text(n);
  ui_warning_str(off_of(text), seg_of(text));
}

void ui_message_str(uint16_t t_off, uint16_t t_seg) {
  native_prologue_a("ui_message_str", 14);
  enter_room(kMessageRoom);
  ui_message_box(0, t_off, t_seg);
}

// With mode 1 it returns right after the box: the text is neither drawn nor handed to the freeing
// draw call, so it stays with the caller.
uint16_t ui_yesno_box(uint16_t t_off, uint16_t t_seg, uint16_t mode) {
  native_prologue_a("ui_yesno_box", 53);
  scr::box(mode, 8, 3, 31, 12, 1, 8);
  if (mode == 1) return R.AX;
  const uint32_t buttons = dg_far(ds::room_slots.at(2));
  draw_sprite(bank_entry(buttons, 2), 117, 80);
  draw_sprite(bank_entry(buttons, 3), 187, 80);
  return text_draw_wrap_free(68, 20, t_off, t_seg, 23, 1);
}

uint16_t ui_draw_money() {
  native_prologue_a("ui_draw_money", 36);
  const int32_t money = int32_t(scr::call(rt::money_available, dg_word(ds::current_player)));
  // The division drops the remainder towards zero: 1234567 is shown as 1234 and -1500 as -1.
  const uint32_t thousands = uint32_t(money / 1000);
  const uint16_t words[] = {uint16_t(thousands), uint16_t(thousands >> 16)};
  const uint32_t text = str_format_words(far_make(DGROUP_SEG, ds::money_template), words, 2);
  ui_status_text(off_of(text), seg_of(text), 127);
  return mem_free(off_of(text), seg_of(text));
}

// The text is composed in an off-screen strip that first gets its background back, so the previous
// text does not show through. A nonzero status_hold skips just the copy to the screen.
void ui_status_text(uint16_t t_off, uint16_t t_seg, uint16_t y) {
  native_prologue_a("ui_status_text", 55);
  clip_reset();
  const uint32_t strip = dg_far(ds::status_strip), bg = dg_far(ds::status_strip_bg);
  bitmap_copy(off_of(bg), seg_of(bg), off_of(strip), seg_of(strip));
  text_draw_center_to(21, uint16_t(-6), t_off, t_seg, off_of(strip), seg_of(strip));
  const int16_t cx = dg_s16(ds::cursor_x), cy = dg_s16(ds::cursor_y), row = int16_t(y);
  // The cursor is hidden if it is shown and stands over the strip: for y = 127 that means rows 136
  // and 137 with x up to 200. The flag is kept so that hide and show stay paired.
  const bool hide = cy >= 136 && cy >= row - 9 && cy <= row + 10 && cx <= 200 &&
                    dg_s16(ds::cursor_show_count) == 1;
  if (hide) cursor_hide();
  if (dg_word(ds::status_hold) == 0) rtl_vga_put_bitmap_w(off_of(strip), seg_of(strip), kStripColumn, y);
  if (hide) cursor_show(R.AX);
}
