// Pack documents of several megabytes pass through the JSON reader, pyDump and the payload
// coder: throughput of each on a made-up table document of about 4 MB.
#include <benchmark/benchmark.h>

#include "core/json.h"

namespace {

Json bigDoc() {
  JsonList records;
  for (int i = 1; i <= 12000; i++) {
    JsonObject r{{"id", i},
                 {"title", "Film number " + std::to_string(i) + " \xC3\xA9t\xC3\xA9"},
                 {"genre", i % 13},
                 {"quality", 0.5 + i % 7 / 10.0},
                 {"price", 125000 + i * 17},
                 {"unknown", JsonObject{{"0x1a", i % 256}, {"0x2", 0}, {"0x10", 3}}},
                 {"text", JsonObject{{"de", "Beschreibung " + std::string(120, 'x')}, {"en", "About " + std::string(120, 'y')}}}};
    records.push_back(Json(std::move(r)));
  }
  return Json(JsonObject{{"table", "films"}, {"resource", 12}, {"count", 12000}, {"records", Json(std::move(records))}});
}

const Json& doc() {
  static const Json d = bigDoc();
  return d;
}
const std::string& text() {
  static const std::string t = pyDump(doc());
  return t;
}

void BM_parseJSON(benchmark::State& st) {
  text();  // the document is made before the clock runs
  for (auto _ : st) benchmark::DoNotOptimize(parseJSON(text()));
  st.SetBytesProcessed(int64_t(st.iterations() * text().size()));
}
void BM_parseOrdered(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(parseOrdered(text()));
  st.SetBytesProcessed(int64_t(st.iterations() * text().size()));
}
void BM_pyDump(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(pyDump(doc()));
  st.SetBytesProcessed(int64_t(st.iterations() * text().size()));
}
void BM_canonicalIndented(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(canonical({"title", "genre", "quality", "price"}, doc()).indented());
  st.SetBytesProcessed(int64_t(st.iterations() * text().size()));
}
void BM_packUnpack(benchmark::State& st) {
  JsonObject docs;
  for (const auto& t : packTableNames()) docs[t] = doc();
  Json all(docs);
  for (auto _ : st) benchmark::DoNotOptimize(unpackDocs(packDocs(all).payload));
  st.SetBytesProcessed(int64_t(st.iterations() * text().size() * docs.size()));
}

}  // namespace

BENCHMARK(BM_parseJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parseOrdered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pyDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_canonicalIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_packUnpack)->Unit(benchmark::kMillisecond);
