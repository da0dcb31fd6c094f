// The server's pieces in-process: the setup page's routes and the window's page handler, texts put
// into page scripts, the browser command, end reasons and the small parsers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/browser.h"
#include "core/files.h"
#include "core/listener.h"
#include "core/play.h"
#include "core/saves.h"
#include "core/server.h"
#include "core/window.h"
#include "kit.h"

namespace {

// A window shell that answers its folder dialog with a fixed folder.
struct FakeShell : Shell {
  std::optional<std::string> folder;
  int dialogs = 0;
  void quit() override {}
  void hide() override {}
  void show() override {}
  void unminimise() override {}
  void runScript(const std::string&) override {}
  void setSize(int, int) override {}
  void setPosition(int, int) override {}
  bool minimised() override { return false; }
  bool maximised() override { return false; }
  bool fullscreen() override { return false; }
  std::pair<int, int> size() override { return {0, 0}; }
  std::pair<int, int> position() override { return {0, 0}; }
  Result<std::vector<ScreenInfo>> screens() override { return std::vector<ScreenInfo>{}; }
  Result<std::optional<std::string>> folderDialog(const std::string&, const std::string&) override {
    dialogs++;
    return folder;
  }
  Result<std::string> questionDialog(const std::string&, const std::string&, const std::vector<std::string>&,
                                     const std::string&, const std::string&) override {
    return std::string("Close");
  }
};

HttpRequest request(std::string method, std::string target, bool lang = true) {
  HttpRequest r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.headers.push_back({"Host", "launcher"});
  if (lang) r.headers.push_back({"X-UI-Lang", "en"});
  return r;
}

Json body(const HttpResponse& r) {
  auto v = parseJSON(r.body);
  return v ? *v : Json();
}

}  // namespace

// One GameSetup goes through its stages in a fixed order, and the steps build on each other: after
// the damaged folder, the checks expect the game chosen before it to be still in use.
TEST(WindowPage, SetupUntilTheGameIsChosen) {
  kit::TempDir dir("zorbel-setup");
  auto game = dir.path / "games" / "zorbel";
  ASSERT_TRUE(kit::make_test_game(game));
  setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);  // before any thread of the test runs

  Server s;
  s.native = true;
  s.windowHosts = {"launcher"};
  auto setup = std::make_shared<GameSetup>();
  setup->s = &s;
  setup->dir = "/nowhere/<here>";
  // One handler serves both states: until setup has a game it answers with the setup page alone,
  // afterwards with the launcher's pages and "#editor" written into the index.
  auto page = windowPage(s, "#editor", setup);

  auto first = page(request("GET", "/"));
  EXPECT_EQ(first.status, 200);
  EXPECT_NE(first.body.find("<code id=\"dir\">/nowhere/&lt;here&gt;</code>"), std::string::npos);
  EXPECT_EQ(*first.header("Cache-Control"), "no-store");
  EXPECT_EQ(page(request("GET", "/api/hello")).status, 404) << "no routes before the game files are known";
  EXPECT_EQ(body(page(request("GET", "/setup/state"))).get("ready")->boolean(), false);

  // No window yet: choosing opens no dialog.
  FakeShell shell;
  EXPECT_EQ(body(page(request("POST", "/setup/choose"))).get("busy")->boolean(), false);
  setup->ctx = &shell;

  // A folder inside the game folder: its parent holds the files and is taken.
  shell.folder = (game / "sub").string();
  // sub stays empty, so the files can only be found one level up; the state then names the parent
  // and not the folder the dialog gave.
  std::filesystem::create_directories(game / "sub");
  setup->choose("en");
  Json st = body(setup->state());
  EXPECT_EQ(st.text("error"), "");
  EXPECT_EQ(st.text("chosen"), game.string());
  EXPECT_EQ(st.get("ready")->boolean(), true);
  EXPECT_EQ(loadState().game, game.string());
  EXPECT_EQ(gameDir(), game.string());

  // Ready: the launcher's own pages, the start hash put into the page.
  auto index = page(request("GET", "/"));
  ASSERT_EQ(index.status, 200);
  // The script stands right behind the opening head tag, so it runs before later scripts of the
  // page read the hash. A hash already in the address wins, and replaceState adds no history
  // entry.
  EXPECT_NE(index.body.find("<head><script>if (!location.hash) history.replaceState(null, '', \"#editor\");</script>"),
            std::string::npos)
      << index.body.substr(0, 200);
  // The length has to count the inserted script; with the length of the stored page the end would
  // be cut off.
  EXPECT_EQ(*index.header("Content-Length"), std::to_string(index.body.size()));
  EXPECT_EQ(page(request("GET", "/api/hello")).status, 200);
  EXPECT_EQ(page(request("GET", "/setup/state")).status, 200);

  // A folder whose files are damaged: the engine's check says what is wrong, naming the file.
  auto cut = dir.path / "cut";
  ASSERT_TRUE(kit::make_test_game(cut));
  std::filesystem::resize_file(cut / "SOURCE1.RSC", 1000);
  shell.folder = cut.string();
  setup->choose("en");
  st = body(setup->state());
  EXPECT_EQ(st.text("error"), "other");
  EXPECT_EQ(st.text("detail"), "SOURCE1.RSC is incomplete: 1000 bytes, shorter than its directory of 3600 bytes");
  EXPECT_EQ(gameDir(), game.string()) << "the damaged folder is not taken";

  // A folder without the files.
  shell.folder = dir.path.string();
  setup->choose("de");
  st = body(setup->state());
  EXPECT_EQ(st.text("error"), "nofiles");
  EXPECT_EQ(st.text("detail"), dir.path.string());
  // The game in use belongs to the process, not to this Server. Without the reset, later tests in
  // the same process would find gameDir() naming a deleted folder.
  setGameInUse("");
  unsetenv("XDG_CONFIG_HOME");
}

TEST(WindowPage, TextsInScriptsAndPages) {
  // A hash or address put into page script cannot end the script element.
  EXPECT_EQ(jsString("#a\"</script><script>x"), "\"#a\\\"\\u003c/script\\u003e\\u003cscript\\u003ex\"");
  EXPECT_EQ(jsString("a\\b\n\x01"), "\"a\\\\b\\n\\u0001\"");
  EXPECT_EQ(htmlEscape("a&b'c\"<d>"), "a&amp;b&#39;c&#34;&lt;d&gt;");
  EXPECT_EQ(secondStartHash({"editor"}), "#editor");
  EXPECT_EQ(secondStartHash({"launcher", "--page", "a", "--page", "settings"}), "#settings");
  EXPECT_EQ(secondStartHash({}), "");
  WindowPlace kept;
  kept.x = 10;
  kept.y = 20;
  kept.width = 500;
  kept.height = 400;
  // The kept size is raised to a minimum while the position stays: 500 x 400 becomes 960 x 600,
  // still at x = 10.
  auto p = startPlace(kept);
  EXPECT_EQ(p.width, 960);
  EXPECT_EQ(p.height, 600);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(startPlace(std::nullopt).width, 1280);
}

TEST(ServerPieces, SmallParsers) {
  EXPECT_EQ(hostName("[::1]:8641"), "::1");
  EXPECT_EQ(hostName("LOCALHOST"), "localhost");
  EXPECT_EQ(hostName("127.0.0.1:80"), "127.0.0.1");
  EXPECT_EQ(durationText(180), "3m0s");
  EXPECT_EQ(durationText(3600), "1h0m0s");
  EXPECT_EQ(durationText(45), "45s");
  EXPECT_EQ(contentType("fonts/a.WOFF2"), "font/woff2");
  EXPECT_EQ(contentType("x.bin"), "application/octet-stream");
  EXPECT_EQ(contentType("dir.d/file"), "application/octet-stream");
  // The clock starts at 17:00 and advances one second per 50 counts: 50 * 3600 * 7 is seven hours,
  // which wraps to 00:00, and 50 * 30600 is eight and a half, giving 01:30.
  EXPECT_EQ(clockText(0), "17:00");
  EXPECT_EQ(clockText(50 * 3600 * 7), "00:00");
  EXPECT_EQ(clockText(50 * 30600), "01:30");

  // Builds the start of a save by hand: four letters, then 16-bit words with the low byte first.
  // These are 8, seven numbers and the length of the rules text, which follows directly.
  auto rules = tapeRules(*saveRules([] {
    std::string t = "fixes=classic speed4=1 aiimp=5 credit=0 terror=-3 rudar=5,0,200000000 offers=12 lots=25 sertop=1 scripts=0";
    std::string tr = "QLMX";
    auto put = [&](unsigned v) { tr += char(v & 255), tr += char(v >> 8); };
    put(8);
    for (unsigned c : {200u, 50u, 50u, 0u, 10u, 10u, 10u}) put(c);
    put(unsigned(t.size()));
    return tr + t;
  }()));
  // Values out of range fall back instead of failing: terror=-3 gives 50000, lots=25 gives 10, and
  // the 200000000 in rudar gives 0, as does its missing fourth number. credit=0 is no such case;
  // it has a meaning of its own, original.
  std::map<std::string, std::string> want = {
      {"classic", "yes"},          {"fourth_speed", "yes"},        {"ai_improve", "off"},
      {"credit_line", "original"}, {"terror_damage", "50000"},     {"rudar_news", "5"},
      {"rudar_culture", "0"},      {"rudar_shows", "0"},           {"rudar_series", "0"},
      {"ad_offers", "12"},         {"film_offers", "10"},          {"auction_lots", "10"},
      {"series_topicality", "yes"}, {"original_screenplays", "no"}};
  EXPECT_EQ(rules, want);
  // The length 6 is needed because the literal holds a zero byte; without it the string would end
  // after the fifth. The 14 zero bytes make seven words, so no text length follows.
  EXPECT_FALSE(saveRules(std::string("QLMX\x07\x00", 6) + std::string(14, '\0')));

  auto changes = orderedValues(R"({"x": [1, 2], "values": {"sound": {"sound": "off"}, "display": {"scale": 08, "a": null}}})");
  ASSERT_FALSE(changes) << "08 is no JSON number";
  changes = orderedValues(R"({"values": {"display": {"scale": 4, "x": null, "y": true}}, "values2": 1})");
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 3u);
  EXPECT_EQ((*changes)[0].text, "4");
  EXPECT_EQ((*changes)[1].text, "None");
  EXPECT_EQ((*changes)[2].text, "True");
  EXPECT_TRUE(orderedValues("  \n")->empty());
  EXPECT_EQ(orderedValues(R"({"values": 3})").error().what(), "expected {");
}

TEST(ServerPieces, EndReasonsAndBrowser) {
  EXPECT_EQ(endReason("x\n[end] first\n[end]   the host left  \nmore\n", 0, true, "exit status 0"), "the host left");
  EXPECT_EQ(endReason("no end line\n", 9, true, "signal: Killed"), "signal: Killed");
  EXPECT_EQ(endReason("", 0, true, "exit status 0"), "");
  // The second argument is a raw wait status with the exit code in the high byte, so code 3 is 3
  // << 8 = 768, while the plain 9 above stands for signal 9.
  EXPECT_EQ(endReason("", 3 << 8, true, "exit status 3"), "exit status 3");

  // BROWSER is a list separated by colons; the first entry is used here and split at blanks. It
  // has no %s, so the address goes on the end.
  setenv("BROWSER", "firefox --new-tab:chromium", 1);
  EXPECT_EQ(browserCommand("http://127.0.0.1:1/"), (std::vector<std::string>{"firefox", "--new-tab", "http://127.0.0.1:1/"}));
  // The quotes stay as plain characters of the word; each %s is replaced where it stands and
  // nothing is appended.
  setenv("BROWSER", "open -a '%s' %s", 1);
  EXPECT_EQ(browserCommand("U"), (std::vector<std::string>{"open", "-a", "'U'", "U"}));
  unsetenv("BROWSER");
  EXPECT_EQ(browserCommand("U"), (std::vector<std::string>{"xdg-open", "U"}));
}

TEST(ServerPieces, NumbersBeyond64BitsAreNoNumbers) {
  // 19 digits above the 64-bit range read as no number (the fallback), never as an exception.
  for (const char* big : {"9999999999999999999", "+9300000000000000000", "-9300000000000000000"}) {
    std::map<std::string, std::string> rules = {{"credit", big}, {"terror", big}, {"lots", big}, {"rudar", big}};
    auto r = tapeRules(rules);
    EXPECT_EQ(r["credit_line"], "300000") << big;
    EXPECT_EQ(r["terror_damage"], "50000") << big;
    EXPECT_EQ(r["auction_lots"], "10") << big;
    EXPECT_EQ(r["rudar_news"], "0") << big;
    JsonObject game;
    game["start_money"] = Json(std::string(big));
    // This is the largest 64-bit number without its last digit. It is read normally beside the
    // start_money that falls back, so one bad field does not spoil the other.
    game["terror_damage"] = Json(std::string("922337203685477580"));
    JsonObject values;
    values["game"] = Json(std::move(game));
    Json d = mpDefaults(Json(std::move(values)));
    EXPECT_EQ(d.get("money")->integer(), 200000) << big;
    EXPECT_EQ(d.get("terror")->integer(), 922337203685477580) << "a number in range still reads";
  }
}

TEST(ServerPieces, EngineMessages) {
  // A HALT line wins even with unindented lines before and after it, and loses its stars. Without
  // one, an unindented line is taken as it stands; indented and blank lines are passed over, so
  // the last two logs give the exit text.
  struct Case {
    const char* log;
    const char* want;
  } cases[] = {
      {"[load] built in\n\n*** HALT: code at 0204:0005 is not in this build\n[halt] T=1 AX=0000\n  CS=01B0 IP=0000\n",
       "HALT: code at 0204:0005 is not in this build"},
      {"[load] no game data: put QLM_U.EXE into the game folder\n", "[load] no game data: put QLM_U.EXE into the game folder"},
      {"  indented only\n\n", "exit status 1"},
      {"", "exit status 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(engineMessage(c.log, "exit status 1"), c.want) << c.log;
}

// The listener keeps answering and counting when a handler throws: 500 and the connection's count
// back to 0.
TEST(ServerPieces, HandlerThatThrowsAnswers500) {
  Listener l;
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  l.acceptor.open(tcp::v4());
  l.acceptor.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  l.acceptor.listen();
  int port = l.acceptor.local_endpoint().port();
  l.answer = [](const HttpRequest& r) -> HttpResponse {
    if (r.path() == "/boom") throw std::out_of_range("stoll");
    HttpResponse ok;
    ok.body = "fine";
    return ok;
  };
  // Spawned before the thread starts: io.run() returns as soon as it has no work, and the waiting
  // accept keeps it running.
  asio::co_spawn(l.io, acceptLoop(l), asio::detached);
  std::thread io([&] { l.io.run(); });

  // Reads until the server closes, which Connection: close asks for; on a connection kept open the
  // read would wait for more.
  auto ask = [&](const std::string& path) {
    tcp::iostream s("127.0.0.1", std::to_string(port));
    s << "GET " << path << " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-UI-Lang: en\r\nConnection: close\r\n\r\n" << std::flush;
    std::string all((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
    return all;
  };
  std::string boom = ask("/boom");
  EXPECT_TRUE(boom.starts_with("HTTP/1.1 500")) << boom;
  EXPECT_NE(boom.find("the launcher failed on this request: stoll"), std::string::npos) << boom;
  EXPECT_NE(ask("/fine").find("fine"), std::string::npos);
  // The count may drop shortly after the client has seen the end of the answer, so it gets up to
  // ten seconds to reach 0.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (l.live > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(l.live.load(), 0);

  // The acceptor is in use on the io thread and may not be touched from two threads at once, so it
  // is closed there. Stopping the context lets run() return, and both joins come before l is
  // destroyed.
  asio::post(l.io, [&] {
    l.acceptor.close();
    l.io.stop();
  });
  io.join();
  l.work.join();
}
