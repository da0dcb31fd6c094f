/*
 * Checks the content checkers by breaking the test game's documents on purpose and comparing the
 * messages that come back. A test takes the documents from ctest::testGameDocs, edits them or a
 * copy through ctest::rec, and hands the result to a checker, for incomplete and newsProblems
 * together with the unedited documents as the baseline. Messages are compared as whole English or
 * German texts, so a change of wording, order or range format in the checkers shows up here. The
 * data fixes are run on the same documents, and their result must still build into tables.
 */
#include <gtest/gtest.h>

#include "content/checks.h"
#include "content/pack.h"
#include "content_test_util.h"

using namespace content;

namespace {

// Dereferences the parse result unchecked, so the text must be valid JSON.
Json J(const std::string& s) { return *parseJSON(s); }

// An empty list gives "", which is how the cases below say that no message is expected.
std::string joinAll(const std::vector<Msg>& m, const char* lang) {
  std::string s;
  for (auto& x : m) s += (s.empty() ? "" : " | ") + x.in(lang);
  return s;
}

TEST(Checks, TestGameIsPlayableAndCompleteAgainstItself) {
  auto docs = ctest::testGameDocs();
  EXPECT_TRUE(checkDocs(docs));
  EXPECT_TRUE(newGameProblems(docs).empty());
  EXPECT_TRUE(incomplete(docs, docs).empty());
  auto fixed = applyDataFixes(docs).first;
  EXPECT_TRUE(checkDocs(fixed));
  EXPECT_TRUE(incomplete(fixed, docs).empty());
}

TEST(Checks, NewGameNeedsFreeFilmsAndSeries) {
  auto docs = ctest::testGameDocs();
  // Both sources of start films have to shrink, since the count takes marked films first and then
  // cultural programmes on the market. What is left is 8, one short of 3 stations times 3 films.
  for (int id = 1; id <= 4; ++id) (*ctest::rec(docs, "films", id))["flags2"] = 0;
  for (auto& r : *docs["films"]["records"].list())  // cultural programmes off the market
    if (lenientInt(r, "genre") == 6) r["flags"] = lenientInt(r, "flags") & ~0x20;
  auto probs = newGameProblems(docs);
  ASSERT_EQ(probs.size(), 1u);
  EXPECT_EQ(probs[0].in("en"),
            "a new game gives each station 3 films (the marked ones, then cultural programmes on the market): only 8 are "
            "free, it hangs with fewer than 9");
  // An owner takes a record out of the free count, so both counts fall to 0. checkDocs then fails
  // with both problems in one message, films first, joined by "; ".
  for (auto& r : *docs["films"]["records"].list()) r["owner"] = 2;
  for (auto& r : *docs["series"]["records"].list()) r["owner"] = 1;
  auto err = checkDocs(docs);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().in("de"),
            "ein neues Spiel gibt jedem Sender 3 Filme (erst die markierten, dann Kultursendungen vom Markt): nur 0 sind "
            "frei, mit weniger als 9 bleibt es hängen; ein neues Spiel gibt jedem Sender eine Serie (erst die markierten, "
            "dann die Serien 18-20): nur 0 sind frei, mit weniger als 3 bleibt es hängen");
}

TEST(Checks, IncompleteEntries) {
  auto orig = ctest::testGameDocs();
  struct Case {
    std::function<void(Docs&)> change;
    std::string en, de;
  };
  // Entries with only an id, or an id and a genre, draw no message, while film 201 with flags and
  // a title is checked in full. Its genre 11 still counts as missing, and so does a description of
  // blanks and tabs.
  std::vector<Case> cases = {
      {[](Docs& d) { d["films"]["records"].list()->push_back(J(R"({"id":201,"flags":32,"genre":11,"text":{"en":["T"]}})")); },
       "film 201: English description, German title, German description, genre, length, quality, topicality, price",
       "Film 201: englische Beschreibung, deutscher Titel, deutsche Beschreibung, Genre, Länge, Qualität, Aktualität, Preis"},
      {[](Docs& d) { d["films"]["records"].list()->push_back(J(R"({"id":201,"genre":11})")); }, "", ""},
      {[](Docs& d) { (*(*ctest::rec(d, "films", 12))["text"]["de"].list())[1] = " \t"; }, "film 12: German description",
       "Film 12: deutsche Beschreibung"},
      {[](Docs& d) { (*ctest::rec(d, "films", 29))["genre"] = 0; }, "", ""},
      {[](Docs& d) { d["ads"]["records"].list()->push_back(J(R"({"id":51,"fee":500,"spots":2})")); },
       "ad 51: English advertiser, English slogan, German advertiser, German slogan, days, minimum audience",
       "Werbevertrag 51: englischer Werbekunde, englischer Slogan, deutscher Werbekunde, deutscher Slogan, Tage, "
       "Mindestpublikum"},
      {[](Docs& d) { d["ads"]["records"].list()->push_back(J(R"({"id":52})")); }, "", ""},
      {[](Docs& d) { (*ctest::rec(d, "series", 5))["episodes_qtf"] = JsonList(33, Json(0)); },
       "series 5: at least one produced episode", "Serie 5: mindestens eine gedrehte Folge"},
      {[](Docs& d) {
         // All zeros, as in the case before, means no produced episode at all. One nonzero entry
         // gets past that check and reaches the one for episode 1.
         JsonList qtf(33, Json(0));
         qtf[8] = 1;  // episode 2 only: the game counts episodes from 1 on
         (*ctest::rec(d, "series", 5))["episodes_qtf"] = qtf;
       },
       "series 5: a produced episode 1", "Serie 5: eine gedrehte Folge 1"},
      {[](Docs& d) {
         // A screenplay becoming new series 60 of 4 episodes: episodes 2 and 3 without base quality, roles 3, 4,
         // 5 and 9 without their category.
         d["series"]["records"].list()->push_back(J(R"({"id":60,"episodes":4,"blocks":1,"text":{"de":["S"],"en":["S"]}})"));
         auto& sp = *ctest::rec(d, "screenplays", 1);
         // Ties the screenplay to the series added above, whose 4 episodes match the four records
         // filled below; the 350 bytes have room for ten records of 35.
         sp["target"] = 60;
         Bytes eps(350, 0);
         // The two roles each episode uses, written to bytes 4 and 7 of its record. Roles 1 and 2
         // are used too but keep a category, so the message must leave them out.
         int roles[4][2] = {{3, 1}, {4, 5}, {9, 2}, {1, 2}};
         for (int e = 0; e < 4; ++e) {
           // The loop counts from 0 and the message from 1: e of 1 and 2 is reported as episodes
           // 2-3.
           eps[35 * size_t(e)] = e == 1 || e == 2 ? 0 : 40;
           eps[35 * size_t(e) + 4] = uint8_t(roles[e][0]);
           eps[35 * size_t(e) + 7] = uint8_t(roles[e][1]);
         }
         Bytes tail(75, 0);
         // The tail is 15 entries of 4 bytes, then one category byte per role, 60 + 15 = 75. Role
         // 9 has its entry at 32 and its category at 68.
         for (int r = 1; r <= 15; ++r) {
           tail[4 * size_t(r - 1)] = 1;
           tail[60 + size_t(r - 1)] = r == 3 || r == 4 || r == 5 || r == 9 ? 0 : 2;
         }
         // Replaces the whole object, so no other run of the screenplay remains. The first run
         // ends at 8 + 350 = 358, before the second starts at 0x168 = 360.
         sp["unknown"] = JsonObject{{"0x08", ctest::hex(eps)}, {"0x168", ctest::hex(tail)}};
       },
       "screenplay 1: base quality (episodes 2-3), actor category of roles 3-5, 9",
       "Drehbuch 1: Grundqualität (Folgen 2-3), Besetzungsgruppe der Rollen 3-5, 9"},
      {[](Docs& d) {
         auto& sp = *ctest::rec(d, "screenplays", 2);
         Bytes eps(350, 0);
         // A base quality for episode 1 keeps that complaint out of the expected message.
         eps[0] = 40;
         // Writes 17 to 20 at bytes 4, 7, 10 and 13: four sets in the first list, one more than a
         // studio holds.
         for (int k = 0; k < 4; ++k) eps[4 + 3 * size_t(k)] = uint8_t(17 + k);
         sp["unknown"]["0x08"] = ctest::hex(eps);
       },
       "screenplay 2: at most 3 sets in the first list (a studio holds 3)",
       "Drehbuch 2: höchstens 3 Kulissen in der ersten Liste (ein Studio fasst 3)"},
      {[](Docs& d) { (*ctest::rec(d, "screenplays", 4))["target"] = 0; }, "screenplay 4: the programme it becomes",
       "Drehbuch 4: das Programm, das daraus wird"},
      {[](Docs& d) {
         auto& sp = *ctest::rec(d, "screenplays", 4);
         sp["target"] = 0;
         // 700 hex digits are 350 zero bytes, so base quality and shopping list are missing as
         // well as the target.
         sp["unknown"] = JsonObject{{"0x08", std::string(700, '0')}};
       },
       "screenplay 4: the programme it becomes, base quality, shopping list",
       "Drehbuch 4: das Programm, das daraus wird, Grundqualität, Einkaufsliste"},
  };
  // Each case edits its own copy, so changes never add up and orig stays the baseline.
  for (auto& c : cases) {
    auto d = orig;
    c.change(d);
    auto msgs = incomplete(d, orig);
    EXPECT_EQ(joinAll(msgs, "en"), c.en);
    EXPECT_EQ(joinAll(msgs, "de"), c.de);
  }
  // Two neighbours already form a range, and a lone number stands by itself.
  EXPECT_EQ(numRanges({1, 2, 3, 5, 7, 8}), "1-3, 5, 7-8");
  EXPECT_EQ(numRanges({4, 5}), "4-5");
}

TEST(Checks, Film200Fix) {
  auto docs = ctest::testGameDocs();
  auto [fixed, names] = applyDataFixes(docs);
  ASSERT_EQ(names, std::vector<std::string>{"film-200"});
  auto* f = ctest::rec(fixed, "films", 200);
  EXPECT_EQ(*(*f->get("text")->get("en")->list())[0].str(), "Prince of Darkness");
  auto& de = *f->get("text")->get("de")->list();
  ASSERT_EQ(de.size(), 2u);
  EXPECT_EQ(*de[0].str(), "Die Fürsten der Dunkelheit");
  // size() counts bytes, so an umlaut in UTF-8 counts as two.
  EXPECT_EQ(de[1].str()->size(), 79u);
  // 5 with bit 0x20 added is 37.
  EXPECT_EQ(f->get("flags")->integer(), 37);
  EXPECT_EQ(ctest::rec(docs, "films", 200)->get("flags")->integer(), 5);  // the given documents stay
  // A second run finds nothing left to repair.
  EXPECT_TRUE(applyDataFixes(fixed).second.empty());
  (*ctest::rec(docs, "films", 200))["price"] = 90001;
  // With another price the film is no longer the entry the fix looks for, so its flags stay at 5.
  auto again = applyDataFixes(docs).first;
  EXPECT_EQ(ctest::rec(again, "films", 200)->get("flags")->integer(), 5);
  // The repaired film packs.
  EXPECT_TRUE(buildTables(fixed));
}

}  // namespace

// News values the editor's fields allow and the news agency cannot play: each named by table,
// record and field; what the game's own tables hold is not held against a pack.
TEST(Checks, NewsProblems) {
  auto orig = ctest::testGameDocs();
  EXPECT_TRUE(newsProblems(orig, orig).empty());
  // In the parts cases 2007 refers to topic 7, while 60 is taken as a topic number beyond the 50
  // there are. The limits themselves are legal: a node value of 100 passes and 127 does not.
  struct Case {
    std::function<void(Docs&)> change;
    std::string en;
  } cases[] = {
      {[](Docs& d) { (*ctest::rec(d, "news_nodes", 5))["value"] = 127; }, "news node #5, value: 127 is not between 0 and 100"},
      {[](Docs& d) { (*ctest::rec(d, "news_nodes", 5))["value"] = 100; }, ""},
      {[](Docs& d) { (*ctest::rec(d, "news_nodes", 5))["successors"] = J("[500, 9999, 0, 400]"); },
       "news node #5, successors: 500 is neither a news node (1-400) nor the end (9999)"},
      {[](Docs& d) { (*ctest::rec(d, "news_nodes", 5))["successors"] = J("[0, 0, 0, 0]"); }, ""},
      {[](Docs& d) { (*(*ctest::rec(d, "news_topics", 3))["phrase_value"].list())[4] = 11; },
       "news topic #3, phrase values: 11 is not between 0 and 10"},
      {[](Docs& d) { (*ctest::rec(d, "news_templates", 1))["start_node"] = 0; },
       "news template #1, start node: 0 is not between 1 and 400"},
      {[](Docs& d) { (*ctest::rec(d, "news_templates", 1))["parts"] = J("[60, 1000, 2003, 0, 3000]"); },
       "news template #1, parts: 60: no such news topic (1-50) | news template #1, parts: 3000 is not between -999 and 2999"},
      {[](Docs& d) {
         (*ctest::rec(d, "news_templates", 1))["parts"] = J("[2007, 0, 0, 0, 0]");
         (*ctest::rec(d, "news_topics", 7))["phrase_value"] = JsonList(10, Json(0));
       },
       "news template #1, parts: news topic 7 has no phrase"},
  };
  // A case with text only has to appear among the messages, since one change may cause several; an
  // empty one demands that there are none.
  for (auto& c : cases) {
    Docs d = orig;
    c.change(d);
    std::string got;
    for (auto& m : newsProblems(d, orig)) got += (got.empty() ? "" : " | ") + m.in("en");
    if (c.en.empty())
      EXPECT_EQ(got, "");
    else
      EXPECT_NE(got.find(c.en), std::string::npos) << got;
  }
  // Starts from a fresh copy, so the single wrong value must give exactly one message.
  Docs d = orig;
  (*ctest::rec(d, "news_nodes", 5))["value"] = 200;
  auto probs = newsProblems(d, orig);
  ASSERT_EQ(probs.size(), 1u);
  EXPECT_EQ(probs[0].in("de"), "Nachricht #5, Wert: 200 liegt nicht zwischen 0 und 100");
}
