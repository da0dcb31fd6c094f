// The content editor's server side on the test game: building the editor data (font, strings, meta
// document), a selection of three packs as ordered trees, and a films save with its checks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "content/editor.h"
#include "content/packs.h"
#include "core/files.h"
#include "core/server.h"
#include "bench_game.h"

namespace fs = std::filesystem;

namespace {

// The three benchmarks share one temporary game with three small packs, written after the base
// constructor has opened the game. Pack a changes film 5, while b and c both carry record 900, so
// a selection of all three meets the same id twice.
struct Setup : BenchGame {
  Setup() : BenchGame("zorbel-bench-editor") {
    for (const char* p : {"a", "b", "c"}) {
      fs::create_directories(dir / "mods" / p);
      std::ofstream(dir / "mods" / p / "films.json")
          << R"({"records":[{"id":)" << (p[0] == 'a' ? 5 : 900) << R"(,"genre":1,"quality":3}]})";
    }
  }
};

// Built on the first call and kept until the program exits, when the base destructor removes the
// folder; what one benchmark writes there stays for the next.
Setup& setup() {
  static Setup s;
  return s;
}

void BM_EditorData(benchmark::State& st) {
  auto& s = setup();
  for (auto _ : st) {
    // Made anew each pass, so no pass starts from a Server an earlier one has used; its
    // construction is timed too.
    Server srv;
    srv.g = s.game;
    benchmark::DoNotOptimize(content::editorData(srv).meta.size());
  }
}
BENCHMARK(BM_EditorData)->Unit(benchmark::kMillisecond);

void BM_SelectionOfThree(benchmark::State& st) {
  auto& s = setup();
  for (auto _ : st) {
    auto sel = content::orderedSelection(*s.game, "a+b+c");
    benchmark::DoNotOptimize(content::treesText(sel->tables).size());
  }
}
BENCHMARK(BM_SelectionOfThree)->Unit(benchmark::kMillisecond);

void BM_SaveFilms(benchmark::State& st) {
  auto& s = setup();
  // The library may call this function several times while it settles the iteration count, and the
  // folder outlives each call, so the pack is created only once.
  if (!fs::exists(s.dir / "mods" / "all"))
    (void)content::createMod(*s.game, "all", "", Json(""), "", true, "en");
  // The body is the pack's own film records, put together before the clock starts, so every pass
  // saves the same records.
  std::string body = "{\"records\":" + content::orderedTable(*s.game, "all", "films")->get("records")->marshal() + "}";
  for (auto _ : st) benchmark::DoNotOptimize(content::saveTable(*s.game, "all", "films", body, "en"));
}
BENCHMARK(BM_SaveFilms)->Unit(benchmark::kMillisecond);

}  // namespace
