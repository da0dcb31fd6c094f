// Two launchers, each with its own root, settings and saves, play a network game through a LAN lobby
// on loopback, only through their HTTP API: the host's lobby (its own `serve --lobby`), the guest
// joined by address, ready, start; each launcher starts its engine (the fake network engine in place
// of qlm-dec, its seat key from QLM_MP_KEY) and the engines play every frame through the lobby's
// game server to their BYE, and the hosted hub ends by itself; no seat key shows in a snapshot, a
// launcher's output or a game log.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/json.h"
#include "fake_engine.h"
#include "kit.h"
#include "../launcher_run.h"

namespace {

Json parsedBody(const std::string& body) {
  auto j = parseJSON(body);
  return j ? *j : Json();
}

std::size_t playerCount(const Json& snap) {
  const Json* st = snap.get("state");
  const Json* p = st ? st->get("players") : nullptr;
  return p && p->isList() ? p->list()->size() : 0;
}

// One launcher serving its pages on its test game (made unless another launcher of the same checkout
// made it) with the fake network engine in place of qlm-dec, the test settings and env.
::testing::AssertionResult serveOne(lt::LauncherRun& r, const std::vector<std::string>& env, bool makeGame = true) {
  if (makeGame && !kit::make_test_game(r.game)) return ::testing::AssertionFailure() << "no test game in " << r.game;
  lt::fs::copy_file(lt::fs::path(ZORBEL_BINARY_DIR) / "bin/fake-net-engine", r.root / "build/bin/qlm-dec",
                    lt::fs::copy_options::overwrite_existing);
  std::vector<std::string> all = {"GAME=" + r.game.string(), "ZORBEL_SERVER=http://127.0.0.1:9",
                                  "ZORBEL_MP_SAVES=" + (r.dir.path / "mp-saves").string()};
  all.insert(all.end(), env.begin(), env.end());
  if (!r.serve({"--game", r.game.string(), "--idle", "0"}, all)) return ::testing::AssertionFailure() << r.out;
  return ::testing::AssertionSuccess();
}

// Both launchers serving their pages, each on a test game of its own.
::testing::AssertionResult serveBoth(lt::LauncherRun (&run)[2], const std::vector<std::string>& env = {}) {
  for (auto& r : run)
    if (auto ok = serveOne(r, env); !ok) return ok;
  return ::testing::AssertionSuccess();
}

// The host (0) opens a LAN game, the guest (1) joins and is ready, and the host starts it; the
// game's address, "" when a step failed (the failure is recorded).
std::string hostJoinStart(lt::LauncherRun (&run)[2]) {
  auto snap = [&](int k) { return parsedBody(run[k].get("/api/mp").body); };
  Json host = parsedBody(run[0].send("POST", "/api/mp/host", R"({"port":"free","listen":"127.0.0.1","name":"Ann"})").body);
  EXPECT_EQ(host.text("role"), "host") << host.text("error");
  std::string address = host.text("address");
  Json guest = parsedBody(run[1].send("POST", "/api/mp/join", R"({"address":")" + address + R"(","name":"Bob"})").body);
  EXPECT_EQ(guest.text("role"), "guest") << guest.text("error");
  if (guest.text("role") != "guest") return "";
  EXPECT_TRUE(mptest::waitFor([&] { return playerCount(snap(0)) == 2; })) << run[0].get("/api/mp").body;
  run[1].send("POST", "/api/mp/me", R"({"ready":true})");
  bool ready = mptest::waitFor([&] {
    const Json s = snap(0);
    const Json* p = s.get("state") ? s.get("state")->get("problems") : nullptr;
    return p && p->isList() && p->list()->empty();
  });
  EXPECT_TRUE(ready) << run[0].get("/api/mp").body;
  if (!ready) return "";
  Json started = parsedBody(run[0].send("POST", "/api/mp/start", "{}").body);
  EXPECT_TRUE(!started.get("error") || started.get("error")->isNull()) << started.text("error");
  return address;
}

// The lobby's phase and reason as a launcher's page reads them: "phase|why".
std::string phaseOf(lt::LauncherRun& r) {
  const Json s = parsedBody(r.get("/api/mp").body);
  const Json* st = s.get("state");
  return st ? st->text("phase") + "|" + st->text("why") : std::string();
}

// The game logs of a launcher's root (build/logs/<start>/game.log), each one's text.
std::vector<std::string> gameLogs(const lt::fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : lt::fs::directory_iterator(root / "build/logs", ec))
    if (lt::fs::exists(e.path() / "game.log")) out.push_back(lt::slurp(e.path() / "game.log"));
  return out;
}

// Whether the hosted hub at ADDRESS (host:port) has ended: its port refuses, within the wait.
bool hubEnded(const std::string& address) {
  const int hubPort = std::stoi(address.substr(address.rfind(':') + 1));
  return mptest::waitFor([&] {
    int fd = mptest::dialLoopback(hubPort);
    if (fd >= 0) ::close(fd);
    return fd < 0;
  });
}

}  // namespace

TEST(LobbyGameE2E, TwoLaunchersPlayToTheEndThroughALanLobby) {
  lt::LauncherRun run[2];
  ASSERT_TRUE(serveBoth(run));
  std::vector<std::string> seen;  // every answer, for the key check
  auto keep = [&](const lt::HttpResult& r) {
    seen.push_back(r.body);
    return parsedBody(r.body);
  };
  auto snap = [&](int k) { return keep(run[k].get("/api/mp")); };

  Json host = keep(run[0].send("POST", "/api/mp/host", R"({"port":"free","listen":"127.0.0.1","name":"Ann"})"));
  ASSERT_EQ(host.text("role"), "host") << host.text("error");
  std::string address = host.text("address");
  ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  Json guest = keep(run[1].send("POST", "/api/mp/join", R"({"address":")" + address + R"(","name":"Bob"})"));
  ASSERT_EQ(guest.text("role"), "guest") << guest.text("error");
  ASSERT_TRUE(mptest::waitFor([&] { return playerCount(snap(0)) == 2; })) << run[0].get("/api/mp").body;
  keep(run[1].send("POST", "/api/mp/me", R"({"ready":true})"));
  auto problems = [&] {
    const Json s = snap(0);
    const Json* st = s.get("state");
    const Json* p = st ? st->get("problems") : nullptr;
    return p && p->isList() ? p->list()->size() : 99u;
  };
  ASSERT_TRUE(mptest::waitFor([&] { return problems() == 0; })) << run[0].get("/api/mp").body;

  Json started = keep(run[0].send("POST", "/api/mp/start", "{}"));
  EXPECT_TRUE(!started.get("error") || started.get("error")->isNull()) << started.text("error");
  std::set<std::int64_t> seats;
  for (int k = 0; k < 2; ++k) {
    // The engine got its key from its environment, played every frame through the lobby's game
    // server and said BYE.
    auto gameLog = [&] { return lt::slurp(run[k].root / "build/game.log"); };
    ASSERT_TRUE(mptest::waitFor([&] { return gameLog().find("played all 280 frames, key given") != std::string::npos; }, 60))
        << gameLog() << "\n" << run[k].get("/api/mp").body << "\n" << run[k].out;
    seen.push_back(gameLog());
    Json s = snap(k);
    const Json* go = s.get("go");
    ASSERT_TRUE(go && go->isObject() && go->get("seat") && go->get("seat")->isInt()) << run[k].get("/api/mp").body;
    EXPECT_TRUE(go->get("pid") && go->get("pid")->isInt());
    seats.insert(*go->get("seat")->integer());
    std::string log;
    for (auto& l : *s.get("log")->list()) log += *l.str() + "\n";
    EXPECT_NE(log.find("the game started (seat "), std::string::npos) << log;
  }
  EXPECT_EQ(seats, (std::set<std::int64_t>{0, 1}));

  // No seat key (32 hexadecimal digits) in any answer, game log or launcher output; a key in a
  // command line shows as "*".
  std::regex key("[0-9a-f]{32}");
  for (auto& s : seen) EXPECT_FALSE(std::regex_search(s, key)) << s;
  for (auto& r : run) EXPECT_FALSE(std::regex_search(r.out, key)) << r.out;
  // The hosted hub ends by itself after its game: its port refuses.
  EXPECT_TRUE(hubEnded(address)) << lt::slurp(run[0].root / "build/mp/server.log");
  for (int k : {1, 0}) run[k].send("POST", "/api/mp/leave", "{}");
}

// The host's "Close the game" once the game plays ends it for everyone: every engine gets the
// server's END, the guest's lobby reads "ended" with the reason, and the hosted hub ends.
TEST(LobbyGameE2E, TheHostClosesAStartedGameForEveryone) {
  lt::LauncherRun run[2];
  // Engines that would play on for hours.
  ASSERT_TRUE(serveBoth(run, {"FAKE_FRAMES=100000000"}));
  auto snap = [&](int k) { return parsedBody(run[k].get("/api/mp").body); };
  auto phase = [&](int k) {
    const Json s = snap(k);
    const Json* st = s.get("state");
    return st ? st->text("phase") + "|" + st->text("why") : std::string();
  };
  Json host = parsedBody(run[0].send("POST", "/api/mp/host", R"({"port":"free","listen":"127.0.0.1","name":"Ann"})").body);
  ASSERT_EQ(host.text("role"), "host") << host.text("error");
  std::string address = host.text("address");
  ASSERT_EQ(parsedBody(run[1].send("POST", "/api/mp/join", R"({"address":")" + address + R"(","name":"Bob"})").body).text("role"), "guest");
  ASSERT_TRUE(mptest::waitFor([&] { return playerCount(snap(0)) == 2; })) << run[0].get("/api/mp").body;
  run[1].send("POST", "/api/mp/me", R"({"ready":true})");
  ASSERT_TRUE(mptest::waitFor([&] {
    const Json s = snap(0);
    const Json* p = s.get("state") ? s.get("state")->get("problems") : nullptr;
    return p && p->isList() && p->list()->empty();
  })) << run[0].get("/api/mp").body;
  run[0].send("POST", "/api/mp/start", "{}");
  ASSERT_TRUE(mptest::waitFor([&] { return phase(1) == "playing|"; }, 60)) << run[1].get("/api/mp").body;

  // A guest cannot end it for the others.
  EXPECT_EQ(parsedBody(run[1].send("POST", "/api/mp/close", "{}").body).text("error"), "only the host ends the game");
  auto closed = run[0].send("POST", "/api/mp/close", "{}");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(parsedBody(closed.body).text("role"), "");
  EXPECT_TRUE(mptest::waitFor([&] { return phase(1) == "ended|the host closed the game"; }, 30)) << run[1].get("/api/mp").body;
  for (int k = 0; k < 2; ++k) {
    auto gameLog = [&] { return lt::slurp(run[k].root / "build/game.log"); };
    EXPECT_TRUE(mptest::waitFor([&] { return gameLog().find("fake engine: seat ") != std::string::npos; }, 30)) << gameLog();
    EXPECT_NE(gameLog().find("stopped after"), std::string::npos) << gameLog();
    EXPECT_NE(gameLog().find("the host closed the game"), std::string::npos) << gameLog();
  }
  EXPECT_TRUE(hubEnded(address)) << lt::slurp(run[0].root / "build/mp/server.log");
  run[1].send("POST", "/api/mp/leave", "{}");
}

// Two launchers of one checkout (one root, one game folder, each with its own settings) host and
// join one LAN game: each network engine plays from a copy of its own, so neither takes the other's
// (nor a single game's) safe, and both play to the end.
TEST(LobbyGameE2E, TwoLaunchersOfOneCheckoutPlayTogether) {
  lt::LauncherRun run[2];
  run[1].root = run[0].root;
  run[1].game = run[0].game;
  ASSERT_TRUE(serveOne(run[0], {}));
  ASSERT_TRUE(serveOne(run[1], {}, false));
  ASSERT_NE(hostJoinStart(run), "");
  auto played = [&] {
    int n = 0;
    for (auto& log : gameLogs(run[0].root)) n += log.find("played all 280 frames") != std::string::npos;
    return n;
  };
  EXPECT_TRUE(mptest::waitFor([&] { return played() == 2; }, 60))
      << run[0].get("/api/mp").body << "\n" << run[1].get("/api/mp").body << "\n" << run[1].out;
  for (auto& r : run) {
    const Json go = parsedBody(r.get("/api/mp").body).get("go") ? *parsedBody(r.get("/api/mp").body).get("go") : Json();
    EXPECT_TRUE(go.get("pid") && go.get("pid")->isInt()) << r.get("/api/mp").body;
  }
  for (int k : {1, 0}) run[k].send("POST", "/api/mp/leave", "{}");
}

// A guest whose engine cannot start (none is built) or ends before it comes to the game server (it
// exits at once) is reported to the host and the others at once, with who and why, and the game
// ends instead of waiting for it.
TEST(LobbyGameE2E, AGuestWhoseEngineFailsIsReportedToTheHost) {
  const struct {
    const char* engine;  // the guest's engine program, null for none
    const char* code;
  } cases[] = {{nullptr, "engine"}, {"#!/bin/sh\nexit 0\n", "ended"}, {"#!/bin/sh\nexit 1\n", "ended"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    lt::LauncherRun run[2];
    ASSERT_TRUE(serveBoth(run, {"FAKE_FRAMES=100000000"}));
    const lt::fs::path engine = run[1].root / "build/bin/qlm-dec";
    lt::fs::remove(engine);
    if (c.engine) {
      lt::put(engine, c.engine);
      lt::fs::permissions(engine, lt::fs::perms::owner_all);
    }
    std::string address = hostJoinStart(run);
    ASSERT_NE(address, "");
    auto snap = [&](int k) { return parsedBody(run[k].get("/api/mp").body); };
    // Well within the start wait (60 s) the others would otherwise spend waiting.
    ASSERT_TRUE(mptest::waitFor([&] { return phaseOf(run[0]) == "ended|not every player's game started"; }, 30))
        << run[0].get("/api/mp").body;
    const Json host = snap(0);
    const Json* failed = host.get("state")->get("nostart");
    ASSERT_TRUE(failed && failed->isObject()) << run[0].get("/api/mp").body;
    EXPECT_EQ(failed->text("name"), "Bob");
    EXPECT_EQ(failed->text("code"), c.code);
    if (!c.engine) {
      const Json guest = snap(1);
      EXPECT_EQ(guest.get("go") ? guest.get("go")->text("code") : "", "engine") << run[1].get("/api/mp").body;
    }
    EXPECT_TRUE(hubEnded(address)) << lt::slurp(run[0].root / "build/mp/server.log");
    run[1].send("POST", "/api/mp/leave", "{}");
    run[0].send("POST", "/api/mp/leave", "{}");
  }
}

// A guest's engine of the last game that is still on its way out when the next game starts (the
// start waits for it) ends while the next game is starting: that end is the last game's, and the
// next game plays. Here the guest's engine stays until the test releases it, once the next game is
// starting.
TEST(LobbyGameE2E, TheLastGamesEngineEndingLateDoesNotEndTheNextStart) {
  lt::LauncherRun run[2];
  ASSERT_TRUE(serveBoth(run));
  const lt::fs::path bin = run[1].root / "build/bin", release = run[1].dir.path / "release";
  lt::fs::rename(bin / "qlm-dec", bin / "fake-engine");
  lt::put(bin / "qlm-dec", "#!/bin/sh\n'" + (bin / "fake-engine").string() +
                               "' \"$@\"\nst=$?\ni=0\nwhile [ ! -e '" + release.string() +
                               "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\nexit $st\n");
  lt::fs::permissions(bin / "qlm-dec", lt::fs::perms::owner_all);
  auto played = [&](int k) {
    int n = 0;
    for (auto& log : gameLogs(run[k].root)) n += log.find("played all 280 frames") != std::string::npos;
    return n;
  };

  std::string address = hostJoinStart(run);
  ASSERT_NE(address, "");
  ASSERT_TRUE(mptest::waitFor([&] { return played(0) == 1 && played(1) == 1; }, 60)) << run[1].get("/api/mp").body;
  ASSERT_TRUE(hubEnded(address)) << lt::slurp(run[0].root / "build/mp/server.log");
  for (int k : {1, 0}) run[k].send("POST", "/api/mp/leave", "{}");

  address = hostJoinStart(run);
  ASSERT_NE(address, "");
  ASSERT_TRUE(mptest::waitFor([&] { return phaseOf(run[1]) == "starting|"; }, 30)) << run[1].get("/api/mp").body;
  lt::put(release, "");
  EXPECT_TRUE(mptest::waitFor([&] { return played(0) == 2 && played(1) == 2; }, 60))
      << run[0].get("/api/mp").body << "\n" << run[1].get("/api/mp").body;
  for (int k : {1, 0}) run[k].send("POST", "/api/mp/leave", "{}");
}

// Killing the host's launcher (SIGKILL: nothing of it runs any more) ends its game server: every
// engine gets the end with the reason, the guest's lobby reads it, and the hub's port closes.
TEST(LobbyGameE2E, KillingTheHostsLauncherEndsItsGameServer) {
  lt::LauncherRun run[2];
  ASSERT_TRUE(serveBoth(run, {"FAKE_FRAMES=100000000"}));
  std::string address = hostJoinStart(run);
  ASSERT_NE(address, "");
  ASSERT_TRUE(mptest::waitFor([&] { return phaseOf(run[1]) == "playing|"; }, 60)) << run[1].get("/api/mp").body;
  run[0].stop();
  EXPECT_TRUE(hubEnded(address)) << lt::slurp(run[0].root / "build/mp/server.log");
  EXPECT_TRUE(mptest::waitFor([&] { return phaseOf(run[1]) == "ended|the host's launcher ended"; }, 30))
      << run[1].get("/api/mp").body;
  for (auto& r : run) {
    auto gameLog = [&] { return lt::slurp(r.root / "build/game.log"); };
    EXPECT_TRUE(mptest::waitFor([&] { return gameLog().find("[end] the host's launcher ended") != std::string::npos; }, 30))
        << gameLog();
  }
  run[1].send("POST", "/api/mp/leave", "{}");
}
