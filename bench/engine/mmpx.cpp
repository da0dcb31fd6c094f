// MMPX 4x of a 320 x 200 frame: a full recomputation, and a frame with a small changed band.
#include <benchmark/benchmark.h>

#include <cstring>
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
  st.SetLabel("no goal (3.3-4.3 ms before)");
}
BENCHMARK(BM_MmpxFull)->Unit(benchmark::kMillisecond);

// Warm cache: every frame allocates nothing and, as in a running game, passes through the cache;
// change(p, k) alters frame k's picture before it is rendered.
template <class Change>
static void run_steady(benchmark::State& st, Change change) {
  auto p = frame();
  std::vector<uint32_t> out(1280 * 800);
  Mmpx4Cache c;
  mmpx_render(p.data(), out.data(), c);
  int k = 0;
  for (auto _ : st) {
    change(p, k++);
    mmpx_render(p.data(), out.data(), c);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetLabel("goal: a third of 0.85-1.3 ms, under 0.3 ms on that machine");
}

static void BM_MmpxSteady(benchmark::State& st) {
  // A changed band of 8 rows (a cursor or a walking figure).
  run_steady(st, [](std::vector<uint32_t>& p, int k) {
    for (int r = 0; r < 8; ++r) p[size_t(90 + r) * 320 + 100 + (k & 31)] ^= 0x00FFFFFF;
  });
}
BENCHMARK(BM_MmpxSteady)->Unit(benchmark::kMillisecond);

static void BM_MmpxSteadyRows(benchmark::State& st) {
  // A changed band of 8 whole rows (a status line or a scrolling ticker).
  run_steady(st, [](std::vector<uint32_t>& p, int k) {
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < 320; ++x) p[size_t(180 + r) * 320 + x] ^= ((x + k) & 7) == 0 ? 0x00FFFFFF : 0;
  });
}
BENCHMARK(BM_MmpxSteadyRows)->Unit(benchmark::kMillisecond);

static void BM_MmpxFullRecompute(benchmark::State& st) {
  // Whole-frame change every time, with the cache's buffers already allocated.
  auto p = frame();
  std::vector<uint32_t> out(1280 * 800);
  Mmpx4Cache c;
  mmpx_render(p.data(), out.data(), c);
  for (auto _ : st) {
    p[0] ^= 1;
    p[199 * 320 + 319] ^= 1;  // opposite corners: every row and column changes
    mmpx_render(p.data(), out.data(), c);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetLabel("no goal");
}
BENCHMARK(BM_MmpxFullRecompute)->Unit(benchmark::kMillisecond);

// The timed loop of a whole-frame 2x pass over picture p (bordered once, outside the loop).
static void run_2x_pass(benchmark::State& st, const std::vector<uint32_t>& p) {
  std::vector<uint32_t> b(326 * 206), out(640 * 400);
  pad3(p.data(), 320, 200, b.data());
  for (auto _ : st) {
    mmpx2_rows(b.data(), 320, 0, 200, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

static void BM_Mmpx2xPass(benchmark::State& st) {
  // One 2x pass over a whole 320 x 200 frame (bordered beforehand).
  auto p = frame();
  run_2x_pass(st, p);
  st.SetLabel("goal: under 0.5 ms (the published figure)");
}
BENCHMARK(BM_Mmpx2xPass)->Unit(benchmark::kMillisecond);

static void BM_Mmpx2xPassBusy(benchmark::State& st) {
  // For scale, no goal: a busier picture, bands and blocks in 8 colours with one pixel in 23 of
  // another colour, so that few neighbourhoods are one colour and most pixels take the full rules.
  std::vector<uint32_t> p(320 * 200);
  uint32_t seed = 1;
  for (size_t i = 0; i < p.size(); ++i) {
    const int x = int(i % 320), y = int(i / 320);
    seed = seed * 1103515245 + 12345;
    const uint32_t v = uint32_t((y / 12) % 8 + 8 * ((x / 32) % 4));
    p[i] = 0xFF000000 | ((seed >> 16) % 23 == 0 ? (seed >> 8) & 0xFFFFFF : v * 0x070503);
  }
  run_2x_pass(st, p);
  st.SetLabel("no goal (a busier picture than the published figure's)");
}
BENCHMARK(BM_Mmpx2xPassBusy)->Unit(benchmark::kMillisecond);

static void BM_Blit4xScale(benchmark::State& st) {
  // For scale: one plain copy of the 1280 x 800 picture on this machine.
  std::vector<uint32_t> a(1280 * 800, 0xFF102030), b(1280 * 800);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(a.size()) * 4);
  st.SetLabel("the machine's blit, for scale");
}
BENCHMARK(BM_Blit4xScale)->Unit(benchmark::kMillisecond);
