// The original-screenplays layer over the test game's tables with a rule made here: an entry applies
// only to the unfinished record it was made for, texts fill only empty slots, and a save takes off
// exactly what the rule added.
#include <gtest/gtest.h>

#include "content/origscripts.h"
#include "content/pack.h"
#include "content/tables.h"
#include "content_test_util.h"

using namespace content;

namespace {

std::string headOf(const Json& rec) {
  auto b = packRecord(*tableDef("screenplays"), *intOf(rec, "id"), rec);
  return spHeadHash(*b);
}

// Series 44 made unfinished, and a rule that completes it, screenplay 44 (for it) and 25.
struct LayerCase {
  Docs docs = ctest::testGameDocs();
  OrigScripts rule;
  LayerCase() {
    Json& s44 = *ctest::rec(docs, "series", 44);
    for (const char* k : {"blocks", "episode_price", "critics", "press", "price"}) s44[k] = 0;
    s44["flags"] = intOf(s44, "flags").value_or(0) & ~int64_t(0x1F);
    rule = *parseOrigScripts("{}");
    rule.series.push_back(JsonObject{{"id", 44}, {"genre", s44["genre"]}, {"episodes_orig", s44["episodes"]},
                                     {"episodes", 6}, {"blocks", 2}, {"family", 5}, {"critics", 7}, {"press", 8},
                                     {"episode_price", 900}, {"price", 12000}});
    for (int id : {25, 44}) {
      Json& sp = *ctest::rec(docs, "screenplays", id);
      Json record = JsonObject{{"price", 777}, {"state", 0}, {"flags", id == 44 ? 3 : 6},
                               {"target", id == 44 ? 44 : 140}, {"duration_hours", 2}};
      JsonList de(sp["text"]["de"].list()->size(), Json()), en = de;
      en[0] = "Rule title";
      en[1] = "Rule role";
      rule.screenplays.push_back(JsonObject{{"id", id}, {"head", headOf(sp)}, {"record", record},
                                            {"text", JsonObject{{"de", de}, {"en", en}}}});
    }
    // Slot 1 of screenplay 44 empty: the rule fills it; slot 0 keeps the pack's title.
    (*ctest::rec(docs, "screenplays", 44))["text"]["en"].list()->at(0) = "Pack title";
    (*ctest::rec(docs, "screenplays", 44))["text"]["en"].list()->at(1) = "";
  }
};

}  // namespace

TEST(OrigScripts, HeadHash) {
  Bytes rec(435, 0);
  rec[0] = 1;
  rec[5] = 3;
  rec[6] = 44;
  rec[4] = 9;    // the state is left out
  rec[100] = 9;  // so are the episode blocks
  EXPECT_EQ(spHeadHash(rec), "1312c193");
  for (int p = 0; p < 1000; ++p) {  // leading zeros stay
    rec[0] = uint8_t(p);
    rec[1] = uint8_t(p >> 8);
    std::string h = spHeadHash(rec);
    ASSERT_EQ(h.size(), 8u);
    if (h[0] == '0') return;
  }
  FAIL() << "no hash below 0x10000000";
}

TEST(OrigScripts, LaysOverOnlyTheUnfinished) {
  LayerCase c;
  auto out = layerWith(c.rule, c.docs);
  EXPECT_EQ(out.ids, (std::vector<int64_t>{25, 44}));
  Json& s44 = *ctest::rec(out.docs, "series", 44);
  EXPECT_EQ(intOf(s44, "episodes"), 6);
  EXPECT_EQ(intOf(s44, "flags").value() & 0x1F, 5);
  EXPECT_EQ(intOf(s44, "price"), 12000);
  Json& sp44 = *ctest::rec(out.docs, "screenplays", 44);
  EXPECT_EQ(intOf(sp44, "price"), 777);
  EXPECT_FALSE(sp44.get("unknown"));  // only "id" and "text" of the old record stay
  EXPECT_EQ(*sp44["text"]["en"].list()->at(1).str(), "Rule role");
  EXPECT_EQ(*sp44["text"]["en"].list()->at(0).str(), "Pack title");
  // The given documents are not changed.
  EXPECT_NE(intOf(*ctest::rec(c.docs, "screenplays", 44), "price"), 777);

  // A changed price (head) and a series with episodes but no blocks: nothing applies to them.
  LayerCase d;
  (*ctest::rec(d.docs, "screenplays", 25))["price"] = 1;
  (*ctest::rec(d.docs, "series", 44))["episodes"] = 9;
  EXPECT_TRUE(layerWith(d.rule, d.docs).ids.empty());
  // Once the pack's series 44 has episodes and blocks, screenplay 44 is completed again.
  (*ctest::rec(d.docs, "series", 44))["blocks"] = 1;
  EXPECT_EQ(layerWith(d.rule, d.docs).ids, (std::vector<int64_t>{44}));
}

TEST(OrigScripts, OrderedTreesAndUnlayer) {
  LayerCase c;
  auto out = layerWith(c.rule, c.docs);
  ONode tree = canonicalDoc("screenplays", c.docs["screenplays"]);
  ONode laid = layerOrdered("screenplays", tree, out.docs["screenplays"]);
  EXPECT_TRUE(equal(laid.value(), out.docs["screenplays"]));
  EXPECT_EQ(layerOrdered("screenplays", tree, c.docs["screenplays"]).marshal(), tree.marshal());

  // The unlayer of records sent back unchanged is the pack's own; an edited one stays as sent.
  // (With no rule in the build the layer is empty; unlayerWith is what a save uses.)
  ONode recs = *laid.get("records");
  ONode edited = recs;
  for (auto& item : edited.items())
    if (item.get("id")->text() == "25") item.set("duration_hours", ONode::num("3"));
  auto plain = c.docs;
  ONode back = unlayerWith(c.rule, nullptr, "screenplays", recs, plain);
  EXPECT_TRUE(equal(back.value(), c.docs["screenplays"]["records"]));
  ONode kept = unlayerWith(c.rule, nullptr, "screenplays", edited, plain);
  Json v = kept.value();
  for (auto& r : *v.list()) {
    if (intOf(r, "id") == 25) {
      EXPECT_EQ(intOf(r, "price"), 777);
    }
    if (intOf(r, "id") == 44) {
      EXPECT_TRUE(equal(r, *ctest::rec(c.docs, "screenplays", 44)));
    }
  }
  EXPECT_EQ(unlayerWith(c.rule, nullptr, "ads", recs, plain).marshal(), recs.marshal());
}

// The head an entry needs is the opened original's record while that one is unfinished.
TEST(OrigScripts, ExpectedHeadsFromTheOriginal) {
  LayerCase c;
  Json& sp = *ctest::rec(c.docs, "screenplays", 25);
  sp["price"] = 0;
  sp["unknown"] = JsonObject{};
  auto heads = expectedHeads(c.rule, c.docs);
  ASSERT_TRUE(heads.count(25));
  EXPECT_EQ(heads[25], headOf(sp));
  sp["price"] = 5;  // finished: the entry never applies
  EXPECT_FALSE(expectedHeads(c.rule, c.docs).count(25));
  sp["price"] = 0;
  sp["unknown"] = JsonObject{{"0x168", "01"}};  // a role requirement
  EXPECT_FALSE(expectedHeads(c.rule, c.docs).count(25));
}
