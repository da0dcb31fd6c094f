// Picture banks and palettes may come from other players' packs: any bytes must decode or fail
// cleanly, and a decoded bank must hold exactly the pixels its header announces.
#include <cstdint>
#include <cstdlib>

#include "content/sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  content::ByteView in(data, size);
  if (auto bank = content::decodeBank(in)) {
    if (bank->empty() || bank->size() != data[0]) std::abort();
    for (size_t i = 0; i < bank->size(); ++i) {
      const content::Sprite& s = (*bank)[i];
      if (s.w != data[1 + 2 * i] || s.h != data[2 + 2 * i] || s.pix.size() != size_t(s.w) * size_t(s.h)) std::abort();
    }
  }
  if (auto p = content::palette(in))
    for (auto& c : *p)
      if (c.a != 255) std::abort();
  return 0;
}
