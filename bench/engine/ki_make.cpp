// AI picture sets: the maker's model run per picture (the small test model, linear, on a 64 x 64
// picture and on a room canvas), its colour conversion and reduction per 4x pixel (aim: 20 million
// a second on one core with the cache warm), the whole maker on the test game, and attaching a
// room picture's overlay when its bank is unpacked (aim: below 1 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/machine.h"
#include "host/hr/hr.h"
#include "host/hr/ki_set.h"
#include "host/ki_make/ki_make.h"
#include "ki_set.h"
#include "kit.h"

namespace {

const std::string kModels = std::string(ZORBEL_BINARY_DIR) + "/tests/ki_models";
const std::string kOrt = std::string(ZORBEL_SOURCE_DIR) + "/node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1";

std::string temp_dir() {
  static std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "bench_ki_make-XXXXXX").string();
    return std::string(mkdtemp(d.data()));
  }();
  return dir;
}

void BM_ModelRun(benchmark::State& st) {
  static bool loaded = [] {
    ki_opt = ki_options{};
    ki_opt.model = kModels + "/up4-linear.onnx";
    ki_opt.ort = kOrt;
    ki_opt.threads = 1;
    ort_load();
    return true;
  }();
  (void)loaded;
  const int w = int(st.range(0)) + 16, h = int(st.range(1)) + 16;
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 31);
  for (auto _ : st) {
    uint8_t* out = ort_run(rgb.data(), w, h);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  st.SetItemsProcessed(int64_t(st.iterations()));
}
BENCHMARK(BM_ModelRun)->Args({64, 64})->Args({320, 109})->Unit(benchmark::kMillisecond);

// Lab conversion and the nearest colour, the way the reduction meets the pixels: most near their
// low-resolution colour, the rest spread over a few thousand colours the cache learns.
void BM_ConvertAndReduce(benchmark::State& st) {
  for (int i = 0; i < 256; ++i) ki_game_pal[3 * i] = uint8_t(i * 7), ki_game_pal[3 * i + 1] = uint8_t(i * 13), ki_game_pal[3 * i + 2] = uint8_t(i * 29);
  ki_quant_init(ki_game_pal, false);
  constexpr size_t n = 1 << 16;
  std::vector<uint8_t> rgb(n * 3), hint(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t h = uint8_t(1 + i % 31);
    hint[i] = h;
    for (int c = 0; c < 3; ++c) rgb[3 * i + size_t(c)] = uint8_t(ki_game_pal[3 * h + size_t(c)] + (i % 5 == 0 ? (i >> 4) % 24 : 1));
  }
  for (auto _ : st)
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = &rgb[3 * i];
      benchmark::DoNotOptimize(quant1(lab_of(p[0], p[1], p[2]), p, hint[i]));
    }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(n));
}
BENCHMARK(BM_ConvertAndReduce);

void BM_WholeMakerOnTestGame(benchmark::State& st) {
  const std::string game = temp_dir() + "/game";
  kit::write_test_game(kit::build_test_game(), game);
  const std::string cmd = std::string(ZORBEL_BINARY_DIR) + "/bin/qlm-dec --make-ki " + kModels + "/up4-linear.onnx --game " + game +
                          " --ki-out " + temp_dir() + "/s.ki --ki-ort " + kOrt + " >/dev/null";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("the maker failed");
}
BENCHMARK(BM_WholeMakerOnTestGame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AttachRoomAtUnpack(benchmark::State& st) {
  static bool ready = (machine_init(), hr_init(), true);
  (void)ready;
  kit::Pic room{160, 109, kit::Bytes(160 * 109)};
  for (size_t i = 0; i < room.pix.size(); ++i) room.pix[i] = uint8_t(1 + i % 29);
  kit::KiSet set;
  set.pics = {{101, 0, room, {}, {}}};
  const std::string path = temp_dir() + "/room.ki";
  kit::write_file(path, set.file());
  hr_ki_load(path);
  const uint16_t seg = 0x6000;
  ww(seg, 0, 1), ww(seg, 2, 20), ww(seg, 4, 109), ww(seg, 6, 16), ww(seg, 8, seg);
  for (int y = 0; y < 109; ++y)
    for (int x = 0; x < 160; ++x) wb(seg, uint16_t(16 + y * 160 + x), room.pix[size_t(y) * 160 + size_t(x)]);
  for (auto _ : st) hr_bank_redo(101, uint32_t(seg) << 16);
  if (ki_used == 0) st.SkipWithError("the room picture was not attached");
  st.SetItemsProcessed(int64_t(st.iterations()));
}
BENCHMARK(BM_AttachRoomAtUnpack)->Unit(benchmark::kMicrosecond);

}  // namespace
