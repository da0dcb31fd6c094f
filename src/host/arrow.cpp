/*
 * Lets the system's mouse pointer take the place of the arrow the game draws and, in a net game, a
 * host texture take the place of the carried item. The cover and uncover calls go around the
 * game's drawing: the first saves the pixels and the second puts them back, so the picture leaves
 * no trace. Once per step the pointer code picks what the window shows and records whether the
 * item's texture is ready, which the next cover or refresh reads. The refresh calls mend the
 * screen when that choice flips while the cursor rests.
 */
#include "host/arrow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/events.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/mouse.h"
#include "core/options.h"
#include "core/plat.h"
#include "core/ds_map.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/hr/hr.h"
#include "host/input.h"
#include "host/pixels.h"

// True only while system_pointer_step has a texture of the carried item ready. Until then the
// game's own drawing of the item stays on the screen.
bool host_drag_ok = false;

namespace {

bool drag_image() { return dg_far(ds::drag_image) != 0; }
// An unset hook counts as no net game.
bool net_game() { return host_hooks.net_game && host_hooks.net_game(); }

// A bitmap header: width in 8-pixel units, height, far pointer to the pixels.
struct bitmap {
  int width = 0, height = 0;
  uint16_t seg = 0, off = 0;
};
bitmap read_bitmap(uint32_t far) {
  const rtl_bitmap h = rtl_bitmap_at(seg_of(far), off_of(far));
  // A header of 3 units gives a width of 24, which is also the row stride of the pixel loops
  // below.
  return {h.units * 8, h.height, h.seg, h.off};
}

// The game's drawing that the host leaves out: where it was, what lay there and its cells.
struct cover_store {
  std::vector<uint8_t> bytes;
  hr_cell* cells = nullptr;
  uint32_t cap = 0;
  uint16_t seg = 0, off = 0, len = 0;
};
// 3520 bytes are 11 rows of 320, the most arrow_cover asks for. save does not check the length
// itself, so its callers must keep within these sizes.
cover_store cover{std::vector<uint8_t>(3520), nullptr, 3520}, dcover{std::vector<uint8_t>(39688), nullptr, 39688};
// What the last cover or refresh decided. The refresh calls compare against these and draw only
// when the answer has changed.
bool arrow_left_out = false, drag_left_out = false;

bool own_seat_in_memory() { return seats_n == 0 || host_shown_seat() == seat_cur; }

// Saves len bytes at seg:off (the planar VGA window and host copies honoured) with their cells.
void save(cover_store& c, uint16_t seg, uint16_t off, uint32_t len) {
  c.seg = seg, c.off = off, c.len = uint16_t(len);
  for (uint32_t i = 0; i < len; ++i) c.bytes[i] = host_read8(seg, uint16_t(off + i));
  hr_save(&c.cells, c.cap, seg, off, len);
}

// Clearing len at the end means that a second uncover, or one after a cover that saved nothing,
// writes no bytes.
void restore(cover_store& c) {
  for (uint32_t i = 0; i < c.len; ++i) host_write8(c.seg, uint16_t(c.off + i), c.bytes[i]);
  hr_restore(c.cells, c.seg, c.off, c.len);
  c.len = 0;
}

// The state last given to SDL, and how many steps in a row the game has kept its arrow hidden.
struct pointer_shown {
  bool shown = true;
  int hidden_frames = 0;
} system_pointer;

// The host's picture of the carried item.
struct drag_overlay {
  std::vector<uint8_t> pix = std::vector<uint8_t>(38400);
  std::vector<uint32_t> argb;
  uint32_t key_seen = 0;
} drag_overlay_set;
SDL_Texture* drag_tex = nullptr;
// Width and height are in game pixels and drag_ts is the texture's scale, so the texture measures
// drag_tw * drag_ts by drag_th * drag_ts. The last two are the grab point inside the item.
int drag_tw = 0, drag_th = 0, drag_ts = 0, drag_hx = 0, drag_hy = 0;
int drag_lim[4] = {0, 0, 319, 199};
bool drag_on = false;

// The running hash is passed in, so that calls can be chained over several blocks of data.
uint32_t fnv(uint32_t h, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
  return h;
}

// The last place the game drew its cursor picture, when that is where the cursor stands now and
// nothing is still to be applied.
bool drawn_at(int x, int y) {
  return game_cursor_still() && dg_s16(ds::cursor_drawn_x) == x && dg_s16(ds::cursor_drawn_y) == y;
}

// The picture under the cursor back on the screen at x (down to a multiple of 8), opaque, cells
// and all.
void put_under(int x, int y) {
  const bitmap b = read_bitmap(dg_far(ds::arrow_save));
  const uint16_t scr = uint16_t(dg_s16(ds::screen_segment));
  x &= ~7;
  // Clipped to 320 by 200: at x = 312 a 24-pixel picture gives only its first 8 columns, as the
  // rest would land at the left of the next row.
  for (int r = 0; r < b.height && y + r < 200; ++r)
    for (int c = 0; c < b.width && x + c < 320; ++c) {
      if (y + r < 0 || x + c < 0) continue;
      const uint16_t so = uint16_t(b.off + r * b.width + c), d = uint16_t((y + r) * 320 + x + c);
      hr_copy(lin_addr(scr, d), lin_addr(b.seg, so));
      host_write8(scr, d, host_read8(b.seg, so));
    }
}

// w x h pixels of a bitmap put at (x, y) on the screen with colour 0 transparent.
void put_transparent(const bitmap& b, int w, int h, int x, int y) {
  const uint16_t scr = uint16_t(dg_s16(ds::screen_segment));
  for (int r = 0; r < h && y + r < 200; ++r)
    for (int c = 0; c < w && x + c < 320; ++c) {
      if (y + r < 0 || x + c < 0) continue;
      const uint16_t so = uint16_t(b.off + r * b.width + c), d = uint16_t((y + r) * 320 + x + c);
      const uint8_t v = host_read8(b.seg, so);
      // Called for colour 0 as well, with the colour passed along; only the byte write below skips
      // transparent pixels.
      hr_tput(b.seg, so, scr, d, v);
      if (v) host_write8(scr, d, v);
    }
}

bool refresh_allowed() { return mouse_system && !difftest_on && own_seat_in_memory(); }

// The grab point's place of the carried item for the cursor, as the game keeps it.
void drag_place(int w, int h, int* x, int* y) {
  *x = std::clamp(dg_s16(ds::cursor_x) - dg_s16(ds::drag_grab.at(0)), 0, std::max(0, 319 - w));
  *y = std::clamp(dg_s16(ds::cursor_y) - dg_s16(ds::drag_grab.at(1)), 0, std::max(0, 120 - h));
}

}  // namespace

// True when the system pointer and the game's cursor mark the same spot, so that swapping one
// arrow for the other moves nothing.
bool sys_arrow_stands_in() {
  if (!mouse_system || difftest_on || sys_ptr_x < 0 || host_game_arrow) return false;
  const int minx = dg_s16(ds::mouse_bounds), miny = dg_s16(ds::mouse_bounds + 2);
  const int maxx = dg_s16(ds::mouse_bounds + 4), maxy = dg_s16(ds::mouse_bounds + 6);
  // The inner max keeps the range valid for std::clamp, which must not get an upper limit below
  // the lower one.
  auto cx = [&](int v) { return std::clamp(v, minx, std::max(minx, maxx)); };
  auto cy = [&](int v) { return std::clamp(v, miny, std::max(miny, maxy)); };
  const int px = cx(sys_ptr_x), py = cy(sys_ptr_y);
  // The game's bounds must not hold the cursor away from the pointer. With x bounds of 0 to 150
  // and the pointer at 200, px is 150 against 200 and the game keeps its own arrow.
  if (px != std::min(sys_ptr_x, 303) || py != std::min(std::max(sys_ptr_y, 0), 189)) return false;
  int pdx = 0, pdy = 0;
  mouse_pending(&pdx, &pdy);
  int gx = 0, gy = 0;
  game_cursor(&gx, &gy);
  // Movement still waiting to be applied is added first, so a cursor that merely lags behind the
  // pointer still counts as being there.
  gx = cx(gx + pdx), gy = cy(gy + pdy);
  return gx == px && gy == py;
}

// Gives 3 when the host may show the carried item, 1 when the system arrow stands in and is
// visible, 2 when it stands in but the game's show count is not 1, and 0 when the game's own
// drawing stays.
int sys_arrow_state() {
  if (net_game() && mouse_system && !difftest_on && own_seat_in_memory() && dg_s16(ds::cursor_mode) == 2 &&
      drag_image())
    return 3;
  if (!sys_arrow_stands_in()) return 0;
  if (dg_s16(ds::cursor_mode) != 1 || drag_image()) return 0;
  return dg_s16(ds::cursor_show_count) == 1 ? 1 : 2;
}

// The conditions of state 3 plus a texture that is really there.
bool carry_local() {
  return net_game() && mouse_system && !difftest_on && own_seat_in_memory() && dg_s16(ds::cursor_mode) == 2 &&
         drag_image() && host_drag_ok;
}

// Each call replaces the remembered bounds, so a change is reported once, to whichever caller asks
// first. The very first call has nothing to compare and gives false.
bool mouse_limits_changed() {
  static uint8_t seen[8];
  static bool have = false;
  uint8_t now[8];
  for (int i = 0; i < 8; ++i) now[i] = dg_byte(uint16_t(ds::mouse_bounds + i));
  const bool changed = have && std::memcmp(seen, now, 8) != 0;
  std::memcpy(seen, now, 8);
  have = true;
  return changed;
}

void arrow_cover(uint16_t bseg, uint16_t boff, int row) {
  // Cleared before the early returns, so that the uncover after them has nothing to put back.
  cover.len = 0;
  if (!own_seat_in_memory()) return;
  if (dg_s16(ds::cursor_mode) != 1) {
    arrow_left_out = false;
    return;
  }
  arrow_left_out = sys_arrow_stands_in();
  if (!arrow_left_out) return;
  const bitmap b = read_bitmap(uint32_t(bseg) << 16 | boff);
  if (b.width < 1 || b.width > 320) return;
  // The arrow takes 11 rows from row on, cut to the bitmap: row -4 in a bitmap 16 high saves rows
  // 0 to 6.
  const int first = std::max(row, 0), end = std::min(row + 11, b.height);
  if (end <= first) return;
  save(cover, b.seg, uint16_t(b.off + first * b.width), uint32_t((end - first) * b.width));
}

void arrow_uncover() { restore(cover); }

// Unlike arrow_cover this keeps the whole bitmap, not a band of rows.
void drag_cover(uint16_t bseg, uint16_t boff) {
  dcover.len = 0;
  if (!net_game() || !mouse_system || difftest_on || !own_seat_in_memory()) return;
  drag_left_out = dg_s16(ds::cursor_mode) == 2 && drag_image() && host_drag_ok;
  if (!drag_left_out) return;
  const bitmap b = read_bitmap(uint32_t(bseg) << 16 | boff);
  const uint32_t n = uint32_t(b.width) * uint32_t(b.height);
  if (n > dcover.cap) return;
  save(dcover, b.seg, b.off, n);
}

void drag_uncover() { restore(dcover); }

void arrow_refresh() {
  if (!refresh_allowed()) return;
  if (dg_s16(ds::cursor_show_count) != 1 || dg_s16(ds::cursor_mode) != 1 || drag_image()) return;
  const int x = dg_s16(ds::cursor_x), y = dg_s16(ds::cursor_y);
  // Only a picture known to lie at this very spot can be swapped; otherwise the background would
  // be put back in the wrong place.
  if (!drawn_at(x, y)) return;
  const bool s = sys_arrow_stands_in();
  if (s == arrow_left_out) return;
  arrow_left_out = s;
  if (x >= 320 || y >= 200) return;
  if (s) {
    put_under(x, y);
  } else {
    const bitmap a = read_bitmap(dg_far(ds::arrow_picture));
    put_transparent(a, a.width, a.height, x, y);
  }
}

void drag_refresh() {
  if (!refresh_allowed()) return;
  if (dg_s16(ds::cursor_show_count) != 1 || dg_s16(ds::cursor_mode) != 2 || !drag_image()) return;
  const int w = dg_s16(ds::drag_size.at(0)), h = dg_s16(ds::drag_size.at(1));
  int x, y;
  // The drawn position is the item's corner, not the cursor. With the cursor at x = 310, a grab
  // offset of 5 and a width of 40, 305 is cut to 279.
  drag_place(w, h, &x, &y);
  if (!drawn_at(x, y)) return;
  const bool d = carry_local();
  if (d == drag_left_out) return;
  drag_left_out = d;
  if (x >= 320 || y >= 200) return;
  if (d)
    put_under(x, y);
  else
    put_transparent(read_bitmap(dg_far(ds::drag_image)), w, h, x, y);
}

int sys_drag_image(uint8_t* buf, size_t size, int* w, int* h, int* gx, int* gy, int* lim) {
  if (!drag_image()) return 0;
  const bitmap b = read_bitmap(dg_far(ds::drag_image));
  const int dw = dg_s16(ds::drag_size.at(0)), dh = dg_s16(ds::drag_size.at(1));
  // An empty size, one larger than the bitmap or one that does not fit buf gives 0 before any
  // output is written.
  if (dw < 1 || dh < 1 || dw > b.width || dh > b.height || size_t(dw) * size_t(dh) > size) return 0;
  for (int r = 0; r < dh; ++r)
    for (int c = 0; c < dw; ++c) buf[r * dw + c] = host_read8(b.seg, uint16_t(b.off + r * b.width + c));
  *w = dw, *h = dh;
  *gx = dg_s16(ds::drag_grab.at(0)), *gy = dg_s16(ds::drag_grab.at(1));
  for (int i = 0; i < 4; ++i) lim[i] = dg_s16(uint16_t(ds::mouse_bounds + 2 * i));
  return 1;
}

int sys_drag_image_4x(uint32_t* out, size_t words, const uint32_t* pal) {
  if (!hr_on || !drag_image()) return 0;
  const bitmap b = read_bitmap(dg_far(ds::drag_image));
  const int dw = dg_s16(ds::drag_size.at(0)), dh = dg_s16(ds::drag_size.at(1));
  // Each pixel becomes 4 by 4 words, so an item of 20 by 10 needs 3200.
  if (dw < 1 || dh < 1 || dw > b.width || dh > b.height || size_t(16) * dw * dh > words) return 0;
  return hr_picture_4x(b.seg, b.off, uint16_t(b.width), dw, dh, out, pal);
}

int drag_picture(const uint32_t* pal, int* w, int* h, int* scale) {
  int gx, gy, lim[4];
  if (!sys_drag_image(drag_overlay_set.pix.data(), drag_overlay_set.pix.size(), w, h, &gx, &gy, lim)) return 0;
  const size_t n = size_t(*w) * size_t(*h);
  // Room for the fourfold picture is made before it is known whether that one will be used. The
  // buffer only grows.
  if (drag_overlay_set.argb.size() < 16 * n) drag_overlay_set.argb.resize(16 * n);
  *scale = 0;
  if (display_filter == 4 && sys_drag_image_4x(drag_overlay_set.argb.data(), drag_overlay_set.argb.size(), pal))
    *scale = 4;
  if (!*scale) {
    for (size_t i = 0; i < n; ++i) {
      const uint8_t v = drag_overlay_set.pix[i];
      // Colour 0 becomes a fully transparent ARGB value, which the blend mode of the texture
      // relies on.
      drag_overlay_set.argb[i] = v ? pal[v] : 0;
    }
    *scale = 1;
  }
  drag_hx = gx, drag_hy = gy;
  std::copy(lim, lim + 4, drag_lim);
  return 1;
}

const uint32_t* drag_picture_pixels() { return drag_overlay_set.argb.data(); }

void print_arrow_state() {
  std::printf("ARROW frame %llu state %d\n", (unsigned long long)frame_no(), sys_arrow_state());
  std::fflush(stdout);
}

namespace {

// State 3: the carried item as the host's texture; false when it cannot be shown this time.
bool take_drag_image() {
  int w = 0, h = 0, gx, gy, lim[4];
  if (!sys_drag_image(drag_overlay_set.pix.data(), drag_overlay_set.pix.size(), &w, &h, &gx, &gy, lim)) return false;
  static uint8_t screen[64000], dac[768];
  uint32_t pal[256];
  plat_screen(screen, dac);
  palette_argb(dac, pal);
  // The key covers all that shapes the texture, so an unchanged item is not built and uploaded
  // again. The size is part of it because 20 by 10 and 10 by 20 pixels can hold the same bytes.
  uint32_t key = fnv(0x811C9DC5u, drag_overlay_set.pix.data(), size_t(w) * size_t(h));
  key = fnv(key, pal, sizeof pal);
  key = fnv(key, &h, sizeof h);
  key = fnv(key, &w, sizeof w);
  if (display_filter == 4) {
    const int ki = hr_ki_state() + 2;
    key = fnv(key, &ki, sizeof ki);
  }
  if (key != drag_overlay_set.key_seen || !drag_tex) {
    int scale = 0;
    if (!drag_picture(pal, &w, &h, &scale)) return false;
    const int tw = w * scale, th = h * scale;
    if (!drag_tex || tw != drag_tw * drag_ts || th != drag_th * drag_ts || scale != drag_ts) {
      if (drag_tex) SDL_DestroyTexture(drag_tex);
      drag_tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th);
      if (!drag_tex) {
        std::fprintf(stderr, "[display] no texture for the carried item (%s)\n", SDL_GetError());
        return false;
      }
      SDL_SetTextureBlendMode(drag_tex, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(drag_tex, SDL_ScaleModeNearest);
    }
    drag_tw = w, drag_th = h, drag_ts = scale;
    SDL_UpdateTexture(drag_tex, nullptr, drag_overlay_set.argb.data(), tw * 4);
    // Stored only after the upload, so a failed attempt is tried again on the next step.
    drag_overlay_set.key_seen = key;
  }
  // The grab point and limits are not part of the key and are therefore taken over even when the
  // texture is reused.
  drag_hx = gx, drag_hy = gy;
  std::copy(lim, lim + 4, drag_lim);
  return true;
}

}  // namespace

void system_pointer_step() {
  if (sys_ptr_x < 0) return;
  int px = 0, py = 0;
  SDL_GetMouseState(&px, &py);
  const bool outside = px < view_xpt || py < view_ypt || px >= view_xpt + view_wpt || py >= view_ypt + view_hpt;
  const int st = sys_arrow_state();
  bool show = false;
  if (st == 3) {
    if (take_drag_image()) {
      drag_on = host_drag_ok = true;
    } else {
      drag_on = host_drag_ok = false;
      system_pointer.hidden_frames = 0;
    }
  } else {
    drag_on = host_drag_ok = false;
    if (st == 2) {
      // A short hiding by the game does not make the pointer flicker: it stays for nine steps and
      // goes on the tenth. Once it is hidden the count stops and it stays hidden.
      show = system_pointer.shown && ++system_pointer.hidden_frames < 10;
    } else {
      system_pointer.hidden_frames = 0;
      show = st == 1;
    }
  }
  // Outside the game's view the system pointer is shown whatever the state.
  show = show || outside;
  if (show != system_pointer.shown) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    system_pointer.shown = show;
  }
}

// Turns a mouse position in window points into game pixels, applies the game's limits there and
// scales the result to the renderer's view. With a view 640 points and 1280 pixels wide, px = 400
// gives 200; a grab offset of 10 makes it 190, drawn at 760 from the view's left edge.
bool drag_rect(int px, int py, SDL_Rect* dst) {
  if (!drag_on || !drag_tex || view_wpt < 1 || view_hpt < 1) return false;
  int gx = int((float(px) - view_xpt) * 320 / view_wpt), gy = int((float(py) - view_ypt) * 200 / view_hpt);
  gx = std::clamp(gx, 0, 319), gy = std::clamp(gy, 0, 199);
  gx = std::clamp(gx, drag_lim[0], std::max(drag_lim[0], drag_lim[2]));
  gy = std::clamp(gy, drag_lim[1], std::max(drag_lim[1], drag_lim[3]));
  // The same limits as in drag_place, so the texture lies where the game would draw the item.
  gx = std::max(0, std::min(gx - drag_hx, 319 - drag_tw));
  gy = std::max(0, std::min(gy - drag_hy, 120 - drag_th));
  const float sx = float(view.w) / 320, sy = float(view.h) / 200;
  dst->x = view.x + int(float(gx) * sx);
  dst->y = view.y + int(float(gy) * sy);
  dst->w = int(float(drag_tw) * sx + 0.5f);
  dst->h = int(float(drag_th) * sy + 0.5f);
  return true;
}

void draw_drag() {
  int px = 0, py = 0;
  SDL_GetMouseState(&px, &py);
  SDL_Rect dst;
  if (drag_rect(px, py, &dst)) SDL_RenderCopy(ren, drag_tex, nullptr, &dst);
}

void arrow_reset() {
  arrow_left_out = drag_left_out = drag_on = host_drag_ok = false;
  // Without a renderer the handle is only dropped, since SDL frees a renderer's textures along
  // with it.
  if (drag_tex && ren) SDL_DestroyTexture(drag_tex);
  drag_tex = nullptr;
  drag_overlay_set.key_seen = 0;
  cover.len = dcover.len = 0;
}

void arrow_install() {
  host_hooks.system_pointer = system_pointer_step;
  host_hooks.draw_drag = draw_drag;
  host_game_hooks.mouse_limits_changed = [] { return mouse_limits_changed() ? 1 : 0; };
}
