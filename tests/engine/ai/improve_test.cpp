// The computer players' transmitter answer (--ai-improve) on the audience model of this build: the
// draws, the watch with its wait and target, the wish, the scan turns on the station's own coverage
// copy with the shared map put back, the site rules, the follow-up, fees, the saved record, the
// network state text and the scripted purchase for a human. The game's random numbers, the next goal
// and the ledger are stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "../game/day_fixture.h"
#include "ai/ai.h"
#include "core/options.h"
#include "game/seats.h"
#include "game/savegame.h"
#include "host/script.h"
#include "rules/rules_seats.h"
#include "stubs/routine_addrs.h"

namespace {

using dayfix::Day;
// Drives the answer's steps, wishes and scan turns and checks what they leave in game memory, on
// stderr and in the 86-byte saved record. Tests plant a station's state by loading a hand-made
// record and read it back by saving again, so load and save carry the state both ways. The clock,
// the slot table and two maps in the data segment are the other input. The state outlives a single
// call, so it is cleared before and after each test. MAP is one map's size in bytes: 109 rows of
// 42, with 8 two-bit cells to a word, so 168 cells a row.
constexpr int MAP = 42 * 109;

uint32_t random_answer = 0;

// Runs f and returns what it wrote to stderr. Only one capture can be open at a time, so f must
// not call err_of again, nor state2, saved, pending or flags, which use it. A fatal assertion
// inside f leaves only f: the capture still closes and the test goes on.
template <class F>
std::string err_of(F&& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Starts each test at day 2, 18:30, with empty maps and no transmitters. Station 1 plays the human
// and station 2 the computer player under test. pop and cov are far pointers to the two maps.
struct AiImprove : gamefix::GameData {
  uint32_t pop = 0, cov = 0;
  void SetUp() override {
    GameData::SetUp();
    dayfix::calls.clear();
    dayfix::planted.clear();
    Day::plant_over(rt::random_n.seg, rt::random_n.off, "random_n", 2, [](const std::vector<uint16_t>&) { return random_answer; });
    Day::plant_over(rt::ai_next_goal.seg, rt::ai_next_goal.off, "ai_next_goal", 0);
    Day::plant_over(rt::ledger_add.seg, rt::ledger_add.off, "ledger_add", 3);
    random_answer = 0;
    ai_improve_opt = 1;
    pop = mem_calloc(MAP, 1), cov = mem_calloc(MAP, 1);
    dg_set_dword(ds::population_map, pop);
    dg_set_dword(ds::coverage_map, cov);
    for (int p = 0; p <= 3; ++p) {
      // 462 bytes are 33 slots of 14: slot 0 holds the station's total, 1 and 2 the west and east
      // satellites, 3 to 32 the transmitters.
      for (int b = 0; b < 462; ++b) dg_set_byte(uint16_t(ds::transmitter_slot.at(p) + b), 0);
      for (int b = 0; b < 16; ++b) dg_set_byte(uint16_t(ds::tx_scan.at(p) + b), 0);
      dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), 0);
    }
    dg_set_word(ds::current_player, 1);
    clock(2, 18, 30);
    // Loading no record clears all stations.
    ai_improve_load(nullptr, 0);
  }
  void TearDown() override {
    ai_improve_load(nullptr, 0);
    ai_improve_opt = 0;
    dayfix::calls.clear();
    dayfix::planted.clear();
    GameData::TearDown();
  }
  static void clock(uint16_t day, int16_t hour, int16_t minute) {
    dg_set_word(ds::game_day, day), dg_set_word(ds::game_hour, uint16_t(hour)), dg_set_word(ds::game_minute, uint16_t(minute));
  }
  static uint16_t slot(int p, int s) { return uint16_t(ds::transmitter_slot.at(p) + 14 * s); }
  // A slot is the price (4 bytes), the reach (4), x, y and the status (2 each). Status 1 marks a
  // purchase not yet committed.
  static void put_slot(int p, int s, int32_t price, int32_t reach, uint16_t x = 0, uint16_t y = 0, uint16_t status = 0) {
    dg_set_dword(slot(p, s), uint32_t(price)), dg_set_dword(uint16_t(slot(p, s) + 4), uint32_t(reach));
    dg_set_word(uint16_t(slot(p, s) + 8), x), dg_set_word(uint16_t(slot(p, s) + 10), y), dg_set_word(uint16_t(slot(p, s) + 12), status);
  }
  static int32_t reach(int p, int s = 0) { return dg_s32(uint16_t(slot(p, s) + 4)); }
  static int32_t price(int p, int s) { return dg_s32(slot(p, s)); }
  static uint16_t status(int p, int s) { return dg_word(uint16_t(slot(p, s) + 12)); }
  // Slot 0's reach is the station's total. A test can set it alone, with no transmitter behind it.
  static void total(int p, int32_t r) { dg_set_dword(uint16_t(slot(p, 0) + 4), uint32_t(r)); }
  static int32_t cash(int p) { return dg_s32(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, cash))); }
  static void set_cash(int p, int32_t v) {
    dg_set_dword(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, cash)), uint32_t(v));
  }
  // Cell (x, y) of a map given class c.
  static void cell(uint32_t map, int x, int y, int c) {
    // For cell (100, 60) the word is at 60 * 42 + 12 * 2 = 2544, and x & 7 = 4 puts its class in
    // bits 8 and 9.
    const uint16_t at = uint16_t(y * 42 + (x >> 3) * 2);
    const int s = (x & 7) * 2;
    // The old class is masked out before the new one goes in, so a cell can also be lowered or put
    // back to 0.
    far_set_word(map, at, uint16_t((far_word(map, at) & ~(3 << s)) | c << s));
  }
  // One station's saved block: flags, pending, factor, reference, seen, noticed, due, target, follow.
  struct Block {
    // Flag 1 is set up, 2 ambitious, 4 waiting. A block that leaves flags out gets 1, so an empty
    // station needs an explicit 0.
    uint8_t flags = 1, pending = 0;
    uint16_t factor = 0;
    uint32_t reference = 0, seen = 0, noticed = 0, due = 0, target = 0, follow = 0;
  };
  // Byte 0 is the version, byte 1 the option, then come 28 bytes a station, low byte first.
  // Station 2's block starts at byte 30: its factor is at 32, the reference at 34, the due minute
  // at 46 and the follow bits at 54.
  static std::array<uint8_t, 86> record(const Block (&b)[3], uint8_t version = 1) {
    std::array<uint8_t, 86> r{};
    r[0] = version, r[1] = uint8_t(ai_improve_opt);
    for (int s = 0; s < 3; ++s) {
      uint8_t* o = r.data() + 2 + 28 * s;
      o[0] = b[s].flags, o[1] = b[s].pending, o[2] = uint8_t(b[s].factor), o[3] = uint8_t(b[s].factor >> 8);
      const uint32_t v[6] = {b[s].reference, b[s].seen, b[s].noticed, b[s].due, b[s].target, b[s].follow};
      for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 4; ++i) o[4 + 4 * k + i] = uint8_t(v[k] >> 8 * i);
    }
    return r;
  }
  // Station 2's state from a record of its block alone.
  static void state2(const Block& b) {
    // The {0} blocks have flags 0, so stations 1 and 3 are loaded without a state.
    const Block all[3] = {{0}, b, {0}};
    const auto r = record(all);
    err_of([&] { ai_improve_load(r.data(), 86); });
  }
  static std::array<uint8_t, 86> saved() {
    std::array<uint8_t, 86> r{};
    err_of([&] { ai_improve_save(r.data()); });
    return r;
  }
  static uint32_t u32(const std::array<uint8_t, 86>& r, int at) {
    // The top byte turns unsigned before its shift. A value such as 0x80000001 would otherwise be
    // shifted into the sign bit of an int.
    return uint32_t(r[at] | r[at + 1] << 8 | r[at + 2] << 16 | uint32_t(r[at + 3]) << 24);
  }
  // Station s's pending and flags in the saved record.
  static int pending(int s) { return saved()[2 + 28 * (s - 1) + 1]; }
  static int flags(int s) { return saved()[2 + 28 * (s - 1)]; }
  std::vector<uint8_t> map_bytes(uint32_t map) const {
    std::vector<uint8_t> v(MAP);
    for (int k = 0; k < MAP; ++k) v[k] = far_byte(map, uint16_t(k));
    return v;
  }
};

TEST_F(AiImprove, DrawsFromSplitMix) {
  // The well-known first output of SplitMix64 for seed 0; it pins the constants and shifts of the
  // mix.
  EXPECT_EQ(ai_improve_splitmix(0), 0xE220A8397B1DCDAFull);
  random_answer = 12345;
  // One random answer, both halves of the range: 480 to 1200 splits at 840, and the draw lands 32
  // above the start of its half, 840 + 32 = 872 and 480 + 32 = 512.
  EXPECT_EQ(ai_improve_draw(480, 1200, true, 2, 66), 872);
  EXPECT_EQ(ai_improve_draw(480, 1200, false, 2, 66), 512);
  EXPECT_EQ(Day::strs(), (std::vector<std::string>{"random_n(32767,66)", "random_n(32767,66)"}));
}

TEST_F(AiImprove, OffOrUnderTheTesterNothingActs) {
  total(1, 5000);
  // The two rounds are option off without the tester, then option on under the tester. Either one
  // must be enough to keep the answer still.
  for (int opt : {0, 1}) {
    ai_improve_opt = opt;
    difftest_on = opt;
    const std::string e = err_of([] { ai_improve_step(2); });
    EXPECT_EQ(e, "");
    EXPECT_FALSE(ai_improve_on());
    EXPECT_EQ(ai_improve_save_size(), 0);
    EXPECT_EQ(ai_improve_wants(2), 0);
    EXPECT_EQ(ai_improve_scan(2), 0);
  }
  // A global that TearDown does not put back, so it is reset here.
  difftest_on = 0;
  EXPECT_TRUE(dayfix::calls.empty());
}

TEST_F(AiImprove, SetUpThenNoticeAtATenthMore) {
  total(1, 1000);
  random_answer = 0;
  // Set-up, even while the human holds an uncommitted purchase.
  put_slot(1, 3, 50000, 10, 0, 0, 1);
  // A reach of 1000 prints as 2.5 M: one unit stands for about 2464 viewers, the scale behind all
  // the texts in millions below.
  EXPECT_EQ(err_of([] { ai_improve_step(2); }),
            "[ai-improve] day 2 18:30 player 2: ambitious, level normal, reference 2.5 M\n");
  EXPECT_EQ(u32(saved(), 2 + 28 + 4), 1000u);
  total(1, 1100);
  EXPECT_EQ(err_of([] { ai_improve_step(2); }), "");  // the purchase is not committed yet
  put_slot(1, 3, 50000, 10, 0, 0, 0);
  // One short of the reference 1000 plus a tenth, so nothing is noticed; 1100 is enough.
  total(1, 1099);
  EXPECT_EQ(err_of([] { ai_improve_step(2); }), "");
  total(1, 1100);
  // Drops the draws made so far, so that the list below holds just the two made on noticing.
  dayfix::calls.clear();
  const std::string e = err_of([] { ai_improve_step(2); });
  EXPECT_EQ(Day::strs(), (std::vector<std::string>{"random_n(32767,66)", "random_n(32767,67)"}));
  EXPECT_EQ(flags(2), 1 | 2 | 4);
  const auto r = saved();
  const uint16_t factor = uint16_t(r[32] | r[33] << 8);
  // Game time is counted in minutes, 480 to a day that begins at 17:00, so day 2 at 18:30 is 960 +
  // 90 = 1050.
  const uint32_t due = u32(r, 2 + 28 + 16), now = 2 * 480 + 90;
  // Ambitious: the lower half of the delays, the upper half of the factors.
  EXPECT_GE(due - now, 480u);
  EXPECT_LE(due - now, 840u);
  EXPECT_GE(factor, 650);
  EXPECT_LE(factor, 800);
  EXPECT_EQ(u32(r, 2 + 28 + 8), 1100u);
  EXPECT_NE(e.find("player 2 (ambitious): noticed 2.7 M (reference 2.5 M), waits "), std::string::npos) << e;
}

// When the wait ends the target is factor / 1000 times the reach seen, here 0.5 * 4000 = 2000. The
// gap to the station's own reach decides the rest: 405 is about 0.998 M and ends the reaction, 406
// is just over a million and leaves one purchase pending at normal, two at strong.
TEST_F(AiImprove, DueSetsTheTargetAndThePurchases) {
  struct Case {
    int opt;
    int32_t own;
    int pending;
    const char* end;
  } cases[] = {{1, 2000 - 405, 0, "gap under a million"}, {1, 2000 - 406, 1, nullptr}, {2, 2000 - 406, 2, nullptr}};
  total(1, 4000);
  for (const auto& c : cases) {
    ai_improve_opt = c.opt;
    // Each round loads a fresh state, since the step at the due minute clears the waiting flag.
    // Due is minute 1051, one after the fixture's 1050.
    state2({.flags = 1 | 4, .factor = 500, .reference = 3000, .seen = 4000, .due = 2 * 480 + 91});
    total(2, c.own);
    EXPECT_EQ(err_of([] { ai_improve_step(2); }), "");  // one minute early
    clock(2, 18, 31);
    const std::string e = err_of([] { ai_improve_step(2); });
    EXPECT_EQ(pending(2), c.pending);
    EXPECT_EQ(u32(saved(), 2 + 28 + 20), 2000u);
    EXPECT_EQ(flags(2) & 4, 0);
    EXPECT_NE(e.find("player 2: due, target 4.9 M (0.50 x 9.9 M)"), std::string::npos) << e;
    if (c.end) {
      EXPECT_NE(e.find(std::string("reaction over (") + c.end + "), reference 9.9 M"), std::string::npos) << e;
    }
    // Back before the due minute for the next round.
    clock(2, 18, 30);
  }
}

// A wish needs a gap that is still a million or more and something to put in it: a free
// transmitter slot, or a satellite the level allows. If either is missing, asking for the wish
// also ends the reaction and sets pending to 0.
TEST_F(AiImprove, WishToBuild) {
  struct Case {
    int32_t own;
    bool slots_full, west_held_by_human;
    int want;
    const char* end;
  } cases[] = {{0, false, false, 1, nullptr},          {2000 - 405, false, false, 0, "gap closed"},
               {0, true, false, 0, "no free slot"},   {0, true, true, 0, "no free slot"}};
  for (const auto& c : cases) {
    state2({.pending = 1, .seen = 5000, .target = 2000});
    total(2, c.own);
    // A slot with a reach counts as taken, so a reach of 1 in slots 3 to 32 leaves no free one.
    for (int s = 3; s <= 32; ++s) put_slot(2, s, 0, c.slots_full ? 1 : 0);
    // At level normal the station wants one satellite fewer than the human holds.
    put_slot(1, 1, 0, c.west_held_by_human ? 100 : 0);
    std::string e;
    int want = -1;
    e = err_of([&] { want = ai_improve_wants(2); });
    EXPECT_EQ(want, c.want) << c.own;
    if (c.end) {
      EXPECT_NE(e.find(std::string("reaction over (") + c.end + ")"), std::string::npos) << e;
    }
    EXPECT_EQ(pending(2), c.want);
  }
  // Level strong: both the human's satellites count, so one held by the human is wanted.
  ai_improve_opt = 2;
  // Station 2's total is still 0 from the last case, so the whole target of 2000 is missing.
  state2({.pending = 1, .seen = 5000, .target = 2000});
  total(1, 5000);
  for (int s = 3; s <= 32; ++s) put_slot(2, s, 0, 1);
  put_slot(1, 1, 0, 100);
  EXPECT_EQ(ai_improve_wants(2), 1);
}

// Station 2 reacting with a target and purchases pending, its scan run turn by turn to its end.
struct AiImproveScan : AiImprove {
  int turns = 0;
  std::string log;
  void SetUp() override {
    AiImprove::SetUp();
    set_cash(2, 1000000);
  }
  // Scan turns until the station chooses its next goal (at most limit turns).
  void run(int limit = 200) {
    const size_t goals = count_goals();
    log += err_of([&] {
      for (turns = 0; turns < limit && count_goals() == goals; ++turns) ASSERT_EQ(ai_improve_scan(2), 1);
    });
  }
  static size_t count_goals() { return size_t(Day::count("ai_next_goal")); }
};

TEST_F(AiImproveScan, TurnsLeaveTheSharedMapAsFound) {
  // One class-3 cell counts as a reach of 100, so a site that covers it gains 100 new and any
  // other site gains nothing.
  cell(pop, 100, 60, 3);
  // Neighbouring bytes differ in this pattern, so a byte left changed or put back in the wrong
  // place shows up.
  for (int k = 0; k < MAP; ++k) far_set_byte(cov, uint16_t(k), uint8_t(k * 13 + 5));
  dg_set_dword(ds::half_sum_west, 123456), dg_set_dword(ds::half_sum_east, 654321);
  const auto before = map_bytes(cov);
  state2({.pending = 1, .seen = 300, .target = 77});
  dg_set_byte(ds::ai_tx_flag.at(2), 1);
  log = err_of([&] {
    // Compared after every turn, not just at the end, because the scan is spread over many turns
    // and the game uses the map and both sums in between.
    for (int t = 1; t <= 50; ++t) {
      ASSERT_EQ(ai_improve_scan(2), 1);
      ASSERT_EQ(map_bytes(cov), before) << t;
      ASSERT_EQ(dg_far(ds::half_sum_west), 123456u);
      ASSERT_EQ(dg_far(ds::half_sum_east), 654321u);
      ASSERT_EQ(Day::count("ai_next_goal"), t == 50 ? 1 : 0) << t;
    }
  });
  EXPECT_EQ(dg_byte(ds::ai_tx_flag.at(2)), 0);
  EXPECT_EQ(reach(2, 3), 100);
  EXPECT_EQ(price(2, 3), 50000);
  // Not committed yet, although the price has already left the cash.
  EXPECT_EQ(status(2, 3), 1);
  EXPECT_EQ(cash(2), 1000000 - 50000);
  EXPECT_EQ(reach(2), 100);
  // Transmitter slot s has bit s - 3. The bits tell which slots the answer bought, and the follow
  // fees add up the prices of just those.
  EXPECT_EQ(u32(saved(), 2 + 28 + 24), 1u);  // slot 3's follow bit
  // 100 new for a gap of 77 is 129.9 %, printed as 130.
  EXPECT_TRUE(has(log, " rule 1, new 0.25 M for a gap of 0.19 M (130 %), price 50000, cash 950000, reach 0.2 M\n")) << log;
  EXPECT_TRUE(has(log, "reaction over (bought), reference 0.7 M")) << log;
  EXPECT_EQ(pending(2), 0);
  EXPECT_EQ(ai_improve_follow_fees(2), 50000u);
}

// The rule depends on how a site's new reach compares with the gap. Up to 130 % of the gap is rule
// 1, and the largest such site wins: 77 allows 100.1, so 100 fits, while 76 allows 98.8 and the
// same site falls under rule 2. With a gap of 250 the site covers only 40 % and is bought by rule
// 3.
TEST_F(AiImproveScan, SiteRules) {
  struct Case {
    int opt;
    uint32_t target;
    int rule;
    int32_t bought;
  } single[] = {{1, 77, 1, 100}, {1, 76, 2, 100}, {1, 250, 3, 100}},
    pair[] = {{1, 50, 2, 100}, {2, 50, 2, 200}},
    // A class-3 cell and three class-2 cells in a row: sites see 130, 120, 110, 100 or less.
    row[] = {{1, 100, 1, 130}, {1, 99, 1, 120}};
  auto check = [&](const Case& c) {
    ai_improve_opt = c.opt;
    // Emptying the slots, the total in slot 0 included, makes the same cells new again and the gap
    // equal to the target.
    for (int s = 0; s <= 32; ++s) put_slot(2, s, 0, 0);
    state2({.pending = 1, .seen = 100000, .target = c.target});
    log.clear();
    run();
    EXPECT_EQ(turns, 50);
    EXPECT_EQ(reach(2, 3), c.bought) << c.target;
    EXPECT_TRUE(has(log, "rule " + std::to_string(c.rule) + ", new")) << c.target << log;
  };
  cell(pop, 100, 60, 3);
  for (const auto& c : single) check(c);
  cell(pop, 100, 60, 0);
  // Sites see one of the two cells or both, 100 or 200, and both are far over a gap of 50. Rule 2
  // then takes the smaller at normal and the larger at strong.
  cell(pop, 20, 20, 3), cell(pop, 21, 20, 3);
  for (const auto& c : pair) check(c);
  cell(pop, 20, 20, 0), cell(pop, 21, 20, 0);
  // A class-2 cell counts 10. A gap of 100 allows exactly 130, the whole row; 99 allows 128.7, so
  // the site with 120 is the largest that fits.
  cell(pop, 60, 90, 3), cell(pop, 61, 90, 2), cell(pop, 62, 90, 2), cell(pop, 63, 90, 2);
  for (const auto& c : row) check(c);
}

TEST_F(AiImproveScan, NothingToBuyEndsTheReaction) {
  // The population map is all zero here, so no site can gain a viewer. The reaction ends without a
  // purchase and the reference becomes the reach seen, 100000 or 246.4 M.
  state2({.pending = 1, .seen = 100000, .target = 1000});
  run();
  EXPECT_TRUE(has(log, "reaction over (no site with new viewers), reference 246.4 M")) << log;
  EXPECT_EQ(cash(2), 1000000);
  // Now a site would gain viewers, and only the full slots stand in the way.
  cell(pop, 100, 60, 3);
  for (int s = 3; s <= 32; ++s) put_slot(2, s, 0, 1);
  state2({.pending = 1, .seen = 100000, .target = 1000});
  log.clear();
  run();
  EXPECT_TRUE(has(log, "reaction over (no free slot)")) << log;
  EXPECT_EQ(cash(2), 1000000);
}

// 33 class-3 cells under station 2's west satellite (3300), one free class-3 cell in the east.
TEST_F(AiImproveScan, FollowUpAboveFifteenPerCentOfTheTarget) {
  // The purchase brings the reach to 3300 + 100 = 3400. A target of 4000 leaves 600, exactly 15 %,
  // and the reaction ends; 4001 leaves 601, just over 600.15, and the station waits for another
  // go.
  for (int x = 0; x < 33; ++x) cell(pop, x, 10, 3);
  cell(pop, 120, 70, 3);
  struct Case {
    int opt;
    uint32_t target;
    bool follows;
  } cases[] = {{1, 4000, false}, {1, 4001, true}, {2, 4000, false}};
  for (const auto& c : cases) {
    ai_improve_opt = c.opt;
    for (int s = 0; s <= 32; ++s) put_slot(2, s, 0, 0);
    put_slot(2, 1, 0, 3300);
    // Pending equals the level: one purchase at normal, two at strong.
    state2({.pending = uint8_t(c.opt), .seen = 100000, .target = c.target});
    log.clear();
    run();
    EXPECT_EQ(reach(2), 3400) << c.target;
    if (c.opt == 2) {
      // The second purchase scans all sites again and finds nothing new.
      EXPECT_EQ(turns, 100);
      EXPECT_TRUE(has(log, "reaction over (no site with new viewers)")) << log;
      continue;
    }
    EXPECT_EQ(turns, 50);
    // Bit 2 of the flags is the waiting flag, set again for a follow-up.
    EXPECT_EQ(flags(2) >> 2 & 1, c.follows ? 1 : 0) << c.target;
    EXPECT_EQ(has(log, "reaction over (bought)"), !c.follows) << log;
    EXPECT_EQ(has(log, "player 2: gap still 1.5 M (15 % of the target), follows up after "), c.follows) << log;
  }
}

TEST_F(AiImprove, SavedRecordAndLoad) {
  ai_improve_opt = 0;
  EXPECT_EQ(ai_improve_save_size(), 0);
  ai_improve_opt = 1;
  EXPECT_EQ(ai_improve_save_size(), 86);
  // Four different bytes (16909060 in decimal) would expose a wrong byte order, and follow has its
  // top bit set.
  const Block b[3] = {{.flags = 1 | 2, .factor = 777, .reference = 0x01020304, .follow = 0x80000001},
                      {.flags = 1 | 4, .pending = 2, .factor = 650, .reference = 5, .seen = 6, .noticed = 7, .due = 8,
                       .target = 9, .follow = 10},
                      {.flags = 0}};
  const auto r = record(b);
  const std::string loaded = err_of([&] { ai_improve_load(r.data(), 86); });
  const auto back = saved();
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[1], 1);
  for (int k = 2; k < 86; ++k) EXPECT_EQ(back[k], k == 2 + 28 + 1 ? 1 : r[k]) << k;  // pending 2 -> 1 at normal
  std::array<uint8_t, 86> again{};
  const std::string saved_lines = err_of([&] { ai_improve_save(again.data()); });
  EXPECT_EQ(saved_lines,
            "[ai-improve] day 2 18:30 saved player 1: ambitious, reference 16909060, waiting 0, seen 0, due 0, factor 777, "
            "pending 0, target 0, follow 80000001\n"
            "[ai-improve] day 2 18:30 saved player 2: cautious, reference 5, waiting 1, seen 6, due 8, factor 650, "
            "pending 1, target 9, follow 0000000a\n");
  std::string as_loaded = loaded;
  for (size_t at; (at = as_loaded.find(" loaded ")) != std::string::npos;) as_loaded.replace(at, 8, " saved ");
  // The loaded lines show the capped pending count the record held before.
  EXPECT_EQ(as_loaded.substr(0, as_loaded.find('\n')), saved_lines.substr(0, saved_lines.find('\n')));
  // At strong two stay.
  ai_improve_opt = 2;
  err_of([&] { ai_improve_load(r.data(), 86); });
  EXPECT_EQ(pending(2), 2);
  // Short, another version or none: all stations cleared.
  const auto v2 = record(b, 2);
  // Each loader runs on the good record and then on version 2. In the middle one the good record
  // does load at its full 86 bytes, so version 2 has a state to clear.
  for (auto load : {+[](const uint8_t* p) { ai_improve_load(p, 85); }, +[](const uint8_t* p) { ai_improve_load(p, 86); },
                    +[](const uint8_t*) { ai_improve_load(nullptr, 0); }}) {
    err_of([&] { load(r.data()); });
    err_of([&] { load(v2.data()); });
    EXPECT_EQ(flags(1) | flags(2), 0);
  }
}

TEST_F(AiImprove, NetworkStateText) {
  state2({.flags = 1 | 4, .factor = 650, .reference = 5, .seen = 6, .noticed = 7, .due = 8, .target = 9, .follow = 10});
  char buf[2048];
  text_cursor t{buf, buf + sizeof buf};
  ai_improve_state(&t);
  const std::string text(buf, size_t(t.pos - buf));
  const auto line = [&](int n) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
  };
  // After the station number come set up, ambitious, waiting, pending, factor, reference, seen,
  // noticed, due, target and follow. A station without a state still writes its line, with zeros.
  EXPECT_EQ(line(0), "ai_improve 1 0 0 0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(line(2), "ai_improve 2 1 0 1 0 650 5 6 7 8 9 10");
  EXPECT_EQ(line(3).substr(0, 11), "ai_scan 2 0");
  EXPECT_EQ(line(3).size(), 11 + 3 * 17u);
  EXPECT_EQ(line(6).substr(0, 10), "ai_shared ");
  // Two lines for each of the three stations and the shared one.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  // The off option writes the same lines.
  ai_improve_opt = 0;
  char off[2048];
  text_cursor o{off, off + sizeof off};
  ai_improve_state(&o);
  EXPECT_EQ(std::string(off, size_t(o.pos - off)), text);
}

TEST_F(AiImprove, ScriptedPurchaseForAHuman) {
  cell(pop, 100, 60, 3);
  for (int k = 0; k < MAP; ++k) far_set_byte(cov, uint16_t(k), uint8_t(k * 5 + 1));
  dg_set_dword(ds::half_sum_west, 11), dg_set_dword(ds::half_sum_east, 22);
  const auto before = map_bytes(cov);
  set_cash(1, 500000);
  ai_improve_opt = 0;  // acts whatever the option
  int got = -1;
  // Players run from 1 to 3, so 0 and 4 buy nothing.
  for (int a : {0, 4}) EXPECT_EQ(game_test_txbuy(a, 500000), 0);
  // The second argument is the most the purchase may cost: 49999 is one short of the price and
  // returns 0 without a line, 50000 buys.
  EXPECT_EQ(err_of([&] { got = game_test_txbuy(1, 49999); }), "");
  EXPECT_EQ(got, 0);
  const std::string e = err_of([&] { got = game_test_txbuy(1, 50000); });
  EXPECT_EQ(got, 1);
  EXPECT_EQ(e, "[human-plan] day 2 player 1 bought 90,45: new 0.25 M, price 50000, reach 0.2 M\n");
  EXPECT_EQ(reach(1, 3), 100);
  EXPECT_EQ(status(1, 3), 0);  // committed: paid
  EXPECT_EQ(cash(1), 450000);
  EXPECT_EQ(map_bytes(cov), before);
  EXPECT_EQ(dg_far(ds::half_sum_west), 11u);
  EXPECT_EQ(dg_far(ds::half_sum_east), 22u);
  // The west satellite: its half's population; a second time it is held.
  put_slot(1, 1, 200000, 0);
  // This cell lies in the west half. The one at x = 100 does not, so the satellite gains 100 and
  // the total becomes 200.
  cell(pop, 10, 10, 3);
  const std::string sat = err_of([&] { got = game_test_txbuy(1, -1); });
  EXPECT_EQ(got, 1);
  EXPECT_EQ(sat, "[human-plan] day 2 player 1 bought the west satellite: new 0.25 M, price 200000, reach 0.5 M\n");
  EXPECT_EQ(cash(1), 250000);
  EXPECT_EQ(game_test_txbuy(1, -1), 0);
  EXPECT_EQ(map_bytes(cov), before);
  // No free slot: nothing.
  for (int s = 3; s <= 32; ++s) put_slot(1, s, 0, 1);
  EXPECT_EQ(game_test_txbuy(1, 500000), 0);
}

// A script's day line buys for a human through the purchase the start installs, once the day and
// hour the game keeps in its data segment (the host copy under native dispatch) reach the line's: an
// hour word of 17 or more is slot H - 17.
TEST_F(AiImprove, ADayLineBuysAtItsDayAndHour) {
  // The day line reaches the purchase through a hook, which this call fills.
  ai_improve_install();
  cell(pop, 100, 60, 3);
  set_cash(1, 500000);
  // The script's lines are global: cleared here and again at the end, so that none runs in another
  // test.
  script_reset();
  day_line d{};
  // n is the most the purchase may cost, and the argument below is the player.
  d.day = 3, d.slot = 2, d.n = 50000;
  std::strcpy(d.command, "txbuy");
  std::strcpy(d.argument, "1");
  dscript.push_back(d);
  struct Step {
    uint16_t day;
    int16_t hour;
    int32_t cash;
    const char* err;
  } steps[] = {
      {2, 19, 500000, ""},  // slot 2 of the day before
      {3, 18, 500000, ""},  // slot 1
      {3, 19, 450000, "[human-plan] day 3 player 1 bought 90,45: new 0.25 M, price 50000, reach 0.2 M\n"},
      {3, 20, 450000, ""},  // done
  };
  for (const Step& s : steps) {
    clock(s.day, s.hour, 0);
    EXPECT_EQ(err_of([] { run_script_frame(); }), s.err) << s.day << " " << s.hour;
    EXPECT_EQ(cash(1), s.cash) << s.day << " " << s.hour;
  }
  EXPECT_EQ(reach(1, 3), 100);
  script_reset();
}

TEST_F(AiImprove, InstallFillsTheHooks) {
  ai_improve_install();
  EXPECT_EQ(save_svc.ai_improve_save_size, &ai_improve_save_size);
  EXPECT_EQ(save_svc.ai_improve_load, &ai_improve_load);
  EXPECT_EQ(script_game_hooks.txbuy, &game_test_txbuy);
  EXPECT_EQ(mp_state_hooks.ai_improve, &ai_improve_state);
  EXPECT_TRUE(rules_ai.improve_on());
  // Bits 30 and 31 are the west and east satellites, bit 2 is slot 5.
  state2({.follow = 1u << 30 | 1u << 31 | 1u << 2});
  put_slot(2, 1, 1000, 5), put_slot(2, 2, 2000, 0), put_slot(2, 5, 40000, 7), put_slot(2, 6, 80000, 7);
  // 1000 for the west satellite and 40000 for slot 5. A slot with reach 0 costs nothing even when
  // its bit is set.
  EXPECT_EQ(rules_ai.follow_fees(2), 41000);  // the east satellite is gone, slot 6 is not the answer's
  ai_improve_opt = 0;
  EXPECT_EQ(rules_ai.follow_fees(2), 0);
}

}  // namespace
