// The program loader reads the user's game program: any bytes must load or end in a message,
// never reach outside the emulated memory or the file.
#include <cstdint>
#include <cstdio>

#include "core/machine.h"
#include "core/program_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    machine_init();
    return true;
  }();
  (void)ready;
  load_exe_bytes(data, size, "fuzz.exe");
  data_from_program(data, size, "fuzz.exe");
  return 0;
}
