// The selectable fixes: the table and its masks, parsing a selection, fix_on's special cases, the
// film-200 texts and the three data fixes on records in emulated memory.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/events.h"
#include "core/machine.h"
#include "core/options.h"
#include "app/cmdline.h"
#include "film200.h"
#include "game/data_fixes.h"
#include "../test_mem.h"

namespace {

// Follows a fix selection from its text to its effects. select() stores the text unparsed,
// fix_init() or the first fix_on() turns it into fix_mask, and the text and record fixes act only
// when their bit is on. Tests build small film and screenplay records directly in emulated memory
// M and check which bytes change. Selection, options and applied flags are globals, so SetUp puts
// them back before each test.
constexpr uint16_t DG = 0x3B84;

struct FixesTest : ::testing::Test {
  void SetUp() override {
    machine_init();
    options_reset();
    // These flags remember that a record has been patched. Memory is fresh here, so a flag left
    // set by an earlier test would be wrong.
    live_aid_applied = video_conn_applied = 0;
    g_nfilms = 200;
    // The film table at 2000:0000, the screenplay table at 3000:0000.
    ww(DG, 0x24A9, 0x0000), ww(DG, 0x24AB, 0x2000);
    // Far pointers are stored offset first, then segment. Segment 0x3000 is linear 0x30000, the
    // base that screenplay() uses, as 0x2000 matches film().
    ww(DG, 0x715C, 0x0000), ww(DG, 0x715E, 0x3000);
  }
  void TearDown() override { options_reset(); }
  // Clearing fix_parsed makes the next query read the new text. Only the pointer is kept, so the
  // string has to live until it has been parsed.
  void select(const char* spec) {
    fix_spec = spec;
    fix_mask = 0;
    fix_parsed = 0;
  }
  // Records are 23 bytes and counted from 0 at the table's start, so film 200 lies 4600 bytes in.
  static uint32_t film(int n) { return 0x20000 + 23u * n; }
  static uint32_t screenplay(int n) { return 0x30000 + 435u * n; }
};

TEST_F(FixesTest, TableAndMasks) {
  std::set<std::string> names;
  uint64_t all = 0;
  std::string every;
  for (int r = 0; r < FIX_COUNT; ++r) {
    const char *name, *desc;
    ASSERT_TRUE(fix_list_entry(r, &name, &desc));
    EXPECT_TRUE(names.insert(name).second) << name;
    // No two fixes may share a bit, or selecting one would switch on the other.
    EXPECT_EQ(all & fix_table[r].mask, 0u);
    all |= fix_table[r].mask;
    every += std::string(every.empty() ? "" : ",") + name;
    uint64_t want = 1ull << r;
    // A row's bit is normally its index, but two pairs are swapped: row 24 has bit 25 and row 25
    // bit 24, and rows 30 and 31 trade places likewise. Code must therefore use the mask and not
    // the row number.
    if (r == 24 || r == 25) want = 1ull << (49 - r);
    if (r == 30 || r == 31) want = 1ull << (61 - r);
    EXPECT_EQ(fix_table[r].mask, want) << name;
  }
  EXPECT_FALSE(fix_list_entry(35, nullptr, nullptr));
  EXPECT_EQ(all, FIX_ALL);
  EXPECT_STREQ(fix_table[24].name, "credit-repay");
  EXPECT_EQ(fix_table[24].mask, FIX_CREDIT_REPAY);
  EXPECT_STREQ(fix_table[31].name, "video-connection");
  EXPECT_EQ(fix_table[31].mask, FIX_VIDEO_CONNECTION);

  select(every.c_str());
  fix_init();
  EXPECT_EQ(fix_mask, FIX_ALL);
  select("all");
  fix_init();
  EXPECT_EQ(fix_mask, FIX_ALL);
  // Empty names between commas are skipped, not reported as unknown.
  select(",,intruder,,ai-bids,");
  fix_init();
  EXPECT_EQ(fix_mask, FIX_INTRUDER | FIX_AI_BIDS);
  select("");
  fix_init();
  EXPECT_EQ(fix_mask, 0u);
  select(nullptr);
  EXPECT_FALSE(fix_on(FIX_ALL));
}

TEST_F(FixesTest, ListAndUnknownNamesEndTheEngine) {
  select(" intruder");  // names are not trimmed
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run. The
  // pattern is matched against stderr.
  EXPECT_EXIT(fix_init(), testing::ExitedWithCode(2), "^unknown fix ' intruder' \\(--fixes=list\\)\n$");
  select("Intruder");
  EXPECT_EXIT(fix_init(), testing::ExitedWithCode(2), "unknown fix 'Intruder'");
  select("list");
  // The list goes to stdout, which the child sends to /dev/null; the empty pattern checks that
  // stderr stays silent.
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "w", stdout);
        fix_init();
      },
      testing::ExitedWithCode(0), "^$");
}

TEST_F(FixesTest, FixOnSpecialCases) {
  select("all");
  EXPECT_TRUE(fix_on(FIX_CREDIT_REPAY));
  difftest_on = 1;
  EXPECT_FALSE(fix_on(FIX_INTRUDER));
  difftest_on = 0;
  credit_line_opt = 0;  // "original"
  EXPECT_FALSE(fix_on(FIX_CREDIT_REPAY));
  // The credit line option blocks credit-repay only when it is asked about alone. A combined mask
  // still passes through its other bit.
  EXPECT_TRUE(fix_on(FIX_CREDIT_REPAY | FIX_INTRUDER));
  // A network game: case-corner always, credit-repay unless the credit line is original.
  select(nullptr);
  seats_humans = 2;
  EXPECT_TRUE(fix_on(FIX_CASE_CORNER));
  EXPECT_FALSE(fix_on(FIX_CREDIT_REPAY));
  EXPECT_FALSE(fix_on(FIX_INTRUDER));
  credit_line_opt = -1;
  EXPECT_TRUE(fix_on(FIX_CREDIT_REPAY));
}

// The asked fixes gather on and off, not under the differential tester; the log line names the
// fixes in force in the table's order.
TEST_F(FixesTest, AskedFixesAndTheLogLine) {
  // Querying is enough to be recorded: ai-studio is not selected yet appears in the asked list,
  // while intruder is selected but never queried and does not. ai-rating is missing because the
  // tester was on.
  select("ai-bids,intruder");
  fix_asked = 0;
  fix_on(FIX_AI_STUDIO);
  fix_on(FIX_AI_BIDS);
  difftest_on = 1;
  fix_on(FIX_AI_RATING);
  difftest_on = 0;
  char names[FIX_NAMES_MAX];
  fix_names(fix_asked, names, sizeof names);
  EXPECT_STREQ(names, "ai-studio,ai-bids");
  testing::internal::CaptureStderr();
  fix_log_on();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[fixes] on: intruder,ai-bids\n");
  select(nullptr);
  fix_init();
  testing::internal::CaptureStderr();
  fix_log_on();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[fixes] on: none\n");
  select("all");
  fix_init();
  fix_names(fix_mask, names, sizeof names);
  EXPECT_EQ(std::string(names).substr(0, 18), "intruder,random0,a");
  // Only whole names are kept. "intruder" needs 9 bytes with its terminator, and adding ",random0"
  // would need 17, more than the 12 here.
  char small[12];
  fix_names(fix_mask, small, sizeof small);
  EXPECT_STREQ(small, "intruder");
}

TEST_F(FixesTest, Respec) {
  select("intruder");
  fix_init();
  testing::internal::CaptureStderr();
  // An unknown name from a savegame is reported and passed over, where the same name in fix_init()
  // would end the program with code 2.
  fix_respec("random0,gone,ai-bids");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[save-rules] the savegame's fix 'gone' is not in this game: passed over\n");
  EXPECT_EQ(fix_mask, FIX_RANDOM0 | FIX_AI_BIDS);
  fix_respec("all");
  EXPECT_EQ(fix_mask, FIX_ALL);
  fix_respec(nullptr);
  EXPECT_EQ(fix_mask, 0u);
  EXPECT_EQ(fix_spec, nullptr);
}

TEST_F(FixesTest, CaseSlot) {
  // The second argument must be below this word: 2 passes with 3 carried, 3 does not. The first is
  // accepted at 4 and refused at 5.
  ww(DG, 0x734A, 3);
  EXPECT_TRUE(case_slot_ok(4, 2));
  EXPECT_FALSE(case_slot_ok(5, 2));
  EXPECT_FALSE(case_slot_ok(0, 3));
  ww(DG, 0x734A, 0xFFFF);  // -1: nothing carried
  EXPECT_FALSE(case_slot_ok(0, -1));
}

TEST_F(FixesTest, Film200Texts) {
  uint8_t dst[300];
  const uint8_t desc[] = {26, 'D', 'i', 'e', ' ', 'F', 0x81, 'r', 's', 't', 'e', 'n', ' ', 'd', 'e', 'r', 'f', 'x', 'y'};
  const uint8_t title[] = {3, 'x', 'x', 'x', 5, 'E', 'x', 't', 'r', 'a'};
  select(nullptr);
  EXPECT_EQ(fix_film200_text(desc, sizeof desc, dst, sizeof dst), 0);
  select("film-200");
  // 106 is two length-prefixed strings: 1 + 26 for the title and 1 + 78 for the sentence. One byte
  // less room gives 0 instead of a cut text.
  ASSERT_EQ(fix_film200_text(desc, sizeof desc, dst, sizeof dst), 106);
  EXPECT_EQ(dst[0], 26);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst + 1), 26), zorbel::film200::title_de);
  EXPECT_EQ(dst[27], 78);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst + 28), 78), zorbel::film200::sentence_de);
  EXPECT_EQ(fix_film200_text(desc, sizeof desc, dst, 105), 0);
  // Sixteen bytes hold the prefix and only fifteen characters, one short of the "f" that the match
  // needs.
  EXPECT_EQ(fix_film200_text(desc, 16, dst, sizeof dst), 0);

  // The 3-character title becomes one of 18, hence 15 more bytes, and the string after it is
  // carried along.
  ASSERT_EQ(fix_film200_text(title, sizeof title, dst, sizeof dst), sizeof title + 15);
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x05
  // escape.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 25), std::string("\x12Prince of Darkness\x05" "Extra"));
  EXPECT_EQ(fix_film200_text(title, sizeof title, dst, sizeof title + 14), 0);
  const uint8_t other[] = {3, 'x', 'x', 'y'};
  EXPECT_EQ(fix_film200_text(other, sizeof other, dst, sizeof dst), 0);
}

TEST_F(FixesTest, DataFixes) {
  // Film 200 as the game has it; another edition's record stays as it is.
  M[film(200) + 6] = 5, M[film(200)] = 2, put_le32(M + film(200) + 8, 90000);
  select("live-aid");
  EXPECT_FALSE(fix_film200_record());
  select("film-200");
  put_le32(M + film(200) + 8, 90001);
  EXPECT_FALSE(fix_film200_record());
  put_le32(M + film(200) + 8, 90000);
  EXPECT_TRUE(fix_film200_record());
  // 5 becomes 37, that is 5 + 32, so the bits already set are kept.
  EXPECT_EQ(M[film(200) + 6], 37);

  M[film(164)] = 7, M[film(164) + 1] = 50, put_le32(M + film(164) + 8, 700000);
  uint32_t sp = screenplay(20);
  M[sp + 6] = 134, M[sp + 420] = 5, M[sp + 421] = 7;
  select("all");
  // With 163 films, record 164 is past the end of the table and must not be patched.
  g_nfilms = 163;
  EXPECT_FALSE(fix_live_aid_record());
  g_nfilms = 200;
  EXPECT_TRUE(fix_live_aid_record());
  EXPECT_EQ(M[film(164) + 4], 2);
  EXPECT_TRUE(fix_video_conn_record());
  const uint8_t roles[8] = {20, 0, 18, 16, 20, 0, 18, 16};
  EXPECT_EQ(std::memcmp(M + sp + 360, roles, 8), 0);

  // A savegame's rules switch both off: undone where the records still hold the patch.
  M[sp + 361] = 1;
  fix_respec("intruder");
  // fix_respec() chooses the rules and this call brings the records into line. Film 164 is undone,
  // but the screenplay's eight bytes no longer match the patch, so they stay while its flag is
  // still cleared.
  fix_data_records_sync();
  EXPECT_EQ(M[film(164) + 4], 0);
  EXPECT_EQ(M[sp + 360], 20);  // changed since: left alone
  EXPECT_EQ(live_aid_applied, 0);
  EXPECT_EQ(video_conn_applied, 0);

  // And on again; under the differential tester everything is undone.
  M[sp + 361] = 0;
  // Without this the old patch would still be there and the 20 checked at offset 364 would prove
  // nothing.
  std::memset(M + sp + 360, 0, 8);
  fix_respec("all");
  fix_data_records_sync();
  EXPECT_EQ(M[film(164) + 4], 2);
  EXPECT_EQ(M[sp + 364], 20);
  difftest_on = 1;
  fix_data_records_sync();
  EXPECT_EQ(M[film(164) + 4], 0);
  EXPECT_EQ(M[sp + 364], 0);
  difftest_on = 0;
}

}  // namespace
