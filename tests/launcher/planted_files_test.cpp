// Files a user or a pack controls, planted as what no such file should be: a FIFO (nothing ever
// writes it), a link to /dev/zero (endless), a sparse file of 4 GiB and a link out of its folder. At
// each place the running launcher reads one from, it refuses it within seconds with a message naming
// it, and its memory stays small. Also: the settings journal settles only its own staged files, a
// save made from an older table is refused, and bodies that trickle in leave the pages their places.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "core/json.h"
#include "launcher_run.h"

namespace {

namespace fs = lt::fs;

enum class Plant { fifo, zero, sparse, out };
const Plant kPlants[] = {Plant::fifo, Plant::zero, Plant::sparse, Plant::out};

const char* nameOf(Plant p) {
  switch (p) {
    case Plant::fifo: return "fifo";
    case Plant::zero: return "zero";
    case Plant::sparse: return "sparse";
    case Plant::out: return "out";
  }
  return "";
}

// What the launcher says of each.
const char* refusalOf(Plant p) {
  switch (p) {
    case Plant::fifo:
    case Plant::zero: return "not a regular file";
    case Plant::sparse: return "larger than";
    case Plant::out: return "lies outside the mods folder";
  }
  return "";
}

// In the mods folder a link to a device is a link out of it, refused as such before it is opened.
const char* packRefusalOf(Plant p) { return p == Plant::zero ? refusalOf(Plant::out) : refusalOf(p); }

// Puts the plant at path; a link out points at outside, which holds real content.
void plant(Plant p, const fs::path& path, const fs::path& outside) {
  fs::create_directories(path.parent_path());
  fs::remove(path);
  switch (p) {
    case Plant::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Plant::zero: fs::create_symlink("/dev/zero", path); break;
    case Plant::sparse: {
      std::ofstream(path).close();
      fs::resize_file(path, std::uintmax_t(4) << 30);
      break;
    }
    case Plant::out: fs::create_symlink(outside, path); break;
  }
}

long rssKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

std::string errorOf(const lt::HttpResult& r) {
  auto v = parseJSON(r.body);
  return v && v->isObject() ? v->text("error") : std::string();
}

// The pack list's entry of that pack.
Json packEntry(const lt::HttpResult& list, const std::string& name) {
  auto v = parseJSON(list.body);
  if (v && v->list())
    for (const auto& e : *v->list())
      if (e.text("name") == name) return e;
  return Json();
}

struct Planted : ::testing::Test {
  lt::LauncherRun run;
  fs::path mods, outside;
  void SetUp() override {
    mods = run.dir.path / "mods";
    outside = run.dir.path / "outside";
    fs::create_directories(outside);
    ASSERT_TRUE(kit::make_test_game(run.game));
  }
  void serve() {
    ASSERT_TRUE(run.serve({"--game", run.game.string(), "--idle", "0"}, {"GAME=" + run.game.string()})) << run.out;
  }
  lt::HttpResult send(const std::string& method, const std::string& target, const std::string& body = "",
                      std::vector<std::pair<std::string, std::string>> extra = {}) {
    extra.push_back({"X-UI-Lang", "en"});
    extra.push_back({"Content-Type", "application/json"});
    return lt::http(run.port, method, target, extra, body);
  }
};

using lt::connectTo;

}  // namespace

// Packs, their tables and mod.json, the game program the font comes from, the game files of a safe
// and the network savegames: each plant is refused by name (or passed over where a listing skips what
// is no file), every route still answers, and the launcher's memory stays small.
TEST_F(Planted, PlantedFilesAreRefusedByName) {
  // The packs: one per plant and place, made as the editor makes them, then the file replaced.
  lt::put(outside / "films.json", R"({"records": []})");
  lt::put(outside / "mod.json", R"({"title": "outside"})");
  lt::put(outside / "pack/mod.json", R"({"title": "elsewhere"})");
  serve();
  for (Plant p : kPlants)
    for (std::string file : {"films", "mod"}) {
      std::string pack = file + "-" + nameOf(p);
      ASSERT_EQ(send("POST", "/api/mods", R"({"name":")" + pack + R"("})").status, 200);
      plant(p, mods / pack / (file + ".json"), outside / (file + ".json"));
    }
  fs::create_symlink(outside / "pack", mods / "linked");
  // The game program the editor's font is drawn from, and the network savegames' folder.
  plant(Plant::fifo, run.game / "QLM_U.EXE", {});
  lt::put(run.config / "zorbel/mp-saves/g1/game.json", "{}");
  plant(Plant::fifo, run.config / "zorbel/mp-saves/g1/save-1.sav", {});
  plant(Plant::zero, run.config / "zorbel/mp-saves/g1/save-2.sav", {});

  auto list = run.get("/api/mods");
  ASSERT_EQ(list.status, 200) << list.body;
  for (Plant p : kPlants)
    for (std::string file : {"films", "mod"}) {
      SCOPED_TRACE(file + " " + nameOf(p));
      std::string pack = file + "-" + nameOf(p);
      std::string err = packEntry(list, pack).text("error");
      EXPECT_NE(err.find(pack + "/" + file + ".json"), std::string::npos) << err;
      EXPECT_NE(err.find(packRefusalOf(p)), std::string::npos) << err;
      // The table as the editor loads it; mod.json as the pack's description is written.
      auto got = file == "films" ? run.get("/api/mods/" + pack + "/films")
                                 : send("POST", "/api/mods/" + pack + "/info", R"({"title":"over"})");
      EXPECT_NE(got.status, 200);
      EXPECT_NE(errorOf(got).find(packRefusalOf(p)), std::string::npos) << got.body;
      EXPECT_NE(errorOf(run.get("/api/packs/" + pack)).find(packRefusalOf(p)), std::string::npos);
    }
  // A pack folder linked out is neither read nor written through.
  EXPECT_NE(packEntry(list, "linked").text("error").find("lies outside the mods folder"), std::string::npos) << list.body;
  auto info = send("POST", "/api/mods/linked/info", R"({"title":"over"})");
  EXPECT_NE(errorOf(info).find("lies outside the mods folder"), std::string::npos) << info.body;
  EXPECT_EQ(lt::slurp(outside / "pack/mod.json"), R"({"title": "elsewhere"})");
  EXPECT_EQ(lt::slurp(outside / "mod.json"), R"({"title": "outside"})");
  EXPECT_NE(errorOf(send("POST", "/api/mods/linked/build", "{}")).find("lies outside"), std::string::npos);

  // A picture set's record beside it: read only when it is a small regular file.
  fs::path ki = run.config / "zorbel/ki";
  std::vector<std::string> sets = {"rebout", "msu"};
  for (size_t i = 0; i < sets.size(); i++) {
    lt::put(ki / (sets[i] + ".ki"), "set");
    plant(i ? Plant::sparse : Plant::fifo, ki / (sets[i] + ".json"), {});
  }
  EXPECT_EQ(run.get("/api/ki").status, 200);

  auto font = run.get("/font.ttf");
  EXPECT_NE(font.status, 0);
  EXPECT_EQ(run.get("/api/mp/saves").status, 200);
  // The game files of the safe the saved games are listed from: one that is no file is passed over.
  auto saves = run.get("/api/saves");
  ASSERT_EQ(saves.status, 200);
  auto safe = parseJSON(saves.body);
  ASSERT_TRUE(safe);
  fs::path safeDir = run.root / safe->text("safe");
  fs::create_directories(safeDir);
  fs::copy_file(run.game / "SOURCE2.RSC", safeDir / "SOURCE2.RSC");
  for (Plant p : {Plant::fifo, Plant::zero, Plant::sparse}) {
    plant(p, safeDir / "SOURCE1.RSC", {});
    EXPECT_EQ(run.get("/api/saves").status, 200) << nameOf(p);
  }
  EXPECT_EQ(run.get("/api/hello").status, 200);
  long rss = rssKiB(run.pid);
  EXPECT_GT(rss, 0);
  EXPECT_LT(rss, 400 * 1024) << "KiB";
}

// The settings file planted: the launcher starts and answers, does not write into it, and says why.
TEST_F(Planted, PlantedSettingsFileIsNotReadNorWritten) {
  fs::path settings = run.config / "zorbel/settings.ini";
  for (Plant p : {Plant::fifo, Plant::zero, Plant::sparse}) {
    SCOPED_TRACE(nameOf(p));
    plant(p, settings, {});
    run.out.clear();
    serve();
    EXPECT_EQ(run.get("/api/settings").status, 200);
    auto put = send("PUT", "/api/settings", R"({"values":{"game":{"start_money":"5"}}})");
    EXPECT_NE(errorOf(put).find("settings.ini"), std::string::npos) << put.body;
    EXPECT_NE(errorOf(put).find(refusalOf(p)), std::string::npos) << put.body;
    EXPECT_EQ(fs::symlink_status(settings).type(),
              p == Plant::fifo ? fs::file_type::fifo : p == Plant::zero ? fs::file_type::symlink : fs::file_type::regular);
    EXPECT_LT(rssKiB(run.pid), 400 * 1024);
    run.stop();
  }
}

// A settings journal is settled at the start, but only for what a group replacement stages in that
// folder: a journal naming any other two paths renames nothing.
TEST_F(Planted, SettingsJournalSettlesOnlyItsOwnStagedFiles) {
  fs::path dir = run.config / "zorbel";
  lt::put(outside / "victim.txt", "kept");
  lt::put(outside / "other.txt", "other");
  lt::put(dir / "settings.ini", "[game]\n");
  lt::put(dir / "elsewhere.txt", "mine");
  lt::put(dir / ".settings.journal",
          (outside / "other.txt").string() + "\n" + (outside / "victim.txt").string() + "\n" +
              (dir / "elsewhere.txt").string() + "\n" + (dir / "settings.ini").string() + "\n");
  serve();
  EXPECT_EQ(run.get("/api/settings").status, 200);
  EXPECT_EQ(lt::slurp(outside / "victim.txt"), "kept");
  EXPECT_EQ(lt::slurp(outside / "other.txt"), "other");
  EXPECT_EQ(lt::slurp(dir / "settings.ini"), "[game]\n");
  EXPECT_EQ(lt::slurp(dir / "elsewhere.txt"), "mine");
}

// Two pages save one table: the save made from the version both loaded wins, the other is refused
// with a message and changes nothing; a save that names no version is taken as before.
TEST_F(Planted, ASaveFromAnOlderTableIsRefused) {
  serve();
  ASSERT_EQ(send("POST", "/api/mods", R"({"name":"p","complete":true})").status, 200);
  auto loaded = run.get("/api/mods/p/films");
  ASSERT_EQ(loaded.status, 200);
  std::string tag = loaded.headers["etag"];
  ASSERT_FALSE(tag.empty());
  auto doc = parseJSON(loaded.body);
  ASSERT_TRUE(doc);
  JsonList recs = *doc->get("records")->list();
  std::string body = "{\"records\":" + pyDump(Json(recs)) + "}";
  auto first = send("PUT", "/api/mods/p/films", body, {{"If-Match", tag}});
  ASSERT_EQ(first.status, 200) << first.body;
  std::string after = first.headers["etag"];
  EXPECT_FALSE(after.empty());

  auto second = send("PUT", "/api/mods/p/films", body, {{"If-Match", tag}});
  EXPECT_EQ(second.status, 409) << second.body;
  EXPECT_EQ(errorOf(second),
            "\"films\" of \"p\" was changed elsewhere since it was loaded: load the pack again (your changes stay unsaved)");
  auto german = lt::http(run.port, "PUT", "/api/mods/p/films", {{"X-UI-Lang", "de"}, {"If-Match", tag}}, body);
  EXPECT_NE(errorOf(german).find("wurde anderswo geändert"), std::string::npos) << german.body;
  EXPECT_EQ(send("PUT", "/api/mods/p/films", body, {{"If-Match", after}}).status, 200);
  EXPECT_EQ(send("PUT", "/api/mods/p/films", body).status, 200);

  // Many pages save changes of their own from one loaded version at once: exactly one is taken.
  std::string now = run.get("/api/mods/p/films").headers["etag"];
  ASSERT_GT(recs.size(), 20u);
  std::vector<std::thread> pages;
  std::atomic<int> ok{0}, refused{0}, other{0};
  for (int i = 0; i < 12; i++)
    pages.emplace_back([&, i] {
      JsonList mine = recs;
      mine.erase(mine.end() - 1 - i);  // each page drops another of the last films
      int st = send("PUT", "/api/mods/p/films", "{\"records\":" + pyDump(Json(mine)) + "}", {{"If-Match", now}}).status;
      (st == 200 ? ok : st == 409 ? refused : other)++;
    });
  for (auto& t : pages) t.join();
  EXPECT_EQ(ok.load(), 1);
  EXPECT_EQ(refused.load(), 11);
  EXPECT_EQ(other.load(), 0);
}

// Connections that send a whole head and then their body a byte at a time hold places, but a new
// request takes the place of the oldest of them: the page's requests are all answered.
TEST_F(Planted, SlowBodiesDoNotCrowdOutThePage) {
  serve();
  std::vector<int> slow;
  for (int i = 0; i < 130; i++) {
    int fd = connectTo(run.port);
    ASSERT_GE(fd, 0);
    std::string head =
        "POST /api/window HTTP/1.1\r\nHost: 127.0.0.1\r\nX-UI-Lang: en\r\nContent-Type: application/json\r\n"
        "Content-Length: 100000\r\n\r\n{";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  int answered = 0;
  for (int i = 0; i < 40; i++) answered += run.get("/api/hello").status == 200;
  EXPECT_EQ(answered, 40);
  for (int fd : slow) ::close(fd);
}
