/*
 * Derives seven more tape pictures from the ten in the game's bank and runs the longer shelf with
 * them. filmoffers_prepare comes first: it checks the bank, makes and places all the tapes, and
 * only then sets tapes_state to 1, which drawing and hit-testing wait for. A failure sets -1, and
 * preparing is not tried again while that stands. filmoffers_tape makes the same pictures from
 * plain arrays through the same make_made, without touching that state. The strip's size and the
 * return of saved offers depend on the offer counts and the record alone.
 */
#include "rules/film_offers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/hr/hr.h"
#include "rules/rules_data.h"
#include "stubs/game_call.h"

using namespace rules;

int tapes_state = 0;

namespace {

constexpr int GAME_TAPES = 10, MADE = 7, SIDE = 64, ROOM_DEALER = 8, HOTSPOT_TAPES = 24, TAPE_RES = 155;
// Widths are in pixels, while the bank pads its rows to a multiple of 8: a tape 17 wide has rows
// of 24 bytes there.
constexpr int ORIG_W[GAME_TAPES] = {17, 16, 19, 17, 15, 16, 16, 18, 16, 14};
constexpr int ORIG_H[GAME_TAPES] = {36, 35, 33, 33, 32, 31, 30, 29, 27, 26};
// The tape (from 0) that lends made tape k its colours and label; the last two are never used.
constexpr int LEND[9] = {2, 5, 3, 7, 1, 6, 4, 8, 9};
constexpr const char* NOT_ORIGINAL = "--film-offers: resource 155 is not the original's, no more tapes\n";

// x and y are the screen place of the picture's top left pixel. They are not clipped, unlike the
// shelf rectangle made from them.
struct made_tape {
  int32_t used, x, y;
  tape_pic pic;
};
made_tape tapes[MADE];

bool label_colour(uint8_t c) { return c == 2 || c == 4; }
// Keeps the sizes within the px array, so the pixel loops need no checks of their own.
bool valid(const tape_pic& p) { return p.width >= 1 && p.width <= SIDE && p.height >= 1 && p.height <= SIDE; }

// The colours a picture uses, ascending, without the transparent, frame and label colours.
int palette_of(const tape_pic& p, uint8_t* out) {
  // The ascending order matters: make_tape pairs the two palettes by position. The caller's buffer
  // needs room for up to 250 colours.
  bool used[256] = {};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) used[p.px[y][x]] = true;
  int n = 0;
  for (int c = 0; c < 256; ++c)
    if (used[c] && c != 0 && c != 1 && c != 2 && c != 4 && c != 31) out[n++] = uint8_t(c);
  return n;
}

bool mouse_in_rect(int x0, int y0, int x1, int y1) { return game_call(rt::mouse_in_rect, x0, y0, x1, y1) & 0xFFFF; }

// An offer counts when its programme is not 0 and its days left, read as a signed byte, are not
// negative.
bool present(uint16_t i) {
  const uint32_t o = rec_dealer_offer(i);
  return far_word(o) != 0 && far_byte(o, REC_FIELD(ds::dealer_offer_rec, days_left)) < 0x80;
}

bool made() { return g_nfilmoffers > GAME_TAPES && tapes_state == 1; }

void fail(const char* msg) {
  std::fputs(msg, stderr);
  tapes_state = -1;
}

// Made tape k (1..7) from the game's ten, as the shelf places it.
bool make_made(const tape_pic* game, int k, tape_pic* out, int* label_x) {
  return make_tape(game[0], game[LEND[k - 1]], k, out, label_x);
}

// Writes the made pictures as text to the file named by FILMOFFERS_DUMP: a line with number, width
// and height, then a line per pixel row. Without the variable, or if the file cannot be opened,
// nothing happens.
void dump_tapes() {
  const char* path = std::getenv("FILMOFFERS_DUMP");
  if (!path || !*path) return;
  FILE* f = std::fopen(path, "w");
  if (!f) return;
  for (int k = 0; k < MADE; ++k) {
    const tape_pic& p = tapes[k].pic;
    std::fprintf(f, "tape %d %d %d\n", k + 1, p.width, p.height);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) std::fprintf(f, x + 1 < p.width ? "%d " : "%d\n", p.px[y][x]);
  }
  std::fclose(f);
}

}  // namespace

bool label_box(const tape_pic& p, int* x0, int* x1, int* y0, int* y1) {
  if (!valid(p)) return false;
  // The middle row only fixes the columns. If another colour lies between its first and last label
  // pixel, it is no label row itself, and the box becomes the first run of full rows found from
  // the top.
  const int mid = p.height / 2;
  int a = -1, b = -1;
  for (int x = 0; x < p.width; ++x)
    if (label_colour(p.px[mid][x])) b = x, a = a < 0 ? x : a;
  if (a < 0) return false;
  auto label_row = [&](int y) {
    for (int x = a; x <= b; ++x)
      if (!label_colour(p.px[y][x])) return false;
    return true;
  };
  int y = 0;
  while (y < p.height && !label_row(y)) ++y;
  if (y == p.height) return false;
  *y0 = y;
  while (y + 1 < p.height && label_row(y + 1)) ++y;
  *y1 = y, *x0 = a, *x1 = b;
  return true;
}

// Every division and rounding below is in double with rint (ties to even): the made pictures must
// come out bit-exact, as the AI pictures are found by a hash of their pixels.
bool make_tape(const tape_pic& a, const tape_pic& b, int k, tape_pic* out, int* label_x) {
  if (!valid(a) || !valid(b) || k < 0) return false;
  // The width grows in proportion to the height: a 17 by 36 tape with k 7 becomes 43 high and 17 *
  // 43 / 36 = 20.3, so 20 wide.
  const int W = int(std::rint(double(a.width) * (a.height + k) / a.height)), H = a.height + k;
  if (W > SIDE || H > SIDE || W < 1) return false;
  uint8_t map[256];
  for (int c = 0; c < 256; ++c) map[c] = uint8_t(c);
  uint8_t la[256], lb[256];
  const int na = palette_of(a, la), nb = palette_of(b, lb);
  // The i-th colour of one palette becomes the i-th of the other. Colours beyond the shorter
  // palette stay as they are.
  for (int i = 0; i < std::min(na, nb); ++i) map[la[i]] = lb[i];

  tape_pic s{};
  s.width = W, s.height = H;
  const double sx = double(a.width) / W, sy = double(a.height) / H;
  // Samples at pixel centres, adding the step up instead of multiplying it out. The sums carry
  // their own rounding, so changing this can change pixels. The min calls keep the last sample
  // inside the source.
  double py = sy * 0.5;
  for (int y = 0; y < H; ++y, py += sy) {
    const int ry = std::min(int(py), a.height - 1);
    double px = sx * 0.5;
    for (int x = 0; x < W; ++x, px += sx) s.px[y][x] = map[a.px[ry][std::min(int(px), a.width - 1)]];
  }

  int sx0, sx1, sy0, sy1, bx0, bx1, by0, by1;
  // The label is sought in the scaled copy, since its place has moved there. It needs a column to
  // its left, which is what label_x reports.
  if (!label_box(s, &sx0, &sx1, &sy0, &sy1) || !label_box(b, &bx0, &bx1, &by0, &by1) || sx0 < 1) return false;
  // o is the new label's width, that of the lending tape plus a column for pictures 40 or more
  // high. t adds the columns right of the old label. It must be at least 2, as the resampling
  // divides by t - 1.
  const int o = (bx1 - bx0 + 1) + (H >= 40 ? 1 : 0), t = W - sx1 - 1 + o;
  if (t < 2 || sx0 + t > SIDE) return false;

  tape_pic r{};
  r.width = sx0 + t, r.height = H;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < sx0; ++x) r.px[y][x] = s.px[y][x];
    // Stretches or squeezes everything from the label's left edge on into t columns, with both
    // ends kept. With W 17, sx0 5 and t 9, j 8 gives 8 * 11 / 8 = 11, the last column 16.
    for (int j = 0; j < t; ++j)
      r.px[y][sx0 + j] = s.px[y][sx0 + int(std::rint(double(j * (W - sx0 - 1)) / (t - 1)))];
  }
  // The old writing is painted over first, so only the lending tape's strokes show.
  for (int y = sy0; y <= sy1; ++y)
    for (int x = sx0; x < sx0 + o; ++x)
      if (label_colour(r.px[y][x])) r.px[y][x] = 4;

  const int rows = sy1 - sy0 + 1, span = by1 + 1 - by0;
  for (int c = bx0; c <= bx1; ++c) {
    const int col = sx0 + (c - bx0);
    // The label's last column stays free of writing.
    if (col >= sx0 + o - 1) break;
    for (int y = by0; y <= by1; ++y) {
      if (b.px[y][c] != 2) continue;
      // Follows a vertical stroke to its end and moves the loop's own y along, so each stroke is
      // handled once.
      const int r0 = y;
      while (y + 1 <= by1 && b.px[y + 1][c] == 2) ++y;
      const int r1 = y;
      // Places the stroke in proportion to the label heights: with 20 rows for a span of 16, a
      // stroke starting 4 rows down starts 5 rows down.
      const int top = sy0 + int(std::rint(double((r0 - by0) * rows) / span));
      if (top >= H) continue;
      const int gap = int(std::rint(double(rows * (by1 - r1)) / span));
      // The gap below is scaled in the same way and kept at 1 or more. A stroke is at least two
      // rows high unless the picture ends first.
      const int end = std::max(top + 1, sy1 - 1 - std::max(gap, 1));
      for (int row = top; row <= std::min(end, H - 1); ++row) r.px[row][col] = 2;
    }
  }
  *out = r;
  *label_x = sx0 - 1;
  return true;
}

uint32_t filmshelf_rect_at(uint16_t i) {
  if (i <= GAME_TAPES || i > g_nfilmoffers) return far_make(DGROUP_SEG, ds::dealer_shelf.at(i));
  return rec_shelf(i);
}

void filmoffers_prepare() {
  if (g_nfilmoffers <= GAME_TAPES || tapes_state != 0) return;
  static tape_pic game[GAME_TAPES];
  const uint32_t bank = dg_far(ds::room_slots.at(3));
  // All ten headers are checked before a pixel is read, as another picture's size would make the
  // copying below wrong.
  bool ok = bank != 0 && far_word(bank) >= GAME_TAPES;
  for (int p = 1; ok && p <= GAME_TAPES; ++p) {
    // An 8-byte header per picture follows the 2-byte count: picture 1 at offset 2, picture 2 at
    // 10. It holds the width in units of 8 pixels, the height, then offset and segment of the
    // pixels.
    const uint16_t hdr = uint16_t(8 * p - 6);
    ok = far_word(bank, hdr) == (ORIG_W[p - 1] + 7) / 8 && far_word(bank, uint16_t(hdr + 2)) == ORIG_H[p - 1];
  }
  if (!ok) return fail(NOT_ORIGINAL);
  for (int p = 1; p <= GAME_TAPES; ++p) {
    const uint16_t hdr = uint16_t(8 * p - 6);
    const uint32_t pix = far_make(far_word(bank, uint16_t(hdr + 6)), far_word(bank, uint16_t(hdr + 4)));
    const int stride = far_word(bank, hdr) * 8;
    tape_pic& t = game[p - 1];
    t = {};
    t.width = ORIG_W[p - 1], t.height = ORIG_H[p - 1];
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x) t.px[y][x] = far_byte(pix, uint16_t(y * stride + x));
  }
  int x0, x1, y0, y1;
  if (!label_box(game[0], &x0, &x1, &y0, &y1)) return fail(NOT_ORIGINAL);
  // next is the column left of the neighbour's label within its picture, and right is the
  // neighbour's screen x. The first made tape is set against the game's first tape at x 81.
  int next = x0 - 1, right = 81;
  for (int k = 1; k <= MADE; ++k) {
    made_tape& m = tapes[k - 1];
    int label_x = 0;
    if (!make_made(game, k, &m.pic, &label_x)) {
      char msg[48];
      std::snprintf(msg, sizeof msg, "--film-offers: tape %d not made\n", k);
      return fail(msg);
    }
    // The tape ends just short of the neighbour's label. With next 4, right 81 and width 18, x is
    // 67 and the last column 84. The shelf sinks to the left, so the bottom is 14 * 0.205 + 101,
    // rounded to 104.
    const int x = next + right - m.pic.width, bottom = int(std::rint((81 - x) * 0.205 + 101));
    m.used = 1, m.x = x, m.y = bottom - m.pic.height + 1;
    const uint32_t rect = rec_shelf(uint16_t(GAME_TAPES + k));
    // The rectangle is cut at x 4 and y 112, the same limits filmoffers_draw keeps to, so only
    // visible pixels can be hit.
    far_set_word(rect, 0, uint16_t(std::max(x, 4)));
    far_set_word(rect, 2, uint16_t(m.y));
    far_set_word(rect, 4, uint16_t(next + right - 1));
    far_set_word(rect, 6, uint16_t(std::min(bottom, 112)));
    next = label_x, right = x;
  }
  // Set after the last tape. If one fails earlier, the tapes already made stay unused because
  // made() is false.
  tapes_state = 1;
  dump_tapes();
}

bool filmoffers_tape(const uint8_t* const pics[10], int k, uint8_t* out, int* w, int* h) {
  if (k < 1 || k > MADE) return false;
  // Refilled at each call; being static, it must not be used by two calls at once.
  static tape_pic game[GAME_TAPES];
  for (int p = 0; p < GAME_TAPES; ++p) {
    game[p] = {};
    game[p].width = ORIG_W[p], game[p].height = ORIG_H[p];
    for (int y = 0; y < ORIG_H[p]; ++y) std::memcpy(game[p].px[y], pics[p] + y * ORIG_W[p], size_t(ORIG_W[p]));
  }
  tape_pic t;
  int label_x;
  if (!make_made(game, k, &t, &label_x)) return false;
  for (int y = 0; y < t.height; ++y) std::memcpy(out + y * t.width, t.px[y], size_t(t.width));
  *w = t.width, *h = t.height;
  return true;
}

void filmoffers_draw(uint32_t target, int ox, int oy) {
  if (!made()) return;
  // The header's low 13 bits give the width in units of 8 pixels; the top three are masked off.
  const int tw = (far_word(target) & 0x1FFF) * 8, th = far_word(target, 2);
  const uint16_t seg = far_word(target, 6), base = far_word(target, 4);
  for (uint16_t i = GAME_TAPES + 1; i <= g_nfilmoffers; ++i) {
    if (!present(i)) continue;
    const made_tape& m = tapes[i - GAME_TAPES - 1];
    const tape_pic& p = m.pic;
    const ki_entry* e = hr_ki_picture(TAPE_RES, uint16_t(90 + i), &p.px[0][0], p.width, p.height, SIDE);
    for (int r = 0; r < p.height; ++r)
      for (int c = 0; c < p.width; ++c) {
        const uint8_t v = p.px[r][c];
        const int sx = m.x + c, sy = m.y + r, tx = sx - ox, ty = sy - oy;
        // Colour 0 is transparent. The rest is clipped to the shelf first, then to the target
        // bitmap, which may cover only part of the screen.
        if (v == 0 || sy > 112 || sx <= 3 || tx < 0 || ty < 0 || tx >= tw || ty >= th) continue;
        const uint16_t off = uint16_t(base + ty * tw + tx);
        hr_ki_px(e, c, r, seg, off, v);
        host_write8(seg, off, v);
      }
  }
}

uint16_t filmoffer_at_cursor() {
  if (!made()) return 0;
  // Counts down because a later tape is drawn over its right neighbour where they overlap, so the
  // one on top has to be found first.
  for (uint16_t i = g_nfilmoffers; i > GAME_TAPES; --i) {
    if (!present(i)) continue;
    const uint32_t r = filmshelf_rect_at(i);
    if (mouse_in_rect(far_word(r), far_word(r, 2), far_word(r, 4), far_word(r, 6))) return i;
  }
  return 0;
}

uint16_t filmoffer_hotspot() {
  if (!made() || dg_word(ds::current_room) != ROOM_DEALER) return 0;
  const uint16_t mode = dg_word(ds::room_mode);
  if (mode != 1 && mode != 5) return 0;
  // The left edge is that of the leftmost tape in force: 15 offers use tapes[4]. made() ensures at
  // least one extra offer, so the index is never negative.
  const int left = std::max(int(tapes[std::min(g_nfilmoffers - GAME_TAPES, MADE) - 1].x), 4);
  return mouse_in_rect(left, 61, 80, 97) ? HOTSPOT_TAPES : 0;
}

void filmoffers_shelf_bg(uint16_t* x, uint16_t* width, uint16_t* height) {
  // Both strips end at the same column, 8 + 176 = 72 + 112 = 184; the larger one reaches further
  // left and down.
  const bool more = g_nfilmoffers > GAME_TAPES;
  *x = more ? 8 : 72, *width = more ? 176 : 112, *height = more ? 54 : 44;
}

void filmoffers_return_to_market(const uint8_t* rec) {
  const int16_t id = int16_t(rec[0] | rec[1] << 8);
  if (id == 0 || int8_t(rec[REC_FIELD(ds::dealer_offer_rec, days_left)]) < 0) return;
  // Ids below 1000 are films and those above are series: 1005 is series 5. 1000 itself, negative
  // ids and ids past the tables change nothing. Only bit 0x20 is set and the other flags stay.
  if (id > 0 && id < 1000 && id <= g_nfilms) {
    const uint32_t f = rec_film(uint16_t(id));
    far_set_word(f, ds::film_flags_word, uint16_t(far_word(f, ds::film_flags_word) | 0x20));
  } else if (id > 1000 && id - 1000 <= g_nseries) {
    const uint32_t s = rec_series(uint16_t(id - 1000));
    far_set_word(s, ds::series_flags_word, uint16_t(far_word(s, ds::series_flags_word) | 0x20));
  }
}
