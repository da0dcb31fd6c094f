// The content editor's routes over the test game and a mods folder of their own: the editor data
// (strings, meta document, font), tables in the packs' own order, selections, and creating,
// describing, saving and deleting packs, with every refused save leaving the files as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/editor.h"
#include "content/packs.h"
#include "content/tables.h"
#include "content_test_util.h"
#include "core/files.h"
#include "core/server.h"

namespace fs = std::filesystem;

namespace {

struct EditorEnv : ctest::PackRoot {
  Server s;
  explicit EditorEnv(const std::string& tag = "editor") : PackRoot(tag) {
    std::lock_guard l(s.gMu);
    s.g = game;
  }
  HttpResponse call(const std::string& method, const std::string& target, const std::string& body = "",
                    const std::string& lang = "en") {
    HttpRequest r;
    r.method = method;
    r.target = target;
    r.headers.push_back({"Host", "127.0.0.1"});
    r.headers.push_back({"X-UI-Lang", lang});
    r.body = body;
    return s.serveHTTP(r);
  }
  Json json(const std::string& method, const std::string& target, const std::string& body = "",
            const std::string& lang = "en", int status = 200) {
    auto r = call(method, target, body, lang);
    EXPECT_EQ(r.status, status) << method << " " << target << ": " << r.body;
    auto v = parseJSON(r.body);
    return v ? *v : Json();
  }
  fs::path mods() const { return dir.path / "mods"; }
  void put(const std::string& pack, const std::string& file, const std::string& text) {
    fs::create_directories(mods() / pack);
    std::ofstream(mods() / pack / file, std::ios::binary) << text;
  }
  std::string read(const std::string& pack, const std::string& file) {
    auto b = readFile((mods() / pack / file).string());
    return b ? *b : std::string("<none>");
  }
  // Every file of the mods folder with its bytes.
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(mods(), ec))
      if (e.is_regular_file()) out[e.path().string()] = *readFile(e.path().string());
    return out;
  }
};

std::vector<int64_t> ids(const Json& doc) {
  std::vector<int64_t> out;
  for (auto& r : *doc.get("records")->list()) out.push_back(*r.get("id")->integer());
  return out;
}

}  // namespace

TEST(EditorData, StringsMetaAndFont) {
  EditorEnv env;
  Json strings = env.json("GET", "/api/strings");
  ASSERT_TRUE(strings.get("de") && strings.get("en"));
  EXPECT_EQ(*(*strings.get("en")->list())[366].str(), "New game");
  EXPECT_EQ(*(*strings.get("de")->list())[363].str(), "Humor~Aussehen~Können");

  auto raw = env.call("GET", "/api/meta?editor=1");
  ASSERT_EQ(raw.status, 200) << raw.body;
  Json meta = *parseJSON(raw.body);
  EXPECT_EQ(meta.obj()->size(), 15u);
  EXPECT_EQ(pyDump(*meta.get("tables")->get("films")), R"({"count":201,"max":1000,"size":23})");
  EXPECT_EQ(pyDump(*meta.get("tables")->get("studios")), R"({"count":13,"max":13,"size":16})");
  EXPECT_EQ(pyDump(*meta.get("tables")->get("screenplays")), R"({"count":51,"max":51,"size":435})");
  EXPECT_EQ(pyDump(*meta.get("series_genres")->get("en")),
            R"(["Soap","Sitcom","Crime series","Adventure","Cartoon"])");
  EXPECT_EQ(*(*meta.get("film_genres")->get("de")->list())[1].str(), "Komödie");
  EXPECT_EQ(meta.get("countries")->get("de")->list()->size(), 10u);
  EXPECT_EQ(meta.get("card")->get("en")->obj()->size(), 22u);
  EXPECT_EQ(*meta.get("card")->get("en")->get("425")->str(), "#s at #d #s");
  EXPECT_EQ(*meta.get("card")->get("de")->get("412")->str(), "#s 19#02d~Regie #d Spiel #d");
  // Reals and integers as the document gives them; the space is 4 wide whatever the font says.
  EXPECT_NE(raw.body.find(R"("audience_classes":[0,0.25,0.5,1,2.5,5,10,25,50,100])"), std::string::npos);
  EXPECT_EQ(meta.get("metrics")->get(" ")->integer(), 4);
  EXPECT_TRUE(meta.get("metrics")->get("A") && meta.get("glyphs")->get("A"));
  // The kit maps '#' past the font bank's pictures: it keeps its width but names no glyph, so the
  // page asks for no picture that is not there.
  EXPECT_TRUE(meta.get("metrics")->get("#"));
  EXPECT_FALSE(meta.get("glyphs")->get("#"));
  EXPECT_EQ(meta.get("tv_pictures")->list()->size(), 19u);
  EXPECT_EQ(*meta.get("tv_pictures")->list()->back().integer(), 238);
  EXPECT_EQ(meta.get("studio_doors")->list()->size(), env.game->doors.size());
  // The field labels keep the file's order (the rest of the document is sorted).
  EXPECT_NE(raw.body.find(R"("fields":{"film":[[0,1,"genre")"), std::string::npos);
  EXPECT_TRUE(meta.get("fields_de")->get("film"));
  auto r208 = ctest::testGameResources().get(208);
  size_t aud = r208->size() > 5956 ? std::min<size_t>(128, r208->size() - 5956) : 0;
  EXPECT_EQ(meta.get("genre_aud")->list()->size(), aud);

  auto font = env.call("GET", "/font.ttf");
  EXPECT_EQ(font.status, 200);
  EXPECT_EQ(*font.header("Content-Type"), "font/ttf");
  EXPECT_EQ(*font.header("Cache-Control"), "max-age=86400");
  EXPECT_EQ(font.body.substr(0, 4), std::string("\0\1\0\0", 4));
  // Without "editor=1" the core answers its own meta, with the stations' names from the game's texts
  // (as the game shows them on its screens), in both languages.
  Json core = env.json("GET", "/api/meta");
  EXPECT_TRUE(core.get("player"));
  ASSERT_TRUE(core.get("stations")) << pyDump(core);
  EXPECT_EQ(pyDump(*core.get("stations")), R"({"de":["Nova","Aurora","Zenit"],"en":["Nova","Aurora","Zenit"]})");
}

TEST(EditorData, GameStringsAndPageFiles) {
  std::string bytes("a\nb\0\x94\x01x\0", 8);
  auto list = content::gameStrings(content::ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(list, (std::vector<std::string>{"a b", "ö x", ""}));

  ctest::TempDir dir("pagefile");
  Server s;
  s.staticDir = (dir.path / "pages").string();
  fs::create_directories(dir.path / "pages");
  std::ofstream(dir.path / "pages" / "fields.json") << "{}";
  // Without index.html the folder is not used, even for a file it has.
  EXPECT_NE(*content::pageFile(s, "fields.json"), "{}");
  std::ofstream(dir.path / "pages" / "index.html") << "x";
  EXPECT_EQ(*content::pageFile(s, "fields.json"), "{}");
}

TEST(EditorData, AFailedLoadStaysForTheRun) {
  ctest::TempDir dir("nogame");
  Server s;
  HttpRequest r;
  r.method = "GET";
  r.headers = {{"Host", "127.0.0.1"}, {"X-UI-Lang", "de"}};
  for (const char* t : {"/api/strings", "/api/meta?editor=1", "/font.ttf"}) {
    r.target = t;
    auto a = s.serveHTTP(r);
    EXPECT_EQ(a.status, 400) << t;
    EXPECT_EQ(a.body, R"({"error":"keine Spieldateien"})") << t;
  }
}

TEST(EditorTables, OrderedCompletionAndOriginal) {
  EditorEnv env;
  // No films.json: the original in canonical order.
  Json films = env.json("GET", "/api/mods/p/films");
  env.put("p", "mod.json", "{}");
  auto orig = env.call("GET", "/api/original/films");
  EXPECT_EQ(env.call("GET", "/api/mods/p/films").body, orig.body);
  EXPECT_EQ(orig.body.substr(0, 27), R"({"table":"films","resource")");
  size_t n = ids(*parseJSON(orig.body)).size();

  // Records 5 and 900 in that order: 0-200 with the pack's 5, then 900, its members as the file has them.
  env.put("p", "films.json", R"({"records":[{"genre":2,"id":5,"quality":1},{"id":900,"genre":1}],"table":"films"})");
  auto r = env.call("GET", "/api/mods/p/films");
  Json doc = *parseJSON(r.body);
  auto got = ids(doc);
  ASSERT_EQ(got.size(), n + 1);
  EXPECT_EQ(got[4], 5);
  EXPECT_EQ(got.back(), 900);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_NE(r.body.find(R"({"genre":2,"id":5,"quality":1})"), std::string::npos);
  EXPECT_EQ(r.body.substr(0, 12), R"({"records":[)");  // the file's own member order

  // A file holding every original id comes back as read; so does one with an entry without an id.
  std::string whole = orig.body;
  whole.replace(whole.find(R"("records":[)") + 11, 0, R"({"id":999},)");
  env.put("p", "films.json", whole);
  EXPECT_EQ(env.call("GET", "/api/mods/p/films").body, whole);
  env.put("p", "films.json", R"({"records":[{"id":"x"}]})");
  EXPECT_EQ(env.call("GET", "/api/mods/p/films").body, R"({"records":[{"id":"x"}]})");
  // An unknown table is no route of the editor's.
  EXPECT_EQ(env.call("GET", "/api/mods/p/people").status, 404);
  EXPECT_EQ(env.call("DELETE", "/api/something").status, 404);
}

TEST(EditorTables, SelectionOfTwoPacks) {
  EditorEnv env;
  env.put("a", "films.json", R"({"records":[{"id":201,"genre":1,"title_extra":0},{"quality":7,"id":3}]})");
  env.put("b", "films.json", R"({"records":[{"id":201,"genre":2}]})");
  auto r = env.call("GET", "/api/selection/a+b");
  ASSERT_EQ(r.status, 200) << r.body;
  Json v = *parseJSON(r.body);
  EXPECT_EQ(v.get("report")->get("packs")->list()->size(), 2u);
  // b's new film became 202; both new records keep their packs' member order.
  EXPECT_NE(r.body.find(R"({"id":201,"genre":1,"title_extra":0})"), std::string::npos) << r.body.substr(0, 300);
  EXPECT_NE(r.body.find(R"({"id":202,"genre":2})"), std::string::npos);
  EXPECT_NE(r.body.find(R"({"quality":7,"id":3})"), std::string::npos);
  Json orig = env.json("GET", "/api/selection/original");
  EXPECT_EQ(pyDump(*orig.get("report")), R"({"conflicts":[],"packs":[]})");
  EXPECT_EQ(env.json("GET", "/api/selection/a+nope", "", "de", 400).text("error"), "kein Mod nope");
}

TEST(EditorPacks, CreateDescribeDelete) {
  EditorEnv env;
  EXPECT_EQ(env.json("POST", "/api/mods", R"({"name":"original"})", "en", 400).text("error"),
            R"("original" names the original game)");
  EXPECT_EQ(env.json("POST", "/api/mods", R"({"name":"bad name"})", "de", 400).text("error"),
            "ein Mod-Name besteht aus 1-40 Buchstaben, Ziffern, - oder _");
  Json info = env.json("POST", "/api/mods", R"({"name":"Original","title":""})");
  EXPECT_EQ(info.text("title"), "Original");
  EXPECT_EQ(env.json("POST", "/api/mods", R"({"name":"Original"})", "de", 400).text("error"),
            R"(den Mod "Original" gibt es schon)");
  for (auto& t : content::tableList()) EXPECT_TRUE(fs::exists(env.mods() / "Original" / (std::string(t.name) + ".json")));
  EXPECT_EQ(env.read("Original", "mod.json"), "{\n \"title\": \"Original\",\n \"description\": \"\"\n}");

  env.put("a", "mod.json", "{}");
  env.put("b", "mod.json", "{}");
  env.json("POST", "/api/mods", R"({"name":"c","complete":1,"from":"a+b","description":{"z":1,"a":2}})");
  EXPECT_EQ(env.read("c", "mod.json"),
            "{\n \"title\": \"c\",\n \"description\": {\n  \"a\": 2,\n  \"z\": 1\n },\n \"from\": [\n  \"a\",\n  \"b\"\n ],\n"
            " \"complete\": true\n}");
  env.json("POST", "/api/mods", R"({"name":"d","complete":true,"from":"original"})");
  EXPECT_EQ(env.read("d", "mod.json").find("from"), std::string::npos);
  env.json("POST", "/api/mods", R"({"name":"e","from":"a"})");
  EXPECT_NE(env.read("e", "mod.json").find("\"from\": [\n  \"a\"\n ]"), std::string::npos);

  // Info: members replaced where they stand; no title (or an empty one) is the pack's name.
  env.put("a", "mod.json", R"({"x":1,"description":"old","title":"T","protected":0})");
  info = env.json("POST", "/api/mods/a/info", R"({"description":"new"})");
  EXPECT_EQ(info.text("title"), "a");
  EXPECT_EQ(env.read("a", "mod.json"), "{\n \"x\": 1,\n \"description\": \"new\",\n \"title\": \"a\",\n \"protected\": 0\n}");
  EXPECT_EQ(env.json("POST", "/api/mods/zz/info", "{}", "en", 400).text("error"), "no mod zz");

  // Deleting: "protected" set stays, 0 or "" goes.
  env.put("p", "mod.json", R"({"protected":1})");
  EXPECT_EQ(env.json("DELETE", "/api/mods/p", "", "de", 400).text("error"), R"("p" ist geschützt und bleibt)");
  EXPECT_TRUE(fs::exists(env.mods() / "p"));
  for (const char* off : {R"({"protected":0})", R"({"protected":""})"}) {
    env.put("p", "mod.json", off);
    EXPECT_EQ(pyDump(env.json("DELETE", "/api/mods/p")), R"({"deleted":"p"})");
    EXPECT_FALSE(fs::exists(env.mods() / "p"));
  }
  EXPECT_EQ(env.json("DELETE", "/api/mods/p", "", "en", 400).text("error"), "no mod p");
}

TEST(EditorPacks, SaveTable) {
  EditorEnv env;
  env.json("POST", "/api/mods", R"({"name":"inc"})");
  env.json("POST", "/api/mods", R"({"name":"all","complete":true})");
  std::string films = env.call("GET", "/api/original/films").body;
  std::string recs = films.substr(films.find("\"records\":") + 10);
  recs = recs.substr(0, recs.rfind("]") + 1);  // films have no members after the records
  // Records equal to the original: an incomplete pack keeps none, a complete one all.
  env.json("PUT", "/api/mods/inc/films", "{\"records\":" + recs + "}");
  EXPECT_NE(env.read("inc", "films.json").find("\"records\": []"), std::string::npos);
  env.json("PUT", "/api/mods/all/films", "{\"records\":" + recs + "}");
  EXPECT_EQ(ids(*readJSON((env.mods() / "all" / "films.json").string())).size(),
            ids(*parseJSON(films)).size());

  // A protected pack needs "unlock" and stays protected.
  env.put("inc", "mod.json", R"({"protected":true})");
  std::string plus = recs.substr(0, recs.size() - 1) + R"(,{"id":900,"genre":1}])";
  std::string one = "{\"records\":" + plus + "}";
  EXPECT_EQ(env.json("PUT", "/api/mods/inc/films", one, "de", 400).text("error"),
            R"("inc" ist geschützt: zum direkten Ändern in der Übersicht entsperren)");
  Json info = env.json("PUT", "/api/mods/inc/films", "{\"unlock\":true,\"records\":" + plus + "}");
  EXPECT_EQ(info.get("protected")->boolean(), true);
  EXPECT_NE(env.read("inc", "films.json").find("900"), std::string::npos);

  EXPECT_EQ(env.json("PUT", "/api/mods/all/films", R"({"recs":[]})", "de", 400).text("error"), "keine Liste von Einträgen");
  EXPECT_EQ(env.json("PUT", "/api/mods/zz/films", one, "en", 400).text("error"), "no mod zz");
  // No films at all leaves a new game without its start films: refused, nothing written.
  auto before = env.snapshot();
  auto r = env.call("PUT", "/api/mods/all/films", R"({"records":[]})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(env.snapshot(), before);
}

// Every field of every table with a value the packer refuses: 400 with its message in both
// languages, and the pack's files as they were.
TEST(EditorPacks, SaveRefusesBadValues) {
  EditorEnv env;
  env.json("POST", "/api/mods", R"({"name":"p","complete":true})");
  auto before = env.snapshot();
  int checked = 0;
  for (auto& t : content::tableList()) {
    std::string table(t.name);
    Json doc = env.json("GET", "/api/mods/p/" + table);
    JsonList& list = *doc["records"].list();
    ASSERT_GT(list.size(), 1u);
    auto variants = [&](const content::Field& f) {
      auto& ft = content::fieldType(f.type);
      std::vector<Json> v{Json(ft.hi + 1), Json(1.5), Json("3"), Json(true)};
      if (ft.lo > INT32_MIN) v.push_back(Json(ft.lo - 1));
      return v;
    };
    for (auto& f : t.fields) {
      bool first = true;
      for (const Json& bad : variants(f)) {
        Json rec = list[1];
        if (f.count > 0) {
          Json arr = rec[std::string(f.name)];
          if (!arr.list() || arr.list()->empty()) continue;
          (*arr.list())[0] = bad;
          rec[std::string(f.name)] = arr;
        } else {
          rec[std::string(f.name)] = bad;
        }
        Json body = JsonObject{{"records", JsonList{rec}}};
        auto en = env.call("PUT", "/api/mods/p/" + table, pyDump(body), "en");
        EXPECT_EQ(en.status, 400) << table << " " << f.name << " " << pyDump(bad) << " " << en.body;
        if (first) {  // the German answer once per field
          auto de = env.call("PUT", "/api/mods/p/" + table, pyDump(body), "de");
          EXPECT_EQ(de.status, 400);
          EXPECT_NE(en.body, de.body) << en.body;
        }
        first = false;
        ++checked;
      }
    }
    // A bad unknown run, an unencodable text, a 256-byte title.
    Json rec = list[1];
    rec["unknown"] = JsonObject{{"0x0", "zz"}};
    auto a = env.call("PUT", "/api/mods/p/" + table, pyDump(Json(JsonObject{{"records", JsonList{rec}}})));
    EXPECT_EQ(a.status, 400) << table << " " << a.body;
    if (t.texts.kind != content::TextKind::None) {
      std::vector<std::string> texts{"€ sign"};
      if (t.texts.kind == content::TextKind::Pstr) texts.push_back(std::string(256, 'x'));
      for (const std::string& text : texts) {
        Json r2 = list[1];
        Json& slot = r2["text"]["en"];
        if (slot.list() && !slot.list()->empty()) (*slot.list())[0] = text;
        else if (slot.str()) slot = text;
        else continue;
        auto b = env.call("PUT", "/api/mods/p/" + table, pyDump(Json(JsonObject{{"records", JsonList{r2}}})), "de");
        EXPECT_EQ(b.status, 400) << table << " " << b.body;
      }
    }
  }
  EXPECT_GT(checked, 100);
  EXPECT_EQ(env.snapshot(), before);
  // One message in full, in both languages.
  auto en = env.call("PUT", "/api/mods/p/films", R"({"records":[{"id":1,"genre":300}]})", "en");
  auto de = env.call("PUT", "/api/mods/p/films", R"({"records":[{"id":1,"genre":300}]})", "de");
  EXPECT_NE(en.body.find("#1, genre"), std::string::npos) << en.body;
  EXPECT_NE(de.body.find("#1"), std::string::npos) << de.body;
}

// The values of a save's body are counted from its text alone: keys and texts with escaped quotes,
// numbers and literals as one value each, containers as one.
TEST(EditorPacks, ValuesOfABodyAreCountedFromItsText) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {"{}", 1},
      {R"({"k":"v"})", 3},
      {R"({"a":[1,-2.5e3,true,null,"x\"]y"]})", 8},
      {"[1 2, 3]", 4},
      {R"(["\\", 7])", 3},
  };
  for (const auto& [text, n] : cases) EXPECT_EQ(content::jsonValueCount(text), n) << text;
  // The films table holds its most records with room for every field and text.
  const content::TableDef& films = *content::tableDef("films");
  EXPECT_GT(content::tableValueMax(films), std::size_t(films.top()) * (films.fields.size() * 2 + 4));
}
