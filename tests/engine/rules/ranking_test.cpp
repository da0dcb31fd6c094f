// The hourly ranking of the stations and the balanced image changes.
#include "rules_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace rulesfix;

// Checks how an hour's shares become ranks and small image changes, and how image changes are
// balanced so that the three stations' images still add up to 100. The helpers write the inputs
// straight into the game's data, a test then runs the ranking or the balancing, and the results
// are read back from the same records. Ranking ends in the balancing, so a ranked hour's expected
// cost contains the balancing's cost too. Costs are compared exactly, which also shows which
// branch ran.
struct Ranking : Rules {
  static uint16_t image(int p) { return uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, image)); }
  static uint16_t vizar(int p) { return uint16_t(ds::player_record.at(p) + 12); }
  // Clears the out-of-play flag of each station it gives an image, then sets it for those in the
  // second list, so flags set by hand must come after this call.
  static void stations(std::initializer_list<int> images, std::initializer_list<int> out = {}) {
    int p = 1;
    for (int i : images) dg_set_word(image(p), uint16_t(i)), dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), 0), ++p;
    for (int o : out) dg_set_byte(uint16_t(ds::player_record.at(o) + offsetof(ds::player_rec, out_of_play)), 1);
  }
  // Also clears the word at offset 8, the flag on the programme on air, so a row's flag has to be
  // set after this call.
  static void shares(int a, int b, int c) {
    const int v[3] = {a, b, c};
    for (int p = 1; p <= 3; ++p) dg_set_word(uint16_t(ds::hourly_broadcast.at(p)), uint16_t(v[p - 1])), dg_set_word(uint16_t(ds::hourly_broadcast.at(p) + 8), 0);
  }
  static int rank(int p, int h) { return dg_s8(uint16_t(ds::hour_rank_table.at(p) + h)); }
  static void deltas(int a, int b, int c) {
    dg_set_word(uint16_t(ds::image_delta.at(1)), uint16_t(a)), dg_set_word(uint16_t(ds::image_delta.at(2)), uint16_t(b)),
        dg_set_word(uint16_t(ds::image_delta.at(3)), uint16_t(c));
  }
  static int img(int p) { return dg_s16(image(p)); }
};

TEST_F(Ranking, RankHour) {
  // Rank 0 is the best and places lists station numbers from best to worst: shares 20, 30, 10 give
  // ranks 1, 0, 2 and places 2, 1, 3. The best gains an image point and the last loses one. A tie
  // gives everyone rank 1, leaves the places at 0 and moves no image.
  struct {
    const char* name;
    int shares[3];
    std::vector<int> out;
    int flagged;  // station whose programme on air is flagged, 0 none
    int ranks[3];
    int places[3];
    int images[3];  // from 34, 33, 33
  } rows[] = {
      {"tie", {20, 20, 30}, {}, 0, {1, 1, 1}, {0, 0, 0}, {34, 33, 33}},
      {"20 30 10", {20, 30, 10}, {}, 0, {1, 0, 2}, {2, 1, 3}, {34, 34, 32}},
      {"two in play", {40, 99, 10}, {2}, 0, {0, 1, 2}, {1, 2, 3}, {35, 33, 32}},
      {"flagged film ranks 0", {50, 30, 10}, {}, 1, {2, 0, 1}, {2, 3, 1}, {33, 34, 33}},
  };
  // Broadcast hours count from 17:00, so 21:10 falls in hour 4, the column read below.
  dg_set_word(ds::game_hour, 21), dg_set_word(ds::game_minute, 10);
  for (const auto& r : rows) {
    stations({34, 33, 33});
    for (int o : r.out) dg_set_byte(uint16_t(ds::player_record.at(o) + offsetof(ds::player_rec, out_of_play)), 1);
    shares(r.shares[0], r.shares[1], r.shares[2]);
    if (r.flagged) dg_set_word(uint16_t(ds::hourly_broadcast.at(r.flagged) + 8), 1);
    const uint64_t spent = cost([] { rating_rank_hour(0); });
    const int in_play = 3 - int(r.out.size());
    uint64_t want = 54 + 3 * 13 + 3 * 25 + 3 * 49 + 9 * 32;
    // A tie skips the placing: it adds 72, where three different shares add 135 + 117 + 63 + 30 =
    // 345.
    if (std::string(r.name) == "tie")
      want += 3 * 24;
    else
      want += 3 * 45 + (in_play == 2 ? 2 * 3 * 13 + 10 : 3 * 3 * 13) + 3 * 21 + 3 * 10;
    // The balancing: entry, in-play tests and both passes; these sums stay at 100.
    want += 65 + 3 * 13 + 3 * 97 + 3 * 89;
    EXPECT_EQ(spent, want) << r.name;
    for (int p = 1; p <= 3; ++p) {
      EXPECT_EQ(rank(p, 4), r.ranks[p - 1]) << r.name << " station " << p;
      EXPECT_EQ(img(p), r.images[p - 1]) << r.name << " station " << p;
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dg_word(uint16_t(ds::rank_place.at(k))), r.places[k]) << r.name;
  }
  // Marks left in the scratch words: -1 out of play, -2 placed.
  EXPECT_EQ(dg_s16(uint16_t(ds::rank_value.at(1))), -2);
}

TEST_F(Ranking, OnlyOneInPlay) {
  stations({100, 0, 0}, {2, 3});
  dg_set_word(ds::current_player, 1);
  dg_set_word(ds::game_hour, 0);
  // The 9s tell a written rank from an untouched one: station 1's becomes 1, station 2's stays.
  // Hour 0 is broadcast hour 7.
  dg_set_byte(uint16_t(ds::hour_rank_table.at(1) + 7), 9);
  dg_set_byte(uint16_t(ds::hour_rank_table.at(2) + 7), 9);
  EXPECT_EQ(cost([] { rating_rank_hour(0); }), 54u + 3 * 13);
  EXPECT_EQ(rank(1, 7), 1);
  EXPECT_EQ(rank(2, 7), 9);
  EXPECT_EQ(img(1), 100);
}

// A change is first limited to what keeps the image within 0 to 100. In "capped gain" 98 + 5
// becomes +2, which the two losses cancel, so no rewrite is needed. In "capped loss" station 3 has
// nothing to lose, and the unmatched +1 is taken back.
TEST_F(Ranking, ApplyDeltas) {
  struct {
    const char* name;
    int images[3], d[3];
    int after[3];
    bool rewrite, correction;
  } rows[] = {
      {"balanced", {34, 33, 33}, {1, 0, -1}, {35, 33, 32}, false, false},
      {"spread and corrected", {50, 49, 1}, {1, 1, -1}, {51, 49, 0}, true, true},
      {"capped loss", {99, 1, 0}, {1, 0, -1}, {99, 1, 0}, true, false},
      {"capped gain", {98, 1, 1}, {5, -1, -1}, {100, 0, 0}, false, false},
  };
  for (const auto& r : rows) {
    stations({r.images[0], r.images[1], r.images[2]});
    deltas(r.d[0], r.d[1], r.d[2]);
    const uint64_t spent = cost([] { image_apply_deltas(host_addr(DGROUP_SEG, ds::image_delta)); });
    EXPECT_EQ(spent, 65u + 3 * 13 + 3 * 97 + (r.rewrite ? 3 * 32 : 0) + 3 * 89 + (r.correction ? 3 * 23 : 0)) << r.name;
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(img(p), r.after[p - 1]) << r.name << " station " << p;
  }
}

TEST_F(Ranking, VizarPointsAndRecordZero) {
  stations({50, 25, 25});
  // Station 1's 60 lies above its new image of 40 and comes down to it; station 2's 20 is below 30
  // and stays.
  dg_set_word(vizar(1), 60), dg_set_word(vizar(2), 20);
  deltas(-10, 5, 5);
  image_apply_deltas(host_addr(DGROUP_SEG, ds::image_delta));
  EXPECT_EQ(dg_s16(vizar(1)), 40);
  EXPECT_EQ(dg_s16(vizar(2)), 20);
  // No image above 0: record 0 takes the difference.
  stations({0, 0, 0});
  // The stations helper starts at record 1, so record 0 must be cleared here for the result to be
  // exactly 100.
  dg_set_word(uint16_t(ds::player_record.at(0) + offsetof(ds::player_rec, image)), 0);
  deltas(0, 0, 0);
  image_apply_deltas(host_addr(DGROUP_SEG, ds::image_delta));
  EXPECT_EQ(dg_s16(uint16_t(ds::player_record.at(0) + offsetof(ds::player_rec, image))), 100);
  // Through the stub with a far pointer.
  stations({34, 33, 33});
  deltas(2, -1, -1);
  game_call(rt::image_apply_deltas, ds::image_delta.off, DGROUP_SEG);
  EXPECT_EQ(img(1), 36);
}

TEST_F(Ranking, ImageAtLeast) {
  stations({40, 30, 30});
  EXPECT_EQ(cost([] { EXPECT_EQ(player_image_at_least(1, 40), 0xFFFF); }), 18u);
  EXPECT_EQ(player_image_at_least(1, 41), 0);
  // The limit is compared as signed: taken as unsigned, -5 would be 65531 and the answer 0.
  EXPECT_EQ(player_image_at_least(2, uint16_t(-5)), 0xFFFF);
}

}  // namespace
