// The engine reads the user's settings file at every start: any bytes load, or are refused with a
// message and left as they were (a file that is no settings file is never written to); the defaults
// are added at most once, and a key the engine rewrites reads back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/settings.h"

namespace fs = std::filesystem;

static const fs::path& file() {
  static fs::path f = [] {
    char tmpl[] = "/tmp/fuzz_settings_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return fs::path(d) / "settings.ini";
  }();
  return f;
}

static std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(file(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  settings_reset();
  if (!settings_load(file().string())) {
    if (slurp(file()) != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    settings_reset();
    return 0;
  }
  std::string once = slurp(file());
  // A second start adds nothing.
  settings_reset();
  if (!settings_load(file().string()) || slurp(file()) != once) std::abort();
  // The fullscreen switch rewrites one key; lookups read it back.
  const char* want = size && (data[0] & 1) ? "yes" : "no";
  settings_set("display", "fullscreen", want);
  const char* got = settings_get("display", "fullscreen");
  if (!got || std::strcmp(got, want) != 0) std::abort();
  settings_reset();
  return 0;
}
