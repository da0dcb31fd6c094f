// Two launchers share a game's packs through a public hub on 127.0.0.1, each with its own root, mods
// folder and settings, only through their HTTP API: the host plays "a+b+c"; the guest, who has a
// different "a" and the same "b", sees them as differs, same and new; it keeps "a" (as "a-2", titled
// in the page's language) and "c"; offered again, all three are the same as packs of its own. Both
// build the selection and report one game files hash.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "core/json.h"
#include "fake_engine.h"
#include "hub_runs.h"

namespace {

void putPack(const std::filesystem::path& mods, const std::string& name, const std::string& modJson) {
  std::filesystem::create_directories(mods / name);
  std::ofstream(mods / name / "mod.json", std::ios::binary) << modJson;
}

std::map<std::string, std::string> offerStates(const Json& snap) {
  std::map<std::string, std::string> out;
  if (const Json* o = snap.get("offer"); o && o->list())
    for (auto& e : *o->list()) out[e.text("name")] = e.text("state");
  return out;
}

}  // namespace

TEST(PackShareE2E, TwoLaunchersShareTheHostsPacks) {
  mptest::ServeProc hub({"--public", "--host", "127.0.0.1", "--port", "0"});
  int port = hub.port();
  ASSERT_GT(port, 0) << hub.log();
  std::string relay = "ws://127.0.0.1:" + std::to_string(port);
  lt::LauncherRun run[2];
  auto mods = [&](int k) { return run[k].dir.path / "mods"; };
  putPack(mods(0), "a", R"({"title": "Pack A"})");
  putPack(mods(0), "b", R"({"title": "Pack B"})");
  putPack(mods(0), "c", R"({"title": "Pack C", "description": "only the host has it"})");
  putPack(mods(1), "a", R"({"title": "Another A"})");
  putPack(mods(1), "b", R"({"title": "Pack B"})");
  for (auto& r : run) ASSERT_TRUE(mptest::serveOnHub(r, relay)) << r.out;
  auto snap = [&](int k) { return mptest::parsedBody(run[k].get("/api/mp").body); };

  Json host = mptest::parsedBody(run[0].send("POST", "/api/mp/host", R"({"name":"Ann","internet":true,"dry":true})").body);
  ASSERT_EQ(host.text("role"), "host") << host.text("error");
  Json guest = mptest::parsedBody(run[1].send("POST", "/api/mp/join", R"({"room":")" + host.text("room") + R"(","name":"Bo","dry":true})").body);
  ASSERT_EQ(guest.text("role"), "guest") << guest.text("error");
  auto game = run[0].send("POST", "/api/mp/game", R"({"packs":"a+b+c"})");
  ASSERT_EQ(game.status, 200) << game.body;

  using States = std::map<std::string, std::string>;
  ASSERT_TRUE(mptest::waitFor([&] { return offerStates(snap(1)).size() == 3; })) << run[1].get("/api/mp").body;
  EXPECT_EQ(offerStates(snap(1)), (States{{"a", "differs"}, {"b", "same"}, {"c", "new"}}));
  // Both build the selection into one game: the guest fetches and builds the host's packs and both
  // report the same game files hash.
  auto modsOf = [&](int k) {
    Json s = snap(k);
    const Json* m = s.get("mods");
    return m ? *m : Json();
  };
  ASSERT_TRUE(mptest::waitFor([&] { return modsOf(1).text("status") == "ok"; })) << run[1].get("/api/mp").body;
  EXPECT_EQ(modsOf(0).text("status"), "ok") << run[0].get("/api/mp").body;
  EXPECT_EQ(modsOf(1).text("hash").size(), 16u);
  EXPECT_EQ(modsOf(0).text("hash"), modsOf(1).text("hash"));

  auto keptA = run[1].send("POST", "/api/mp/keep", R"({"name":"a"})", "de");
  ASSERT_EQ(keptA.status, 200) << keptA.body;
  EXPECT_EQ(pyDump(*mptest::parsedBody(keptA.body).get("kept")), R"([{"as":"a-2","name":"a"}])");
  auto titleA2 = readJSON((mods(1) / "a-2" / "mod.json").string());
  ASSERT_TRUE(titleA2) << "no a-2";
  EXPECT_EQ(titleA2->text("title"), "Pack A (von Ann)");
  auto keptC = run[1].send("POST", "/api/mp/keep", R"({"name":"c"})");
  ASSERT_EQ(keptC.status, 200) << keptC.body;
  auto c = readJSON((mods(1) / "c" / "mod.json").string());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->text("title"), "Pack C");
  EXPECT_EQ(c->text("description"), "only the host has it");
  EXPECT_EQ(offerStates(snap(1)), (States{{"a", "same"}, {"b", "same"}, {"c", "same"}}));
  // The guest's own "a" stays as it was.
  EXPECT_EQ(readJSON((mods(1) / "a" / "mod.json").string())->text("title"), "Another A");

  for (int k : {1, 0}) run[k].send("POST", "/api/mp/leave", "{}");
  ::kill(hub.pid, SIGTERM);
  EXPECT_GE(hub.wait(10), 0);
}

namespace {

// A pack made through the editor's routes: its title, and one table whose original text `from` reads
// `to` (the whole original document put back, so the pack keeps only that record).
void editorPack(lt::LauncherRun& r, const std::string& name, const std::string& title, const std::string& table,
                const std::string& from, const std::string& to) {
  auto made = r.send("POST", "/api/mods", R"({"name":")" + name + R"(","title":")" + title + R"("})");
  ASSERT_EQ(made.status, 200) << made.body;
  std::string doc = r.get("/api/original/" + table).body;
  auto at = doc.find("\"" + from + "\"");
  ASSERT_NE(at, std::string::npos) << from;
  doc.replace(at + 1, from.size(), to);
  auto put = r.send("PUT", "/api/mods/" + name + "/" + table, doc);
  ASSERT_EQ(put.status, 200) << put.body;
}

std::map<std::string, std::string> packFiles(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir)) out[e.path().filename().string()] = lt::slurp(e.path());
  return out;
}

}  // namespace

// The same through a LAN lobby: two launchers on 127.0.0.1 alone (no relay), the host's own lobby
// process and the guest joined by its address. The host plays "a+b", packs with content made through
// the editor's routes; the guest has its own, different "a": it sees "a" differs and "b" is new, keeps
// both (in German: "a-2" titled "(von Ann)", "b" byte for byte), and then sees both as the same. The
// guest builds the host's "a", not its own: both report one game files hash.
TEST(PackShareE2E, TwoLaunchersShareThroughALanLobby) {
  lt::LauncherRun run[2];
  for (auto& r : run) {
    ASSERT_TRUE(kit::make_test_game(r.game));
    ASSERT_TRUE(r.serve({"--game", r.game.string(), "--idle", "0"},
                        {"GAME=" + r.game.string(), "ZORBEL_SERVER=http://127.0.0.1:9",
                         "ZORBEL_MP_SAVES=" + (r.dir.path / "mp-saves").string()}))
        << r.out;
  }
  auto mods = [&](int k) { return run[k].dir.path / "mods"; };
  editorPack(run[0], "a", "Pack A", "films", "Film title 20", "Shared title");
  editorPack(run[0], "b", "Pack B", "ads", "Company 3", "Shared company");
  editorPack(run[1], "a", "Pack A", "films", "Film title 20", "The guest's own title");
  ASSERT_TRUE(std::filesystem::exists(mods(0) / "a" / "films.json"));
  auto snap = [&](int k) { return mptest::parsedBody(run[k].get("/api/mp").body); };

  Json host = mptest::parsedBody(run[0].send("POST", "/api/mp/host", R"({"port":"free","listen":"127.0.0.1","name":"Ann","dry":true})").body);
  ASSERT_EQ(host.text("role"), "host") << host.text("error");
  const std::string address = host.text("address");
  ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  Json guest = mptest::parsedBody(run[1].send("POST", "/api/mp/join", R"({"address":")" + address + R"(","name":"Bo","dry":true})").body);
  ASSERT_EQ(guest.text("role"), "guest") << guest.text("error");
  auto game = run[0].send("POST", "/api/mp/game", R"({"packs":"a+b"})");
  ASSERT_EQ(game.status, 200) << game.body;

  using States = std::map<std::string, std::string>;
  ASSERT_TRUE(mptest::waitFor([&] { return offerStates(snap(1)).size() == 2; })) << run[1].get("/api/mp").body;
  EXPECT_EQ(offerStates(snap(1)), (States{{"a", "differs"}, {"b", "new"}}));
  auto modsOf = [&](int k) {
    Json s = snap(k);
    const Json* m = s.get("mods");
    return m ? *m : Json();
  };
  ASSERT_TRUE(mptest::waitFor([&] { return modsOf(0).text("status") == "ok" && modsOf(1).text("status") == "ok"; }))
      << run[0].get("/api/mp").body << run[1].get("/api/mp").body;
  EXPECT_EQ(modsOf(1).text("hash").size(), 16u);
  EXPECT_EQ(modsOf(0).text("hash"), modsOf(1).text("hash"));

  auto kept = run[1].send("POST", "/api/mp/keep", "{}", "de");
  ASSERT_EQ(kept.status, 200) << kept.body;
  EXPECT_EQ(pyDump(*mptest::parsedBody(kept.body).get("kept")), R"([{"as":"a-2","name":"a"},{"as":"b","name":"b"}])");
  EXPECT_EQ(packFiles(mods(1) / "b"), packFiles(mods(0) / "b"));
  auto a2 = packFiles(mods(1) / "a-2");
  auto a = packFiles(mods(0) / "a");
  EXPECT_EQ(a2.at("films.json"), a.at("films.json"));
  EXPECT_EQ(readJSON((mods(1) / "a-2" / "mod.json").string())->text("title"), "Pack A (von Ann)");
  EXPECT_NE(lt::slurp(mods(1) / "a" / "films.json"), a.at("films.json")) << "the guest's own a stays";
  EXPECT_EQ(offerStates(snap(1)), (States{{"a", "same"}, {"b", "same"}}));

  for (int k : {1, 0}) run[k].send("POST", "/api/mp/leave", "{}");
}
