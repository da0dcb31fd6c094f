// A table save reads its body piece by piece and checks its records one at a time: it must take
// exactly the bodies the reader takes, and answer and write exactly what the checks on the whole
// document would.
#include <gtest/gtest.h>

#include <filesystem>

#include "content/checks.h"
#include "content/editor.h"
#include "content/packs.h"
#include "content/studios.h"
#include "content/table_body.h"
#include "content/tables.h"
#include "content_test_util.h"
#include "core/files.h"

namespace fs = std::filesystem;

namespace {

// Puts n nested arrays under the key. For "records" they sit inside one more array, as a single
// record, so the whole depth with the outer object is n + 2; for other keys it is n + 1. The calls
// below thus reach depths of 999, 1000 and 1001 for "records", and 1000 and 1001 for "x".
std::string nested(const std::string& key, int n) {
  return "{\"" + key + "\":" + (key == "records" ? "[" : "") + std::string(size_t(n), '[') + std::string(size_t(n), ']') +
         (key == "records" ? "]" : "") + "}";
}

}  // namespace

TEST(TableBody, TakesWhatTheReaderTakes) {
  // Good and bad bodies are mixed without a mark, because parseOrdered decides what is expected.
  // Among them are quotes and brackets inside strings, repeated keys, a lone surrogate, stray
  // commas and bodies cut short, where a reader working in pieces could part ways with the full
  // one.
  std::vector<std::string> bodies = {
      R"({"records":[{"id":1},{"id":2}]})",
      " \n{ \"records\" : [ ] , \"unlock\" : true }\t",
      R"({"a" : 1 , "records" : [ { "id" : 1 , "t" : {"en":["x"]} } , [ ] , "s" ]})",
      R"({"records":[1e5,-0.5E-3,true,false,null,0,-0]})",
      R"({"records":["é\"}]\\","\ud800\u0041"],"x":"x\\"})",
      "{\"records\":[\"\xff\xfe\"]}",  // bad UTF-8: the reader takes it as U+FFFD
      R"({"records":[{"a":1}],"records":5})",
      R"({"records":[],"unlock":0,"layer":"x"})",
      R"({"unlock":[ ],"layer":{"a":1}})",
      R"({"records":"[1,2]","unlock":"","layer":0.5})",
      R"({"records":[{"id":1,"id":2}],"":1})",
      "{\"records\":[1,]}", "{\"records\":[1,],}", "{\"records\":[1 2]}", "{\"records\":[01]}",
      "{\"records\":[tru]}", "{\"records\":[-]}", "{\"records\":[1.]}", R"({"records":["a\x"]})",
      "{\"records\":[\"tab\there\"]}", "{\"a\":1,}", "{,}", "[1]", "\"records\"", "{\"records\":[]} x",
      "{\"records\":[]", "{\"records\"}", "{records:[]}", "{\"records\":[1]]", "{\"records\":[{\"a\":1]}]",
      "{\"records\":[\"x]}", "{\"records\":[\"x\\\"]}", "", "  ", "{\"records\":[:]}", "{\"records\":[1:2]}",
      nested("records", 997), nested("records", 998), nested("records", 999), nested("x", 999), nested("x", 1000),
  };
  for (const auto& b : bodies) {
    auto whole = parseOrdered(b);
    // Valid JSON is not enough: "[1]" parses but is no object, so it has to be refused as a body.
    bool takes = whole && whole->kind() == 'o';
    auto parts = content::readTableBody(b);
    ASSERT_EQ(parts.has_value(), takes) << b;
    if (!takes) continue;
    const ONode* recs = whole->get("records");
    // A body without "records" is still accepted; the missing key shows in the inner optional, not
    // as a refusal.
    ASSERT_EQ(parts->records.has_value(), recs != nullptr) << b;
    // These two values are kept as text and only their truth matters. It must agree with the
    // parsed value, so "[ ]" with a space inside is false like any empty list, and a missing key
    // is false too.
    for (auto [k, text] : {std::pair{"unlock", parts->unlock}, std::pair{"layer", parts->layer}}) {
      const ONode* v = whole->get(k);
      EXPECT_EQ(content::textTruth(text), v && v->value().truth()) << b << " " << k;
    }
    if (!recs) continue;
    // The piece cut out for "records" must parse by itself to the same value. With the key given
    // twice, this also checks that both readers settle on the same one.
    EXPECT_EQ(parseOrdered(*parts->records)->marshal(), recs->marshal()) << b;
    // "records" may also be a number or a string such as "[1,2]", which has no elements to walk
    // through.
    if (recs->kind() != 'a') continue;
    ONode items = ONode::array();
    // Each element is handed over as its own node and moved into a new list. Comparing that list
    // with the whole shows that none is lost, doubled or out of order.
    EXPECT_TRUE(content::eachElement(*parts->records, [&](ONode& n) { items.items().push_back(std::move(n)); }));
    EXPECT_EQ(items.marshal(), recs->marshal()) << b;
  }
}

namespace {

// The save as the checks on the whole document see it: the records set into the current table,
// the whole checked, and the text of what the pack keeps.
Result<std::string> wholeSave(const content::Game& game, const std::string& pack, const std::string& table,
                              const std::string& body, bool complete) {
  // Used without checks, so the body passed in must be an object with "records".
  auto req = parseOrdered(body);
  auto docs = content::modDocs(game, pack);
  // Starts from the table as the pack has it now, so its other keys and their order carry over
  // into the expected text.
  ONode tree = *content::orderedTable(game, pack, table);
  tree.set("records", *req->get("records"));
  (*docs)[table] = tree.value();
  // Checks the documents of the pack together with the changed table in place, before anything is
  // reduced, so the checks see the full list of records.
  if (auto st = content::gameProblems(game, *docs); !st) return fail(st.error());
  // A pack that is not complete keeps just its entries as measured against the original game.
  // Reducing earlier would hide records from the checks.
  if (!complete) tree = content::ownEntries(tree, game.original.at(table));
  return tree.indented();
}

}  // namespace

TEST(EditorPacks, SaveAnswersAsTheChecksOnTheWholeDocument) {
  ctest::PackRoot root("table-save");
  const content::Game& game = *root.game;
  ASSERT_TRUE(content::createMod(game, "all", "", Json(""), "", true, "en"));
  ASSERT_TRUE(content::createMod(game, "inc", "", Json(""), "", false, "en"));
  const JsonList& orig = *game.original.at("films").get("records")->list();
  int64_t top = content::tableDef("films")->top();
  // Takes the record by value, so the original game's records stay unchanged for the cases that
  // follow.
  auto with = [](Json r, const char* k, Json v) {
    r[k] = std::move(v);
    return r;
  };
  // Leaves two records with the same id in the list, differing in owner. Appending puts the owned
  // copy after the free one, inserting at the front puts it before, so the two cases show whether
  // order matters in the same way to both kinds of check.
  auto freeOnes = [&](bool freeFirst) {
    // Every film a new game hands out again, once free and once owned.
    JsonList l = orig;
    for (const Json& r : orig)
      if (content::freeAtStart("films", r)) {
        if (freeFirst) l.push_back(with(r, "owner", 1));
        else l.insert(l.begin(), with(r, "owner", 1));
      }
    return l;
  };
  // Added records come after the full original list, so a repeated id meets its earlier record
  // first. In "a bad value overwritten" the same film therefore occurs three times: good, bad,
  // good.
  auto plus = [&](std::vector<Json> more) {
    JsonList l = orig;
    for (auto& m : more) l.push_back(std::move(m));
    return l;
  };
  JsonList studios = *game.original.at("studios").get("records")->list();
  for (Json& r : studios) {
    if (r.get("id")->integer() == 4) r["renter"] = 255;
    if (r.get("id")->integer() == 5) r["size"] = 1;
  }
  // The cases run in this order on the same pack, and a save that succeeds is the starting point
  // for the next one. The refused cases cover a wrong value, a record that is no object, and ids
  // that are missing, of the wrong type or out of range, some of them two at a time to pin down
  // which is reported.
  const std::vector<std::tuple<std::string, std::string, Json>> cases = {
      {"studios", "a studio freed, one made bigger", Json(studios)},
      {"films", "the original", Json(orig)},
      {"films", "free before owned", Json(freeOnes(true))},
      {"films", "owned before free", Json(freeOnes(false))},
      {"films", "a bad value overwritten", Json(plus({with(orig[1], "genre", 300), orig[1]}))},
      {"films", "a bad value last", Json(plus({orig[1], with(orig[1], "genre", 300)}))},
      {"films", "not an entry", Json(plus({Json(5), Json(JsonObject{{"id", top}})}))},
      {"films", "no number", Json(plus({JsonObject{{"genre", 1}}}))},
      {"films", "a float number", Json(plus({JsonObject{{"id", 1.0}}}))},
      {"films", "too high", Json(plus({JsonObject{{"id", top}}, JsonObject{{"id", top + 5}}}))},
      {"films", "below 0", Json(plus({JsonObject{{"id", top}}, JsonObject{{"id", -3}}, JsonObject{{"id", -1}}}))},
      {"films", "out of range, then not an entry", Json(plus({JsonObject{{"id", -1}}, Json("x")}))},
      {"films", "keys the checks do not read", Json(plus({with(with(orig[2], "id", 900), "junk", JsonList{1, 2, 3})}))},
      {"films", "not a list", Json(JsonObject{{"a", 1}})},
      {"films", "empty", Json(JsonList{})},
  };
  for (const auto& [pack, complete] : {std::pair{"all", true}, std::pair{"inc", false}})
    for (const auto& [table, name, recs] : cases) {
      std::string body = pyDump(Json(JsonObject{{"records", recs}}));
      auto path = root.dir.path / "mods" / pack / (table + ".json");
      std::string before = *readFile(path.string());
      // Must come before saveTable, because it reads the pack's current table, which the save
      // replaces.
      auto want = wholeSave(game, pack, table, body, complete);
      auto got = content::saveTable(game, pack, table, body, "en");
      ASSERT_EQ(got.has_value(), want.has_value()) << pack << ": " << name << ": "
                                                   << (want ? got.error().what() : want.error().what());
      if (!want) {
        EXPECT_EQ(got.error().what(), want.error().what()) << pack << ": " << name;
        // A refused save must leave the table on disk exactly as it was.
        EXPECT_EQ(*readFile(path.string()), before) << pack << ": " << name;
      } else {
        EXPECT_EQ(*readFile(path.string()), *want) << pack << ": " << name;
      }
      // The pack folder holds nine entries after each case, so neither a successful nor a refused
      // save leaves an extra file behind or loses one.
      EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 9) << name;
    }
}
