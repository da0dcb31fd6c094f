// Dialog boxes over the room: the box stack under most dialogs, the fixed boxes (confirm/cancel and
// the save/load room's), the disk and language prompts drawn straight to the screen, and the ruled
// line of the finance report.
#include <cstdint>
#include <utility>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "rooms/rooms.h"
#include "stubs/game_call.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

template <class... W>
uint16_t ax_of(routine_addr r, W... words) {
  return uint16_t(call(r, words...));
}


constexpr int kStackPlaces = 5;
constexpr uint16_t kNoLineLimit = 65535, kWordWrap = 1;

uint32_t alloc_prompt() { return call(rt::bitmap_alloc, 160, 40); }

// Game text n word-wrapped into the bitmap at far pointer bmp.
uint16_t text_into(uint16_t n, int x, int y, int width, uint32_t bmp) {
  const uint32_t t = dg_far(ds::game_texts.at(n));
  return ax_of(rt::text_draw_full, x, y, off_of(t), seg_of(t), width, kWordWrap, off_of(bmp), seg_of(bmp), kNoLineLimit);
}

struct button {
  int entry, x, y;
};
struct fixed_box {
  int x0, y0, x1, y1, style;
  uint16_t text;
  int tx, ty, width;
  int bank;  // room sprite bank 1..4, 0 none
  button b1, b2;
  bool show;
};
constexpr fixed_box kConfirmCancel{25, 1, 38, 12, 1, 300, 204, 4, 12, 1, {3, 228, 80}, {4, 268, 80}, false};
constexpr fixed_box kInsertDisk{10, 5, 29, 9, 2, 286, 84, 36, 18, 0, {}, {}, true};
constexpr fixed_box kNotFound{10, 3, 29, 11, 1, 426, 84, 20, 18, 2, {3, 128, 72}, {4, 184, 72}, true};
constexpr fixed_box kOverlay{10, 3, 29, 11, 2, 285, 84, 20, 18, 2, {1, 123, 64}, {2, 181, 64}, true};

uint16_t draw_fixed(const fixed_box& b, uint16_t mode) {
  uint16_t ax = ui_box(mode, uint16_t(b.x0), uint16_t(b.y0), uint16_t(b.x1), uint16_t(b.y1), uint16_t(b.style), 0);
  if (mode != 0 && mode != 2) return ax;
  ax = text_into(b.text, b.tx, b.ty, b.width, dg_far(ds::screen_bitmap));
  if (b.bank) {
    for (const button& k : {b.b1, b.b2}) {
      const uint32_t e = room_sprite(b.bank, k.entry);
      ax = ax_of(rt::draw_sprite, off_of(e), seg_of(e), k.x, k.y);
    }
  }
  if (b.show) ax = ax_of(rt::present_frame);
  return ax;
}

// A 160 x 40 prompt at cell column 10, row y: the screen under it kept in the saved bitmap, the
// frame and what draw() adds put over it.
template <class F>
void prompt_open(uint16_t y, uint16_t work_at, uint16_t saved_at, F draw) {
  const uint32_t work = alloc_prompt();
  if (work_at) dg_set_far(work_at, work);
  const uint32_t saved = alloc_prompt();
  dg_set_far(saved_at, saved);
  call(rt::rtl_vga_get_bitmap_w, off_of(work), seg_of(work), 10, y);
  call(rt::bitmap_put, off_of(work), seg_of(work), off_of(saved), seg_of(saved), 0, 0);
  call(rt::ui_frame, 0, 0, 19, 4, off_of(work), seg_of(work), 2);
  draw(work);
  call(rt::rtl_vga_put_bitmap_w, off_of(work), seg_of(work), 10, y);
  call(rt::mem_free, off_of(work), seg_of(work));
}
void prompt_close(uint16_t y, uint16_t saved_at) {
  const uint32_t saved = dg_far(saved_at);
  call(rt::rtl_vga_put_bitmap_w, off_of(saved), seg_of(saved), 10, y);
  call(rt::mem_free, off_of(saved), seg_of(saved));
}

}  // namespace

// The stack has five places; a sixth box is framed without a popup of its own (nothing is written
// past the last place) and its close restores nothing; a close with no box open does nothing.
uint16_t ui_box(uint16_t mode, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t style, uint16_t a) {
  native_prologue_a("ui_box", 48);
  call(rt::clip_reset);
  const int16_t count = dg_s16(ds::ui_box_count);
  if (mode == 1) {
    if (count <= 0) return a;
    dg_set_word(ds::ui_box_count, uint16_t(count - 1));
    if (count - 1 >= kStackPlaces) return a;
    return ax_of(rt::popup_close, dg_word(ds::ui_box_stack.at(count - 1)), a);
  }
  if (mode != 0 && mode != 2) return a;
  if (mode == 0) {
    if (count >= 0 && count < kStackPlaces)
      dg_set_word(ds::ui_box_stack.at(count), ax_of(rt::popup_open, x0, y0, x1, y1, 0, 0, 3));
    dg_set_word(ds::ui_box_count, uint16_t(count + 1));
  }
  const uint32_t screen = dg_far(ds::screen_bitmap);
  return ax_of(rt::ui_frame, x0, y0, x1, y1, off_of(screen), seg_of(screen), style);
}

void confirm_cancel_box(uint16_t mode) {
  native_prologue_a("confirm_cancel_box", 58);
  draw_fixed(kConfirmCancel, mode);
}
uint16_t save_insert_disk_box(uint16_t mode) {
  native_prologue_a("save_insert_disk_box", 37);
  return draw_fixed(kInsertDisk, mode);
}
uint16_t save_not_found_box(uint16_t mode) {
  native_prologue_a("save_not_found_box", 60);
  return draw_fixed(kNotFound, mode);
}
uint16_t save_overlay_box(uint16_t mode) {
  native_prologue_a("save_overlay_box", 61);
  return draw_fixed(kOverlay, mode);
}

void ui_disk_prompt(uint16_t mode, uint16_t n) {
  native_prologue_a("ui_disk_prompt", 101);
  if (mode == 0) prompt_open(40, ds::disk_prompt_bitmap, ds::disk_prompt_saved, [n](uint32_t work) {
      text_into(n, 4, 4, 18, work);
    });
  if (mode == 1) prompt_close(40, ds::disk_prompt_saved);
}

void lang_prompt_box(uint16_t mode, uint32_t text) {
  native_prologue_a("lang_prompt_box", 110);
  if (mode == 0) prompt_open(80, 0, ds::lang_prompt_saved, [text](uint32_t work) {
      for (const auto& [line, y] : {std::pair{1, 4}, std::pair{21, 12}})
        call(rt::text_draw_center_to, 80, y, uint16_t(off_of(text) + line), seg_of(text), off_of(work), seg_of(work));
    });
  if (mode == 1) prompt_close(80, ds::lang_prompt_saved);
}

void ui_draw_hline(uint16_t first, uint16_t end, uint16_t y) {
  native_prologue_a("ui_draw_hline", 22);
  const uint32_t piece = room_sprite(4, 20);
  const int16_t last = int16_t(end - 8);
  for (int x = int16_t(first); x <= last; x += 8) {
    loop_charge(14);
    call(rt::draw_sprite, off_of(piece), seg_of(piece), x, y);
  }
  call(rt::draw_sprite, off_of(piece), seg_of(piece), last, y);
}
