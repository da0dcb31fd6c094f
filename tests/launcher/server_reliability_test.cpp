// The running launcher under a local process's probing: bodies that are no JSON object, a flood of
// starts, picture sets outside the launcher's own, heads that are too long or never end, and routes
// that wait on the network.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/json.h"
#include "launcher_run.h"

namespace {

using lt::fs::path;

std::string errorOf(const lt::HttpResult& r) {
  auto v = parseJSON(r.body);
  return v ? v->text("error") : std::string();
}

struct Probed : ::testing::Test {
  lt::LauncherRun run;
  void SetUp() override {
    ASSERT_TRUE(kit::make_test_game(run.game));
    ASSERT_TRUE(run.serve({"--game", run.game.string(), "--idle", "0"}, {"GAME=" + run.game.string()})) << run.out;
  }
  bool makePack(const std::string& name) {
    return run.send("POST", "/api/mods", R"({"name":")" + name + R"("})").status == 200;
  }
  std::size_t entries(const path& dir) {
    std::error_code ec;
    if (!lt::fs::exists(dir, ec)) return 0;
    return std::size_t(std::distance(lt::fs::directory_iterator(dir), lt::fs::directory_iterator()));
  }
};

using lt::connectTo;

}  // namespace

// Nothing that is not the JSON object a start route takes builds or starts anything.
TEST_F(Probed, MalformedBodiesStartNothing) {
  ASSERT_TRUE(makePack("p"));
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  const std::vector<std::string> bodies = {"", "  ", "{", "[]", "null", "1e99999", "\"x\"", "{\"mod\":", "{} {}", deep,
                                           "[{\"dry\":true}]"};
  for (const char* route : {"/api/launch", "/api/mods/p/build", "/api/mods/p/play"})
    for (const auto& body : bodies) {
      auto r = run.send("POST", route, body);
      EXPECT_EQ(r.status, 400) << route << " " << body.substr(0, 20);
      EXPECT_EQ(errorOf(r), "the request is not the JSON object this action takes") << route << " " << body.substr(0, 20);
    }
  EXPECT_EQ(entries(run.root / "build/logs"), 0u) << "no engine was started";
  EXPECT_FALSE(lt::fs::exists(run.root / "build/mods/p")) << "no pack was built";
  EXPECT_EQ(errorOf(run.send("POST", "/api/launch", "[]", "de")),
            "die Anfrage ist nicht das JSON-Objekt, das diese Aktion nimmt");

  // Other routes: garbage is refused too; no body at all is still no field given.
  EXPECT_EQ(run.send("POST", "/api/window", "[1]").status, 400);
  EXPECT_EQ(run.send("POST", "/api/window", "").status, 200);
  EXPECT_EQ(run.send("POST", "/api/launch", R"({"dry":true})").status, 200);
}

// The engines started from the pages are capped; an ended one frees its place.
TEST_F(Probed, RunningEnginesAreCapped) {
  lt::put(run.root / "fake-hold", "");
  std::vector<int> pids;
  for (int i = 0; i < 9; i++) ASSERT_TRUE(makePack("g" + std::to_string(i)));
  for (int i = 0; i < 8; i++) {
    auto r = run.send("POST", "/api/launch", R"({"mod":"g)" + std::to_string(i) + R"("})");
    ASSERT_EQ(r.status, 200) << r.body;
    pids.push_back(int(*parseJSON(r.body)->get("pid")->integer()));
  }
  auto refused = run.send("POST", "/api/launch", R"({"mod":"g8"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(errorOf(refused), "8 games run already -- end one first");
  EXPECT_EQ(run.send("POST", "/api/mods/g8/play", "{}").status, 400);

  lt::fs::remove(run.root / "fake-hold");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto running = [&](int pid) {
    return parseJSON(run.get("/api/launch/" + std::to_string(pid)).body)->get("running")->truth();
  };
  for (int pid : pids) {
    while (running(pid) && std::chrono::steady_clock::now() < until) usleep(20000);
    ASSERT_FALSE(running(pid)) << "game " << pid << " still runs a minute after its hold was lifted";
  }
  EXPECT_EQ(run.send("POST", "/api/launch", R"({"mod":"g8"})").status, 200);
}

// The picture set the engine is told to load is one of the launcher's own sets, or the one the
// settings name already; no other file.
TEST_F(Probed, PictureSetIsOneOfTheLaunchers) {
  path ki = run.config / "zorbel/ki";
  lt::put(ki / "rebout.ki", "set");
  lt::put(run.dir.path / "elsewhere.ki", "set");
  lt::fs::create_symlink(run.dir.path / "elsewhere.ki", ki / "link.ki");
  auto put = [&](const std::string& value, const std::string& query = "") {
    return run.send("PUT", "/api/settings" + query, R"({"values":{"display":{"ai_pictures":)" + pyDump(Json(value)) + "}}}");
  };
  struct Case {
    std::string value;
    int status;
  };
  const std::vector<Case> cases = {
      {"/etc/passwd", 400},
      {"../../../../etc/shadow", 400},
      {(ki / "../../../elsewhere.ki").string(), 400},
      {(ki / "link.ki").string(), 400},
      {(ki / "missing.ki").string(), 400},
      {ki.string(), 400},
      {(ki / "rebout.ki").string(), 200},
      {(ki / ".." / "ki" / "rebout.ki").string(), 200},
      {"", 200},
  };
  for (const auto& c : cases) {
    auto r = put(c.value);
    EXPECT_EQ(r.status, c.status) << c.value << ": " << r.body;
    if (c.status == 400) {
      EXPECT_EQ(errorOf(r), "display.ai_pictures: \"" + c.value + "\" is not a value the game takes");
    }
  }
  EXPECT_EQ(put("/etc/passwd", "?mp=1").status, 400);
  std::string settings = lt::slurp(run.config / "zorbel/settings.ini");
  EXPECT_EQ(settings.find("passwd"), std::string::npos) << settings;

  // A set the user named in the file himself stays writable (the page sends the value it shows).
  std::string own = (run.dir.path / "elsewhere.ki").string();
  auto at = settings.find("ai_pictures =");
  ASSERT_NE(at, std::string::npos);
  settings.replace(at, settings.find('\n', at) - at, "ai_pictures = " + own);
  lt::put(run.config / "zorbel/settings.ini", settings);
  EXPECT_EQ(put(own).status, 200);
}

// A head over the limit is answered, not dropped: 414 when the request line alone is too long,
// 431 when the header fields are.
TEST_F(Probed, OverlongHeadsAreAnswered) {
  auto longTarget = lt::http(run.port, "GET", "/api/hello?x=" + std::string(9000, 'a'));
  EXPECT_EQ(longTarget.status, 414) << longTarget.body;
  auto longField = lt::http(run.port, "GET", "/api/hello", {{"X-UI-Lang", "en"}, {"X-Pad", std::string(9000, 'b')}});
  EXPECT_EQ(longField.status, 431) << longField.body;
  auto manyFields = std::vector<std::pair<std::string, std::string>>{{"X-UI-Lang", "en"}};
  for (int i = 0; i < 400; i++) manyFields.push_back({"X-F" + std::to_string(i), "0123456789abcdef"});
  EXPECT_EQ(lt::http(run.port, "GET", "/api/hello", manyFields).status, 431);
  EXPECT_EQ(run.get("/api/hello").status, 200) << (run.waitFor("\x01", 300), run.out);
}

// Connections that never finish their head hold places, but a new request takes the place of the
// oldest of them: the page's requests are all answered.
TEST_F(Probed, SlowHeadsDoNotCrowdOutThePage) {
  std::vector<int> slow;
  for (int i = 0; i < 130; i++) {
    int fd = connectTo(run.port);
    ASSERT_GE(fd, 0);
    std::string part = "GET /api/hello HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  int answered = 0;
  for (int i = 0; i < 40; i++) answered += run.get("/api/hello").status == 200;
  EXPECT_EQ(answered, 40);
  for (int fd : slow) ::close(fd);
}

// Requests that wait on the network (joining a game at a port where nobody listens retries for
// seconds) leave the quick requests their threads.
TEST_F(Probed, WaitingRoutesLeaveQuickOnesTheirThreads) {
  lt::ClosedPort nobody;
  int closed = nobody.port;
  ASSERT_GT(closed, 0);
  std::atomic<int> joinsDone{0};
  std::vector<std::future<int>> joins;
  for (int i = 0; i < 10; i++)
    joins.push_back(std::async(std::launch::async, [&] {
      auto r = run.send("POST", "/api/mp/join", R"({"address":"127.0.0.1:)" + std::to_string(closed) + R"(","name":"P"})");
      joinsDone++;
      return r.status;
    }));
  int answeredFirst = 0;
  for (int i = 0; i < 20; i++) {
    bool ok = run.get("/api/hello").status == 200;
    answeredFirst += ok && joinsDone == 0;
  }
  EXPECT_EQ(answeredFirst, 20) << "the page's requests waited for the joins";
  for (auto& j : joins) j.wait();
}
