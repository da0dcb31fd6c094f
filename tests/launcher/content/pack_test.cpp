/*
 * Packs the test game's documents into the game's numbered resources with buildTables and checks
 * the result byte by byte, or the exact English and German text when packing is refused. The tests
 * edit a copy of those documents, pack it, and then read sizes, offsets and length-prefixed texts
 * out of the resources. Single records go through packRecord. The last test puts hand-made tables
 * into an already packed set and looks at which bytes patchStartSave writes into a start save.
 */
#include <gtest/gtest.h>

#include <functional>

#include "content/docs.h"
#include "content/pack.h"
#include "content_test_util.h"

using namespace content;

namespace {

// Dereferences the parse result unchecked, so the literals passed here must be valid JSON.
Json J(const std::string& s) { return *parseJSON(s); }

// Each case changes the test game's documents; packing must fail with these texts.
TEST(Pack, RefusesWithMessagesInBothLanguages) {
  // One edit to the documents and the complete error it must cause in both languages; the texts
  // are compared whole, so a changed word or number in a message has to be changed here too.
  struct Case {
    std::function<void(Docs&)> change;
    std::string en, de;
  };
  // Builds an edit that overwrites one field of an existing record. The closure runs later, in the
  // loop below, when the arguments of this call are gone, so it captures them by value. The record
  // is dereferenced unchecked, so the id must exist in the test game.
  auto set = [](const char* table, int id, const char* key, Json v) {
    return [=](Docs& d) { (*ctest::rec(d, table, id))[key] = v; };
  };
  // Many values sit just past a limit: 256 for a byte, -129 for a signed one, 256 letters where
  // 255 fit. "0x16" is offset 22, so its two bytes would fill 22 and 23, while a 23-byte record
  // ends at 22. Indexes in messages count from 0: genre_rule[2] is the third number.
  std::vector<Case> cases = {
      {[](Docs& d) { d.erase("films"); }, "films: no table", "Filme: keine Tabelle"},
      {[](Docs& d) { d["ads"]["records"] = JsonList{}; }, "ads: no entries", "Werbeverträge: keine Einträge"},
      {[](Docs& d) { d["series"]["records"] = 3; }, "series: no list of records", "Serien: keine Liste von Einträgen"},
      {[](Docs& d) { d["films"]["records"].list()->push_back(J(R"({"id":-2})")); }, "film #-2: no such number",
       "Film #-2: keine solche Nummer"},
      {[](Docs& d) { d["films"]["records"].list()->push_back(J(R"({"id":1000})")); },
       "film #1000: the number is too high (at most 999)", "Film #1000: die Nummer ist zu hoch (höchstens 999)"},
      {[](Docs& d) { d["news_nodes"]["records"].list()->push_back(J(R"({"id":401})")); },
       "news node #401: the number is too high (at most 400)", "Nachricht #401: die Nummer ist zu hoch (höchstens 400)"},
      {set("films", 5, "price", 3000000000LL), "film #5, price: 3000000000 is not between -2147483648 and 2147483647",
       "Film #5, price: 3000000000 liegt nicht zwischen -2147483648 und 2147483647"},
      {set("films", 5, "price", 1.0), "film #5, price: 1.0 is not a whole number", "Film #5, price: 1.0 ist keine ganze Zahl"},
      {set("films", 5, "price", true), "film #5, price: true is not a whole number", "Film #5, price: true ist keine ganze Zahl"},
      {set("films", 5, "price", "5"), "film #5, price: \"5\" is not a whole number", "Film #5, price: \"5\" ist keine ganze Zahl"},
      {set("films", 5, "genre", 256), "film #5, genre: 256 is not between 0 and 255",
       "Film #5, genre: 256 liegt nicht zwischen 0 und 255"},
      {set("ads", 1, "genre_rule", J("[1,2]")), "ad #1, genre_rule: 2 values, it takes 3 numbers",
       "Werbevertrag #1, genre_rule: 2 Werte, es braucht 3 Zahlen"},
      {set("ads", 1, "genre_rule", 4), "ad #1, genre_rule: not a list, it takes 3 numbers",
       "Werbevertrag #1, genre_rule: keine Liste, es braucht 3 Zahlen"},
      {set("ads", 1, "genre_rule", J("[1,2,-129]")), "ad #1, genre_rule[2]: -129 is not between -128 and 127",
       "Werbevertrag #1, genre_rule[2]: -129 liegt nicht zwischen -128 und 127"},
      {set("films", 5, "unknown", 7), "film #5, unknown: not an object of offsets", "Film #5, unknown: kein Objekt aus Stellen"},
      {set("films", 5, "unknown", J(R"({"0x16":"0102"})")), "film #5, unknown 0x16: beyond the entry's 23 bytes",
       "Film #5, unknown 0x16: jenseits der 23 Bytes des Eintrags"},
      {set("films", 5, "unknown", J(R"({"0x13":""})")), "film #5, unknown 0x13: \"\" is not hex",
       "Film #5, unknown 0x13: \"\" ist kein Hex"},
      {set("films", 5, "unknown", J(R"({"13":"01"})")), "film #5, unknown 13: not an offset (0x..)",
       "Film #5, unknown 13: keine Stelle (0x..)"},
      {set("films", 5, "unknown", J(R"({"0X13":"01"})")), "film #5, unknown 0X13: not an offset (0x..)",
       "Film #5, unknown 0X13: keine Stelle (0x..)"},
      {set("films", 1, "text", J(R"({"en":[")" + std::string(256, 'a') + R"(","d"]})")),
       "film #1, English title: 256 bytes, at most 255", "Film #1, englischer Titel: 256 Bytes, höchstens 255"},
      {set("films", 1, "text", J(R"({"de":["ok","Preis 5 €"]})")),
       "film #1, German description: \"€\" cannot be written in the game's character set (code page 437)",
       "Film #1, deutsche Beschreibung: \"€\" lässt sich im Zeichensatz des Spiels (Codepage 437) nicht schreiben"},
      {set("series", 2, "text", J(R"({"en":["t","d","e1",4]})")), "series #2, English text of episode 1: 4 is not a text",
       "Serie #2, englischer Text von Folge 1: 4 ist kein Text"},
      {set("films", 1, "text", J(R"({"en":null})")), "film #1, English texts: none", "Film #1, englische Texte: keine"},
      {set("films", 1, "text", J(R"({"en":{"raw":"1g"}})")), "film #1, English texts: raw is not hex",
       "Film #1, englische Texte: raw ist kein Hex"},
      {set("films", 1, "text", J(R"({"en":"x"})")), "film #1, English texts: \"x\" is not a list of texts",
       "Film #1, englische Texte: \"x\" ist keine Liste von Texten"},
      {set("news_topics", 1, "text", J(R"({"de":["1","2","3","4","5","6","7","8","9"]})")),
       "news topic #1, German texts: 9 instead of 10 (phrases)", "Nachrichten-Thema #1, deutsche Texte: 9 statt 10 (Phrasen)"},
      {set("ads", 3, "text", J(R"({"en":"x"})")), "ad #3, English texts: \"x\" is not a list of advertiser, slogan",
       "Werbevertrag #3, englische Texte: \"x\" ist keine Liste (Werbekunde, Slogan)"},
      {set("ads", 3, "text", J(R"({"en":["a","€"]})")),
       "ad #3, English slogan: \"€\" cannot be written in the game's character set (code page 437)",
       "Werbevertrag #3, englischer Slogan: \"€\" lässt sich im Zeichensatz des Spiels (Codepage 437) nicht schreiben"},
      {[](Docs& d) { d["news_topics"]["text_extra"] = J(R"({"de":{"561":"x"}})"); },
       "news topics: text_extra de 561: not a phrase slot", "Nachrichten-Themen: text_extra de 561: kein Platz für eine Phrase"},
      {[](Docs& d) { d["news_topics"]["text_extra"] = J(R"({"en":{"3":"a€€b"}})"); },
       "news topics: text_extra en 3: \"€€\" cannot be written in the game's character set (code page 437)",
       "Nachrichten-Themen: text_extra en 3: \"€€\" lässt sich im Zeichensatz des Spiels (Codepage 437) nicht schreiben"},
      {[](Docs& d) { d["films"]["text_tail"] = J(R"({"en":"zz"})"); }, "films: text_tail en: not hex",
       "Filme: text_tail en: kein Hex"},
      {[](Docs& d) {
         // One high id is enough to raise a count to 999. The size follows from the message: 799
         // extra films at 18 bytes and 949 extra series at 41 add 14382 + 38909 = 53291 to a base
         // of 38676, which gives 91967.
         d["films"]["records"].list()->push_back(J(R"({"id":999})"));
         d["series"]["records"].list()->push_back(J(R"({"id":999})"));
       },
       "999 films, 999 series and 50 ads: a savegame would have 91967 bytes, at most 65520 (each film past 200 takes 18, "
       "each series past 50 41, each ad past 50 1)",
       "999 Filme, 999 Serien und 50 Werbespots: ein Spielstand hätte 91967 Bytes, höchstens 65520 (jeder Film über 200 "
       "braucht 18, jede Serie über 50 41, jeder Werbespot über 50 1)"},
  };
  // Built once and copied for each case, so that one case's damage does not reach the next.
  auto base = ctest::testGameDocs();
  for (auto& c : cases) {
    auto d = base;
    c.change(d);
    auto r = buildTables(d);
    // Must stop the test when packing succeeds, since the lines below read the error.
    ASSERT_FALSE(r) << c.en;
    EXPECT_EQ(r.error().in("en"), c.en);
    EXPECT_EQ(r.error().in("de"), c.de);
  }
}

// The numbers in brackets are resource numbers: 201 holds the film records of 23 bytes, 207 the
// German film texts, 46 the ads' texts and 247 English news phrases.
TEST(Pack, GrowsFillsAndWritesWhatIsGiven) {
  auto base = ctest::testGameDocs();
  // Highest id 250: 251 records, the missing ones zero.
  auto d = base;
  // Record 0 takes space too, so id 250 needs 251 records. Genre is a record's first byte, hence
  // the 3 at 23 * 250.
  d["films"]["records"].list()->push_back(J(R"({"id":250,"genre":3})"));
  auto p = buildTables(d);
  ASSERT_TRUE(p) << p.error().what();
  EXPECT_EQ((*p)[201].size(), 23u * 251);
  EXPECT_EQ((*p)[201][23 * 250], 3);
  EXPECT_EQ((*p)[201][23 * 249], 0);
  // Only film 7: 201 records, all zero but 7.
  d = base;
  // The table keeps at least 201 records even when the highest id is 7. The unknown run at 0x13
  // covers bytes 19 and 20; the one at 0x08 stays as given because this record has no price.
  d["films"]["records"] = JsonList{J(R"({"id":7,"genre":4,"unknown":{"0x13":"0102","0x08":"ff"}})")};
  p = buildTables(d);
  ASSERT_TRUE(p) << p.error().what();
  ASSERT_EQ((*p)[201].size(), 23u * 201);
  for (size_t i = 0; i < (*p)[201].size(); ++i) {
    // Wraps to a huge value for bytes before film 7; the test on i / 23 comes first, so o is not
    // used there.
    size_t o = i - 23 * 7;
    uint8_t want = i / 23 != 7 ? 0 : o == 0 ? 4 : o == 19 ? 1 : o == 20 ? 2 : o == 8 ? 0xff : 0;
    ASSERT_EQ((*p)[201][i], want) << i;
  }
  // A price field wins over an unknown run that overlaps it.
  auto rec = packRecord(*tableDef("films"), 1, J(R"({"price":258,"unknown":{"0x08":"ff"}})"));
  ASSERT_TRUE(rec);
  // 258 is 0x0102, stored low byte first from offset 8: 2, then 1 in place of any part of the ff.
  EXPECT_EQ((*rec)[8], 2);
  EXPECT_EQ((*rec)[9], 1);
  // A raw text item packs as it stands; an ad without text packs two empty texts.
  d = base;
  (*ctest::rec(d, "films", 1))["text"] = J(R"({"de":{"raw":"1a4469"},"en":["t","d"]})");
  // Removes the key altogether, which differs from the null or malformed texts refused above.
  ctest::rec(d, "ads", 2)->obj()->erase("text");
  p = buildTables(d);
  ASSERT_TRUE(p) << p.error().what();
  // The block opens with 16-bit offsets, low byte first. Film 1's text is item 0: it starts at
  // 402, right after 201 offsets of two bytes, and item 1 starts at 405, three raw bytes later.
  Bytes de = (*p)[207];
  EXPECT_EQ(de[0] | de[1] << 8, 402);
  EXPECT_EQ(de[2] | de[3] << 8, 405);
  EXPECT_EQ(ctest::hex(Bytes(de.begin() + 402, de.begin() + 405)), "1a4469");
  // 51 entries in two groups, indexed directly by ad number, so index 2 in both groups is ad 2.
  auto back = parseLens((*p)[46], 51, 2);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->groups[0][2], "");
  EXPECT_EQ(back->groups[1][2], "");
  // A text_extra entry for slot 0 fills slot 0.
  d = base;
  // Slots run from 0 to 560. This replaces text_extra as a whole, and slot 511, which it does not
  // name, comes out empty.
  d["news_topics"]["text_extra"] = J(R"({"en":{"0":"zero"}})");
  p = buildTables(d);
  ASSERT_TRUE(p);
  EXPECT_EQ(parseLens((*p)[247], 561, 1)->groups[0][0], "zero");
  EXPECT_EQ(parseLens((*p)[247], 561, 1)->groups[0][511], "");
  // 999 films with the game's series and ads fit a savegame of 53058 bytes.
  d = base;
  // 799 films past 200 at 18 bytes add 14382 to the base of 38676, so the limit of 65520 is not
  // reached by films alone.
  d["films"]["records"].list()->push_back(J(R"({"id":999})"));
  EXPECT_TRUE(buildTables(d));
}

// A text block of exactly 65535 bytes packs; one byte more is refused with its size in KB.
TEST(Pack, TextBlockLimit) {
  auto base = ctest::testGameDocs();
  // Measured from the unchanged documents, so the padding below still hits the limit exactly if
  // the test game's texts change.
  size_t size = (*buildTables(base))[248].size();
  // Lengthens one English text by the given number of ASCII letters. Each takes one byte in the
  // game's character set, so the block grows by just that number.
  auto node = [&](size_t grow) {
    auto d = base;
    auto& t = (*ctest::rec(d, "news_nodes", 1))["text"]["en"];
    t = *t.str() + std::string(grow, 'x');
    return buildTables(d);
  };
  auto ok = node(65535 - size);
  ASSERT_TRUE(ok) << ok.error().what();
  EXPECT_EQ((*ok)[248].size(), 65535u);
  auto bad = node(65536 - size);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().in("en"),
            "news nodes: the English texts are 64 KB, at most 64 KB (the game reads them as one resource)");
  EXPECT_EQ(bad.error().in("de"),
            "Nachrichten: die englischen Texte sind 64 KB groß, höchstens 64 KB (das Spiel liest sie als eine Ressource)");
}

// Fills the save with 0xAA, so a byte that is not written can be told from one written as zero.
TEST(Pack, StartSaveScreenplayBlocks) {
  auto docs = ctest::testGameDocs();
  auto packed = *buildTables(docs);
  Bytes save(37605, 0xAA);
  // The same record is patched with flags 4 and 5, which differ in bit 0 alone, to show what that
  // bit does to the episode blocks.
  for (int flags : {4, 5}) {
    Bytes sp(435 * 51, 0);
    sp[435 * 3 + 5] = uint8_t(flags);
    sp[435 * 3 + 8] = 77;  // episode block 0 of screenplay 3
    auto p = packed;
    p[203] = sp;
    auto out = patchStartSave(save, p);
    // Save entries are 353 bytes long and begin with screenplay 1, so screenplay 3 is entry 2, at
    // 6356.
    size_t e = 5650 + 353 * 2;
    EXPECT_EQ(out[e + 1], 77);
    // Blocks are 35 bytes apart from e + 1, so this is block 9. With flags 4 it repeats block 0's
    // 77, with 5 it is 0. Ten blocks end at e + 350, which makes e + 351 the first byte after
    // them.
    EXPECT_EQ(out[e + 1 + 35 * 9], flags == 4 ? 77 : 0) << flags;
    EXPECT_EQ(out[e + 351], 0xAA);  // beyond the blocks nothing changes
  }
  // Film flags: the low four bits from flags and flags2, the high ones kept.
  auto p = packed;
  // A zeroed film table in which film 1 alone has flags, at bytes 6 and 7 of its record.
  Bytes f(23 * 201, 0);
  f[23 * 1 + 6] = 0xA0;  // bits 5 and 7
  f[23 * 1 + 7] = 0x03;
  p[201] = f;
  auto out = patchStartSave(save, p);
  // The upper A is left from the 0xAA fill; the two bits set in each flag byte together turn the
  // lower half into F.
  EXPECT_EQ(out[4], 0xAF);
  EXPECT_EQ(out[2], 0xAA);
  EXPECT_EQ(out[9], 0xAA);
}

}  // namespace
