// The day's actor offers and the measures of a screenplay.
#include <set>

#include "rules_fixture.h"
#include "game/records.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace rulesfix;

// Runs the daily actor offer and the screenplay measures on records written by hand into the data
// segment and the far screenplay records. The fixture plants a stub over the game's random
// routine: it hands out draws in order, then 1 for each further call, and logs the second argument
// in salts. SetUp empties the script and the log, so a test fills draws after it and before the
// routine runs. Expected times are written as sums of step costs, which also pins how often each
// step ran.
std::vector<uint16_t> draws;
size_t next_draw = 0;
std::vector<uint16_t> salts;

struct Actors : Rules {
  void SetUp() override {
    Rules::SetUp();
    draws.clear(), salts.clear(), next_draw = 0;
    // The game's random numbers: a scripted sequence, then 1 for ever; each draw costs as the native does.
    native_plant(rt::random_n.seg, rt::random_n.off, +[] {
      // Both lambdas become plain function pointers and can capture nothing, so the script and the
      // log stand at namespace scope.
      stub_run<"ww", 16>(+[](uint16_t, uint16_t salt) -> uint16_t {
        T += 22;
        salts.push_back(salt);
        return next_draw < draws.size() ? draws[next_draw++] : 1;
      });
    }, 1);
  }
  // Records are 12 bytes: the id word at 0, a dword at 2 and the skill bytes from 6.
  static uint16_t actor(int c, int k) { return uint16_t(ds::actor_pool.at(c) + 12 * k); }
  static uint32_t sp(uint16_t n) { return rec_screenplay(n); }
  // Episodes e and items j count from 1, with 35 bytes an episode and 3 an item: item 3 of episode
  // 2 has its kind at 8 + 35 + 1 + 9 = 53 and its choice at 55.
  static void item(uint16_t n, int e, int j, uint8_t kind, uint8_t choice) {
    const uint16_t at = uint16_t(8 + 35 * (e - 1) + 1 + 3 * j);
    far_set_byte(sp(n), at, kind), far_set_byte(sp(n), uint16_t(at + 2), choice);
  }
};

TEST_F(Actors, DailyOfferNeverPool5NorTheSameActorTwice) {
  for (int c = 1; c <= 6; ++c)
    for (int k = 0; k < 16; ++k) {
      dg_set_word(actor(c, k), uint16_t(100 * c + k));
      dg_set_dword(uint16_t(actor(c, k) + 2), uint32_t(1000 * c + k));
      dg_set_byte(uint16_t(actor(c, k) + 6), uint8_t(c));
    }
  dg_set_word(actor(4, 2), 201);                  // the same actor as pool 2's record 1
  dg_set_dword(uint16_t(actor(2, 3) + 2), 0);    // an empty record
  // Offer 1 refuses pool 5 and takes 201 from pool 2; offer 2 refuses pool 4's second 201 and
  // takes 102; offer 3 refuses pool 2's empty record and takes 303. The other twelve draw 1, which
  // makes 18 draws.
  draws = {5, 2, 4, 1, 2, 3};
  const uint64_t spent = cost([] { actors_daily_offer(); });
  // The 106 are comparisons with earlier offers: 0 + 1 + ... + 14 = 105, and one more for the
  // refused 201.
  EXPECT_EQ(spent, 14u + 15 * 85 + 17 * 55 + 18 * (22 + 22) + 106 * 27);
  const uint16_t want_ids[4] = {0, 201, 102, 303};
  std::set<uint16_t> ids;
  for (int i = 1; i <= 15; ++i) {
    const uint16_t id = dg_word(uint16_t(ds::actor_offers.at(i)));
    EXPECT_TRUE(ids.insert(id).second) << i;
    EXPECT_EQ(id % 100, i) << "offer " << i << " is record " << i << " of its pool";
    EXPECT_NE(id / 100, 5);
    if (i <= 3) {
      EXPECT_EQ(id, want_ids[i]);
    }
  }
  EXPECT_EQ(dg_s32(uint16_t(ds::actor_offers.at(7) + 2)), 1007);
  // The salt is the offer's number. Offer 1 drew twice, so salts[2] is the first of offer 2.
  EXPECT_EQ(salts[0], 1);
  EXPECT_EQ(salts[2], 2);
  EXPECT_EQ(salts.back(), 15);
}

// Skill 1 and skills with no requirement are left out, so the first row is 40 of 50, 80 %. More
// skill than required gives no more than 100, and a negative skill counts against the others: 33
// in the last row, where 0 in its place would give 66.
TEST_F(Actors, RoleMatch) {
  struct {
    int8_t req[4], skill[4];
    uint16_t want;
  } rows[] = {
      {{50, 77, 0, 0}, {40, 1, 90, 90}, 80},
      {{50, 0, 50, 50}, {90, 0, 90, 90}, 100},
      {{0, 90, 0, 0}, {90, 90, 90, 90}, 0},  // only skill 1 required: 0 %
      {{30, 0, 30, 30}, {-30, 0, 30, 30}, 33},
  };
  item(9, 2, 3, 4, 0);                                  // role 4
  far_set_byte(sp(9), uint16_t(419 + 4), 3);            // from pool 3
  for (const auto& r : rows) {
    for (int s = 0; s < 4; ++s) {
      // Each role has four requirement bytes from 356, so role 4's start at 356 + 4 * 4.
      far_set_byte(sp(9), uint16_t(356 + 16 + s), uint8_t(r.req[s]));
      dg_set_byte(uint16_t(actor(3, 6) + 6 + s), uint8_t(r.skill[s]));
    }
    uint16_t got = 0;
    EXPECT_EQ(cost([&] { got = script_role_match_pct(9, 2, 3, 6); }), 51u + 4 * 50 + 3 * 11);
    EXPECT_EQ(got, r.want);
  }
  // The same routine through its address, on the last row's data, which is still in place.
  EXPECT_EQ(uint16_t(game_call(rt::script_role_match_pct, 9, 2, 3, 6)), 33);
}

TEST_F(Actors, ScreenplayMeasures) {
  for (uint16_t n = 1; n <= 50; ++n) far_set_byte(sp(n), 4, 4), far_set_byte(sp(n), 5, 2);
  // Screenplays 3 and 8 count; 9 also has 0 in byte 4, but the 1 in byte 5 keeps it out.
  far_set_byte(sp(3), 4, 0), far_set_byte(sp(8), 4, 0), far_set_byte(sp(9), 4, 0), far_set_byte(sp(9), 5, 1);
  uint16_t n = 0;
  EXPECT_EQ(cost([&] { n = script_count_available(); }), 10u + 50 * 23);
  EXPECT_EQ(n, 2);

  // With 1 in byte 5 the count is read from the series that word 6 names; with 4 there it is 1.
  far_set_byte(sp(9), 5, 1), far_set_word(sp(9), 6, 4);
  series(4)[34] = 6;
  EXPECT_EQ(cost([&] { n = script_episode_count(9); }), 31u);
  EXPECT_EQ(n, 6);
  far_set_byte(sp(9), 5, 4);
  EXPECT_EQ(script_episode_count(9), 1);

  // 17, 41 and 20 count, while 16 and 42 lie just outside that range.
  const uint8_t kinds[10] = {17, 41, 16, 42, 20, 3, 0, 0, 0, 0};
  for (int j = 1; j <= 10; ++j) item(9, 1, j, kinds[j - 1], 1);
  EXPECT_EQ(cost([&] { n = script_count_scenes(9); }), 16u + 10 * 26);
  EXPECT_EQ(n, 3);

  struct {
    std::vector<std::pair<uint8_t, uint8_t>> items;
    uint16_t want;
  } lists[] = {{{{3, 1}, {20, 2}}, 1}, {{{3, 1}, {20, 0}, {21, 5}}, 0}, {{}, 1}};
  for (const auto& l : lists) {
    // Clears what a longer row left behind; a kind of 0 is no item and adds nothing to the time.
    for (int j = 1; j <= 10; ++j) item(9, 2, j, 0, 0);
    int j = 1;
    for (auto [k, c] : l.items) item(9, 2, j++, k, c);
    EXPECT_EQ(cost([&] { n = script_items_bought(9, 2); }), 16u + 34 * l.items.size());
    EXPECT_EQ(n, l.want);
  }
}

}  // namespace
