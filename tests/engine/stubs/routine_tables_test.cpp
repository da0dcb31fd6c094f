// The routine list and the tables generated from it: the totals of the full list, whichever natives
// exist in this build, and the consistency of the tables of the present ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "core/clock.h"
#include "stubs/tables.h"

namespace {

int words_of(const routine_entry& r) {
  if (std::string(r.params) == "v") return 2;
  int n = 0;
  for (const char* c = r.params; *c; ++c) n += *c == 'w' || *c == 'x' ? 1 : *c == 'l' || *c == 'p' ? 2 : 0;
  return n;
}

int count_if_rows(auto pred) {
  int n = 0;
  for (uint32_t i = 0; i < routine_catalog_count; ++i) n += pred(routine_catalog[i]) ? 1 : 0;
  return n;
}

TEST(RoutineList, TotalsOfTheFullList) {
  EXPECT_EQ(routine_catalog_count, 707u);
  EXPECT_EQ(count_if_rows([](auto& r) { return r.kind == 'g'; }), 592);
  EXPECT_EQ(count_if_rows([](auto& r) { return r.kind == 'r'; }), 94);
  EXPECT_EQ(count_if_rows([](auto& r) { return r.kind == 'x'; }), 18);
  EXPECT_EQ(count_if_rows([](auto& r) { return r.kind == 's'; }), 3);
  // native_table: game and runtime stubs and the translated routines; dec_keys: every stub.
  EXPECT_EQ(count_if_rows([](auto& r) { return r.kind != 's'; }), 704);
  EXPECT_EQ(count_if_rows([](auto& r) { return r.kind != 'x'; }), 689);
  EXPECT_EQ(count_if_rows([](auto& r) { return r.conv >= 0; }), 635);
  EXPECT_EQ(count_if_rows([](auto& r) { return r.conv >= 0 && r.kind == 'x'; }), 6);
  EXPECT_EQ(count_if_rows([](auto& r) { return r.kind == 'g' && r.conv >= 0; }), 592);
  EXPECT_EQ(count_if_rows([](auto& r) { return r.clock; }), 591);
  for (uint32_t i = 1; i < routine_catalog_count; ++i) ASSERT_LT(routine_catalog[i - 1].key, routine_catalog[i].key);
}

TEST(RoutineList, TheGameStubsByResultAndWords) {
  // Rows: argument words 0..12; columns: no result, AX, DX:AX.
  const std::map<int, std::array<int, 3>> want = {
      {0, {170, 70, 1}}, {1, {54, 53, 16}}, {2, {42, 39, 19}}, {3, {19, 23, 5}}, {4, {15, 17, 3}}, {5, {6, 2, 0}},
      {6, {14, 3, 1}},   {7, {7, 3, 0}},    {8, {3, 1, 0}},    {9, {2, 1, 0}},  {10, {0, 2, 0}}, {12, {1, 0, 0}}};
  std::map<int, std::array<int, 3>> got;
  int letters[128] = {};
  int with_p = 0, by_result[3] = {};
  for (uint32_t i = 0; i < routine_catalog_count; ++i) {
    const routine_entry& r = routine_catalog[i];
    if (r.kind != 'g') continue;
    int res = r.result / 16;
    got[words_of(r)][res] += 1;
    by_result[res] += 1;
    std::string code = r.params;
    if (code == "v") code = "l";
    for (char c : code) letters[int(c)] += 1;
    with_p += code.find('p') != std::string::npos;
    // conv_nwords is the word count of the code, but 35 for the variadic stub.
    EXPECT_EQ(r.conv, std::string(r.params) == "v" ? 35 : words_of(r)) << std::hex << r.key;
    EXPECT_EQ(r.arg_base, 4);
    EXPECT_EQ(r.pop, 4);
    EXPECT_EQ(bool(r.clock), r.key != 0x00540005u) << std::hex << r.key;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(by_result[0], 333);
  EXPECT_EQ(by_result[1], 214);
  EXPECT_EQ(by_result[2], 45);
  EXPECT_EQ(letters[int('w')], 681);
  EXPECT_EQ(letters[int('l')], 87);
  EXPECT_EQ(letters[int('p')], 29);
  EXPECT_EQ(letters[int('a')], 46);
  EXPECT_EQ(with_p, 21);
}

TEST(RoutineList, ResultFlags) {
  std::map<int, int> game, table;
  for (uint32_t i = 0; i < routine_catalog_count; ++i) {
    const routine_entry& r = routine_catalog[i];
    if (r.kind == 'g') game[r.flags] += 1;
    if (r.kind != 's') table[r.flags] += 1;
    if (r.flags == 9) {
      EXPECT_EQ(r.kind, 'x');
    }
  }
  EXPECT_EQ(game, (std::map<int, int>{{0, 559}, {1, 10}, {63, 23}}));
  EXPECT_EQ(table, (std::map<int, int>{{0, 664}, {1, 11}, {9, 1}, {63, 28}}));
}

TEST(RoutineList, GeneratedTablesAgreeWithTheList) {
  // Always whole: the clock entries and the tester's conventions.
  ASSERT_EQ(clock_entry_count, 591u);
  EXPECT_EQ(clock_entry_table[0], 0x054u * 16 + 0x085E);  // 0054:0005, the main function, is not there
  EXPECT_TRUE(std::is_sorted(clock_entry_table, clock_entry_table + clock_entry_count));
  ASSERT_EQ(conv_count, 635u);
  EXPECT_TRUE(std::is_sorted(conv_keys, conv_keys + conv_count));
  auto conv_row = [](uint32_t key) { return int(std::lower_bound(conv_keys, conv_keys + conv_count, key) - conv_keys); };
  int v = conv_row(0x0E350000u);
  EXPECT_EQ(conv_nwords[v], 35);
  EXPECT_EQ(conv_ret[v], 32);
  EXPECT_EQ(conv_nwords[conv_row(0x39CC000Du)], 2);  // srand: the stub reads one word, the tester copies two

  // Present rows only: native_table, src_native_table, dec_keys and native_retflags.
  uint32_t present = 0, present_start = 0, present_stubs = 0;
  for (uint32_t i = 0; i < routine_catalog_count; ++i) {
    const routine_entry& r = routine_catalog[i];
    if (!r.present) continue;
    present += r.kind != 's';
    present_start += r.kind == 's';
    present_stubs += r.kind != 'x';
  }
  EXPECT_EQ(native_count, present);
  EXPECT_EQ(src_native_count, present_start);
  EXPECT_EQ(dec_count, present_stubs);
  for (uint32_t i = 1; i < native_count; ++i) EXPECT_LT(native_table[i - 1].key, native_table[i].key);
  EXPECT_TRUE(std::is_sorted(dec_keys, dec_keys + dec_count));
  for (uint32_t i = 0; i < native_count; ++i) EXPECT_NE(native_table[i].fn, nullptr);
}

}  // namespace
