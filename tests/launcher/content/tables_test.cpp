/*
 * Checks the conversion between a game's stored resources and its table documents in both
 * directions. A test game supplies the resources, exporting turns them into one document per
 * table, and packing turns those documents back into bytes that must match the originals. Other
 * tests replace or remove resources before exporting, or pass in hand-made records and JSON, to
 * fix what is kept, in which form and order, and which error a bad input gives.
 */
#include <gtest/gtest.h>

#include "content/docs.h"
#include "content/pack.h"
#include "content_test_util.h"

using namespace content;

namespace {

// Copies the bytes out, so that a comparison is between two owned byte strings by content.
Bytes view(ByteView v) { return Bytes(v.begin(), v.end()); }

// Every table of the test game exported and packed back gives the stored bytes exactly: records,
// both text blocks of each table (tails and extra phrase slots included), the studios inside the
// start savegame, and the start savegame itself after patching.
TEST(Tables, ExportAndPackGiveTheSameBytes) {
  auto res = ctest::testGameResources();
  auto docs = exportTables(res);
  ASSERT_TRUE(docs) << docs.error().what();
  auto packed = buildTables(*docs);
  ASSERT_TRUE(packed) << packed.error().what();
  for (auto& t : tableList()) {
    // Studios are compared with a slice of resource 43 instead of a resource of their own. The 208
    // bytes from offset 34642 hold 13 studios, so 16 bytes each.
    if (t.name == "studios") {
      auto r43 = view(*res.get(43));
      EXPECT_EQ((*packed)[kStudiosKey], Bytes(r43.begin() + 34642, r43.begin() + 34642 + 208));
      continue;
    }
    EXPECT_EQ((*packed)[t.resource], view(*res.get(t.resource))) << t.name;
    if (t.texts.kind != TextKind::None) {
      for (auto lang : kLangs) {
        EXPECT_EQ((*packed)[t.texts.resource(lang)], view(*res.get(t.texts.resource(lang)))) << t.name << " " << lang;
      }
    }
  }
  // The studios go back in unchanged, so the patch must leave the rest of the savegame as it was
  // too.
  EXPECT_EQ(patchStartSave(*res.get(43), *packed), view(*res.get(43)));
}

}  // namespace

namespace {

// A game whose resources are the test game's with some replaced.
Resources withResources(std::map<int, Bytes> change) {
  auto g = kit::build_test_game();
  for (auto& [n, b] : change) {
    // Source 2 is asked first, so a number held by both sources is replaced only there, and a
    // number held by neither is added to source 1.
    if (g.source2.res.count(n)) g.source2.set(n, b);
    else g.source1.set(n, b);
  }
  return ctest::testGameResources(g);
}

TEST(Tables, ExportCountsIdsAndSizes) {
  auto docs = ctest::testGameDocs();
  std::map<std::string, int> counts = {{"films", 201},       {"series", 51},      {"screenplays", 51},
                                       {"ads", 51},          {"news_nodes", 401}, {"news_topics", 51},
                                       {"news_templates", 51}, {"studios", 13}};
  for (auto& [t, c] : counts) EXPECT_EQ(docs[t]["count"].integer(), c) << t;
  auto& films = *docs["films"]["records"].list();
  ASSERT_EQ(films.size(), 200u);  // record 0 is empty and left out
  EXPECT_EQ(films.front().get("id")->integer(), 1);

  auto base = kit::build_test_game();
  Bytes f = base.source1.res[201];
  Bytes grown = f;
  // Growing the films to 250 records also needs longer text blocks: each starts with a two-byte
  // length per film, so 250 films take 500 bytes, and zeros mean empty texts.
  grown.resize(23 * 250, 0);
  auto d250 = exportTable(withResources({{201, grown}, {207, Bytes(500, 0)}, {252, Bytes(500, 0)}}), *tableDef("films"));
  ASSERT_TRUE(d250) << d250.error().what();
  EXPECT_EQ(d250->get("count")->integer(), 250);
  // These sizes are 1001 records, 200 records, and 201 records with 5 bytes over. Each is refused
  // with the stock size, 201 * 23 = 4623, in the message.
  for (size_t size : {size_t(23 * 1001), size_t(23 * 200), size_t(23 * 201 + 5)}) {
    Bytes b(size, 0);
    auto r = exportTables(withResources({{201, b}}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().what(), "films: resource size " + std::to_string(size) + ", expected 4623");
  }
}

TEST(Tables, UnknownRunsAndTextForms) {
  Bytes film(23, 0);
  // Byte 19 is 0x13, where a run of four unknown bytes begins. One nonzero byte keeps the whole
  // run, written in hex; a run of zeros is left out.
  film[19] = 1;
  auto o = unpackRecord(*tableDef("films"), film);
  ASSERT_TRUE(o.count("unknown"));
  EXPECT_EQ(pyDump(o["unknown"]), R"({"0x13":"01000000"})");
  film[19] = 0;
  EXPECT_FALSE(unpackRecord(*tableDef("films"), film).count("unknown"));
  Bytes sp(435, 0);
  // Sets the last byte of the run at 8, which is 350 bytes long and so gives 700 hex digits. The
  // next line sets the first byte of the run at 360 (0x168), whose 75 bytes give 150.
  sp[8 + 349] = 1;
  sp[360] = 2;
  auto s = unpackRecord(*tableDef("screenplays"), sp);
  EXPECT_EQ(s["unknown"].get("0x08")->str()->size(), 700u);
  EXPECT_EQ(s["unknown"].get("0x168")->str()->size(), 150u);
  // Written documents order unknown runs by offset and extra slots by number.
  std::string text = canonicalDoc("screenplays", Json(JsonObject{{"records", JsonList{Json(s)}}})).marshal();
  EXPECT_LT(text.find("0x08"), text.find("0x168"));
  // Sorted as text these keys would be 10, 511, 9, so the expected order shows that slots are
  // compared as numbers.
  Json extra = *parseJSON(R"({"text_extra":{"en":{"511":"a","10":"b","9":"c"}}})");
  EXPECT_EQ(canonicalDoc("news_topics", extra).marshal(), R"({"text_extra":{"en":{"9":"c","10":"b","511":"a"}}})");

  auto docs = ctest::testGameDocs();
  // Film 200's German item does not read back: kept as its bytes; the others are lists.
  EXPECT_EQ(*ctest::rec(docs, "films", 200)->get("text")->get("de")->get("raw")->str(),
            "1a446965204681727374656e2064657266");
  EXPECT_TRUE(ctest::rec(docs, "films", 199)->get("text")->get("de")->isList());
  EXPECT_EQ(*(*ctest::rec(docs, "films", 1)->get("text")->get("de")->list())[1].str(),
            "Beschreibung von Film 1: schön und grün.");
  // Tails and extra phrase slots.
  EXPECT_EQ(pyDump(docs["films"]["text_tail"]), R"({"en":"ff00"})");
  EXPECT_EQ(pyDump(docs["news_topics"]["text_extra"]), R"({"de":{"511":"Sonderphrase"},"en":{"511":"extra phrase"}})");
  EXPECT_EQ(docs["series"].get("text_tail"), nullptr);
  // Ad 0 is all zero with empty texts: left out.
  EXPECT_EQ(ctest::rec(docs, "ads", 0), nullptr);
  auto g = kit::build_test_game();
  std::vector<std::string> who;
  Bytes block;  // advertisers with one for ad 0, no slogans
  // The block is stored by column: 51 two-byte lengths, low byte first, then the 51 advertiser
  // texts, then the slogan lengths. Here that is 102 + 256 + 102 bytes.
  for (int i = 0; i < 51; ++i) {
    std::string w = i == 0 ? "Nobody" : "Firma";
    block.push_back(uint8_t(w.size()));
    block.push_back(0);
    who.push_back(w);
  }
  for (auto& w : who) block.insert(block.end(), w.begin(), w.end());
  for (int i = 0; i < 51; ++i) block.push_back(0), block.push_back(0);
  g.source2.set(46, block);
  auto d2 = *exportTables(ctest::testGameResources(g));
  ASSERT_NE(ctest::rec(d2, "ads", 0), nullptr);
  // One nonempty text in one language is enough to keep ad 0, although its record is still all
  // zero.
  EXPECT_EQ(pyDump(*ctest::rec(d2, "ads", 0)->get("text")), R"({"de":["Nobody",""],"en":["",""]})");
}

TEST(Tables, ExportFailsOnCutTextBlocks) {
  // One byte short of the length table, which takes 201 * 2 = 402 bytes.
  auto r = exportTables(withResources({{207, Bytes(401, 0)}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().what(), "unpack_from requires a buffer of at least 402 bytes");
  auto l = exportTables(withResources({{247, Bytes(1121, 0)}}));
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().what(), "unpack_from: the length table is cut off");
  // With nothing replaced the export succeeds, so the failures above come from the cut blocks and
  // not from the helper.
  auto m = exportTables(withResources({}));
  ASSERT_TRUE(m);
  auto g = kit::build_test_game();
  g.source1.res.erase(45);
  auto missing = exportTables(ctest::testGameResources(g));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().what(), "resource 45");
}

TEST(Tables, RecordsErrors) {
  struct Case {
    const char* doc;
    const char* en;
    const char* de;
  } cases[] = {
      {R"({"records":5})", "no list of records", "keine Liste von Einträgen"},
      {R"({"records":[{"id":1},[1]]})", "an entry that is not an object: [1]", "ein Eintrag, der kein Objekt ist: [1]"},
      {R"({"records":[{"x":1}]})", "an entry without its number (id): null", "ein Eintrag ohne seine Nummer (id): null"},
      {R"({"records":[{"id":1.0}]})", "an entry without its number (id): 1.0", "ein Eintrag ohne seine Nummer (id): 1.0"},
  };
  for (auto& c : cases) {
    // The parsed document is a temporary that is gone after this line, so only the error may be
    // read from the result.
    auto r = records(*parseJSON(c.doc));
    ASSERT_FALSE(r) << c.doc;
    EXPECT_EQ(r.error().in("en"), c.en);
    EXPECT_EQ(r.error().in("de"), c.de);
  }
  // The index points into the document, which must outlive it.
  auto doc = parseJSON(R"({"records":[{"id":3,"a":1},{"id":3,"a":2}]})");
  ASSERT_TRUE(doc);
  auto ok = records(*doc);
  ASSERT_TRUE(ok);
  // A repeated id is no error: the list keeps both entries, while the index holds the later one.
  EXPECT_EQ(ok->list.size(), 2u);
  EXPECT_EQ(ok->byId.at(3)->get("a")->integer(), 2);
}

}  // namespace
