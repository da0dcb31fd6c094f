// LZW-packed resources: the game's decoder, its work variables and its costs.
//
// The packed data may come from other players' packs: every dictionary index and unwind-buffer
// index is checked, the output never passes the unpacked length the resource announces, and a
// code count that steps over zero ends the stream instead of running through memory.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/clock.h"
#include "core/events.h"
#include "core/pic.h"
#include "core/ds_map.h"
#include "rtl/rtl.h"
#include "rtl/run.h"

namespace {

constexpr unsigned kDictEntries = 2048;
constexpr int kUnwind = ds::lzw_unwind.count;

// 0xFF >> n from the game's mask table: zeros past its eighth word.
uint16_t mask(int n) { return n >= 0 && n < 8 ? uint16_t(0xFF >> n) : 0; }
uint16_t shl16(uint32_t v, int n) { return n < 0 || n >= 16 ? 0 : uint16_t(v << n); }
uint16_t shr16(uint32_t v, int n) { return n < 0 || n >= 16 ? 0 : uint16_t(v >> n); }

struct Entry {
  uint16_t prefix;
  uint8_t first, last;
};

// One decoder's view of memory. rtl_lzw_decode_w translates the dictionary, the packed input, the
// output and the work variables once and keeps them here; the game's own calls of the inner
// routines come with every run empty, which sends each access through the accessors.
//
// Fast (F): the dictionary and the work variables lie whole in their runs and neither the
// dictionary, the input nor the output shares a byte with the variables. The variables are then
// copied into the decoder (`shadow`: the unwind buffer and one field per word), worked on there,
// and put back around every poll that has something to do, every access that leaves the runs and
// at the end (nothing else reads them in between); a string unwinds and copies as tight loops, and
// the clock and what a poll looks at are kept here the same way. The decode runs on a copy in a
// local whose address never leaves the function, so the compiler keeps the word fields in
// registers across the byte stores into the output and the dictionary.
constexpr uint32_t kVarsLo = ds::lzw_code.end() - ds::lzw_unwind.off;
constexpr uint32_t kVarsHi = ds::lzw_prev.end() - ds::lzw_width.off;
// F: where in the output the string of a code was written in full, as whole_codes has seen it:
// good while `stamp` is the current `epoch`. An epoch ends whenever the variables are put back
// (someone else may run then and write anywhere) and at a reset (the entries are made anew).
// Within one, the decode writes the output only forward and the dictionary only at `next`, which
// only grows: a string whose chain lies below it stays where it was seen.
struct LzwStrings {
  uint32_t epoch = 1;
  struct At {
    uint32_t stamp;
    uint16_t pos;  // from the output run's start
    uint16_t len;
  } at[kDictEntries];
};
struct LzwShadow {
  uint8_t unwind[kUnwind + 1];  // the unwind buffer, then lzw_last
  uint16_t unwind_pos, code, width, left, out_off, out_seg, in_off, in_seg, prev;
  LzwStrings* strings;
};
struct NoShadow {};

template <bool F>
struct Lzw {
  rtl_run dict, in, out;
  rtl_run vars_lo, vars_hi;  // the work variables, in two groups of the data segment
  int32_t out_room = -1;     // bytes the decode may still write; -1 outside a decode
  bool count_wrapped = false;
  rtl_clock<F> clock;
  [[no_unique_address]] std::conditional_t<F, LzwShadow, NoShadow> shadow;
  bool apart = false;  // F: the dictionary, the input and the output share no byte

  static_assert(std::endian::native == std::endian::little);  // words of emulated memory in place
  [[gnu::always_inline]] const rtl_run& vars_at(uint16_t off) const {
    return off < ds::lzw_width.off ? vars_lo : vars_hi;
  }
  // F: the shadow's byte of the unwind buffer (or lzw_last) at off.
  [[gnu::always_inline]] uint8_t* shadow_at(uint16_t off) {
    if constexpr (F) return shadow.unwind + (off - ds::lzw_unwind.off);
    return nullptr;
  }
  // F: the shadow's field for the word at off (every caller names a constant place).
  [[gnu::always_inline]] uint16_t* field(uint16_t off) {
    if constexpr (F) {
      switch (off) {
        case ds::lzw_unwind_pos.off: return &shadow.unwind_pos;
        case ds::lzw_code.off: return &shadow.code;
        case ds::lzw_width.off: return &shadow.width;
        case ds::lzw_left.off: return &shadow.left;
        case ds::lzw_out.off: return &shadow.out_off;
        case ds::lzw_out.off + 2: return &shadow.out_seg;
        case ds::lzw_in.off: return &shadow.in_off;
        case ds::lzw_in.off + 2: return &shadow.in_seg;
        case ds::lzw_prev.off: return &shadow.prev;
        default: __builtin_unreachable();
      }
    }
    return nullptr;
  }
  [[gnu::always_inline]] const uint16_t* field(uint16_t off) const { return const_cast<Lzw*>(this)->field(off); }
  // F: the variables from memory into the shadow, and back.
  static constexpr uint16_t kWords[] = {ds::lzw_unwind_pos.off, ds::lzw_code.off, ds::lzw_width.off,
                                        ds::lzw_left.off,       ds::lzw_out.off,  uint16_t(ds::lzw_out.off + 2),
                                        ds::lzw_in.off,         uint16_t(ds::lzw_in.off + 2), ds::lzw_prev.off};
  [[gnu::always_inline]] static uint8_t* mem_at(const rtl_run& r, uint16_t off) { return r.p + (off - r.off); }
  [[gnu::always_inline]] void fill() {
    if constexpr (F) {
      std::memcpy(shadow.unwind, vars_lo.p, kUnwind + 1);
      for (uint16_t o : kWords) std::memcpy(field(o), mem_at(vars_at(o), o), 2);
    }
  }
  [[gnu::always_inline]] void spill() const {
    if constexpr (F) {
      ++shadow.strings->epoch;
      std::memcpy(vars_lo.p, shadow.unwind, kUnwind + 1);
      for (uint16_t o : kWords) std::memcpy(mem_at(vars_at(o), o), field(o), 2);
    }
  }
  [[gnu::always_inline]] uint8_t var8(uint16_t off) const {
    if constexpr (F) return *const_cast<Lzw*>(this)->shadow_at(off);
    return vars_at(off).read8(off);
  }
  [[gnu::always_inline]] void set_var8(uint16_t off, uint8_t v) {
    if constexpr (F)
      *shadow_at(off) = v;
    else
      vars_at(off).write8(off, v);
  }
  [[gnu::always_inline]] uint16_t var(uint16_t off) const {
    if constexpr (F) return *field(off);
    return rtl_var(vars_at(off), off);
  }
  [[gnu::always_inline]] void set_var(uint16_t off, uint16_t v) {
    if constexpr (F)
      *field(off) = v;
    else
      rtl_set_var(vars_at(off), off, v);
  }
  [[gnu::always_inline]] uint32_t var_far(uint16_t off) const {
    return var(off) | uint32_t(var(uint16_t(off + 2))) << 16;
  }

  // The clock and the polls.
  [[gnu::always_inline]] void take_clock() {
    clock.take();
    fill();
  }
  [[gnu::always_inline]] void give_clock() {
    spill();
    clock.give();
  }
  [[gnu::always_inline]] void charge(uint64_t n) { clock.charge(n); }
  [[gnu::always_inline]] void poll() {
    clock.poll([this] { spill(); }, [this] { fill(); });
  }
  [[gnu::always_inline]] bool quiet_for(uint32_t n, uint32_t step) const { return clock.quiet_for(n, step); }

  // The dictionary: through its run inside a decode (the variable does not change there), else
  // through the variable.
  rtl_run dict_now() const {
    if (F || dict.len) return dict;
    uint32_t d = var_far(ds::lzw_dict);
    rtl_run r;
    r.seg = seg_of(d), r.off = off_of(d);
    return r;
  }
  [[gnu::always_inline]] Entry entry(uint16_t code) const {
    if constexpr (F) {  // codes are below 2048 here, and the dictionary whole in its run
      const uint8_t* e = dict.p + 4 * code;
      return {uint16_t(e[0] | e[1] << 8), e[2], e[3]};
    }
    const rtl_run d = dict_now();
    uint16_t o = uint16_t(d.off + 4 * code);
    return {d.read16(o), d.read8(uint16_t(o + 2)), d.read8(uint16_t(o + 3))};
  }
  [[gnu::always_inline]] void set_entry(uint16_t code, uint16_t prefix, uint8_t first) const {
    if constexpr (F) {  // as entry()
      uint8_t* e = dict.p + 4 * code;
      e[0] = uint8_t(prefix), e[1] = uint8_t(prefix >> 8), e[2] = first;
      return;
    }
    const rtl_run d = dict_now();
    uint16_t o = uint16_t(d.off + 4 * code);
    d.write16(o, prefix);
    d.write8(uint16_t(o + 2), first);
  }
  // A byte of the packed input at seg:off.
  [[gnu::always_inline]] uint8_t in_byte(uint16_t seg, uint16_t off) const {
    if (in.len && seg == in.seg)
      if (const uint8_t* h = in.at(off)) [[likely]]
        return *h;
    spill();  // F: the bytes there may be variables
    return host_read8(seg, off);
  }
  [[gnu::always_inline]] void set_last(uint16_t code, uint8_t last) const {
    if constexpr (F) {
      dict.p[4 * code + 3] = last;
      return;
    }
    const rtl_run d = dict_now();
    d.write8(uint16_t(d.off + 4 * code + 3), last);
  }
  [[gnu::always_inline]] void consume(uint16_t& off) {
    off = uint16_t(off + 1);
    uint16_t left = var(ds::lzw_left);
    if (left == 0) count_wrapped = true;
    set_var(ds::lzw_left, uint16_t(left - 1));
  }

  [[gnu::always_inline]] void read_code();
  [[gnu::always_inline]] bool put_string();
  void decode(uint32_t out_ptr, uint32_t in_ptr, uint32_t dict_ptr);
  [[gnu::noinline]] bool whole_codes(unsigned& next);
  void codes();
  [[gnu::always_inline]] void codes_here();
};

template <bool F>
inline void Lzw<F>::read_code() {
  poll();
  int p = int16_t(var(ds::lzw_unwind_pos));
  int w = var(ds::lzw_width);
  int g = p + w;
  uint32_t in_ptr = var_far(ds::lzw_in);
  uint16_t seg = seg_of(in_ptr), off = off_of(in_ptr);
  uint8_t b0 = in_byte(seg, off);
  uint16_t code = shl16(b0 & mask(p), g - 8);
  consume(off);
  charge(21);
  if (g > 16) {
    p -= 8;
    g -= 8;
    code |= shl16(in_byte(seg, off), g - 8);
    consume(off);
    charge(11);
  }
  code |= shr16(in_byte(seg, off), 16 - g) & mask(16 - g);
  int ax = w + p - 8;
  p = ax;
  if (p >= 8) {
    p -= 8;
    consume(off);
    charge(23);
  } else {
    charge(20);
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

// The string writer; false when the code or its chain falls outside the dictionary, the unwind
// buffer or the output, which ends the decode.
template <bool F>
inline bool Lzw<F>::put_string() {
  poll();
  uint16_t c = var(ds::lzw_code);
  if (c >= kDictEntries) return false;
  Entry e = entry(c);
  set_var8(ds::lzw_last, e.last);
  int i = kUnwind - 1;
  if (e.prefix == 0xFFFF) {
    charge(21);
  } else if constexpr (F) {
    // No poll inside the chain: the code variable's last value and the summed cost are all that
    // anyone sees of the steps.
    charge(23);
    uint8_t* unwind = shadow_at(ds::lzw_unwind);
    const uint8_t* dp = dict.p;
    uint16_t o = e.prefix, code = c;
    uint64_t cost = 0;
    bool ok = true;
    do {
      if (i < 0 || o >= kDictEntries) {
        ok = false;
        break;
      }
      code = o;
      const uint8_t* eo = dp + 4 * o;
      unwind[i] = eo[3];
      --i;
      o = uint16_t(eo[0] | eo[1] << 8);
      cost += o == 0xFFFF ? 18 : 20;
    } while (o != 0xFFFF);
    if (code != c) set_var(ds::lzw_code, code);
    charge(cost);
    if (!ok) return false;
  } else {
    charge(23);
    uint16_t o = e.prefix;
    do {
      if (i < 0 || o >= kDictEntries) return false;  // a chain longer than the buffer, or a loop
      set_var(ds::lzw_code, o);
      Entry eo = entry(o);
      set_var8(uint16_t(ds::lzw_unwind + i), eo.last);
      --i;
      o = eo.prefix;
      charge(o == 0xFFFF ? 18 : 20);
    } while (o != 0xFFFF);
  }
  charge(5);
  uint32_t out_ptr = var_far(ds::lzw_out);
  uint16_t seg = seg_of(out_ptr), off = off_of(out_ptr);
  uint8_t ch = 0;
  int k = i + 1;
  // The whole string in one copy when it fits the output's run and the room left, and none of
  // the polls before its bytes (8 units apart) has an event or an interrupt to deliver.
  const uint32_t n = uint32_t(kUnwind + 1 - k), d = uint16_t(off - out.off);
  if (F && out.len && seg == out.seg && d + n <= out.len && out_room >= int32_t(n) && quiet_for(n, 8)) {
    const uint8_t* from = shadow_at(uint16_t(ds::lzw_unwind + k));
    uint8_t* to = out.p + d;
    for (uint32_t j = 0; j < n; ++j) to[j] = from[j];
    if (rtl_hr_stale)
      for (uint32_t j = 0; j < n; ++j) rtl_hr_stale(lin_addr(seg, uint16_t(off + j)));
    out_room -= int32_t(n);
    ch = from[n - 1];
    off = uint16_t(off + n);
    set_var(ds::lzw_out, off);
    clock.quiet_run(n, 8, 6);
    k = kUnwind + 1;
  }
  for (; k <= kUnwind; ++k) {
    poll();
    if (out_room == 0) return false;
    if (out_room > 0) --out_room;
    ch = var8(uint16_t(ds::lzw_unwind + k));
    if (uint8_t* h = out.len && seg == out.seg ? out.at(off) : nullptr) {
      *h = ch;
      if (rtl_hr_stale) rtl_hr_stale(lin_addr(seg, off));
    } else {
      spill();  // F: the byte may land on a variable
      rtl_put_decoded(seg, off, ch);
      fill();
    }
    off = uint16_t(off + 1);
    set_var(ds::lzw_out, off);
    charge(k == kUnwind ? 6 : 8);
  }
  charge(5);
  R.AL() = ch;
  R.AH() = uint8_t(var(ds::lzw_code) >> 6);
  R.BX = uint16_t(off - 1);
  R.ES = seg;
  return true;
}

template <>
void Lzw<false>::decode(uint32_t out_ptr, uint32_t in_ptr, uint32_t dict_ptr) {
  native_poll();
  dg_set_far(ds::lzw_dict, dict_ptr);
  dg_set_far(ds::lzw_in, in_ptr);
  set_var(ds::lzw_left, host_read16(seg_of(in_ptr), uint16_t(off_of(in_ptr) + 2)));
  out_room = host_read16(seg_of(in_ptr), off_of(in_ptr));
  count_wrapped = false;
  dg_set_far(ds::lzw_out, out_ptr);
  set_var(ds::lzw_in, uint16_t(off_of(in_ptr) + 8));
  set_var(ds::lzw_width, 9);
  set_var(ds::lzw_unwind_pos, 0);
  native_charge(20);
  rtl_lzw_dict_init();
  native_charge(1);
  vars_lo.open(DGROUP_SEG, ds::lzw_unwind, ds::lzw_code.end() - ds::lzw_unwind.off);
  vars_hi.open(DGROUP_SEG, ds::lzw_width, ds::lzw_prev.end() - ds::lzw_width.off);
  // Translated once for the whole decode: the dictionary's 2048 entries, the input as far as its
  // byte count (and the few bytes a last code reads beyond), the output as far as its length.
  dict.open(seg_of(dict_ptr), off_of(dict_ptr), 4 * kDictEntries);
  in.open(seg_of(in_ptr), off_of(in_ptr), 8u + var(ds::lzw_left) + 4u);
  out.open(seg_of(out_ptr), off_of(out_ptr), uint32_t(out_room));
  const auto meets = [](const rtl_run& a, const rtl_run& b) { return a.p < b.p + b.len && b.p < a.p + a.len; };
  if (dict.len == 4 * kDictEntries && vars_lo.len == kVarsLo && vars_hi.len == kVarsHi && in.len &&
      !meets(dict, vars_lo) && !meets(dict, vars_hi) && !meets(out, vars_lo) && !meets(out, vars_hi) &&
      !meets(in, vars_lo) && !meets(in, vars_hi)) {
    LzwStrings strings{};
    Lzw<true> fast{dict, in, out, vars_lo, vars_hi, out_room, count_wrapped, {}, {}};
    fast.shadow.strings = &strings;
    fast.apart = !meets(dict, in) && !meets(dict, out) && !meets(in, out);
    fast.take_clock();
    fast.codes();
    fast.give_clock();
  } else {
    codes();
  }
}

// n bytes (1..161) from `from` to `a` and to `b`, none of them overlapping: a few moves of a whole
// size that may overlap each other instead of a loop per byte.
[[gnu::always_inline]] inline void copy_twice(uint8_t* a, uint8_t* b, const uint8_t* from, uint32_t n) {
  const auto move = [&]<size_t K>(std::integral_constant<size_t, K>, uint32_t at) {
    uint8_t v[K];
    std::memcpy(v, from + at, K);
    std::memcpy(a + at, v, K);
    std::memcpy(b + at, v, K);
  };
  if (n >= 16) {
    for (uint32_t j = 0; j + 16 < n; j += 16) move(std::integral_constant<size_t, 16>{}, j);
    move(std::integral_constant<size_t, 16>{}, n - 16);
  } else if (n >= 8) {
    move(std::integral_constant<size_t, 8>{}, 0);
    move(std::integral_constant<size_t, 8>{}, n - 8);
  } else if (n >= 4) {
    move(std::integral_constant<size_t, 4>{}, 0);
    move(std::integral_constant<size_t, 4>{}, n - 4);
  } else if (n >= 2) {
    move(std::integral_constant<size_t, 2>{}, 0);
    move(std::integral_constant<size_t, 2>{}, n - 2);
  } else {
    a[0] = b[0] = from[0];
  }
}

// F: rounds of the code loop for plain codes (a new entry, its string and the next code), each in
// one piece while none of its polls has anything to do, with the decode's state in locals. True
// when the stream ended; false when the next round goes step by step (a reset, a wider code, a bad
// code or chain, a code position or width out of the usual range, the end of a run or of the room,
// or a poll due). The new entry is written first, as the round does, and put back when the round
// is left to the steps.
//
// While the room left and the clock's budget would take the longest string, nothing can turn a
// round back but a bad chain. The string then comes from where it was written before, while that
// still holds (LzwStrings; the code made this round is the last string and its own first byte),
// in a few moves; else its chain is walked once, straight into the unwind buffer's copy, and
// copied to the output. A bad chain stops the walk where the steps, which redo the round at once,
// stop theirs, having written the same bytes. Closer to either limit the chain's length comes first
// (nothing written), so that its cost is known before the round commits.
template <bool F>
bool Lzw<F>::whole_codes(unsigned& next_ref) {
  if constexpr (F) {
    const int w = shadow.width;
    int p = int16_t(shadow.unwind_pos);
    if (!apart || !out.len || shadow.in_seg != in.seg || shadow.out_seg != out.seg || count_wrapped ||
        shadow.prev >= kDictEntries || unsigned(w - 9) > 7 || unsigned(p) >= 8)
      return false;
    uint16_t c = shadow.code, prev = shadow.prev, left = shadow.left;
    const uint32_t w_mask = (1u << w) - 1;
    unsigned next = next_ref;
    uint8_t* const dp = dict.p;
    // The input and the output from here on; how much of the output the run and the room leave.
    const uint32_t di = uint16_t(shadow.in_off - in.off), d0 = uint16_t(shadow.out_off - out.off);
    if (di + 3 > in.len || d0 >= out.len || out_room <= 0) return false;
    const uint8_t* ip = in.p + di;
    const uint8_t* const in_stop = in.p + in.len;
    uint8_t* const outp = out.p;
    uint8_t* const op0 = outp + d0;
    uint8_t* op = op0;
    uint32_t avail = std::min(out.len - d0, uint32_t(out_room));
    // Clock units the rounds may spend with every poll quiet (with logical time the polls all
    // read the same clock: no limit while it is short of `due`).
    const bool logical = clock.logical;
    const uint64_t lnow = clock.logical_now();
    if (logical ? lnow >= clock.due : clock.t >= clock.due) return false;
    uint64_t budget = logical ? ~uint64_t(0) : clock.due - clock.t;
    // What read_code does with a code from bit position q of the width w: the bytes it steps
    // over, the position after it, the code's shift in the three bytes from there, and its charges
    // with the loop's 3 after it (5 for the last code).
    struct At {
      uint8_t used, p, shift, tail;
    };
    At at[8];
    for (int q = 0; q < 8; ++q) {
      const int g = q + w;  // 9..23
      const bool three = g > 16;
      const int ax = three ? g - 16 : g - 8;
      const bool extra = ax >= 8;
      at[q] = {uint8_t(1 + three + extra), uint8_t(extra ? ax - 8 : ax), uint8_t(24 - g),
               uint8_t(21 + (three ? 11 : 0) + (extra ? 23 : 20) + 3)};
    }
    // A string of one byte, and each byte more: 20 to unwind (23 - 21 - 2 in all), 8 to copy.
    constexpr uint32_t kOne = 6 + 29 + 21 + 5 + 6 + 5 + 2, kByte = 28;
    constexpr uint32_t kLongest = kOne + kByte * kUnwind + 21 + 11 + 23 + 5;
    auto entry_at = [dp](uint16_t o) {
      uint32_t e;
      std::memcpy(&e, dp + 4 * o, 4);
      return e;
    };
    LzwStrings& strings = *shadow.strings;
    const uint32_t stamp = strings.epoch;
    // The last round's string: at last_pos, last_n bytes, its chain kept (0: not known).
    uint32_t last_pos = 0, last_n = 0;
    int last_p = -1;  // the last round's code position; -1: no round done
    uint8_t first = dp[4 * prev + 2];  // the previous code's entry's first byte
    bool ended = false;
    uint8_t buf[kUnwind + 1];  // the unwind buffer, put back at the end
    std::memcpy(buf, shadow.unwind, sizeof buf);
    while (unsigned(c - 256) >= 2 && c < kDictEntries && next < kDictEntries) {
      if (in_stop - ip < 4) break;
      // The next code: w bits from bit p of the bytes there, first bit highest (what read_code's
      // shifts and masks come to for such p and w). Read as a word of four: the run holds a few
      // bytes more than a last code reads.
      uint32_t v;
      std::memcpy(&v, ip, 4);
      v = __builtin_bswap32(v) >> 8;
      const At a = at[p];
      const bool end = left <= a.used;
      const uint32_t tail = a.tail + (end ? 2 : 0);

      // The new entry: the previous code, its first byte and the first byte of this code's entry
      // (the one just written when the code is the new entry itself). It goes in first, as the
      // round does, where the string is read from the dictionary (and back out when the round is
      // left to the steps).
      uint8_t* ne = dp + 4 * next;
      const uint8_t then = c == next ? first : dp[4 * c + 2];
      const uint32_t made = prev | uint32_t(first) << 16 | uint32_t(then) << 24;
      uint32_t n;
      if (avail > kUnwind && budget > kLongest) [[likely]] {
        // The string from where it was written before, when that still holds: the code made this
        // round (the last string and its own first byte), or one seen before.
        const uint8_t* from = nullptr;
        bool made_now = false;
        if (c == next) {
          if (unsigned(last_n - 1) < kUnwind && first == outp[last_pos])
            from = outp + last_pos, n = last_n + 1, made_now = true;
        } else if (const LzwStrings::At sa = strings.at[c]; sa.stamp == stamp) {
          from = outp + sa.pos, n = sa.len;
        }
        bool seen = from != nullptr;
        if (seen) {
          std::memcpy(ne, &made, 4);
          uint8_t* u = buf + kUnwind + 1 - n;
          if (made_now) {  // the last string, and its first byte again (where this copy starts)
            copy_twice(op, u, from, n - 1);
            op[n - 1] = u[n - 1] = first;
          } else {
            copy_twice(op, u, from, n);
          }
        } else {
          uint32_t was;
          std::memcpy(&was, ne, 4);
          std::memcpy(ne, &made, 4);
          const uint32_t e = entry_at(c);
          uint8_t* u = buf + kUnwind;
          *u = uint8_t(e >> 24);
          bool bad = false, later = c > next;  // later: an entry still to be made
          for (uint32_t x = e; uint16_t(x) != 0xFFFF;) {
            if (u == buf || uint16_t(x) >= kDictEntries) {
              bad = true;
              break;
            }
            later |= uint16_t(x) > next;
            x = entry_at(uint16_t(x));
            *--u = uint8_t(x >> 24);
          }
          if (bad) {
            std::memcpy(ne, &was, 4);
            break;
          }
          n = uint32_t(buf + kUnwind + 1 - u);
          for (uint32_t j = 0; j < n; ++j) op[j] = u[j];
          // Kept while every entry of its chain lies below the ones still to be made.
          if (!later) strings.at[c] = {stamp, uint16_t(op - outp), uint16_t(n)};
          seen = !later;
        }
        // The new entry's string is the last one and the byte of this one's start.
        if (unsigned(last_n - 1) < kUnwind && op[0] == then)
          strings.at[next] = {stamp, uint16_t(last_pos), uint16_t(last_n + 1)};
        last_n = seen ? n : 0;
      } else {
        uint32_t was;
        std::memcpy(&was, ne, 4);
        std::memcpy(ne, &made, 4);
        const uint32_t e = entry_at(c);
        n = 1;
        for (uint16_t o = uint16_t(e); o != 0xFFFF; ++n) {
          if (n > kUnwind || o >= kDictEntries) {
            n = 0;
            break;
          }
          o = uint16_t(entry_at(o));
        }
        // Every poll of the round comes before its last charges: quiet if the clock stays short
        // of `due` to the end.
        if (!n || n > avail || kOne + kByte * (n - 1) + tail >= budget) {
          std::memcpy(ne, &was, 4);
          break;
        }
        uint8_t* to = op + n;
        uint8_t* u = buf + kUnwind;
        for (uint32_t x = e;;) {
          *--to = *u-- = uint8_t(x >> 24);
          if (uint16_t(x) == 0xFFFF) break;
          x = entry_at(uint16_t(x));
        }
        last_n = 0;
      }
      last_pos = uint32_t(op - outp);
      if (rtl_hr_stale) [[unlikely]]
        for (uint32_t j = 0; j < n; ++j) rtl_hr_stale(lin_addr(out.seg, uint16_t(out.off + last_pos + j)));
      prev = c;
      first = then;  // the entry's first byte, as written or as made this round
      ++next;
      op += n;
      avail -= n;
      last_p = p;
      ip += a.used;
      c = uint16_t(v >> a.shift & w_mask);
      p = a.p;
      budget -= kOne + kByte * (n - 1) + tail;
      if (end) {
        ended = true;
        count_wrapped = left < a.used;  // the count stepped over zero
        left = uint16_t(left - a.used);
        break;
      }
      left = uint16_t(left - a.used);
    }
    if (last_p < 0) return false;
    std::memcpy(shadow.unwind, buf, sizeof buf);
    const uint32_t wrote = uint32_t(op - op0);
    shadow.code = c, shadow.prev = prev, shadow.left = left;
    shadow.in_off = uint16_t(in.off + (ip - in.p));
    shadow.out_off = uint16_t(shadow.out_off + wrote);
    shadow.unwind_pos = uint16_t(p);
    next_ref = next;
    out_room -= int32_t(wrote);
    const At& la = at[last_p];
    clock.t = logical ? lnow + la.tail + (ended ? 2 : 0) : clock.due - budget;
    // The registers as the last round's read_code leaves them.
    const int g0 = last_p + w, g = g0 > 16 ? g0 - 8 : g0;
    R.AX = uint16_t(g - 8);
    R.BX = uint16_t(32 - 2 * g);
    R.CL() = uint8_t(16 - g);
    R.DX = *(ip - la.used);
    R.ES = in.seg;
    return ended;
  }
  return false;
}

// On a copy in a local whose address never leaves the function (see above).
template <bool F>
void Lzw<F>::codes() {
  Lzw l = *this;
  l.codes_here();
  *this = l;
}

template <bool F>
inline void Lzw<F>::codes_here() {
  auto ended = [this] { return var(ds::lzw_left) == 0 || count_wrapped; };
  read_code();
  set_var(ds::lzw_prev, var(ds::lzw_code));
  charge(3);
  if (!put_string()) return;
  charge(1);
  read_code();
  if (ended()) {
    charge(6);
    return;
  }
  charge(4);
  unsigned next = 258;
  for (;;) {
    if constexpr (F)
      if (whole_codes(next)) return;
    poll();
    uint16_t c = var(ds::lzw_code);
    if (c == 257) {
      set_var(ds::lzw_width, uint16_t(var(ds::lzw_width) + 1));
      charge(8);
      read_code();
    } else if (c == 256) {
      if constexpr (F) ++shadow.strings->epoch;
      set_var(ds::lzw_width, 9);
      charge(6);
      read_code();
      set_var(ds::lzw_prev, var(ds::lzw_code));
      charge(3);
      if (!put_string()) return;
      next = 258;
      charge(2);
      read_code();
    } else {
      charge(6);
      uint16_t prev = var(ds::lzw_prev);
      if (next >= kDictEntries || prev >= kDictEntries || c >= kDictEntries) return;
      set_entry(uint16_t(next), prev, entry(prev).first);
      set_last(uint16_t(next), entry(c).first);
      set_var(ds::lzw_prev, c);
      ++next;
      charge(29);
      if (!put_string()) return;
      charge(2);
      read_code();
    }
    if (ended()) {
      charge(5);
      return;
    }
    charge(3);
  }
}

}  // namespace

void rtl_lzw_dict_init() {
  native_poll();
  native_charge(7);
  uint32_t d = dg_far(ds::lzw_dict);
  native_poll();
  // When none of the polls before the other entries has anything to do, nobody sees the entries
  // go in one by one: all of them at once, and the clock over the quiet polls in one step.
  uint8_t* h = loop_quiet_rounds(22) >= 255 ? host_span(seg_of(d), off_of(d), 4 * 256) : nullptr;
  if (h) {
    for (unsigned i = 0; i < 256; ++i) {
      h[4 * i] = h[4 * i + 1] = 0xFF;
      h[4 * i + 2] = h[4 * i + 3] = uint8_t(i);
    }
    loop_charge_quiet(22, 255);
    native_charge(25);
  } else {
    for (unsigned i = 0; i < 256; ++i) {
      if (i) native_poll();
      uint16_t o = uint16_t(off_of(d) + 4 * i);
      host_write16(seg_of(d), o, 0xFFFF);
      host_write8(seg_of(d), uint16_t(o + 2), uint8_t(i));
      host_write8(seg_of(d), uint16_t(o + 3), uint8_t(i));
      native_charge(i == 255 ? 25 : 22);
    }
  }
  R.AX = R.DX = 0x3FC;
  R.BX = uint16_t(off_of(d) + 0x3FC);
  R.ES = seg_of(d);
}

void rtl_lzw_read_code() { Lzw<false>().read_code(); }

void rtl_lzw_put_string() { Lzw<false>().put_string(); }

void rtl_lzw_decode_w(uint16_t out_off, uint16_t out_seg, uint16_t in_off, uint16_t in_seg, uint16_t dict_off,
                      uint16_t dict_seg) {
  Lzw<false>().decode(far_make(out_seg, out_off), far_make(in_seg, in_off), far_make(dict_seg, dict_off));
}
