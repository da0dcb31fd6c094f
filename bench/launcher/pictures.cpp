// Picture banks and PNG pictures: bank decoding (pixels per second) and PNG encoding (RGBA bytes
// per second) at the level the picture routes use and at libpng's default.
#include <benchmark/benchmark.h>

#include "content/sprites.h"
#include "../bank_pictures.h"
#include "huffbank.h"

namespace {

std::vector<kit::Pic> roomLikePictures() { return bench::roomLikePictures(4, 255, 255); }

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

// The engine's unpack benchmarks' banks (bench_rtl BM_HuffmanUnpack*), for their 2x goal.
void decodeSame(benchmark::State& st, const std::vector<kit::Pic>& pics) {
  const kit::Bytes bank = kit::encode_bank(pics);
  for (auto _ : st) {
    auto b = content::decodeBank(bank);
    if (!b) st.SkipWithError("decode failed");
    benchmark::DoNotOptimize(b);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * bench::pixelCount(pics));
  st.counters["bank_bytes"] = double(bank.size());
}
void BM_DecodeBank_Bands(benchmark::State& st) { decodeSame(st, bench::bandPictures()); }
BENCHMARK(BM_DecodeBank_Bands);
void BM_DecodeBank_RoomLike(benchmark::State& st) { decodeSame(st, bench::roomLikePictures(4, 160, 100)); }
BENCHMARK(BM_DecodeBank_RoomLike);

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
