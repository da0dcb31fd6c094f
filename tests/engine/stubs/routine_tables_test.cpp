// The routine list and the tables generated from it: the catalogue holds exactly the list's rows,
// every generated table holds exactly the rows its rule picks (whichever natives exist in this
// build), and every row that is present has a function behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/routine_tables.h"

namespace {

struct ListRow {
  uint32_t key;
  char kind;
  std::string native;
};

// The rows of src/stubs/routines.tsv as written: routine, kind and native columns.
std::vector<ListRow> read_list() {
  std::ifstream f(std::string(ZORBEL_SOURCE_DIR) + "/src/stubs/routines.tsv");
  std::vector<ListRow> rows;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string routine, kind, native;
    std::getline(in, routine, '\t');
    std::getline(in, kind, '\t');
    std::getline(in, native, '\t');
    uint32_t key = uint32_t(std::stoul(routine.substr(0, 4), nullptr, 16) << 16 | std::stoul(routine.substr(5), nullptr, 16));
    rows.push_back({key, kind.empty() ? '?' : kind[0], native});
  }
  std::sort(rows.begin(), rows.end(), [](const ListRow& a, const ListRow& b) { return a.key < b.key; });
  return rows;
}

int words_of(const routine_entry& r) {
  if (std::string(r.params) == "v") return 2;
  int n = 0;
  for (const char* c = r.params; *c; ++c) n += *c == 'w' || *c == 'x' ? 1 : *c == 'l' || *c == 'p' ? 2 : 0;
  return n;
}

std::vector<const routine_entry*> rows_where(auto pred) {
  std::vector<const routine_entry*> out;
  for (uint32_t i = 0; i < routine_catalog_count; ++i)
    if (pred(routine_catalog[i])) out.push_back(&routine_catalog[i]);
  return out;
}

TEST(RoutineList, TheCatalogueIsTheList) {
  const std::vector<ListRow> list = read_list();
  ASSERT_FALSE(list.empty());
  ASSERT_EQ(routine_catalog_count, list.size());
  for (uint32_t i = 0; i < routine_catalog_count; ++i) {
    const routine_entry& r = routine_catalog[i];
    EXPECT_EQ(r.key, list[i].key) << i;
    EXPECT_EQ(r.kind, list[i].kind) << std::hex << r.key;
    EXPECT_EQ(r.native, list[i].native) << std::hex << r.key;
    if (i > 0) {
      EXPECT_LT(routine_catalog[i - 1].key, r.key);
    }
  }
}

TEST(RoutineList, RowsKeepTheirConventions) {
  for (uint32_t i = 0; i < routine_catalog_count; ++i) {
    const routine_entry& r = routine_catalog[i];
    const std::string params = r.params;
    if (r.kind == 'g') {
      // The game's own stubs take their arguments above the far return and pop nothing themselves;
      // the tester copies the words the code names, 35 for the variadic form.
      EXPECT_EQ(r.conv, params == "v" ? 35 : words_of(r)) << std::hex << r.key;
      EXPECT_EQ(r.arg_base, 4) << std::hex << r.key;
      EXPECT_EQ(r.pop, 4) << std::hex << r.key;
    }
    if (params == "v") {
      EXPECT_EQ(r.result, 32) << std::hex << r.key;
    }
    if (r.flags == 9) {
      EXPECT_EQ(r.kind, 'x') << std::hex << r.key;
    }
    if (r.kind == 'x') {
      EXPECT_EQ(std::string(r.native).rfind("f_", 0), 0u) << std::hex << r.key;
    }
  }
}

TEST(RoutineList, GeneratedTablesAgreeWithTheList) {
  // Always whole: the clock entries and the tester's conventions.
  auto clocked = rows_where([](auto& r) { return r.clock != 0; });
  ASSERT_EQ(clock_entry_count, clocked.size());
  for (size_t i = 0; i < clocked.size(); ++i)
    EXPECT_EQ(clock_entry_table[i], (clocked[i]->key >> 16) * 16 + (clocked[i]->key & 0xFFFF)) << i;
  auto conv = rows_where([](auto& r) { return r.conv >= 0; });
  ASSERT_EQ(conv_count, conv.size());
  for (size_t i = 0; i < conv.size(); ++i) {
    EXPECT_EQ(conv_keys[i], conv[i]->key) << i;
    EXPECT_EQ(conv_nwords[i], conv[i]->conv) << std::hex << conv[i]->key;
    EXPECT_EQ(conv_ret[i], conv[i]->result) << std::hex << conv[i]->key;
  }

  // Present rows only: native_table with its flags, src_native_table and dec_keys with results.
  auto table = rows_where([](auto& r) { return r.present && r.kind != 's'; });
  ASSERT_EQ(native_count, table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(native_table[i].key, table[i]->key) << i;
    EXPECT_EQ(native_retflags[i], table[i]->flags) << std::hex << table[i]->key;
  }
  auto start = rows_where([](auto& r) { return r.present && r.kind == 's'; });
  ASSERT_EQ(src_native_count, start.size());
  for (size_t i = 0; i < start.size(); ++i) EXPECT_EQ(src_native_table[i].key, start[i]->key) << i;
  auto stubs = rows_where([](auto& r) { return r.present && r.kind != 'x'; });
  ASSERT_EQ(dec_count, stubs.size());
  for (size_t i = 0; i < stubs.size(); ++i) {
    EXPECT_EQ(dec_keys[i], stubs[i]->key) << i;
    EXPECT_EQ(dec_ret[i], stubs[i]->result) << std::hex << stubs[i]->key;
  }
}

TEST(RoutineList, PresentRowsHaveTheirFunctions) {
  for (uint32_t i = 0; i < native_count; ++i) EXPECT_NE(native_table[i].fn, nullptr) << std::hex << native_table[i].key;
  for (uint32_t i = 0; i < src_native_count; ++i)
    EXPECT_NE(src_native_table[i].fn, nullptr) << std::hex << src_native_table[i].key;
}

TEST(RoutineList, TheClockOnlyRoutineHasItsStub) {
  // nop_stub (0054:2425) does nothing but cost its time: its row must still be in the table.
  bool found = false;
  for (uint32_t i = 0; i < native_count; ++i) found |= native_table[i].key == 0x00542425u;
  EXPECT_TRUE(found);
}

}  // namespace
