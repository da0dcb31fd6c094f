// Export and build of the whole test game's content: documents from resources, documents back into
// resources, and a full build of a game folder on disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "content/docs.h"
#include "content/pack.h"
#include "content/packs.h"
#include "core/files.h"
#include "kit.h"

namespace {

content::Resources testGame() {
  auto g = kit::build_test_game();
  content::Resources r;
  r.files.push_back(*content::parseRsc(g.source1.image(), "SOURCE1.RSC"));
  r.files.push_back(*content::parseRsc(g.source2.image(), "SOURCE2.RSC"));
  return r;
}

std::filesystem::path scratch() {
  auto p = std::filesystem::temp_directory_path() / ("zorbel-bench-content-" + std::to_string(::getpid()));
  std::filesystem::create_directories(p);
  return p;
}

void BM_ExportTables(benchmark::State& st) {
  auto res = testGame();
  for (auto _ : st) benchmark::DoNotOptimize(content::exportTables(res));
}
BENCHMARK(BM_ExportTables)->Unit(benchmark::kMillisecond);

// Opening the game folder: both files read, every table exported, the data fixes, doors and strings.
void BM_OpenGame(benchmark::State& st) {
  auto dir = scratch() / "game";
  kit::make_test_game(dir);
  for (auto _ : st) benchmark::DoNotOptimize(content::openGame(dir.string()));
  std::filesystem::remove_all(dir.parent_path());
}
BENCHMARK(BM_OpenGame)->Unit(benchmark::kMillisecond);

// The eight documents packed, checked against their limits and the start savegame patched.
void BM_PackTables(benchmark::State& st) {
  auto res = testGame();
  auto docs = *content::exportTables(res);
  auto save = *res.get(43);
  for (auto _ : st) {
    auto p = content::buildTables(docs);
    benchmark::DoNotOptimize(content::patchStartSave(save, *p));
  }
}
BENCHMARK(BM_PackTables)->Unit(benchmark::kMillisecond);

// A whole build into a game folder: checks, packing, both files written and swapped in.
void BM_BuildFolder(benchmark::State& st) {
  auto root = scratch();
  kit::make_test_game(root / "game");
  auto game = *content::openGame((root / "game").string());
  auto out = root / "out";
  std::filesystem::create_directories(out);
  std::vector<std::string> sources = game->paths;
  for (auto _ : st) {
    auto s = content::buildDocs(*game, game->original, sources, out.string());
    if (!s) st.SkipWithError(s.error().what().c_str());
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_BuildFolder)->Unit(benchmark::kMillisecond);

}  // namespace
