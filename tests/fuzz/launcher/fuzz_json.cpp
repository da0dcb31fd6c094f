// The plain JSON reader takes request bodies, lobby messages and pack payloads: any bytes must
// parse or fail cleanly, mean what the document-order reader makes of them (the plain reader takes
// well-formed texts a faster way), and what parses must write in the compact sorted form and read
// back alike.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto v = parseJSON(in);
  auto tree = parseOrdered(in);
  if (bool(v) != bool(tree)) std::abort();
  if (!v) {
    if (v.error().pos > size || v.error().line < 1 || v.error().column < 1) std::abort();
    if (v.error().pos != tree.error().pos) std::abort();
    return 0;
  }
  std::string once = pyDump(*v);
  Json want = tree->value();
  if (!equal(*v, want) || pyDump(want) != once) std::abort();
  // Infinities have no JSON form; everything else must read back to the same text.
  if (once.find("Infinity") != once.npos) return 0;
  auto again = parseJSON(once);
  if (!again || pyDump(*again) != once) std::abort();
  return 0;
}
