// Peak memory of an editor table save per MiB of its body: the test game's films table, that table
// grown to the most records it holds, a probe's body of many small values (in many records and in
// one). The counter peak_per_body is the growth of the peak resident size over the body's size,
// over_base_per_body that growth less the cost of a save of no records.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/editor.h"
#include "core/files.h"
#include "core/server.h"
#include "bench_game.h"

namespace fs = std::filesystem;

namespace {

struct Setup : BenchGame {
  std::string films;  // the pack's films records as a list
  Setup() : BenchGame("zorbel-bench-table-memory") {
    (void)content::createMod(*game, "all", "", Json(""), "", true, "en");
    films = content::orderedTable(*game, "all", "films")->get("records")->marshal();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// kB from a /proc/self/status line ("VmHWM", "VmRSS").
long statusKB(const char* name) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + std::string_view(name).size() + 1);
  return 0;
}

// Peak resident growth in bytes while fn runs (the kernel's peak is reset first).
template <class F>
double peakGrowth(F&& fn) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  long before = statusKB("VmRSS");
  fn();
  return double(statusKB("VmHWM") - before) * 1024.0;
}

std::string grownFilms(const std::string& records, int want) {
  auto list = parseJSON(records);
  JsonList out = *list->list();
  for (int id = int(out.size()); int(out.size()) < want; id++) {
    Json r = out[std::size_t(id) % list->list()->size()];
    r["id"] = Json(id + 1);
    out.push_back(std::move(r));
  }
  return pyDump(Json(std::move(out)));
}

double savePeak(const std::string& body) {
  auto& s = setup();
  return peakGrowth([&] { benchmark::DoNotOptimize(content::saveTable(*s.game, "all", "films", body, "en")); });
}

// What any save costs whatever its body (the pack's tables read for the checks): the peak of a
// save of no records.
double baseline() {
  static double b = [] {
    double m = 0;
    for (int k = 0; k < 3; k++) m = std::max(m, savePeak("{\"records\":[]}"));
    return m;
  }();
  return b;
}

void run(benchmark::State& st, const std::string& body) {
  double base = baseline();
  double peak = 0;
  for (auto _ : st) peak = std::max(peak, savePeak(body));
  double mib = double(body.size()) / (1 << 20);
  st.counters["body_MiB"] = mib;
  st.counters["peak_MiB"] = peak / (1 << 20);
  st.counters["base_MiB"] = base / (1 << 20);
  st.counters["peak_per_body"] = peak / double(body.size());
  // The growth over the baseline per byte of body: what a larger body costs.
  st.counters["over_base_per_body"] = std::max(0.0, peak - base) / double(body.size());
}

void BM_SaveMemoryFilms(benchmark::State& st) { run(st, "{\"records\":" + setup().films + "}"); }
BENCHMARK(BM_SaveMemoryFilms)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveMemoryFullTable(benchmark::State& st) {
  run(st, "{\"records\":" + grownFilms(setup().films, 1000) + "}");
}
BENCHMARK(BM_SaveMemoryFullTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// The worst a body can cost now: tiny values up to the most the table holds.
void BM_SaveMemoryAtTheCap(benchmark::State& st) {
  std::size_t cap = content::tableValueMax(*content::tableDef("films"));
  std::string body = "{\"records\":[";
  std::string rec = "{\"id\":1,\"a\":[0,0,0,0]},";
  std::size_t n = content::jsonValueCount(body), per = content::jsonValueCount(rec);
  for (; n + 2 * per < cap; n += per) body += rec;
  body += "{}]}";
  run(st, body);
}
BENCHMARK(BM_SaveMemoryAtTheCap)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same values in one record: a record is read as one tree, and one whose text is longer than
// any record can be is refused before it is read.
void BM_SaveMemoryOneRecordAtTheCap(benchmark::State& st) {
  std::size_t cap = content::tableValueMax(*content::tableDef("films"));
  std::string body = "{\"records\":[{\"id\":1,\"a\":[";
  for (std::size_t n = content::jsonValueCount(body); n + 8 < cap; n++) body += "0,";
  body += "0]}]}";
  run(st, body);
}
BENCHMARK(BM_SaveMemoryOneRecordAtTheCap)->Unit(benchmark::kMillisecond)->Iterations(1);

// 16 MiB of tiny records, as a probe sends them.
void BM_SaveMemoryProbe(benchmark::State& st) {
  std::string body = "{\"records\":[";
  while (body.size() < (std::size_t(16) << 20)) body += "{\"id\":1,\"a\":[0,0,0,0]},";
  body += "{}]}";
  run(st, body);
}
BENCHMARK(BM_SaveMemoryProbe)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
