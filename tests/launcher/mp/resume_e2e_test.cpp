// Three launchers play a network game with a pack through a public hub on 127.0.0.1, each engine (the
// fake network engine) through its launcher's bridge, and every launcher keeps the game's nights
// with the same bytes. Then they go on from the second night in a new lobby: the host chooses it and
// its pack comes back from the game's "mod_data" (the pack folder is gone); a guest without the file
// fetches it, one with another file of that name keeps that as ".bak"; all three engines load the
// same bytes.
#include <gtest/gtest.h>

#include <regex>

#include "core/json.h"
#include "fake_engine.h"
#include "hub_runs.h"
#include "lobby_runs.h"
#include "mp/mpsaves.h"

namespace {

namespace fs = std::filesystem;
using mptest::part;

}  // namespace

TEST(ResumeE2E, ThreeLaunchersGoOnFromASavedNightWithItsPacks) {
  mptest::ServeProc hub({"--public", "--host", "127.0.0.1", "--port", "0"});
  int port = hub.port();
  ASSERT_GT(port, 0) << hub.log();
  lt::LauncherRun run[3];
  lt::put(run[0].dir.path / "mods/a/mod.json", R"({"title": "Pack A"})");
  for (auto& r : run) {
    lt::fs::copy_file(lt::fs::path(ZORBEL_BINARY_DIR) / "bin/fake-net-engine", r.root / "build/bin/qlm-dec",
                      lt::fs::copy_options::overwrite_existing);
    ASSERT_TRUE(mptest::serveOnHub(r, "ws://127.0.0.1:" + std::to_string(port))) << r.out;
  }
  auto saves = [&](int k) { return run[k].dir.path / "mp-saves"; };
  mptest::Meeting L{run, 3, {}, {}};
  std::string why;

  // The first game, with the host's pack: every guest builds it, and each engine plays through its
  // bridge and saves two nights.
  ASSERT_TRUE(L.meet()) << L.why;
  ASSERT_EQ(run[0].send("POST", "/api/mp/game", R"({"packs":"a"})").status, 200);
  ASSERT_TRUE(mptest::waitFor([&] {
    for (int k = 0; k < 3; ++k)
      if (part(L.snap(k), "mods").text("status") != "ok") return false;
    return true;
  }, 30)) << run[1].get("/api/mp").body;
  const std::string packHash = part(L.snap(0), "mods").text("hash");
  ASSERT_EQ(packHash.size(), 16u);
  ASSERT_TRUE(L.play({"played all 280 frames, key given"}, why)) << why;
  fs::path games[3];
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(mptest::waitFor([&] {
      games[k] = mptest::onlyGame(saves(k));
      return !games[k].empty() && fs::exists(games[k] / "tag-002.qlmmp");
    })) << L.gameLog(k);
    for (const char* night : {"tag-001.qlmmp", "tag-002.qlmmp"})
      EXPECT_EQ(mp::saveHash(lt::slurp(games[k] / night)), mp::saveHash(lt::slurp(games[0] / night))) << k << night;
  }
  const std::string gameName = games[0].filename().string();
  EXPECT_EQ(games[1].filename(), gameName);
  const std::string night2 = lt::slurp(games[0] / "tag-002.qlmmp");
  const std::string hash2 = mp::saveHash(night2);
  auto info = readJSON((games[0] / "game.json").string());
  ASSERT_TRUE(info && info->get("mod_data") && info->get("mod_data")->truth()) << lt::slurp(games[0] / "game.json");
  L.leave();

  // The host's pack folder is gone; one guest lacks the night, the other holds another file of
  // that name.
  fs::remove_all(run[0].dir.path / "mods/a");
  fs::remove(games[1] / "tag-002.qlmmp");
  lt::put(games[2] / "tag-002.qlmmp", "another night");
  const std::string otherHash = mp::saveHash("another night");

  ASSERT_TRUE(L.meet()) << L.why;
  Json chosen = L.post(0, "/api/mp/save", R"({"game":")" + gameName + R"(","file":"tag-002.qlmmp"})");
  ASSERT_EQ(part(chosen, "save").text("status"), "ok") << pyDump(chosen);
  EXPECT_EQ(part(chosen, "save").text("hash"), hash2);
  EXPECT_EQ(part(chosen, "mods").text("status"), "ok") << pyDump(part(chosen, "mods"));
  EXPECT_EQ(part(chosen, "mods").text("hash"), packHash);
  ASSERT_TRUE(mptest::waitFor([&] {
    for (int k : {1, 2}) {
      Json s = L.snap(k);
      if (part(s, "save").text("status") != "ok" || part(s, "mods").text("status") != "ok") return false;
    }
    return true;
  }, 30)) << run[1].get("/api/mp").body << "\n" << run[2].get("/api/mp").body;
  for (int k : {1, 2}) {
    EXPECT_EQ(part(L.snap(k), "mods").text("hash"), packHash) << k;
    EXPECT_EQ(lt::slurp(games[k] / "tag-002.qlmmp"), night2) << k;
  }
  EXPECT_EQ(lt::slurp(games[2] / ("tag-002.qlmmp." + otherHash + ".bak")), "another night");
  EXPECT_FALSE(fs::exists(games[1] / ("tag-002.qlmmp." + otherHash + ".bak")));

  // Every engine loads the same bytes and plays on.
  ASSERT_TRUE(L.play({"fake engine: loaded " + hash2 + " day 2", "played all 280 frames, key given"}, why)) << why;
  for (int k = 0; k < 3; ++k) {
    Json argv = part(L.snap(k), "argv");
    std::string line = pyDump(argv);
    EXPECT_NE(line.find(R"("--mp-load",")" + (games[k] / "tag-002.qlmmp").string() + "\""), std::string::npos) << line;
    // The engine plays from the network game's built folder (the launcher's "--game-files").
    EXPECT_NE(line.find(R"("--game",")" + (run[k].root / "build" / "mp").string() + "/"), std::string::npos) << line;
    EXPECT_NE(pyDump(*part(L.snap(k), "go").get("args")).find("--game-files"), std::string::npos);
    EXPECT_EQ(line.find("--new-game"), std::string::npos) << line;
    // The game went on: the third night, the same on every machine.
    ASSERT_TRUE(mptest::waitFor([&] { return fs::exists(games[k] / "tag-003.qlmmp"); })) << L.gameLog(k);
    EXPECT_EQ(lt::slurp(games[k] / "tag-003.qlmmp"), lt::slurp(games[0] / "tag-003.qlmmp")) << k;
  }

  std::regex key("[0-9a-f]{32}");
  for (auto& s : L.seen) EXPECT_FALSE(std::regex_search(s, key)) << s;
  EXPECT_FALSE(std::regex_search(hub.log(), key)) << hub.log();
  L.leave();
  ::kill(hub.pid, SIGTERM);
  EXPECT_GE(hub.wait(10), 0);
}
