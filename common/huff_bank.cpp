#include "huff_bank.h"

#include <algorithm>
#include <array>

namespace {

constexpr unsigned kEscape = 256;
constexpr unsigned kFirstNode = 257;

// Bits of a bank's stream, least significant first. `ok` drops to false at the first read past
// the end; callers check it once per step instead of per bit.
struct Bits {
  const uint8_t* data;
  size_t size, pos;
  unsigned cur = 0;
  int left = 0;
  bool ok = true;

  unsigned bit() {
    if (left == 0) {
      if (pos >= size) {
        ok = false;
        return 0;
      }
      cur = data[pos++];
      left = 7;
    } else {
      cur >>= 1;
      --left;
    }
    return cur & 1;
  }
  unsigned byte() {
    unsigned v = 0;
    for (int i = 0; i < 8; ++i) v |= bit() << i;
    return v;
  }
};

struct Trees {
  uint32_t limit;
  uint32_t next = kFirstNode;
  std::vector<uint16_t> kid[2];  // indexed by node - 257
  explicit Trees(uint32_t l) : limit(l) {
    kid[0].assign(l, 0);
    kid[1].assign(l, 0);
  }
};

// Pre-order tree, left subtree first, read with an explicit stack: the depth is bounded only by
// the node limit (and the options), which a foreign bank chooses.
huff_error read_tree(Bits& in, Trees& t, unsigned max_depth, uint16_t& root) {
  struct Open {
    uint16_t node;
    bool right;
  };
  std::vector<Open> stack;
  bool first_leaf = true;
  for (;;) {
    const unsigned b = in.bit();
    if (!in.ok) return huff_error::damaged;
    uint16_t val;
    if (b) {
      if (first_leaf) {
        first_leaf = false;
        val = kEscape;
      } else {
        val = uint16_t(in.byte());
        if (!in.ok) return huff_error::damaged;
      }
    } else {
      const uint32_t m = t.next++;
      if (m - kFirstNode >= t.limit) return huff_error::too_large;
      if (max_depth && stack.size() >= max_depth) return huff_error::too_deep;
      stack.push_back({uint16_t(m), false});
      continue;
    }
    // Hand the finished subtree up: a left child opens the right one, a right child closes its node.
    for (;;) {
      if (stack.empty()) {
        root = val;
        return huff_error::none;
      }
      Open& top = stack.back();
      if (!top.right) {
        t.kid[0][top.node - kFirstNode] = val;
        top.right = true;
        break;
      }
      t.kid[1][top.node - kFirstNode] = val;
      val = top.node;
      stack.pop_back();
    }
  }
}

// Every inner node below t.next was numbered under the limit, so its index is in range; a child
// never names a node beyond t.next because children are recorded only once read.
inline unsigned walk(Bits& in, const Trees& t, unsigned v) {
  while (v > kEscape) v = t.kid[in.bit()][v - kFirstNode];
  return v;
}

}  // namespace

huff_error huff_bank_decode(const uint8_t* data, size_t size, const huff_options& opt, std::vector<huff_picture>& out) {
  out.clear();
  if (size == 0 || size < opt.min_size) return huff_error::damaged;
  const unsigned n = data[0];
  if (n == 0) return huff_error::empty;
  const size_t head = 2 * size_t(n) + 7;
  if (size < head) return huff_error::damaged;
  uint64_t sum = 0;
  for (unsigned i = 0; i < n; ++i) sum += uint64_t(data[1 + 2 * i]) * data[2 + 2 * i];
  const size_t at = 2 * size_t(n) + 1;
  const uint32_t limit = uint32_t(data[at]) << 8 | data[at + 1];
  const uint32_t total = uint32_t(data[at + 2]) << 24 | uint32_t(data[at + 3]) << 16 | uint32_t(data[at + 4]) << 8 | data[at + 5];
  if (total != sum) return huff_error::mismatch;

  Bits in{data, size, head};
  Trees t(limit);
  uint16_t global = 0;
  if (huff_error e = read_tree(in, t, opt.max_depth, global); e != huff_error::none) return e;
  std::array<uint16_t, 256> ctx;
  for (auto& c : ctx)
    if (huff_error e = read_tree(in, t, opt.max_depth, c); e != huff_error::none) return e;

  // Every pixel takes at least one bit, so a total beyond that is cut short; grow as bits arrive
  // rather than trust the header's total.
  std::vector<uint8_t> pix;
  pix.reserve(size_t(std::min<uint64_t>(total, uint64_t(size - in.pos) * 8 + 8)));
  unsigned prev = 0;
  for (uint32_t i = 0; i < total; ++i) {
    unsigned v = i == 0 ? kEscape : walk(in, t, ctx[prev]);
    if (v == kEscape) v = walk(in, t, global);
    if (v == kEscape) v = in.byte();
    if (!in.ok) return huff_error::damaged;
    pix.push_back(uint8_t(v));
    prev = v;
  }

  out.resize(n);
  size_t off = 0;
  for (unsigned i = 0; i < n; ++i) {
    huff_picture& p = out[i];
    p.w = data[1 + 2 * i];
    p.h = data[2 + 2 * i];
    const size_t len = size_t(p.w) * size_t(p.h);
    p.pix.assign(pix.begin() + std::ptrdiff_t(off), pix.begin() + std::ptrdiff_t(off + len));
    off += len;
  }
  return huff_error::none;
}
