/*
 * Builds LZW resources and delta streams for tests. The LZW side emits the longest string it
 * already knows, then enters that string plus the next byte under a new code; the delta side walks
 * both frames together, one stretch at a time. Input that the formats can't carry throws
 * std::invalid_argument.
 */
#include "packing.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace kit {

namespace {

// Fills each byte from its top bit: code 257 in 9 bits becomes 0x80, 0x80.
struct MsbWriter {
  Bytes out;
  uint64_t bits = 0;  // bits written
  void code(unsigned v, unsigned w) {
    for (unsigned k = w; k-- > 0;) {
      if (bits % 8 == 0) out.push_back(0);
      if ((v >> k) & 1) out.back() |= uint8_t(0x80 >> (bits % 8));
      ++bits;
    }
  }
};

}  // namespace

Bytes lzw_encode(std::span<const uint8_t> data, unsigned clear_at) {
  if (data.empty() || data.size() > 0xFFFF) throw std::invalid_argument("lzw_encode: 1..65535 bytes");
  // This limits code numbers: at 259 only string 258 fits before a clear, and 2048 is the size of
  // len.
  if (clear_at > 2048 || clear_at < 259) throw std::invalid_argument("lzw_encode: clear_at");
  std::map<std::pair<unsigned, uint8_t>, unsigned> dict;  // (prefix code, next byte) -> code
  std::vector<unsigned> len(2048, 1);
  unsigned next = 258, w = 9;
  MsbWriter bw;
  auto emit = [&](unsigned c) {
    // Width grows only when a code needs it: the first code of 512 or more is preceded by a 9-bit
    // 257.
    while (c >= (1u << w)) {
      bw.code(257, w);
      ++w;
    }
    bw.code(c, w);
  };
  size_t i = 0;
  bool after_clear = true;
  while (i < data.size()) {
    unsigned code = data[i++];
    // Matches stop at 161 bytes, so a 162-byte entry made below takes a number but is never
    // emitted.
    while (i < data.size() && len[code] < 161) {
      auto it = dict.find({code, data[i]});
      if (it == dict.end()) break;
      code = it->second;
      ++i;
    }
    emit(code);
    after_clear = false;
    if (i < data.size()) {
      if (next >= clear_at) {
        emit(256);
        w = 9;
        dict.clear();
        next = 258;
        after_clear = true;
      } else {
        len[next] = len[code] + 1;
        dict[{code, data[i]}] = next++;
      }
    }
  }
  (void)after_clear;
  // The code whose reading ends the count is never used: pad with widening codes until the
  // stream crosses into a byte of its own, and count the bytes up to there.
  uint64_t last_end = bw.bits / 8;
  // One data byte takes 9 bits, so last_end is 1; the pad makes 18 bits and n becomes 2.
  do {
    bw.code(257, w);
    ++w;
  } while (bw.bits / 8 == last_end);
  uint16_t n = uint16_t(bw.bits / 8);
  Bytes res(8);
  put_u16(res, 0, uint16_t(data.size()));
  put_u16(res, 2, n);
  res.insert(res.end(), bw.out.begin(), bw.out.end());
  res.resize(res.size() + 2, 0);  // the decoder peeks at the byte after a code
  return res;
}

Bytes delta_frame(std::span<const uint8_t> from, std::span<const uint8_t> to) {
  if (from.size() != to.size()) throw std::invalid_argument("delta_frame: frames differ in size");
  Bytes out;
  auto count = [&](size_t n) {
    // A count of 255 needs a closing 0: it is written as 255, 0.
    while (n >= 255) {
      out.push_back(255);
      n -= 255;
    }
    out.push_back(uint8_t(n));
  };
  size_t i = 0, n = to.size();
  while (i < n) {
    size_t j = i;
    if (from[i] == to[i]) {
      while (j < n && from[j] == to[j]) ++j;
      if (j == n) break;  // the rest stays
      if (j - i == 1) {
        out.push_back(100);
      } else {
        out.push_back(99);
        count(j - i);
        out.push_back(100);
      }
    } else {
      uint8_t v = to[i];
      if (v == 100) throw std::invalid_argument("delta_frame: a changed pixel of 100");
      while (j < n && to[j] == v) ++j;
      // A lone 98 or 99 must also go out as a run, since as a plain byte it would read as a
      // marker.
      if (j - i >= 3 || v == 98 || v == 99) {
        out.push_back(99);
        count(j - i);
        out.push_back(v);
      } else {
        j = i + 1;
        out.push_back(v);
      }
    }
    i = j;
  }
  out.push_back(98);
  return out;
}

}  // namespace kit
