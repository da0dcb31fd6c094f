// Quantities the low-resolution picture shows in whole pixels, redrawn into the cells in quarter
// pixels: the Vizar meter, the tops of the statistics chart's bars and the edges of the
// transmitters' coverage on the map. Only cells that still match their byte are rewritten.
#include <algorithm>
#include <cstdint>

#include "core/host_mem.h"
#include "core/ds_map.h"
#include "host/hr/hr.h"
#include "host/pixels.h"

namespace {

// One unit is eight pixels, so a row takes 8 * units bytes. Offsets wrap at 16 bits, within the
// segment.
struct bitmap {
  unsigned units = 0, height = 0;
  uint16_t seg = 0, off = 0;
  unsigned stride() const { return 8 * units; }
  uint16_t at(unsigned x, unsigned y) const { return uint16_t(off + y * stride() + x); }
};

bitmap read_bitmap(uint32_t far) {
  const rtl_bitmap h = rtl_bitmap_at(seg_of(far), off_of(far));
  return {h.units, h.height, h.seg, h.off};
}

// Entry k of a bank, counted from 1 as the game counts them.
bitmap bank_entry(uint32_t bank, unsigned k) {
  // Entries are 8 bytes apart and the first is at offset 2, so entry 12 is at 8 * 12 - 6 = 90.
  return read_bitmap(far_plus(bank, uint16_t(8 * k - 6)));
}

uint8_t pixel(const bitmap& b, unsigned x, unsigned y) { return host_read8(b.seg, b.at(x, y)); }

// The cell of a bitmap pixel, or null when it no longer matches its byte.
hr_cell* live_cell(const bitmap& b, unsigned x, unsigned y) {
  hr_cell& c = hr_cells[lin_addr(b.seg, b.at(x, y))];
  return c.low == *host_addr(b.seg, b.at(x, y)) ? &c : nullptr;
}

bool special_off() { return !hr_on || all_nearest; }

// Filled by hr_txmap_begin and read by hr_txmap_column, so the first has to run before the columns
// of a map are drawn. Slots 1 and 2 set the flags instead, which leaves at most 30 circles.
float tx_cx[32], tx_cy[32];
int tx_n = 0;
bool tx_west = false, tx_east = false;

}  // namespace

void hr_vizar_meter(uint32_t meter, int16_t points, uint32_t panel_bank) {
  if (special_off()) return;
  const bitmap m = read_bitmap(meter), lit_pic = bank_entry(panel_bank, 12), unlit_pic = bank_entry(panel_bank, 13);
  // The bar is 46 pixels or 184 quarters long. 51 points give 51 * 46 / 25 = 93: pixels 0 to 22
  // are fully lit, and pixel 23 in its first quarter.
  const int lit = points < 1 ? 0 : points > 99 ? 184 : points * 46 / 25;
  for (unsigned row = 0; row < 2; ++row) {
    const uint8_t on = pixel(lit_pic, 0, row), off = pixel(unlit_pic, 0, row);
    for (int k = 0; k < 46; ++k) {
      hr_cell* c = live_cell(m, unsigned(1 + k), row);
      if (!c) continue;
      for (int s = 0; s < 16; ++s) c->base[s] = 4 * k + (s & 3) < lit ? on : off;
      c->base_mask = 0xFFFF;
      // A valid overlay would be shown in place of the base and hide the new quarters.
      c->over_valid = 0;
    }
  }
}

// value * 60 / (scale * 1000) is the height in quarter pixels; taking off four per whole pixel
// leaves the part not drawn yet. Value 1000, scale 8 and whole 1 give 7 - 4 = 3. The clamp catches
// a whole height that does not fit the value.
int hr_chart_frac(int32_t value, int16_t scale, int16_t whole) {
  if (scale == 0) return 0;
  // Signed 32-bit arithmetic as the game's, wrapping rather than undefined.
  const int32_t num = int32_t(uint32_t(value) * 60u);
  const int32_t den = int32_t(uint32_t(int32_t(scale)) * 1000u);
  const int32_t q = int32_t(uint32_t(num / den) - 4u * uint32_t(int32_t(whole)));
  return std::clamp(q, int32_t(0), int32_t(3));
}

void hr_chart_bar(int x, int top, int quarters, uint32_t tile) {
  if (special_off() || top < 1 || top > 90 || quarters < 1 || quarters > 3) return;
  const bitmap scr = read_bitmap(dg_far(ds::screen_bitmap)), t = read_bitmap(tile);
  const int end = std::min(x + 8 * int(t.units), 8 * int(scr.units));
  // Runs from the row above the bar down to row 90. With top at least 1 that is at most 91 rows,
  // within the arrays of 92.
  const int first_row = top - 1, rows = 90 - first_row + 1, len = 4 * rows;
  hr_cell* cells[92];
  for (int col = std::max(x, 0); col < end; ++col) {
    if (!pixel(t, unsigned(col - x), 0)) continue;
    bool live = true;
    // The whole column must match its bytes, since the shift carries parts from each cell into the
    // one above.
    for (int r = 0; r < rows && live; ++r) live = (cells[r] = live_cell(scr, unsigned(col), unsigned(first_row + r)));
    if (!live) continue;
    for (int sc = 0; sc < 4; ++sc) {
      uint8_t strip[92 * 4];
      for (int s = 0; s < len; ++s) strip[s] = cells[s / 4]->base[4 * (s % 4) + sc];
      // Moves the column up by the given quarters, starting in the lowest parts of the row above
      // the bar. With 2 quarters, part rows 2 and 3 take rows 4 and 5, the bar's first two. At the
      // bottom the last row is repeated.
      for (int s = 4 - quarters; s < len; ++s) {
        hr_cell& c = *cells[s / 4];
        const int bit = 4 * (s % 4) + sc;
        c.base[bit] = strip[std::min(s + quarters, len - 1)];
        c.base_mask = uint16_t(c.base_mask | 1u << bit);
      }
    }
    for (int r = 0; r < rows; ++r) cells[r]->over_valid = 0;
  }
}

void hr_txmap_begin(int player) {
  tx_n = 0;
  tx_west = tx_east = false;
  if (special_off()) return;
  for (int s = 1; s <= 32; ++s) {
    // Slots are 14 bytes apart and players 462, which is 33 slots; the loop counts from 1.
    const uint16_t slot = uint16_t(ds::transmitter_slot + 462 * player + 14 * s);
    const bool used = dg_word(uint16_t(slot + 4)) || dg_word(uint16_t(slot + 6));
    if (!used || dg_word(uint16_t(slot + 12)) == 2) continue;
    // The first two slots stand for a whole side of the map, columns up to 83 and those beyond.
    // Such a side has no coverage edge, so hr_txmap_column leaves it alone.
    if (s == 1) {
      tx_west = true;
    } else if (s == 2) {
      tx_east = true;
    } else {
      // The 8 added here moves the stored position to the centre of a circle of radius 8, tested
      // below as 64, its square.
      tx_cx[tx_n] = float(dg_word(uint16_t(slot + 8)) + 8);
      tx_cy[tx_n] = float(dg_word(uint16_t(slot + 10)) + 8);
      ++tx_n;
    }
  }
}

void hr_txmap_column(int a) {
  if (special_off() || (a <= 83 && tx_west) || (a > 83 && tx_east)) return;
  const uint32_t atlas = dg_far(ds::map_atlas), map = dg_far(ds::population_map);
  const bitmap scr = read_bitmap(dg_far(ds::screen_bitmap));
  const uint8_t uncovered = pixel(bank_entry(atlas, 15), 0, 0);
  for (int i = 0; i < 109; ++i) {
    // Each map row has 42 bytes with two bits per column, eight columns to a word. Column 19 is in
    // the word at byte 4, bits 6 and 7.
    const uint16_t word = host_read16(uint16_t(map >> 16), uint16_t(uint16_t(map) + 42 * i + 2 * (a / 8)));
    const unsigned cls = word >> (2 * (a % 8)) & 3;
    const uint16_t g = dg_word(uint16_t(ds::population_per_class + 2 * cls));
    if (g == 0) continue;
    const uint8_t covered = pixel(bank_entry(atlas, g == 1 ? 16 : g == 10 ? 17 : 18), 0, 0);
    uint16_t cov = 0;
    for (int j = 0; j < 16; ++j) {
      // Tests the centre of each sixteenth: j = 6 is part column 2, part row 1, so 0.625 right and
      // 0.375 down.
      const float px = float(a) + (float(j & 3) + 0.5f) / 4, py = float(i) + (float(j / 4) + 0.5f) / 4;
      for (int t = 0; t < tx_n; ++t) {
        const float dx = px - tx_cx[t], dy = py - tx_cy[t];
        if (dx * dx + dy * dy <= 64.0f) {
          cov = uint16_t(cov | 1u << j);
          break;
        }
      }
    }
    // Cells wholly inside or outside have no edge to refine and stay as they are.
    if (cov == 0 || cov == 0xFFFF) continue;
    hr_cell* c = live_cell(scr, unsigned(48 + a), unsigned(4 + i));
    if (!c) continue;
    for (int j = 0; j < 16; ++j) c->base[j] = cov >> j & 1 ? covered : uncovered;
    c->base_mask = 0xFFFF;
    c->over_valid = 0;
  }
}
