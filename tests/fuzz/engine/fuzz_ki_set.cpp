// AI picture sets come from the launcher's downloads and from files a user names: any file must be
// refused or loaded without reading past it, and every picture of a loaded set must decode to its
// size or be marked broken, within bounds.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/machine.h"
#include "host/hr/hr.h"
#include "host/hr/ki_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (machine_init(), hr_init(), true);
  static const std::string path = "/tmp/fuzz_ki_set-" + std::to_string(getpid()) + ".ki";
  (void)ready;
  if (size > (1u << 20)) return 0;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // The loader's "[hr]" lines go nowhere while it runs; a crash report still reaches stderr.
  static const int quiet = open("/dev/null", O_WRONLY);
  const int kept = dup(2);
  dup2(quiet, 2);
  const bool loaded = hr_ki_load(path);
  dup2(kept, 2);
  close(kept);
  if (loaded)
    for (const ki_entry& e : ki_index)
      if (const uint8_t* px = ki_pixels(&e)) {
        volatile uint8_t last = px[size_t(16) * e.width * e.height - 1];
        (void)last;
      }
  std::remove(path.c_str());
  return 0;
}
