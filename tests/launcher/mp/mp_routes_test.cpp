// The multiplayer routes over a recording lobby client: the action table's bodies and the calls they
// make, the defaults, the saved-game rule of "game", the self-test's "testsave", building a network
// selection once per hash, and the shared settings copied around a network game.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <thread>

#include "mp/api.h"
#include "core/files.h"
#include "core/server.h"
#include "core/settings.h"
#include "kit.h"
#include "mp/lobby_client.h"

namespace fs = std::filesystem;

namespace {

// The expected lines below depend on its exact output: no spaces, and "lang" before "money" even
// where the request gave them the other way round.
std::string dumped(const Json& v) { return pyDump(v); }

// Records every operation as a line; answers a snapshot that names the client.
struct RecordingClient : mp::LobbyClient {
  // Refers to the list inside the RecordingServices that made the client, so the lines of the "me"
  // and "bot" clients land in one list in call order. It is valid only as long as that services
  // object lives.
  std::vector<std::string>& calls;
  explicit RecordingClient(std::vector<std::string>& c) : calls(c) {}
  // Puts the client's label in front, which is how a test tells "me: reset" from "bot: reset". It
  // reports success, so a route sees a failure only where an override returns one itself.
  Status rec(std::string line) {
    calls.push_back(label + ": " + line);
    return {};
  }
  Status me(const Json& b) override { return rec("me " + dumped(b)); }
  // The log stands in brackets so that an empty one still shows, as "[]".
  Status host(const std::string& name, int port, const std::string& listen, const std::string& log,
              const std::string& pace) override {
    return rec("host " + name + " " + std::to_string(port) + " " + listen + " [" + log + "] " + pace);
  }
  Status hostInternet(const std::string& name, const std::string& server, bool listed) override {
    return rec("hostInternet " + name + " " + server + " " + (listed ? "listed" : "unlisted"));
  }
  Status join(const std::string& address, const std::string& name) override { return rec("join " + address + " " + name); }
  Status joinInternet(const std::string& room, const std::string& name, const std::string& server) override {
    return rec("joinInternet " + room + " " + name + " " + server);
  }
  // Only the number of docs is recorded, not their content. Each title is led by a bar: no titles
  // give "titles=", while "A Title" and "plain" give "titles=|A Title|plain".
  Status setGame(const JsonObject& settings, const mp::Docs& docs, mp::PackMode mode, const std::vector<std::string>& titles,
                 const Json& offer) override {
    std::string t;
    for (auto& x : titles) t += "|" + x;
    return rec("setGame " + dumped(Json(settings)) + " docs=" + std::to_string(docs.size()) + " mode=" +
               std::to_string(int(mode)) + " titles=" + t + " offer=" + dumped(offer));
  }
  Status chooseSave(const Json& g, const Json& f) override { return rec("chooseSave " + dumped(g) + " " + dumped(f)); }
  // A null id, which is what a body without "id" leads to, is refused before anything is recorded.
  // This gives the tests an operation that fails, so they can check how a route turns an error
  // into a 400 answer.
  Status kick(const Json& id) override {
    if (id.isNull()) return fail(msgError("only the host sets the game"));
    return rec("kick " + dumped(id));
  }
  Status start() override { return rec("start"); }
  void leave() override { rec("leave"); }
  void reset() override { rec("reset"); }
  // Names only the label, so an answer that carries the lobby can be compared as a fixed string:
  // "lobby":{"you":"me"}.
  Json snapshot() override { return Json(JsonObject{{"you", Json(label)}}); }
};

// Stands in for the services behind the routes. Its own operations and those of the clients it
// makes write to the same list, so a test can check their order across both.
struct RecordingServices : mp::Services {
  std::vector<std::string> calls;
  std::shared_ptr<mp::LobbyClient> makeClient() override { return std::make_shared<RecordingClient>(calls); }
  Result<JsonList> rooms(const std::string& server) override {
    calls.push_back("rooms " + server);
    return JsonList{};
  }
  JsonList findGames(int ms, int port) override {
    calls.push_back("findGames " + std::to_string(ms) + " " + std::to_string(port));
    return {};
  }
  JsonList savesList(const std::string& folder) override {
    calls.push_back("savesList " + folder);
    return {};
  }
  Status saveDelete(const std::string& folder, const Json& g, const Json& f) override {
    calls.push_back("saveDelete " + folder + " " + dumped(g) + " " + dumped(f));
    return {};
  }
  Status saveRename(const std::string& folder, const Json& g, const Json& t) override {
    calls.push_back("saveRename " + folder + " " + dumped(g) + " " + dumped(t));
    return {};
  }
  // Passes a string through unchanged and turns any other JSON value into an empty string.
  std::string safeID(const Json& v) override { return v.str() ? std::string(*v.str()) : ""; }
  Result<Json> testSave(const std::string& me, const std::string& bot, const std::string&, const Json& b) override {
    calls.push_back("testSave " + me + " " + bot + " " + dumped(b));
    return Json(JsonList{});
  }
  // Answers the bare names, so the offer in a recorded setGame line shows which packs were
  // selected and in which order.
  Json packOffer(const std::vector<std::string>& names) override { return Json(names); }
  // Returns a list with one fixed entry; the route is expected to put it under "kept" beside the
  // client's snapshot.
  Result<Json> keepOffer(mp::LobbyClient&, const Json& b, const std::string&) override {
    calls.push_back("keepOffer " + dumped(b));
    return Json(JsonList{Json("kept-1")});
  }
};

void setEnv(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

// A launcher root with the test game, settings in its own folder, the fake engine, and the recording services.
struct MpEnv {
  // Declared first and so destroyed last: the server and the services go before the folder their
  // paths point into.
  kit::TempDir dir{"mp-routes"};
  // The launcher root and program folder are held outside this object, so the old values are kept
  // here and put back by the destructor for the tests that follow.
  std::string oldRoot, oldProg;
  Server s;
  std::shared_ptr<RecordingServices> sv = std::make_shared<RecordingServices>();
  MpEnv() {
    oldRoot = launcherRoot();
    oldProg = programDir();
    // With the root inside the temporary folder, whatever rootPath names, such as build/mp or
    // fake-hold, stays out of the source tree.
    setLauncherRoot((dir.path / "root").string());
    setProgramDir((dir.path / "root/build/bin").string());
    fs::create_directories(dir.path / "root/build/bin");
    fs::copy_file(fs::path(ZORBEL_SOURCE_DIR) / "tests/launcher/fake-qlm-dec", dir.path / "root/build/bin/qlm-dec");
    kit::make_test_game(dir.path / "game");
    setEnv("XDG_CONFIG_HOME", (dir.path / "cfg").string());
    setEnv("ZORBEL_MP_SAVES", (dir.path / "mp-saves").string());
    // The server the routes fall back to when a request names none; it shows up in the expected
    // hostInternet, joinInternet and rooms lines.
    setEnv("ZORBEL_SERVER", "ws://127.0.0.1:9/relay");
    setEnv("ZORBEL_MODS", (dir.path / "mods").string());
    setEnv("GAME", (dir.path / "game").string());
    auto g = openGame((dir.path / "game").string());
    if (!g) throw std::runtime_error(g.error().what());
    // Held to the end of the constructor, since gMu guards the server's current game.
    std::lock_guard l(s.gMu);
    s.g = *g;
    mp::setServices(sv);
  }
  // Takes the services away again, because they are set for the whole process and not for one
  // Server. A test that expects no lobby would otherwise meet the services of an earlier one.
  ~MpEnv() {
    mp::setServices(nullptr);
    for (const char* v : {"XDG_CONFIG_HOME", "ZORBEL_MP_SAVES", "ZORBEL_SERVER", "ZORBEL_MODS", "GAME"}) ::unsetenv(v);
    setLauncherRoot(oldRoot);
    setProgramDir(oldProg);
  }
  // Hands the request straight to the server, without a socket. The language header matters: the
  // tests compare error texts word for word in English.
  HttpResponse call(const std::string& method, const std::string& target, const std::string& body = "") {
    HttpRequest r;
    r.method = method;
    r.target = target;
    r.headers = {{"Host", "127.0.0.1"}, {"X-UI-Lang", "en"}};
    r.body = body;
    return s.serveHTTP(r);
  }
  // Returns the lines recorded since the last call and leaves the list empty, so each check sees
  // only the requests made after the previous one.
  std::vector<std::string> take() { return std::exchange(sv->calls, {}); }
};

}  // namespace

// Uses a bare Server and no MpEnv, because MpEnv would set services. The check covers reading and
// changing routes alike: both must answer 501 with the same body.
TEST(MpRoutes, WithoutTheLobbyEveryRouteSaysSo) {
  Server s;
  HttpRequest r;
  r.headers = {{"Host", "127.0.0.1"}, {"X-UI-Lang", "en"}};
  for (auto [method, target] : {std::pair{"GET", "/api/mp"}, {"GET", "/api/mp/rooms"}, {"POST", "/api/mp/host"}, {"POST", "/api/mp/saves/open"}}) {
    r.method = method;
    r.target = target;
    auto a = s.serveHTTP(r);
    EXPECT_EQ(a.status, 501) << target;
    EXPECT_EQ(a.body, R"({"error":"multiplayer is not available in this build"})") << target;
  }
}

// The cases share one environment, so their order matters. The first request makes the "me"
// client, which shows as a leading "me: reset"; later ones reuse it, and "bot" does the same at
// its first join. The bodies also pin the defaults: a port of 0, "abc" or true becomes 7640 while
// the string "7001" is taken as 7001, pace "slow" becomes "realtime", and unknown settings such as
// "bogus" are dropped.
TEST(MpRoutes, ActionsAsBodiesBecomeCalls) {
  MpEnv env;
  std::string me = (env.dir.path / "mp-saves").string();
  struct Case {
    const char *action, *body;
    // The complete list of lines for this request, in order; an extra or missing call fails the
    // case. An empty list means the request is answered but reaches no client.
    std::vector<std::string> calls;
  } cases[] = {
      {"host", "{}", {"me: reset", "me: host Host 7640 0.0.0.0 [] realtime"}},
      {"host", R"({"port":0,"name":"","pace":"slow"})", {"me: host Host 7640 0.0.0.0 [] realtime"}},
      {"host", R"({"port":"abc"})", {"me: host Host 7640 0.0.0.0 [] realtime"}},
      {"host", R"({"port":true})", {"me: host Host 7640 0.0.0.0 [] realtime"}},
      {"host", R"({"port":"7001","name":"Ann","listen":"127.0.0.1","pace":"fast"})", {"me: host Ann 7001 127.0.0.1 [] fast"}},
      {"host", R"({"port":7002})", {"me: host Host 7002 0.0.0.0 [] realtime"}},
      {"host", R"({"internet":true})", {"me: hostInternet Host ws://127.0.0.1:9/relay listed"}},
      {"host", R"({"internet":true,"listed":null})", {"me: hostInternet Host ws://127.0.0.1:9/relay unlisted"}},
      {"host", R"({"internet":1,"listed":0,"server":"ws://127.0.0.1:8/x"})", {"me: hostInternet Host ws://127.0.0.1:8/x unlisted"}},
      {"host", R"({"settings":{"money":5,"bogus":1,"lang":"d"}})",
       {"me: host Host 7640 0.0.0.0 [] realtime", R"(me: setGame {"lang":"d","money":5} docs=0 mode=0 titles= offer=null)"}},
      {"join", R"({"address":"127.0.0.1:7640"})", {"me: join 127.0.0.1:7640 Guest"}},
      {"join", R"({"room":"ABCD","name":"Bo"})", {"me: joinInternet ABCD Bo ws://127.0.0.1:9/relay"}},
      {"game", R"({"packs":"original","settings":{"knock":15,"x":1}})", {R"(me: setGame {"knock":15} docs=0 mode=0 titles= offer=null)"}},
      {"game", R"({"packs":""})", {"me: setGame {} docs=0 mode=0 titles= offer=null"}},
      {"me", R"({"name":"Zed","ready":true})", {R"(me: me {"name":"Zed","ready":true})"}},
      {"save", R"({"game":"g1","file":"f2"})", {R"(me: chooseSave "g1" "f2")"}},
      {"kick", R"({"id":2})", {"me: kick 2"}},
      {"start", "{}", {"me: start"}},
      {"leave", "{}", {"me: leave", "me: reset"}},
      {"keep", R"({"name":"p"})", {R"(keepOffer {"name":"p"})"}},
      {"bot", R"({"action":"join","address":"127.0.0.1:7640"})", {"bot: reset", "bot: join 127.0.0.1:7640 Bot"}},
      {"bot", R"({"action":"join","room":"R1"})", {"bot: joinInternet R1 Bot ws://127.0.0.1:9/relay"}},
      {"bot", R"({"action":"leave"})", {"bot: leave", "bot: reset"}},
      {"bot", R"({"action":"dance"})", {}},
  };
  for (const auto& c : cases) {
    auto a = env.call("POST", std::string("/api/mp/") + c.action, c.body);
    // Holds for the unknown bot action "dance" too: it answers 200 and makes no call, whereas an
    // unknown route further down answers an error.
    EXPECT_EQ(a.status, 200) << c.action << " " << c.body << ": " << a.body;
    EXPECT_EQ(env.take(), c.calls) << c.action << " " << c.body;
  }
  EXPECT_EQ(env.call("POST", "/api/mp/keep", "{}").body, R"({"kept":["kept-1"],"lobby":{"you":"me"}})");
  auto bad = env.call("POST", "/api/mp/kick", "{}");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, R"({"error":"only the host sets the game"})");
  // Drops the keepOffer line from above. The failed kick recorded nothing, and the list is next
  // compared after the unknown routes and the "free" host, so a call made by one of those routes
  // would show up there.
  env.take();
  for (const char* t : {"/api/mp/dance", "/api/mp/saves/eat", "/api/mp/me/too"})
    EXPECT_EQ(env.call("POST", t, "{}").body, R"({"error":"no such thing"})") << t;

  // "free": port 0, which the hub binds as any free port (not the lobby port).
  env.call("POST", "/api/mp/host", R"({"port":"free"})");
  // The word "free" is the way to ask for port 0, since the number 0 in a body means the default
  // port, as a case in the table shows.
  EXPECT_EQ(env.take(), std::vector<std::string>{"me: host Host 0 0.0.0.0 [] realtime"});

  // The GET routes and the savegame operations on the folder of ZORBEL_MP_SAVES.
  env.call("GET", "/api/mp/rooms?server=ws://127.0.0.1:5/r");
  env.call("GET", "/api/mp/rooms");
  // A port of 0 is replaced here too: the search is recorded with 7640, and with 7700 when that is
  // asked for.
  env.call("GET", "/api/mp/find?port=0");
  env.call("GET", "/api/mp/find?port=7700");
  env.call("GET", "/api/mp/saves?test=1");
  env.call("POST", "/api/mp/saves/delete", R"({"game":"g","file":"f"})");
  env.call("POST", "/api/mp/saves/rename", R"({"game":"g","title":"T"})");
  // Nine lines for seven requests: delete and rename are each followed by a fresh savesList,
  // because their answer carries the list as it is after the change.
  EXPECT_EQ(env.take(), (std::vector<std::string>{"rooms ws://127.0.0.1:5/r", "rooms ws://127.0.0.1:9/relay",
                                                  "findGames 800 7640", "findGames 800 7700", "savesList " + me,
                                                  R"(saveDelete )" + me + R"( "g" "f")", "savesList " + me,
                                                  R"(saveRename )" + me + R"( "g" "T")", "savesList " + me}));
  EXPECT_EQ(env.call("POST", "/api/mp/saves/open", R"({"game":"nope"})").body, R"({"error":"no such saved game"})");
  // The route looks for the folder on disk and not in the recorded list, so the saved game must
  // exist there before "open" accepts it.
  fs::create_directories(env.dir.path / "mp-saves/g7");
  EXPECT_EQ(env.call("POST", "/api/mp/saves/open?test=1", R"({"game":"g7"})").body,
            R"({"opened":")" + me + R"(/g7"})");
}

// "testsave" is refused until the lobby has been hosted with "dry" set. The second half sets up a
// chosen saved game by hand, because the recording client never fills in that state itself.
TEST(MpRoutes, TestsaveOnlyWhileDryAndSavedGameKeepsPacks) {
  MpEnv env;
  EXPECT_EQ(env.call("POST", "/api/mp/testsave", "{}").body, R"({"error":"no such thing"})");
  env.call("POST", "/api/mp/host", R"({"dry":true})");
  // Drops the lines of the client's creation and the hosting, so the check below sees the testSave
  // line alone.
  env.take();
  auto a = env.call("POST", "/api/mp/testsave", R"({"n":1})");
  EXPECT_EQ(a.status, 200) << a.body;
  auto root = launcherRoot();
  // ZORBEL_MP_SAVES holds for the self-test's folders too.
  std::string saves = (env.dir.path / "mp-saves").string();
  EXPECT_EQ(env.take(), (std::vector<std::string>{"testSave " + saves + " " + saves + R"( {"n":1})"}));

  // A chosen saved game: only the language goes to the lobby, the packs stay as they are.
  auto me = env.s.lobbies.at("me");
  {
    // The client's save and state are shared with the code serving requests, so they are changed
    // only under its own mutex.
    std::lock_guard g(me->mu);
    me->save = Json(JsonObject{{"hash", Json("abc")}});
    me->state = Json(JsonObject{{"save", Json(true)}});
  }
  env.call("POST", "/api/mp/game", R"({"packs":"original","settings":{"lang":"e","money":1}})");
  // The request asks for "original" packs, which gives mode=0 without a saved game. With one it
  // becomes mode=2, and "money" is left out of the settings although it is a known one.
  EXPECT_EQ(env.take(), (std::vector<std::string>{R"(me: setGame {"lang":"e"} docs=0 mode=2 titles= offer=null)"}));
}

TEST(MpRoutes, IncompleteSelectionIsRefusedAndPacksCarryTitles) {
  MpEnv env;
  // Writes a pack into the mods folder. An empty films text leaves films.json out altogether. The
  // streams are temporaries, so each file is closed and complete when its statement ends.
  auto pack = [&](const std::string& name, const std::string& meta, const std::string& films) {
    fs::create_directories(env.dir.path / "mods" / name);
    std::ofstream(env.dir.path / "mods" / name / "mod.json") << meta;
    if (!films.empty()) std::ofstream(env.dir.path / "mods" / name / "films.json") << films;
  };
  pack("titled", R"({"title":"A Title"})", "");
  // An empty title falls back to the folder name, which is why "plain" appears among the titles
  // below.
  pack("plain", R"({"title":""})", "");
  // A new film on the market without its texts: the selection is not playable yet.
  pack("broken", "{}", R"({"table":"films","records":[{"id":240,"genre":3,"flags":32}]})");
  // A plus sign separates the packs of a selection, and their order is kept in both the titles and
  // the offer.
  auto a = env.call("POST", "/api/mp/game", R"({"packs":"titled+plain"})");
  EXPECT_EQ(a.status, 200) << a.body;
  auto calls = env.take();
  ASSERT_EQ(calls.size(), 2u);  // the client made, then the game set
  EXPECT_NE(calls[1].find(R"(mode=1 titles=|A Title|plain offer=["titled","plain"])"), std::string::npos) << calls[1];
  auto refused = env.call("POST", "/api/mp/game", R"({"packs":"broken"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("not playable yet -- "), std::string::npos) << refused.body;
  // The selection is judged before the client is called, so a refused one leaves no setGame line
  // and the lobby's game is untouched.
  EXPECT_TRUE(env.take().empty());
}

// Two builds of the same hash are started at once and must both succeed with the same folder; a
// third call must then leave the finished folder alone.
TEST(MpRoutes, OneHashIsBuiltOnce) {
  MpEnv env;
  auto game = env.s.game();
  mp::Docs docs = game->original;
  std::vector<std::future<Result<std::string>>> both;
  // The async policy forces two real threads; a deferred call would run one after the other inside
  // get. The lambdas hold docs and game by reference, which is sound because the futures are
  // declared later and their destructors wait for the threads.
  for (int k = 0; k < 2; k++) both.push_back(std::async(std::launch::async, [&] { return buildMP(*game, docs, "0123456789abcdef"); }));
  std::string folder = rootPath("build/mp/0123456789abcdef");
  for (auto& f : both) {
    auto r = f.get();
    ASSERT_TRUE(r) << r.error().what();
    EXPECT_EQ(*r, folder);
  }
  std::ifstream marker(folder + "/built");
  std::string text((std::istreambuf_iterator<char>(marker)), {});
  EXPECT_EQ(text, "0123456789abcdef\n");
  // With the marker there the folder is used as it is.
  std::ofstream(folder + "/SOURCE1.RSC") << "kept";
  ASSERT_TRUE(buildMP(*game, docs, "0123456789abcdef"));
  std::ifstream kept(folder + "/SOURCE1.RSC");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "kept");
}

// Follows one value through both files: 5 is written to the single-player settings and must reach
// the network ones at the start, then 6 is written to the network ones while the engine runs and
// must come back at the end.
TEST(MpRoutes, NetworkGameTakesTheSharedSettingsAndGivesThemBack) {
  MpEnv env;
  ASSERT_EQ(env.call("POST", "/api/mp/host", "{}").status, 200);
  auto me = env.s.lobbies.at("me");
  std::string single = settingsPath(), multi;
  {
    // The path belongs to the client and is read under its mutex; the copy can then be used
    // without the lock.
    std::lock_guard g(me->mu);
    multi = me->settings;
  }
  ASSERT_FALSE(multi.empty());
  ASSERT_TRUE(writeSettings({{"display", "scale", "5"}}, single));
  // The fake engine keeps running while this file exists, which gives the test time to look at the
  // settings and change them in the middle of a game.
  std::string hold = rootPath("fake-hold");
  std::ofstream(hold) << "";
  // Filled by the end callback through a reference, so it must outlive the engine. A promise takes
  // one value only: a second report of the end would throw in the callback.
  std::promise<std::string> ended;
  auto pid = me->hooks.startGame({}, [&](std::string reason) { ended.set_value(reason); });
  ASSERT_TRUE(pid) << pid.error().what();
  EXPECT_EQ(settingsValue(multi, "display", "scale"), "5") << "copied in before the start";
  EXPECT_EQ(env.s.mpGames.load(), 1);
  ASSERT_TRUE(writeSettings({{"display", "scale", "6"}}, multi));
  fs::remove(hold);
  auto done = ended.get_future();
  // The settings and the game count are checked right after this without polling, so both must be
  // settled before the end is reported.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(settingsValue(single, "display", "scale"), "6") << "copied back after the end";
  EXPECT_EQ(env.s.mpGames.load(), 0);
}

// A network start while this launcher's previous engine still plays from the same folder (its game
// ended a moment ago) waits for that engine's end instead of failing on its safe.
TEST(MpRoutes, NetworkStartWaitsForThePreviousEngine) {
  MpEnv env;
  ASSERT_EQ(env.call("POST", "/api/mp/host", "{}").status, 200);
  auto me = env.s.lobbies.at("me");
  std::string hold = rootPath("fake-hold");
  std::ofstream(hold) << "";
  std::promise<std::string> firstEnded, secondEnded;
  auto first = me->hooks.startGame({}, [&](std::string reason) { firstEnded.set_value(reason); });
  ASSERT_TRUE(first) << first.error().what();
  // Runs on its own thread because the start is expected to block until the first engine ends, and
  // only this thread can end it by removing the hold file.
  auto second = std::async(std::launch::async, [&] {
    return me->hooks.startGame({}, [&](std::string reason) { secondEnded.set_value(reason); });
  });
  // The first engine is let go once the second start has answered (a refusal) or has waited a
  // second for it.
  second.wait_for(std::chrono::seconds(1));
  // Frees both engines: the first one stops waiting, and the second finds no hold file and ends by
  // itself.
  fs::remove(hold);
  auto pid = second.get();
  ASSERT_TRUE(pid) << pid.error().what();
  EXPECT_NE(*pid, *first);
  auto a = firstEnded.get_future(), b = secondEnded.get_future();
  EXPECT_EQ(a.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(b.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

namespace {

int portOf(const std::string& address) { return std::stoi(address.substr(address.rfind(':') + 1)); }

// True when a plain connection to the port on loopback cannot be made, which is how the tests see
// that a hub has gone. Where a hub still listens, the probe makes a short real connection to it.
bool refused(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool no = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0;
  ::close(fd);
  return no;
}

// Tests the condition at once and then about every 20 ms. The time limit is looked at only after a
// failed try, so the condition is evaluated at least once, and a slow one can run past the limit.
bool eventually(const std::function<bool()>& f, double seconds = 5) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!f())
    if (std::chrono::steady_clock::now() > until) return false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return true;
}

}  // namespace

// The routes with this build's lobby client: a hub hosted on loopback, found, joined by the
// self-test's second player; hosting again stops the first hub, leaving stops the second.
TEST(MpRoutes, LiveClientHostsFindsJoinsAndLeaves) {
  MpEnv env;
  setEnv("ZORBEL_LAN", "127.0.0.1");
  // Replaces the folder with the fake engine that MpEnv had set; its destructor still restores the
  // original one.
  setProgramDir(std::string(ZORBEL_BINARY_DIR) + "/bin");  // the real launcher runs `serve --lobby`
  mp::setServices(mp::liveServices());
  const std::string host = R"({"port":"free","listen":"127.0.0.1","dry":true,"name":"Ann"})";
  auto h = env.call("POST", "/api/mp/host", host);
  ASSERT_EQ(h.status, 200) << h.body;
  Json snap = parseJSON(h.body).value();
  EXPECT_EQ(snap.text("role"), "host");
  // The host asked for any free port, so the real number is known only from the address in the
  // snapshot.
  int port = portOf(snap.text("address"));

  // The port is passed on purpose: without it the search would ask on the default port and miss
  // this hub.
  auto f = env.call("GET", "/api/mp/find?port=" + std::to_string(port));
  Json found = parseJSON(f.body).value();
  ASSERT_TRUE(found.isList() && found.list()->size() == 1u) << f.body;
  EXPECT_EQ(found.list()->at(0).text("address"), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(found.list()->at(0).text("name"), "Ann");

  auto b = env.call("POST", "/api/mp/bot", R"({"action":"join","address":"127.0.0.1:)" + std::to_string(port) + "\"}");
  ASSERT_EQ(b.status, 200) << b.body;
  EXPECT_EQ(parseJSON(b.body).value().text("role"), "guest");
  // The hub tells the host about the new player some time after the join was answered, so the
  // host's view is polled until it lists two.
  EXPECT_TRUE(eventually([&] {
    Json s = parseJSON(env.call("GET", "/api/mp").body).value();
    const Json* p = s.get("state") ? s.get("state")->get("players") : nullptr;
    return p && p->isList() && p->list()->size() == 2;
  }));

  // A rule change reaches the lobby and clears the guest's ready; a selection that is not playable
  // yet is refused and the lobby keeps its game.
  auto bot = [&] {
    Json s = parseJSON(env.call("POST", "/api/mp/bot", R"({"action":"me"})").body).value();
    const Json* p = s.get("state") ? s.get("state")->get("players") : nullptr;
    for (auto& e : p && p->isList() ? *p->list() : JsonList{})
      if (e.text("name") == "Bot") return e;
    return Json();
  };
  ASSERT_EQ(env.call("POST", "/api/mp/bot", R"({"action":"me","ready":true})").status, 200);
  // The ready mark must be seen as set before the rules change; otherwise the later check for a
  // cleared mark could pass without anything having been cleared.
  EXPECT_TRUE(eventually([&] { return bot().get("ready") && bot().get("ready")->truth(); }));
  auto changed = env.call("POST", "/api/mp/game", R"({"settings":{"difficulty":3,"money":500000}})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  auto settingsNow = [&] {
    Json s = parseJSON(env.call("GET", "/api/mp").body).value();
    const Json* st = s.get("state") ? s.get("state")->get("settings") : nullptr;
    return st ? *st : Json();
  };
  EXPECT_TRUE(eventually([&] { return settingsNow().get("difficulty") && settingsNow().get("difficulty")->integer() == 3; }));
  EXPECT_TRUE(eventually([&] { return bot().get("ready") && !bot().get("ready")->truth(); }));
  fs::create_directories(env.dir.path / "mods/broken");
  std::ofstream(env.dir.path / "mods/broken/mod.json") << "{}";
  std::ofstream(env.dir.path / "mods/broken/films.json") << R"({"table":"films","records":[{"id":240,"genre":3,"flags":32}]})";
  auto notYet = env.call("POST", "/api/mp/game", R"({"packs":"broken","settings":{"difficulty":1}})");
  EXPECT_EQ(notYet.status, 400);
  EXPECT_NE(notYet.body.find("not playable yet -- "), std::string::npos) << notYet.body;
  // The refused request also carried difficulty 1, so the old 3 shows that a bad selection rejects
  // the whole request and not just its packs.
  EXPECT_EQ(settingsNow().get("difficulty")->integer(), 3);
  EXPECT_EQ(settingsNow().get("money")->integer(), 500000);

  auto again = env.call("POST", "/api/mp/host", host);
  ASSERT_EQ(again.status, 200) << again.body;
  int second = portOf(parseJSON(again.body).value().text("address"));
  // The first hub ends in the background after the second has answered, hence the polling.
  EXPECT_TRUE(eventually([&] { return refused(port); }));
  env.call("POST", "/api/mp/bot", R"({"action":"leave"})");
  auto left = env.call("POST", "/api/mp/leave", "{}");
  EXPECT_EQ(left.status, 200);
  EXPECT_TRUE(eventually([&] { return refused(second); }, 2));
  ::unsetenv("ZORBEL_LAN");
}

// POST mp/keep over the pack-sharing services: an offer made from another mods folder and taken by
// the page's client is kept byte for byte, answered with the lobby beside it.
TEST(MpRoutes, KeepAnOfferTakenByTheClient) {
  MpEnv env;
  // Only keepOffer is the real one. Clients are still recording ones, so the lobby part of the
  // answer stays the fixed label.
  struct Keeping : RecordingServices {
    Result<Json> keepOffer(mp::LobbyClient& c, const Json& b, const std::string& lang) override {
      auto k = mp::keepOffer(c, b.get("name"), lang);
      if (!k) return fail(k.error());
      return Json(std::move(*k));
    }
  };
  auto sv = std::make_shared<Keeping>();
  mp::setServices(sv);
  fs::create_directories(env.dir.path / "host" / "p");
  std::ofstream(env.dir.path / "host" / "p" / "mod.json") << R"({"title":"P"})";
  // The offer is read from the mods folder named here, and the variable is switched back before
  // keeping. With one folder for both, the file would be there already and the comparison would
  // prove nothing.
  setEnv("ZORBEL_MODS", (env.dir.path / "host").string());
  auto offer = content::packOffer({"p"});
  ASSERT_TRUE(offer);
  setEnv("ZORBEL_MODS", (env.dir.path / "mods").string());
  // The first request makes the "me" client, which the lookup below needs: at throws when the
  // entry is missing.
  env.call("GET", "/api/mp");
  std::shared_ptr<mp::LobbyClient> me;
  {
    // lobbyMu guards the table of clients. The shared pointer copied under it keeps the client
    // alive once the lock is released.
    std::lock_guard l(env.s.lobbyMu);
    me = env.s.lobbies.at("me");
  }
  Json packs = *offer;
  ASSERT_TRUE(mp::takeOffer(*me, &packs));
  auto a = env.call("POST", "/api/mp/keep", R"({"name":"p"})");
  EXPECT_EQ(a.body, R"({"kept":[{"as":"p","name":"p"}],"lobby":{"you":"me"}})");
  EXPECT_EQ(*readFile((env.dir.path / "mods" / "p" / "mod.json").string()), R"({"title":"P"})");
  // "q" was never offered, so keeping it is refused; the kept "p" shows that the offer itself was
  // in place.
  auto none = env.call("POST", "/api/mp/keep", R"({"name":"q"})");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(none.body, R"({"error":"no such thing"})");
}
