#pragma once
#include <cstdint>
#include <span>

namespace bench {
// Decodes a picture bank on the host (the launcher's decoder); false when it is refused.
bool hostDecodeBank(std::span<const uint8_t> bank);
}  // namespace bench
