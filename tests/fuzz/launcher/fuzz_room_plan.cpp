// Room pictures and the building plan are put together from resource files that packs may bring:
// any resources compose or fail with a message, and a picture made is a whole PNG.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/plan.h"
#include "content/rsc.h"
#include "content/sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace content;
  if (size < 3) return 0;
  // First byte: the room; the rest is one resource file, stretched over its directory by repetition.
  int room = 50 + data[0] % 20;
  Bytes image(data + 1, data + size);
  for (size_t n = image.size(); image.size() < zorbel::kRscDirBytes + 64;) image.push_back(image[image.size() % n]);
  auto file = parseRsc(std::move(image), "fuzz.rsc");
  if (!file) return 0;
  Resources res;
  res.files.push_back(std::move(*file));
  Pictures pics(std::move(res));
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto whole = [&](const Result<Bytes>& png) {
    if (png && (png->size() < 8 || std::memcmp(png->data(), sig, 8) != 0)) std::abort();
  };
  whole(pics.roomPNG(room));
  whole(pics.roomPNG(room));  // the cached copy
  // The plan: its floor and studio records from the input, a font from the input's first bank.
  ByteView all(data, size);
  ByteView floors = all.subspan(1), studios = all.subspan(size / 2);
  whole(planPNG(pics, floors, studios, [&]() -> Result<GameFont> {
    GameFont f;
    if (auto b = pics.bank(0)) f.glyphs = **b;
    for (size_t c = 0; c < 256; ++c) f.fmap[c] = data[c % size], f.widths[c] = data[(c * 3) % size];
    return f;
  }));
  return 0;
}
