// The emulated DOS reads the user's resource files at start (save tidy) and for network games
// (game-files hash): any directory, offsets past the end or short files included, must be handled
// without reading outside the files; the start's check of the files lets through only directories
// that keep inside them; names from a program never lead out of the game folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <algorithm>

#include "core/dos.h"
#include "core/machine.h"
#include "game_files.h"
#include "rsc_reader.h"

namespace fs = std::filesystem;

static const fs::path& folder() {
  static fs::path dir = [] {
    machine_init();
    char tmpl[] = "/tmp/fuzz_dos_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return fs::path(d);
  }();
  return dir;
}

static void put(const fs::path& p, const uint8_t* d, size_t n) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(d), static_cast<std::streamsize>(n));
}

static std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& dir = folder();
  // First byte: where the input splits into SOURCE1.RSC and SOURCE2.RSC (the directory is 3,600
  // bytes, so inputs are stretched over it by repetition to reach the data part). Its low bit
  // leaves SOURCE1.RSC as it is, so files cut inside their directory come too.
  if (size < 2) return 0;
  size_t cut = 1 + (size - 1) * data[0] / 255;
  std::vector<uint8_t> a(data + 1, data + cut), b(data + cut, data + size);
  auto stretch = [](std::vector<uint8_t>& v) {
    if (v.empty()) return;
    size_t n = v.size();
    while (v.size() < 3700) v.push_back(v[v.size() % n]);
  };
  if (!(data[0] & 1)) stretch(a);
  stretch(b);
  put(dir / "SOURCE1.RSC", a.data(), a.size());
  put(dir / "source2.rsc", b.data(), b.size());

  // The saves as the game sees them before the tidy: SOURCE2.RSC's entries win. Saves whose data
  // lies inside the directory are no real saves (clearing an entry would change them).
  std::vector<std::pair<int, std::vector<uint8_t>>> saves;
  if (auto two = zorbel::rsc_dir(b))
    for (int n = 209; n <= 219; ++n) {
      auto e = (*two)[size_t(n)];
      if (e.offset >= zorbel::kRscDirBytes && size_t(e.offset) + e.length <= b.size()) {
        auto bytes = zorbel::rsc_bytes(b, e);
        saves.push_back({n, std::vector<uint8_t>(bytes.begin(), bytes.end())});
      }
    }

  // The start's check of the files: what it lets through has every entry past the directory and
  // inside its file, so the tidy and the game never read or write outside them.
  if (zorbel::game_files_fault(dir, false).empty())
    for (const auto* v : {&a, &b}) {
      auto d = zorbel::rsc_dir(*v);
      if (!d) std::abort();
      for (const auto& e : *d)
        if (e.offset && (e.offset < zorbel::kRscDirBytes || uint64_t(e.offset) + e.length > v->size())) std::abort();
    }

  dos_init(dir.c_str(), "QLM.EXE");
  dos_game_files_hash();
  dos_rsc_saves_tidy();
  dos_game_files_hash();

  // Every save survives the tidy, wherever it lives now.
  zorbel::RscSet after;
  for (const char* name : {"SOURCE1.RSC", "source2.rsc"})
    if (auto f = zorbel::rsc_parse(slurp(dir / name))) after.files.push_back(std::move(*f));
  for (const auto& [n, bytes] : saves) {
    auto now = after.get(n);
    if (!now || !std::equal(now->begin(), now->end(), bytes.begin(), bytes.end())) std::abort();
  }

  // The find patterns and names of the input, as a program would pass them.
  char name[40];
  size_t n = std::min<size_t>(size - 1, sizeof name - 1);
  std::memcpy(name, data + 1, n);
  name[n] = 0;
  char p[1200];
  if (host_path(name, p, sizeof p, 0) && std::strncmp(p, dir.c_str(), dir.native().size()) != 0) std::abort();
  for (int r = dos_findfirst(name); r == 0; r = dos_findnext()) {
  }
  return 0;
}
