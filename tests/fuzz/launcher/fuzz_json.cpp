// The plain JSON reader takes request bodies, lobby messages and pack payloads: any bytes must
// parse or fail cleanly, and what parses must write in the compact sorted form and read back alike.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto v = parseJSON(in);
  if (!v) {
    if (v.error().pos > size || v.error().line < 1 || v.error().column < 1) std::abort();
    return 0;
  }
  std::string once = pyDump(*v);
  // Infinities have no JSON form; everything else must read back to the same text.
  if (once.find("Infinity") != once.npos) return 0;
  auto again = parseJSON(once);
  if (!again || pyDump(*again) != once) std::abort();
  return 0;
}
