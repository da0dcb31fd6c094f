// The editor's field labels: every stretch of a film, series and ad record explained once, in order,
// with the schema's field names and widths, in English and German.
#include <gtest/gtest.h>

#include <set>

#include "content/tables.h"
#include "core/files.h"
#include "core/json.h"

using namespace content;

// Holds web/fields.json against the record layouts that tableDef gives. For each of the three
// kinds, the English rows must run from byte 0 to recordSize with neither gap nor overlap, and
// each row's key looks up its German pair of texts. A row whose key is also a schema field must
// lie within that field's bytes.
TEST(Fields, LabelsCoverEveryRecordByte) {
  auto text = readFile(std::string(ZORBEL_SOURCE_DIR) + "/web/fields.json");
  ASSERT_TRUE(text);
  auto doc = parseJSON(*text);
  ASSERT_TRUE(doc) << doc.error().what();
  static const std::set<std::string> types = {"genre", "int", "blocks", "owner", "fflags", "fflags2", "money", "pic",
                                              "slot",  "c13", "c14",    "c15",   "c16",    "hex",     "eps",   "sgenre",
                                              "sflags2", "spic", "bar", "cls",   "rule",   "holder"};
  struct Kind {
    const char* kind;
    const char* table;
    size_t rows;
  } kinds[] = {{"film", "films", 17}, {"series", "series", 17}, {"ad", "ads", 10}};
  for (auto& k : kinds) {
    const TableDef& t = *tableDef(k.table);
    auto* rows = doc->get("en")->get(k.kind)->list();
    auto* de = doc->get("de")->get(k.kind)->obj();
    ASSERT_EQ(rows->size(), k.rows) << k.kind;
    ASSERT_EQ(de->size(), k.rows) << k.kind;
    // Holds the end of the previous row. A row that leaves a gap or overlaps fails by its own key,
    // and a missing tail shows when the last end is compared with the record size.
    int64_t at = 0;
    for (auto& r : *rows) {
      auto& row = *r.list();
      ASSERT_EQ(row.size(), 6u);
      int64_t off = *row[0].integer(), width = *row[1].integer();
      std::string key = *row[2].str();
      EXPECT_EQ(off, at) << k.kind << " " << key;
      at = off + width;
      // Containment, not equality, because several rows may share one wide field. A key that is no
      // schema field is held to the running offset alone.
      for (auto& f : t.fields)
        if (f.name == key) {  // the field's stretch, or a part of it (series episodes 1-10)
          EXPECT_GE(off, f.offset) << key;
          EXPECT_LE(off + width, f.offset + f.span()) << key;
        }
      EXPECT_TRUE(types.count(*row[4].str())) << *row[4].str();
      EXPECT_FALSE(row[3].str()->empty());
      EXPECT_FALSE(row[5].str()->empty());
      // A key without a German entry gives null, and the assertion below stops the test before g
      // is dereferenced.
      auto* g = de->count(key) ? de->at(key).list() : nullptr;
      ASSERT_TRUE(g && g->size() == 2) << key;
      EXPECT_FALSE((*g)[0].str()->empty());
      EXPECT_FALSE((*g)[1].str()->empty());
    }
    EXPECT_EQ(at, t.recordSize) << k.kind;
  }
}
