// The audience and transmitter model on small maps of our own: the disc, reach and new reach, the
// coverage of satellites and ground transmitters, half sums, recalc, fee brackets and per cents.
#include "rules_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace rulesfix;

constexpr int ROW = 42, MAP = 42 * 109;

struct Audience : Rules {
  uint32_t pop = 0, cov = 0;
  void SetUp() override {
    Rules::SetUp();
    pop = mem_calloc(MAP, 1), cov = mem_calloc(MAP, 1);
    dg_set_dword(ds::population_map, uint32_t(int32_t(pop)));
    dg_set_dword(ds::coverage_map, uint32_t(int32_t(cov)));
    for (int p = 1; p <= 3; ++p)
      for (int b = 0; b < 462; ++b) dg_set_byte(uint16_t(ds::transmitter_slot.at(p) + b), 0);
  }
  void fill(int cls) {
    uint16_t word = 0;
    for (int c = 0; c < 8; ++c) word = uint16_t(word | cls << (2 * c));
    for (int i = 0; i < MAP / 2; ++i) far_set_word(pop, uint16_t(2 * i), word);
  }
  void cell(uint32_t map, int x, int y, int cls) {
    const uint16_t at = uint16_t(y * ROW + (x >> 3) * 2);
    const int s = (x & 7) * 2;
    far_set_word(map, at, uint16_t((far_word(map, at) & ~(3 << s)) | cls << s));
  }
  int cell_of(uint32_t map, int x, int y) { return (far_word(map, uint16_t(y * ROW + (x >> 3) * 2)) >> ((x & 7) * 2)) & 3; }
  static uint16_t slot(int p, int s) { return uint16_t(ds::transmitter_slot.at(p) + 14 * s); }
  static void put_slot(int p, int s, int32_t price, int32_t reach, int16_t x, uint16_t y, uint16_t status = 0) {
    dg_set_dword(slot(p, s), uint32_t(price)), dg_set_dword(uint16_t(slot(p, s) + 4), uint32_t(reach));
    dg_set_word(uint16_t(slot(p, s) + 8), uint16_t(x)), dg_set_word(uint16_t(slot(p, s) + 10), y), dg_set_word(uint16_t(slot(p, s) + 12), status);
  }
  // The clock of the heap's allocation and release of the 64-byte block, and of block_population.
  uint64_t heap_cost() {
    return cost([] {
      const uint32_t b = mem_calloc(1, 64);
      mem_free(off_of(b), seg_of(b));
    });
  }
  static constexpr uint64_t BLOCK = 17 + 32 * 55;
};

TEST_F(Audience, ReachOfTheDisc) {
  fill(3);
  const uint64_t heap = heap_cost();
  uint32_t r = 0;
  EXPECT_EQ(cost([&] { r = transmitter_reach(0, 0); }), 56 + 17 * 35 + BLOCK + heap);
  EXPECT_EQ(r, 20800u);  // 208 cells of class 3
  // A shifted window (s = 10) over a map with one class-2 cell inside the disc and one outside.
  fill(0);
  cell(pop, 13 + 8, 40 + 7, 2);  // row 7, cell 8 of the disc
  cell(pop, 13 + 0, 40 + 0, 3);  // row 0, cell 0: outside
  EXPECT_EQ(transmitter_reach(13, 40), 10u);
  EXPECT_EQ(uint32_t(game_call(rt::transmitter_reach, 13, 40)), 10u);
}

TEST_F(Audience, NewReachCountsOnlyWhatIsNotCovered) {
  fill(2);
  const uint64_t heap = heap_cost();
  uint32_t r = 0;
  EXPECT_EQ(cost([&] { r = transmitter_new_reach(20, 30); }), 87 + 17 * 30 + 17 * 37 + 2 * BLOCK + heap);
  EXPECT_EQ(r, 2080u);  // far from all coverage: the whole disc
  put_slot(1, 3, 1000, 1, 20, 30);
  coverage_build(1);
  EXPECT_EQ(transmitter_new_reach(20, 30), 0u);
  EXPECT_EQ(transmitter_new_reach(21, 30), 16u * 10);  // one column east: the last cell of each row is new
}

TEST_F(Audience, MapSumsAndDensity) {
  fill(0);
  for (int x = 80; x < 88; ++x) cell(pop, x, 5, 1);
  cell(pop, 3, 2, 3);
  struct {
    uint16_t x0, y0, x1, y1;
    int32_t want;
    int rows, words;
  } rows[] = {
      {84, 0, 168, 109, 8, 109, 109 * 11},  // starts at 84: the whole word of cells 80..87
      {0, 0, 84, 109, 108, 109, 109 * 11},
      {0, 7, 168, 7, 0, 0, 0},
      {8, 0, 80, 109, 0, 109, 109 * 9},
      {50, 0, 10, 3, 0, 3, 0},
  };
  for (const auto& r : rows) {
    uint32_t got = 0;
    EXPECT_EQ(cost([&] { got = map_sum_population(r.x0, r.y0, r.x1, r.y1, pop); }), 20u + 71u * r.rows + 61u * r.words);
    EXPECT_EQ(int32_t(got), r.want) << r.x0 << ".." << r.x1;
  }
  EXPECT_EQ(cost([&] { EXPECT_EQ(map_density_at(3, 2, pop), 100); }), 24u);
  EXPECT_EQ(map_density_at(83, 5, pop), 1);
  EXPECT_EQ(map_density_at(83, 6, pop), 0);
}

// Each class-value copy is read by its own routine.
TEST_F(Audience, EachRoutineReadsItsOwnClassTable) {
  fill(1);
  dg_set_word(uint16_t(ds::population_per_class.at(1)), 7);
  dg_set_word(uint16_t(ds::population_per_class_2.at(1)), 5);
  dg_set_word(uint16_t(ds::population_per_class_3.at(1)), 3);
  EXPECT_EQ(map_density_at(0, 0, pop), 7);
  EXPECT_EQ(map_sum_population(0, 0, 8, 1, pop), 40u);
  EXPECT_EQ(transmitter_reach(0, 0), 208u * 3);
}

TEST_F(Audience, SatellitesAndStamps) {
  fill(3);
  struct {
    const char* name;
    bool west, east;
    int32_t west_sum, east_sum;
  } rows[] = {
      {"east alone", false, true, 108 * 4 * 100, 108 * 84 * 100},
      {"west alone", true, false, 108 * 80 * 100, 0},
      {"both", true, true, 108 * 84 * 100, 108 * 84 * 100},
  };
  for (const auto& r : rows) {
    put_slot(2, 1, 1, r.west, 0, 0);
    put_slot(2, 2, 1, r.east, 0, 0);
    const uint64_t spent = cost([] { coverage_build(2); });
    const uint64_t sat = (r.west ? 108 * (45 + 10 * 15) : 0) + (r.east ? 108 * (44 + 10 * 15) : 0);
    EXPECT_EQ(spent, 55 + 32 * 137 + sat + 2 * 20 + 2 * 109 * 71 + 2 * 109 * 11 * 61) << r.name;
    // The east one: 80..83 and 88..167 of rows 0..107; 84..87 and row 108 stay open.
    EXPECT_EQ(cell_of(cov, 83, 50), r.east ? 3 : 0) << r.name;
    EXPECT_EQ(cell_of(cov, 84, 50), 0) << r.name;
    EXPECT_EQ(cell_of(cov, 87, 0), 0) << r.name;
    EXPECT_EQ(cell_of(cov, 88, 107), r.east ? 3 : 0) << r.name;
    EXPECT_EQ(cell_of(cov, 120, 108), 0) << r.name;
    EXPECT_EQ(cell_of(cov, 79, 0), r.west ? 3 : 0) << r.name;
    EXPECT_EQ(dg_s32(ds::half_sum_west), r.west_sum) << r.name;
    EXPECT_EQ(dg_s32(ds::half_sum_east), r.east_sum) << r.name;
  }
  // A ground transmitter sold today leaves no coverage; one bought today does.
  put_slot(2, 1, 0, 0, 0, 0), put_slot(2, 2, 0, 0, 0, 0);
  put_slot(2, 5, 100, 1, 30, 40, 2);
  put_slot(2, 6, 100, 1, 100, 60, 1);
  coverage_build(2);
  EXPECT_EQ(cell_of(cov, 30 + 7, 40 + 7), 0);
  EXPECT_EQ(cell_of(cov, 100 + 7, 60 + 7), 3);
  EXPECT_EQ(cell_of(cov, 100, 60), 0);  // a corner outside the disc
  EXPECT_EQ(cost([&] { coverage_stamp(5, 2, pop, cov); }), 72u + 16 * 42);
  EXPECT_EQ(cell_of(cov, 30 + 7, 40 + 7), 3);
}

TEST_F(Audience, RecalcSumsReachAndPrices) {
  fill(1);
  put_slot(3, 3, 80000, 208, 10, 10);
  put_slot(3, 4, 20000, 208, 60, 60, 2);  // sold today: no coverage, its price still counts
  put_slot(3, 7, 55555, 0, 90, 20);       // empty
  transmitters_recalc(3);
  EXPECT_EQ(dg_s32(uint16_t(slot(3, 0) + 4)), 208);
  EXPECT_EQ(dg_s32(slot(3, 0)), 100000);
}

TEST_F(Audience, FeeBracket) {
  struct {
    int32_t amount, want;
    int compared;
  } rows[] = {{49999, 50000, 1}, {50000, 100000, 2}, {250000, 500000, 4}, {499999, 500000, 4},
              {2000000, 500000, 4}, {-5, 50000, 1}};
  for (const auto& r : rows) {
    uint32_t got = 0;
    EXPECT_EQ(cost([&] { got = transmitter_fee_bracket(uint16_t(r.amount), uint16_t(uint32_t(r.amount) >> 16)); }),
              17u + 10u * r.compared);
    EXPECT_EQ(int32_t(got), r.want) << r.amount;
  }
}

TEST_F(Audience, ViewersToPercent) {
  dg_set_dword(uint16_t(slot(1, 0) + 4), 1000);
  struct {
    int32_t v;
    uint16_t want;
  } rows[] = {{1232000, 50}, {12320, 1}, {12319, 0}, {2464000, 100}};
  for (const auto& r : rows) {
    uint16_t got = 0;
    EXPECT_EQ(cost([&] { got = viewers_to_pct(1, uint32_t(r.v)); }), 50u);
    EXPECT_EQ(got, r.want) << r.v;
  }
}

TEST_F(Audience, ViewersToPercentWithoutReachIsADivideError) {
  // INT 0 at a handler that only returns (an IRET at 0050:0000), as a program's own can be.
  const auto no_handler = [] {
    M[0x500] = 0xCF;
    ww(0, 0, 0x0000), ww(0, 2, 0x0050);
  };
  EXPECT_EXIT((no_handler(), viewers_to_pct(2, 100)), ::testing::ExitedWithCode(3), "Divide error");
}

}  // namespace
