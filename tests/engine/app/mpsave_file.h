// Network savegame files for the tests: the magic, the description, the savegame image with an
// optional trailer and the humans' part, each with its length.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/mpsave.h"

namespace mpfile {

using bytes = std::vector<uint8_t>;

inline void put16(bytes& v, uint16_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); }
inline void put32(bytes& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> 8 * i));
}

// A trailer "QLMX" with these counts and as many bytes as they announce (plus extra).
inline bytes trailer(std::vector<uint16_t> counts, int32_t extra = 0) {
  bytes t = {'Q', 'L', 'M', 'X'};
  put16(t, uint16_t(counts.size()));
  for (uint16_t c : counts) put16(t, c);
  uint32_t c[7] = {0, 0, 0, 0, 10, 10, 10};
  for (size_t i = 0; i < counts.size() && i < 7; ++i) c[i] = counts[i];
  uint32_t body = (c[0] > 200 ? 18 * c[0] - 3600 : 0) + (c[1] > 50 ? 41 * c[1] - 2050 : 0) + (c[2] > 50 ? c[2] - 50 : 0) +
                  c[3] + (c[4] > 10 ? 7 * c[4] - 70 : 0) + (c[5] > 10 ? 8 * c[5] - 80 : 0) + (c[6] > 10 ? 9 * c[6] - 90 : 0);
  t.resize(size_t(int32_t(t.size() + body) + extra), 0);
  return t;
}

inline bytes humans(int n, uint16_t len = 627, uint16_t version = 1) {
  bytes h;
  put16(h, version);
  h.push_back(uint8_t(n));
  for (int i = 0; i < n; ++i) {
    h.push_back(uint8_t(i + 1)), h.push_back(0);
    put16(h, len);
    h.resize(h.size() + len, uint8_t(i));
  }
  return h;
}

inline bytes file(const bytes& image, const bytes& hum, const std::string& desc = "{}\n") {
  bytes f = {'Q', 'L', 'M', 'M', 'P', 'S', 'V', '1'};
  put32(f, uint32_t(desc.size()));
  f.insert(f.end(), desc.begin(), desc.end());
  put32(f, uint32_t(image.size()));
  f.insert(f.end(), image.begin(), image.end());
  put32(f, uint32_t(hum.size()));
  f.insert(f.end(), hum.begin(), hum.end());
  return f;
}

inline bytes image(const bytes& tail = {}) {
  bytes i(MPSAVE_IMAGE_MIN + tail.size(), 0x11);
  std::copy(tail.begin(), tail.end(), i.begin() + MPSAVE_IMAGE_MIN);
  return i;
}

}  // namespace mpfile
