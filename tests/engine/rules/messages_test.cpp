// The message queue's writer: the record, the count through msg_count_new, the planner redraw,
// computer stations, and another human's queue inside that human's seat.
#include "rules_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace rulesfix;

// Posts messages with msg_post and reads the outcome back from the emulated data segment. A test
// sets the queue's count byte first, because that count decides which record is written, then
// checks the record, the count and the recorded calls. The expected charge is the routine's own 59
// plus what its callees add.
struct Messages : Rules {
  static uint16_t rec(int n, int field) { return uint16_t(ds::player_message.at(n) + field); }
};

TEST_F(Messages, PostWritesTheRecordAtTheCount) {
  dg_set_word(ds::game_day, 9), dg_set_word(ds::game_hour, 21);
  dg_set_byte(ds::msg_count, 2);
  EXPECT_EQ(cost([] { msg_post(271, 1, 33, 50000, 0, 7, uint32_t(-2)); }), 59u + MSG_COUNT_NEW + PLANNER_REFRESH);
  EXPECT_EQ(dg_word(rec(2, 0)), 271);
  // Each argument takes four bytes from offset 2, so the fifth sits at 18 and the day and hour
  // words follow at 22 and 24.
  const int32_t args[5] = {33, 50000, 0, 7, -2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dg_s32(rec(2, 2 + 4 * i)), args[i]);
  EXPECT_EQ(dg_word(rec(2, 22)), 9);
  EXPECT_EQ(dg_word(rec(2, 24)), 21);
  EXPECT_EQ(dg_s8(ds::msg_count), 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"msg_count_new 1", "planner_refresh"}));
}

TEST_F(Messages, FivePostsKeepTheFourNewest) {
  dg_set_byte(ds::msg_count, 0);
  for (int i = 1; i <= 5; ++i) msg_post(uint16_t(300 + i), 1, uint32_t(i), 0, 0, 0, 0);
  EXPECT_EQ(dg_s8(ds::msg_count), 4);
  // Of the texts 301 to 305 the oldest is dropped and the rest move down, so slot 0 holds 302 and
  // slot 3 holds 305.
  for (int n = 0; n < 4; ++n) EXPECT_EQ(dg_word(rec(n, 0)), 302 + n);
}

TEST_F(Messages, ComputerStationCostsOnlyTheClock) {
  dg_set_byte(ds::msg_count, 1);
  // The whole data segment is compared, so a write anywhere in it fails the test, not just one to
  // the queue.
  const std::vector<uint8_t> before(g_dgroup, g_dgroup + DGROUP_SIZE);
  EXPECT_EQ(cost([] { msg_post(275, 3, 80, 0, 0, 0, 0); }), 59u);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), g_dgroup));
}

// Station 2's human gets the message in its own state; the post is charged once, inside.
TEST_F(Messages, AnotherHumanInsideThatSeat) {
  dg_set_byte(ds::msg_count, 0);
  with_second_human([] {
    EXPECT_EQ(cost([] { msg_post(270, 2, 4, 17, 0, 22, 0); }), 59u + MSG_COUNT_NEW + PLANNER_REFRESH);
    EXPECT_EQ(calls, (std::vector<std::string>{"msg_count_new 2 in seat 1", "planner_refresh in seat 1"}));
    EXPECT_EQ(dg_word(ds::current_player), 1);
    EXPECT_EQ(dg_s8(ds::msg_count), 0) << "the message reached station 1's queue";
    EXPECT_TRUE(in_second_seat([] {
      EXPECT_EQ(dg_word(rec(0, 0)), 270);
      EXPECT_EQ(dg_s8(ds::msg_count), 1);
    }));
  });
}

TEST_F(Messages, ThroughTheStub) {
  dg_set_byte(ds::msg_count, 0);
  // Through the stub each 32-bit argument travels as two words, low word first: 12, 0 is the first
  // and 5, 0 the fifth.
  game_call(rt::msg_post, 272, 1, 12, 0, 0, 0, 0, 0, 0, 0, 5, 0);
  EXPECT_EQ(dg_word(rec(0, 0)), 272);
  EXPECT_EQ(dg_s32(rec(0, 2)), 12);
  EXPECT_EQ(dg_s32(rec(0, 18)), 5);
  EXPECT_EQ(calls, (std::vector<std::string>{"msg_count_new 1", "planner_refresh"}));
}

}  // namespace
