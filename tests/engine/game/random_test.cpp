// random_n: every draw reseeds the runtime generator from ticks, salt and the game's base word.
#include "data_fixture.h"

namespace {

using gamefix::GameData;

struct RandomN : GameData {};

TEST_F(RandomN, DrawsForGivenTicksSaltsAndBase) {
  struct {
    uint16_t n, ticks, salt;
    uint32_t base;
    uint16_t want;
  } rows[] = {
      {7, 0, 1, 0, 4},               // seed 1: rand 346
      {7, 100, 1, 0, 4},             // seed 101: rand 2208
      {100, 1234, 5, 0xAB04321, 41}, // only the base's low word counts: seed 18424, rand 23340
      {1, 500, 9, 0, 1},
      {32767, 3501, 0, 0, 1},        // rand 32767 maps to 1
      {32767, 0, 0, 0, 1},           // rand 0
      {0xFFF9, 77, 3, 0, 6},         // n = -7 as a signed word: 1 to 7
      {10, 65535, 2, 1, 3},          // the seed wraps: 2
  };
  for (const auto& r : rows) {
    dg_set_word(ds::timer_ticks, r.ticks);
    dg_set_dword(ds::rand_base, r.base);
    EXPECT_EQ(random_n(r.n, r.salt), r.want) << r.n << " " << r.ticks << " " << r.salt;
  }
}

TEST_F(RandomN, RangeOneStillReseedsAndDraws) {
  dg_set_word(ds::timer_ticks, 500);
  dg_set_dword(ds::rt_rand_seed, 0xDEADBEEF);
  const uint64_t t0 = T;
  EXPECT_EQ(random_n(1, 9), 1);
  EXPECT_EQ(dg_far(ds::rt_rand_seed), 509u * 22695477u + 1);
  EXPECT_EQ(T - t0, 22u + 3 + 8 + 5 + 23);  // its prologue, timer_read's, and the runtime's srand and rand
}

TEST_F(RandomN, HumanSeatsAddTheCallCounter) {
  dg_set_word(ds::timer_ticks, 100);
  // Without human seats the same tick and salt give the same number and nothing is counted.
  EXPECT_EQ(random_n(7, 1), random_n(7, 1));
  EXPECT_EQ(random_n_calls, 0);
  seats_humans = 2;
  EXPECT_EQ(random_n(7, 1), 6);  // seed 100 + 7 + 1
  EXPECT_EQ(random_n(7, 1), 2);  // seed 100 + 14 + 1
  EXPECT_EQ(random_n_calls, 2);
  random_n_calls = 0xFFFF;  // the counter wraps at 16 bits
  random_n(7, 1);
  EXPECT_EQ(random_n_calls, 0);
}

TEST_F(RandomN, ZeroRangeGivesOneWithItsFix) {
  fix_mask = FIX_RANDOM0;
  EXPECT_EQ(random_n(0, 5), 1);
}

using RandomNDeathTest = RandomN;

TEST_F(RandomNDeathTest, ZeroRangeWithoutTheFixIsTheGamesDivideError) {
  EXPECT_EXIT(random_n(0, 5), ::testing::ExitedWithCode(3), "[Dd]ivide error");
}

}  // namespace
