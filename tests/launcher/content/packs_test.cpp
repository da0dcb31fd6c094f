#include <gtest/gtest.h>

#include <cstdlib>

#include "content/checks.h"
#include "content/pack.h"
#include "content/packs.h"
#include "content/studios.h"
#include "content_test_util.h"
#include "core/files.h"
#include "core/safes.h"

using namespace content;

namespace {

Json J(const std::string& s) { return *parseJSON(s); }

// A launcher root with the test game in "game" and a mods folder.
struct PackEnv : ctest::PackRoot {
  // A pack with "mod.json" and table documents holding the given records.
  void pack(const std::string& name, const std::string& meta, std::map<std::string, std::string> tables) {
    auto d = dir.path / "mods" / name;
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    std::map<std::string, std::string> files;
    if (!meta.empty()) ctest::writeFile(d / "mod.json", Bytes(meta.begin(), meta.end()));
    for (auto& [t, recs] : tables) {
      std::string doc = R"({"table":")" + t + R"(","records":)" + recs + "}";
      ctest::writeFile(d / (t + ".json"), Bytes(doc.begin(), doc.end()));
    }
  }
  // A film record of the original with changes.
  std::string film(int id, const std::string& changes) {
    Json r = *ctest::rec(const_cast<Docs&>(game->original), "films", id);
    Json ch = J(changes);
    for (auto& [k, v] : *ch.obj()) r[k] = v;
    return pyDump(r);
  }
  std::string newFilm(int id, int price) {
    return R"({"id":)" + std::to_string(id) + R"(,"genre":3,"quality":50,"topicality":40,"blocks":2,"flags":32,"price":)" +
           std::to_string(price) + R"(,"text":{"de":["Neu","Ein neuer Film"],"en":["New","A new film"]}})";
  }
};

std::string errIn(const Error& e, const char* lang) { return e.in(lang); }

TEST(Packs, OpenGameReadsTheFolder) {
  PackEnv env;
  auto& g = *env.game;
  EXPECT_EQ(g.paths.size(), 2u);
  EXPECT_EQ(baseName(g.paths[0]), "SOURCE1.RSC");
  EXPECT_EQ(g.datafixes, std::vector<std::string>{"film-200"});
  EXPECT_EQ(g.doors.size(), 12u);
  EXPECT_EQ(g.texts.at("en")[137], "Free studio");
  // Station 1's rented studio 1 behind floor 3 (right half, x code 80), station 3's studio 3 behind
  // floor 9 (left half, x code 80).
  EXPECT_EQ(pyDump(Json(g.doors[0].json())), R"({"door":0,"floor":3,"owner":1,"room":5,"sign":139,"studio":1,"x":198,"y":69})");
  EXPECT_EQ(g.doors[7].studio, 3);
  EXPECT_EQ(g.doors[7].x, 38);
  EXPECT_EQ(g.doors[7].y, 84);
  auto missing = openGame((env.dir.path / "nothing").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().what(),
            (env.dir.path / "nothing" / "SOURCE1.RSC").string() + " not found (--game DIR: the directory with the original game files)");
}

// A third resource file in the folder (one a player dropped there) supplies the English strings and
// the films table; the game is still read from its own two files alone, as the network files hash sees it.
TEST(Packs, OpenGameReadsOnlyTheGamesTwoFiles) {
  PackEnv env;
  const std::string other = "Another text";
  Bytes image(zorbel::kRscDirBytes, 0);
  for (int n : {201, 253}) {
    zorbel::rsc_put_entry(image, n, {uint32_t(image.size()), uint16_t(other.size() + 1)});
    image.insert(image.end(), other.begin(), other.end());
    image.push_back(0);
  }
  ctest::writeFile(env.dir.path / "game" / "ZEXTRA.RSC", image);
  auto g = openGame((env.dir.path / "game").string());
  ASSERT_TRUE(g) << g.error().what();
  ASSERT_EQ((*g)->paths.size(), 2u);
  EXPECT_EQ(baseName((*g)->paths[1]), "SOURCE2.RSC");
  EXPECT_EQ((*g)->texts.at("en")[137], "Free studio");
  EXPECT_EQ(pyDump((*g)->original.at("films")), pyDump(env.game->original.at("films")));
  // A damaged one is no fault of the folder either: the launcher never reads or copies it.
  ctest::writeFile(env.dir.path / "game" / "ZBROKEN.RSC", Bytes(10, 0));
  auto again = openGame((env.dir.path / "game").string());
  EXPECT_TRUE(again) << again.error().what();
}

TEST(Packs, SelectionNames) {
  PackEnv env;
  env.pack("a", "", {});
  env.pack("b", R"({"complete":true,"from":["a"]})", {});
  env.pack("c", "", {});
  env.pack("A", "", {});
  struct Case {
    std::string spec, en, de;
  } cases[] = {
      {"a+A", "a mod twice in a+A", "ein Mod doppelt in a+A"},
      {"a++c", "a mod name is 1-40 letters, digits, - or _", "ein Mod-Name besteht aus 1-40 Buchstaben, Ziffern, - oder _"},
      {"zz", "no mod zz", "kein Mod zz"},
      {"a+b", "\"a\" is in \"b\" already", "\"a\" steckt schon in \"b\""},
      {"b+a", "\"a\" is in \"b\" already", "\"a\" steckt schon in \"b\""},
  };
  for (auto& c : cases) {
    auto r = packNames(c.spec);
    ASSERT_FALSE(r) << c.spec;
    EXPECT_EQ(errIn(r.error(), "en"), c.en);
    EXPECT_EQ(errIn(r.error(), "de"), c.de);
  }
  EXPECT_EQ(*packNames("a+c"), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(*packNames("b+c"), (std::vector<std::string>{"b", "c"}));
}

TEST(Packs, CombineRenumbersAndReportsConflicts) {
  PackEnv env;
  env.pack("a", "", {{"films", "[" + env.newFilm(201, 1000) + "," + env.newFilm(202, 2000) + "," +
                                   env.film(5, R"({"price":11})") + "," + env.film(6, R"({"price":12})") + "]"}});
  // b's new films 205 and 201 follow a's; its screenplay 2 (a film) is to become its film 205.
  Json sp = *ctest::rec(const_cast<Docs&>(env.game->original), "screenplays", 2);
  sp["target"] = 205;
  env.pack("b", "", {{"films", "[" + env.newFilm(205, 3000) + "," + env.newFilm(201, 4000) + "," +
                                   env.film(5, R"({"price":13})") + "," + env.film(6, R"({"price":12})") + "]"},
                     {"screenplays", "[" + pyDump(sp) + "]"}});
  auto sel = packsDocs(*env.game, "a+b");
  ASSERT_TRUE(sel) << sel.error().what();
  EXPECT_EQ(pyDump(Json(sel->report)),
            R"({"conflicts":[{"id":5,"packs":["a","b"],"table":"films","wins":"b"}],)"
            R"("packs":[{"added":{"films":[201,202,2]},"moved":{},"name":"a"},)"
            R"({"added":{"films":[203,204,2]},"moved":{"films":2},"name":"b"}]})");
  auto& d = sel->docs;
  EXPECT_EQ(ctest::rec(d, "films", 203)->get("price")->integer(), 4000);  // b's 201
  EXPECT_EQ(ctest::rec(d, "films", 204)->get("price")->integer(), 3000);  // b's 205
  EXPECT_EQ(ctest::rec(d, "films", 5)->get("price")->integer(), 13);
  EXPECT_EQ(ctest::rec(d, "screenplays", 2)->get("target")->integer(), 204);
  // One pack: its own documents as stored.
  auto one = packsDocs(*env.game, "b");
  ASSERT_TRUE(one);
  EXPECT_NE(ctest::rec(one->docs, "films", 205), nullptr);

  env.pack("c", "", {{"films", "[" + env.newFilm(1000, 1) + "]"}});
  env.pack("d", "", {{"films", "[" + env.newFilm(201, 1) + "," + env.newFilm(201, 2) + "]"}});
  auto big = packsDocs(*env.game, "c");
  ASSERT_FALSE(big);
  EXPECT_EQ(errIn(big.error(), "en"), "more than 999 films with pack c");
  EXPECT_EQ(errIn(big.error(), "de"), "mehr als 999 Filme mit Paket c");
  auto twice = packsDocs(*env.game, "d");
  ASSERT_FALSE(twice);
  EXPECT_EQ(errIn(twice.error(), "en"), "pack d: film #201 twice");
  EXPECT_EQ(errIn(twice.error(), "de"), "Paket d: Film #201 doppelt");
}

// Appends a resource to a file as the engine stores a save slot: data at the end, then its entry.
void appendResource(const std::filesystem::path& p, int n, const Bytes& data) {
  Bytes f = ctest::readFile(p);
  uint32_t off = uint32_t(f.size());
  f.insert(f.end(), data.begin(), data.end());
  for (int i = 0; i < 4; ++i) f[size_t(n) * 6 + size_t(i)] = uint8_t(off >> (8 * i));
  f[size_t(n) * 6 + 4] = uint8_t(data.size());
  f[size_t(n) * 6 + 5] = uint8_t(data.size() >> 8);
  ctest::writeFile(p, f);
}

TEST(Packs, BuildCombinationKeepsSaveSlotsAcrossRebuilds) {
  PackEnv env;
  env.pack("a", R"({"title":"A"})", {{"films", "[" + env.newFilm(201, 1000) + "," + env.film(5, R"({"price":11})") + "]"},
                                     {"studios", R"([{"id":5,"size":2,"renter":255,"rent":2500}])"}});
  env.pack("b", "", {{"films", "[" + env.newFilm(201, 2000) + "," + env.film(5, R"({"price":13})") + "]"}});
  auto folder = buildMod(*env.game, "a+b");
  ASSERT_TRUE(folder) << folder.error().what();
  EXPECT_EQ(*folder, (env.dir.path / "build" / "mods" / "a+b" / gameFilesId(env.game->dir)).string());
  auto built = openGame(*folder);
  ASSERT_TRUE(built) << built.error().what();
  auto& docs = built.value()->original;
  EXPECT_EQ(docs.at("films").get("count")->integer(), 203);
  EXPECT_EQ(ctest::rec(const_cast<Docs&>(docs), "films", 202)->get("price")->integer(), 2000);
  EXPECT_EQ(ctest::rec(const_cast<Docs&>(docs), "films", 5)->get("price")->integer(), 13);
  EXPECT_TRUE(checkDocs(docs));
  // The free studio's door in the start savegame and the init data; both files hold their parts.
  auto res = *readResources({*folder + "/SOURCE1.RSC", *folder + "/SOURCE2.RSC"});
  for (auto [n, floors] : {std::pair{43, size_t(23544)}, std::pair{208, size_t(4248)}}) {
    auto r = *res.get(n);
    size_t slot = floors + 122 * 4 + 1;  // studio 5 lies behind slot 1 of floor 4
    EXPECT_EQ(r[slot + 30], 54) << n;
    EXPECT_EQ(r[slot + 40], 137) << n;
    EXPECT_EQ(r[slot + 50], 138) << n;
    EXPECT_EQ(r[slot + 70], 0) << n;
  }
  EXPECT_EQ(*res.where(208), 1u);
  EXPECT_EQ(*res.where(204), 1u);
  EXPECT_EQ(*res.where(201), 0u);
  // The engine saves into slot 212; a rebuild after the packs changed keeps it.
  Bytes save(300, 0x5A);
  appendResource(*folder + "/SOURCE1.RSC", 212, save);
  env.pack("a", R"({"title":"A"})", {{"films", "[" + env.newFilm(201, 1000) + "]"}});
  // What a build killed half-way left behind goes with the next build (checked at the end).
  ctest::writeFile(*folder + "/SOURCE1.RSC.999999999-4.new", save);
  ctest::writeFile(*folder + "/SOURCE2.RSC.999999999-5.old", save);
  auto again = buildMod(*env.game, "a+b");
  ASSERT_TRUE(again) << again.error().what();
  auto res2 = *readResources({*folder + "/SOURCE1.RSC", *folder + "/SOURCE2.RSC"});
  EXPECT_EQ(ctest::hex(Bytes(res2.get(212)->begin(), res2.get(212)->end())), ctest::hex(save));
  EXPECT_EQ(res2.get(43).value()[23544 + 122 * 4 + 1 + 30], 17);  // the studio is a public room again
  // Rebuilding an unchanged selection leaves both files as they are.
  Bytes s1 = ctest::readFile(*folder + "/SOURCE1.RSC"), s2 = ctest::readFile(*folder + "/SOURCE2.RSC");
  ASSERT_TRUE(buildMod(*env.game, "a+b"));
  EXPECT_EQ(ctest::readFile(*folder + "/SOURCE1.RSC"), s1);
  EXPECT_EQ(ctest::readFile(*folder + "/SOURCE2.RSC"), s2);
  // A selection that cannot be played is refused and the folder stays as it was.
  env.pack("b", "", {{"films", "[" + env.film(5, R"({"price":0})") + "]"}});
  auto bad = buildMod(*env.game, "a+b");
  ASSERT_FALSE(bad);
  EXPECT_EQ(errIn(bad.error(), "en"), "not playable yet -- film 5: price");
  EXPECT_EQ(errIn(bad.error(), "de"), "noch nicht spielbar -- Film 5: Preis");
  EXPECT_EQ(ctest::readFile(*folder + "/SOURCE1.RSC"), s1);
  for (auto& e : std::filesystem::directory_iterator(*folder))
    EXPECT_TRUE(e.path().filename() == "SOURCE1.RSC" || e.path().filename() == "SOURCE2.RSC" ||
                e.path().filename() == ".build.lock")
        << e.path();
}

TEST(Packs, WritePackFolderComesIntoBeingWhole) {
  PackEnv env;
  std::filesystem::create_directories(env.dir.path / "mods");
  ASSERT_TRUE(writePackFolder("kept", {{"mod.json", "{}"}, {"films.json", "{\"records\":[]}"}}));
  EXPECT_EQ(ctest::readFile(env.dir.path / "mods" / "kept" / "mod.json"), Bytes({'{', '}'}));
  EXPECT_FALSE(writePackFolder("bad", {{"../x", "1"}}));
  for (auto& e : std::filesystem::directory_iterator(env.dir.path / "mods"))
    EXPECT_EQ(e.path().filename(), "kept");
}

TEST(Studios, Checks) {
  PackEnv env;
  auto& orig = env.game->original;
  struct Case {
    std::string studios, en;
  } cases[] = {
      {R"([{"id":5,"size":2,"renter":255,"rent":2500}])", ""},
      {R"([{"id":6,"size":1,"renter":255,"rent":2500}])",
       "studio #6, renter: a consulate stays a public room: the terrorists come from it"},
      {R"([{"id":5,"size":2,"renter":7,"rent":2500}])",
       "studio #5, renter: 7: a public room is public (0) or a free studio (255)"},
      {R"([{"id":1,"size":2,"renter":1,"rent":6000},{"id":4,"size":0,"renter":0,"rent":-1}])",
       "studio #4, size: 0 is not between 1 and 3 | studio #4, rent: -1 is not between 0 and 1000000 | the three start "
       "studios differ: they have one size and one rent (no station starts better off)"},
      {R"([{"id":2,"size":2,"renter":3,"rent":5000}])", "studio #2, renter: a station's start studio stays its station's"},
      {R"([{"id":0,"size":1}])", "studio #0: no such studio (the building has 1-12)"},
      {R"([{"id":0,"size":0,"renter":0,"rent":0}])", ""},
      {R"([{"id":4,"size":4,"renter":0}])", "studio #4, rent: missing"},
      {R"([{"id":4,"size":1,"renter":0,"rent":2400,"unknown":{"0x00":"01"}}])",
       "studio #4, unknown: a studio takes only size, renter and rent"},
  };
  for (auto& c : cases) {
    Docs d = orig;
    Json doc = d["studios"];
    doc["records"] = *withOriginal(J(R"({"records":)" + c.studios + "}"), orig.at("studios")).get("records");
    d["studios"] = doc;
    std::string got;
    for (auto& m : studioProblems(d, orig, env.game->doors)) got += (got.empty() ? "" : " | ") + m.in("en");
    EXPECT_EQ(got, c.en) << c.studios;
  }
  Docs d = orig;
  (*ctest::rec(d, "studios", 6))["renter"] = 255;
  auto err = gameProblems(*env.game, d);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().in("de"),
            "Studio #6, Start: ein Konsulat bleibt ein öffentlicher Raum: von dort kommen die Terroristen");
  EXPECT_TRUE(studioViews(*env.game, orig).empty());
  (*ctest::rec(d, "studios", 6))["renter"] = 0;
  (*ctest::rec(d, "studios", 9))["rent"] = 3100;
  auto views = studioViews(*env.game, d);
  ASSERT_EQ(views.size(), 12u);
  EXPECT_EQ(views[8].get("rent")->integer(), 3100);
  EXPECT_EQ(*views[8].get("changed")->boolean(), true);
  EXPECT_EQ(*views[0].get("changed")->boolean(), false);
  EXPECT_EQ(views[8].get("name")->text("de"), "Studio 9");
  // Too short an image or bytes of the wrong length leave the image as it was.
  Bytes img(100, 1);
  EXPECT_EQ(putStudios(img, Bytes(208), env.game->floors, 8, 20, env.game->doors), img);
}

}  // namespace

#include "core/commands.h"

namespace {

// "launcher build" of a combination that renumbers and fights over an entry: the built folder opens
// as a game whose tables pass every check, and a rebuild keeps its saves.
TEST(Packs, BuildCommand) {
  PackEnv env;
  env.pack("a", "", {{"films", "[" + env.newFilm(201, 1000) + "," + env.film(7, R"({"price":77})") + "]"}});
  env.pack("b", "", {{"films", "[" + env.newFilm(201, 2000) + "," + env.film(7, R"({"price":78})") + "]"}});
  std::string game = (env.dir.path / "game").string();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int rc = buildCommand({"a+b", "--game", game});
  std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(rc, 0) << err;
  std::string folder = (env.dir.path / "build" / "mods" / "a+b" / gameFilesId(game)).string();
  EXPECT_EQ(out, folder + "\n");
  auto built = openGame(folder);
  ASSERT_TRUE(built) << built.error().what();
  auto docs = built.value()->original;
  EXPECT_TRUE(checkDocs(docs));
  EXPECT_TRUE(studioProblems(docs, env.game->original, env.game->doors).empty());
  EXPECT_EQ(ctest::rec(docs, "films", 202)->get("price")->integer(), 2000);
  EXPECT_EQ(ctest::rec(docs, "films", 7)->get("price")->integer(), 78);
  appendResource(folder + "/SOURCE1.RSC", 210, Bytes(40, 9));
  testing::internal::CaptureStdout();
  EXPECT_EQ(buildCommand({"--game", game, "a+b"}), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(readResources({folder + "/SOURCE1.RSC", folder + "/SOURCE2.RSC"})->get(210)->size(), 40u);

  testing::internal::CaptureStderr();
  EXPECT_EQ(buildCommand({"a", "b"}), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tarvisk build NAME (or A+B+C) [--game DIR]\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(buildCommand({"nope", "--game", game}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tarvisk build: no mod nope\n");
  ::setenv("GAME", game.c_str(), 1);  // the default game folder
  testing::internal::CaptureStderr();
  EXPECT_EQ(buildCommand({"--game"}), 1);  // a lone --game is the selection
  ::unsetenv("GAME");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tarvisk build: no mod --game\n");
}

}  // namespace

namespace {

TEST(Packs, ReadingPackFolders) {
  PackEnv env;
  std::string mods = (env.dir.path / "mods").string();
  env.pack("a", "[1]", {{"films", "[" + env.film(5, R"({"price":11})") + "]"}});
  auto meta = modMeta("a");
  ASSERT_FALSE(meta);
  EXPECT_EQ(meta.error().what(), mods + "/a/mod.json: not an object");
  env.pack("b", "{", {});
  EXPECT_EQ(modMeta("b").error().what().rfind(mods + "/b/mod.json: ", 0), 0u);
  EXPECT_TRUE(modMeta("c")->empty());  // no folder, no file: an empty object
  EXPECT_EQ(modMeta("a/b").error().in("en"), "a mod name is 1-40 letters, digits, - or _");
  ctest::writeFile(env.dir.path / "mods" / "b" / "ads.json", Bytes{'7'});
  EXPECT_EQ(modTable(*env.game, "b", "ads").error().what(), mods + "/b/ads.json: not a table");
  // A pack's table is joined with the original's records, ordered by id; its own members stay.
  env.pack("d", "", {});
  std::string doc = R"({"table":"films","extra":1,"records":[)" + env.film(9, R"({"price":9})") + R"(,{"id":3,"genre":1}]})";
  ctest::writeFile(env.dir.path / "mods" / "d" / "films.json", Bytes(doc.begin(), doc.end()));
  auto t = modTable(*env.game, "d", "films");
  ASSERT_TRUE(t);
  auto& recs = *t->get("records")->list();
  EXPECT_EQ(recs.size(), 200u);
  EXPECT_EQ(recs[2].get("genre")->integer(), 1);
  EXPECT_EQ(recs[8].get("price")->integer(), 9);
  EXPECT_EQ(t->get("extra")->integer(), 1);
  EXPECT_EQ(packsDocs(*env.game, "d")->docs.at("films").get("extra")->integer(), 1);
  env.pack("e", "", {});
  EXPECT_EQ(packsDocs(*env.game, "d+e")->docs.at("films").get("extra"), nullptr);
  // The editor keeps only a pack's own entries: new, changed and unreadable ones.
  auto ordered = parseOrdered(R"({"table":"films","records":[)" + env.film(4, "{}") + "," + env.film(5, R"({"price":1})") +
                              R"(,{"id":500},7]})");
  ASSERT_TRUE(ordered);
  auto own = ownEntries(*ordered, env.game->original.at("films"));
  EXPECT_EQ(own.get("records")->items().size(), 3u);
  EXPECT_EQ(own.get("records")->items()[0].value().get("id")->integer(), 5);
  // Complete packs hold what they were made from, also through cycles.
  env.pack("x", R"({"complete":1,"from":"y"})", {});
  env.pack("y", R"({"complete":true,"from":["x","nope","../z"]})", {});
  std::set<std::string> seen;
  EXPECT_EQ(*packContents("x", seen), (std::set<std::string>{"x", "y"}));
}

}  // namespace

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/play.h"
#include "core/saves.h"
#include "kit.h"

namespace {

namespace fs = std::filesystem;

// The root's GAME for the length of a test.
struct GameEnv {
  explicit GameEnv(const std::string& dir) { set(dir); }
  void set(const std::string& dir) { ::setenv("GAME", dir.c_str(), 1); }
  ~GameEnv() { ::unsetenv("GAME"); }
};

// The names of the tapes the safes list shows for a selection; "-" when it lists no safe of it.
std::string listed(const Json& safes, const std::string& spec) {
  for (auto& s : *safes.list())
    if (*s.get("spec")->str() == spec) {
      std::string names;
      for (auto& n : *s.get("names")->list()) names += (names.empty() ? "" : ",") + *n.str();
      return names;
    }
  return "-";
}

std::string slotName(const Json& doc, int slot) {
  const Json& s = (*doc.get("slots")->list())[size_t(slot - 1)];
  return s.get("saved")->truth() ? std::string(*s.get("name")->str()) : "";
}

// A selection plays each game folder's own files and keeps each folder's tapes apart: choosing
// game B builds B's files into B's safe, and A's tape comes back with A. A build of the selection
// from before stays the safe of the files it was built from.
TEST(Packs, PackSafesFollowTheGameFiles) {
  PackEnv env;
  env.pack("p", "", {{"films", "[" + env.film(5, R"({"price":11})") + "]"}});
  std::string a = env.game->dir, b = (env.dir.path / "gameB").string();
  kit::TestGame gb = kit::build_test_game();
  gb.source1.set(598, "game B");
  ASSERT_TRUE(kit::write_test_game(gb, b));
  auto gameB = openGame(b);
  ASSERT_TRUE(gameB) << gameB.error().what();
  std::string base = (env.dir.path / "build" / "mods" / "p").string();
  std::string ida = gameFilesId(a), idb = gameFilesId(b);
  ASSERT_NE(ida, idb);

  GameEnv ge(a);
  auto fa = buildMod(*env.game, "p");
  ASSERT_TRUE(fa) << fa.error().what();
  EXPECT_EQ(*fa, base + "/" + ida);
  EXPECT_EQ(safeFolder("p"), *fa);
  ASSERT_TRUE(safeTestSave(*fa, 3, "TAPE A", 7, ""));
  auto doc = safeDoc("p");
  ASSERT_TRUE(doc) << doc.error().what();
  EXPECT_EQ(slotName(*doc, 3), "TAPE A");
  EXPECT_EQ(listed(*doc->get("safes"), "p"), "TAPE A");
  for (auto& e : *doc->get("safes")->list())
    if (*e.get("spec")->str() == "p") {
      EXPECT_EQ(*e.get("dir")->str(), "build/mods/p/" + ida);
    }

  ge.set(b);
  auto fb = buildMod(**gameB, "p");
  ASSERT_TRUE(fb) << fb.error().what();
  EXPECT_EQ(*fb, base + "/" + idb);
  EXPECT_EQ(safeFolder("p"), *fb);
  auto resB = readResources({*fb + "/SOURCE1.RSC", *fb + "/SOURCE2.RSC"});
  ASSERT_TRUE(resB);
  auto r598 = resB->get(598);
  ASSERT_TRUE(r598) << "B's own files play in the pack";
  EXPECT_EQ(std::string(r598->begin(), r598->end()), "game B");
  EXPECT_EQ(ctest::rec(const_cast<Docs&>(openGame(*fb).value()->original), "films", 5)->get("price")->integer(), 11);
  doc = safeDoc("p");
  ASSERT_TRUE(doc) << doc.error().what();
  EXPECT_EQ(slotName(*doc, 3), "") << "A's tape is not in B's safe";
  EXPECT_EQ(listed(*doc->get("safes"), "p"), "-");
  // One game per safe holds for pack safes: B's is taken, A's is free.
  auto claimB = claimSafe(safeFolder("p"));
  ASSERT_TRUE(claimB);
  EXPECT_FALSE(claimSafe(safeFolder("p")));

  ge.set(a);
  EXPECT_TRUE(claimSafe(safeFolder("p")));
  auto again = buildMod(*env.game, "p");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *fa);
  doc = safeDoc("p");
  ASSERT_TRUE(doc);
  EXPECT_EQ(slotName(*doc, 3), "TAPE A") << "A's tape comes back with A";

  // A build from before in build/mods/p, of A's files: it stays A's safe and only A's.
  for (const char* n : {"SOURCE1.RSC", "SOURCE2.RSC"}) fs::rename(*fa + "/" + n, base + "/" + n);
  fs::remove_all(*fa);
  EXPECT_EQ(packSafeFor("p", a), base);
  EXPECT_EQ(packSafeFor("p", b), *fb);
  doc = safeDoc("p");
  ASSERT_TRUE(doc);
  EXPECT_EQ(slotName(*doc, 3), "TAPE A");
  auto old = buildMod(*env.game, "p");
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, base);
  EXPECT_EQ(slotName(*safeDoc("p"), 3), "TAPE A") << "a rebuild keeps its tapes";
  // Deleting that safe leaves the safes of other game files inside its folder.
  ASSERT_TRUE(deleteSafe("p"));
  EXPECT_FALSE(fs::exists(base + "/SOURCE1.RSC"));
  EXPECT_TRUE(fs::exists(*fb + "/SOURCE1.RSC"));
  EXPECT_EQ(packSafeFor("p", a), base + "/" + ida);
  ge.set(b);
  ASSERT_TRUE(deleteSafe("p"));
  EXPECT_FALSE(fs::exists(*fb));
}

// A safe's tapes come from the game's own two files (in any letter case), never from another
// *.RSC in the folder: a stray file naming and holding a tape in every slot adds none.
TEST(Packs, TheSafeListsOnlyTheTapesOfTheGamesTwoFiles) {
  PackEnv env;
  const fs::path dir = env.dir.path / "safe";
  fs::create_directories(dir);
  fs::copy_file(fs::path(env.game->dir) / "SOURCE1.RSC", dir / "Source1.rsc");
  fs::copy_file(fs::path(env.game->dir) / "SOURCE2.RSC", dir / "source2.RSC");
  GameEnv ge(env.game->dir);
  ASSERT_TRUE(safeTestSave(dir.string(), 3, "OWN", 5, ""));
  auto own = readSafe(dir.string());
  ASSERT_TRUE(own) << own.error().what();
  EXPECT_EQ((*own)[2].name, "OWN");
  EXPECT_TRUE((*own)[2].saved);

  Bytes stray(zorbel::kRscDirBytes, 0);
  std::string names(400, '\0');
  for (int k = 0; k < 10; ++k) names.replace(std::size_t(40 * k), 5, "STRAY");
  zorbel::rsc_put_entry(stray, 209, {uint32_t(stray.size()), uint16_t(names.size())});
  stray.insert(stray.end(), names.begin(), names.end());
  for (int n = 210; n <= 219; ++n) {
    zorbel::rsc_put_entry(stray, n, {uint32_t(stray.size()), uint16_t(kSaveImage)});
    stray.resize(stray.size() + kSaveImage, 1);
  }
  ctest::writeFile(dir / "ZEXTRA.RSC", stray);
  auto listed = readSafe(dir.string());
  ASSERT_TRUE(listed) << listed.error().what();
  ASSERT_EQ(listed->size(), own->size());
  for (std::size_t i = 0; i < own->size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ((*listed)[i].name, (*own)[i].name);
    EXPECT_EQ((*listed)[i].saved, (*own)[i].saved);
    EXPECT_EQ((*listed)[i].offset, (*own)[i].offset);
  }
}

// A build killed between the renames of its two files leaves one new file, one staged file and the
// journal: each reader of the safe completes it first and sees the new pair whole.
TEST(Packs, ReadersOfAPackSafeCompleteAnInterruptedBuild) {
  PackEnv env;
  GameEnv ge(env.game->dir);
  fs::create_directories(env.dir.path / "build" / "bin");
  std::string engine = (env.dir.path / "build" / "bin" / "qlm-dec").string();
  ctest::writeFile(engine, Bytes{'#', '!'});
  ::chmod(engine.c_str(), 0755);
  std::string oldBin = programDir();
  setProgramDir((env.dir.path / "build" / "bin").string());
  struct Back {
    std::string dir;
    ~Back() { setProgramDir(dir); }
  } back{oldBin};

  env.pack("p", "", {{"films", "[" + env.film(5, R"({"price":11})") + "]"}});
  auto folder = buildMod(*env.game, "p");
  ASSERT_TRUE(folder) << folder.error().what();
  ASSERT_TRUE(safeTestSave(*folder, 2, "KEPT", 3, ""));
  std::string f1 = *folder + "/SOURCE1.RSC", f2 = *folder + "/SOURCE2.RSC";
  Bytes old1 = ctest::readFile(f1), old2 = ctest::readFile(f2);
  // Changes in both files (the studios lie in SOURCE2.RSC).
  env.pack("p", "", {{"films", "[" + env.film(5, R"({"price":12})") + "]"},
                     {"studios", R"([{"id":5,"size":2,"renter":255,"rent":2500}])"}});
  ASSERT_TRUE(buildMod(*env.game, "p"));
  Bytes new1 = ctest::readFile(f1), new2 = ctest::readFile(f2);
  ASSERT_NE(new1, old1);
  ASSERT_NE(new2, old2);

  // The moment between the renames: SOURCE1.RSC swapped in already, SOURCE2.RSC staged.
  auto interrupt = [&] {
    std::string s1 = f1 + ".999999999-1.next", s2 = f2 + ".999999999-2.next";
    ctest::writeFile(f1, new1);
    ctest::writeFile(f2, old2);
    ctest::writeFile(s2, new2);
    std::string journal = s1 + "\n" + f1 + "\n" + s2 + "\n" + f2 + "\n";
    ctest::writeFile(*folder + "/.build.journal", Bytes(journal.begin(), journal.end()));
  };
  struct Reader {
    const char* what;
    std::function<bool()> read;
  };
  std::vector<Reader> readers = {
      {"the saves of the selection", [] { return safeDoc("p").has_value(); }},
      {"the list of safes", [] { return listed(otherSafes(), "p") == "KEPT"; }},
      {"a game's start", [] { return prepareStart({"--mod", "p"}, true, false).has_value(); }},
      {"a tape's deletion", [&] { return deleteTape(*folder, 7).has_value(); }},
      {"the next build", [&] { return buildMod(*env.game, "p").has_value(); }},
  };
  for (auto& r : readers) {
    interrupt();
    EXPECT_TRUE(r.read()) << r.what;
    EXPECT_EQ(ctest::readFile(f1), new1) << r.what;
    EXPECT_EQ(ctest::readFile(f2), new2) << r.what << ": the pair is the new build, whole";
    for (auto& e : fs::directory_iterator(*folder)) {
      std::string n = e.path().filename().string();
      EXPECT_TRUE(n == "SOURCE1.RSC" || n == "SOURCE2.RSC" || n == ".playing" || n == ".build.lock")
          << r.what << ": " << n;
    }
  }
  EXPECT_EQ(slotName(*safeDoc("p"), 2), "KEPT");

  // Between processes: a build takes the folder's lock file alone, readers share it.
  auto tryLock = [&](int how) {
    int fd = ::open((*folder + "/.build.lock").c_str(), O_RDWR | O_CLOEXEC);
    bool got = fd >= 0 && ::flock(fd, how | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return got;
  };
  {
    SafeLock building = lockSafe(*folder, true);
    EXPECT_FALSE(tryLock(LOCK_SH)) << "a reader elsewhere waits for the build";
  }
  {
    auto reading = holdSafe(*folder);
    ASSERT_TRUE(reading);
    EXPECT_TRUE(tryLock(LOCK_SH));
    EXPECT_FALSE(tryLock(LOCK_EX)) << "a build elsewhere waits for the reader";
  }
  EXPECT_TRUE(tryLock(LOCK_EX));
}

}  // namespace
