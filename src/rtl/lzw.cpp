// LZW-packed resources: the game's decoder, its work variables and its costs.
//
// The packed data may come from other players' packs: every dictionary index and unwind-buffer
// index is checked, the output never passes the unpacked length the resource announces, and a
// code count that steps over zero ends the stream instead of running through memory.
#include <cstdint>

#include "core/clock.h"
#include "game/ds_map.h"
#include "rtl/rtl.h"
#include "rtl/run.h"

namespace {

constexpr unsigned kDictEntries = 2048;
constexpr int kUnwind = ds::lzw_unwind.count;

// 0xFF >> n from the game's mask table: zeros past its eighth word.
uint16_t mask(int n) { return n >= 0 && n < 8 ? uint16_t(0xFF >> n) : 0; }
uint16_t shl16(uint32_t v, int n) { return n < 0 || n >= 16 ? 0 : uint16_t(v << n); }
uint16_t shr16(uint32_t v, int n) { return n < 0 || n >= 16 ? 0 : uint16_t(v >> n); }

// Bytes the current decode may still write; -1 outside a decode.
int32_t out_room = -1;
bool count_wrapped = false;
// Inside rtl_lzw_decode_w: the dictionary, the packed input and the output, translated once.
rtl_run dict_run, in_run, out_run;
// The work variables in the data segment (two groups), translated once inside rtl_lzw_decode_w.
rtl_run vars_lo, vars_hi;

const rtl_run& vars_at(uint16_t off) { return off < ds::lzw_width.off ? vars_lo : vars_hi; }
uint8_t var8(uint16_t off) { return vars_at(off).read8(off); }
void set_var8(uint16_t off, uint8_t v) { vars_at(off).write8(off, v); }
uint16_t var(uint16_t off) { return rtl_var(vars_at(off), off); }
void set_var(uint16_t off, uint16_t v) { rtl_set_var(vars_at(off), off, v); }
uint32_t var_far(uint16_t off) { return var(off) | uint32_t(var(uint16_t(off + 2))) << 16; }

struct Entry {
  uint16_t prefix;
  uint8_t first, last;
};
// The dictionary: through its run inside a decode (the variable does not change there), else
// through the variable.
rtl_run dict_now() {
  if (dict_run.len) return dict_run;
  uint32_t d = var_far(ds::lzw_dict);
  rtl_run r;
  r.seg = seg_of(d), r.off = off_of(d);
  return r;
}
Entry entry(uint16_t code) {
  const rtl_run d = dict_now();
  uint16_t o = uint16_t(d.off + 4 * code);
  return {d.read16(o), d.read8(uint16_t(o + 2)), d.read8(uint16_t(o + 3))};
}
void set_entry(uint16_t code, uint16_t prefix, uint8_t first) {
  const rtl_run d = dict_now();
  uint16_t o = uint16_t(d.off + 4 * code);
  d.write16(o, prefix);
  d.write8(uint16_t(o + 2), first);
}
// A byte of the packed input at seg:off.
uint8_t in_byte(uint16_t seg, uint16_t off) {
  return in_run.len && seg == in_run.seg ? in_run.read8(off) : host_read8(seg, off);
}

void consume(uint16_t& off) {
  off = uint16_t(off + 1);
  uint16_t left = var(ds::lzw_left);
  if (left == 0) count_wrapped = true;
  set_var(ds::lzw_left, uint16_t(left - 1));
}

}  // namespace

void rtl_lzw_dict_init() {
  native_poll();
  native_charge(7);
  uint32_t d = var_far(ds::lzw_dict);
  for (unsigned i = 0; i < 256; ++i) {
    native_poll();
    uint16_t o = uint16_t(off_of(d) + 4 * i);
    host_write16(seg_of(d), o, 0xFFFF);
    host_write8(seg_of(d), uint16_t(o + 2), uint8_t(i));
    host_write8(seg_of(d), uint16_t(o + 3), uint8_t(i));
    native_charge(i == 255 ? 25 : 22);
  }
  R.AX = R.DX = 0x3FC;
  R.BX = uint16_t(off_of(d) + 0x3FC);
  R.ES = seg_of(d);
}

void rtl_lzw_read_code() {
  native_poll();
  int p = int16_t(var(ds::lzw_unwind_pos));
  int w = var(ds::lzw_width);
  int g = p + w;
  uint32_t in = var_far(ds::lzw_in);
  uint16_t seg = seg_of(in), off = off_of(in);
  uint8_t b0 = in_byte(seg, off);
  uint16_t code = shl16(b0 & mask(p), g - 8);
  consume(off);
  native_charge(21);
  if (g > 16) {
    p -= 8;
    g -= 8;
    code |= shl16(in_byte(seg, off), g - 8);
    consume(off);
    native_charge(11);
  }
  code |= shr16(in_byte(seg, off), 16 - g) & mask(16 - g);
  int ax = w + p - 8;
  p = ax;
  if (p >= 8) {
    p -= 8;
    consume(off);
    native_charge(23);
  } else {
    native_charge(20);
  }
  set_var(ds::lzw_unwind_pos, uint16_t(p));
  set_var(ds::lzw_in, off);
  set_var(ds::lzw_code, code);
  R.AX = uint16_t(ax);
  R.BX = uint16_t(32 - 2 * g);
  R.CL() = uint8_t(16 - g);
  R.DX = b0;
  R.ES = seg;
}

namespace {

// The string writer; false when the code or its chain falls outside the dictionary, the unwind
// buffer or the output, which ends the decode.
bool put_string() {
  native_poll();
  uint16_t c = var(ds::lzw_code);
  if (c >= kDictEntries) return false;
  Entry e = entry(c);
  set_var8(ds::lzw_last, e.last);
  int i = kUnwind - 1;
  if (e.prefix == 0xFFFF) {
    native_charge(21);
  } else {
    native_charge(23);
    uint16_t o = e.prefix;
    do {
      if (i < 0 || o >= kDictEntries) return false;  // a chain longer than the buffer, or a loop
      set_var(ds::lzw_code, o);
      Entry eo = entry(o);
      set_var8(uint16_t(ds::lzw_unwind + i), eo.last);
      --i;
      o = eo.prefix;
      native_charge(o == 0xFFFF ? 18 : 20);
    } while (o != 0xFFFF);
  }
  native_charge(5);
  uint32_t out = var_far(ds::lzw_out);
  uint16_t seg = seg_of(out), off = off_of(out);
  uint8_t ch = 0;
  for (int k = i + 1; k <= kUnwind; ++k) {
    native_poll();
    if (out_room == 0) return false;
    if (out_room > 0) --out_room;
    ch = var8(uint16_t(ds::lzw_unwind + k));
    if (uint8_t* h = out_run.len && seg == out_run.seg ? out_run.at(off) : nullptr) {
      *h = ch;
      if (rtl_hr_stale) rtl_hr_stale(lin_addr(seg, off));
    } else {
      rtl_put_decoded(seg, off, ch);
    }
    off = uint16_t(off + 1);
    set_var(ds::lzw_out, off);
    native_charge(k == kUnwind ? 6 : 8);
  }
  native_charge(5);
  R.AL() = ch;
  R.AH() = uint8_t(var(ds::lzw_code) >> 6);
  R.BX = uint16_t(off - 1);
  R.ES = seg;
  return true;
}

}  // namespace

void rtl_lzw_put_string() { put_string(); }

void rtl_lzw_decode_w(uint16_t out_off, uint16_t out_seg, uint16_t in_off, uint16_t in_seg, uint16_t dict_off,
                      uint16_t dict_seg) {
  const uint32_t out = far_make(out_seg, out_off), in = far_make(in_seg, in_off), dict = far_make(dict_seg, dict_off);
  native_poll();
  dg_set_far(ds::lzw_dict, dict);
  dg_set_far(ds::lzw_in, in);
  set_var(ds::lzw_left, host_read16(seg_of(in), uint16_t(off_of(in) + 2)));
  out_room = host_read16(seg_of(in), off_of(in));
  count_wrapped = false;
  dg_set_far(ds::lzw_out, out);
  set_var(ds::lzw_in, uint16_t(off_of(in) + 8));
  set_var(ds::lzw_width, 9);
  set_var(ds::lzw_unwind_pos, 0);
  native_charge(20);
  rtl_lzw_dict_init();
  native_charge(1);
  struct Done {
    ~Done() {
      out_room = -1;
      dict_run.close(), in_run.close(), out_run.close(), vars_lo.close(), vars_hi.close();
    }
  } done;
  vars_lo.open(DGROUP_SEG, ds::lzw_unwind, ds::lzw_code.end() - ds::lzw_unwind.off);
  vars_hi.open(DGROUP_SEG, ds::lzw_width, ds::lzw_prev.end() - ds::lzw_width.off);
  // Translated once for the whole decode: the dictionary's 2048 entries, the input as far as its
  // byte count (and the few bytes a last code reads beyond), the output as far as its length.
  dict_run.open(seg_of(dict), off_of(dict), 4 * kDictEntries);
  in_run.open(seg_of(in), off_of(in), 8u + var(ds::lzw_left) + 4u);
  out_run.open(seg_of(out), off_of(out), uint32_t(out_room));
  auto ended = [] { return var(ds::lzw_left) == 0 || count_wrapped; };
  rtl_lzw_read_code();
  set_var(ds::lzw_prev, var(ds::lzw_code));
  native_charge(3);
  if (!put_string()) return;
  native_charge(1);
  rtl_lzw_read_code();
  if (ended()) {
    native_charge(6);
    return;
  }
  native_charge(4);
  unsigned next = 258;
  for (;;) {
    native_poll();
    uint16_t c = var(ds::lzw_code);
    if (c == 257) {
      set_var(ds::lzw_width, uint16_t(var(ds::lzw_width) + 1));
      native_charge(8);
      rtl_lzw_read_code();
    } else if (c == 256) {
      set_var(ds::lzw_width, 9);
      native_charge(6);
      rtl_lzw_read_code();
      set_var(ds::lzw_prev, var(ds::lzw_code));
      native_charge(3);
      if (!put_string()) return;
      next = 258;
      native_charge(2);
      rtl_lzw_read_code();
    } else {
      native_charge(6);
      uint16_t prev = var(ds::lzw_prev);
      if (next >= kDictEntries || prev >= kDictEntries || c >= kDictEntries) return;
      set_entry(uint16_t(next), prev, entry(prev).first);
      const rtl_run d = dict_now();
      d.write8(uint16_t(d.off + 4 * next + 3), entry(c).first);
      set_var(ds::lzw_prev, c);
      ++next;
      native_charge(29);
      if (!put_string()) return;
      native_charge(2);
      rtl_lzw_read_code();
    }
    if (ended()) {
      native_charge(5);
      return;
    }
    native_charge(3);
  }
}
