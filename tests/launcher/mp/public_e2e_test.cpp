// Three launchers meet through a public hub (`launcher serve --public` on 127.0.0.1), each with its
// own root, settings and saves, only through their HTTP API: the room is listed, the others join
// by its code typed with blanks and capitals, take stations, rename, say ready; a rule change clears
// the guests' ready; the start (dry) gives every launcher its seat; no seat key shows anywhere.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>

#include "core/json.h"
#include "fake_engine.h"
#include "hub_runs.h"

namespace {

const JsonList& playersOf(const Json& snap) {
  static const JsonList none;
  const Json* st = snap.get("state");
  const Json* p = st ? st->get("players") : nullptr;
  return p && p->isList() ? *p->list() : none;
}

}  // namespace

TEST(PublicE2E, ThreeLaunchersMeetThroughAPublicHub) {
  mptest::ServeProc hub({"--public", "--host", "127.0.0.1", "--port", "0"});
  int port = hub.port();
  ASSERT_GT(port, 0) << hub.log();
  std::string relay = "ws://127.0.0.1:" + std::to_string(port);
  lt::LauncherRun run[3];
  for (auto& r : run) ASSERT_TRUE(mptest::serveOnHub(r, relay)) << r.out;
  auto snap = [&](int k) { return mptest::parsedBody(run[k].get("/api/mp").body); };
  std::vector<std::string> seen;  // every snapshot, for the key check
  auto keep = [&](const lt::HttpResult& r) {
    seen.push_back(r.body);
    return mptest::parsedBody(r.body);
  };

  Json host = keep(run[0].send("POST", "/api/mp/host", R"({"name":"Ann","internet":true,"dry":true})"));
  ASSERT_EQ(host.text("role"), "host") << host.text("error");
  std::string code = host.text("room");
  ASSERT_EQ(code.size(), 10u) << code;

  auto rooms = run[1].get("/api/mp/rooms");
  ASSERT_EQ(rooms.status, 200) << rooms.body;
  EXPECT_NE(rooms.body.find(code), std::string::npos) << rooms.body;

  std::string typed = " ";
  for (char c : code) typed += char(std::toupper(static_cast<unsigned char>(c)));
  typed += " ";
  for (int k : {1, 2}) {
    Json g = keep(run[k].send("POST", "/api/mp/join",
                              R"({"room":")" + typed + R"(","name":"G)" + std::to_string(k) + R"(","dry":true})"));
    ASSERT_EQ(g.text("role"), "guest") << g.text("error");
    EXPECT_EQ(g.text("room"), code);
  }
  ASSERT_TRUE(mptest::waitFor([&] { return playersOf(snap(0)).size() == 3; }));
  keep(run[1].send("POST", "/api/mp/me", R"({"name":"Bo"})"));
  for (int k : {1, 2}) keep(run[k].send("POST", "/api/mp/me", R"({"ready":true})"));
  auto problems = [&] {
    const Json s = snap(0);  // the pointers below point into it
    const Json* st = s.get("state");
    const Json* p = st ? st->get("problems") : nullptr;
    return p && p->isList() ? p->list()->size() : 99u;
  };
  ASSERT_TRUE(mptest::waitFor([&] { return problems() == 0; })) << run[0].get("/api/mp").body;
  std::set<std::int64_t> stations;
  std::set<std::string> names;
  const Json last = snap(0);  // playersOf answers a list inside it
  for (auto& p : playersOf(last)) {
    stations.insert(p.get("station")->integer().value_or(0));
    names.insert(p.text("name"));
  }
  EXPECT_EQ(stations, (std::set<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(names, (std::set<std::string>{"Ann", "Bo", "G2"}));

  // A rule change reaches the guests and takes their ready back.
  keep(run[0].send("POST", "/api/mp/game", R"({"settings":{"difficulty":3}})"));
  ASSERT_TRUE(mptest::waitFor([&] {
    Json s = snap(2);
    const Json* d = s.get("state") ? s.get("state")->get("settings")->get("difficulty") : nullptr;
    bool notReady = false;
    for (auto& p : playersOf(s))
      if (!p.get("host")->truth() && !p.get("ready")->truth()) notReady = true;
    return d && d->integer() == 3 && notReady;
  }));
  for (int k : {1, 2}) keep(run[k].send("POST", "/api/mp/me", R"({"ready":true})"));
  ASSERT_TRUE(mptest::waitFor([&] { return problems() == 0; }));

  Json started = keep(run[0].send("POST", "/api/mp/start", "{}"));
  EXPECT_TRUE(started.get("error")->isNull()) << started.text("error");
  std::set<std::int64_t> seats;
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(mptest::waitFor([&] {
      Json s = snap(k);
      const Json* go = s.get("go");
      return go && go->isObject() && go->get("seat") && go->get("seat")->isInt();
    })) << run[k].get("/api/mp").body;
    auto r = run[k].get("/api/mp");
    Json s = keep(r);
    seats.insert(*s.get("go")->get("seat")->integer());
    std::string log;
    for (auto& l : *s.get("log")->list()) log += *l.str() + "\n";
    EXPECT_NE(log.find("the game would start (seat "), std::string::npos) << log;
  }
  EXPECT_EQ(seats, (std::set<std::int64_t>{0, 1, 2}));
  // The page shows the engine's command line, not the launcher's, even when nothing was started.
  for (int k = 0; k < 3; ++k) {
    Json s = snap(k);
    const Json* argv = s.get("argv");
    ASSERT_TRUE(argv && argv->isList() && !argv->list()->empty()) << pyDump(s);
    std::string line;
    for (const Json& a : *argv->list()) line += (line.empty() ? "" : " ") + *a.str();
    EXPECT_EQ(s.text("cmd"), line);
    const std::string engine = *argv->list()->front().str();
    EXPECT_EQ(engine.substr(engine.size() - 8), "/qlm-dec") << line;
    EXPECT_NE(line.find(" --logical-time"), std::string::npos) << line;
    EXPECT_NE(pyDump(*s.get("go")->get("args")), pyDump(*argv)) << "the launcher's own command line stays in go.args";
  }

  // No seat key (32 hexadecimal digits) in any snapshot, launcher output or the hub's log; a key
  // in a command line shows as "*".
  std::regex key("[0-9a-f]{32}");
  for (auto& s : seen) EXPECT_FALSE(std::regex_search(s, key)) << s;
  for (auto& r : run) EXPECT_FALSE(std::regex_search(r.out, key)) << r.out;
  EXPECT_FALSE(std::regex_search(hub.log(), key)) << hub.log();
  auto count = [](const std::string& s, const std::string& part) {
    std::size_t n = 0;
    for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
  };
  std::size_t keyed = 0;
  for (auto& s : seen) {
    keyed += count(s, "--mp-key");
    EXPECT_EQ(count(s, "--mp-key"), count(s, R"(--mp-key","*")") + count(s, "--mp-key *")) << s;
  }
  EXPECT_GT(keyed, 0u);  // the starts carried their keys

  for (int k : {2, 1, 0}) run[k].send("POST", "/api/mp/leave", "{}");
  ::kill(hub.pid, SIGTERM);
  EXPECT_GE(hub.wait(10), 0);
}
