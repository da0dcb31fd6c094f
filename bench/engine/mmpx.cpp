// MMPX 4x of a 320 x 200 frame: a full recomputation, and a frame with a small changed band.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/mmpx.h"

namespace {
std::vector<uint32_t> frame() {
  std::vector<uint32_t> p(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint32_t c = ((x / 16 + y / 16) % 2) ? 0xFF8090A0 : 0xFF203040;
      if (x == y || x + y == 300 || (y > 150 && (x * 7 + y * 3) % 11 == 0)) c = 0xFF000000 | uint32_t(x * 131 + y * 17);
      p[size_t(y) * 320 + x] = c;
    }
  return p;
}
}  // namespace

static void BM_MmpxFull(benchmark::State& st) {
  auto p = frame();
  std::vector<uint32_t> out(1280 * 800);
  for (auto _ : st) {
    Mmpx4Cache c;
    mmpx_render(p.data(), out.data(), c);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MmpxFull)->Unit(benchmark::kMillisecond);

static void BM_MmpxSteady(benchmark::State& st) {
  // Warm cache: every frame allocates nothing and, as in a running game, passes through the cache.
  auto p = frame();
  std::vector<uint32_t> out(1280 * 800);
  Mmpx4Cache c;
  mmpx_render(p.data(), out.data(), c);
  int k = 0;
  for (auto _ : st) {
    // A changed band of 8 rows (a cursor or a walking figure).
    for (int r = 0; r < 8; ++r) p[size_t(90 + r) * 320 + 100 + (k & 31)] ^= 0x00FFFFFF;
    ++k;
    mmpx_render(p.data(), out.data(), c);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MmpxSteady)->Unit(benchmark::kMillisecond);

static void BM_MmpxFullRecompute(benchmark::State& st) {
  // Whole-frame change every time, with the cache's buffers already allocated.
  auto p = frame();
  std::vector<uint32_t> out(1280 * 800);
  Mmpx4Cache c;
  mmpx_render(p.data(), out.data(), c);
  for (auto _ : st) {
    p[0] ^= 1;
    p[199 * 320] ^= 1;
    mmpx_render(p.data(), out.data(), c);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MmpxFullRecompute)->Unit(benchmark::kMillisecond);

static void BM_Mmpx2xPass(benchmark::State& st) {
  // One 2x pass over a whole 320 x 200 frame (bordered beforehand).
  auto p = frame();
  std::vector<uint32_t> b(326 * 206), out(640 * 400);
  pad3(p.data(), 320, 200, b.data());
  for (auto _ : st) {
    mmpx2_rows(b.data(), 320, 0, 200, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Mmpx2xPass)->Unit(benchmark::kMillisecond);
