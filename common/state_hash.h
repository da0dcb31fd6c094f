// The state hash both programs use for game states, state parts, the game files and network savegames:
// 64-bit FNV-1a with the prime 0x100000001B3 and our own start value (not the published offset basis).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorbel {

inline constexpr uint64_t kStateHashStart = 0x14650FB0739D0383ull;
inline constexpr uint64_t kStateHashPrime = 0x100000001B3ull;

// Folds bytes into a running hash; start with kStateHashStart.
constexpr uint64_t state_hash_update(uint64_t h, const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= kStateHashPrime;
  }
  return h;
}
inline uint64_t state_hash_update(uint64_t h, std::span<const unsigned char> b) {
  return state_hash_update(h, b.data(), b.size());
}
inline uint64_t state_hash_update(uint64_t h, std::string_view s) {
  return state_hash_update(h, reinterpret_cast<const unsigned char*>(s.data()), s.size());
}
inline uint64_t state_hash(std::span<const unsigned char> b) { return state_hash_update(kStateHashStart, b); }
inline uint64_t state_hash(std::string_view s) { return state_hash_update(kStateHashStart, s); }

// 16 lower-case hex digits.
std::string state_hash_hex(uint64_t h);

}  // namespace zorbel
