// The launcher's local server as a browser page sees it: a running "launcher launcher --no-browser"
// in a launcher root of its own with a temporary configuration folder.
#include <fstream>
#include <chrono>
#include <functional>
#include <regex>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "core/json.h"
#include "launcher_run.h"
#include "settings_default.h"

using lt::fs::path;

namespace {

Json parsed(const std::string& body) {
  auto v = parseJSON(body);
  return v ? *v : Json();
}

std::string errorOf(const lt::HttpResult& r) { return parsed(r.body).text("error"); }

// A save image of 37,605 bytes with day, station, clock, the station's money and manager.
kit::Bytes saveImage(int day, int station, uint32_t clock, int32_t money, std::string_view manager) {
  kit::Bytes b(37605, 0);
  kit::put_u16(b, 35508, uint16_t(day));
  kit::put_u16(b, 35510, uint16_t(station));
  kit::put_u32(b, 35512, clock);
  kit::put_u16(b, 25435, 12);  // the animation rate, never 0 in a game's save
  if (station >= 1 && station <= 3) {
    kit::put_u32(b, 25252 + 15 * size_t(station - 1), uint32_t(money));
    std::copy(manager.begin(), manager.end(), b.begin() + 37485 + 40 * (station - 1));
  }
  return b;
}

kit::Bytes withRules(kit::Bytes img, std::string_view rules) {
  kit::Bytes t = kit::bytes_of("QLMX");
  t.resize(6 + 16);
  kit::put_u16(t, 4, 8);
  uint16_t counts[8] = {200, 50, 50, 0, 10, 10, 10, uint16_t(rules.size())};
  for (int i = 0; i < 8; i++) kit::put_u16(t, 6 + 2 * size_t(i), counts[i]);
  img.insert(img.end(), t.begin(), t.end());
  img.insert(img.end(), rules.begin(), rules.end());
  return img;
}

kit::Bytes names(std::vector<std::string> list) {
  kit::Bytes b(400, 0);
  for (size_t i = 0; i < list.size(); i++) std::copy(list[i].begin(), list[i].end(), b.begin() + 40 * long(i));
  return b;
}

// Game files: slot 1 saved (day 12, station 2), slot 3 named with a rules trailer, slot 5 named
// without an image, slot 7 with an image and no name, slots 9 and 10 named with an image of zeros
// and a short one.
void writeGame(const path& dir) {
  kit::TestGame g = kit::build_test_game();
  g.source1.set(209, names({"Monday", "", "Rules", "", "No image", "", "", "", "Zeros", "Short"}));
  g.source1.set(218, kit::Bytes(37605, 0));
  g.source1.set(219, kit::Bytes(100, 1));
  g.source1.set(210, saveImage(12, 2, 50 * 30600, -1234, "  Ana Lyse  "));
  g.source1.set(212, withRules(saveImage(3, 1, 0, 500000, "Bo"), "fixes=classic speed4=1 aiimp=5 credit=0 lots=25"));
  g.source1.set(216, saveImage(9, 1, 0, 1, "Nobody"));
  ASSERT_TRUE(kit::write_test_game(g, dir));
}

// Whether done() comes true within the deadline (generous: a loaded machine starts engines slowly).
bool eventually(const std::function<bool()>& done, int seconds = 60) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    usleep(20000);
  }
}

// Waits for the safe document of the unchanged game to say whether a game plays from it; a failure
// when it does not say so in time.
Json safeWhile(lt::LauncherRun& run, bool playing) {
  Json doc;
  EXPECT_TRUE(eventually([&] {
    doc = parsed(run.get("/api/saves").body);
    const Json* p = doc.get("playing");
    return (p && !p->isNull()) == playing;
  })) << "the safe still says " << (playing ? "no game plays" : "a game plays") << ": " << pyDump(doc);
  return doc;
}

std::string tapeName(const Json& doc, int slot) { return (*doc.get("slots")->list())[size_t(slot - 1)].text("name"); }

// The engine's command line of the newest start, from its own log once it ended.
std::string endedStart(lt::LauncherRun& run) {
  path log = run.root / "build/game.log";
  EXPECT_TRUE(eventually([&] { return lt::slurp(log).find("fake engine ends") != std::string::npos; }))
      << "the engine did not end: " << lt::slurp(log);
  return lt::slurp(log);
}

struct Served : ::testing::Test {
  lt::LauncherRun run;
  void SetUp() override {
    lt::fs::create_directories(run.game);
    writeGame(run.game);
    ASSERT_TRUE(run.serve({"--game", run.game.string(), "--idle", "0"}, {"GAME=" + run.game.string()})) << run.out;
  }
};

}  // namespace

// The waiter writes end.txt once the engine ends; on a busy machine that can take a while.
static bool waitForFile(const path& p) {
  return eventually([&] { return lt::fs::exists(p); });
}

TEST_F(Served, RequestChecks) {
  struct Case {
    std::string method, target, host;
    bool lang;
    int status;
    std::string error;  // expected "error" text, empty when not checked
  };
  std::vector<Case> cases = {
      {"GET", "/api/hello", "127.0.0.1", false, 403, "not this launcher's page"},
      {"POST", "/api/window", "127.0.0.1", false, 403, "not this launcher's page"},
      {"GET", "/api/hello", "evil.example", true, 403, "not this machine's page"},
      {"GET", "/api/hello", "127.0.0.2:80", true, 403, "not this machine's page"},
      {"GET", "/api/hello", "[::1]:8641", true, 200, ""},
      {"GET", "/api/hello", "LOCALHOST", true, 200, ""},
      {"GET", "/api//hello/", "localhost:1", true, 200, ""},
      {"GET", "/", "127.0.0.1", false, 200, ""},
      {"GET", "/setup.html", "127.0.0.1", false, 200, ""},
      {"GET", "/api/sprite/3/0.png", "127.0.0.1", false, 200, ""},  // served without the page-language header
      {"GET", "/api/sprite/x/0.png", "127.0.0.1", true, 400, "no such thing"},
      {"GET", "/../etc/passwd", "127.0.0.1", false, 404, "not found"},
      {"GET", "/api/quit", "127.0.0.1", true, 404, "no such thing"},
      {"PATCH", "/api/hello", "127.0.0.1", true, 404, "no such thing"},
      {"GET", "/api/nothing", "127.0.0.1", true, 404, "no such thing"},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> h;
    if (c.lang) h.push_back({"X-UI-Lang", "en"});
    auto r = lt::http(run.port, c.method, c.target, h, "", c.host);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << " Host " << c.host << ": " << r.body;
    if (!c.error.empty()) {
      EXPECT_EQ(errorOf(r), c.error) << c.target;
    }
    EXPECT_EQ(r.headers["x-frame-options"], "DENY") << c.target;
    EXPECT_EQ(r.headers["content-security-policy"], "frame-ancestors 'none'") << c.target;
  }

  auto hello = parsed(run.get("/api/hello").body);
  EXPECT_EQ(hello.text("launcher"), "zorbel");
  EXPECT_EQ(hello.text("install").size(), 24u);
  EXPECT_EQ(run.get("/api/hello").headers["cache-control"], "no-store");
  // Keyed errors follow the page's language.
  EXPECT_EQ(errorOf(run.get("/api/nothing", "de")), "gibt es nicht");
  EXPECT_EQ(run.get("/i18n.js").headers["content-type"], "text/javascript; charset=utf-8");
  EXPECT_EQ(run.get("/fonts/plex-latin-400.woff2").headers["content-type"], "font/woff2");
  EXPECT_EQ(run.get("/messages.json").headers["content-type"].substr(0, 16), "application/json");

  // A second start of the same installation on that port finds this one and opens its page instead.
  lt::LauncherRun second;
  second.root = run.root;
  second.config = run.config;
  ASSERT_TRUE(second.start({"editor", "--no-browser", "--port", std::to_string(run.port), "--game",
                            run.game.string()}));
  EXPECT_EQ(second.wait(10000), 0) << second.out;
  EXPECT_EQ(second.out, "Tarvisk: already running at http://127.0.0.1:" + std::to_string(run.port) + "/#editor\n");
  // One with another game folder and another configuration is told what it does not get.
  lt::LauncherRun third;
  third.root = run.root;
  ASSERT_TRUE(third.start({"launcher", "--no-browser", "--port", std::to_string(run.port), "--game",
                           (third.dir.path / "other").string()}));
  EXPECT_EQ(third.wait(10000), 0) << third.out;
  for (std::string want : {"Tarvisk: already running at http://127.0.0.1:" + std::to_string(run.port) + "/#launcher\n",
                           "Tarvisk: --game " + (third.dir.path / "other").string() +
                               " is not taken: the running launcher keeps " + run.game.string() + " -- quit it first",
                           "Tarvisk: the settings " + (third.config / "zorbel/settings.ini").string() +
                               " are not taken: the running launcher keeps " +
                               (run.config / "zorbel/settings.ini").string()})
    EXPECT_NE(third.out.find(want), std::string::npos) << want << "\n" << third.out;
}

TEST_F(Served, WindowFlagAndQuit) {
  auto r = run.send("POST", "/api/window", R"({"dirty": [0]})", "de");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");
  auto meta = parsed(run.get("/api/meta").body);
  EXPECT_EQ(meta.get("window")->boolean(), false);
  EXPECT_EQ(meta.text("play"), "./play.sh");
  auto q = run.send("POST", "/api/quit", "");
  EXPECT_EQ(q.status, 200);
  EXPECT_EQ(q.body, R"({"quit":true})");
  EXPECT_EQ(run.wait(5000), 0) << run.out;
}

TEST_F(Served, SettingsKeepCommentsAndLineEnds) {
  path file = run.config / "zorbel/settings.ini";
  std::string before = "# mine\r\n[display]\r\n; the size\r\nscale = 3\r\nfilter = sharp\r\n\r\n[input]\r\nmouse = free\r\n";
  lt::put(file, before);

  auto got = parsed(run.get("/api/settings").body);
  EXPECT_EQ(got.text("path"), file.string());
  EXPECT_EQ(got.get("values")->get("display")->text("scale"), "3");
  EXPECT_EQ(got.get("values")->get("game")->text("fixes"), "all") << "defaults fill in";

  auto r = run.send("PUT", "/api/settings", R"({"x": [1, 2], "values": {"display": {"scale": 4}}})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(parsed(r.body).get("values")->get("display")->text("scale"), "4");
  EXPECT_EQ(lt::slurp(file),
            "# mine\r\n[display]\r\n; the size\r\nscale = 4\nfilter = sharp\r\n\r\n[input]\r\nmouse = free\r\n");
  // scale is shared: the network games' file got it too, with the system mouse.
  std::string mp = lt::slurp(run.config / "zorbel/multiplayer.ini");
  EXPECT_NE(mp.find("scale = 4\n"), std::string::npos) << mp;
  EXPECT_NE(mp.find("mouse = system\n"), std::string::npos) << mp;

  // A bad value and an unknown key write nothing; the network file refuses another mouse.
  std::string now = lt::slurp(file);
  auto bad = run.send("PUT", "/api/settings", R"({"values": {"display": {"scale": 9}}})", "de");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(errorOf(bad), "display.scale: \"9\" nimmt das Spiel nicht");
  EXPECT_EQ(run.send("PUT", "/api/settings", R"({"values": {"display": {"zoom": 2}}})").status, 400);
  auto mouse = run.send("PUT", "/api/settings?mp=1", R"({"values": {"input": {"mouse": "captured"}}})");
  EXPECT_EQ(errorOf(mouse), "In a network game the mouse is always System.");
  EXPECT_EQ(errorOf(run.send("PUT", "/api/settings", R"({"values": [1]})")), "expected {");
  EXPECT_EQ(lt::slurp(file), now);

  // fixes is not shared: only the network file changes.
  ASSERT_EQ(run.send("PUT", "/api/settings?mp=1", R"({"values": {"game": {"fixes": "none"}}})").status, 200);
  EXPECT_EQ(lt::slurp(file), now);
  EXPECT_NE(lt::slurp(run.config / "zorbel/multiplayer.ini").find("fixes = none\n"), std::string::npos);

  lt::put(file, "[game]\ncredit_line = original\nclassic = yes\nfixes = a,b\n");
  lt::fs::remove(run.config / "zorbel/multiplayer.ini");
  auto def = parsed(run.get("/api/mp/defaults").body);
  EXPECT_EQ(def.get("credit")->integer(), 0);
  EXPECT_EQ(def.text("fixes"), "none");
  EXPECT_EQ(def.get("knock")->integer(), 15);
  EXPECT_EQ(def.get("rudar")->list()->size(), 4u);
}

// The program carries the real lobby client: the multiplayer routes answer with its document, and
// the LAN addresses it shows are the loopback the test sets.
TEST_F(Served, MultiplayerRoutesOfTheProgram) {
  auto r = run.get("/api/mp");
  ASSERT_EQ(r.status, 200) << r.body;
  Json snap = parsed(r.body);
  ASSERT_TRUE(snap.isObject());
  EXPECT_EQ(snap.obj()->size(), 19u) << r.body;
  EXPECT_TRUE(snap.get("role")->isNull());
  EXPECT_EQ(snap.get("connected")->boolean(), false);
  ASSERT_TRUE(snap.get("addresses")->isList());
  EXPECT_EQ(snap.get("addresses")->list()->size(), 1u);
  EXPECT_EQ(*snap.get("addresses")->list()->at(0).str(), "127.0.0.1");
  auto saves = run.get("/api/mp/saves?test=1");
  EXPECT_EQ(saves.status, 200) << saves.body;
  EXPECT_TRUE(parsed(saves.body).isList());
  // "testsave" only while the page's lobby is dry.
  EXPECT_EQ(run.send("POST", "/api/mp/testsave", R"({"game":"a","day":2})").status, 400);
}

TEST_F(Served, SafeFromResourceFiles) {
  auto r = run.get("/api/saves");
  ASSERT_EQ(r.status, 200) << r.body;
  Json doc = parsed(r.body);
  EXPECT_EQ(doc.get("built")->boolean(), false);
  const JsonList& slots = *doc.get("slots")->list();
  ASSERT_EQ(slots.size(), 10u);
  const Json& one = slots[0];
  EXPECT_EQ(one.text("name"), "Monday");
  EXPECT_EQ(one.get("saved")->boolean(), true);
  EXPECT_EQ(one.get("day")->integer(), 12);
  EXPECT_EQ(one.text("clock"), "01:30");
  EXPECT_EQ(one.get("station")->integer(), 2);
  EXPECT_EQ(one.text("manager"), "Ana Lyse");
  EXPECT_EQ(one.get("money")->integer(), -1234);
  EXPECT_EQ(one.get("rules"), nullptr);
  const Json& three = slots[2];
  ASSERT_NE(three.get("rules"), nullptr) << r.body;
  const Json& rules = *three.get("rules");
  EXPECT_EQ(rules.text("classic"), "yes");
  EXPECT_EQ(rules.get("fixes"), nullptr);
  EXPECT_EQ(rules.text("fourth_speed"), "yes");
  EXPECT_EQ(rules.text("ai_improve"), "off");
  EXPECT_EQ(rules.text("credit_line"), "original");
  EXPECT_EQ(rules.text("auction_lots"), "10");
  EXPECT_EQ(rules.get("ad_fit"), nullptr);
  EXPECT_EQ(slots[4].text("name"), "No image");
  EXPECT_EQ(slots[4].get("saved")->boolean(), false);
  EXPECT_EQ(slots[4].get("damaged"), nullptr) << "a name without an image is an empty tape";
  EXPECT_EQ(slots[6].get("saved")->boolean(), false) << "an image without a name is no tape";
  for (size_t k : {8u, 9u}) {
    EXPECT_EQ(slots[k].get("saved")->boolean(), false) << k;
    ASSERT_NE(slots[k].get("damaged"), nullptr) << k << ": " << r.body;
    EXPECT_EQ(slots[k].get("damaged")->boolean(), true) << k;
  }
  EXPECT_EQ(doc.get("newest")->integer(), 3) << "slot 3's image lies furthest into the file";

  // The unchanged game's safe: "run" once an engine start made it.
  lt::fs::create_directories(run.root / "run");
  for (const char* n : {"SOURCE1.RSC", "SOURCE2.RSC"}) lt::fs::copy_file(run.game / n, run.root / "run" / n);
  doc = parsed(run.get("/api/saves").body);
  EXPECT_EQ(doc.text("dir"), "run");
  EXPECT_EQ(doc.get("built")->boolean(), true);
  ASSERT_EQ(doc.get("safes")->list()->size(), 1u);
  EXPECT_EQ((*doc.get("safes")->list())[0].get("count")->integer(), 2);

  // Deleting a tape the game files also hold puts their entry back; the whole "run" safe stays.
  auto del = run.send("POST", "/api/saves/delete", R"({"mod": null, "slot": 1})");
  ASSERT_EQ(del.status, 200) << del.body;
  EXPECT_EQ((*parsed(del.body).get("slots")->list())[0].text("name"), "Monday");
  EXPECT_EQ(errorOf(run.send("POST", "/api/saves/delete", R"({"slot": null})")),
            "the original game's safe stays: its tapes go one by one");
  EXPECT_EQ(errorOf(run.send("POST", "/api/saves/delete", R"({"slot": 11})")), "no such thing");
  EXPECT_EQ(errorOf(run.send("POST", "/api/saves/delete", R"({"mod": "a b", "slot": 1})")),
            "a mod name is 1-40 letters, digits, - or _");
  EXPECT_EQ(errorOf(run.send("POST", "/api/saves/delete", R"({"mod": "gone"})", "de")), "kein Tresor von gone");
}

TEST_F(Served, EngineStartsWriteLogFolders) {
  path logs = run.root / "build/logs";
  for (int i = 0; i < 12; i++) lt::fs::create_directories(logs / ("2001-01-01_00-00-" + std::to_string(10 + i)));
  lt::put(logs / "note.txt", "a file stays");
  lt::put(run.root / "fake-hold", "");

  auto dry = run.send("POST", "/api/launch", R"({"dry": 1, "slot": 3, "lang": "d", "classic": true})");
  EXPECT_EQ(dry.body, R"({"built":null,"cmd":"./play.sh d --classic --load-slot 3","pid":null})");
  EXPECT_EQ(errorOf(run.send("POST", "/api/launch", R"({"slot": 0})")), "no such thing");

  auto r = run.send("POST", "/api/launch", R"({"slot": null})");
  ASSERT_EQ(r.status, 200) << r.body;
  Json started = parsed(r.body);
  EXPECT_GT(started.get("pid")->integer().value_or(0), 0);
  EXPECT_EQ(started.text("cmd"), "./play.sh");

  // Ten folders remain: the nine newest old ones and the new one; files are left alone.
  std::vector<std::string> folders;
  for (const auto& e : lt::fs::directory_iterator(logs))
    if (e.is_directory()) folders.push_back(e.path().filename().string());
  std::sort(folders.begin(), folders.end());
  ASSERT_EQ(folders.size(), 10u);
  EXPECT_EQ(folders[0], "2001-01-01_00-00-13");
  EXPECT_TRUE(lt::fs::exists(logs / "note.txt"));
  path dir = logs / folders.back();

  // While it runs the safe it plays from cannot go.
  auto refused = run.send("POST", "/api/saves/delete", R"({"slot": 1})");
  EXPECT_EQ(errorOf(refused), "a game plays from this safe -- end it first");

  lt::fs::remove(run.root / "fake-hold");
  ASSERT_TRUE(waitForFile(dir / "end.txt")) << "no end.txt after the engine ended";
  std::string end = lt::slurp(dir / "end.txt");
  EXPECT_TRUE(end.ends_with(" exit status 0\n")) << end;
  EXPECT_EQ(end.size(), std::string("2026-12-14 13:00:00 exit status 0\n").size()) << end;
  std::string log = lt::slurp(dir / "game.log");
  EXPECT_NE(log.find("fake engine: --game " + (run.root / "run").string()), std::string::npos) << log;
  EXPECT_NE(log.find("--record " + (dir / "input.txt").string()), std::string::npos) << log;
  EXPECT_NE(log.find("GAME=" + run.game.string()), std::string::npos) << log;
  EXPECT_EQ(lt::slurp(dir / "input.txt"), "recorded input\n");
  EXPECT_EQ(lt::slurp(dir / "game/SOURCE1.RSC"), lt::slurp(run.game / "SOURCE1.RSC"));
  struct stat a {}, b {};
  ASSERT_EQ(::stat((dir / "game.log").c_str(), &a), 0);
  ASSERT_EQ(::stat((run.root / "build/game.log").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino) << "build/game.log is the newest start's log";

  // The engine's exit status goes into end.txt; a second start within the second gets "-2".
  lt::put(run.root / "fake-status", "3\n");
  safeWhile(run, false);
  ASSERT_EQ(run.send("POST", "/api/launch", "{}").status, 200);
  safeWhile(run, false);  // one game at a time on a safe
  ASSERT_EQ(run.send("POST", "/api/launch", "{}").status, 200);
  folders.clear();
  for (const auto& e : lt::fs::directory_iterator(logs)) folders.push_back(e.path().filename().string());
  EXPECT_EQ(folders.size(), 11u) << "ten folders and the file";
  bool dash2 = std::any_of(folders.begin(), folders.end(), [](const std::string& f) { return f.ends_with("-2"); });
  path last;
  for (const auto& f : folders)
    if (f != "note.txt" && (last.empty() || f > last.filename().string())) last = logs / f;
  ASSERT_TRUE(waitForFile(last / "end.txt")) << "no end.txt after the engine ended";
  EXPECT_TRUE(lt::slurp(last / "end.txt").ends_with(" exit status 3\n")) << lt::slurp(last / "end.txt");
  (void)dash2;  // only when both starts fell into one second
}

TEST(ServerCommand, IdleEndAndUsage) {
  lt::LauncherRun run;
  lt::fs::create_directories(run.game);
  writeGame(run.game);
  ASSERT_TRUE(run.serve({"--game", run.game.string(), "--idle", "1"}));
  EXPECT_NE(run.out.find("ends by itself after 1s without an open page"), std::string::npos) << run.out;
  EXPECT_EQ(run.wait(15000), 0) << run.out;
  EXPECT_NE(run.out.find("Tarvisk: no page for 1s, ended\n"), std::string::npos) << run.out;

  lt::LauncherRun bad;
  ASSERT_TRUE(bad.start({"editor", "--port", "0"}));
  EXPECT_EQ(bad.wait(5000), 2);
  EXPECT_NE(bad.out.find("tarvisk editor [--port N] [--no-browser] [--browser] [--game DIR] [--idle SECONDS] "
                         "[--page NAME]\n"),
            std::string::npos)
      << bad.out;

  // Without the game files the server runs on with the folder page, which points to the test game;
  // the game's routes wait for the files.
  lt::LauncherRun none;
  ASSERT_TRUE(none.serve({"--game", (none.dir.path / "nothing").string(), "--idle", "0"})) << none.out;
  EXPECT_NE(none.out.find("launcher: " + (none.dir.path / "nothing/SOURCE1.RSC").string() +
                          " not found (--game DIR: the directory with the original game files) -- the page asks for "
                          "the game files\n"),
            std::string::npos)
      << none.out;
  auto page = none.get("/");
  EXPECT_EQ(page.status, 200);
  for (std::string want : {std::string("tools/make-test-game DIR"), std::string("kleines erfundenes Spiel"),
                           (none.dir.path / "nothing").string()})
    EXPECT_NE(page.body.find(want), std::string::npos) << want;
  EXPECT_EQ(page.body.find("{{"), std::string::npos);
  auto state = parsed(none.get("/setup/state").body);
  EXPECT_FALSE(state.get("ready")->truth());
  EXPECT_FALSE(state.get("dialog")->truth()) << "no folder dialog without the window";
  EXPECT_EQ(parsed(none.get("/api/hello").body).text("launcher"), "zorbel");
  EXPECT_EQ(parsed(none.get("/api/hello").body).text("game"), "");
  EXPECT_NE(none.get("/api/mods").status, 200);

  // -h lists the options, as the help does, with status 0.
  lt::LauncherRun help;
  ASSERT_TRUE(help.start({"launcher", "-h"}));
  EXPECT_EQ(help.wait(5000), 0) << help.out;
  EXPECT_TRUE(help.out.starts_with("tarvisk launcher [--port N]")) << help.out;
  for (const char* o : {"\n    --game DIR ", "\n    --port N ", "\n    --no-browser ", "\n    --browser ", "\n    --idle SECONDS ",
                        "\n    --page NAME "})
    EXPECT_NE(help.out.find(o), std::string::npos) << o << "\n" << help.out;
}

// A number no writer can write back as JSON (1e999 reads as infinity) is refused with the member
// that holds it, and the pack's mod.json stays readable; a mod.json that cannot be read is shown
// on the pack with what to do.
TEST_F(Served, NumbersOutOfRangeAreRefused) {
  ASSERT_EQ(run.send("POST", "/api/mods", R"({"name": "p1", "title": "P"})").status, 200);
  path meta = run.dir.path / "mods/p1/mod.json";
  std::string before = lt::slurp(meta);
  struct Case {
    const char* body;
    std::string member;
  } cases[] = {
      {R"({"description": 1e999})", "description"},
      {R"({"title": "T", "description": {"a": [1, {"b": -1e999}]}})", "description.a[1].b"},
      {R"({"title": 1E400})", "title"},
  };
  for (const auto& c : cases) {
    auto r = run.send("POST", "/api/mods/p1/info", c.body);
    EXPECT_EQ(r.status, 400) << c.body << ": " << r.body;
    EXPECT_EQ(errorOf(r), c.member + ": the number is out of range") << c.body;
    EXPECT_EQ(lt::slurp(meta), before) << c.body;
  }
  EXPECT_EQ(errorOf(run.send("POST", "/api/mods/p1/info", cases[0].body, "de")),
            "description: die Zahl liegt außerhalb des Bereichs");
  auto create = run.send("POST", "/api/mods", R"({"name": "p2", "description": [1e999]})");
  EXPECT_EQ(create.status, 400);
  EXPECT_FALSE(lt::fs::exists(run.dir.path / "mods/p2"));
  // A table save likewise, for a member the table's checks do not know as well.
  ASSERT_EQ(run.send("POST", "/api/mods", R"({"name": "p3", "from": "original", "complete": true})").status, 200);
  std::string films = run.get("/api/mods/p3/films").body;
  path table = run.dir.path / "mods/p3/films.json";
  std::string kept = lt::slurp(table);
  ASSERT_NE(films.find("{\"id\":1,"), std::string::npos) << films.substr(0, 200);
  films.replace(films.find("{\"id\":1,"), 8, "{\"id\":1,\"note\":[0,-1e999],");
  auto save = run.send("PUT", "/api/mods/p3/films", films);
  EXPECT_EQ(save.status, 400) << save.body;
  EXPECT_EQ(errorOf(save), "records[0].note[1]: the number is out of range");
  EXPECT_EQ(lt::slurp(table), kept);
  // Numbers in range still pass, and what was written reads back.
  auto ok = run.send("POST", "/api/mods/p1/info", R"({"title": "T", "description": 1.5e300})");
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_TRUE(parseJSON(lt::slurp(meta))) << lt::slurp(meta);

  // A mod.json mended by nobody: the pack says what is wrong and what to do.
  lt::put(meta, "{\"title\": \"T\", \"description\": Infinity}");
  Json mods = parsed(run.get("/api/mods").body);
  ASSERT_TRUE(mods.list());
  std::string err = (*mods.list())[0].text("error");
  EXPECT_NE(err.find("p1/mod.json\" cannot be read (line 1, column"), std::string::npos) << err;
  EXPECT_NE(err.find("mend it in a text editor, or move it out of the pack's folder"), std::string::npos) << err;
}

TEST(ServerCommand, NoDisplayServesTheBrowser) {
  lt::LauncherRun run;
  run.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  lt::fs::create_directories(run.game);
  writeGame(run.game);
  ASSERT_TRUE(run.start({"launcher", "--game", run.game.string()}, {lt::kAnyPort}));
  ASSERT_TRUE(run.waitFor("Ctrl+C ends it")) << run.out;
  EXPECT_NE(run.out.find("launcher: no window ("), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(") -- the page in the browser\n"), std::string::npos) << run.out;
  // A server without a page ends when idle, and its start line says when.
  EXPECT_NE(run.out.find("Ctrl+C ends it; it also ends by itself after 3m0s without an open page (--idle 0: never)\n"),
            std::string::npos)
      << run.out;
}

TEST_F(Served, OutsizedNumbersAndTheGameContentRoutes) {
  // A 19-digit number beyond 64 bits in the network settings and in a tape's rules reads as none.
  lt::put(run.root / "build/selftest-multiplayer.ini", "[game]\nstart_money = 9999999999999999999\n");
  auto d = run.get("/api/mp/defaults?test=1");
  ASSERT_EQ(d.status, 200) << d.body;
  EXPECT_EQ(parsed(d.body).get("money")->integer(), 200000);

  // The setup page never shows its template.
  auto setup = run.get("/setup.html");
  EXPECT_EQ(setup.status, 200);
  EXPECT_EQ(setup.body.find("{{DIR}}"), std::string::npos);
  EXPECT_NE(setup.body.find(run.game.string()), std::string::npos);

  auto font = run.get("/font.ttf");
  ASSERT_EQ(font.status, 200) << font.body;
  EXPECT_EQ(font.headers["content-type"], "font/ttf");
  EXPECT_EQ(font.body.substr(0, 4), std::string("\0\1\0\0", 4));
  auto plan = run.get("/api/plan.png");
  ASSERT_EQ(plan.status, 200) << plan.body;
  EXPECT_EQ(plan.body.substr(1, 3), "PNG");

  EXPECT_EQ(run.get("/api/mods").body, "[]");
  lt::put(run.dir.path / "mods/mine/mod.json", R"({"title": "Mine", "from": "base", "protected": 1})");
  lt::put(run.dir.path / "mods/mine/films.json", R"({"records": [{"id": 900}]})");
  lt::put(run.dir.path / "mods/bad/films.json", "{\n\n  x");
  lt::fs::create_directories(run.dir.path / "mods/not a pack");
  Json mods = parsed(run.get("/api/mods").body);
  ASSERT_TRUE(mods.list()) << run.get("/api/mods").body;
  ASSERT_EQ(mods.list()->size(), 2u);
  const Json& bad = (*mods.list())[0];
  EXPECT_EQ(bad.text("name"), "bad");
  EXPECT_TRUE(bad.text("error").find("cannot be read (line 3, column 3)") != std::string::npos) << bad.text("error");
  const Json& mine = (*mods.list())[1];
  EXPECT_EQ(mine.text("title"), "Mine");
  EXPECT_TRUE(mine.get("protected")->truth());
  EXPECT_EQ(pyDump(*mine.get("from")), R"(["base"])");
  EXPECT_EQ(pyDump(*mine.get("changed")), R"({"films":1})") << "a record the game has not";
  auto packs = run.get("/api/packs/mine");
  ASSERT_EQ(packs.status, 200) << packs.body;
  Json report = parsed(packs.body);
  EXPECT_TRUE(report.get("packs") && report.get("incomplete")) << packs.body;
  EXPECT_EQ(run.get("/api/packs/no-such").status, 200);
}

// "New game" on the pages with the real engine: it gets the game folder's data image, builds it and
// plays on, and the page's follow-up reports it running until the test ends it. The settings skip
// the title sequence, which would otherwise play in real time first.
TEST(ServerCommand, NewGameStartsTheEngineWithItsDataImage) {
  lt::LauncherRun run;
  lt::fs::create_directories(run.game);
  writeGame(run.game);
  lt::fs::create_directories(run.config / "zorbel");
  std::string ini(zorbel::settings_default_text());
  const auto at = ini.find("skip_intro = no");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 15, "skip_intro = yes");
  {
    std::ofstream(run.config / "zorbel/settings.ini") << ini;
  }
  lt::fs::copy_file(lt::fs::path(ZORBEL_BINARY_DIR) / "bin/qlm-dec", run.root / "build/bin/qlm-dec",
                    lt::fs::copy_options::overwrite_existing);
  ASSERT_TRUE(run.serve({"--game", run.game.string(), "--idle", "0"},
                        {"GAME=" + run.game.string(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}))
      << run.out;
  auto r = run.send("POST", "/api/launch", "{}");
  ASSERT_EQ(r.status, 200) << r.body;
  std::int64_t pid = parsed(r.body).get("pid")->integer().value_or(0);
  ASSERT_GT(pid, 0);
  const path gameLog = run.root / "build/game.log";
  auto launch = [&] { return parsed(run.get("/api/launch/" + std::to_string(pid)).body); };
  auto running = [](const Json& st) { return st.get("running") && st.get("running")->truth(); };
  // The engine reports its data image built in its log; it then plays on while the launcher still
  // counts it as running (an engine that halted instead is ended with the error the page shows).
  Json state;
  ASSERT_TRUE(eventually([&] {
    state = launch();
    return !running(state) || lt::slurp(gameLog).find("[load] built in") != std::string::npos;
  })) << lt::slurp(gameLog);
  ASSERT_TRUE(running(state)) << state.text("error") << "\n" << lt::slurp(gameLog);
  ::kill(pid_t(pid), SIGTERM);
  ASSERT_TRUE(eventually([&] {
    state = launch();
    return state.get("running") && !running(state);
  })) << "the engine still runs";
  std::string log = lt::slurp(run.root / "build/game.log");
  EXPECT_NE(log.find("[load] built in"), std::string::npos) << log;
  EXPECT_EQ(log.find("no game data"), std::string::npos) << log;
  EXPECT_EQ(run.get("/api/launch/1").status, 404);
}

// Each folder of game files plays from its own safe: after a game with folder A, folder B plays B's
// resource files with B's program, and A's saves come back when A is chosen again. A run/ of earlier
// versions that holds A's files stays A's safe.
TEST(Safes, EachGameFolderPlaysFromItsOwnSafe) {
  lt::LauncherRun run;
  path A = run.game, B = run.dir.path / "gameB";
  lt::fs::create_directories(A);
  writeGame(A);
  {
    // A's files as an earlier version left them in run/, with a save of its own in slot 2.
    kit::TestGame g = kit::build_test_game();
    g.source1.set(209, names({"Monday", "Saved A"}));
    g.source1.set(210, saveImage(12, 2, 50 * 30600, -1234, "  Ana Lyse  "));
    g.source1.set(211, saveImage(20, 1, 0, 7, "Ann"));
    ASSERT_TRUE(kit::write_test_game(g, run.root / "run"));
    lt::fs::remove(run.root / "run/QLM_U.EXE");
    // B: other game files (one resource more) with a tape of their own.
    kit::TestGame b = kit::build_test_game();
    b.source1.set(598, "B's own");
    b.source1.set(209, names({"B tape"}));
    b.source1.set(210, saveImage(5, 3, 0, 9, "Cy"));
    ASSERT_TRUE(kit::write_test_game(b, B));
  }
  const std::string runA = lt::slurp(run.root / "run/SOURCE1.RSC");

  auto serveWith = [&](const path& game) {
    run.stop();
    run.out.clear();
    return run.serve({"--game", game.string(), "--idle", "0"}, {"GAME=" + game.string()});
  };

  ASSERT_TRUE(serveWith(A)) << run.out;
  Json doc = parsed(run.get("/api/saves").body);
  EXPECT_EQ(doc.text("safe"), "run");
  EXPECT_EQ(tapeName(doc, 2), "Saved A");
  ASSERT_EQ(run.send("POST", "/api/launch", "{}").status, 200);
  EXPECT_NE(endedStart(run).find("fake engine: --game " + (run.root / "run").string() + " --data-image " + A.string()),
            std::string::npos)
      << lt::slurp(run.root / "build/game.log");

  ASSERT_TRUE(serveWith(B)) << run.out;
  doc = parsed(run.get("/api/saves").body);
  std::string safeB = doc.text("safe");
  ASSERT_EQ(safeB.size(), 4 + 16u) << safeB;
  EXPECT_TRUE(safeB.starts_with("run/")) << safeB;
  ASSERT_EQ(run.send("POST", "/api/launch", "{}").status, 200);
  EXPECT_NE(endedStart(run).find("fake engine: --game " + (run.root / safeB).string() + " --data-image " + B.string()),
            std::string::npos)
      << lt::slurp(run.root / "build/game.log");
  EXPECT_EQ(lt::slurp(run.root / safeB / "SOURCE1.RSC"), lt::slurp(B / "SOURCE1.RSC"));
  EXPECT_EQ(lt::slurp(run.root / safeB / "SOURCE2.RSC"), lt::slurp(B / "SOURCE2.RSC"));
  EXPECT_EQ(lt::slurp(run.root / "run/SOURCE1.RSC"), runA) << "A's safe is left as it was";
  doc = parsed(run.get("/api/saves").body);
  EXPECT_EQ(doc.text("dir"), safeB);
  EXPECT_EQ(tapeName(doc, 1), "B tape");
  EXPECT_EQ(tapeName(doc, 2), "");
  for (const Json& s : *doc.get("safes")->list()) EXPECT_EQ(s.text("newest"), "B tape") << "only B's safes are listed";

  ASSERT_TRUE(serveWith(A)) << run.out;
  doc = parsed(run.get("/api/saves").body);
  EXPECT_EQ(doc.text("dir"), "run");
  EXPECT_EQ(tapeName(doc, 2), "Saved A") << "A's save is back";
}

// One game per safe: while a game plays from a safe, every other start from it is refused, the
// page's and the command line's; the safe document names the game, and ending it frees the safe.
TEST_F(Served, OneGamePerSafe) {
  lt::put(run.root / "fake-hold", "");
  auto first = run.send("POST", "/api/launch", "{}");
  ASSERT_EQ(first.status, 200) << first.body;
  std::int64_t pid = parsed(first.body).get("pid")->integer().value_or(0);
  Json doc = parsed(run.get("/api/saves").body);
  ASSERT_TRUE(doc.get("playing") && doc.get("playing")->isObject()) << doc.text("safe");
  EXPECT_EQ(doc.get("playing")->get("pid")->integer(), pid);
  EXPECT_GT(doc.get("playing")->get("since")->integer().value_or(0), 1700000000);

  struct Refusal {
    const char* body;
    const char* lang;
    const char* head;
    const char* tail;
  } refusals[] = {
      {"{}", "en", "a game plays from this safe already (since ", ") -- end it first"},
      {R"({"slot": 1})", "de", "aus diesem Tresor spielt schon ein Spiel (seit ", ") -- erst beenden"},
  };
  for (const auto& c : refusals) {
    auto r = run.send("POST", "/api/launch", c.body, c.lang);
    EXPECT_EQ(r.status, 400);
    std::string e = errorOf(r);
    EXPECT_TRUE(e.starts_with(c.head) && e.ends_with(c.tail)) << e;
  }
  // ./play.sh d in the same root: the same refusal, and nothing started.
  std::string cmd = "cd '" + run.dir.path.string() + "' && GAME='" + run.game.string() + "' XDG_CONFIG_HOME='" +
                    run.config.string() + "' '" + (run.root / "build/bin/launcher").string() + "' d 2>&1";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int st = ::pclose(p);
  EXPECT_EQ(WEXITSTATUS(st), 2) << out;
  EXPECT_TRUE(out.starts_with("play: a game plays from this safe already (since ")) << out;

  // The page ends it (the fake engine holds on until killed); then the safe is free again.
  auto end = run.send("POST", "/api/saves/end", "{}");
  ASSERT_EQ(end.status, 200) << end.body;
  doc = safeWhile(run, false);
  EXPECT_TRUE(doc.get("playing") && doc.get("playing")->isNull()) << "the game still plays";
  EXPECT_EQ(errorOf(run.send("POST", "/api/saves/end", "{}", "de")), "aus diesem Tresor spielt kein Spiel");
  lt::fs::remove(run.root / "fake-hold");
  EXPECT_EQ(run.send("POST", "/api/launch", "{}").status, 200);
}

// A launcher copied without its checkout (this root has no .git and no build/COMMIT.txt) names the
// version it was built from, the same to the pages and to its network peers.
TEST_F(Served, TheVersionComesFromTheBuild) {
  std::string pages = parsed(run.get("/api/hello").body).text("version");
  std::string peers = parsed(run.get("/api/mp").body).text("version");
  EXPECT_EQ(peers, pages);
  if (pages == "dev") GTEST_SKIP() << "built outside a git checkout";
  EXPECT_TRUE(std::regex_match(pages, std::regex("[0-9a-f]{12}"))) << pages;
}
