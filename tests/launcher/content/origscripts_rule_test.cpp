// The launcher's original-screenplays rule and the engine's tables come from one source: the rule's
// records pack into the engine's record bytes, its texts are the engine's, its series and films the
// engine's entries.
#include <gtest/gtest.h>

#include "content/pack.h"
#include "content/tables.h"
#include "cp437.h"
#include "origscripts.h"

using namespace content;

// Records are matched by position, not by id: entry i of the parsed rule is held against element i
// of the engine's array, so both must list their entries in the same order. The size assertions
// come first, since the loops run to the JSON list's length and index the engine's array with it.
TEST(OrigScriptsRule, MatchesTheEngineTables) {
  auto rule = parseJSON(zorbel::origscripts_rule_text());
  ASSERT_TRUE(rule) << rule.error().what();
  const JsonList* sps = rule->get("screenplays")->list();
  ASSERT_TRUE(sps);
  ASSERT_EQ(sps->size(), size_t(zorbel::kOrigScriptsScreenplays));
  // Hash of a value-initialized head; each screenplay entry must carry it as "head", whatever its
  // number.
  const std::string blank = zorbel::head_hash_hex(zorbel::head_hash({}));
  for (size_t i = 0; i < sps->size(); ++i) {
    const Json& e = (*sps)[i];
    const auto& sp = zorbel::origscripts_sp[i];
    SCOPED_TRACE(sp.number);
    EXPECT_EQ(e.get("id")->integer(), sp.number);
    EXPECT_EQ(e.text("head"), blank);
    auto packed = packRecord(*tableDef("screenplays"), sp.number, *e.get("record"));
    ASSERT_TRUE(packed);
    EXPECT_EQ(*packed, Bytes(sp.rec, sp.rec + zorbel::kScreenplayRecord));
    // The order must follow the second index of origscripts_txt: 0 is German, 1 is English.
    const char* langs[] = {"de", "en"};
    for (int l = 0; l < 2; ++l) {
      const JsonList* t = e.get("text")->get(langs[l])->list();
      ASSERT_TRUE(t);
      ASSERT_EQ(t->size(), 16u);
      for (size_t k = 0; k < 16; ++k) {
        // A null pointer in the engine's array stands for an empty slot and must be JSON null in
        // the rule, not an empty string.
        const char* want = zorbel::origscripts_txt[i][l][k];
        if (!want) {
          EXPECT_TRUE((*t)[k].isNull()) << langs[l] << k;
          continue;
        }
        ASSERT_TRUE((*t)[k].str()) << langs[l] << k;
        // The engine's text is in code page 437, so it is decoded before the comparison with the
        // JSON string.
        EXPECT_EQ(*(*t)[k].str(), zorbel::cp437_decode(std::string_view(want)));
      }
    }
  }
  const JsonList* series = rule->get("series")->list();
  ASSERT_EQ(series->size(), size_t(zorbel::kOrigScriptsSeries));
  for (size_t i = 0; i < series->size(); ++i) {
    const Json& s = (*series)[i];
    const auto& w = zorbel::origscripts_series[i];
    EXPECT_EQ(s.get("id")->integer(), w.number);
    EXPECT_EQ(s.get("genre")->integer(), w.genre);
    EXPECT_EQ(s.get("episodes_orig")->integer(), w.episodes_orig);
    EXPECT_EQ(s.get("episodes")->integer(), w.episodes);
    // A fixed 1: this value is not compared with the engine's entry.
    EXPECT_EQ(s.get("blocks")->integer(), 1);
    EXPECT_EQ(s.get("family")->integer(), w.family);
    EXPECT_EQ(s.get("critics")->integer(), w.critics);
    EXPECT_EQ(s.get("press")->integer(), w.press);
    EXPECT_EQ(s.get("price")->integer(), w.price);
    EXPECT_EQ(s.get("episode_price")->integer(), w.episode_price);
  }
  const JsonList* films = rule->get("films")->list();
  ASSERT_EQ(films->size(), size_t(zorbel::kOrigScriptsFilms));
  for (size_t i = 0; i < films->size(); ++i) {
    // Films are compared by number and flags2 alone.
    EXPECT_EQ((*films)[i].get("id")->integer(), zorbel::origscripts_films[i].number);
    EXPECT_EQ((*films)[i].get("flags2")->integer(), zorbel::origscripts_films[i].flags2);
  }
  // One space of indentation per level.
  EXPECT_EQ(zorbel::origscripts_rule_text().substr(0, 11), "{\n \"about\":");
}
