// The picture banks both Huffman benchmarks decode (the engine's unpack on emulated memory in
// bench_rtl, the launcher's host decoder in bench_pictures), so that their figures compare on the
// same bytes. Each bank fits one segment, as the game's do.
#pragma once
#include <cstdint>
#include <vector>

#include "huffbank.h"

namespace bench {

// Eight 96 x 80 pictures of diagonal bands in 40 colours: short codes.
inline std::vector<kit::Pic> bandPictures() {
  std::vector<kit::Pic> pics;
  for (int k = 0; k < 8; ++k) {
    kit::Pic p{96, 80, {}};
    for (int i = 0; i < 96 * 80; ++i) p.pix.push_back(uint8_t((i / 96 + i % 96 / 5 + k) % 40));
    pics.push_back(p);
  }
  return pics;
}

// n pictures of w x h room-like content: bands, blocks and a little noise (longer codes, literals).
inline std::vector<kit::Pic> roomLikePictures(int n, int w, int h) {
  std::vector<kit::Pic> v;
  uint32_t seed = 1;
  for (int k = 0; k < n; ++k) {
    kit::Pic p{w, h, kit::Bytes(size_t(w) * size_t(h))};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1103515245 + 12345;
        uint8_t v0 = uint8_t(16 + (y / 12) % 8 + 8 * ((x / 32 + k) % 4));
        p.pix[size_t(y * w + x)] = (seed >> 16) % 23 == 0 ? uint8_t(seed >> 24) : v0;
      }
    v.push_back(std::move(p));
  }
  return v;
}

inline int64_t pixelCount(const std::vector<kit::Pic>& pics) {
  int64_t n = 0;
  for (const kit::Pic& p : pics) n += int64_t(p.w) * p.h;
  return n;
}

}  // namespace bench
