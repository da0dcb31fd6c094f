// Helpers of the content tests: scratch folders and hex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit.h"

namespace ctest {

// A fresh temporary folder, removed with the object.
struct TempDir : kit::TempDir {
  explicit TempDir(const std::string& tag = "t") : kit::TempDir("zorbel-content-" + tag) {}
  std::filesystem::path operator/(const std::string& s) const { return path / s; }
};

inline std::vector<uint8_t> unhex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string hex(const std::vector<uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

inline void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace ctest

#include "content/docs.h"
#include "content/rsc.h"
#include "kit.h"

namespace ctest {

// The test game's two resource files, read from memory.
inline content::Resources testGameResources(const kit::TestGame& g = kit::build_test_game()) {
  content::Resources r;
  r.files.push_back(*content::parseRsc(g.source1.image(), "SOURCE1.RSC"));
  r.files.push_back(*content::parseRsc(g.source2.image(), "SOURCE2.RSC"));
  return r;
}

inline content::Docs testGameDocs() { return *content::exportTables(testGameResources()); }

// A record of a document by id (null when absent).
inline Json* rec(content::Docs& d, const std::string& table, int64_t id) {
  for (auto& r : *d[table]["records"].list())
    if (r.get("id") && r.get("id")->integer() == id) return &r;
  return nullptr;
}

}  // namespace ctest

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "content/game.h"
#include "core/files.h"

namespace ctest {

// A launcher root of its own with the test game in "game" and a mods folder (ZORBEL_MODS).
struct PackRoot {
  TempDir dir;
  std::string oldRoot;
  std::shared_ptr<const content::Game> game;
  explicit PackRoot(const std::string& tag = "packs") : dir(tag) {
    oldRoot = launcherRoot();
    setLauncherRoot(dir.path.string());
    ::setenv("ZORBEL_MODS", (dir.path / "mods").c_str(), 1);
    kit::make_test_game(dir.path / "game");
    auto g = content::openGame((dir.path / "game").string());
    if (!g) throw std::runtime_error(g.error().what());
    game = *g;
  }
  ~PackRoot() {
    setLauncherRoot(oldRoot);
    ::unsetenv("ZORBEL_MODS");
  }
};

}  // namespace ctest
