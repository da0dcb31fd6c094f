// The lobby server's logic through recording queues and a hand-set clock: the value rules, joining,
// "me", settings, packs and savegames, the problems, the start, kicks and leaving, the throttle.
#include <gtest/gtest.h>

#include "mp_harness.h"
#include "json_eq.h"

using namespace mptest;

namespace {

// Text that parseJSON rejects becomes a default Json, so a check on it fails by value instead of
// reading an empty result.
Json parsed(const std::string& m) {
  auto j = parseJSON(m);
  return j ? *j : Json();
}

// The lobby messages a connection got of one kind ("t").
std::vector<Json> got(const Env::Conn& k, const std::string& t) {
  std::vector<Json> out;
  // The queue also holds plain engine replies such as WELCOME and REFUSE lines. They don't parse,
  // so they match no kind and drop out here.
  for (auto& m : k.out->msgs)
    if (auto j = parsed(m); j.text("t") == t) out.push_back(j);
  return out;
}
// v.back() on an empty vector would be undefined, so a kind that never came gives a default Json.
Json lastOf(const Env::Conn& k, const std::string& t) {
  auto v = got(k, t);
  return v.empty() ? Json() : v.back();
}
// Code and text are joined, as in "full: the game is full (3 players)", so one comparison covers
// both. The newest error stays readable after later messages that succeed; a test that must know
// whether an error is new has to count them, as LobbyMe does.
std::string errorOf(const Env::Conn& k) {
  auto e = lastOf(k, "error");
  return e.text("code") + ": " + e.text("msg");
}

struct Lob : Env {
  static mp::MpArgs lanArgs() {
    mp::MpArgs a;
    a.lobby = true;
    a.key = "hostkey";
    return a;
  }
  explicit Lob(mp::MpArgs a = lanArgs(), std::string room = "") : Env(std::move(a), std::move(room)) {
    // Puts the server into the hub's room map under its name, as the budget test does by hand for
    // its second room. Env is fully built by now, so gs and hub can be used.
    if (!gs->room.empty()) hub.rooms[gs->room] = gs;
  }
  mp::Lobby& lob() { return *gs->lobby; }
  // extra is raw JSON pasted behind the name, so it must start with a comma, and the name must
  // need no escaping. joined("Gus", R"(,"version":"v1")") sends
  // {"t":"join","name":"Gus","version":"v1"}.
  Conn joined(const std::string& name, const std::string& extra = "") {
    Conn k = connect();
    send(k, R"({"t":"join","name":")" + name + "\"" + extra + "}");
    return k;
  }
  // The key must equal the one lanArgs sets; it makes this player the host even when others joined
  // before.
  Conn hostConn(const std::string& extra = "") { return joined("Host", R"(,"key":"hostkey")" + extra); }
  // at() throws for a player who is no longer in the lobby, so use this only while the connection
  // is still joined.
  const mp::LobbyPlayer& player(const Conn& k) { return lob().players.at(k.c.lobby->pid); }
};

// Calls the conversions directly, without a server. Clients may send any JSON type for a value,
// and these rules decide what text, number or name comes of it.
TEST(LobbyValues, PyStrPyIntCleanName) {
  struct S {
    const char* json;
    const char* text;
  };
  // 0.0001 stays in plain digits and 0.00001 turns to 1e-05, which pins where the notation
  // switches. Lists and objects come out compact with sorted keys: b, a is written as a, b.
  for (auto [j, t] : std::vector<S>{{"null", "None"},
                                    {"true", "True"},
                                    {"false", "False"},
                                    {"-12", "-12"},
                                    {"100.0", "1e+02"},
                                    {"4.0", "4.0"},
                                    {"0.0", "0.0"},
                                    {"0.5", "0.5"},
                                    {"123456789.0", "123456789.0"},
                                    {"0.0001", "0.0001"},
                                    {"0.00001", "1e-05"},
                                    {"1.5e300", "1.5e+300"},
                                    {"\"ab\"", "ab"},
                                    {"[1, {\"b\":1,\"a\":2}]", "[1,{\"a\":2,\"b\":1}]"}})
    EXPECT_EQ(mp::pyStr(parsed(j)), t) << j;

  struct I {
    const char* json;
    std::int64_t n;
    const char* err;
  };
  // An empty err means the conversion must succeed with n. Numbers are cut toward zero, so -2.9
  // gives -2, and true counts as 1. Text may have spaces around it and one sign, but no fraction:
  // " 3 " passes, "2.0" and "+-1" don't.
  for (auto [j, n, e] : std::vector<I>{
           {"true", 1, ""},
           {"7", 7, ""},
           {"-2.9", -2, ""},
           {"\" 3 \"", 3, ""},
           {"\"+4\"", 4, ""},
           {"\"-9223372036854775808\"", INT64_MIN, ""},
           {"\"x\"", 0, "invalid literal for int() with base 10: 'x'"},
           {"\"2.0\"", 0, "invalid literal for int() with base 10: '2.0'"},
           {"\"+-1\"", 0, "invalid literal for int() with base 10: '+-1'"},
           {"\"\"", 0, "invalid literal for int() with base 10: ''"},
           {"null", 0, "int() argument must be a string, a bytes-like object or a real number, not 'NoneType'"},
           {"[]", 0, "int() argument must be a string, a bytes-like object or a real number, not 'list'"},
           {"{}", 0, "int() argument must be a string, a bytes-like object or a real number, not 'dict'"}}) {
    auto r = mp::pyInt(parsed(j));
    // The first character tells whether an error is expected. Each branch asserts before it reads
    // the error or the value, because only one of them exists in the result.
    if (*e) {
      ASSERT_FALSE(r) << j;
      EXPECT_EQ(r.error().what(), e);
    } else {
      ASSERT_TRUE(r) << j;
      EXPECT_EQ(*r, n) << j;
    }
  }

  struct N {
    const char* json;
    const char* name;
  };
  // Commas, control characters and non-ASCII letters are dropped, outer spaces trimmed and the
  // rest cut to 8 characters: "Tester, the long" becomes "Tester the long", then "Tester t". If
  // nothing is left, the fallback is taken; the number 0 counts as nothing too, while 12.0 is kept
  // as text.
  for (auto [j, n] : std::vector<N>{{"\"Tester, the long\"", "Tester t"},
                                    {"\",,,\"", "Player7"},
                                    {"\"\\u00e4\\u00f6\"", "Player7"},
                                    {"\"  ab  \"", "ab"},
                                    {"\"a\\tb\"", "ab"},
                                    {"0", "Player7"},
                                    {"12.0", "12.0"},
                                    {"true", "True"}})
    EXPECT_EQ(mp::cleanName(parsed(j), "Player7"), n) << j;

  // Numbers and booleans compare by value across their types, but text never equals a number.
  EXPECT_TRUE(mp::pyEq(parsed("2.0"), parsed("2")));
  EXPECT_TRUE(mp::pyEq(parsed("true"), parsed("1")));
  EXPECT_FALSE(mp::pyEq(parsed("\"2\""), parsed("2")));
  // The spaces go only after separators, so the comma and colon inside the name stay as they are.
  // Keys are sorted at each level.
  EXPECT_EQ(mp::pyDumpsSpaced(parsed(R"({"humans":[{"station":1,"name":"a, b: c"}],"day":3})")),
            R"({"day": 3, "humans": [{"name": "a, b: c", "station": 1}]})");
  // A character beyond 16 bits is written as a surrogate pair.
  EXPECT_EQ(mp::pyDumpsASCII(parsed(R"({"n":"\u00e4\ud83d\ude00"})")), R"({"n": "\u00e4\ud83d\ude00"})");
}

// Station 1 is kept for the holder of the key: the guest who joins first gets 2, the host who
// comes second gets 1, and the next guest gets 3.
TEST(LobbyJoin, StationsHostNamesAndFull) {
  Lob e;
  auto g1 = e.joined("Tester, the long", R"(,"key":"wrong","seatkey":1)");
  auto h = e.hostConn(R"(,"version":null,"files":"ab","seatkey":true)");
  auto g2 = e.joined(",,,");
  EXPECT_FALSE(e.player(g1).host);                 // a wrong key makes no host
  EXPECT_EQ(e.player(g1).station, Json(2));
  EXPECT_EQ(e.player(g1).name, "Tester t");
  EXPECT_FALSE(e.player(g1).seatKey);              // only exactly true asks
  EXPECT_TRUE(e.player(h).host && e.player(h).ready && e.player(h).seatKey);
  EXPECT_EQ(e.player(h).station, Json(1));
  // A version sent as null is turned into text, whereas a platform that was not sent at all
  // becomes "?".
  EXPECT_EQ(e.player(h).version, "None");
  EXPECT_EQ(e.player(h).files, "ab");
  EXPECT_EQ(e.player(h).platform, "?");
  EXPECT_EQ(e.player(g2).station, Json(3));
  EXPECT_EQ(e.player(g2).name, "Player3");
  EXPECT_EQ(e.lob().host, e.player(h).id);

  // Three players fill the game, so the fourth connection gets an error and no place.
  auto fourth = e.joined("Late");
  EXPECT_EQ(errorOf(fourth), "full: the game is full (3 players)");
  // A second join on the same connection changes nothing, not even the name.
  e.send(g1, R"({"t":"join","name":"Again"})");
  EXPECT_EQ(e.player(g1).name, "Tester t");
  auto early = e.connect();
  e.send(early, R"({"t":"me","ready":true})");
  EXPECT_EQ(errorOf(early), "join: join first");
  EXPECT_TRUE(e.logged("lobby: Host joined (the host)"));

  // Every joined connection got a state with its own "you".
  auto st = lastOf(g2, "state");
  EXPECT_EQ(st.get("you")->integer(), e.player(g2).id);
  EXPECT_EQ(st.get("room")->isNull(), true);
  EXPECT_EQ(st.get("players")->list()->size(), 3u);

  // On a public hub the first player is the host.
  mp::MpArgs pa;
  pa.isPublic = true;
  Lob pub(pa, "ROOM1");
  auto first = pub.joined("Ann");
  EXPECT_TRUE(pub.player(first).host);
  EXPECT_EQ(lastOf(first, "state").text("room"), "ROOM1");
}

TEST(LobbyMe, StationNameReadyAndErrors) {
  Lob e;
  auto h = e.hostConn();
  auto g = e.joined("Gus");
  e.clock.now = 1;
  struct Case {
    std::string msg;
    Json station;
    std::string error;  // "" when none is sent
  };
  // The cases build on each other: Gus starts at 2, moves to 3 and must still be there after each
  // refusal. The first asks for the station he already holds, as 2.0, and passes without an error.
  // Station 4 lies outside the three and is reported as taken.
  for (auto& c : std::vector<Case>{{R"({"t":"me","station":2.0})", 2, ""},
                                    {R"({"t":"me","station":"3"})", 3, ""},
                                    {R"({"t":"me","station":1})", 3, "station: station 1 is taken"},
                                    {R"({"t":"me","station":4})", 3, "station: station 4 is taken"},
                                    {R"({"t":"me","station":"3"})", 3, "station: station 3 is taken"}}) {
    // Counting before and after shows whether this very message caused an error; errorOf alone
    // could return the one from the case before.
    std::size_t before = got(g, "error").size();
    e.send(g, c.msg);
    EXPECT_EQ(e.player(g).station, c.station) << c.msg;
    EXPECT_EQ(got(g, "error").size() - before, c.error.empty() ? 0u : 1u) << c.msg;
    if (!c.error.empty()) {
      EXPECT_EQ(errorOf(g), c.error) << c.msg;
    }
  }
  // ready goes by truth value, so 1 will do, and the name is trimmed. A save that isn't text is
  // not taken over.
  e.send(g, R"({"t":"me","ready":1,"name":" New name ","mods":"abc","save":5})");
  EXPECT_TRUE(e.player(g).ready);
  EXPECT_EQ(e.player(g).name, "New name");
  EXPECT_EQ(e.player(g).mods, Json("abc"));
  EXPECT_TRUE(e.player(g).save.isNull());
  // The host stays ready whatever it sends, and a name with nothing in it keeps the old one.
  e.send(h, R"({"t":"me","ready":false,"name":""})");
  EXPECT_TRUE(e.player(h).ready);
  EXPECT_EQ(e.player(h).name, "Host");

  // A station that can't be converted ends the connection and logs the reason, unlike a taken
  // station, which is only answered with an error.
  e.send(g, R"({"t":"me","station":"x"})");
  EXPECT_TRUE(g.c.stop);
  EXPECT_TRUE(e.logged("seat None: invalid literal for int() with base 10: 'x'"));
}

TEST(LobbySettings, OnlyKnownKeysAndGuestsLoseReady) {
  Lob e;
  auto h = e.hostConn();
  auto g = e.joined("Gus");
  e.send(g, R"({"t":"me","ready":true})");
  e.send(g, R"({"t":"settings","settings":{"difficulty":1}})");
  EXPECT_EQ(errorOf(g), "host: only the host sets the game");
  // Of these keys only difficulty gets through: nosuch is unknown, mods is set by the "mod"
  // message, and the value for lang is over 4000 characters long.
  e.send(h, R"({"t":"settings","settings":{"difficulty":3,"nosuch":1,"mods":"x","lang":")" + std::string(4100, 'd') +
                R"("}})");
  EXPECT_EQ(e.lob().settings.at("difficulty"), Json(3));
  // Compares the whole map with the defaults plus the one change, so any key that slipped through
  // would fail the test.
  EXPECT_EQ(Json(e.lob().settings), [] {
    auto d = mp::defaultSettings();
    d["difficulty"] = 3;
    return Json(d);
  }());
  // An accepted change takes the guests' ready back, so nobody starts with settings they haven't
  // confirmed.
  EXPECT_FALSE(e.player(g).ready);
  e.send(h, R"({"t":"settings","settings":0})");  // false counts as an empty object
  EXPECT_FALSE(h.c.stop);
  // A list with something in it is neither empty nor an object, and that ends even the host's
  // connection.
  e.send(h, R"({"t":"settings","settings":[1]})");
  EXPECT_TRUE(h.c.stop);
  EXPECT_TRUE(e.logged("seat None: 'list' object has no attribute 'items'"));
}

TEST(LobbyPacks, ModGetmodOnceAndClear) {
  Lob e;
  auto h = e.hostConn();
  auto g = e.joined("Gus");
  e.send(g, R"({"t":"me","ready":true})");
  // With no packs chosen the answer still comes, with null for hash and data.
  e.send(g, R"({"t":"getmod"})");
  EXPECT_EQ(lastOf(g, "mod"), parsed(R"({"t":"mod","hash":null,"data":null})"));
  // One message sets the lobby's packs and the host's own mods together and takes the guest's
  // ready back.
  e.send(h, R"({"t":"mod","hash":"h1","data":"DATA"})");
  EXPECT_EQ(e.lob().settings.at("mods"), Json("h1"));
  EXPECT_EQ(e.player(h).mods, Json("h1"));
  EXPECT_FALSE(e.player(g).ready);
  // The state carries only the hash and the size, here 4 for "DATA"; the data itself goes out on
  // getmod.
  EXPECT_EQ(*lastOf(g, "state").get("mod"), parsed(R"({"hash":"h1","size":4})"));
  // The same packs go to a connection once. The count of 2 below is the null answer from before
  // plus one delivery for these two requests.
  e.send(g, R"({"t":"getmod"})");
  e.send(g, R"({"t":"getmod"})");
  ASSERT_EQ(got(g, "mod").size(), 2u);
  EXPECT_EQ(got(g, "mod")[1], parsed(R"({"t":"mod","hash":"h1","data":"DATA"})"));
  // Problems: the guest lacks the packs until it says it built them.
  auto codes = [&] {
    std::string s;
    for (auto& p : e.lob().problems()) s += p.text("code") + ":" + p.text("name") + " ";
    return s;
  };
  EXPECT_EQ(codes(), "mods:Gus ready:Gus ");
  e.send(g, R"({"t":"me","mods":"h1","ready":true})");
  EXPECT_EQ(codes(), "");

  // Bad selections change nothing; packs must be a well-formed offer.
  for (std::string bad : {R"({"t":"mod","hash":"h2","data":5})", R"({"t":"mod","hash":7,"data":"x"})",
                          R"({"t":"mod","hash":"123456789012345678901234567890123","data":"x"})",
                          R"({"t":"mod","hash":"h2","data":"x","packs":[{"name":"a"}]})"}) {
    // The four offers fail for data that isn't text, a hash that isn't text, a hash of 33
    // characters and a pack without data.
    e.send(h, bad);
    EXPECT_EQ(errorOf(h), "mod: not a selection the lobby takes") << bad;
    EXPECT_EQ(e.lob().settings.at("mods"), Json("h1"));
  }
  e.send(h, R"({"t":"mod","hash":"h2","data":"x","packs":[{"name":"a","data":"xyz"}]})");
  EXPECT_EQ(e.lob().settings.at("mods"), Json("h2"));
  // Each character counts twice, for the selection's data and for each pack's: 2 * (1 + 3) = 8.
  // The budget test below relies on the same doubling.
  EXPECT_EQ(e.lob().dataSize(), 2 * (1 + 3));
  // A new hash may be fetched again, although this connection already got the packs before.
  e.send(g, R"({"t":"getmod"})");
  EXPECT_EQ(got(g, "mod").size(), 3u);
  EXPECT_EQ(got(g, "mod")[2].get("packs")->list()->size(), 1u);

  std::size_t states = got(g, "state").size();
  e.send(h, R"({"t":"mod","hash":""})");
  EXPECT_TRUE(e.lob().settings.at("mods").isNull());
  EXPECT_FALSE(e.lob().mod);
  EXPECT_EQ(got(g, "state").size(), states + 1);  // at once, not throttled
}

TEST(LobbyPacks, PublicBudgetAndShareSayBusy) {
  mp::MpArgs pa;
  pa.isPublic = true;
  Lob e(pa, "ROOMA");
  e.hub.dataMax = 100;
  e.gs->addr = "10.0.0.1";
  auto h = e.joined("Ann");
  e.send(h, R"({"t":"mod","hash":"h1","data":")" + std::string(20, 'x') + "\"}");
  ASSERT_EQ(e.lob().settings.at("mods"), Json("h1"));  // 40 of 100
  // One address's lobbies hold at most half the limit.
  e.send(h, R"({"t":"mod","hash":"h2","data":")" + std::string(30, 'x') + "\"}");
  // The new data would count 60, more than the 50 that one address may hold, so the old selection
  // stays in place untouched.
  EXPECT_EQ(errorOf(h), "busy: the server holds too many packs right now: try again later");
  EXPECT_EQ(e.lob().settings.at("mods"), Json("h1"));
  EXPECT_EQ(e.lob().mod->at("data").str()->size(), 20u);
  // Refusals are counted by their code in the hub's statistics.
  EXPECT_EQ(e.hub.stats.refused["busy"], 1);
  // Another address's lobby counts toward the whole limit.
  auto other = mp::GameServer::make(e.hub, "ROOMB");
  e.hub.rooms["ROOMB"] = other;
  other->addr = "10.0.0.2";
  // 29 characters count 58, which with this room's 40 makes 98 of 100. The two-character savegame
  // no longer fits the whole limit, though this address is still below its half.
  other->lobby->mod = JsonObject{{"hash", "z"}, {"data", std::string(29, 'y')}};
  e.send(h, R"({"t":"save","hash":"s1","data":")" + std::string(2, 'x') +
                R"(","meta":{"humans":[{"station":1}],"day":2}})");
  EXPECT_EQ(errorOf(h), "busy: the server holds too many packs right now: try again later");
  EXPECT_FALSE(e.lob().save);
  EXPECT_EQ(e.hub.stats.refused["busy"], 2);
  e.hub.rooms.erase("ROOMB");
}

TEST(LobbySaves, MetaCheckProblemsAndGetsave) {
  // The four refusals are no humans at all, a station named twice, a station that isn't a
  // whole-number value, and meta that is too large.
  EXPECT_FALSE(mp::saveMetaOK(parsed(R"({"humans":[]})")));
  EXPECT_FALSE(mp::saveMetaOK(parsed(R"({"humans":[{"station":1},{"station":1}]})")));
  EXPECT_FALSE(mp::saveMetaOK(parsed(R"({"humans":[{"station":1.0}]})")));
  EXPECT_FALSE(mp::saveMetaOK(parsed(R"({"humans":[{"station":1}],"x":")" + std::string(8200, 'a') + "\"}")));
  // The result is rebuilt from known fields: money is dropped, the comma leaves the name, out
  // becomes a real boolean, and a missing name turns into "Station 1".
  auto m = mp::saveMetaOK(parsed(R"({"day":4,"humans":[{"station":2,"name":"Bea, X","money":5,"out":1},{"station":1}]})"));
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, parsed(R"({"day":4,"humans":[{"station":2,"name":"Bea X","out":true},)"
                       R"({"station":1,"name":"Station 1","out":false}]})"));

  Lob e;
  auto h = e.hostConn();
  auto g = e.joined("Gus");
  // Gus sits at 3 on purpose, while the savegame below has humans only at 1 and 2.
  e.send(g, R"({"t":"me","station":3,"ready":true})");
  e.send(h, R"({"t":"save","hash":"s1","data":"SAVE","meta":{"humans":[{"station":1},{"station":2,"name":"Bea"}]}})");
  EXPECT_EQ(e.player(h).save, Json("s1"));
  // The order is checked too. Gus lacks the savegame and lost his ready through it, Bea's station
  // 2 has no player, and Gus's station 3 has no human in the savegame.
  JsonList want{JsonObject{{"code", "savehave"}, {"name", "Gus"}}, JsonObject{{"code", "ready"}, {"name", "Gus"}},
                JsonObject{{"code", "savefree"}, {"name", "Bea"}}, JsonObject{{"code", "savestation"}, {"name", "Gus"}}};
  EXPECT_EQ(Json(e.lob().problems()), Json(want));
  e.send(h, R"({"t":"save","hash":"s2","data":"x","meta":{"humans":[]}})");
  EXPECT_EQ(errorOf(h), "save: not a savegame the lobby takes");
  // The refused s2 has left s1 in place, and like packs it goes to a connection once.
  e.send(g, R"({"t":"getsave"})");
  e.send(g, R"({"t":"getsave"})");
  ASSERT_EQ(got(g, "save").size(), 1u);
  EXPECT_EQ(got(g, "save")[0].text("data"), "SAVE");
  // Taking the savegame away also clears the host's own save, and a later getsave is answered with
  // nulls.
  e.send(h, R"({"t":"save","hash":null})");
  EXPECT_TRUE(e.player(h).save.isNull());
  e.send(g, R"({"t":"getsave"})");
  EXPECT_EQ(lastOf(g, "save"), parsed(R"({"t":"save","hash":null,"data":null,"meta":null})"));
}

TEST(LobbyStart, NotYetThenGoWithSeatsNamesAndKeys) {
  Lob e;
  auto h = e.hostConn(R"(,"version":"v1","platform":"Linux amd64","seatkey":true)");
  // A host by itself can't start. The problem "alone" names no player, hence the space at the end.
  e.send(h, R"({"t":"start"})");
  EXPECT_EQ(errorOf(h), "not_yet: not everyone is ready: alone ");
  auto g = e.joined("Gus", R"(,"version":"v1","platform":"P2")");
  // With the host at 3 and Gus at 2, seats must follow the stations and not the order of joining:
  // Gus gets seat 0, the host seat 1.
  e.send(h, R"({"t":"me","station":3})");
  e.send(g, R"({"t":"start"})");
  EXPECT_EQ(errorOf(g), "host: only the host starts the game");
  e.send(g, R"({"t":"me","ready":true})");
  e.send(h, R"({"t":"start"})");
  EXPECT_EQ(e.lob().phase, "starting");
  auto gh = lastOf(h, "go"), gg = lastOf(g, "go");
  EXPECT_EQ(gh.text("humans"), "2,3");
  // The list is indexed by station, so the unused station 1 keeps an empty entry.
  EXPECT_EQ(*gh.get("names"), parsed(R"(["","Gus","Host"])"));
  EXPECT_EQ(gg.get("seat")->integer(), 0);
  EXPECT_EQ(gh.get("seat")->integer(), 1);
  // A missing seed becomes 0 and fails the range check below. Both players must get the same one.
  auto seed = gh.get("seed")->integer().value_or(0);
  EXPECT_TRUE(seed >= 1 && seed <= 65535);
  EXPECT_EQ(gg.get("seed")->integer(), seed);
  EXPECT_TRUE(gh.get("load")->isNull() && gh.get("file")->isNull());
  EXPECT_EQ(gh.text("game").size(), 18u);  // YYYYMMDD-HHMM-xxxx
  // The seat key only for the player that asked.
  EXPECT_EQ(gh.text("key").size(), 32u);
  EXPECT_EQ(gg.get("key"), nullptr);
  EXPECT_EQ(e.gs->seats, 2);
  // Listed by seat, so Gus comes first.
  EXPECT_EQ(e.gs->seatInfo, (std::vector<std::string>{"v1 P2", "v1 Linux amd64"}));
  // The key alone opens the seat, so it must not appear in the log.
  EXPECT_FALSE(e.logged(gh.text("key")));
  e.send(h, R"({"t":"start"})");
  EXPECT_EQ(errorOf(h), "started: the game has started");

  // The engines: the keyed seat takes only its key.
  std::string P = "humans=2,3 args=e";
  auto a = e.connect(), b = e.connect();
  // The key follows the seat count after a colon. A wrong one is refused, but the same connection
  // may try again with the right one.
  e.send(a, "HELLO 1 2:" + std::string(32, '0') + " " + P);
  EXPECT_EQ(a.out->last(), "REFUSE seat 1 is another player's");
  e.send(a, "HELLO 1 2:" + gh.text("key") + " " + P);
  EXPECT_TRUE(a.out->sawPrefix("WELCOME seat 1 of 2"));
  // Gus asked for no key, so his seat opens without one.
  e.send(b, "HELLO 0 2 " + P);
  EXPECT_TRUE(b.out->sawPrefix("WELCOME seat 0 of 2"));
}

TEST(LobbyStart, SavedGameNamesTheGame) {
  Lob e;
  auto h = e.hostConn();
  auto g = e.joined("Gus");
  e.send(g, R"({"t":"me","ready":true,"save":"s1"})");
  e.send(h, R"({"t":"save","hash":"s1","data":"D","meta":{"game":"old-game","file":"tag-003.qlmmp",)"
            R"("humans":[{"station":1},{"station":2}]}})");
  // The offered savegame took back the ready sent above, so it is sent again. The save hash needs
  // no repeating: the s1 that Gus named before the offer still counts.
  e.send(g, R"({"t":"me","ready":true})");
  e.send(h, R"({"t":"start"})");
  // The game and file names come from the savegame's meta and load is its hash; in a new game,
  // load and file are null.
  auto go = lastOf(g, "go");
  EXPECT_EQ(go.text("game"), "old-game");
  EXPECT_EQ(go.text("load"), "s1");
  EXPECT_EQ(go.text("file"), "tag-003.qlmmp");
}

TEST(LobbyLeave, KickLeaveAndHostClosing) {
  mp::MpArgs pa;
  pa.isPublic = true;
  Lob e(pa, "ROOMK");
  auto h = e.joined("Ann");
  auto g = e.joined("Gus");
  // Set by hand because no socket supplies it; the ban below is checked against this address.
  g.c.lobby->addr = "10.1.1.1";
  auto g2 = e.joined("Ida");
  e.send(g, R"({"t":"kick","id":1})");
  EXPECT_EQ(errorOf(g), "host: only the host sends a player out");
  // An id that is no number is ignored and the host stays connected, while "2" as text works
  // further down.
  e.send(h, R"({"t":"kick","id":"x"})");
  e.send(h, R"({"t":"kick","id":1})");  // the host itself: nothing
  EXPECT_EQ(e.lob().players.size(), 3u);
  e.send(h, R"({"t":"kick","id":"2"})");
  EXPECT_EQ(e.lob().players.size(), 2u);
  EXPECT_EQ(errorOf(g), "kicked: the host sent you out of the game");
  auto last = lastOf(g, "state");
  EXPECT_EQ(last.text("phase"), "closed");
  EXPECT_EQ(last.text("why"), "the host sent you out of the game");
  EXPECT_EQ(last.get("you")->integer(), 2);
  // Rec drops what is written after close, so the error and the last state must have gone out
  // before it.
  EXPECT_TRUE(g.out->closed);
  EXPECT_EQ(e.gs->banned.count("10.1.1.1"), 1u);
  EXPECT_EQ(e.hub.stats.kicked, 1);

  e.send(g2, R"({"t":"leave"})");
  EXPECT_EQ(e.lob().players.size(), 1u);
  EXPECT_TRUE(e.logged("lobby: Ida left"));
  auto g3 = e.joined("Joe");
  // Only the connection ends, with no leave message. In the lobby that is enough to close the game
  // for everyone when it is the host's.
  e.end(h);
  EXPECT_EQ(e.lob().phase, "closed");
  EXPECT_EQ(lastOf(g3, "state").text("why"), "the host closed the game");
  EXPECT_TRUE(e.gs->stopped);
  EXPECT_EQ(e.gs->over, "the host closed it");

  // Leaving while the game plays keeps the player.
  Lob p;
  auto ph = p.hostConn();
  auto pg = p.joined("Gus");
  p.send(pg, R"({"t":"me","ready":true})");
  p.send(ph, R"({"t":"start"})");
  // No engines are connected here, so the lobby is moved from starting to playing by hand.
  p.lob().playing();
  // Neither a guest's leave nor the end of the host's connection removes a player now, and the
  // phase stays.
  p.send(pg, R"({"t":"leave"})");
  p.end(ph);
  EXPECT_EQ(p.lob().players.size(), 2u);
  EXPECT_EQ(p.lob().phase, "playing");
}

TEST(LobbyPublish, BurstsAreThrottledAndTheLastStateGoesOut) {
  Lob e;
  auto h = e.hostConn();
  auto g = e.joined("Gus");
  e.clock.now = 5;
  mp::ClockState st;
  std::size_t before = got(h, "state").size();
  int lastDoc = -1;
  std::vector<double> at;
  for (int i = 0; i < 50; ++i) {
    // The steps are 4 ms, so the last message falls at 5.196, well inside the burst.
    e.clock.now = 5 + i * 0.004;  // 50 in 0.2 s
    e.send(g, R"({"t":"me","name":"N)" + std::to_string(i) + "\"}");
    e.tick(st);
    // A grown count means that this message or tick published a state; its time and the message's
    // number are noted.
    if (got(h, "state").size() != before) {
      before = got(h, "state").size();
      at.push_back(e.clock.now);
      lastDoc = i;
    }
  }
  ASSERT_GE(at.size(), 1u);
  // States are at least 0.1 s apart; the small allowance covers rounding in the clock values.
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 0.1 - 1e-9);
  EXPECT_LE(at.size(), 3u);
  // The last name must still be waiting when the burst ends, or the tick below would prove
  // nothing.
  EXPECT_LT(lastDoc, 49);
  e.clock.now = 6;
  // No message comes any more: the tick alone has to send the state held back, with the newest
  // name in it.
  e.tick(st);
  EXPECT_EQ(lastOf(h, "state").get("players")->list()->at(1).text("name"), "N49");
}

}  // namespace
