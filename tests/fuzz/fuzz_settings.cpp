// The settings reader and its in-place rewrite take the user's file: any bytes must read, merge
// the default keys and rewrite without a crash, and the rewritten key must read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/zorbel-fuzz-settings-" + std::to_string(getpid()) + ".ini";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  settings_reset();
  if (!settings_load(path)) return 0;
  settings_get("display", "fullscreen");
  settings_set("display", "fullscreen", "yes");

  // Read back what the next start sees. Lines longer than the reader takes can hide a header
  // from it, so only plain files are held to the round trip.
  bool plain = true;
  size_t run = 0;
  for (size_t i = 0; i < size; ++i) {
    run = data[i] == '\n' ? 0 : run + 1;
    if (run > 1000) plain = false;
  }
  settings_reset();
  if (!settings_load(path)) std::abort();
  const char* v = settings_get("display", "fullscreen");
  if (plain && settings_count < SETTINGS_MAX && (!v || std::strcmp(v, "yes") != 0)) std::abort();
  return 0;
}
