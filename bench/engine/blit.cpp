// Bitmap natives on emulated memory: picture bytes moved per second, with the 4x renderer's cells
// (argument 1) and without them (argument 0).
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/host_mem.h"
#include "core/machine.h"
#include "host/hr/hr.h"
#include "host/pixels.h"
#include "rtl/blit.h"
#include "rtl/rtl.h"

namespace {

constexpr uint16_t kSrc = 0x2000, kDst = 0x5000, kRec = 0x1000;

// A bitmap at seg:0000, pixels behind the header; every fourth pixel 0 (transparent).
void bitmap(uint16_t seg, uint16_t units, uint16_t h) {
  ww(seg, 0, units), ww(seg, 2, h), ww(seg, 4, 8), ww(seg, 6, seg);
  for (uint32_t i = 0; i < uint32_t(units) * 8 * h; ++i) M[lin_addr(seg, 8) + i] = uint8_t(i % 4 ? i : 0);
}

uint32_t record(std::initializer_list<uint16_t> words) {
  uint16_t off = 0;
  for (uint16_t w : words) ww(kRec, off, w), off = uint16_t(off + 2);
  return far_make(kRec, 0);
}

void setup(benchmark::State& st) {
  // The blitters as the engine's start leaves them: with the picture-set watch.
  static bool once = (machine_init(), rtl_pixels_install(), true);
  (void)once;
  state_drop();
  dg_set_word(ds::screen_segment, 0xA000);
  if (st.range(0))
    hr_init();
  else
    hr_shutdown();
}

// A whole screen from a 320 x 200 bitmap.
void BM_PutRectScreen(benchmark::State& st) {
  setup(st);
  bitmap(kSrc, 40, 200);
  const uint32_t r = record({0, kSrc, 0, 0, 40, 200, 0, 0});
  for (auto _ : st) rtl_vga_put_rect(r);
  st.SetBytesProcessed(int64_t(st.iterations()) * 64000);
}
BENCHMARK(BM_PutRectScreen)->Arg(0)->Arg(1);

void BM_OpaqueAligned(benchmark::State& st) {
  setup(st);
  bitmap(kSrc, 20, 100), bitmap(kDst, 40, 200);
  const uint32_t r = record({0, kSrc, 0, 0, 20, 100, 0, kDst, 5, 50});
  for (auto _ : st) rtl_blit_opaque_aligned(r);
  st.SetBytesProcessed(int64_t(st.iterations()) * 160 * 100);
}
BENCHMARK(BM_OpaqueAligned)->Arg(0)->Arg(1);

void BM_TransparentAligned(benchmark::State& st) {
  setup(st);
  bitmap(kSrc, 20, 100), bitmap(kDst, 40, 200);
  const uint32_t r = record({0, kSrc, 0, 0, 20, 100, 0, kDst, 5, 50});
  for (auto _ : st) rtl_blit_transparent_aligned(r);
  st.SetBytesProcessed(int64_t(st.iterations()) * 160 * 100);
}
BENCHMARK(BM_TransparentAligned)->Arg(0)->Arg(1);

void BM_TransparentShifted(benchmark::State& st) {
  setup(st);
  bitmap(kSrc, 20, 100), bitmap(kDst, 40, 200);
  const uint32_t r = record({0, kSrc, 3, 0, 0, 20, 100, 0, kDst, 5, 50});
  for (auto _ : st) rtl_blit_transparent_shifted(r);
  st.SetBytesProcessed(int64_t(st.iterations()) * 160 * 100);
}
BENCHMARK(BM_TransparentShifted)->Arg(0)->Arg(1);

// A line of text: 40 glyphs of 8 x 8.
void BM_Glyphs(benchmark::State& st) {
  setup(st);
  bitmap(kSrc, 1, 8), bitmap(kDst, 40, 200);
  for (auto _ : st)
    for (uint16_t k = 0; k < 40; ++k) rtl_glyph_put(record({0, kSrc, 0, 0, kDst, k, 10}));
  st.SetBytesProcessed(int64_t(st.iterations()) * 40 * 64);
}
BENCHMARK(BM_Glyphs)->Arg(0)->Arg(1);

void BM_FillScreen(benchmark::State& st) {
  setup(st);
  bitmap(kDst, 40, 200);
  for (auto _ : st) rtl_bitmap_fill_w(0, kDst, 0, 0, 40, 200, 3);
  st.SetBytesProcessed(int64_t(st.iterations()) * 64000);
}
BENCHMARK(BM_FillScreen)->Arg(0)->Arg(1);

}  // namespace
