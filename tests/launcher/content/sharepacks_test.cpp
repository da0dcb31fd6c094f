// Packs handed on in a lobby: the host's offer, its check, the states an offered pack has on a
// guest's side, and keeping it from one mods folder into another.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/sharepacks.h"
#include "content_test_util.h"
#include "core/files.h"
#include "mp/lobby_client.h"

namespace fs = std::filesystem;
using namespace content;

namespace {

// Two mods folders, the host's and the guest's; ZORBEL_MODS names the one in use.
struct ShareEnv {
  ctest::TempDir dir{"share"};
  // The host's folder is the one in use at the start, so an offer made before any other use()
  // reads the host's packs.
  ShareEnv() { use("host"); }
  // The variable belongs to the whole process; left set, it would point later tests at this test's
  // folder.
  ~ShareEnv() { ::unsetenv("ZORBEL_MODS"); }
  // The last argument makes setenv replace an earlier value, so a test can switch sides
  // repeatedly. Nothing is created here; put() makes the folders.
  void use(const std::string& who) { ::setenv("ZORBEL_MODS", (dir.path / who).c_str(), 1); }
  // Takes the side as an argument and writes there whichever folder is in use. A second put() to
  // the same file replaces its text, which is how a test turns a kept pack into a different one.
  void put(const std::string& who, const std::string& pack, const std::string& file, const std::string& text) {
    fs::create_directories(dir.path / who / pack);
    std::ofstream(dir.path / who / pack / file, std::ios::binary) << text;
  }
  // Maps file name to content, so two packs compare equal only if they have the same files with
  // the same bytes. The pack's folder must exist, because directory_iterator throws otherwise.
  std::map<std::string, std::string> files(const std::string& who, const std::string& pack) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::directory_iterator(dir.path / who / pack))
      out[e.path().filename().string()] = *readFile(e.path().string());
    return out;
  }
  std::vector<std::string> folders(const std::string& who) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir.path / who)) out.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order; sorted, two listings taken at different times can
    // be compared directly.
    std::sort(out.begin(), out.end());
    return out;
  }
};

const char* kFilms = R"({"table":"films","records":[{"id":300,"genre":1}]})";

// A fake lobby client: only the offer and the state matter here.
struct OfferClient : mp::LobbyClient {
  Status me(const Json&) override { return {}; }
  Status host(const std::string&, int, const std::string&, const std::string&, const std::string&) override { return {}; }
  Status hostInternet(const std::string&, const std::string&, bool) override { return {}; }
  Status join(const std::string&, const std::string&) override { return {}; }
  Status joinInternet(const std::string&, const std::string&, const std::string&) override { return {}; }
  Status setGame(const JsonObject&, const mp::Docs&, mp::PackMode, const std::vector<std::string>&, const Json&) override {
    return {};
  }
  Status chooseSave(const Json&, const Json&) override { return {}; }
  Status kick(const Json&) override { return {}; }
  Status start() override { return {}; }
  void leave() override {}
  void reset() override {}
  Json snapshot() override { return Json(); }
};

// Gives "name=state " for each pack in the order of the offer, under the client's lock. The space
// after each state lets a test compare just the first pack: "a=same " is 7 characters, "a=differs
// " is 10.
std::string states(mp::LobbyClient& c) {
  std::lock_guard g(c.mu);
  std::string out;
  for (auto& e : mp::offerView(c)) out += e.text("name") + "=" + e.text("state") + " ";
  return out;
}

}  // namespace

TEST(SharePacks, OfferAndItsCheck) {
  ShareEnv env;
  env.put("host", "a", "mod.json", R"({"description":"no title"})");
  env.put("host", "a", "films.json", kFilms);
  env.put("host", "a", "notes.txt", "not offered");
  env.put("host", "b", "mod.json", R"({"title":"Bee"})");
  auto offer = packOffer({"a", "b"});
  ASSERT_TRUE(offer) << offer.error().what();
  // Pack a has no title in its mod.json, so its folder name stands in.
  EXPECT_EQ((*offer)[0].text("title"), "a");
  EXPECT_EQ((*offer)[1].text("title"), "Bee");
  auto files = decodePack((*offer)[0].text("data"));
  ASSERT_TRUE(files);
  // The round trip through the data shows what was offered: both JSON files unchanged, notes.txt
  // left out.
  EXPECT_EQ(*files, (PackFiles{{"films.json", kFilms}, {"mod.json", R"({"description":"no title"})"}}));
  EXPECT_EQ(packOffer({"a b"}).error().in("en"), "a mod name is 1-40 letters, digits, - or _");

  // Past 6 MiB of data: refused (random text does not compress).
  std::string big;
  // A fixed seed gives the same letters on each run. A letter out of 26 carries about 4.7 bits, so
  // 4.2 million of them deflate to about 2.5 million bytes, or 3.3 million as base64. Two such
  // packs come to about 6.6 million, over the 6291456 of 6 MiB, which one alone would not reach.
  uint32_t x = 1;
  while (big.size() < 4200000) {
    x = x * 1664525u + 1013904223u;
    big += char('a' + (x >> 24) % 26);
  }
  env.put("host", "c", "mod.json", "{\"title\":\"" + big + "\"}");
  env.put("host", "d", "mod.json", "{\"title\":\"" + big + "\"}");
  auto tooBig = packOffer({"c", "d"});
  ASSERT_FALSE(tooBig);
  EXPECT_EQ(tooBig.error().in("de"), "die Packs sind zu groß zum Weitergeben (mehr als 6 MB)");

  Json ok = *offer;
  // No offer at all is valid.
  EXPECT_TRUE(offerOK(nullptr));
  EXPECT_TRUE(offerOK(&ok));
  Json e = (*offer)[0];
  // Builds an offer of one pack that differs from a good one in a single key, so a refusal can
  // only come from that key.
  auto with = [&](const char* key, Json v) {
    Json copy = e;
    copy[key] = std::move(v);
    return Json(JsonList{copy});
  };
  JsonList many(21, e);
  for (const Json& bad : {Json(many), with("name", Json("a b")), with("data", Json("")), with("title", Json(std::string(201, 't'))),
                          Json("x")})
    EXPECT_FALSE(offerOK(&bad)) << pyDump(bad).substr(0, 80);
  EXPECT_TRUE(offerOK(&(const Json&)with("title", Json(7))));  // passes the check, fails when taken
}

TEST(SharePacks, DecodeRefusals) {
  // Wraps the files the way an offer does: JSON text, deflated, then base64. The cases built with
  // it therefore pass the outer layers and fail on the content itself.
  auto pack = [](const Json& files) { return base64Encode(deflateBytes(pyDump(files))); };
  // The last two cases fail while inflating: one holds a single byte more than the limit, the
  // other is no zlib stream. "xx" is 0x7878 = 30840, and a zlib header must be a multiple of 31;
  // here 26 remains.
  struct Case {
    std::string data, error;
  } cases[] = {
      {pack(Json(JsonList{})), "not a pack's files"},
      {pack(JsonObject{{"films.json", kFilms}}), "not a pack's files"},
      {pack(JsonObject{{"mod.json", "{}"}, {"people.json", "{}"}}), "not a pack's file: people.json"},
      {pack(JsonObject{{"mod.json", "{}"}, {"films.json", "{\"records\":{}}"}}), "not a pack's file: films.json"},
      {pack(JsonObject{{"mod.json", "[]"}}), "not a pack's file: mod.json"},
      {pack(JsonObject{{"mod.json", 5}}), "not a pack's file: mod.json"},
      {base64Encode(deflateBytes(std::string(kPackInflateMax + 1, ' '))), "more than 25165824 bytes, or cut short"},
      {base64Encode("xx"), "zlib: invalid header"},
  };
  for (auto& c : cases) {
    auto r = decodePack(c.data);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().in("en"), c.error);
  }
  EXPECT_EQ(decodePack(cases[0].data).error().in("de"), "nicht die Dateien eines Packs");
}

TEST(SharePacks, KeepIntoAnotherFolder) {
  ShareEnv env;
  // The extra key x shows later that retitling a copy leaves the other keys of mod.json alone.
  env.put("host", "a", "mod.json", R"({"title":"Alpha","x":1})");
  env.put("host", "a", "films.json", kFilms);
  env.put("host", std::string(40, 'L'), "mod.json", "{}");
  // Must run before the switch to the guest, since packOffer reads from the mods folder in use.
  auto offer = packOffer({"a", std::string(40, 'L')});
  ASSERT_TRUE(offer);
  Json packs = *offer;
  // Valid base64 and zlib, but a list where the files should be. It is added by hand because
  // packOffer builds its entries from real folders.
  packs.list()->push_back(Json(JsonObject{{"name", "broken"}, {"title", "B"}, {"data", base64Encode(deflateBytes("[]"))}}));

  env.use("guest");
  OfferClient c;
  // Ann carries the host mark, so her name goes into the titles of renamed copies.
  c.state = Json(JsonObject{{"players", JsonList{JsonObject{{"name", "Ann"}, {"host", 1}}, JsonObject{{"name", "Bo"}}}}});
  ASSERT_TRUE(mp::takeOffer(c, &packs));
  EXPECT_EQ(states(c), "a=new " + std::string(40, 'L') + "=new broken=bad ");
  // The cast turns the temporary into something whose address can be taken; it lives until the
  // call has returned.
  auto kept = mp::keepOffer(c, &(const Json&)Json("a"), "de");
  ASSERT_TRUE(kept) << kept.error().what();
  EXPECT_EQ(pyDump(Json(*kept)), R"([{"as":"a","name":"a"}])");
  env.use("host");
  auto hostFiles = env.files("host", "a");
  EXPECT_EQ(env.files("guest", "a"), hostFiles);  // byte for byte
  env.use("guest");
  EXPECT_EQ(states(c).substr(0, 7), "a=same ");

  // A different pack of that name: "differs", kept as a-2 titled after the host.
  env.put("guest", "a", "films.json", R"({"records":[]})");
  EXPECT_EQ(states(c).substr(0, 10), "a=differs ");
  kept = mp::keepOffer(c, &(const Json&)Json("a"), "de");
  ASSERT_TRUE(kept);
  // The guest's own "a" stays as it is and the host's pack goes beside it under the next name.
  EXPECT_EQ(pyDump(Json(*kept)), R"([{"as":"a-2","name":"a"}])");
  // Only mod.json is written anew, with the suffix in the language passed to keepOffer; films.json
  // below stays byte for byte.
  EXPECT_EQ(env.files("guest", "a-2")["mod.json"], "{\n \"title\": \"Alpha (von Ann)\",\n \"x\": 1\n}");
  EXPECT_EQ(env.files("guest", "a-2")["films.json"], kFilms);
  EXPECT_EQ(states(c).substr(0, 7), "a=same ");  // the kept copy matches, its title aside
  // Keeping the same pack again must find a-2 and report it, not add an a-3, even when asked in
  // another language.
  auto before = env.folders("guest");
  kept = mp::keepOffer(c, &(const Json&)Json("a"), "en");
  EXPECT_EQ(pyDump(Json(*kept)), R"([{"as":"a-2","name":"a"}])");
  EXPECT_EQ(env.folders("guest"), before);

  // A 40-character name kept as copy 2: cut to 38 and "-2".
  env.put("guest", std::string(40, 'L'), "mod.json", R"({"other":1})");
  kept = mp::keepOffer(c, &(const Json&)Json(std::string(40, 'L')), "en");
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)[0].text("as"), std::string(38, 'L') + "-2");
  // The host's mod.json was "{}", so the title is built from the full 40-letter name, not from the
  // shortened folder name.
  EXPECT_EQ(env.files("guest", std::string(38, 'L') + "-2")["mod.json"], "{\n \"title\": \"" + std::string(40, 'L') + " (from Ann)\"\n}");

  // The broken pack, a name not offered, and all of them.
  EXPECT_EQ(mp::keepOffer(c, &(const Json&)Json("broken"), "de").error().in("de"),
            "dieses Pack des Hosts lässt sich hier nicht lesen");
  EXPECT_EQ(mp::keepOffer(c, &(const Json&)Json("zz"), "en").error().in("en"), "no such thing");
  // A null name means all packs. The unreadable one is passed over without an error, leaving two
  // results.
  auto all = mp::keepOffer(c, nullptr, "en");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 2u);
  // No folder with the prefix .keep- may remain among the guest's packs after all these calls.
  for (auto& f : env.folders("guest")) EXPECT_NE(f.substr(0, 6), ".keep-");

  // A title that is no text fails the offer as a whole; the old one stays. An invalid offer is empty.
  Json badTitle = JsonList{JsonObject{{"name", "q"}, {"title", 3}, {"data", "x"}}};
  EXPECT_FALSE(mp::takeOffer(c, &badTitle));
  EXPECT_EQ(states(c).substr(0, 7), "a=same ");
  Json blank = JsonList{JsonObject{{"name", "a b"}, {"data", "x"}}};
  // Unlike the bad title, a bad name does not make the call fail: the previous offer is replaced
  // by an empty one.
  ASSERT_TRUE(mp::takeOffer(c, &blank));
  EXPECT_EQ(states(c), "");
  EXPECT_EQ(pyDump(Json(*mp::keepOffer(c, nullptr, "en"))), "[]");
}

TEST(SharePacks, KeptNames) {
  EXPECT_EQ(*keptName("abc", 2), "abc-2");
  EXPECT_EQ(*keptName(std::string(40, 'x'), 12), std::string(37, 'x') + "-12");
  EXPECT_EQ(keptName(std::string(39, 'x'), 2)->size(), 40u);
  // Without a player list there is still a name to put into a title.
  EXPECT_EQ(hostOf(Json()), "Host");
  EXPECT_EQ(hostOf(*parseJSON(R"({"players":[{"name":"A","host":true},{"name":"","host":true}]})")), "A");
}
