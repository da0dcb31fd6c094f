// The program loader reads the user's game program, and the data image comes from that program or
// from a data image file: any bytes must load or end in a message, never reach outside the emulated
// memory or the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/machine.h"
#include "core/options.h"
#include "core/program_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string image = [] {
    machine_init();
    char tmpl[] = "/tmp/fuzz_mz_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    return std::string(tmpl) + "/data.bin";
  }();
  load_exe_bytes(data, size, "fuzz.exe");
  data_from_program(data, size, "fuzz.exe");

  FILE* f = std::fopen(image.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  data_image_path = image;
  builtin_image.data = nullptr;
  builtin_image_fetch();
  builtin_image.data = nullptr;
  return 0;
}
