// Request heads come from strangers before anything else is known of them.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mp/hub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto h = mp::parseHead(in);
  for (auto& [k, v] : h.headers) {
    for (char c : k)
      if (c >= 'A' && c <= 'Z') std::abort();
    if (v.find("\r\n") != std::string::npos) std::abort();
  }
  if (h.path.empty()) std::abort();
  return 0;
}
