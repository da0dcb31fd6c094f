// Huffman picture banks: the game's unpacking routines, their work variables and their costs.
//
// Banks may come from other players' packs: the trees are read without recursion, every node
// number is checked against the node limit before it indexes a child array, a picture index never
// passes the bank's count, and a bank allocated here is never written past its end.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/clock.h"
#include "core/events.h"
#include "core/pic.h"
#include "core/ds_map.h"
#include "rtl/rtl.h"
#include "rtl/run.h"

namespace {

// Set when the stream breaks the format in a way that would index outside a table.
bool bad = false;
// Bytes of the bank buffer the unpack may write (pixels from the bank's start); 0 = unknown.
uint32_t bank_room = 0;
// Slots still to fill while a tree is read (kept between calls for its storage).
std::vector<uint32_t> todo;

// One unpack's view of memory. huff_decode translates the packed bank, the two child arrays, the
// bank being filled and the work variables once and keeps them here, a local the compiler holds
// in registers across the byte stores; the game's own calls of the inner routines come with every
// run empty, which sends each access through the accessors.
//
// Fast (F): the work variables lie whole in their run and the child arrays whole in theirs, and
// neither the arrays, the packed bank nor the bank share a byte with the variables. The variables
// are then copied into the unpack (`shadow`), read and written there at fixed offsets, and put back
// around every poll that has something to do, every access that leaves the runs and at the end
// (nothing else reads them in between); the clock, the entry count and what a poll looks at are
// kept here the same way, so a poll that finds nothing due costs a compare. As the unpack runs on
// a local whose address never leaves the function, the compiler knows the pixel stores leave the
// variables alone and keeps them out of memory.
constexpr uint16_t kVarsEnd = ds::huff_pic.end();
// The most bytes a heap block can hold inside its segment: its data starts 8 bytes in, behind the
// block's header.
constexpr uint32_t kBlockRoom = 0x10000 - 8;
struct HuffShadow {
  uint8_t v[kVarsEnd - ds::huff_last_pix.off];
};
struct NoShadow {};

template <bool F>
struct Huff {
  rtl_run packed, zero, one, bank;
  rtl_run vars;  // the work variables in the data segment
  rtl_clock<F> clock;
  // F only: whether the inner routines charge their prologue, and the bank's room.
  bool inner_on = false;
  uint32_t room = 0;
  [[no_unique_address]] std::conditional_t<F, HuffShadow, NoShadow> shadow;

  static_assert(std::endian::native == std::endian::little);  // words of emulated memory in place
  // F: the variables from memory into the shadow, and back.
  [[gnu::always_inline]] void fill() {
    if constexpr (F) std::memcpy(shadow.v, vars.p, sizeof shadow.v);
  }
  [[gnu::always_inline]] void spill() const {
    if constexpr (F) std::memcpy(vars.p, shadow.v, sizeof shadow.v);
  }
  [[gnu::always_inline]] uint16_t var(uint16_t off) const {
    if constexpr (F) {
      uint16_t v;
      std::memcpy(&v, shadow.v + (off - ds::huff_last_pix.off), 2);
      return v;
    }
    return rtl_var(vars, off);
  }
  [[gnu::always_inline]] void set_var(uint16_t off, uint16_t v) {
    if constexpr (F) {
      std::memcpy(shadow.v + (off - ds::huff_last_pix.off), &v, 2);
      return;
    }
    rtl_set_var(vars, off, v);
  }
  [[gnu::always_inline]] uint32_t var_far(uint16_t off) const {
    return var(off) | uint32_t(var(uint16_t(off + 2))) << 16;
  }

  // The clock, the polls and the prologue. What a poll may change beside the clock is read again
  // after it.
  [[gnu::always_inline]] void take_others() {
    if constexpr (F) {
      inner_on = !seats_humans && (!fast_rooms || difftest_on);
      room = bank_room;
    }
  }
  [[gnu::always_inline]] void take_clock() {
    clock.take();
    take_others();
    fill();
  }
  [[gnu::always_inline]] void give_clock() {
    spill();
    clock.give();
  }
  [[gnu::always_inline]] void charge(uint32_t n) { clock.charge(n); }
  [[gnu::always_inline]] void poll() {
    clock.poll([this] { spill(); }, [this] { take_others(), fill(); });
  }
  // F: an access through the accessors, which may reach the variables' bytes.
  template <class A>
  [[gnu::always_inline]] auto outside(A a) {
    spill();
    if constexpr (std::is_void_v<decltype(a())>) {
      a();
      fill();
    } else {
      auto v = a();
      fill();
      return v;
    }
  }
  // The inner routines charge their prologue only where the game's own would run with time.
  [[gnu::always_inline]] void inner_prologue(const char* name, uint32_t cost) {
    if constexpr (F) {
      if (!inner_on) return;
      clock.enter(cost);
      if (clock.t >= clock.due) [[unlikely]] {
        if (clock.trace) clock_trace_line("E %s", name);
        clock.poll_closer([this] { spill(); }, [this] { take_others(), fill(); });
      }
    } else {
      if (!seats_humans && (!fast_rooms || difftest_on)) native_prologue_a(name, cost);
    }
  }

  [[gnu::always_inline]] uint8_t run_read8(const rtl_run& r, uint16_t seg, uint16_t off) {
    if (r.len && seg == r.seg)
      if (const uint8_t* h = r.at(off)) [[likely]]
        return *h;
    return outside([&] { return host_read8(seg, off); });
  }
  // A word of a child array (through its run when open) or of a root slot in the data segment.
  [[gnu::always_inline]] uint16_t slot_read(const rtl_run& r, uint32_t slot) {
    const uint16_t seg = seg_of(slot), off = off_of(slot);
    if (r.len && seg == r.seg)
      if (const uint8_t* h = r.at(off); h && r.at(uint16_t(off + 1))) return uint16_t(h[0] | h[1] << 8);
    return outside([&] { return host_read16(seg, off); });
  }
  [[gnu::always_inline]] void slot_write(uint32_t slot, uint16_t v) {
    const uint16_t seg = seg_of(slot), off = off_of(slot);
    for (const rtl_run* r : {&zero, &one})
      if (r->len && seg == r->seg && r->at(off) && r->at(uint16_t(off + 1))) return r->write16(off, v);
    if constexpr (F)  // a root slot among the variables
      if (seg == DGROUP_SEG && off >= ds::huff_last_pix.off && off + 2u <= kVarsEnd) return set_var(off, v);
    outside([&] { host_write16(seg, off, v); });
  }
  [[gnu::always_inline]] uint8_t packed_byte(unsigned i) {
    uint32_t p = var_far(ds::huff_packed);
    return run_read8(packed, seg_of(p), uint16_t(off_of(p) + i));
  }

  // A child slot of inner node n, or false when n is outside the arrays.
  [[gnu::always_inline]] bool child_slot(uint16_t arr514, uint16_t n, uint32_t& slot) const {
    if (n < 257 || unsigned(n - 257) >= var(ds::huff_node_limit)) return false;
    uint32_t a = var_far(arr514);
    slot = far_make(seg_of(a), uint16_t(off_of(a) + 2 * n));
    return true;
  }
  // The child of node along bit: false on a node outside the arrays.
  [[gnu::always_inline]] bool child(uint16_t bit, uint16_t& node) {
    if constexpr (F) {
      // The arrays lie whole in their runs, which start at node 257's slot.
      const rtl_run& r = bit ? one : zero;
      const uint32_t i = uint16_t(node - 257);
      if (node >= 257 && i < var(ds::huff_node_limit) && 2 * i < r.len &&
          var_far(bit ? ds::huff_one_children : ds::huff_zero_children) == far_make(r.seg, uint16_t(r.off - 514)))
          [[likely]] {
        uint16_t v;
        std::memcpy(&v, r.p + 2 * i, 2);
        node = v;
        return true;
      }
    }
    uint32_t slot;
    if (!child_slot(bit ? ds::huff_one_children : ds::huff_zero_children, node, slot)) return false;
    node = slot_read(bit ? one : zero, slot);
    return true;
  }

  [[gnu::always_inline]] uint16_t read_byte() {
    inner_prologue("huff_read_byte", 10);
    uint32_t base = var_far(ds::huff_base);
    uint16_t i = var(ds::huff_index);
    set_var(ds::huff_index, uint16_t(i + 1));
    R.AX = run_read8(packed, seg_of(base), uint16_t(off_of(base) + i));
    return R.AX;
  }
  [[gnu::always_inline]] uint16_t read_bit() {
    inner_prologue("huff_read_bit", 15);
    uint16_t left = var(ds::huff_bits_left), cur;
    if (left != 0) {
      cur = uint16_t(var(ds::huff_cur) >> 1);
      set_var(ds::huff_bits_left, uint16_t(left - 1));
    } else {
      cur = read_byte();
      set_var(ds::huff_bits_left, 7);
    }
    set_var(ds::huff_cur, cur);
    R.AX = cur & 1;
    return R.AX;
  }

  // Walks a tree from node to a leaf; false on a node outside the arrays.
  [[gnu::always_inline]] bool walk(uint16_t& node, uint32_t cost_per_inner) {
    while (node > 256) {
      charge(cost_per_inner);
      poll();
      if (!child(read_bit(), node)) return false;
    }
    return true;
  }
  [[gnu::always_inline]] uint8_t literal(uint32_t cost_per_bit) {
    unsigned pix = 0;
    for (int k = 0; k < 8; ++k) {
      charge(cost_per_bit);
      poll();
      pix = (read_bit() << 7) | (pix >> 1);
    }
    return uint8_t(pix);
  }
  // The fallback walk and its escape into 8 literal bits.
  [[gnu::always_inline]] bool fallback(uint8_t& pix) {
    uint16_t node = var(ds::huff_fallback);
    if (!walk(node, 17)) return false;
    pix = node == 256 ? literal(11) : uint8_t(node);
    return true;
  }

  [[gnu::noinline]] bool whole_pixels(uint8_t& pix, uint32_t& left);
  [[gnu::always_inline]] void read_tree(uint32_t root);
  [[gnu::always_inline]] void put_pixel(uint8_t x);
  void decode();
  void decode_on(uint32_t z, uint32_t o);
  void decode_start();
  void set_children(uint16_t alloc, uint16_t children, uint32_t a);
  void decode_children(uint32_t z, uint32_t o, uint16_t limit);
  void trees_and_pixels();
  [[gnu::always_inline]] void trees_and_pixels_here();
};

template <bool F>
inline void Huff<F>::read_tree(uint32_t root) {
  // A call reads into its slot, a 1-branch continues into the node's other.
  todo.assign(1, root);
  while (!todo.empty() && !bad) {
    uint32_t slot = todo.back();
    todo.pop_back();
    inner_prologue("huff_read_tree", 48);
    uint16_t value;
    if (read_bit() == 0) {
      uint16_t n = var(ds::huff_next_node);
      set_var(ds::huff_next_node, uint16_t(n + 1));
      value = n;
      uint32_t zs, os;
      if (!child_slot(ds::huff_zero_children, n, zs) || !child_slot(ds::huff_one_children, n, os)) {
        bad = true;
        break;
      }
      todo.push_back(os);
      todo.push_back(zs);
    } else if (var(ds::huff_first_leaf)) {
      value = literal(14);
    } else {
      set_var(ds::huff_first_leaf, 1);
      value = 256;
    }
    slot_write(slot, value);
  }
}

template <bool F>
inline void Huff<F>::put_pixel(uint8_t x) {
  inner_prologue("huff_put_pixel", 100);
  uint32_t b = var_far(ds::huff_bank);
  uint16_t bseg = seg_of(b), boff = off_of(b);
  if (var(ds::huff_new_pic)) [[unlikely]] {
    uint16_t k = var(ds::huff_pic);
    if (k >= var(ds::huff_count)) {  // more pixels than the pictures hold
      bad = true;
      return;
    }
    uint8_t w = packed_byte(1 + 2 * k), h = packed_byte(2 + 2 * k);
    uint16_t units = uint16_t((w + 7) >> 3);
    uint16_t e = uint16_t(boff + 2 + 8 * k);
    const uint16_t pic_off = var(ds::huff_pic_off);
    outside([&] {
      host_write16(bseg, e, units);
      host_write16(bseg, uint16_t(e + 2), h);
      host_write16(bseg, uint16_t(e + 4), uint16_t(boff + pic_off));
      host_write16(bseg, uint16_t(e + 6), bseg);
    });
    set_var(ds::huff_pic, uint16_t(k + 1));
    set_var(ds::huff_new_pic, 0);
    set_var(ds::huff_row, 0);
    set_var(ds::huff_col, 0);
    set_var(ds::huff_width, w);
    set_var(ds::huff_height, h);
    set_var(ds::huff_units, units);
  }
  uint16_t units = var(ds::huff_units), row = var(ds::huff_row), col = var(ds::huff_col);
  uint16_t rel = uint16_t(var(ds::huff_pic_off) + row * units * 8 + col);
  uint16_t at = uint16_t(boff + rel);
  const uint32_t br = F ? room : bank_room;
  if (br && rel >= br) {
    bad = true;
    return;
  }
  if (uint8_t* h = bank.len && bseg == bank.seg ? bank.at(at) : nullptr)
    *h = x;
  else
    outside([&] { host_write8(bseg, at, x); });
  set_var(ds::huff_last_pix, at);
  set_var(uint16_t(ds::huff_last_pix + 2), bseg);
  col = uint16_t(col + 1);
  if (col == var(ds::huff_width)) {
    col = 0;
    row = uint16_t(row + 1);
    if (row == var(ds::huff_height)) {
      set_var(ds::huff_new_pic, 1);
      set_var(ds::huff_pic_off, uint16_t(var(ds::huff_pic_off) + var(ds::huff_height) * units * 8));
      set_var(ds::huff_done_pix, uint16_t(var(ds::huff_done_pix) + var(ds::huff_height) * var(ds::huff_width)));
    }
  }
  set_var(ds::huff_col, col);
  set_var(ds::huff_row, row);
}

template <bool F>
uint32_t pixels_left(const Huff<F>& h) {
  return h.var(ds::huff_pix_left) | uint32_t(h.var(ds::huff_pix_left + 2)) << 16;
}
template <bool F>
void set_pixels_left(Huff<F>& h, uint32_t v) {
  h.set_var(ds::huff_pix_left, uint16_t(v));
  h.set_var(ds::huff_pix_left + 2, uint16_t(v >> 16));
}

// huff_decode up to the child arrays: the prologue, the reader and the roots cleared.
template <>
void Huff<false>::decode_start() {
  native_prologue_a("huff_decode", 112);
  vars.open(DGROUP_SEG, ds::huff_last_pix, ds::huff_pic.end() - ds::huff_last_pix.off);
  bad = false;
  set_var(ds::huff_cur, 0);
  set_var(ds::huff_bits_left, 0);
  set_var(ds::huff_next_node, 257);
  set_var(ds::huff_fallback, 0);
  for (unsigned v = 0; v < 256; ++v) {
    native_charge(6);
    native_poll();
    set_var(uint16_t(ds::huff_roots + 2 * v), 0);
  }
  set_var(ds::huff_first_leaf, 0);
}

// A child array's block and the pointer the walks index by node number (node 257 at the block's start).
template <>
void Huff<false>::set_children(uint16_t alloc, uint16_t children, uint32_t a) {
  dg_set_far(alloc, a);
  dg_set_far(children, far_make(seg_of(a), uint16_t(off_of(a) - 514)));
}

// The trees and the pixels, on the child arrays z and o of `limit` nodes each (0: not allocated,
// nothing is read).
template <>
void Huff<false>::decode_children(uint32_t z, uint32_t o, uint16_t limit) {
  if (!z || !o) return;
  // The packed bank: from its header to the end of its segment (the stream's length is not known
  // beforehand); the bank: as far as its room, else to the end of its segment.
  const uint32_t p = var_far(ds::huff_packed), b = var_far(ds::huff_bank);
  packed.open(seg_of(p), off_of(p), 0x10000);
  zero.open(seg_of(z), off_of(z), 2u * limit);
  one.open(seg_of(o), off_of(o), 2u * limit);
  bank.open(seg_of(b), off_of(b), bank_room ? bank_room : 0x10000);
  const auto meets = [](const rtl_run& a, const rtl_run& r) { return a.p < r.p + r.len && r.p < a.p + a.len; };
  if (vars.len == kVarsEnd - ds::huff_last_pix.off && zero.len == 2u * limit && one.len == 2u * limit && !meets(vars, zero) &&
      !meets(vars, one) && !meets(vars, packed) && !meets(vars, bank)) {
    Huff<true> fast{packed, zero, one, bank, vars, {}, false, 0, {}};
    fast.take_clock();
    fast.trees_and_pixels();
    fast.give_clock();
  } else {
    trees_and_pixels();
  }
}

// The child arrays taken from the heap (given back by the unpacks).
template <>
void Huff<false>::decode() {
  decode_start();
  const uint16_t limit = var(ds::huff_node_limit);
  // Arrays that would pass their segment's end are refused like a failed allocation: the walks
  // address them inside the segment, and would wrap onto their block's header and the heap's links.
  const bool fits = 2u * limit <= kBlockRoom;
  const uint32_t z = fits && rtl_calloc_fn ? rtl_calloc_fn(2u * limit) : 0;
  set_children(ds::huff_zero_alloc, ds::huff_zero_children, z);
  const uint32_t o = fits && rtl_calloc_fn ? rtl_calloc_fn(2u * limit) : 0;
  set_children(ds::huff_one_alloc, ds::huff_one_children, o);
  decode_children(z, o, limit);
}

// The child arrays where the caller placed them.
template <>
void Huff<false>::decode_on(uint32_t z, uint32_t o) {
  decode_start();
  set_children(ds::huff_zero_alloc, ds::huff_zero_children, z);
  set_children(ds::huff_one_alloc, ds::huff_one_children, o);
  decode_children(z, o, var(ds::huff_node_limit));
}

// On a copy in a local whose address never leaves the function: the compiler then keeps the runs,
// the clock and the tests in registers instead of reloading them after every byte stored.
template <bool F>
void Huff<F>::trees_and_pixels() {
  Huff h = *this;
  h.trees_and_pixels_here();
  *this = h;
}

template <bool F>
inline void Huff<F>::trees_and_pixels_here() {
  set_var(ds::huff_first_leaf, 0);
  read_tree(far_make(DGROUP_SEG, ds::huff_fallback));
  for (unsigned v = 0; v < 256 && !bad; ++v) {
    charge(13);
    poll();
    set_var(ds::huff_first_leaf, 0);
    read_tree(far_make(DGROUP_SEG, uint16_t(ds::huff_roots + 2 * v)));
  }
  if (bad) return;
  uint32_t left = pixels_left(*this);
  if (left == 0) return;
  uint8_t pix;
  if (!fallback(pix)) return;
  put_pixel(pix);
  set_pixels_left(*this, --left);
  while (left != 0 && !bad) {
    if constexpr (F)
      if (whole_pixels(pix, left)) continue;
    uint16_t node = var(uint16_t(ds::huff_roots + 2 * pix));
    for (;;) {
      charge(109);
      poll();
      if (node <= 256) break;
      if (!child(read_bit(), node)) return;
    }
    if (node == 256) {
      if (!fallback(pix)) return;
    } else {
      pix = uint8_t(node);
    }
    put_pixel(pix);
    set_pixels_left(*this, --left);
  }
}

// F: the walk from node to a leaf on the next m bits of w (least significant first), taking them as
// it goes; false when the bits run out or a node lies outside the arrays (the pixel then goes step
// by step, which reads further or stops where the game's routines stop). The 1-branch array lies
// `one` bytes after the 0-branch array: the child is found without a branch on the bit.
[[gnu::always_inline]] inline bool walk_bits(const uint8_t* zero, ptrdiff_t one, uint32_t limit, uint16_t& node,
                                             uint64_t& w, unsigned& m) {
  while (node > 256) {
    const uint32_t i = uint16_t(node - 257);
    if (m == 0 || i >= limit) return false;
    const ptrdiff_t side = -ptrdiff_t(w & 1) & one;
    w >>= 1, --m;
    uint16_t v;
    std::memcpy(&v, zero + side + 2 * i, 2);
    node = v;
  }
  return true;
}

// F: pixels in one piece each while none of their polls and prologues has anything to do, with the
// bit reader and the picture's place in locals. A pixel's bits are walked first without writing
// anything, so that its cost, and with it whether the clock stays short of `due`, is known before
// it is put. The stream's next bits wait in a 64-bit word filled 8 bytes at a time; the walk only
// takes bits, and the pixel's charges and entries, like the game's reader state (its byte, the bits
// left in it, the index), follow from how many bits it took and how many bytes the game's reader
// would have fetched for them. The word is filled only from bytes before the ones this picture's
// pixels may be put on, so reading ahead sees what the game's reader sees. True when at least one
// pixel was put (the loop then looks again); false when the next pixel goes step by step (a new
// picture, a node outside the arrays, the end of a run, of the stream's bytes here or of the room,
// or a poll or prologue due).
template <bool F>
bool Huff<F>::whole_pixels(uint8_t& pix_ref, uint32_t& left_ref) {
  if constexpr (F) {
    const uint32_t za = var_far(ds::huff_zero_children), oa = var_far(ds::huff_one_children);
    const uint32_t base = var_far(ds::huff_base), bk = var_far(ds::huff_bank);
    if (za != far_make(zero.seg, uint16_t(zero.off - 514)) || oa != far_make(one.seg, uint16_t(one.off - 514)) ||
        seg_of(base) != packed.seg || !bank.len || seg_of(bk) != bank.seg || off_of(bk) != bank.off)
      return false;
    const uint16_t cur0 = var(ds::huff_cur), bits0 = var(ds::huff_bits_left), index0 = var(ds::huff_index);
    uint16_t row = var(ds::huff_row), col = var(ds::huff_col);
    const uint16_t units = var(ds::huff_units), width = var(ds::huff_width), height = var(ds::huff_height);
    // Only the states the game's routines leave: a new picture, or anything else, goes step by step.
    if (var(ds::huff_new_pic) || bits0 > 7 || row >= height || col >= width || width > units * 8u) return false;
    const uint32_t limit = std::min<uint32_t>(var(ds::huff_node_limit), std::min(zero.len, one.len) / 2);
    const uint8_t* const zp = zero.p;
    const ptrdiff_t op = one.p - zero.p;
    const uint16_t pic_off = var(ds::huff_pic_off), boff = off_of(bk), fallback_root = var(ds::huff_fallback);
    uint16_t roots[256];
    std::memcpy(roots, shadow.v + (ds::huff_roots - ds::huff_last_pix.off), sizeof roots);

    // A pixel's place from the bank's start, without the segment's wrap: the rest of this picture
    // lies in [put_from, put_to); a place past the bank's run or its room (a wrapped one too) goes
    // step by step.
    const uint32_t put_from = pic_off + uint32_t(row) * units * 8 + col, put_to = pic_off + uint32_t(height) * units * 8;
    const uint32_t rel_end = room ? std::min(room, bank.len) : bank.len;
    uint8_t* const bank_p = bank.p;
    uint32_t at = put_from;
    const uint32_t pad = units * 8u - width;
    // The stream's bytes from the index on, as far as they lie in one piece in the packed run, and
    // short of the bytes the rest of this picture may be put on.
    const uint8_t* src = nullptr;
    const uint8_t* src_end = nullptr;
    if (const uint32_t d = uint16_t(off_of(base) + index0 - packed.off); d < packed.len)
      src = packed.p + d, src_end = packed.p + packed.len;
    const uint8_t* const w_lo = bank_p + std::min(put_from, rel_end);
    const uint8_t* const w_hi = bank_p + std::min(put_to, rel_end);
    if (src && w_lo < w_hi) {
      if (w_lo >= src)
        src_end = std::min(src_end, w_lo);
      else if (w_hi > src)
        return false;
    }

    const bool inner = inner_on, logical = clock.logical;
    // Every poll and prologue of a pixel comes before its end: quiet while the clock at the end
    // stays short of `due`. With logical time the clock goes by entries: so many may still come.
    const uint64_t due = clock.due;
    if (logical ? clock.logical_now() >= due : clock.t >= due) return false;
    const uint64_t lim = logical ? (due - clock.lbase - 1) / kLogicalPerEntry + 1 : due - clock.t;
    // What may still be spent (clock units, or entries with logical time).
    const uint64_t budget0 = lim - (logical ? clock.entries : 0);
    uint64_t budget = budget0;
    // A pixel's cost in what the budget counts: per round of its context's walk (one per inner
    // node and the one that finds the leaf), per bit read and byte fetched by the inner routines,
    // per pixel put (the inner routine's prologue), and the rounds of the fallback and the literal.
    const uint32_t per_ent = inner;
    const uint32_t per_round = logical ? 0 : 109, per_fb = logical ? 0 : 17, per_lit = logical ? 0 : 8 * 11;
    const uint32_t per_bit = logical ? per_ent : inner ? 15 : 0, per_byte = logical ? per_ent : inner ? 10 : 0;
    const uint32_t per_pix = logical ? per_ent : inner ? 100 : 0;
    // Bits taken since the start, plus a skew: the game's reader has fetched (ts >> 3) - 1 bytes.
    const uint32_t skew = 15u - bits0;
    uint32_t ts = skew;
    // The bits left of the current byte, then the stream's bytes from q on.
    uint64_t win = (cur0 >> 1) & ((1u << bits0) - 1);
    unsigned nwin = bits0;
    const uint8_t* q = src;
    uint32_t left = left_ref;
    uint16_t node = pix_ref;
    uint32_t last = 0;
    bool stop = false;
    while (left != 0) {
      if (src_end - q >= 8) {
        uint64_t w;
        std::memcpy(&w, q, 8);
        win |= w << nwin;
        q += (63 - nwin) >> 3;
        nwin |= 56;
      } else {
        for (; nwin <= 56 && q < src_end; nwin += 8) win |= uint64_t(*q++) << nwin;
      }
      // The walk, on copies of the word.
      uint64_t w = win;
      unsigned m = nwin;
      uint16_t leaf = roots[uint8_t(node)];
      if (!walk_bits(zp, op, limit, leaf, w, m)) break;
      uint64_t more = per_round * (nwin - m + 1);
      if (leaf == 256) [[unlikely]] {
        const unsigned m1 = m;
        leaf = fallback_root;
        if (!walk_bits(zp, op, limit, leaf, w, m)) break;
        more += per_fb * (m1 - m);
        if (leaf == 256) {  // 8 literal bits, the first the lowest
          if (m < 8) break;
          leaf = uint16_t(w & 0xFF);
          w >>= 8, m -= 8;
          more += per_lit;
        }
      }
      const uint32_t bits = nwin - m;
      more += per_bit * bits + per_byte * (((ts + bits) >> 3) - (ts >> 3)) + per_pix;
      if (at >= rel_end || more >= budget) break;
      // Put.
      bank_p[at] = uint8_t(leaf);
      win = w, nwin = m, ts += bits;
      budget -= more;
      node = leaf;
      last = at++;
      --left;
      if (++col == width) {
        col = 0;
        at += pad;
        if (++row == height) {  // the next picture's start goes step by step
          stop = true;
          break;
        }
      }
    }
    if (left == left_ref) return false;
    const uint32_t taken = ts - skew, fetched = (ts >> 3) - 1, pixels = left_ref - left;
    // The reader as the game's leaves it: the last byte fetched shifted past the bits taken of it.
    const uint16_t bits_left = uint16_t(bits0 + 8 * fetched - taken);
    set_var(ds::huff_cur, fetched ? uint16_t(src[fetched - 1] >> (7 - bits_left)) : uint16_t(cur0 >> taken));
    set_var(ds::huff_bits_left, bits_left);
    set_var(ds::huff_index, uint16_t(index0 + fetched));
    set_var(ds::huff_last_pix, uint16_t(boff + last));
    set_var(uint16_t(ds::huff_last_pix + 2), seg_of(bk));
    if (stop) {
      set_var(ds::huff_new_pic, 1);
      set_var(ds::huff_pic_off, uint16_t(pic_off + height * units * 8));
      set_var(ds::huff_done_pix, uint16_t(var(ds::huff_done_pix) + height * width));
    }
    set_var(ds::huff_col, col);
    set_var(ds::huff_row, row);
    set_pixels_left(*this, left);
    if (taken) R.AX = var(ds::huff_cur) & 1;  // read_bit's result, the last thing that set it
    clock.entries += uint64_t(per_ent) * (taken + fetched + pixels);
    clock.t = logical ? clock.logical_now() : clock.t + (budget0 - budget);
    pix_ref = uint8_t(node), left_ref = left;
    return true;
  }
  return false;
}

// Steps 2-3 of both unpacks: the header fields.
void read_header(uint32_t p) {
  Huff<false> h;
  uint8_t n = host_read8(seg_of(p), off_of(p));
  h.set_var(ds::huff_count, n);
  dg_set_far(ds::huff_base, far_make(seg_of(p), uint16_t(off_of(p) + 2 * n + 1)));
  dg_set_far(ds::huff_packed, p);
  h.set_var(ds::huff_index, 0);
  h.set_var(ds::huff_zeroed, 0);
  uint16_t hi = huff_read_byte();
  h.set_var(ds::huff_node_limit, uint16_t(hi << 8 | huff_read_byte()));
  uint32_t total = 0;
  for (int k = 0; k < 4; ++k) total = total << 8 | huff_read_byte();
  set_pixels_left(h, total);
  h.set_var(ds::huff_total_lo, uint16_t(total));
}

void start_bank(uint32_t b) {
  uint16_t n = dg_word(ds::huff_count);
  dg_set_far(ds::huff_bank, b);
  host_write16(seg_of(b), off_of(b), n);
  dg_set_word(ds::huff_new_pic, 1);
  dg_set_word(ds::huff_pic, 0);
  dg_set_word(ds::huff_done_pix, 0);
  dg_set_word(ds::huff_pic_off, uint16_t(8 * n + 2));
}

void free_children() {
  if (!rtl_free_fn) return;
  if (uint32_t z = dg_far(ds::huff_zero_alloc)) rtl_free_fn(z);
  if (uint32_t o = dg_far(ds::huff_one_alloc)) rtl_free_fn(o);
}

}  // namespace

uint16_t huff_read_byte() { return Huff<false>().read_byte(); }
uint16_t huff_read_bit() { return Huff<false>().read_bit(); }
void huff_read_tree(uint32_t root) { Huff<false>().read_tree(root); }
void huff_put_pixel(uint16_t v) { Huff<false>().put_pixel(uint8_t(v)); }
void huff_decode() { Huff<false>().decode(); }

void huff_unpack_bank(uint32_t packed, uint32_t bank, uint16_t) {
  native_prologue_a("huff_unpack_bank", 111);
  if (rtl_hr_bank_begin) rtl_hr_bank_begin(packed);
  read_header(packed);
  start_bank(bank);
  bank_room = 0;
  huff_decode();
  if (rtl_hr_bank_done) rtl_hr_bank_done(bank);
  free_children();
}

void huff_unpack_bank_on(uint32_t packed, uint32_t bank, uint32_t room, uint32_t zero, uint32_t one) {
  native_prologue_a("huff_unpack_bank", 111);
  read_header(packed);
  start_bank(bank);
  bank_room = room;
  Huff<false>().decode_on(zero, one);
  bank_room = 0;
}

void huff_unpack_bank_alloc(uint32_t packed) {
  native_prologue_a("huff_unpack_bank_alloc", 133);
  if (rtl_hr_bank_begin) rtl_hr_bank_begin(packed);
  read_header(packed);
  Huff<false> h;
  uint16_t n = h.var(ds::huff_count);
  uint32_t size = 8u * n + 2;
  for (unsigned k = 0; k < n; ++k) {
    native_poll();
    native_charge(31);
    unsigned w = h.packed_byte(1 + 2 * k), ht = h.packed_byte(2 + 2 * k);
    unsigned units = w == 0 ? 0 : (w - 1) / 8 + 1;
    size += units * ht * 8;
  }
  // A bank past its segment's end cannot be addressed: it is refused like a failed allocation.
  uint32_t bank = size <= kBlockRoom && rtl_calloc_fn ? rtl_calloc_fn(size) : 0;
  dg_set_far(ds::huff_bank, bank);
  if (bank) {
    start_bank(bank);
    bank_room = size;
    huff_decode();
    bank_room = 0;
    if (rtl_hr_bank_done) rtl_hr_bank_done(bank);
    free_children();
  }
  if (rtl_free_fn) rtl_free_fn(packed);
}
