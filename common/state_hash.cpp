/*
 * Formats a 64-bit hash as hex from the last digit back, keeping leading zeros.
 */
#include "state_hash.h"

namespace zorbel {

std::string state_hash_hex(uint64_t h) {
  static const char digits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) s[static_cast<size_t>(i)] = digits[h & 15];
  return s;
}

}  // namespace zorbel
