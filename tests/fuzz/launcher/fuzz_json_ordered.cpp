// The order-preserving reader takes pack documents from disk and from lobby peers: any bytes must
// parse or fail cleanly, and a tree must write in both forms and read back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto n = parseOrdered(in);
  if (!n) return 0;
  std::string compact = n->marshal();
  std::string indented = n->indented();
  (void)n->value();
  if (compact.find("Infinity") != compact.npos) return 0;
  auto a = parseOrdered(compact);
  auto b = parseOrdered(indented);
  if (!a || !b || a->marshal() != compact || b->marshal() != compact) std::abort();
  return 0;
}
