// A network savegame file comes from another player's engine: the check accepts it with every
// part inside the file, or names a reason, and never reads past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/mpsave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so the sanitizer sees a read past its end.
  std::vector<uint8_t> file(data, data + size);
  mpsave_parts p{};
  char msg[200];
  msg[0] = 0;
  if (parts_of(file.data(), file.size(), &p, msg, sizeof msg)) {
    const uint8_t* end = file.data() + file.size();
    if (p.desc + p.desc_len > end || p.image + p.image_len > end || p.humans + p.humans_len > end) std::abort();
    if (p.image_len < MPSAVE_IMAGE_MIN || p.image_len > MPSAVE_IMAGE_MAX) std::abort();
  } else if (!msg[0]) {
    std::abort();
  }
  return 0;
}
