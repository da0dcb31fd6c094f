// The launcher's JSON on the documents it meets: the eight tables of a pack of the test game, a
// large made-up films table of about 4 MB (pack payloads and the editor's biggest saves), and
// lobby messages (a burst of state messages and a pack offer). Each is read as plain values and as
// a tree, and written compact, indented and in the compact sorted form.
// With ZORBEL_JSON_DOCS=DIR the documents are written into DIR first, so that
// bench/launcher/json_vs_node.mjs can time node's JSON on the very same texts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "content/editor.h"
#include "core/files.h"
#include "core/json.h"
#include "bench_game.h"

namespace fs = std::filesystem;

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

}  // namespace

BENCHMARK(BM_parse)->Apply(docArgs);
BENCHMARK(BM_parseOrdered)->Apply(docArgs);
BENCHMARK(BM_compact)->Apply(docArgs);
BENCHMARK(BM_indented)->Apply(docArgs);
BENCHMARK(BM_pyDump)->Apply(docArgs);
BENCHMARK(BM_canonicalIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_packUnpack)->Unit(benchmark::kMillisecond);

// The documents are made (and written for the node comparison) before any clock runs. The heap
// is set up as the launcher's is.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  keepFreedHeap();
  docs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
