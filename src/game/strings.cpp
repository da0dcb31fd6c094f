// The game's string module: numbers in texts, text measuring, raw memory and the text-template
// formatter, with the clock charges of the game's own routines.
#include "game/strings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "host/hr/hr.h"
#include "game/natives.h"

namespace {

// Expands "#" templates into a new block and supplies the number, measuring and copy routines
// around that. str_format_args walks the template while fmt_args moves through the arguments and
// fmt_out through the block; it parses pad, flag and width, then hands numbers to fmt_put_int or
// fmt_put_long, texts to put_text and bars to put_bar. The number writers take the width by
// address and may change it, and the formatter advances by what comes back. Far pointers are
// packed as segment in the high word and offset in the low word. The loop_charge calls belong to
// the behaviour: str_to_long and str_is_prefix yield no result beyond them.
uint16_t strlen_far(uint32_t p) { return rtl_strlen_w(off_of(p), seg_of(p)); }
void strncpy_far(uint32_t dst, uint32_t src, uint16_t n) {
  rtl_strncpy_w(off_of(dst), seg_of(dst), off_of(src), seg_of(src), n);
}
void strcpy_far(uint32_t dst, uint32_t src) { rtl_strcpy_w(off_of(dst), seg_of(dst), off_of(src), seg_of(src)); }
void free_far(uint32_t p) { mem_free(off_of(p), seg_of(p)); }
inline uint32_t ds_ptr(uint16_t off) { return uint32_t(DGROUP_SEG) << 16 | off; }

// Space has a fixed width of 3 and no table lookup. Other characters count as at least 1 pixel, so
// a zero table entry still takes up room.
uint8_t glyph_width(uint8_t c) {
  if (c == 0x20) return 3;
  uint8_t w = dg_byte(uint16_t(ds::font_glyph_width + c));
  return w < 1 ? 1 : w;
}

// The shared tail of fmt_put_int and fmt_put_long once the digits are in blk.
void put_digits(uint32_t out, uint32_t blk, uint16_t w, uint8_t* width, uint32_t pad) {
  uint16_t len = strlen_far(blk);
  len = strlen_far(blk);
  // A short number is padded in front and leaves width alone: 42 in width 5 gets three pads and
  // the caller still advances by 5. Otherwise width is overwritten with the digit count, so 1234
  // in width 2 reports 4.
  if (len < w) {
    for (int16_t i = int16_t(len + 1); i <= int16_t(w); ++i) {
      loop_charge(13);
      strncpy_far(out, pad, 1);
      out = far_plus(out, 1);
    }
  } else {
    width[0] = uint8_t(len);
    width[1] = uint8_t(len >> 8);
  }
  len = strlen_far(blk);
  strncpy_far(out, blk, len);
  free_far(blk);
}

}  // namespace

// Counts leading digits: "12d" gives 2, "s" gives 0, ten digits give 10 and eleven or more give
// 0xFFFF. Callers accept 1 to 10, so both other results mean that no number is there. Characters
// are compared signed, so bytes from 0x80 up end the number like those below '0'.
uint16_t str_digit_count(uint32_t p) {
  native_prologue_a("str_digit_count", 14);
  int8_t c = int8_t(far_byte(p));
  if (c < '0') return 0;
  uint16_t n = 0;
  while (n < 11 && c <= '9') {
    loop_charge(11);
    ++n;
    c = int8_t(far_byte(p, n));
    if (c < '0') break;
  }
  return n < 11 ? n : 0xFFFF;
}

// value and width are little-endian words that may both change: a negative value is stored back
// negated. The sign goes before the padding and uses one place of the field, so -42 in width 5
// becomes the sign, two pads and 42.
void fmt_put_int(uint32_t out, uint8_t* value, uint8_t* width, uint32_t pad) {
  native_prologue_a("fmt_put_int", 87);
  uint32_t blk = mem_calloc(6, 1);
  uint16_t w = uint16_t(width[0] | width[1] << 8);
  int16_t v = int16_t(value[0] | value[1] << 8);
  if (v < 0) {
    strncpy_far(out, ds_ptr(ds::fmt_sign_int), 1);
    v = int16_t(-uint16_t(v));
    value[0] = uint8_t(v);
    value[1] = uint8_t(uint16_t(v) >> 8);
    out = far_plus(out, 1);
    --w;
  }
  rtl_itoa_w(uint16_t(v), off_of(blk), seg_of(blk), 10);
  put_digits(out, blk, w, width, pad);
}

void fmt_put_long(uint32_t out, uint8_t* value, uint8_t* width, uint32_t pad) {
  native_prologue_a("fmt_put_long", 95);
  // Twelve bytes hold the longest decimal text of a 32-bit value: a minus, ten digits and the
  // ending zero.
  uint32_t blk = mem_calloc(12, 1);
  uint16_t w = uint16_t(width[0] | width[1] << 8);
  uint32_t v;
  std::memcpy(&v, value, 4);  // little-endian host, as the emulated value
  if (int32_t(v) < 0) {
    strncpy_far(out, ds_ptr(ds::fmt_sign_long), 1);
    v = uint32_t(-v);
    std::memcpy(value, &v, 4);
    out = far_plus(out, 1);
    --w;
  }
  rtl_ltoa_w(v, off_of(blk), seg_of(blk), 10);
  put_digits(out, blk, w, width, pad);
}

// Produces no number: it walks the leading digits and charges 28 for each, so "120 " costs 84.
void str_to_long(uint32_t p) {
  native_prologue_a("str_to_long", 13);
  for (uint16_t k = 0;; ++k) {
    uint8_t c = far_byte(p, k);
    if (c < '0' || c > '9') break;
    loop_charge(28);
  }
}

// Puts the first n characters of src and then third into dst; a third that is exactly "0" is not
// appended. dst is written only at the end, from the block, so src and third may point into it.
void str_patch(uint16_t dst_off, uint16_t dst_seg, uint16_t src_off, uint16_t src_seg, uint16_t n, uint32_t third) {
  native_prologue_a("str_patch", 83);
  const uint32_t dst = uint32_t(dst_seg) << 16 | dst_off, src = uint32_t(src_seg) << 16 | src_off;
  uint16_t len3 = strlen_far(third);
  uint32_t blk = mem_calloc(uint16_t(n + len3 + 1), 1);
  strcpy_far(blk, dst);
  strncpy_far(blk, src, n);
  if (far_byte(third) == '0' && strlen_far(third) == 1) {
    strcpy_far(far_plus(blk, n), ds_ptr(ds::text_empty));
  } else {
    strncpy_far(far_plus(blk, n), third, strlen_far(third));
  }
  strcpy_far(dst, blk);
  free_far(blk);
}

void mem_zero(uint32_t p, uint16_t n) {
  native_prologue_a("mem_zero", 5);
  for (uint16_t i = 0; i < n; ++i) {
    loop_charge(7);
    far_set_byte(p, i, 0);
  }
  loop_charge(7);
}

uint16_t far_memcpy(uint8_t* dst, uint8_t* src, uint16_t n) {
  native_prologue_a("far_memcpy", 5);
  // A length read from game data never runs the copy out of the buffer that holds either side.
  size_t room = host_room(dst);
  if (size_t r = host_room(src); r < room) room = r;
  if (n) hr_memcpy(dst, src, n < room ? n : room);
  // The charge follows the requested length, not the bounded one: n + 1 passes, even for n = 0.
  // The 32-bit counter lets i <= n end when n is 0xFFFF.
  for (uint32_t i = 0; i <= n; ++i) {
    loop_charge(10);
    if (i < n && i < room) dst[i] = src[i];
  }
  return 0;
}

uint16_t far_strlen(uint32_t p) {
  native_prologue_a("far_strlen", 10);
  uint16_t n = 0;
  for (;;) {
    loop_charge(5);
    if (far_byte(p, n) == 0) return n;
    ++n;
  }
}

// chr is a far pointer to the fill character, not the character itself. n is taken as signed, so
// 0x8000 and above fill nothing.
void mem_fill_char(uint32_t dst, uint32_t chr, uint16_t n) {
  native_prologue_a("mem_fill_char", 8);
  for (int16_t i = 0; i < int16_t(n); ++i) {
    loop_charge(9);
    far_set_byte(dst, uint16_t(i), far_byte(chr));
  }
}

// Counts characters until their widths, plus one pixel of spacing each, reach cols * 8 pixels. The
// character that reaches the limit is included: two spaces (4 + 4 pixels) fill one column. A text
// that ends sooner returns its full length.
uint16_t text_fit_chars(uint32_t p, uint16_t cols) {
  native_prologue_a("text_fit_chars", 13);
  if (int16_t(cols) < 1) return 0;
  int16_t sum = 0;
  uint16_t n = 0;
  for (uint8_t c; (c = far_byte(p, n)) != 0;) {
    loop_charge(39);
    sum = int16_t(sum + glyph_width(c) + 1);
    ++n;
    if ((sum >> 3) >= int16_t(cols)) break;
  }
  return n;
}

uint16_t text_width_px(uint32_t p) {
  native_prologue_a("text_width_px", 11);
  uint16_t sum = 0;
  for (uint16_t k = 0;; ++k) {
    uint8_t c = far_byte(p, k);
    if (!c) break;
    loop_charge(29);
    sum = uint16_t(sum + glyph_width(c) + 1);
  }
  return sum;
}

void str_is_prefix(uint32_t a, uint32_t b) {
  native_prologue_a("str_is_prefix", 12);
  // The game stops only at the first difference; texts equal all round their segments would
  // never end, so one full turn is the bound.
  for (uint32_t k = 0; k < 0x10000 && far_byte(a, k) == far_byte(b, k); ++k) loop_charge(7);
}

// ---- the formatter ----

namespace {

// The cursor counts bytes, so arguments are packed without alignment. After a "z" the next
// argument starts in the middle of a word: from words 0x1234, 0x5678, "z" takes 0x34 and a
// following "d" takes 0x7812.
struct fmt_args {
  const fmt_source* src;
  uint16_t cursor = 0;
  // The caller's words read as bytes (none past their end), or the arguments in emulated memory.
  uint8_t byte(uint16_t k) const {
    if (src->words) return k < 2u * src->count ? uint8_t(src->words[k / 2] >> (k % 2 * 8)) : 0;
    return far_byte(far_make(src->seg, src->off), k);
  }
  uint16_t word(uint16_t k) const {
    if (!src->words) return far_word(far_make(src->seg, src->off), k);
    return uint16_t(byte(k) | byte(uint16_t(k + 1)) << 8);
  }
  uint8_t take8() { return byte(cursor++); }
  uint16_t take16() {
    uint16_t v = word(cursor);
    cursor = uint16_t(cursor + 2);
    return v;
  }
  uint32_t take32() {
    uint32_t v = word(cursor) | uint32_t(word(uint16_t(cursor + 2))) << 16;
    cursor = uint16_t(cursor + 4);
    return v;
  }
};

// The output block is 1000 bytes and never grown: every write is kept inside it (templates from
// packs can ask for wider fields than the block holds).
struct fmt_out {
  uint32_t block, at;
  uint16_t used() const { return uint16_t(off_of(at) - off_of(block)); }
  uint16_t room() const { return used() < FMT_BLOCK_SIZE ? uint16_t(FMT_BLOCK_SIZE - used()) : 0; }
  // The position moves on even when the character is dropped. Once the block is full, room()
  // therefore gives 0 for later pieces instead of letting them overwrite the last bytes.
  void put(uint8_t c) {
    if (room()) far_set_byte(at, 0, c);
    advance(1);
  }
  void advance(uint16_t n) { at = far_plus(at, n); }
};

// Longest number text fmt_put_int/fmt_put_long writes besides its padding: sign, "-" of the most
// negative value and ten digits.
constexpr uint16_t kNumberText = 12;

// The flag decides about padding. Without it a text shorter than w is copied as it is; with it the
// text is padded on the right up to w. A text longer than w is cut to w either way, and w = 0
// means the whole text, or nothing when flagged.
void put_text(fmt_out& out, uint32_t text, uint16_t w, bool flag, uint32_t pad) {
  if (text == 0) {
    if (!flag) return;
    for (uint16_t i = 0; i < w; ++i) out.put(far_byte(pad));
    return;
  }
  // Widths above 1000 come from "*cols": 1012 stands for 12 columns and becomes the number of
  // characters that fill them.
  if (int16_t(w) > 1000) w = text_fit_chars(text, uint16_t(w - 1000));
  auto copy = [&](uint16_t n) {
    strncpy_far(out.at, text, n < out.room() ? n : out.room());
    out.advance(n);
  };
  if (w == 0) {
    uint16_t len = strlen_far(text);
    if (flag) {
      strncpy_far(out.at, text, 0);
      return;
    }
    uint16_t room = out.room();
    strncpy_far(out.at, text, len < room ? len : room);
    out.advance(strlen_far(text));
    return;
  }
  uint16_t len = strlen_far(text);
  if (w >= len && !flag) {
    len = strlen_far(text);
    copy(len);
    strlen_far(text);
    return;
  }
  if (w <= len) {
    strlen_far(text);
    copy(w);
    return;
  }
  strlen_far(text);
  len = strlen_far(text);
  uint16_t room = out.room();
  strncpy_far(out.at, text, len < room ? len : room);
  strlen_far(text);
  strlen_far(text);
  uint16_t fill = uint16_t(w - len);
  // Padding is limited by what the text leaves of the block: w = 8 and "abc" need 5 pads, but with
  // 5 bytes of room only 2 are written.
  uint16_t after = room > len ? uint16_t(room - len) : 0;
  mem_fill_char(far_plus(out.at, len), pad, fill < after ? fill : after);
  out.advance(w);
}

// Writes w + 1 glyphs for w >= 2: an end piece, w - 1 cells and an end piece. The first n cells
// are filled; an empty cell uses the next higher code. With w = 8 and n = 3 the cells are 2 4 2 7
// 3 5 3: quarter ticks at 2 and 6, the half tick at 4.
void put_bar(fmt_out& out, uint16_t n, uint16_t w) {
  out.put(1);
  if (int16_t(w) >= 2) {
    uint16_t q = w / 4, h = w / 2;
    for (uint16_t j = 1; j < w; ++j) {
      loop_charge(52);
      bool filled = n != 0;
      if (filled) --n;
      // A width of 2 or 3 has no quarter ticks: the game would divide by zero here.
      uint8_t code = q == 0 || j % q != 0 ? 2 : j % h != 0 ? 4 : 6;
      out.put(uint8_t(code + !filled));
    }
  }
  out.put(1);
}

}  // namespace

uint32_t str_format_args(uint32_t tpl, const fmt_source* src) {
  native_prologue_a("str_format_args", 59);
  fmt_args args{src};
  const uint32_t block = mem_calloc(FMT_BLOCK_SIZE, 1);
  fmt_out out{block, block};
  const uint16_t end = uint16_t(off_of(tpl) + strlen_far(tpl));
  // The position counts on past 0xFFFF so that a template ending at its segment's end stops.
  uint32_t pos = tpl, walked = off_of(tpl);
  auto step = [&](uint16_t n) {
    pos = far_plus(pos, n);
    walked += n;
  };
  while (walked <= end) {
    loop_charge(373);
    uint16_t width = 0;
    // The pad block is new and zeroed in each pass, so no pad character carries over from the
    // previous escape. Both the literal path and the escape path must free it.
    const uint32_t pad = mem_calloc(2, 1);
    uint8_t c = far_byte(pos);
    if (c != '#') {
      out.put(c);
      step(1);
      free_far(pad);
      continue;
    }
    step(1);
    bool flag = false;
    c = far_byte(pos);
    if (c == '+') {
      far_set_byte(pad, 0, far_byte(pos, 1));
      flag = true;
      step(2);
    } else if (c == '0') {
      far_set_byte(pad, 0, '0');
      step(1);
    } else if (c == '_') {
      far_set_byte(pad, 0, '{');
      flag = true;
      step(1);
    }
    uint16_t digits = str_digit_count(pos);
    if (digits >= 1 && digits <= 10) {
      width = rtl_atoi_w(off_of(pos), seg_of(pos));
      step(digits);
    } else if (far_byte(pos) == '*') {
      step(1);
      digits = str_digit_count(pos);
      uint16_t cols = 0;
      if (digits >= 1 && digits <= 10) {
        cols = rtl_atoi_w(off_of(pos), seg_of(pos));
        step(digits);
      }
      // The added 1000 marks a width in columns for put_text.
      width = uint16_t(cols + 1000);
    }
    c = far_byte(pos);
    int letter = 0;  // index in "dflsvz", 6 for none
    if (c != 'd') {
      static const char kLetters[] = "flsvz";
      letter = 6;
      for (int i = 0; i < 5; ++i) {
        loop_charge(5);
        if (c == uint8_t(kLetters[i])) {
          letter = i + 1;
          break;
        }
      }
      if (letter == 6) loop_charge(5);
    }
    // An unknown letter is not skipped, so "#q" writes the four marker bytes and the next pass
    // copies the q.
    if (letter != 6) step(1);
    switch (letter) {
      case 0:    // d
      case 5: {  // z
        uint16_t v = letter == 0 ? args.take16() : uint16_t(int16_t(int8_t(args.take8())));
        uint8_t val[2] = {uint8_t(v), uint8_t(v >> 8)};
        // Keeps 12 bytes free for the number itself: with 100 bytes of room a width of 200 becomes
        // 88. With less than 12 bytes left the number is not written.
        if (width > out.room() - kNumberText) width = out.room() > kNumberText ? uint16_t(out.room() - kNumberText) : 0;
        uint8_t wid[2] = {uint8_t(width), uint8_t(width >> 8)};
        if (out.room() >= kNumberText) fmt_put_int(out.at, val, wid, pad);
        out.advance(uint16_t(wid[0] | wid[1] << 8));
        break;
      }
      case 2: {  // l
        uint32_t v = args.take32();
        uint8_t val[4];
        std::memcpy(val, &v, 4);
        if (width > out.room() - kNumberText) width = out.room() > kNumberText ? uint16_t(out.room() - kNumberText) : 0;
        uint8_t wid[2] = {uint8_t(width), uint8_t(width >> 8)};
        if (out.room() >= kNumberText) fmt_put_long(out.at, val, wid, pad);
        out.advance(uint16_t(wid[0] | wid[1] << 8));
        break;
      }
      case 3:  // s
        put_text(out, args.take32(), width, flag, pad);
        break;
      case 4:  // v
        out.put(uint8_t(args.take16() - 64));
        break;
      case 1:  // f
        // A bar takes one glyph more than its width, so the largest width allowed is room - 1.
        put_bar(out, args.take16(), width < out.room() ? width : uint16_t(out.room() ? out.room() - 1 : 0));
        break;
      default:
        for (uint16_t k = 0; k < 4; ++k) out.put(dg_byte(uint16_t(ds::fmt_unknown_marker + k)));
        break;
    }
    free_far(pad);
  }
  if (out.room()) strncpy_far(out.at, 0, 1);
  return block;
}

uint32_t str_format_at(uint32_t tpl, uint16_t seg, uint16_t off) {
  fmt_source src{nullptr, 0, seg, off, 0};
  return str_format_args(tpl, &src);
}

uint32_t str_format_words(uint32_t tpl, const uint16_t* words, uint16_t count) {
  fmt_source src{words, count, 0, 0, 0};
  return str_format_args(tpl, &src);
}
