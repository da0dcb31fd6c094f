// Two launchers share a game's packs through a public hub on 127.0.0.1, each with its own root, mods
// folder and settings, only through their HTTP API: the host plays "a+b+c"; the guest, who has a
// different "a" and the same "b", sees them as differs, same and new; it keeps "a" (as "a-2", titled
// in the page's language) and "c"; offered again, all three are the same as packs of its own. Both
// build the selection and report one game files hash.
#include <gtest/gtest.h>

#include <fstream>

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
