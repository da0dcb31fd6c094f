// The launcher's host decoder of picture banks, behind a plain call: the engine's benchmarks compare
// their unpack on emulated memory with it in the same run without the launcher's headers.
#include "host_bank.h"

#include "content/sprites.h"

namespace bench {

bool hostDecodeBank(std::span<const uint8_t> bank) {
  auto b = content::decodeBank(bank);
  return b.has_value() && !b->empty();
}

}  // namespace bench
