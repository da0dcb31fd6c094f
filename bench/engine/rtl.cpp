// Native decoders on emulated memory: bytes produced per second.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "huffbank.h"
#include "packing.h"
#include "../bank_pictures.h"
#include "bump_heap.h"
#include "rtl/rtl.h"

namespace {

void setup() { bump_setup(); }

// The decoders' argument: logical time off (0) or on (1, as the launcher starts every game).
void huffmanUnpack(benchmark::State& st, const std::vector<kit::Pic>& pics, const char* host) {
  setup();
  kit::Bytes packed = kit::encode_bank(pics);
  std::memcpy(M + 0x20000, packed.data(), packed.size());
  for (auto _ : st) {
    bump_next = 0x48000;
    huff_unpack_bank_alloc(far_make(0x2000, 0));
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * bench::pixelCount(pics));  // one byte a pixel
  st.SetLabel(std::string("goal: within 2x of the launcher's host decoder on the same bank (bench_pictures ") + host + ")");
}
void BM_HuffmanUnpack(benchmark::State& st) {
  logical_time = int(st.range(0));
  huffmanUnpack(st, bench::bandPictures(), "BM_DecodeBank_Bands");
  logical_time = 0;
}
BENCHMARK(BM_HuffmanUnpack)->Arg(0)->Arg(1);
void BM_HuffmanUnpack_RoomLike(benchmark::State& st) {
  logical_time = int(st.range(0));
  huffmanUnpack(st, bench::roomLikePictures(4, 160, 100), "BM_DecodeBank_RoomLike");
  logical_time = 0;
}
BENCHMARK(BM_HuffmanUnpack_RoomLike)->Arg(0)->Arg(1);

void BM_LzwDecode(benchmark::State& st) {
  setup();
  logical_time = int(st.range(0));
  kit::Bytes data(60000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i / 3) % 50 + (i % 17 == 0 ? i : 0));
  kit::Bytes res = kit::lzw_encode(data);
  std::memcpy(M + 0x20000, res.data(), res.size());
  for (auto _ : st) rtl_lzw_decode_w(0, 0x6000, 0, 0x2000, 0, 0x5000);
  logical_time = 0;
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(data.size()));
  st.SetLabel("goal: within 2x of the launcher's host decoder (bench_pictures BM_DecodeBank)");
}
BENCHMARK(BM_LzwDecode)->Arg(0)->Arg(1);

void BM_DeltaApply(benchmark::State& st) {
  setup();
  kit::Bytes a(64000, 3), b(64000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = i % 320 < 160 ? uint8_t(i % 7) : 3;
  kit::Bytes d = kit::delta_frame(a, b);
  std::memcpy(M + 0x20000, d.data(), d.size());
  ww(0x6000, 0, 40);
  ww(0x6000, 2, 200);
  for (auto _ : st) {
    ww(0x1000, 0x200, 0);
    ww(0x1000, 0x202, 0x2000);
    rtl_delta_apply_w(0x200, 0x1000, 0, 0x6000);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * 64000);
}
BENCHMARK(BM_DeltaApply);

}  // namespace
