// Huffman picture banks: the game's unpacking routines, their work variables and their costs.
//
// Banks may come from other players' packs: the trees are read without recursion, every node
// number is checked against the node limit before it indexes a child array, a picture index never
// passes the bank's count, and a bank allocated here is never written past its end.
#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "core/events.h"
#include "rtl/rtl.h"

namespace {

constexpr uint16_t kLastPix = 0xA438, kNewPic = 0xA43C, kZero514 = 0xA43E, kDonePix = 0xA442;
constexpr uint16_t kTotalLo = 0xA444, kHeight = 0xA446, kBitsLeft = 0xA448, kRoots = 0xA44A;
constexpr uint16_t kWidth = 0xA64A, kRow = 0xA64C, kZeroed = 0xA64E, kFirstLeaf = 0xA650;
constexpr uint16_t kPixLeft = 0xA652, kIndex = 0xA656, kNodeLimit = 0xA658, kCur = 0xA65A;
constexpr uint16_t kBank = 0xA65C, kUnits = 0xA660, kCount = 0xA662, kBase = 0xA664;
constexpr uint16_t kZeroAlloc = 0xA668, kPicOff = 0xA66C, kPacked = 0xA66E, kCol = 0xA672;
constexpr uint16_t kOneAlloc = 0xA674, kNextNode = 0xA678, kOne514 = 0xA67E, kFallback = 0xA682;
constexpr uint16_t kPic = 0xA684;

// Set when the stream breaks the format in a way that would index outside a table.
bool bad = false;
// Bytes of the bank buffer the unpack may write (pixels from the bank's start); 0 = unknown.
uint32_t bank_room = 0;

// The inner routines charge their prologue only where the game's own would run with time.
void inner_prologue(const char* name, uint32_t cost) {
  if (!seats_humans && (!fast_rooms || difftest_on)) native_prologue_a(name, cost);
}

uint8_t packed_byte(unsigned i) {
  uint32_t p = dg_far(kPacked);
  return host_read8(far_seg(p), uint16_t(far_off(p) + i));
}

// A child slot of inner node n, or false when n is outside the arrays.
bool child_slot(uint16_t arr514, uint16_t n, uint32_t& slot) {
  if (n < 257 || unsigned(n - 257) >= dg_word(kNodeLimit)) return false;
  uint32_t a = dg_far(arr514);
  slot = far_ptr(far_seg(a), uint16_t(far_off(a) + 2 * n));
  return true;
}

// Walks a tree from node to a leaf; false on a node outside the arrays.
bool walk(uint16_t& node, uint32_t cost_per_inner) {
  while (node > 256) {
    native_charge(cost_per_inner);
    native_poll();
    uint16_t bit = huff_read_bit();
    uint32_t slot;
    if (!child_slot(bit ? kOne514 : kZero514, node, slot)) return false;
    node = host_read16(far_seg(slot), far_off(slot));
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

uint32_t pixels_left() { return dg_word(kPixLeft) | uint32_t(dg_word(kPixLeft + 2)) << 16; }
void set_pixels_left(uint32_t v) {
  dg_set_word(kPixLeft, uint16_t(v));
  dg_set_word(kPixLeft + 2, uint16_t(v >> 16));
}

// Steps 2-3 of both unpacks: the header fields.
void read_header(uint32_t packed) {
  uint8_t n = host_read8(far_seg(packed), far_off(packed));
  dg_set_word(kCount, n);
  dg_set_far(kBase, far_ptr(far_seg(packed), uint16_t(far_off(packed) + 2 * n + 1)));
  dg_set_far(kPacked, packed);
  dg_set_word(kIndex, 0);
  dg_set_word(kZeroed, 0);
  uint16_t hi = huff_read_byte();
  dg_set_word(kNodeLimit, uint16_t(hi << 8 | huff_read_byte()));
  uint32_t total = 0;
  for (int k = 0; k < 4; ++k) total = total << 8 | huff_read_byte();
  set_pixels_left(total);
  dg_set_word(kTotalLo, uint16_t(total));
}

void start_bank(uint32_t bank) {
  uint16_t n = dg_word(kCount);
  dg_set_far(kBank, bank);
  host_write16(far_seg(bank), far_off(bank), n);
  dg_set_word(kNewPic, 1);
  dg_set_word(kPic, 0);
  dg_set_word(kDonePix, 0);
  dg_set_word(kPicOff, uint16_t(8 * n + 2));
}

void free_children() {
  if (!rtl_free_fn) return;
  if (uint32_t z = dg_far(kZeroAlloc)) rtl_free_fn(z);
  if (uint32_t o = dg_far(kOneAlloc)) rtl_free_fn(o);
}

}  // namespace

uint16_t huff_read_byte() {
  inner_prologue("huff_read_byte", 10);
  uint32_t base = dg_far(kBase);
  uint16_t i = dg_word(kIndex);
  dg_set_word(kIndex, uint16_t(i + 1));
  R.AX = host_read8(far_seg(base), uint16_t(far_off(base) + i));
  return R.AX;
}

uint16_t huff_read_bit() {
  inner_prologue("huff_read_bit", 15);
  uint16_t left = dg_word(kBitsLeft), cur;
  if (left != 0) {
    cur = uint16_t(dg_word(kCur) >> 1);
    dg_set_word(kBitsLeft, uint16_t(left - 1));
  } else {
    cur = huff_read_byte();
    dg_set_word(kBitsLeft, 7);
  }
  dg_set_word(kCur, cur);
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
      uint16_t n = dg_word(kNextNode);
      dg_set_word(kNextNode, uint16_t(n + 1));
      value = n;
      uint32_t zero, one;
      if (!child_slot(kZero514, n, zero) || !child_slot(kOne514, n, one)) {
        bad = true;
        break;
      }
      todo.push_back(one);
      todo.push_back(zero);
    } else if (dg_word(kFirstLeaf)) {
      value = literal(14);
    } else {
      dg_set_word(kFirstLeaf, 1);
      value = 256;
    }
    host_write16(far_seg(slot), far_off(slot), value);
  }
}

void huff_put_pixel(uint16_t v) {
  const uint8_t x = uint8_t(v);
  inner_prologue("huff_put_pixel", 100);
  uint32_t bank = dg_far(kBank);
  uint16_t bseg = far_seg(bank), boff = far_off(bank);
  if (dg_word(kNewPic)) {
    uint16_t k = dg_word(kPic);
    if (k >= dg_word(kCount)) {  // more pixels than the pictures hold
      bad = true;
      return;
    }
    uint8_t w = packed_byte(1 + 2 * k), h = packed_byte(2 + 2 * k);
    uint16_t units = uint16_t((w + 7) >> 3);
    uint16_t e = uint16_t(boff + 2 + 8 * k);
    host_write16(bseg, e, units);
    host_write16(bseg, uint16_t(e + 2), h);
    host_write16(bseg, uint16_t(e + 4), uint16_t(boff + dg_word(kPicOff)));
    host_write16(bseg, uint16_t(e + 6), bseg);
    dg_set_word(kPic, uint16_t(k + 1));
    dg_set_word(kNewPic, 0);
    dg_set_word(kRow, 0);
    dg_set_word(kCol, 0);
    dg_set_word(kWidth, w);
    dg_set_word(kHeight, h);
    dg_set_word(kUnits, units);
  }
  uint16_t units = dg_word(kUnits), row = dg_word(kRow), col = dg_word(kCol);
  uint16_t rel = uint16_t(dg_word(kPicOff) + row * units * 8 + col);
  uint16_t at = uint16_t(boff + rel);
  if (bank_room && rel >= bank_room) {
    bad = true;
    return;
  }
  host_write8(bseg, at, x);
  dg_set_far(kLastPix, far_ptr(bseg, at));
  col = uint16_t(col + 1);
  if (col == dg_word(kWidth)) {
    col = 0;
    row = uint16_t(row + 1);
    if (row == dg_word(kHeight)) {
      dg_set_word(kNewPic, 1);
      dg_set_word(kPicOff, uint16_t(dg_word(kPicOff) + dg_word(kHeight) * units * 8));
      dg_set_word(kDonePix, uint16_t(dg_word(kDonePix) + dg_word(kHeight) * dg_word(kWidth)));
    }
  }
  dg_set_word(kCol, col);
  dg_set_word(kRow, row);
}

void huff_decode() {
  native_prologue_a("huff_decode", 112);
  bad = false;
  dg_set_word(kCur, 0);
  dg_set_word(kBitsLeft, 0);
  dg_set_word(kNextNode, 257);
  dg_set_word(kFallback, 0);
  for (unsigned v = 0; v < 256; ++v) {
    native_charge(6);
    native_poll();
    dg_set_word(uint16_t(kRoots + 2 * v), 0);
  }
  dg_set_word(kFirstLeaf, 0);
  uint16_t limit = dg_word(kNodeLimit);
  uint32_t zero = rtl_calloc_fn ? rtl_calloc_fn(2u * limit) : 0;
  dg_set_far(kZeroAlloc, zero);
  dg_set_far(kZero514, far_ptr(far_seg(zero), uint16_t(far_off(zero) - 514)));
  uint32_t one = rtl_calloc_fn ? rtl_calloc_fn(2u * limit) : 0;
  dg_set_far(kOneAlloc, one);
  dg_set_far(kOne514, far_ptr(far_seg(one), uint16_t(far_off(one) - 514)));
  if (!zero || !one) return;
  dg_set_word(kFirstLeaf, 0);
  huff_read_tree(far_ptr(DGROUP_SEG, kFallback));
  for (unsigned v = 0; v < 256 && !bad; ++v) {
    native_charge(13);
    native_poll();
    dg_set_word(kFirstLeaf, 0);
    huff_read_tree(far_ptr(DGROUP_SEG, uint16_t(kRoots + 2 * v)));
  }
  if (bad) return;
  // The fallback walk and its escape into 8 literal bits.
  auto fallback = [](uint8_t& pix) {
    uint16_t node = dg_word(kFallback);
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
    uint16_t node = dg_word(uint16_t(kRoots + 2 * pix));
    for (;;) {
      native_charge(109);
      native_poll();
      if (node <= 256) break;
      uint32_t slot;
      if (!child_slot(huff_read_bit() ? kOne514 : kZero514, node, slot)) return;
      node = host_read16(far_seg(slot), far_off(slot));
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
  uint16_t n = dg_word(kCount);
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
  dg_set_far(kBank, bank);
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
