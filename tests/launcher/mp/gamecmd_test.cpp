// The network game's launcher command line from the lobby's "go" message: the rule options as a
// golden table, the loosely read values, the checked peer values and the seat key hidden when shown.
#include <gtest/gtest.h>

#include "mp/gamecmd.h"

namespace {

// Text that does not parse becomes a default Json, so a typing error in a test shows up as a
// failed command instead of the reading of an empty result.
Json parsed(const std::string& m) {
  auto j = parseJSON(m);
  return j ? *j : Json();
}

// Puts the arguments on one line so that a whole command, order included, can be compared as a
// single string.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

// The smallest context that lets a new game start: an address and nothing else. Tests add a
// savegame, packs or paths to a copy when they need them.
mp::GoContext ctx() {
  mp::GoContext c;
  c.address = [] { return Result<std::string>("127.0.0.1:7640"); };
  return c;
}

// A piece of a JSON object without its braces, which the golden table completes with the settings.
// The empty third name is why the expected --names ends in a comma.
const std::string kNew = R"("seat":0,"humans":"1,2","names":["Ann","Bob",""],"seed":77)";
const std::string kTail = " --seed 77 --humans 1,2 --seat 0 --mp 127.0.0.1:7640 --mouse=system";
const std::string kGame = " --start-money 200000 --new-game --difficulty 2 --names Ann,Bob,";

std::string rules(const std::string& lang, const std::string& fixes, const std::string& mid) {
  return lang + " " + fixes + " --fourth-speed=no --ai-improve=off " + mid;
}

TEST(GameCommand, GoldenTable) {
  // The rule options for empty settings. The first 20 characters are exactly
  // "--credit-line=700000", so a case replaces that option by putting its own in front of
  // dflt.substr(20).
  const std::string dflt =
      "--credit-line=700000 --terror-damage=50000 --rudar-prize=0,0,0,0 --ad-offers=10 --film-offers=10 "
      "--auction-lots=10 --series-topicality=yes --original-screenplays=no --ad-fit=yes --knock=15 --cast-fit=no";
  struct C {
    std::string settings, want;
  };
  // Values that do not fit fall back to the default instead of failing: a credit of 350000 gives
  // 700000, a rudar of three numbers gives four zeros, knock 121 gives 15. Others are read
  // loosely: " 300000 " is trimmed, difficulty 3.7 becomes 3, and 1 or "y" count as yes. A null
  // switch means no, even where a missing one means yes.
  for (auto& c : std::vector<C>{
           {"{}", rules("e", "--fixes", dflt) + kGame + kTail},
           {R"({"credit":0})", rules("e", "--fixes", "--credit-line=original" + dflt.substr(20)) + kGame + kTail},
           {R"({"credit":350000})", rules("e", "--fixes", dflt) + kGame + kTail},
           {R"({"credit":400000})", rules("e", "--fixes", "--credit-line=400000" + dflt.substr(20)) + kGame + kTail},
           {R"({"rudar":[1,2,3],"lang":"d","fixes":"none"})", rules("d", "--classic", dflt) + kGame + kTail},
           {R"({"fixes":"list"})", rules("e", "--fixes", dflt) + kGame + kTail},
           {R"({"fixes":"a,,b"})", rules("e", "--fixes", dflt) + kGame + kTail},
           {R"({"fixes":"walk-fix,x2"})", rules("e", "--fixes=walk-fix,x2", dflt) + kGame + kTail},
           {R"({"sertop":null,"adfit":null,"castfit":1,"origscripts":"y","knock":121,"lots":20,"offers":17.0})",
            rules("e", "--fixes",
                  "--credit-line=700000 --terror-damage=50000 --rudar-prize=0,0,0,0 --ad-offers=10 --film-offers=10 "
                  "--auction-lots=20 --series-topicality=no --original-screenplays=yes --ad-fit=no --knock=15 "
                  "--cast-fit=yes") +
                kGame + kTail},
           {R"({"money":" 300000 ","difficulty":3.7,"speed4":true,"aiimp":"strong","rudar":[0,5000,0,7]})",
            "e --fixes --fourth-speed=yes --ai-improve=strong --credit-line=700000 --terror-damage=50000 "
            "--rudar-prize=0,5000,0,7 --ad-offers=10 --film-offers=10 --auction-lots=10 --series-topicality=yes "
            "--original-screenplays=no --ad-fit=yes --knock=15 --cast-fit=no --start-money 300000 --new-game "
            "--difficulty 3 --names Ann,Bob," + kTail}}) {
    auto r = mp::command(parsed("{" + kNew + R"(,"settings":)" + c.settings + "}"), ctx());
    ASSERT_TRUE(r) << c.settings << ": " << r.error().what();
    EXPECT_EQ(joined(*r), c.want) << c.settings;
  }
}

TEST(GameCommand, SeatKeyLoadPacksAndRefusals) {
  auto c = ctx();
  c.settingsPath = "/s/mp.ini";
  c.saveDir = [] { return std::string("/saves/g"); };
  // Numbers from the lobby are read loosely here as well: seat 1.9 becomes 1 and the text "9"
  // becomes seed 9.
  auto r = mp::command(parsed(R"({"seat":1.9,"humans":"1,2","names":[],"seed":"9","key":"00ff","settings":{}})"), c);
  ASSERT_TRUE(r) << r.error().what();
  EXPECT_EQ(joined(*r).substr(joined(*r).find(" --seed")),
            " --seed 9 --humans 1,2 --seat 1 --mp 127.0.0.1:7640 --mouse=system --mp-key 00ff --mp-save /saves/g "
            "--settings=/s/mp.ini");
  // The key is hidden in both spellings, as an argument of its own and after an equals sign.
  EXPECT_NE(joined(mp::hideKey(*r)).find("--mp-key * --mp-save"), std::string::npos);
  EXPECT_EQ(joined(mp::hideKey({"--mp-key=00ff"})), "--mp-key=*");
  // Capitals or 65 digits make the key unusable. It is left out and the command is still built.
  for (std::string k : {std::string("00FF"), std::string(65, 'a')}) {
    auto q = mp::command(parsed(R"({"seat":0,"humans":"1","seed":9,"key":")" + k + R"(","settings":{}})"), ctx());
    ASSERT_TRUE(q);
    EXPECT_EQ(joined(*q).find("--mp-key"), std::string::npos);
  }

  // A saved game: only the savegame this client holds.
  std::string go = R"({"seat":0,"humans":"1,2","seed":5,"load":"abc","settings":{}})";
  // The context holds no savegame yet. Once its hash equals the "abc" in load, the same message
  // succeeds.
  EXPECT_EQ(mp::command(parsed(go), ctx()).error().what(), "the savegame is not here");
  c.save = parsed(R"({"hash":"abc","path":"/saves/g/tag-002.qlmmp"})");
  auto l = mp::command(parsed(go), c);
  ASSERT_TRUE(l);
  // --mp-load follows the rule options directly, in the place where start money, difficulty and
  // names stand for a new game.
  EXPECT_NE(joined(*l).find("--cast-fit=no --mp-load /saves/g/tag-002.qlmmp --seed 5"), std::string::npos);

  // Packs: only the selection built here with the host's hash.
  std::string packs = R"({"seat":0,"humans":"1,2","names":["A","B",""],"seed":5,"settings":{"mods":"h1"}})";
  EXPECT_EQ(mp::command(parsed(packs), ctx()).error().what(), "the packs are not built here");
  // Packs that were built with another hash (h2 against h1) are refused just like packs that are
  // not there.
  c.mods = parsed(R"({"status":"ok","hash":"h2","dir":"/b"})");
  EXPECT_EQ(mp::command(parsed(packs), c).error().what(), "the packs are not built here");
  c.mods = parsed(R"({"status":"ok","hash":"h1","dir":"/b"})");
  ASSERT_TRUE(mp::command(parsed(packs), c));
  EXPECT_NE(joined(*mp::command(parsed(packs), c)).find("--game-files /b"), std::string::npos);

  // Values from the peer that the engine would refuse fail the start with their own words.
  struct B {
    std::string go, err;
  };
  // The cases sit just outside the limits: 65536 is one past the highest seed, two humans have
  // only seats 0 and 1, and "NineChars" is nine characters long. A comma in a name would split the
  // --names list. None of these falls back to a default.
  for (auto& b : std::vector<B>{
           {R"({"seat":0,"humans":"1,2","seed":0,"settings":{}})", "the lobby sent a bad seed: 0"},
           {R"({"seat":0,"humans":"1,2","seed":65536,"settings":{}})", "the lobby sent a bad seed: 65536"},
           {R"({"seat":2,"humans":"1,2","seed":1,"settings":{}})", "the lobby sent a bad seat: 2"},
           {R"({"seat":0,"humans":"1,1","seed":1,"settings":{}})", "the lobby sent a bad list of human stations: 1,1"},
           {R"({"seat":0,"humans":"1,4","seed":1,"settings":{}})", "the lobby sent a bad list of human stations: 1,4"},
           {R"({"seat":0,"humans":"1","seed":1,"settings":{"money":-1}})", "the lobby sent a bad start money: -1"},
           {R"({"seat":0,"humans":"1","seed":1,"settings":{"difficulty":4}})", "the lobby sent a bad difficulty: 4"},
           {R"({"seat":0,"humans":"1","seed":1,"names":["a,b"],"settings":{}})",
            "the lobby sent a bad player name: 'a,b'"},
           {R"({"seat":0,"humans":"1","seed":1,"names":["NineChars"],"settings":{}})",
            "the lobby sent a bad player name: 'NineChars'"}}) {
    auto q = mp::command(parsed(b.go), ctx());
    ASSERT_FALSE(q) << b.go;
    EXPECT_EQ(q.error().what(), b.err);
  }
  auto noAddr = ctx();
  // An address that cannot be had fails the whole command, and its message is passed on unchanged.
  noAddr.address = [] { return Result<std::string>(fail("the relay bridge cannot listen: x")); };
  EXPECT_EQ(mp::command(parsed(R"({"seat":0,"humans":"1","seed":1,"settings":{}})"), noAddr).error().what(),
            "the relay bridge cannot listen: x");
}

}  // namespace
