// Picture banks and PNG pictures: bank decoding (pixels per second) and PNG encoding (RGBA bytes
// per second) at the level the picture routes use and at libpng's default.
#include <benchmark/benchmark.h>

#include "content/sprites.h"
#include "huffbank.h"

namespace {

// Four 255 x 255 pictures of room-like content: bands, blocks and a little noise.
std::vector<kit::Pic> roomLikePictures() {
  std::vector<kit::Pic> v;
  uint32_t seed = 1;
  for (int k = 0; k < 4; ++k) {
    kit::Pic p{255, 255, kit::Bytes(255 * 255)};
    for (int y = 0; y < 255; ++y)
      for (int x = 0; x < 255; ++x) {
        seed = seed * 1103515245 + 12345;
        uint8_t v0 = uint8_t(16 + (y / 12) % 8 + 8 * ((x / 32 + k) % 4));
        p.pix[size_t(y * 255 + x)] = (seed >> 16) % 23 == 0 ? uint8_t(seed >> 24) : v0;
      }
    v.push_back(std::move(p));
  }
  return v;
}

void BM_DecodeBank(benchmark::State& st) {
  const kit::Bytes bank = kit::encode_bank(roomLikePictures());
  size_t pixels = 0;
  for (auto _ : st) {
    auto b = content::decodeBank(bank);
    if (!b) st.SkipWithError("decode failed");
    pixels += 4 * 255 * 255;
    benchmark::DoNotOptimize(b);
  }
  st.SetBytesProcessed(int64_t(pixels));  // one byte a pixel
  st.counters["bank_bytes"] = double(bank.size());
}
BENCHMARK(BM_DecodeBank);

content::Picture roomPicture() {
  auto pics = roomLikePictures();
  auto pal = kit::test_palette();
  content::Picture p(320, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      auto c = kit::palette_rgb8(pal[pics[size_t(x / 160)].at(x % 160, y)]);
      p.set(x, y, {c[0], c[1], c[2], 255});
    }
  return p;
}

void BM_EncodePNG(benchmark::State& st) {
  const content::Picture pic = roomPicture();
  const int level = int(st.range(0));
  size_t out = 0;
  for (auto _ : st) {
    auto png = content::encodePNG(pic, level);
    if (!png) st.SkipWithError("encode failed");
    out = png->size();
    benchmark::DoNotOptimize(png);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(pic.px.size()));
  st.counters["png_bytes"] = double(out);
}
BENCHMARK(BM_EncodePNG)->Arg(9)->Arg(-1);

}  // namespace
