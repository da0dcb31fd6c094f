// The game's packed picture banks (Huffman-coded, one pixel stream for all pictures) unpacked into
// host memory, rows not padded. Banks come from game folders and from other players' packs: every
// read and every tree index is checked, and trees are read without recursion.
//
// Layout: u8 count n, n pairs (u8 width, u8 height), u16 big-endian node limit, u32 big-endian pixel
// total, then the bit stream (least significant bit first): the fallback tree, 256 context trees
// (one per previous pixel value), then the pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct huff_picture {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;  // w x h, row by row
};

enum class huff_error {
  none,
  damaged,     // cut short, a header that does not fit, a tree or pixel past the end
  empty,       // a count of 0
  mismatch,    // the total is not the sum of the pictures' sizes
  too_large,   // more inner nodes than the limit
  too_deep,    // a tree nested deeper than the options allow
};

struct huff_options {
  size_t min_size = 1;     // shorter resources are damaged
  unsigned max_depth = 0;  // deepest tree nesting allowed, 0: any the node limit allows
};

// Unpacks the bank into out (cleared first); on failure out is left empty.
huff_error huff_bank_decode(const uint8_t* data, size_t size, const huff_options& opt, std::vector<huff_picture>& out);
