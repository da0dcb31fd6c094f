// Splits a fuzz input into lines whose first byte picks one of n parties: fn(party, rest of line).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

template <class F>
void fuzzLines(const uint8_t* data, size_t size, unsigned n, F fn) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  while (!in.empty()) {
    auto nl = in.find('\n');
    std::string_view line = in.substr(0, nl);
    in = nl == in.npos ? std::string_view{} : in.substr(nl + 1);
    if (!line.empty()) fn(static_cast<unsigned char>(line[0]) % n, line.substr(1));
  }
}
