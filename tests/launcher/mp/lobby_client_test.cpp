// The lobby client on loopback: dial targets, hosting a `serve --lobby` child and joining it, the
// start in self-test mode, leaving, the log's length and the relay's room list.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/files.h"
#include "core/messages.h"
#include "fake_engine.h"
#include "json_eq.h"
#include "kit.h"
#include "../launcher_run.h"
#include "mp/client.h"
#include "mp/mpsaves.h"

using namespace mptest;

namespace {

// Each row pairs a typed address with what dialTarget must make of it: the host to dial, the port,
// and the text shown to the player. The shown text carries a port in each row, even when none was
// typed.
TEST(LobbyClientDial, Targets) {
  struct C {
    std::string address, host, shown;
    int port;
  };
  // Without a port, 7640 is filled in. Brackets are stripped from an IPv6 host but stay in the
  // shown text. In an unbracketed one the last colon still splits off the port, so "fe80::1:7002"
  // dials fe80::1 on 7002. A port that is not a number becomes -1 rather than the default.
  for (auto& c : std::vector<C>{{"10.0.0.5", "10.0.0.5", "10.0.0.5:7640", 7640},
                                {"10.0.0.5:7000", "10.0.0.5", "10.0.0.5:7000", 7000},
                                {"[::1]:7001", "::1", "[::1]:7001", 7001},
                                {"fe80::1:7002", "fe80::1", "fe80::1:7002", 7002},
                                {"host:x", "host", "host:-1", -1}}) {
    auto t = mp::dialTarget(c.address);
    EXPECT_EQ(t.host, c.host) << c.address;
    EXPECT_EQ(t.port, c.port) << c.address;
    EXPECT_EQ(t.shown, c.shown) << c.address;
  }
  // rfind with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(mp::platformText().rfind("Linux ", 0), 0u);
}

// The port of the address a host holds ("127.0.0.1:PORT"), or 0.
int portOf(const Json& address) {
  std::string a = address.str() ? std::string(*address.str()) : std::string();
  auto c = a.rfind(':');
  return c == std::string::npos ? 0 : std::atoi(a.c_str() + c + 1);
}

// A launcher root of its own (the hosted server's log lands there) and the test game.
struct ClientEnv {
  kit::TempDir dir{"zorbel-lobby-client"};
  // Member initializers run before the constructor body, so these hold the values from before it
  // changes them. The destructor needs them because both settings outlive the object.
  std::string oldRoot = launcherRoot(), oldProg = programDir();
  std::string game = (dir.path / "game").string();
  ClientEnv() {
    ::setenv("ZORBEL_LAN", "127.0.0.1", 1);
    setLauncherRoot((dir.path / "root").string());
    setProgramDir(std::string(ZORBEL_BINARY_DIR) + "/bin");
    kit::make_test_game(dir.path / "game");
  }
  ~ClientEnv() {
    // This body runs before dir is destroyed, so the launcher root no longer points into the
    // temporary folder by then.
    setLauncherRoot(oldRoot);
    setProgramDir(oldProg);
    ::unsetenv("ZORBEL_LAN");
  }
  // The clients share one game folder but get a saves folder per label, so two of them in one
  // process do not write into each other's saves. With dry set, a start fills in "go" without
  // launching a game, which is why its pid is null later.
  std::shared_ptr<mp::Client> client(const std::string& label) {
    auto c = std::make_shared<mp::Client>();
    c->originalDir = game;
    c->label = label;
    c->dry = true;
    c->savesDir = (dir.path / ("saves-" + label)).string();
    c->reset();
    return c;
  }
};

// Follows the keys down a fresh snapshot and gives a null Json when one is missing. Inside waitFor
// it therefore sees new state on each poll, but two calls may read two different moments.
Json field(mp::Client& c, std::initializer_list<const char*> path) {
  Json v = c.snapshot();
  for (auto* k : path) {
    const Json* n = v.get(k);
    // n points into v. The conditional yields a temporary copy before the assignment, so v can be
    // overwritten by a part of itself.
    v = n ? *n : Json();
  }
  return v;
}

TEST(LobbyClientLan, HostJoinStartDryAndLeave) {
  ClientEnv env;
  auto host = env.client("me"), guest = env.client("bot");
  // Port 0: the hub takes a free port and tells it; the host's address carries it.
  auto st = host->host("Hanna", 0, "127.0.0.1", "", "fast");
  ASSERT_TRUE(st) << st.error().what();
  EXPECT_EQ(*field(*host, {"role"}).str(), "host");
  int port = portOf(field(*host, {"address"}));
  ASSERT_GT(port, 0);
  EXPECT_EQ(*field(*host, {"address"}).str(), "127.0.0.1:" + std::to_string(port));
  // The page builds its invitation and placeholder from the lobby port it is handed.
  EXPECT_EQ(field(*host, {"lobbyPort"}).integer(), std::optional<std::int64_t>(zorbel::kLobbyPort));
  // A log that cannot be read becomes empty text, so the next check fails with a message instead
  // of value() failing here.
  std::string log = readFile(rootPath("build/mp/server.log")).value_or("");
  EXPECT_NE(log.find("lobby on 127.0.0.1:" + std::to_string(port)), std::string::npos) << log;

  // The spaces around the address are deliberate: join must accept an address pasted with blanks.
  ASSERT_TRUE(guest->join(" 127.0.0.1:" + std::to_string(port) + " ", "Gus"));
  EXPECT_EQ(*field(*guest, {"role"}).str(), "guest");
  // The host learns of the guest through the hub, some time after join has returned, so its player
  // list is polled.
  ASSERT_TRUE(waitFor([&] {
    auto p = field(*host, {"state", "players"});
    return p.isList() && p.list()->size() == 2;
  }));
  EXPECT_EQ(guest->kick(Json(1)).error().what(), "only the host sends a player out");
  EXPECT_EQ(guest->start().error().what(), "only the host starts the game");
  ASSERT_TRUE(guest->me(parseJSON(R"({"ready":true,"name":null})").value()));
  // The host may start only once its problem list is empty. The isList check comes first so that a
  // state that has not arrived yet does not pass for "no problems".
  ASSERT_TRUE(waitFor([&] { return field(*host, {"state", "problems"}).isList() && field(*host, {"state", "problems"}).list()->empty(); }));
  ASSERT_TRUE(host->start());
  ASSERT_TRUE(waitFor([&] { return field(*guest, {"go"}).isObject() && field(*host, {"go"}).isObject(); }));
  Json go = field(*guest, {"go"});
  EXPECT_TRUE(go.get("pid")->isNull());
  EXPECT_EQ(go.get("seat")->integer(), 1);
  EXPECT_EQ(go.text("humans"), "1,2");
  std::string args = pyDump(*go.get("args"));
  EXPECT_NE(args.find("\"--mp\",\"127.0.0.1:" + std::to_string(port) + "\""), std::string::npos) << args;
  // The seat key is masked as "*" in what a snapshot shows; the same is checked below for the
  // one-line "cmd".
  EXPECT_NE(args.find("\"--mp-key\",\"*\""), std::string::npos) << args;
  EXPECT_NE(args.find("\"--mp-save\""), std::string::npos) << args;
  Json snap = guest->snapshot();
  // Pins the number of keys in a snapshot: adding or removing one means changing this number.
  EXPECT_EQ(snap.obj()->size(), 19u);
  EXPECT_EQ(pyDump(*snap.get("addresses")), R"(["127.0.0.1"])");
  EXPECT_EQ(snap.get("cmd")->str()->find("--mp-key *") != std::string::npos, true);
  std::string logText = pyDump(*snap.get("log"));
  EXPECT_NE(logText.find("the game would start (seat 1)"), std::string::npos) << logText;

  // Leaving in self-test mode (no game started) stops the hosted server within its grace.
  guest->leave();
  host->leave();
  EXPECT_FALSE(field(*host, {"connected"}).boolean().value_or(true));
  // A successful dial means the server still listens; its descriptor is closed so that polling
  // does not pile up connections. Only a refused dial ends the wait.
  EXPECT_TRUE(waitFor([&] {
    int fd = mptest::dialLoopback(port);
    if (fd >= 0) ::close(fd);
    return fd < 0;
  }, 5));
}

TEST(LobbyClientLan, NoServerNoGameAndTheLogsLength) {
  ClientEnv env;
  auto c = env.client("me");
  lt::ClosedPort nobody;
  int port = nobody.port;
  ASSERT_GT(port, 0);
  auto st = c->join("127.0.0.1:" + std::to_string(port), "Gus");
  ASSERT_FALSE(st);
  // A keyed message in the page's language; the system's words stay in the launcher's log.
  EXPECT_EQ(st.error().what(), "no game at 127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(failureText(st.error(), "de"), "kein Spiel unter 127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(c->send(Json(JsonObject{})).error().what(), "not in a game");
  for (int i = 0; i < 51; ++i) c->note("line " + std::to_string(i));
  Json log = field(*c, {"log"});
  ASSERT_EQ(log.list()->size(), 50u);
  EXPECT_EQ(*log.list()->front().str(), "line 1");
  auto noFiles = env.client("x");
  // The folder does not exist, while the lobby below is a running one, so the join must fail over
  // the game files and not over the connection.
  noFiles->originalDir = (env.dir.path / "nothing").string();
  ServeProc srv({"--lobby", "--host", "127.0.0.1", "--port", "0"});
  int p = srv.port();
  ASSERT_GT(p, 0);
  auto h = noFiles->join("127.0.0.1:" + std::to_string(p), "Gus");
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().what(), "no SOURCE1.RSC and SOURCE2.RSC in " + noFiles->originalDir);
  noFiles->leave();
}

// Two clients in a LAN lobby hosted by the first.
struct Lobby2 {
  // Held by reference: the ClientEnv must be declared before the Lobby2, so that it is destroyed
  // after it.
  ClientEnv& env;
  std::shared_ptr<mp::Client> host, guest;
  int port = 0;
  explicit Lobby2(ClientEnv& e) : env(e), host(e.client("me")), guest(e.client("bot")) {}
  // Opens the lobby on a free port and returns true only once the host's own snapshot lists both
  // players; tests can then rely on the two being connected.
  bool open() {
    if (!host->host("Hanna", 0, "127.0.0.1", "", "fast")) return false;
    port = portOf(field(*host, {"address"}));
    return bool(guest->join("127.0.0.1:" + std::to_string(port), "Gus")) && waitFor([&] {
      auto p = field(*host, {"state", "players"});
      return p.isList() && p.list()->size() == 2;
    });
  }
  // Runs also when an ASSERT returns early from a test or open() failed halfway, so leave() must
  // cope with a client that never connected. The guest goes first, while the host's server is
  // still up.
  ~Lobby2() {
    guest->leave();
    host->leave();
  }
};

// A minimal selection: one entry "1" per pack table, named after its table, with "studios" left
// out.
Json tables() {
  JsonObject d;
  for (auto& t : packTableNames())
    if (t != "studios") d[t] = JsonObject{{"1", JsonObject{{"name", t}}}};
  return d;
}

TEST(LobbyClientPacks, GuestBuildsTheHostsPacksOrSeesADifference) {
  ClientEnv env;
  Lobby2 l(env);
  // Each client builds a selection into its own folder; the "bot" builds other files.
  for (auto* c : {l.host.get(), l.guest.get()}) {
    std::string label = c->label;
    // label is captured by value because it ends with this loop round, while env outlives the
    // clients that hold the hook. The folder name includes the label, so the two builds do not
    // overwrite each other.
    c->hooks.build = [&env, label](const mp::Docs&, const std::string& id) -> Result<std::string> {
      auto dir = env.dir.path / ("built-" + label + "-" + id);
      kit::TestGame g = kit::build_test_game();
      // One changed entry in the second source file is enough to make the guest's build differ
      // from the host's.
      if (label == "bot") g.source2.set(300, "other");
      if (!kit::write_test_game(g, dir)) return fail("no build");
      return dir.string();
    };
  }
  ASSERT_TRUE(l.open());
  JsonObject docs = *tables().obj();
  auto st = l.host->setGame(JsonObject{{"difficulty", 3}}, docs, mp::PackMode::packs, {"Pack A"}, Json());
  ASSERT_TRUE(st) << st.error().what();
  // Checked without waiting: the host's build is done when setGame returns. The guest hears of the
  // packs through the lobby, so its status is polled.
  EXPECT_EQ(field(*l.host, {"mods", "status"}), Json("ok"));
  ASSERT_TRUE(waitFor([&] { return field(*l.guest, {"mods", "status"}) == Json("differ"); }))
      << pyDump(l.guest->snapshot());
  EXPECT_EQ(field(*l.guest, {"mods", "msg"}), Json("built, but other files than the host's: other original files?"));
  EXPECT_EQ(field(*l.guest, {"mods", "dir"}), Json());  // never shown
  auto hostState = field(*l.host, {"state", "settings"});
  EXPECT_EQ(hostState.get("difficulty")->integer(), 3);
  EXPECT_EQ(pyDump(*hostState.get("packs")), R"(["Pack A"])");
  // The guest reports no packs: the lobby names it.
  ASSERT_TRUE(waitFor([&] { return pyDump(field(*l.host, {"state", "problems"})).find("\"mods\"") != std::string::npos; }));

  // The host drops its packs: the guest clears its own.
  ASSERT_TRUE(l.host->setGame(JsonObject{}, {}, mp::PackMode::original, {}, Json()));
  ASSERT_TRUE(waitFor([&] { return field(*l.guest, {"mods", "status"}) == Json("none"); }));
}

TEST(LobbyClientSaves, GuestFetchesTheChosenNightAndKeepsItsOwnAsBackup) {
  ClientEnv env;
  Lobby2 l(env);
  ASSERT_TRUE(l.open());
  std::string hostSaves = env.dir.path.string() + "/saves-me", guestSaves = env.dir.path.string() + "/saves-bot";
  // Both sides get a file of the same game and day, hence the same name, but the guest's has an
  // extra "humans" entry. The bytes differ, which makes the fetch replace a file worth backing up.
  ASSERT_TRUE(mp::testSave(hostSaves, hostSaves, env.game, parseJSON(R"({"game":"g1","day":2})").value()));
  ASSERT_TRUE(mp::testSave(guestSaves, guestSaves, env.game,
                           parseJSON(R"({"game":"g1","day":2,"humans":[{"station":3,"name":"X"}]})").value()));
  // Read now, because the fetch overwrites this file; the backup is later compared with these
  // bytes, and its name contains their hash.
  std::string mine = readFile(guestSaves + "/g1/tag-002.qlmmp").value();

  EXPECT_EQ(l.guest->chooseSave(Json("g1"), Json("tag-002.qlmmp")).error().what(), "only the host sets the game");
  // Only day 2 was written, so tag-009 names a file that is not there.
  EXPECT_EQ(l.host->chooseSave(Json("g1"), Json("tag-009.qlmmp")).error().what(), "this savegame cannot be read");
  auto st = l.host->chooseSave(Json("g1"), Json("tag-002.qlmmp"));
  ASSERT_TRUE(st) << st.error().what();
  std::string hostBytes = readFile(hostSaves + "/g1/tag-002.qlmmp").value();
  EXPECT_EQ(field(*l.host, {"save", "status"}), Json("ok"));
  ASSERT_TRUE(waitFor([&] { return field(*l.guest, {"save", "status"}) == Json("ok"); }));
  EXPECT_EQ(readFile(guestSaves + "/g1/tag-002.qlmmp").value(), hostBytes);
  EXPECT_EQ(readFile(guestSaves + "/g1/tag-002.qlmmp." + mp::saveHash(mine) + ".bak").value(), mine);
  EXPECT_EQ(field(*l.host, {"state", "settings", "credit"}), Json(300000));  // a saved game's default

  ASSERT_TRUE(l.guest->me(parseJSON(R"({"ready":true})").value()));
  ASSERT_TRUE(waitFor([&] {
    auto p = field(*l.host, {"state", "problems"});
    return p.isList() && p.list()->empty();
  })) << pyDump(field(*l.host, {"state", "problems"}));
  ASSERT_TRUE(l.host->start());
  ASSERT_TRUE(waitFor([&] { return field(*l.guest, {"go"}).isObject() && field(*l.host, {"go"}).isObject(); }));
  for (auto* c : {l.host.get(), l.guest.get()}) {
    std::string args = pyDump(field(*c, {"go", "args"}));
    // Both load the same night, but each from its own saves folder: the guest uses its fetched
    // copy, not the host's path.
    EXPECT_NE(args.find("\"--mp-load\",\"" + (c == l.host.get() ? hostSaves : guestSaves) + "/g1/tag-002.qlmmp\""),
              std::string::npos)
        << args;
  }
}

TEST(LobbyClientRelay, RoomsHostAndJoinByCode) {
  ClientEnv env;
  ServeProc srv({"--public", "--host", "127.0.0.1", "--port", "0"});
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  // The two trailing slashes are deliberate: the address the host reports below must have lost
  // them.
  std::string relay = "ws://127.0.0.1:" + std::to_string(port) + "//";
  auto host = env.client("me"), guest = env.client("bot");
  auto st = host->hostInternet("Ann", relay, true);
  ASSERT_TRUE(st) << st.error().what();
  std::string room = *field(*host, {"room"}).str();
  EXPECT_EQ(*field(*host, {"internet"}).str(), "ws://127.0.0.1:" + std::to_string(port));
  auto rooms = mp::relayRooms(relay);
  ASSERT_TRUE(rooms) << rooms.error().what();
  ASSERT_EQ(rooms->size(), 1u);
  EXPECT_EQ(rooms->at(0).text("room"), room);
  std::string typed = "  " + room + " ";
  // Upper case and added blanks imitate a code typed by hand; it must still find the room. The
  // cast is needed because toupper is undefined for negative char values.
  for (auto& ch : typed) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  ASSERT_TRUE(guest->joinInternet(typed, "Bob", relay));
  EXPECT_EQ(*field(*guest, {"room"}).str(), room);
  ASSERT_TRUE(waitFor([&] {
    auto p = field(*guest, {"state", "players"});
    return p.isList() && p.list()->size() == 2;
  }));
  guest->leave();
  host->leave();
  // The relay started above is still running, so the failure has to come from another address.
  auto bad = mp::relayRooms("ws://127.0.0.1:1");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().what(), "the server ws://127.0.0.1:1 does not answer");
  EXPECT_EQ(failureText(bad.error(), "de"), "der Server ws://127.0.0.1:1 antwortet nicht");
}

}  // namespace
