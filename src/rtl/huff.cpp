// Huffman picture banks: the game's unpacking routines, their work variables and their costs.
//
// Banks may come from other players' packs: the trees are read without recursion, every node
// number is checked against the node limit before it indexes a child array, a picture index never
// passes the bank's count, and a bank allocated here is never written past its end.
#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "core/events.h"
#include "game/ds_map.h"
#include "rtl/rtl.h"
#include "rtl/run.h"

namespace {

// Set when the stream breaks the format in a way that would index outside a table.
bool bad = false;
// Bytes of the bank buffer the unpack may write (pixels from the bank's start); 0 = unknown.
uint32_t bank_room = 0;

// The inner routines charge their prologue only where the game's own would run with time.
void inner_prologue(const char* name, uint32_t cost) {
  if (!seats_humans && (!fast_rooms || difftest_on)) native_prologue_a(name, cost);
}

// Inside huff_decode, after its allocations: the packed bank, the two child arrays and the bank
// being filled, translated once (the variables that point at them do not change there).
rtl_run packed_run, zero_run, one_run, bank_run;
// The work variables in the data segment, translated once inside huff_decode.
rtl_run vars_run;

uint16_t var(uint16_t off) { return rtl_var(vars_run, off); }
void set_var(uint16_t off, uint16_t v) { rtl_set_var(vars_run, off, v); }
uint32_t var_far(uint16_t off) { return var(off) | uint32_t(var(uint16_t(off + 2))) << 16; }

uint8_t run_read8(const rtl_run& r, uint16_t seg, uint16_t off) {
  return r.len && seg == r.seg ? r.read8(off) : host_read8(seg, off);
}
// A word of a child array (through its run when open) or of a root slot in the data segment.
uint16_t slot_read(const rtl_run& r, uint32_t slot) {
  const uint16_t seg = seg_of(slot), off = off_of(slot);
  if (r.len && seg == r.seg)
    if (const uint8_t* h = r.at(off); h && r.at(uint16_t(off + 1))) return uint16_t(h[0] | h[1] << 8);
  return host_read16(seg, off);
}
void slot_write(uint32_t slot, uint16_t v) {
  const uint16_t seg = seg_of(slot), off = off_of(slot);
  for (const rtl_run* r : {&zero_run, &one_run})
    if (r->len && seg == r->seg && r->at(off) && r->at(uint16_t(off + 1))) return r->write16(off, v);
  host_write16(seg, off, v);
}
uint8_t packed_byte(unsigned i) {
  uint32_t p = var_far(ds::huff_packed);
  return run_read8(packed_run, seg_of(p), uint16_t(off_of(p) + i));
}

// A child slot of inner node n, or false when n is outside the arrays.
bool child_slot(uint16_t arr514, uint16_t n, uint32_t& slot) {
  if (n < 257 || unsigned(n - 257) >= var(ds::huff_node_limit)) return false;
  uint32_t a = var_far(arr514);
  slot = far_make(seg_of(a), uint16_t(off_of(a) + 2 * n));
  return true;
}

// The child of node along bit: false on a node outside the arrays.
bool child(uint16_t bit, uint16_t& node) {
  uint32_t slot;
  if (!child_slot(bit ? ds::huff_one_children : ds::huff_zero_children, node, slot)) return false;
  node = slot_read(bit ? one_run : zero_run, slot);
  return true;
}

// Walks a tree from node to a leaf; false on a node outside the arrays.
bool walk(uint16_t& node, uint32_t cost_per_inner) {
  while (node > 256) {
    native_charge(cost_per_inner);
    native_poll();
    if (!child(huff_read_bit(), node)) return false;
  }
  return true;
}

uint8_t literal(uint32_t cost_per_bit) {
  unsigned pix = 0;
  for (int k = 0; k < 8; ++k) {
    native_charge(cost_per_bit);
    native_poll();
    pix = (huff_read_bit() << 7) | (pix >> 1);
  }
  return uint8_t(pix);
}

uint32_t pixels_left() { return var(ds::huff_pix_left) | uint32_t(var(ds::huff_pix_left + 2)) << 16; }
void set_pixels_left(uint32_t v) {
  set_var(ds::huff_pix_left, uint16_t(v));
  set_var(ds::huff_pix_left + 2, uint16_t(v >> 16));
}

// Steps 2-3 of both unpacks: the header fields.
void read_header(uint32_t packed) {
  uint8_t n = host_read8(seg_of(packed), off_of(packed));
  set_var(ds::huff_count, n);
  dg_set_far(ds::huff_base, far_make(seg_of(packed), uint16_t(off_of(packed) + 2 * n + 1)));
  dg_set_far(ds::huff_packed, packed);
  set_var(ds::huff_index, 0);
  set_var(ds::huff_zeroed, 0);
  uint16_t hi = huff_read_byte();
  set_var(ds::huff_node_limit, uint16_t(hi << 8 | huff_read_byte()));
  uint32_t total = 0;
  for (int k = 0; k < 4; ++k) total = total << 8 | huff_read_byte();
  set_pixels_left(total);
  set_var(ds::huff_total_lo, uint16_t(total));
}

void start_bank(uint32_t bank) {
  uint16_t n = var(ds::huff_count);
  dg_set_far(ds::huff_bank, bank);
  host_write16(seg_of(bank), off_of(bank), n);
  set_var(ds::huff_new_pic, 1);
  set_var(ds::huff_pic, 0);
  set_var(ds::huff_done_pix, 0);
  set_var(ds::huff_pic_off, uint16_t(8 * n + 2));
}

void free_children() {
  if (!rtl_free_fn) return;
  if (uint32_t z = var_far(ds::huff_zero_alloc)) rtl_free_fn(z);
  if (uint32_t o = var_far(ds::huff_one_alloc)) rtl_free_fn(o);
}

}  // namespace

uint16_t huff_read_byte() {
  inner_prologue("huff_read_byte", 10);
  uint32_t base = var_far(ds::huff_base);
  uint16_t i = var(ds::huff_index);
  set_var(ds::huff_index, uint16_t(i + 1));
  R.AX = run_read8(packed_run, seg_of(base), uint16_t(off_of(base) + i));
  return R.AX;
}

uint16_t huff_read_bit() {
  inner_prologue("huff_read_bit", 15);
  uint16_t left = var(ds::huff_bits_left), cur;
  if (left != 0) {
    cur = uint16_t(var(ds::huff_cur) >> 1);
    set_var(ds::huff_bits_left, uint16_t(left - 1));
  } else {
    cur = huff_read_byte();
    set_var(ds::huff_bits_left, 7);
  }
  set_var(ds::huff_cur, cur);
  R.AX = cur & 1;
  return R.AX;
}

void huff_read_tree(uint32_t root) {
  // Slots still to fill: a call reads into its slot, a 1-branch continues into the node's other.
  std::vector<uint32_t> todo{root};
  while (!todo.empty() && !bad) {
    uint32_t slot = todo.back();
    todo.pop_back();
    inner_prologue("huff_read_tree", 48);
    uint16_t value;
    if (huff_read_bit() == 0) {
      uint16_t n = var(ds::huff_next_node);
      set_var(ds::huff_next_node, uint16_t(n + 1));
      value = n;
      uint32_t zero, one;
      if (!child_slot(ds::huff_zero_children, n, zero) || !child_slot(ds::huff_one_children, n, one)) {
        bad = true;
        break;
      }
      todo.push_back(one);
      todo.push_back(zero);
    } else if (var(ds::huff_first_leaf)) {
      value = literal(14);
    } else {
      set_var(ds::huff_first_leaf, 1);
      value = 256;
    }
    slot_write(slot, value);
  }
}

void huff_put_pixel(uint16_t v) {
  const uint8_t x = uint8_t(v);
  inner_prologue("huff_put_pixel", 100);
  uint32_t bank = var_far(ds::huff_bank);
  uint16_t bseg = seg_of(bank), boff = off_of(bank);
  if (var(ds::huff_new_pic)) {
    uint16_t k = var(ds::huff_pic);
    if (k >= var(ds::huff_count)) {  // more pixels than the pictures hold
      bad = true;
      return;
    }
    uint8_t w = packed_byte(1 + 2 * k), h = packed_byte(2 + 2 * k);
    uint16_t units = uint16_t((w + 7) >> 3);
    uint16_t e = uint16_t(boff + 2 + 8 * k);
    host_write16(bseg, e, units);
    host_write16(bseg, uint16_t(e + 2), h);
    host_write16(bseg, uint16_t(e + 4), uint16_t(boff + var(ds::huff_pic_off)));
    host_write16(bseg, uint16_t(e + 6), bseg);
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
  if (bank_room && rel >= bank_room) {
    bad = true;
    return;
  }
  if (uint8_t* h = bank_run.len && bseg == bank_run.seg ? bank_run.at(at) : nullptr)
    *h = x;
  else
    host_write8(bseg, at, x);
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

void huff_decode() {
  native_prologue_a("huff_decode", 112);
  struct Close {
    ~Close() { vars_run.close(), packed_run.close(), zero_run.close(), one_run.close(), bank_run.close(); }
  } close;
  vars_run.open(DGROUP_SEG, ds::huff_last_pix, ds::huff_pic.end() - ds::huff_last_pix.off);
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
  uint16_t limit = var(ds::huff_node_limit);
  uint32_t zero = rtl_calloc_fn ? rtl_calloc_fn(2u * limit) : 0;
  dg_set_far(ds::huff_zero_alloc, zero);
  dg_set_far(ds::huff_zero_children, far_make(seg_of(zero), uint16_t(off_of(zero) - 514)));
  uint32_t one = rtl_calloc_fn ? rtl_calloc_fn(2u * limit) : 0;
  dg_set_far(ds::huff_one_alloc, one);
  dg_set_far(ds::huff_one_children, far_make(seg_of(one), uint16_t(off_of(one) - 514)));
  if (!zero || !one) return;
  // The packed bank: from its header to the end of its segment (the stream's length is not known
  // beforehand); the bank: as far as its room, else to the end of its segment.
  const uint32_t packed = var_far(ds::huff_packed), bank = var_far(ds::huff_bank);
  packed_run.open(seg_of(packed), off_of(packed), 0x10000);
  zero_run.open(seg_of(zero), off_of(zero), 2u * limit);
  one_run.open(seg_of(one), off_of(one), 2u * limit);
  bank_run.open(seg_of(bank), off_of(bank), bank_room ? bank_room : 0x10000);
  set_var(ds::huff_first_leaf, 0);
  huff_read_tree(far_make(DGROUP_SEG, ds::huff_fallback));
  for (unsigned v = 0; v < 256 && !bad; ++v) {
    native_charge(13);
    native_poll();
    set_var(ds::huff_first_leaf, 0);
    huff_read_tree(far_make(DGROUP_SEG, uint16_t(ds::huff_roots + 2 * v)));
  }
  if (bad) return;
  // The fallback walk and its escape into 8 literal bits.
  auto fallback = [](uint8_t& pix) {
    uint16_t node = var(ds::huff_fallback);
    if (!walk(node, 17)) return false;
    pix = node == 256 ? literal(11) : uint8_t(node);
    return true;
  };
  uint32_t left = pixels_left();
  if (left == 0) return;
  uint8_t pix;
  if (!fallback(pix)) return;
  huff_put_pixel(pix);
  set_pixels_left(--left);
  while (left != 0 && !bad) {
    uint16_t node = var(uint16_t(ds::huff_roots + 2 * pix));
    for (;;) {
      native_charge(109);
      native_poll();
      if (node <= 256) break;
      if (!child(huff_read_bit(), node)) return;
    }
    if (node == 256) {
      if (!fallback(pix)) return;
    } else {
      pix = uint8_t(node);
    }
    huff_put_pixel(pix);
    set_pixels_left(--left);
  }
}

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

void huff_unpack_bank_alloc(uint32_t packed) {
  native_prologue_a("huff_unpack_bank_alloc", 133);
  if (rtl_hr_bank_begin) rtl_hr_bank_begin(packed);
  read_header(packed);
  uint16_t n = var(ds::huff_count);
  uint32_t size = 8u * n + 2;
  for (unsigned k = 0; k < n; ++k) {
    native_poll();
    native_charge(31);
    unsigned w = packed_byte(1 + 2 * k), h = packed_byte(2 + 2 * k);
    unsigned units = w == 0 ? 0 : (w - 1) / 8 + 1;
    size += units * h * 8;
  }
  // A bank past a segment cannot be addressed: it is refused like a failed allocation.
  uint32_t bank = size <= 0xFFFF && rtl_calloc_fn ? rtl_calloc_fn(size) : 0;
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
