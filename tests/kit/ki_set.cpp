/*
 * Builds a picture set in memory, little-endian throughout. Every picture is coded before the
 * index is written, because each index record holds the offset and length of its coded bytes. The
 * size and hash in a record come from the low picture, whatever the coded bytes hold.
 */
#include "ki_set.h"

#include <algorithm>

namespace kit {

namespace {
void put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void put32(Bytes& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }
}  // namespace

uint32_t ki_hash(const Pic& p) {
  uint32_t h = 0x811C9DC5u;
  for (uint8_t b : p.pix) h = (h ^ b) * 16777619u;
  return h;
}

Bytes ki_enlarge(const Pic& p) {
  Bytes out(size_t(16) * p.w * p.h);
  for (int y = 0; y < 4 * p.h; ++y)
    for (int x = 0; x < 4 * p.w; ++x) out[size_t(y) * 4 * p.w + x] = p.at(x / 4, y / 4);
  return out;
}

Bytes ki_code(const Bytes& px) {
  Bytes out, lit;
  auto flush = [&] {
    for (size_t i = 0; i < lit.size(); i += 128) {
      const size_t n = std::min<size_t>(128, lit.size() - i);
      out.push_back(uint8_t(n - 1));
      out.insert(out.end(), lit.begin() + std::ptrdiff_t(i), lit.begin() + std::ptrdiff_t(i + n));
    }
    lit.clear();
  };
  for (size_t i = 0; i < px.size();) {
    size_t run = 1;
    while (i + run < px.size() && px[i + run] == px[i] && run < 129) ++run;
    if (run >= 2) {
      // Pending literals must go out before the run, or the pixels would decode in the wrong
      // order.
      flush();
      // Codes 128..255 stand for runs of 2..129 and 0..127 for literal packets of 1..128, so the
      // limit of 129 keeps the code in one byte. Pixels 5 5 5 7 become 129 5 0 7.
      out.push_back(uint8_t(run + 126));
      out.push_back(px[i]);
      i += run;
    } else {
      lit.push_back(px[i++]);
    }
  }
  flush();
  return out;
}

Bytes KiSet::file() const {
  Bytes b = {'T', 'R', 'S', 'K', 'K', 'I'};
  put16(b, version);
  put32(b, uint32_t(description.size()));
  b.insert(b.end(), description.begin(), description.end());
  b.insert(b.end(), palette.begin(), palette.end());
  put32(b, own_colours ? 1 : 0);
  put32(b, uint32_t(pics.size()));
  std::vector<Bytes> coded;
  for (const KiPic& k : pics) coded.push_back(!k.coded.empty() ? k.coded : ki_code(k.big.empty() ? ki_enlarge(k.low) : k.big));
  // A record takes 20 bytes, four 16-bit and three 32-bit values, so the first picture starts
  // right behind the index. Offsets count from the start of the file.
  uint32_t at = uint32_t(b.size() + 20 * pics.size());
  for (size_t i = 0; i < pics.size(); ++i) {
    const KiPic& k = pics[i];
    put16(b, k.res), put16(b, k.pic), put16(b, uint16_t(k.low.w)), put16(b, uint16_t(k.low.h));
    put32(b, at), put32(b, uint32_t(coded[i].size())), put32(b, ki_hash(k.low));
    at += uint32_t(coded[i].size());
  }
  for (const Bytes& c : coded) b.insert(b.end(), c.begin(), c.end());
  return b;
}

}  // namespace kit
