// Safes hold resource files the game and other players wrote: the savegame reader lists any pair
// of files without reading outside them, and the rules trailer of a tape decodes or is refused.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "core/saves.h"

namespace fs = std::filesystem;

static const fs::path& folder() {
  static fs::path dir = [] {
    char tmpl[] = "/tmp/fuzz_saves_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return fs::path(d);
  }();
  return dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The rules trailer alone, as a tape carries it.
  if (auto rules = saveRules(in)) (void)tapeRules(*rules);
  if (size < 2) return 0;
  // The rest split into the two files at the first byte's share, SOURCE2.RSC stretched over the
  // directory so the save entries are reached.
  size_t cut = 1 + (size - 1) * data[0] / 255;
  std::string a(in.substr(1, cut - 1)), b(in.substr(cut));
  if (!b.empty() && (data[0] & 1))
    for (size_t n = b.size(); b.size() < 3700;) b.push_back(b[b.size() % n]);
  std::ofstream(folder() / "SOURCE1.RSC", std::ios::binary | std::ios::trunc) << a;
  std::ofstream(folder() / "SOURCE2.RSC", std::ios::binary | std::ios::trunc) << b;
  if (auto slots = readSafe(folder().string())) {
    if (slots->size() > 10) std::abort();
    for (const auto& s : *slots) {
      if (s.slot < 1 || s.slot > 10) std::abort();
      if (s.rules) (void)tapeRules(*s.rules);
    }
    (void)newestSave(*slots);
  }
  return 0;
}
