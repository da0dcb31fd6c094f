// GET /api/mods over a cache of the packs' descriptions: a document rewritten with the same size and
// time answers from the cache, a touched one is read again; an unreadable file names its place.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "content_test_util.h"
#include "content/api.h"
#include "core/files.h"
#include "core/server.h"

namespace fs = std::filesystem;

namespace {

struct ModsEnv : ctest::PackRoot {
  Server s;
  ModsEnv() : PackRoot("mods-list") {
    std::lock_guard l(s.gMu);
    s.g = game;
  }
  fs::path file(const std::string& pack, const std::string& name) { return dir.path / "mods" / pack / name; }
  void put(const std::string& pack, const std::string& name, const std::string& text) {
    fs::create_directories(dir.path / "mods" / pack);
    std::ofstream(file(pack, name), std::ios::binary) << text;
  }
  std::string list(const std::string& lang = "en") {
    auto a = listModsRoute(s, lang);
    return std::to_string(a.status) + " " + pyDump(a.value);
  }
};

// Sets the file's modification time (seconds and nanoseconds).
void setTime(const fs::path& p, timespec t) {
  timespec both[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), both, 0), 0);
}

}  // namespace

TEST(ModsList, CacheFollowsSizeAndTime) {
  ModsEnv env;
  env.put("p", "mod.json", R"({"title":{"en":"T"},"from":["a",1,"b"]})");
  env.put("p", "films.json", R"({"table":"films","records":[{"id":240,"genre":1}]})");
  timespec t{1700000000, 123456789};
  setTime(env.file("p", "films.json"), t);
  std::string first = env.list();
  EXPECT_NE(first.find(R"("changed":{"films":1})"), std::string::npos) << first;
  EXPECT_NE(first.find(R"("from":["a","b"])"), std::string::npos) << first;
  EXPECT_NE(first.find(R"("title":{"en":"T"})"), std::string::npos) << first;

  // Same size, same time: the cache answers (the rewrite is not seen).
  std::string empty = R"({"table":"films","records":[]})";
  empty.insert(empty.size() - 1, std::string(std::string(R"({"table":"films","records":[{"id":240,"genre":1}]})").size() - empty.size(), ' '));
  env.put("p", "films.json", empty);
  setTime(env.file("p", "films.json"), t);
  EXPECT_EQ(env.list(), first);
  // A touch reads it again.
  setTime(env.file("p", "films.json"), timespec{1700000000, 123456790});
  std::string second = env.list();
  EXPECT_NE(second.find(R"("changed":{})"), std::string::npos) << second;

  // A broken document names its place, in the request's language.
  env.put("q", "films.json", "{\n  \"table\": ,");
  std::string en = env.list(), de = env.list("de");
  EXPECT_NE(en.find(R"(\"mods/q/films.json\" cannot be read (line 2, column 12))"), std::string::npos) << en;
  EXPECT_NE(de.find(R"(lässt sich nicht lesen (Zeile 2, Spalte 12))"), std::string::npos) << de;
}
