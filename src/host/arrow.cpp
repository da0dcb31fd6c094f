#include "host/arrow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/events.h"
#include "core/machine.h"
#include "core/mouse.h"
#include "core/options.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/input.h"

bool host_drag_ok = false;

namespace {

// Words of the game's data segment.
constexpr uint16_t CURSOR_X = 0x7BF6, CURSOR_Y = 0x7BF8, UNAPPLIED_X = 0x7A48, UNAPPLIED_Y = 0x7A4A;
constexpr uint16_t CURSOR_MODE = 0x79D2, SHOW_COUNT = 0x8ACC, LIMITS = 0x79EC, DRAG_IMAGE = 0x390;

int16_t game_word(uint16_t off) { return int16_t(rw(uint16_t(LOADSEG + 0x39D4), off)); }
bool drag_image() { return game_word(DRAG_IMAGE) != 0 || game_word(DRAG_IMAGE + 2) != 0; }
bool net_game() { return host_hooks.net_game && host_hooks.net_game(); }

// The game's drawing that the host leaves out: where it was and what lay there.
struct cover_store {
  uint8_t bytes[39688];
  uint16_t seg = 0, off = 0, len = 0;
};
cover_store cover, dcover;
bool arrow_left_out = false, drag_left_out = false;

bool own_seat_in_memory() { return seats_n == 0 || host_shown_seat() == seat_cur; }

// Saves len bytes at seg:off (through the accessors, so the planar VGA window is honoured).
void save(cover_store& c, uint16_t seg, uint16_t off, uint32_t len) {
  c.seg = seg, c.off = off, c.len = uint16_t(len);
  for (uint32_t i = 0; i < len; ++i) c.bytes[i] = rb(seg, uint16_t(off + i));
}

void restore(cover_store& c) {
  for (uint32_t i = 0; i < c.len; ++i) wb(c.seg, uint16_t(c.off + i), c.bytes[i]);
  c.len = 0;
}

struct pointer_shown {
  bool shown = true;
  int hidden_frames = 0;
} system_pointer;

}  // namespace

bool sys_arrow_stands_in() {
  if (!mouse_system || difftest_on || sys_ptr_x < 0 || host_game_arrow) return false;
  const int minx = game_word(LIMITS), miny = game_word(LIMITS + 2);
  const int maxx = game_word(LIMITS + 4), maxy = game_word(LIMITS + 6);
  auto cx = [&](int v) { return std::clamp(v, minx, std::max(minx, maxx)); };
  auto cy = [&](int v) { return std::clamp(v, miny, std::max(miny, maxy)); };
  const int px = cx(sys_ptr_x), py = cy(sys_ptr_y);
  if (px != std::min(sys_ptr_x, 303) || py != std::min(std::max(sys_ptr_y, 0), 189)) return false;
  int pdx = 0, pdy = 0;
  mouse_pending(&pdx, &pdy);
  const int gx = cx(game_word(CURSOR_X) + game_word(UNAPPLIED_X) + pdx);
  const int gy = cy(game_word(CURSOR_Y) + game_word(UNAPPLIED_Y) + pdy);
  return gx == px && gy == py;
}

int sys_arrow_state() {
  const bool own_seat = seats_n == 0 || host_shown_seat() == seat_cur;
  if (net_game() && mouse_system && !difftest_on && own_seat && game_word(CURSOR_MODE) == 2 && drag_image()) return 3;
  if (!sys_arrow_stands_in()) return 0;
  if (game_word(CURSOR_MODE) != 1 || drag_image()) return 0;
  return game_word(SHOW_COUNT) == 1 ? 1 : 2;
}

bool mouse_limits_changed() {
  static uint8_t seen[8];
  static bool have = false;
  uint8_t now[8];
  for (int i = 0; i < 8; ++i) now[i] = rb(uint16_t(LOADSEG + 0x39D4), uint16_t(LIMITS + i));
  const bool changed = have && std::memcmp(seen, now, 8) != 0;
  std::memcpy(seen, now, 8);
  have = true;
  return changed;
}

void arrow_cover(uint16_t bseg, uint16_t boff, int row) {
  cover.len = 0;
  if (!own_seat_in_memory()) return;
  if (game_word(CURSOR_MODE) != 1) {
    arrow_left_out = false;
    return;
  }
  arrow_left_out = sys_arrow_stands_in();
  if (!arrow_left_out) return;
  const int width = rw(bseg, boff) * 8, height = rw(bseg, uint16_t(boff + 2));
  if (width < 1 || width > 320) return;
  const int first = std::max(row, 0), end = std::min(row + 11, height);
  if (end <= first) return;
  const uint16_t pseg = rw(bseg, uint16_t(boff + 6)), poff = rw(bseg, uint16_t(boff + 4));
  save(cover, pseg, uint16_t(poff + first * width), uint32_t((end - first) * width));
}

void arrow_uncover() { restore(cover); }

void drag_cover(uint16_t bseg, uint16_t boff) {
  dcover.len = 0;
  if (!net_game() || !mouse_system || difftest_on || !own_seat_in_memory()) return;
  drag_left_out = game_word(CURSOR_MODE) == 2 && drag_image() && host_drag_ok;
  if (!drag_left_out) return;
  const uint32_t n = uint32_t(rw(bseg, boff)) * 8 * rw(bseg, uint16_t(boff + 2));
  if (n > sizeof dcover.bytes) return;
  save(dcover, rw(bseg, uint16_t(boff + 6)), rw(bseg, uint16_t(boff + 4)), n);
}

void drag_uncover() { restore(dcover); }

void print_arrow_state() {
  std::printf("ARROW frame %llu state %d\n", (unsigned long long)frame_no(), sys_arrow_state());
  std::fflush(stdout);
}

void system_pointer_step() {
  if (sys_ptr_x < 0) return;
  int px = 0, py = 0;
  SDL_GetMouseState(&px, &py);
  const bool outside = px < view_xpt || py < view_ypt || px >= view_xpt + view_wpt || py >= view_ypt + view_hpt;
  const int st = sys_arrow_state();
  bool show = false;
  if (st == 2) {
    show = system_pointer.shown && ++system_pointer.hidden_frames < 10;
  } else {
    system_pointer.hidden_frames = 0;
    show = st == 1;
  }
  show = show || outside;
  if (show != system_pointer.shown) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    system_pointer.shown = show;
  }
}

void arrow_init() {
  host_hooks.system_pointer = system_pointer_step;
  if (!host_game_hooks.mouse_limits_changed)
    host_game_hooks.mouse_limits_changed = [] { return mouse_limits_changed() ? 1 : 0; };
}
