// Picture banks and palettes may come from other players' packs: any bytes must decode or fail
// cleanly, a decoded bank must hold exactly the pixels its header announces, and a font made of
// any bank and any character map must write.
#include <cstdint>
#include <cstdlib>

#include "content/font.h"
#include "content/sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  content::ByteView in(data, size);
  if (auto bank = content::decodeBank(in)) {
    if (bank->empty() || bank->size() != data[0]) std::abort();
    for (size_t i = 0; i < bank->size(); ++i) {
      const content::Sprite& s = (*bank)[i];
      if (s.w != data[1 + 2 * i] || s.h != data[2 + 2 * i] || s.pix.size() != size_t(s.w) * size_t(s.h)) std::abort();
    }
    content::GameFont f;
    f.glyphs = std::move(*bank);
    for (size_t c = 0; c < 256; ++c) {
      f.fmap[c] = data[(c * 7) % size];
      f.widths[c] = data[(c * 13) % size];
    }
    f.base = data[size - 1] % 16;
    if (f.ttf("Fuzz").size() % 4) std::abort();
  }
  if (auto p = content::palette(in))
    for (auto& c : *p)
      if (c.a != 255) std::abort();
  return 0;
}
