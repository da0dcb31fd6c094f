// The real engine through the lobby: two launchers meet in a public room on 127.0.0.1 (paced fast),
// and each starts the engine on the test game with the command line the lobby built, through its
// bridge. A test script (the same for both, given by a wrapper the launcher runs as its engine)
// speeds the game clock up and plays into the third day: both engines give the same state hashes and
// save the same nights. Then the host goes on from the second night in a new lobby; both engines load
// it and play on alike. The shipped engine plays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "core/json.h"
#include "fake_engine.h"
#include "hub_runs.h"
#include "lobby_runs.h"
#include "mp/mpsaves.h"

namespace {

namespace fs = std::filesystem;

// The engine's STATE lines in a game log.
std::string stateLines(const std::string& log) {
  std::string out;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t nl = log.find('\n', at);
    std::string line = log.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (line.rfind("STATE", 0) == 0) out += line + "\n";
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return out;
}

}  // namespace

TEST(RealEngineLobby, TwoLaunchersPlayAndGoOnFromASavedNight) {
  const fs::path engine = fs::path(ZORBEL_BINARY_DIR) / "bin" / "qlm-dec";
  if (!fs::exists(engine)) GTEST_SKIP() << engine << " is not built";

  mptest::ServeProc hub({"--public", "--host", "127.0.0.1", "--port", "0", "--pace", "fast"});
  int port = hub.port();
  ASSERT_GT(port, 0) << hub.log();
  lt::LauncherRun run[2];
  for (auto& r : run) {
    // The launcher runs build/bin/qlm-dec with the lobby's command line; the wrapper adds what a
    // test run needs: no window or sound, and the script beside it.
    const fs::path wrapper = r.root / "build/bin/qlm-dec";
    fs::remove(wrapper);
    lt::put(wrapper, "#!/bin/sh\nexec '" + engine.string() +
                         "' \"$@\" --headless --nosound --script \"$(dirname \"$0\")/script.txt\"\n");
    ::chmod(wrapper.c_str(), 0755);
    ASSERT_TRUE(mptest::serveOnHub(r, "ws://127.0.0.1:" + std::to_string(port))) << r.out;
  }
  auto script = [&](const std::string& text) {
    for (auto& r : run) lt::put(r.root / "build/bin/script.txt", text);
  };
  mptest::Meeting L{run, 2, {}, {}};
  std::string why;

  // Both stations leave the boss's room on the first day; the clock runs twenty times as fast from
  // frame 2000 (game_speed); game_day is 3 by frame 15000.
  script("1900 rclick 160 60\n1900 seat 1 rclick 160 60\n2000 poke16 39D4:72A2 600\n"
         "15000 peek16 39D4:71E4\n15000 hash\n15001 quit\n");
  ASSERT_TRUE(L.meet()) << L.why;
  ASSERT_TRUE(L.play({"PEEK frame 15000 39D4:71E4 3", "[script] quit"}, why, 400)) << why;
  const std::string states = stateLines(L.gameLog(0));
  EXPECT_NE(states, "");
  EXPECT_EQ(stateLines(L.gameLog(1)), states) << L.gameLog(1);
  fs::path games[2];
  for (int k = 0; k < 2; ++k) {
    games[k] = mptest::onlyGame(run[k].dir.path / "mp-saves");
    ASSERT_FALSE(games[k].empty()) << k;
    for (const char* night : {"tag-002.qlmmp", "tag-003.qlmmp"}) {
      ASSERT_TRUE(fs::exists(games[k] / night)) << k << " " << night;
      EXPECT_EQ(lt::slurp(games[k] / night), lt::slurp(games[0] / night)) << k << " " << night;
    }
  }
  const std::string gameName = games[0].filename().string();
  const std::string hash2 = mp::saveHash(lt::slurp(games[0] / "tag-002.qlmmp"));
  L.leave();

  // A new lobby goes on from the second night: both engines load it and reach the third day alike,
  // saving it anew.
  for (auto& g : games) fs::remove(g / "tag-003.qlmmp");
  script("9000 peek16 39D4:71E4\n9000 hash\n9001 quit\n");
  ASSERT_TRUE(L.meet()) << L.why;
  Json chosen = L.post(0, "/api/mp/save", R"({"game":")" + gameName + R"(","file":"tag-002.qlmmp"})");
  ASSERT_EQ(mptest::part(chosen, "save").text("hash"), hash2) << pyDump(chosen);
  ASSERT_TRUE(L.play({"[mpsave] loaded day 2, 2 humans", "PEEK frame 9000 39D4:71E4 3", "[script] quit"}, why, 300))
      << why;
  EXPECT_EQ(stateLines(L.gameLog(1)), stateLines(L.gameLog(0)));
  for (int k = 0; k < 2; ++k) {
    EXPECT_NE(pyDump(mptest::part(L.snap(k), "argv")).find("--mp-load"), std::string::npos);
    ASSERT_TRUE(fs::exists(games[k] / "tag-003.qlmmp"));
  }
  EXPECT_EQ(lt::slurp(games[1] / "tag-003.qlmmp"), lt::slurp(games[0] / "tag-003.qlmmp"));

  std::regex key("[0-9a-f]{32}");
  for (auto& s : L.seen) EXPECT_FALSE(std::regex_search(s, key)) << s.substr(0, 2000);
  EXPECT_FALSE(std::regex_search(hub.log(), key)) << hub.log();
  L.leave();
  ::kill(hub.pid, SIGTERM);
  EXPECT_GE(hub.wait(10), 0);
}
