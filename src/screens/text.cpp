// Text on the screens: the line breaker, the line drawer and the wrappers that fix some of its
// arguments, centre or right-align, or free the text afterwards; and the line count tooltips size
// their windows by. Glyphs are bank pictures put transparently, so colour lives in the font.
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "game/res.h"
#include "rtl/blit.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

// Draws strings as glyphs, line by line. The wrappers end in text_draw_full, which asks
// text_fit_chars how much fits, lets cut_line choose the break, copies the line to a heap buffer
// and has text_draw_2 put its glyphs. text_count_lines makes its cuts with the same cut_line, so
// its count suits a drawing only for equal width and flags. font_selector in the data segment
// decides the bank and the line height. A given y lies one line step above the first line.
constexpr uint16_t kNoLimit = 0xFFFF;

uint8_t peek(uint16_t seg, uint16_t off) { return host_read8(seg, off); }

// The offset wraps within the segment, and the count stops at 0xFFFF if no zero turns up.
uint16_t text_len(uint32_t p) {
  uint16_t n = 0;
  while (n != 0xFFFF && peek(seg_of(p), uint16_t(off_of(p) + n)) != 0) ++n;
  return n;
}

uint32_t screen() { return dg_far(ds::screen_bitmap); }

// Where a line of n fitting characters at seg:cur ends: count characters drawn, skip dropped
// behind them ('~' always, a space under flag bit 0). rest is the length of the text from cur.
struct line_cut {
  // The next line starts count + skip characters further on; both 0 means no progress.
  int16_t count, skip;
};
// A '~' wins even when the whole rest would fit. After that, a rest that fits is taken whole, and
// only then is a break searched backwards. "red car" with 5 fitting characters and flag 1 gives
// {3, 1}: "red" is drawn, the space dropped, and the next line starts at "car".
line_cut cut_line(uint16_t seg, uint16_t cur, int16_t n, int16_t rest, uint16_t flags) {
  for (int16_t i = 0; i < n; ++i) {
    loop_charge(6);
    if (peek(seg, uint16_t(cur + i)) == '~') return {i, 1};
  }
  if (n >= rest || n - 1 < 1) return {n, 0};
  // Position 0 is not tried, so a leading space cannot produce an empty line.
  for (int16_t p = int16_t(n - 1); p >= 1; --p) {
    loop_charge(14);
    const uint8_t c = peek(seg, uint16_t(cur + p));
    // Without bit 0 the loop still runs for its loop_charge calls but picks no break, and the line
    // is cut at n, even inside a word.
    if (!(flags & 1)) continue;
    if (c == ' ') return {p, 1};
    // The hyphen stays at the end of the line, so it is counted and nothing is skipped.
    if (c == '-') return {int16_t(p + 1), 0};
  }
  return {n, 0};
}

// For other selectors the step is 0, which puts the lines on top of each other at y.
int16_t line_step() {
  switch (dg_word(ds::font_selector)) {
    case 0: return 8;
    case 1: return 7;
    default: return 0;
  }
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

void free_text(uint32_t text) { mem_free(off_of(text), seg_of(text)); }

// Half the width is rounded down: x 100 and width 31 start at 85. The result can be negative,
// which text_draw_2 reads back as a signed column.
int16_t centred(uint16_t x, uint32_t text) { return int16_t(int16_t(x) - int16_t(text_width_px(text)) / 2); }

}  // namespace

// Flag bit 0 allows breaks at spaces and hyphens, bit 1 turns on the digit cells of text_draw_2.
// The text itself is only read and stays the caller's.
uint16_t text_draw_full(uint16_t x, uint16_t y, uint32_t text, uint16_t width, uint16_t flags, uint16_t bmp_off,
                        uint16_t bmp_seg, uint16_t limit) {
  native_prologue_a("text_draw_full", 31);
  const uint16_t seg = seg_of(text);
  uint16_t cur = off_of(text);
  const uint16_t end = uint16_t(cur + text_len(text));
  const uint16_t fit_width = width ? width : 80;
  uint16_t line_y = y;
  for (;;) {
    loop_charge(129);
    if (cur > end || text == 0) break;
    const int16_t n = int16_t(text_fit_chars(far_make(seg, cur), fit_width));
    // The copy lets a line be terminated without touching the source. The extra zeroed byte ends
    // it even when no character is cut off.
    const uint32_t buf = mem_calloc(uint16_t(n + 1), 1);
    for (int16_t i = 0; i < n; ++i)
      host_write8(seg_of(buf), uint16_t(off_of(buf) + i), peek(seg, uint16_t(cur + i)));
    const line_cut c = cut_line(seg, cur, n, int16_t(end - cur), flags);
    host_write8(seg_of(buf), uint16_t(off_of(buf) + c.count), 0);
    // The step comes before the drawing, which is why callers pass y 8 less than the row they want
    // in font 0.
    line_y = uint16_t(line_y + line_step());
    text_draw_2(x, line_y, buf, far_make(bmp_seg, bmp_off), uint16_t((flags >> 1) & 1));
    free_text(buf);
    // Tested before the skip, so a '~' at the very end still leads to one more, empty line.
    if (peek(seg, uint16_t(cur + c.count)) == 0) break;
    // The limit also ends the loop when no character fits and cur cannot advance.
    if (--limit == 0) break;  // a limit of 0 wraps round: 65,536 lines
    cur = uint16_t(cur + c.count + c.skip);
  }
  return R.AX;
}

void text_draw_2(uint16_t x, uint16_t y, uint32_t line, uint32_t bmp, uint16_t mode) {
  native_prologue_a("text_draw_2", 28);
  const uint32_t bank = dg_far(dg_word(ds::font_selector) == 0 ? ds::font0_bank.off : ds::font1_bank.off);
  // The position is a byte column and a pixel shift: x 20 is column 2, shift 4. The signed shift
  // keeps this right left of the edge: -4 is column -1, shift 4.
  int16_t col = int16_t(int16_t(x) >> 3), shift = int16_t(x & 7);
  for (uint16_t k = 0;; ++k) {
    uint8_t c = peek(seg_of(line), uint16_t(off_of(line) + k));
    if (c == 0) break;
    loop_charge(82);
    if (c == ' ') {
      // A space only widens the shift; the carry into the next column waits until a glyph has been
      // put.
      shift = int16_t(shift + 3);
      continue;
    }
    uint8_t g = dg_byte(uint16_t(ds::font_glyph_index + c));
    // Index 0 marks a character without a glyph. c is replaced as well, so that the width below is
    // the full stop's.
    if (g == 0) {
      c = '.';
      g = dg_byte(uint16_t(ds::font_glyph_index + c));
    }
    const int16_t w = dg_byte(uint16_t(ds::font_glyph_width + c));
    const bool digit = is_digit(c);
    if (mode == 1 && digit && w <= 4) {
      // A narrow digit sits right-aligned in a 5-pixel cell.
      if (shift + 5 - w >= 9) {
        ++col;
        shift = int16_t(shift - w - 3);
      } else {
        shift = int16_t(shift + 5 - w);
      }
    }
    // Glyph headers are 8 bytes each and start at byte 2 of the bank: glyph 1 at 2, glyph 2 at 10.
    const uint16_t hdr = uint16_t(off_of(bank) + 8 * g - 6);
    const uint16_t rec[] = {hdr, seg_of(bank), uint16_t(shift), off_of(bmp), seg_of(bmp), uint16_t(col), y};
    scr::run_record(rtl_glyph_put, rec);
    // Outside digit mode one empty pixel follows each glyph. In it, a digit 5 or more wide
    // advances exactly 5.
    shift = int16_t(shift + ((mode != 0 && digit && w >= 5) ? 5 : w + 1));
    if (shift >= 9) {
      ++col;
      shift = int16_t(shift - 8);
    }
  }
}

// An empty text counts as 0 lines. Width 0 is not replaced by 80 here, as it is in text_draw_full.
uint16_t text_count_lines(uint32_t text, uint16_t width, uint16_t flags) {
  native_prologue_a("text_count_lines", 25);
  const int16_t len = int16_t(text_len(text));
  if (len == 0) return 0;
  const uint16_t seg = seg_of(text);
  uint16_t cur = off_of(text), lines = 0;
  int16_t used = 0;
  for (;;) {
    loop_charge(68);
    const int16_t n = int16_t(text_fit_chars(far_make(seg, cur), width));
    const line_cut c = cut_line(seg, cur, n, int16_t(len - used), flags);
    ++lines;
    if (peek(seg, uint16_t(cur + c.count)) == 0) break;
    used = int16_t(used + c.count + c.skip);
    // A '~' at the very end adds no line to the count.
    if (used >= len) break;
    // A width below one cell fits nothing; the game would count for ever.
    if (c.count + c.skip == 0) break;
    // cur and used move by the same amount, which keeps len - used equal to the text left at cur.
    cur = uint16_t(cur + c.count + c.skip);
  }
  return lines;
}

// ---- the wrappers ----

uint16_t text_draw(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg) {
  native_prologue_a("text_draw", 18);
  const uint32_t s = screen();
  return text_draw_full(x, y, far_make(t_seg, t_off), 0, 0, off_of(s), seg_of(s), kNoLimit);
}

void text_draw_to(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg, uint16_t b_off, uint16_t b_seg) {
  native_prologue_a("text_draw_to", 18);
  text_draw_full(x, y, far_make(t_seg, t_off), 0, 0, b_off, b_seg, kNoLimit);
}

uint16_t text_draw_wrap(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg, uint16_t width, uint16_t flags) {
  native_prologue_a("text_draw_wrap", 16);
  const uint32_t s = screen();
  return text_draw_full(x, y, far_make(t_seg, t_off), width, flags, off_of(s), seg_of(s), kNoLimit);
}

// Takes over the text: it must be a heap string, and the caller must not use or free it
// afterwards.
uint16_t text_draw_free(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg) {
  native_prologue_a("text_draw_free", 22);
  const uint32_t s = screen();
  text_draw_full(x, y, far_make(t_seg, t_off), 0, 0, off_of(s), seg_of(s), kNoLimit);
  return mem_free(t_off, t_seg);
}

void text_draw_to_free(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg, uint16_t b_off, uint16_t b_seg) {
  native_prologue_a("text_draw_to_free", 22);
  text_draw_full(x, y, far_make(t_seg, t_off), 0, 0, b_off, b_seg, kNoLimit);
  mem_free(t_off, t_seg);
}

uint16_t text_draw_wrap_free(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg, uint16_t width,
                             uint16_t flags) {
  native_prologue_a("text_draw_wrap_free", 20);
  const uint32_t s = screen();
  text_draw_full(x, y, far_make(t_seg, t_off), width, flags, off_of(s), seg_of(s), kNoLimit);
  return mem_free(t_off, t_seg);
}

// Serves wrapped texts in a bitmap other than the screen, such as the status window's; the string
// is gone on return.
void text_draw_ex_free(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg, uint16_t width, uint16_t flags,
                       uint16_t b_off, uint16_t b_seg) {
  native_prologue_a("text_draw_ex_free", 20);
  text_draw_full(x, y, far_make(t_seg, t_off), width, flags, b_off, b_seg, kNoLimit);
  mem_free(t_off, t_seg);
}

void text_draw_full_free(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg, uint16_t width, uint16_t flags,
                         uint16_t b_off, uint16_t b_seg, uint16_t limit) {
  native_prologue_a("text_draw_full_free", 19);
  text_draw_full(x, y, far_make(t_seg, t_off), width, flags, b_off, b_seg, limit);
  mem_free(t_off, t_seg);
}

// x is the right edge: 100 with a text 31 wide starts at 69. The start is worked out once, so
// further lines begin there too.
void text_draw_right_free(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg, uint16_t b_off, uint16_t b_seg) {
  native_prologue_a("text_draw_right_free", 28);
  const uint32_t t = far_make(t_seg, t_off);
  text_draw_full(uint16_t(x - text_width_px(t)), y, t, 0, 0, b_off, b_seg, kNoLimit);
  mem_free(t_off, t_seg);
}

// Leaves the text to the caller, who frees it after the call where needed, as ui_gift_catalog
// does.
uint16_t text_draw_center(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg) {
  native_prologue_a("text_draw_center", 27);
  const uint32_t t = far_make(t_seg, t_off), s = screen();
  return text_draw_full(uint16_t(centred(x, t)), y, t, 0, 0, off_of(s), seg_of(s), kNoLimit);
}

void text_draw_center_to(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg, uint16_t b_off, uint16_t b_seg) {
  native_prologue_a("text_draw_center_to", 27);
  const uint32_t t = far_make(t_seg, t_off);
  text_draw_full(uint16_t(centred(x, t)), y, t, 0, 0, b_off, b_seg, kNoLimit);
}

void text_draw_center_free(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg, uint16_t b_off,
                           uint16_t b_seg) {
  native_prologue_a("text_draw_center_free", 31);
  const uint32_t t = far_make(t_seg, t_off);
  text_draw_full(uint16_t(centred(x, t)), y, t, 0, 0, b_off, b_seg, kNoLimit);
  mem_free(t_off, t_seg);
}

// The centre comes from the width of the whole text, not of each line, so wrapped lines share one
// left edge.
void text_draw_center_ex(uint16_t x, uint16_t y, uint16_t t_off, uint16_t t_seg, uint16_t width, uint16_t flags,
                         uint16_t b_off, uint16_t b_seg, uint16_t limit) {
  native_prologue_a("text_draw_center_ex", 24);
  const uint32_t t = far_make(t_seg, t_off);
  text_draw_full(uint16_t(centred(x, t)), y, t, width, flags, b_off, b_seg, limit);
}
