// The code page 437 encoder reads pack and editor texts: any bytes must encode or fail cleanly, and
// what encodes must decode back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto enc = zorbel::cp437_encode(in);
  if (enc && zorbel::cp437_decode(*enc) != in) std::abort();
  return 0;
}
