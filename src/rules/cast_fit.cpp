/*
 * Scores each of the five actors on the shop's card against the role that the shown shopping-list
 * item needs, and paints the scores on the card. castfit_room_enter must run before the card is
 * painted, so that it can save the clean strip that castfit_draw later puts back. castfit_pick
 * records the chosen row, which find_role tries first. Picks and strips are kept per seat in
 * seats_cf. Pixel writes go to the 8-bit bitmap and, through the hr_ calls, to the 4x layer, so
 * both must change together.
 */
#include "rules/cast_fit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/events.h"
#include "core/options.h"
#include "core/ports.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "host/hr/hr.h"
#include "rules/rules_data.h"

using namespace rules;

namespace {

constexpr int BG_TOP = 53, BG_ROWS = 17, BG_LEFT = 53, BG_W = 263;  // rows 53..69, columns 53..315
constexpr int TEXT_ROW = 44;
constexpr uint8_t GREEN[3] = {8, 32, 8}, RED[3] = {55, 9, 9};

struct pick {
  uint16_t screenplay, episode, row;
};
// bg holds the 8-bit pixels and bg_cells the matching 4x cells, both row after row. bg_ok tells
// whether they may be painted back; while it is false castfit_draw leaves the strip alone.
struct seat_state {
  pick picked{};
  uint8_t bg[BG_ROWS][BG_W]{};
  bool bg_ok = false;
  std::vector<hr_cell> bg_cells;
};
seat_state seats_cf[3];
std::vector<hr_cell> edge_cells;
// Count of empty rows above the digit '0' in its glyph. -1 means not measured yet; text_put
// measures it once and keeps it until castfit_reset.
int glyph_top = -1;

int slot() { return seat_cur == 1 || seat_cur == 2 ? seat_cur : 0; }

// View of a bitmap header: the low 13 bits of word 0 times 8 are the width (40 gives 320), the
// word at +2 is the height and the far pointer at +4 leads to the pixels. A zero header leaves the
// size at 0 by 0, so the callers' size and bounds tests turn it away.
struct bitmap {
  uint32_t hdr = 0, pix = 0;
  int w = 0, h = 0;
  explicit bitmap(uint32_t header) : hdr(header) {
    if (!header) return;
    w = (far_word(header) & 0x1FFF) * 8, h = far_word(header, 2), pix = far_far(header, 4);
  }
  uint16_t off(int x, int y) const { return uint16_t(off_of(pix) + y * w + x); }
  uint8_t at(int x, int y) const { return host_read8(seg_of(pix), off(x, y)); }
  // Linear address, segment times 16 plus offset, as hr_copy takes it; the other hr_ calls take
  // segment and offset.
  uint32_t lin(int x, int y) const { return uint32_t(seg_of(pix)) * 16 + off(x, y); }
};

// A strip of n pixels of row y from x: into bytes (and cells), or back.
void save_strip(const bitmap& b, int x, int y, int n, uint8_t* out, hr_cell* cells) {
  // No clipping here or in put_strip: callers check the bitmap size first.
  for (int i = 0; i < n; ++i) out[i] = b.at(x + i, y);
  if (hr_on && cells) hr_get(cells, seg_of(b.pix), b.off(x, y), uint32_t(n));
}
void put_strip(const bitmap& b, int x, int y, int n, const uint8_t* in, const hr_cell* cells) {
  for (int i = 0; i < n; ++i) host_write8(seg_of(b.pix), b.off(x + i, y), in[i]);
  if (hr_on && cells) hr_restore(cells, seg_of(b.pix), b.off(x, y), uint32_t(n));
}

// Palette index with the smallest squared distance to the wanted colour. On a tie the lowest index
// stays, because only a strictly smaller distance replaces it.
int nearest(const uint8_t want[3]) {
  int best = 0;
  long dmin = -1;
  for (int i = 0; i < 256; ++i) {
    long d = 0;
    for (int k = 0; k < 3; ++k) d += long(vga_dac[3 * i + k] - want[k]) * (vga_dac[3 * i + k] - want[k]);
    if (dmin < 0 || d < dmin) dmin = d, best = i;
  }
  return best;
}

// Glyph g's header in the game font (entry g at 8g - 6), 0 when the font or the glyph is missing.
uint32_t glyph_header(uint8_t ch) {
  const uint32_t font = dg_far(ds::font0_bank);
  const uint8_t g = dg_byte(uint16_t(ds::font_glyph_index.at(ch)));
  return font == 0 || g == 0 ? 0 : far_plus(font, uint16_t(8 * g - 6));
}

// Advance width including a one-pixel gap: '%' is the 5-pixel pattern of text_put plus 1. A
// character without a glyph counts 0, so it takes no room.
int char_width(char ch) {
  if (ch == ' ') return 4;
  if (ch == '%') return 6;
  return glyph_header(uint8_t(ch)) ? dg_byte(uint16_t(ds::font_glyph_width.at(uint8_t(ch)))) + 1 : 0;
}

// The role of the shown list the card's category serves: the seat's picked row when it belongs to
// the shown list and fits, else the first fitting row; 0 none.
int find_role(uint16_t g, uint16_t h, int category) {
  const uint32_t sp = rec_screenplay(g);
  auto role_of_row = [&](int x) -> int {
    // Each episode takes 35 bytes and each row 3: episode 1 row 1 reads byte 12, episode 2 row 1
    // byte 47. The byte is a role number counted from 1; values outside 1..15 mean no role.
    const int d = far_byte(sp, uint16_t(35 * h - 26 + 3 * x));
    if (d < 1 || d > 15) return 0;
    return int8_t(far_byte(sp, uint16_t(REC_FIELD(ds::screenplay_rec, role_category) + d - 1))) == category ? d : 0;
  };
  const pick& p = seats_cf[slot()].picked;
  if (p.screenplay == g && p.episode == h && p.row >= 1 && p.row <= 10)
    if (const int d = role_of_row(p.row)) return d;
  for (int x = 1; x <= 10; ++x)
    if (const int d = role_of_row(x)) return d;
  return 0;
}

}  // namespace

bool castfit_on() { return cast_fit_opt > 0 && !difftest_on; }

void castfit_pick(uint16_t row) {
  // The same item address as in castfit_draw: the station's list plus 15 bytes per entry. The
  // first word is the screenplay and the second the episode, which find_role compares before it
  // trusts the row.
  const uint16_t item = uint16_t(ds::shopping_list.at(local_station()) + 15 * dg_word(ds::shop_list));
  seats_cf[slot()].picked = {dg_word(item), dg_word(uint16_t(item + 2)), row};
}

void castfit_room_enter() {
  seat_state& s = seats_cf[slot()];
  // Cleared before the early returns, so a strip from an earlier visit is not painted into this
  // one.
  s.bg_ok = false;
  if (!castfit_on()) return;
  const bitmap b(dg_far(ds::screen_bitmap));
  if (b.w < 320 || b.h < 70) return;
  if (hr_on && s.bg_cells.empty()) s.bg_cells.resize(size_t(BG_ROWS) * BG_W);
  for (int r = 0; r < BG_ROWS; ++r)
    save_strip(b, BG_LEFT, BG_TOP + r, BG_W, s.bg[r], hr_on ? &s.bg_cells[size_t(r) * BG_W] : nullptr);
  s.bg_ok = true;
}

void px_set(uint32_t bitmap_hdr, int x, int y, uint8_t c) {
  const bitmap b(bitmap_hdr);
  // Rejects pixels off the bitmap before an offset is formed; otherwise x = w would land on the
  // next row.
  if (x < 0 || y < 0 || x >= b.w || y >= b.h) return;
  host_write8(seg_of(b.pix), b.off(x, y), c);
  hr_flat_px(seg_of(b.pix), b.off(x, y), c);
}

void text_put(uint32_t bitmap_hdr, int x, const char* text, uint8_t c) {
  static constexpr const char* kPercent[7] = {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"};
  const bitmap b(bitmap_hdr);
  auto glyph_rows = [](uint32_t hdr) { return int(far_word(hdr, 2)); };
  // Looks for the first row of '0' with a set pixel in its 8 columns. If the glyph is missing the
  // value stays 0 and the text is drawn unshifted.
  if (glyph_top < 0) {
    glyph_top = 0;
    if (const uint32_t g0 = glyph_header('0')) {
      const uint32_t p = far_far(g0, 4);
      const int gw = (far_word(g0) & 0x1FFF) * 8;
      for (int r = 0, found = 0; r < glyph_rows(g0) && !found; ++r)
        for (int col = 0; col < 8; ++col)
          if (far_byte(p, uint16_t(r * gw + col))) {
            glyph_top = r, found = 1;
            break;
          }
    }
  }
  // '%' is a pattern without colours of its own, so for c = 0 it takes the darkest palette entry.
  uint8_t darkest = 0;
  if (c == 0) {
    long dmin = -1;
    for (int i = 0; i < 256; ++i) {
      const long d = long(vga_dac[3 * i]) * vga_dac[3 * i] + long(vga_dac[3 * i + 1]) * vga_dac[3 * i + 1] +
                     long(vga_dac[3 * i + 2]) * vga_dac[3 * i + 2];
      if (dmin < 0 || d < dmin) dmin = d, darkest = uint8_t(i);
    }
  }
  for (const char* t = text; *t; ++t) {
    const char ch = *t;
    if (ch == '%') {
      for (int r = 0; r < 7; ++r)
        for (int col = 0; col < 5; ++col)
          if (kPercent[r][col] == '#') px_set(bitmap_hdr, x + col, TEXT_ROW + r, c ? c : darkest);
    } else if (ch != ' ') {
      if (const uint32_t g = glyph_header(uint8_t(ch))) {
        const uint32_t p = far_far(g, 4);
        const int gw = (far_word(g) & 0x1FFF) * 8;
        for (int r = 0; r < glyph_rows(g); ++r)
          for (int col = 0; col < 8; ++col) {
            const uint8_t v = far_byte(p, uint16_t(r * gw + col));
            // Taking off glyph_top puts the top of the digits on TEXT_ROW, level with the '%'
            // pattern. Glyph pixels of value 0 are transparent.
            const int px = x + col, py = TEXT_ROW + r - glyph_top;
            if (!v || px < 0 || py < 0 || px >= b.w || py >= b.h) continue;
            const uint8_t k = c ? c : v;
            host_write8(seg_of(b.pix), b.off(px, py), k);
            hr_glyph_px(seg_of(p), uint16_t(off_of(p) + r * gw + col), seg_of(b.pix), b.off(px, py), v, k);
          }
      }
    }
    x += char_width(ch);
  }
}

void castfit_draw() {
  if (!castfit_on()) return;
  const int category = dg_s16(ds::shop_category);
  const uint32_t screen = dg_far(ds::screen_bitmap);
  if (category < 1 || category > 7 || screen == 0 || dg_far(ds::font0_bank) == 0) return;
  const uint16_t item = uint16_t(ds::shopping_list.at(local_station()) + 15 * dg_word(ds::shop_list));
  const uint16_t g = dg_word(item), h = dg_word(uint16_t(item + 2));
  const int role = find_role(g, h, category);
  if (role == 0) return;
  const bitmap b(screen);
  if (b.w < 320 || b.h < 80) return;
  // The card's lower edge, rows 67..69.
  uint8_t edge[3][BG_W];
  if (hr_on && edge_cells.empty()) edge_cells.resize(3 * BG_W);
  // Must be saved before the background goes back, since that overwrites rows 53..69 and the edge
  // with them.
  for (int r = 0; r < 3; ++r) save_strip(b, BG_LEFT, 67 + r, BG_W, edge[r], hr_on ? &edge_cells[size_t(r) * BG_W] : nullptr);
  // The bar area becomes plain card: rows 41..66 take row 65's pixels.
  for (int y = 41; y <= 66; ++y)
    for (int x = 53; x <= 313; ++x) {
      host_write8(seg_of(b.pix), b.off(x, y), b.at(x, 65));
      hr_copy(b.lin(x, y), b.lin(x, 65));
    }
  seat_state& s = seats_cf[slot()];
  // With a saved strip the card becomes 14 rows shorter: background returns to rows 53..69 and the
  // edge moves from 67..69 to 53..55. Without one the card keeps its height and its edge stays in
  // place.
  if (s.bg_ok) {
    for (int r = 0; r < BG_ROWS; ++r)
      put_strip(b, BG_LEFT, BG_TOP + r, BG_W, s.bg[r], hr_on && !s.bg_cells.empty() ? &s.bg_cells[size_t(r) * BG_W] : nullptr);
    put_strip(b, 53, 53, 261, edge[0], hr_on ? &edge_cells[0] : nullptr);
    // The two lower edge rows start 3 columns in, hence the + 3 into the saved row; columns 53..55
    // keep the background there. All three rows end at column 313.
    put_strip(b, 56, 54, 258, edge[1] + 3, hr_on ? &edge_cells[BG_W + 3] : nullptr);
    put_strip(b, 56, 55, 258, edge[2] + 3, hr_on ? &edge_cells[2 * BG_W + 3] : nullptr);
  }
  text_put(screen, 56, dg_word(ds::text_language) == 0 ? "Eignung" : "Fit", 0);

  const uint32_t sp = rec_screenplay(g);
  // Four requirement bytes per role, roles counted from 1. Bytes 0, 2 and 3 are scored against the
  // actor's bytes +6, +8 and +9; byte 1 is left out.
  const uint16_t req = uint16_t(REC_FIELD(ds::screenplay_rec, role_req) + 4 * (role - 1));
  const int r0 = int8_t(far_byte(sp, req)), r2 = int8_t(far_byte(sp, uint16_t(req + 2))),
            r3 = int8_t(far_byte(sp, uint16_t(req + 3)));
  const int weight = r0 + r2 + r3;
  int value[5];
  bool has[5] = {};
  const uint16_t first = dg_word(ds::shop_actor_first);
  for (int q = 0; q < 5; ++q) {
    const uint16_t k = uint16_t(first + q);
    // The pool has entries 0..14, stored from record 1 on. A place past the end, or an empty
    // record, leaves has[q] false and its column blank.
    if (k > 14) continue;
    const uint16_t a = uint16_t(ds::actor_pool.at(category) + 12 * (k + 1));
    if (dg_word(a) == 0 && dg_far(uint16_t(a + 2)) == 0) continue;
    has[q] = true;
    if (weight == 0) {
      value[q] = -1;
      continue;
    }
    const int a0 = dg_s8(uint16_t(a + 6)), a2 = dg_s8(uint16_t(a + 8)), a3 = dg_s8(uint16_t(a + 9));
    // Each trait counts only up to what the role asks, so a surplus can't make up for a lack.
    // Needs 50, 30, 20 against an actor's 60, 15, 20 give 50 + 15 + 20 = 85 of 100, shown as 85%.
    value[q] = int16_t((std::min(r0, a0) + std::min(r2, a2) + std::min(r3, a3)) * 100) / weight;
  }
  int best = -1;
  for (int q = 0; q < 5; ++q)
    if (has[q] && weight != 0) best = std::max(best, value[q]);
  const uint8_t green = uint8_t(nearest(GREEN)), red = uint8_t(nearest(RED));
  for (int q = 0; q < 5; ++q) {
    if (!has[q]) continue;
    char text[16];
    uint8_t colour = 0;
    if (weight == 0) {
      std::snprintf(text, sizeof text, "-");
    } else {
      std::snprintf(text, sizeof text, "%d%%", value[q]);
      // The best value is green even when it is below 60, and equal best values are all green.
      // Other values below 60 are red; the rest keep the glyphs' colours.
      colour = value[q] == best ? green : value[q] < 60 ? red : 0;
    }
    int w = 0;
    for (const char* t = text; *t; ++t) w += char_width(*t);
    // Centres the text in a 33-pixel box; boxes are 36 apart and the first starts at 120. The gap
    // after the last character is not counted: w = 16 gives 120 + (33 - 15) / 2 = 129.
    text_put(screen, 84 + 36 * (q + 1) + (33 - std::max(w - 1, 0)) / 2, text, colour);
  }
}

void cast_fit_state(text_cursor* t) {
  tout(t, "cast_picked");
  for (const seat_state& s : seats_cf)
    tout(t, " %u,%u,%u", unsigned(s.picked.screenplay), unsigned(s.picked.episode), unsigned(s.picked.row));
  tout(t, "\n");
}

bool castfit_bg_saved() { return seats_cf[slot()].bg_ok; }

void castfit_reset() {
  for (seat_state& s : seats_cf) s.picked = {}, s.bg_ok = false;
  // Makes the next text_put measure the font again.
  glyph_top = -1;
}
