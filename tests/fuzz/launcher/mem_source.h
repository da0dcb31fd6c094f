// The fuzzer's bytes as a websocket reader's source, handed out in pieces of 1 to 64 bytes (the
// piece sizes taken from the bytes themselves), as a slow peer would send them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "mp/ws.h"

struct MemSource : mp::ByteSource {
  const uint8_t* d;
  size_t n, pos = 0;
  MemSource(const uint8_t* data, size_t size) : d(data), n(size) {}
  mp::Aw<size_t> readSome(char* p, size_t want, std::string& err) override {
    if (pos >= n) {
      err = "EOF";
      co_return 0;
    }
    size_t k = std::min({want, n - pos, size_t(1 + d[pos] % 64)});
    std::memcpy(p, d + pos, k);
    pos += k;
    co_return k;
  }
};
