// The launcher's JSON on the documents it meets: the eight tables of a pack of the test game, a
// large made-up films table of about 4 MB (pack payloads and the editor's biggest saves), and
// lobby messages (a burst of state messages and a pack offer). Each is read as plain values and as
// a tree, and written compact, indented and in the compact sorted form.
// With ZORBEL_JSON_DOCS=DIR the documents are written into DIR first, so that
// bench/launcher/json_vs_node.mjs can time node's JSON on the very same texts.
// BM_sized reads and writes documents of 1 KiB to 100 MiB as a request does (parseJSON, then the
// answer's pyDump), timed as the requests of a burst after a first one (first_ms: its time): the large pack's records at each size, an array of small objects and an array
// of numbers; with ZORBEL_JSON_DOCS its document goes into DIR as sized-SHAPE-KIB.json for
// bench/launcher/json_sizes_vs_node.mjs. Its counters, with the heap as the pages' server sets it up:
// busy_MiB, what the process holds resident right after the last request beyond what it held
// before the first (what the next request of a burst takes up again); kept_MiB the same once the
// heap has handed back its free memory as the launcher's listener has it do when no request comes;
// rss_MiB the whole resident size then.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "content/editor.h"
#include "core/files.h"
#include "core/json.h"
#include "core/listener.h"
#include "bench_game.h"

namespace fs = std::filesystem;

namespace {

Json bigDoc(int count = 12000) {
  JsonList records;
  for (int i = 1; i <= count; i++) {
    JsonObject r{{"id", i},
                 {"title", "Film number " + std::to_string(i) + " \xC3\xA9t\xC3\xA9"},
                 {"genre", i % 13},
                 {"quality", 0.5 + i % 7 / 10.0},
                 {"price", 125000 + i * 17},
                 {"unknown", JsonObject{{"0x1a", i % 256}, {"0x2", 0}, {"0x10", 3}}},
                 {"text", JsonObject{{"de", "Beschreibung " + std::string(120, 'x')}, {"en", "About " + std::string(120, 'y')}}}};
    records.push_back(Json(std::move(r)));
  }
  return Json(JsonObject{{"table", "films"}, {"resource", 12}, {"count", count}, {"records", Json(std::move(records))}});
}

// The test game's pack tables as the editor keeps them on disk, one after another in a list.
std::string tablesText() {
  BenchGame b("zorbel-bench-json");
  const auto& game = b.game;
  (void)content::createMod(*game, "all", "", Json(""), "", true, "en");
  std::string out = "[";
  for (const auto& t : packTableNames()) {
    if (out.size() > 1) out += ",\n";
    out += content::orderedTable(*game, "all", t)->indented();
  }
  out += "]";
  return out;
}

// A burst of lobby state messages and one offer of a 256 KiB pack, one message a line.
std::string lobbyText() {
  std::string out;
  for (int i = 0; i < 1000; i++) {
    JsonList ps;
    for (int p = 1; p <= 3; p++)
      ps.push_back(JsonObject{{"id", p}, {"name", "Player " + std::to_string(p)}, {"station", p - 1}, {"ready", p != 2},
                              {"host", p == 1}, {"version", "1.4.2"}, {"files", "3f2a9c0d11e2b7a4"},
                              {"platform", "linux-x86_64"}, {"mods", JsonList{"all"}}, {"save", ""}});
    out += pyDump(Json(JsonObject{{"t", "state"}, {"phase", "lobby"}, {"why", ""}, {"host", 1},
                                  {"settings", JsonObject{{"days", 30 + i % 5}, {"difficulty", 2}, {"speed", 1.5}}},
                                  {"room", "K7QF2"}, {"players", std::move(ps)}, {"problems", JsonList{}},
                                  {"mod", JsonObject{{"hash", "0123456789abcdef"}, {"size", 262144}}},
                                  {"save", nullptr}, {"you", i % 3 + 1}}));
    out += '\n';
  }
  std::string data;
  for (int i = 0; data.size() < (256u << 10); i++) data += "eJzt3UFu2zAQhuHdz6ABC" + std::to_string(i);
  out += pyDump(Json(JsonObject{{"t", "mod"}, {"hash", "0123456789abcdef"}, {"data", data},
                                {"packs", JsonList{JsonObject{{"name", "all"}, {"data", data.substr(0, 4096)}}}}}));
  out += '\n';
  return out;
}

struct Doc {
  std::string name, text;
  std::vector<std::string_view> lines;  // the lobby's messages; otherwise the whole text
};

std::vector<Doc>& docs() {
  static std::vector<Doc> d = [] {
    std::vector<Doc> v;
    v.push_back({"tables", tablesText(), {}});
    v.push_back({"pack", pyDump(bigDoc()), {}});
    v.push_back({"lobby", lobbyText(), {}});
    for (auto& doc : v) {
      if (doc.name != "lobby") {
        doc.lines.push_back(doc.text);
        continue;
      }
      std::string_view t = doc.text;
      for (size_t at = 0; at < t.size();) {
        size_t nl = t.find('\n', at);
        doc.lines.push_back(t.substr(at, nl - at));
        at = nl + 1;
      }
    }
    if (const char* dir = std::getenv("ZORBEL_JSON_DOCS"))
      for (auto& doc : v) std::ofstream(fs::path(dir) / (doc.name + ".json"), std::ios::binary) << doc.text;
    return v;
  }();
  return d;
}

template <class F>
void perDoc(benchmark::State& st, size_t which, F&& f) {
  auto& d = docs()[which];
  for (auto _ : st)
    for (auto line : d.lines) f(line);
  st.SetBytesProcessed(int64_t(st.iterations() * d.text.size()));
}

void BM_parse(benchmark::State& st) {
  perDoc(st, size_t(st.range(0)), [](std::string_view t) { benchmark::DoNotOptimize(parseJSON(t)); });
}
void BM_parseOrdered(benchmark::State& st) {
  perDoc(st, size_t(st.range(0)), [](std::string_view t) { benchmark::DoNotOptimize(parseOrdered(t)); });
}

// Writers run on values read once before the clock starts.
template <class T, class R, class W>
void writer(benchmark::State& st, R read, W write) {
  auto& d = docs()[size_t(st.range(0))];
  std::vector<T> vals;
  for (auto line : d.lines) vals.push_back(*read(line));
  for (auto _ : st)
    for (auto& v : vals) benchmark::DoNotOptimize(write(v));
  st.SetBytesProcessed(int64_t(st.iterations() * d.text.size()));
}
void BM_compact(benchmark::State& st) {
  writer<ONode>(st, parseOrdered, [](const ONode& n) { return n.marshal(); });
}
void BM_indented(benchmark::State& st) {
  writer<ONode>(st, parseOrdered, [](const ONode& n) { return n.indented(); });
}
void BM_pyDump(benchmark::State& st) {
  writer<Json>(st, parseJSON, [](const Json& v) { return pyDump(v); });
}

void docArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("doc");
  for (int i = 0; i < 3; i++) b->Arg(i);
  b->Unit(benchmark::kMicrosecond);
}

void BM_canonicalIndented(benchmark::State& st) {
  static const Json doc = bigDoc();
  for (auto _ : st) benchmark::DoNotOptimize(canonical({"title", "genre", "quality", "price"}, doc).indented());
}
void BM_packUnpack(benchmark::State& st) {
  static const Json doc = bigDoc();
  JsonObject all;
  for (const auto& t : packTableNames()) all[t] = doc;
  Json a(all);
  for (auto _ : st) benchmark::DoNotOptimize(unpackDocs(packDocs(a).payload));
}

// ---- Documents by size ----

// Shape 0: the large pack's records, as many as make about kib KiB; 1: an array of small objects;
// 2: an array of numbers, nine in ten of them fractions with up to 17 significant digits.
std::string sizedText(int shape, int64_t kib) {
  const size_t want = size_t(kib) << 10;
  if (shape == 0) {
    const size_t one = pyDump(bigDoc(2)).size() - pyDump(bigDoc(1)).size();
    return pyDump(bigDoc(int(std::max<size_t>(1, want / one))));
  }
  std::string out = "[";
  for (int64_t i = 0; out.size() < want; i++) {
    if (i) out += ',';
    char buf[96];
    int n = shape == 1 ? std::snprintf(buf, sizeof buf, "{\"id\":%lld,\"kind\":%lld,\"on\":%s}", (long long)i,
                                       (long long)(i % 7), i % 3 ? "true" : "false")
            : i % 10 == 0 ? std::snprintf(buf, sizeof buf, "%lld", (long long)(i * 37))
                          : std::snprintf(buf, sizeof buf, "%.17g", double(i) / 7.0 + 0.001 * double(i % 13));
    out.append(buf, size_t(n));
  }
  out += ']';
  return out;
}

long residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

void BM_sized(benchmark::State& st) {
  const int shape = int(st.range(0));
  const bool write = st.range(2) != 0;
  std::string text = sizedText(shape, st.range(1));
  if (const char* dir = std::getenv("ZORBEL_JSON_DOCS"))
    std::ofstream(fs::path(dir) / ("sized-" + std::to_string(shape) + "-" + std::to_string(st.range(1)) + ".json"),
                  std::ios::binary)
        << text;
  std::optional<Json> value;
  if (write) value = *parseJSON(text);
  malloc_trim(0);  // what making the document left behind is no request's
  const long before = residentBytes();
  // The first request after an idle spell faults in the memory it takes; the timed ones are the
  // next requests of a burst.
  const auto t0 = std::chrono::steady_clock::now();
  if (write)
    benchmark::DoNotOptimize(pyDump(*value));
  else
    benchmark::DoNotOptimize(parseJSON(text));
  st.counters["first_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (write) {
    for (auto _ : st) benchmark::DoNotOptimize(pyDump(*value));
  } else {
    for (auto _ : st) benchmark::DoNotOptimize(parseJSON(text));
  }
  const long busy = residentBytes();
  releaseFreedHeap();  // as the launcher's listener does once no request comes
  const long after = residentBytes();
  st.counters["busy_MiB"] = double(busy - before) / double(1 << 20);
  st.counters["kept_MiB"] = double(after - before) / double(1 << 20);
  st.counters["rss_MiB"] = double(after) / double(1 << 20);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}

void sizedArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"shape", "kib", "write"});
  for (int write = 0; write < 2; write++) {
    for (int64_t kib : {1, 1 << 10, 10 << 10, 50 << 10, 100 << 10}) b->Args({0, kib, write});
    b->Args({1, 50 << 10, write});
    b->Args({2, 16 << 10, write});
  }
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_parse)->Apply(docArgs);
BENCHMARK(BM_parseOrdered)->Apply(docArgs);
BENCHMARK(BM_compact)->Apply(docArgs);
BENCHMARK(BM_indented)->Apply(docArgs);
BENCHMARK(BM_pyDump)->Apply(docArgs);
BENCHMARK(BM_canonicalIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_packUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sized)->Apply(sizedArgs);

// The documents are made (and written for the node comparison) before any clock runs. The heap
// is set up as the launcher's pages server has it.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  keepFreedHeap();
  keepHeapUntilIdle();
  docs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
