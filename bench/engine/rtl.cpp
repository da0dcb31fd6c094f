// Native decoders on emulated memory: bytes produced per second.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/host_mem.h"
#include "core/machine.h"
#include "huffbank.h"
#include "packing.h"
#include "rtl/rtl.h"

namespace {

uint32_t heap_next;
uint32_t bump(uint32_t n) {
  uint32_t lin = heap_next;
  heap_next += (n + 15) & ~15u;
  std::memset(M + lin, 0, n);
  return uint32_t(lin >> 4) << 16;
}

void setup() {
  static bool once = (machine_init(), true);
  (void)once;
  state_drop();
  state_activate();  // the work variables in the data segment's host copy, as in a game
  rtl_calloc_fn = bump;
  rtl_free_fn = [](uint32_t) {};  // the bump heap frees nothing (the engine's own heap is not set up here)
}

void BM_HuffmanUnpack(benchmark::State& st) {
  setup();
  std::vector<kit::Pic> pics;
  for (int k = 0; k < 8; ++k) {
    kit::Pic p{96, 80, {}};
    for (int i = 0; i < 96 * 80; ++i) p.pix.push_back(uint8_t((i / 96 + i % 96 / 5 + k) % 40));
    pics.push_back(p);
  }
  kit::Bytes packed = kit::encode_bank(pics);
  std::memcpy(M + 0x20000, packed.data(), packed.size());
  for (auto _ : st) {
    heap_next = 0x48000;
    huff_unpack_bank_alloc(far_make(0x2000, 0));
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * 8 * 96 * 80);
  st.SetLabel("goal: within 2x of the launcher's host decoder (bench_pictures BM_DecodeBank)");
}
BENCHMARK(BM_HuffmanUnpack);

void BM_LzwDecode(benchmark::State& st) {
  setup();
  kit::Bytes data(60000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i / 3) % 50 + (i % 17 == 0 ? i : 0));
  kit::Bytes res = kit::lzw_encode(data);
  std::memcpy(M + 0x20000, res.data(), res.size());
  for (auto _ : st) rtl_lzw_decode_w(0, 0x6000, 0, 0x2000, 0, 0x5000);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(data.size()));
  st.SetLabel("goal: within 2x of the launcher's host decoder (bench_pictures BM_DecodeBank)");
}
BENCHMARK(BM_LzwDecode);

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
