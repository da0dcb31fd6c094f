// A pack's "mod.json" comes with the pack from anyone: any bytes read as an object or fail with a
// message, and the pack's contents (with the packs it names) are listed without looping.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "content/packs.h"

namespace fs = std::filesystem;

static const fs::path& mods() {
  static fs::path dir = [] {
    char tmpl[] = "/tmp/fuzz_mods_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    setenv("ZORBEL_MODS", d, 1);  // before any thread: modsDir() reads it
    fs::create_directories(fs::path(d) / "a");
    fs::create_directories(fs::path(d) / "b");
    return fs::path(d);
  }();
  return dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& dir = mods();
  // Two packs with the same text, so references between them are followed both ways.
  for (const char* name : {"a", "b"})
    std::ofstream(dir / name / "mod.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  auto meta = content::modMeta("a");
  std::set<std::string> seen;
  (void)content::packContents("a", seen);
  (void)content::packNames("a+b");
  (void)meta;
  return 0;
}
