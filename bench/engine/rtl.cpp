// Native decoders on emulated memory: bytes produced per second, and at the end of the run each
// one's time against a plain host decoder of the same bytes (goal: within 2x): the launcher's bank
// decoder for the Huffman banks, the copying host LZW decoder below for the LZW stream.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "huffbank.h"
#include "packing.h"
#include "../bank_pictures.h"
#include "bump_heap.h"
#include "rtl/rtl.h"
#include "../host_bank.h"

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
  st.SetLabel(std::string("goal: within 2x of ") + host);
}
void BM_HuffmanUnpack(benchmark::State& st) {
  logical_time = int(st.range(0));
  huffmanUnpack(st, bench::bandPictures(), "BM_HostBank_Bands");
  logical_time = 0;
}
BENCHMARK(BM_HuffmanUnpack)->Arg(0)->Arg(1);
void BM_HuffmanUnpack_RoomLike(benchmark::State& st) {
  logical_time = int(st.range(0));
  huffmanUnpack(st, bench::roomLikePictures(4, 160, 100), "BM_HostBank_RoomLike");
  logical_time = 0;
}
BENCHMARK(BM_HuffmanUnpack_RoomLike)->Arg(0)->Arg(1);

// The plain host decoder of the same streams: a bit reader over a host buffer and, for each code,
// where its string was first written; a code's string is copied from there (an entry made from
// the previous code's string and the first byte of the next). The output's length when the stream
// holds together, else 0.
size_t hostLzw(const kit::Bytes& in, uint8_t* out) {
  const size_t len = kit::get_u16(in, 0), count = kit::get_u16(in, 2);
  if (in.size() < 8 + count + 2) return 0;
  const uint8_t* bits = in.data() + 8;
  uint32_t at[2048];
  uint16_t size[2048];
  size_t pos = 0, n = 0;  // pos: bits read
  unsigned w = 9;
  auto read = [&] {
    const uint8_t* b = bits + (pos >> 3);
    const uint32_t v = uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
    const unsigned c = v >> (24 - (pos & 7) - w) & ((1u << w) - 1);
    pos += w;
    return c;
  };
  auto ended = [&] { return (pos >> 3) >= count; };
  size_t last = 0;  // where the previous code's string starts
  // The string of c (a byte, or a code made before), or false when it is neither or too long.
  auto put = [&](unsigned c, unsigned next) {
    if (c < 256) {
      if (n >= len) return false;
      last = n;
      out[n++] = uint8_t(c);
      return true;
    }
    if (c < 258 || c >= next || n + size[c] > len) return false;
    // All but the last byte lie before n; the last is n itself when c is the entry just made.
    const size_t k = size[c], from = at[c];
    last = n;
    std::memcpy(out + n, out + from, k - 1);
    out[n + k - 1] = out[from + k - 1];
    n += k;
    return true;
  };
  unsigned c = read(), next = 258;
  if (!put(c, next)) return 0;
  for (c = read(); !ended(); c = read()) {
    if (c == 257) {
      ++w;
      continue;
    }
    if (c == 256) {
      w = 9, next = 258;
      if (!put(read(), next)) return 0;
      continue;
    }
    if (next >= 2048) return 0;
    // The new entry: the last string and one byte more, the first of c's (its own first byte when
    // c is the entry itself), which lies right after the last string.
    at[next] = uint32_t(last), size[next] = uint16_t(n - last + 1);
    ++next;
    if (!put(c, next)) return 0;
  }
  return n;
}

kit::Bytes lzwData() {
  kit::Bytes data(60000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i / 3) % 50 + (i % 17 == 0 ? i : 0));
  return data;
}

void BM_LzwDecode(benchmark::State& st) {
  setup();
  logical_time = int(st.range(0));
  const kit::Bytes data = lzwData();
  kit::Bytes res = kit::lzw_encode(data);
  std::memcpy(M + 0x20000, res.data(), res.size());
  for (auto _ : st) rtl_lzw_decode_w(0, 0x6000, 0, 0x2000, 0, 0x5000);
  logical_time = 0;
  if (std::memcmp(M + 0x60000, data.data(), data.size()) != 0) st.SkipWithError("wrong output");
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(data.size()));
  st.SetLabel("goal: within 2x of BM_HostLzw, the copying decoder");
}
BENCHMARK(BM_LzwDecode)->Arg(0)->Arg(1);

void BM_HostLzw(benchmark::State& st) {
  const kit::Bytes data = lzwData();
  const kit::Bytes res = kit::lzw_encode(data);
  kit::Bytes out(data.size());
  for (auto _ : st) benchmark::DoNotOptimize(hostLzw(res, out.data()));
  if (out != data) st.SkipWithError("wrong output");
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_HostLzw);

void hostBank(benchmark::State& st, const std::vector<kit::Pic>& pics) {
  const kit::Bytes bank = kit::encode_bank(pics);
  for (auto _ : st)
    if (!bench::hostDecodeBank(bank)) st.SkipWithError("decode failed");
  st.SetBytesProcessed(int64_t(st.iterations()) * bench::pixelCount(pics));
}
void BM_HostBank_Bands(benchmark::State& st) { hostBank(st, bench::bandPictures()); }
BENCHMARK(BM_HostBank_Bands);
void BM_HostBank_RoomLike(benchmark::State& st) { hostBank(st, bench::roomLikePictures(4, 160, 100)); }
BENCHMARK(BM_HostBank_RoomLike);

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

// The console's lines, then the ratios of CPU time per iteration (the same bytes on both sides);
// with --benchmark_repetitions the least time of each (the one least disturbed by other work).
struct RatioReporter : benchmark::ConsoleReporter {
  std::map<std::string, double> cpu;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        const double t = r.GetAdjustedCPUTime();
        auto [it, fresh] = cpu.emplace(r.benchmark_name(), t);
        if (!fresh && t < it->second) it->second = t;
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_LzwDecode/0", "BM_HostLzw"},
      {"BM_LzwDecode/1", "BM_HostLzw"},
      {"BM_HuffmanUnpack/0", "BM_HostBank_Bands"},
      {"BM_HuffmanUnpack/1", "BM_HostBank_Bands"},
      {"BM_HuffmanUnpack_RoomLike/0", "BM_HostBank_RoomLike"},
      {"BM_HuffmanUnpack_RoomLike/1", "BM_HostBank_RoomLike"},
  };
  for (auto [emu, host] : pairs)
    if (rep.cpu.count(emu) && rep.cpu.count(host))
      std::printf("%-30s %5.2fx %s (goal: 2x)\n", emu, rep.cpu[emu] / rep.cpu[host], host);
  benchmark::Shutdown();
  return 0;
}
