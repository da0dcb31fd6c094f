// The AI downloads table is deployment data read from a file (ZORBEL_KI_TABLE): any bytes must
// read or be refused, never crash, and the rows keep their shape (sizes not below zero).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "content/ki.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    std::string p = "/tmp/fuzz_ki_table." + std::to_string(::getpid()) + ".json";
    ::setenv("ZORBEL_KI_TABLE", p.c_str(), 1);
    return p;
  }();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  content::kiTableReload();
  for (const auto& m : content::kiTable().models) {
    if (m.model.size < 0 || m.pal.size < 0) std::abort();
    if (content::kiModelOf(m.id) == nullptr) std::abort();
  }
  (void)content::kiRuntimeRow();
  return 0;
}
