// The computer players' frame step: room lookup, walking, the arrival test, the choice of the next
// goal and the arrival actions.
#include <gtest/gtest.h>

#include "ai_fixture.h"

namespace {

using aifix::Ai;
using V = std::vector<std::string>;
using aifix::now_secs;

// WalkSetsTheTargetDoorOrTheElevator shows what F_PREV (word20) holds: a new walk stores the door
// the figure stood at there, 0 after stand(1, 4, 0) and 3 after stand(1, 6, 3).
constexpr size_t F_X = offsetof(ds::figure_rec, x), F_TX = offsetof(ds::figure_rec, target_x),
                 F_TFLOOR = offsetof(ds::figure_rec, target_floor), F_TDOOR = offsetof(ds::figure_rec, target_door),
                 F_PREV = offsetof(ds::figure_rec, word20), F_WALKING = offsetof(ds::figure_rec, walking);

// Base fixture for the frame step. goal, arrived and wait take an acting slot (0 or 1), while
// player records and ai_production go by station number and figures by station minus one. Station
// 2 is therefore slot 0 and figure 1, and station 3 is slot 1 and figure 2; mixing the three
// indices reads another station's state.
struct AiGoals : Ai {
  static uint16_t goal(int i) { return uint16_t(ds::ai_goal.at(i)); }
  static uint16_t arrived(int i) { return uint16_t(ds::ai_arrived.at(i)); }
  static uint16_t wait(int i) { return uint16_t(ds::ai_wait_start.at(i)); }
  // Station 2's manager (figure 1) where the test wants it.
  static std::pair<int, int> target(int j) { return {dg_s16(fig(j, F_TFLOOR)), dg_s16(fig(j, F_TDOOR))}; }
};

// A 0 for owner or studio matches any value, and a later match overwrites an earlier one. A search
// without a match answers floor 0, door 0, which a caller cannot tell from a real door at that
// place.
TEST_F(AiGoals, FindRoomTakesTheLastMatchAndItsFilters) {
  // The arguments run floor, door, room, owner, studio, x, and those left out do not restrict the
  // room. Room 8 stands twice, so that the later door (5, 3) must win over (2, 1).
  door(2, 1, 8);
  door(5, 3, 8);
  door(3, 0, 1, 2);
  door(7, 2, 1, 3);
  door(9, 0, 5, 2, 4);
  door(9, 1, 5, 2, 6);
  struct Case {
    uint16_t room, owner, studio;
    int floor, door;
  } cases[] = {
      {8, 0, 0, 5, 3},   // last of two
      {1, 2, 0, 3, 0},   // by owner
      {1, 0, 0, 7, 2},   // any owner: the last
      {5, 2, 4, 9, 0},   // by studio
      {5, 2, 0, 9, 1},
      {11, 0, 0, 0, 0},  // not found
      {1, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Both results are 16-bit words. The 0xAA fill exposes a byte left unwritten: a search that
    // stored only the low byte of floor 5 would read back as 0xAA05.
    uint8_t f[2] = {0xAA, 0xAA}, d[2] = {0xAA, 0xAA};
    const uint64_t t = cost([&] { building_find_room(c.room, c.owner, c.studio, f, d); });
    EXPECT_EQ(f[0] | f[1] << 8, c.floor) << c.room << " " << c.owner << " " << c.studio;
    EXPECT_EQ(d[0] | d[1] << 8, c.door) << c.room << " " << c.owner << " " << c.studio;
    // The cost is 16 + 676 + 2444 = 3136 for every query, found or not. The scan does not stop at
    // a match, which is also why the last one wins.
    EXPECT_EQ(t, 16u + 13 * 52 + 52 * 47);
  }
}

TEST_F(AiGoals, WalkSetsTheTargetDoorOrTheElevator) {
  // The door's x is 100; a walk on the same floor aims at 108, eight to the right of it.
  door(4, 2, 8, 0, 0, 100);
  stand(1, 4, 0);
  ai_walk_to(2, 8, 0, 0);
  EXPECT_EQ(target(1), std::make_pair(4, 2));
  EXPECT_EQ(dg_s16(fig(1, F_TX)), 108);
  EXPECT_EQ(dg_s16(fig(1, F_PREV)), 0);
  stand(1, 6, 3);
  ai_walk_to(2, 8, 0, 0);
  EXPECT_EQ(target(1), std::make_pair(4, 2));
  // From floor 6 the figure first heads for the elevator at x 153, although target floor and door
  // already name the final place (4, 2).
  EXPECT_EQ(dg_s16(fig(1, F_TX)), 153);
  EXPECT_EQ(dg_s16(fig(1, F_PREV)), 3);
  EXPECT_EQ(dg_byte(arrived(0)) + dg_byte(arrived(1)), 0);
}

// A figure whose target is already the wanted door has no walk left to finish, so ai_walk_to
// itself must raise the arrived flag. With FIX_AI_ARRIVED the walking station is compared with the
// acting slot's own: slot 1 with station 3 sets flag 1, slot 1 with station 2 sets nothing.
TEST_F(AiGoals, WalkToTheDoorAlreadyTargetedSetsArrivedByFix) {
  door(4, 2, 8);
  struct Case {
    bool fix;
    int acting, station;
    int arrived0, arrived1;
  } cases[] = {
      // Without the fix only slot 0's station counts, written to the acting slot's flag.
      {false, 0, 2, 1, 0}, {false, 1, 2, 0, 1}, {false, 1, 3, 0, 0}, {false, 0, 3, 0, 0},
      {true, 0, 2, 1, 0},  {true, 1, 3, 0, 1},  {true, 1, 2, 0, 0},
  };
  for (const auto& c : cases) {
    fix_mask = c.fix ? uint64_t(FIX_AI_ARRIVED) : 0;
    dg_set_byte(ds::ai_acting_slot, uint8_t(c.acting));
    dg_set_byte(arrived(0), 0), dg_set_byte(arrived(1), 0);
    // stand also sets the target floor and door, so the walk below finds door (4, 2) already
    // targeted.
    stand(c.station - 1, 4, 2);
    ai_walk_to(uint16_t(c.station), 8, 0, 0);
    EXPECT_EQ(dg_byte(arrived(0)), c.arrived0) << c.fix << c.acting << c.station;
    EXPECT_EQ(dg_byte(arrived(1)), c.arrived1) << c.fix << c.acting << c.station;
  }
}

TEST_F(AiGoals, SwitchFlipsTheActingSlot) {
  // The start value 5 shows that the switch is no plain toggle of the low bit, which would give 4;
  // a slot other than 0 or 1 falls back to 0.
  for (auto [from, to] : {std::pair{0, 1}, {1, 0}, {5, 0}}) {
    dg_set_byte(ds::ai_acting_slot, uint8_t(from));
    EXPECT_EQ(cost([] { ai_switch(); }), 7u);
    EXPECT_EQ(dg_byte(ds::ai_acting_slot), to);
  }
}

// The building of the goal tests: every room a goal walks to on its own floor.
struct AiNextGoal : AiGoals {
  // Each room gets its own floor and door, so the target alone tells which room a goal chose. The
  // values after the doors keep every skip rule quiet: 50000 in the account against a limit of
  // 30000, a present in hand, an event of kind 1 not yet placed, production status 1 and 20
  // points. A test then changes just the input it is about.
  void SetUp() override {
    AiGoals::SetUp();
    door(1, 0, 1, 2);   // station 2's office
    door(1, 1, 2, 2);   // station 2's newsroom
    door(2, 0, 11);     // ad agency
    door(2, 1, 8);      // film dealer
    door(3, 0, 12);     // supermarket
    door(3, 1, 14);     // Vizar
    door(3, 2, 13);     // room board
    door(4, 0, 64);     // porter
    door(4, 1, 10);     // estate agent
    door(4, 2, 9);      // screenplay agency
    door(5, 0, 2, 1);   // station 1's newsroom, office and archive
    door(5, 1, 1, 1);
    door(5, 2, 4, 1);
    door(6, 0, 2, 3);   // station 3's newsroom, office and archive
    door(6, 1, 1, 3);
    door(6, 2, 4, 3);
    door(7, 0, 5, 2, 3);  // station 2's studio 3
    dg_set_dword(account(2, 1), 50000);
    dg_set_byte(ds::vizar_present_flag.at(0), 1);
    dg_set_word(ds::npc_event_kind, 1);
    dg_set_word(ds::event_floor, 0);
    dg_set_byte(uint16_t(ds::ai_production.at(2) + 2), 1);
    dg_set_word(player(2, offsetof(ds::player_rec, vizar_points)), 20);
    stand(1, 9, 3);
  }
  // The goal after `from`, and where the figure was sent (floor, door; 9, 3 = not sent).
  std::pair<int, std::pair<int, int>> next(int from) {
    dg_set_byte(goal(0), uint8_t(from));
    // No door is placed at (9, 3) in this building, so finding that target afterwards means that
    // the goal started no walk.
    stand(1, 9, 3);
    EXPECT_EQ(ai_next_goal(), 0);
    return {dg_s8(goal(0)), target(1)};
  }
};

// The goals run from 0 to 12 and then start again at 0; -1 is the state before the first goal.
TEST_F(AiNextGoal, EachGoalWalksToItsRoom) {
  using P = std::pair<int, int>;
  struct Case {
    int from, goal;
    P at;
  } cases[] = {
      {-1, 0, {1, 0}}, {0, 1, {2, 0}}, {1, 2, {2, 1}}, {2, 3, {1, 1}}, {3, 4, {1, 0}},
      {4, 5, {5, 0}},  // visit counter 0: station 1's newsroom
      {5, 6, {6, 0}},  // the other computer station's newsroom
      {6, 7, {4, 1}},  // production status 1: estate agent
      {7, 8, {1, 0}}, {8, 9, {3, 0}}, {9, 10, {3, 1}}, {10, 11, {3, 2}},
      {11, 12, {4, 0}},  // the draw answers 1: the porter
      {12, 0, {1, 0}},
  };
  for (const auto& c : cases) {
    auto [g, at] = next(c.from);
    EXPECT_EQ(g, c.goal) << c.from;
    EXPECT_EQ(at, c.at) << c.from;
  }
  // Goal 12 needs no draw to end; goal 11 draws once.
  dayfix::calls.clear();
  // The log is emptied so that it holds just the calls of the two steps below.
  next(12);
  EXPECT_EQ(count("random_n"), 0);
  next(11);
  EXPECT_EQ(strs(), (V{"ai_production_status(2)", "random_n(10,1)"}));
}

// One call of ai_next_goal goes on past every goal whose condition fails. In the last case it
// starts from 6 and drops 7 (status 0), 8 (difficulty 1), 9 (account below 30000), 10 (no
// present), 11 (event kind 0) and 12 (draw 2 instead of 1), ending at 0. The account limit is
// inclusive: 30000 keeps goal 9, 29999 drops it.
TEST_F(AiNextGoal, SkipRulesChainOneAfterAnother) {
  struct Case {
    const char* what;
    int difficulty, status;
    int32_t gifts;
    uint8_t present;
    uint16_t event_kind, event_floor;
    uint32_t draw;
    int from, goal;
  } cases[] = {
      {"no production", 2, 0, 50000, 1, 1, 0, 1, 6, 8},
      {"status -1", 2, -1, 50000, 1, 1, 0, 1, 6, 8},
      {"difficulty 1", 1, 1, 50000, 1, 1, 0, 1, 7, 9},
      {"gifts 29999", 2, 1, 29999, 1, 1, 0, 1, 8, 10},
      {"gifts 30000", 2, 1, 30000, 1, 1, 0, 1, 8, 9},
      {"no present", 2, 1, 50000, 0, 1, 0, 1, 9, 11},
      {"event kind 4 only", 2, 1, 50000, 1, 4, 0, 1, 10, 12},
      {"event placed", 2, 1, 50000, 1, 1, 3, 1, 10, 12},
      {"unlucky draw", 2, 1, 50000, 1, 1, 3, 7, 10, 0},
      {"all skipped", 1, 0, 0, 0, 0, 0, 2, 6, 0},
  };
  for (const auto& c : cases) {
    // Each case writes all the inputs, since values set by the case before would otherwise carry
    // over.
    dg_set_word(ds::difficulty, uint16_t(c.difficulty));
    dg_set_byte(uint16_t(ds::ai_production.at(2) + 2), uint8_t(c.status));
    dg_set_dword(account(2, 1), uint32_t(c.gifts));
    dg_set_byte(ds::vizar_present_flag.at(0), uint8_t(c.present));
    dg_set_word(ds::npc_event_kind, c.event_kind);
    dg_set_word(ds::event_floor, c.event_floor);
    answer("random_n", c.draw);
    EXPECT_EQ(next(c.from).first, c.goal) << c.what;
  }
}

// The goals of a slot share these counters. A step count left over would start the next goal in
// the middle of its steps, and a stale arrived flag would let it act before the figure gets there.
TEST_F(AiNextGoal, ClearsTheGoalsCounters) {
  dg_set_word(uint16_t(ds::ai_step_count.at(0)), 7);
  dg_set_word(uint16_t(ds::ai_rebuild_count.at(0)), 9);
  dg_set_byte(arrived(0), 1);
  next(0);
  EXPECT_EQ(dg_s16(uint16_t(ds::ai_step_count.at(0))), 0);
  EXPECT_EQ(dg_s16(uint16_t(ds::ai_rebuild_count.at(0))), 0);
  EXPECT_EQ(dg_byte(arrived(0)), 0);
}

// The counter runs from 0 to 10 and wraps to 0. Only 0, 3 and 6 lead to a visit: newsroom, office
// and archive in turn. It advances on steps without a visit too, including when the points are one
// short of 20.
TEST_F(AiNextGoal, VisitRuleByCounterPointsAndFix) {
  struct Case {
    int counter, points;
    bool fix;
    std::pair<int, int> at;
    int counter_after;
  } cases[] = {
      {0, 20, false, {5, 0}, 1}, {3, 20, false, {5, 1}, 4}, {6, 20, false, {5, 2}, 7},
      {9, 20, false, {9, 3}, 10}, {1, 20, false, {9, 3}, 2}, {10, 20, false, {9, 3}, 0},
      {0, 19, false, {9, 3}, 1},
      {0, 20, true, {6, 0}, 1},  // with the fix: the local station (3 here)
  };
  for (const auto& c : cases) {
    fix_mask = c.fix ? uint64_t(FIX_AI_VISIT) : 0;
    // The local station is 3 only in the case with FIX_AI_VISIT; there the visit goes to floor 6,
    // station 3's rooms, instead of station 1's on floor 5.
    dg_set_word(ds::current_player, c.fix ? 3 : 1);
    dg_set_byte(uint16_t(ds::ai_visit_goal5.at(0)), uint8_t(c.counter));
    dg_set_word(player(2, offsetof(ds::player_rec, vizar_points)), uint16_t(c.points));
    EXPECT_EQ(next(4).second, c.at) << c.counter << " " << c.points << " " << c.fix;
    EXPECT_EQ(dg_s8(uint16_t(ds::ai_visit_goal5.at(0))), c.counter_after);
  }
}

TEST_F(AiNextGoal, StudioGoalGoesToTheProductionsStudio) {
  // Byte 0 of the production record is the studio number and byte 2 its status. The 3 must match
  // the studio of door (7, 0), or status 6 would find no room.
  dg_set_byte(uint16_t(ds::ai_production.at(2)), 3);
  for (auto [status, at] : {std::pair{2, std::pair{4, 2}}, {4, {1, 0}}, {5, {3, 0}}, {6, {7, 0}}, {9, {9, 3}}}) {
    dg_set_byte(uint16_t(ds::ai_production.at(2) + 2), uint8_t(status));
    EXPECT_EQ(next(6).second, at) << status;
  }
}

// The step adds one before it branches: -5 becomes -4, which is 65532 as an unsigned word. The
// halt ends the process, so it runs in a death test and leaves this fixture untouched.
TEST_F(AiNextGoal, DamagedGoalHalts) {
  EXPECT_EXIT(
      {
        dg_set_byte(goal(0), uint8_t(-5));
        ai_next_goal();
      },
      ::testing::ExitedWithCode(3), "bad switch index 65532 in 2DD9:3C0D");
}

// The arrival test for station 2 (slot 0) at floor 1, door 0.
struct AiArrival : AiGoals {
  // The human (figure 0) and station 3's manager (figure 2) are parked on other floors, so neither
  // the catch nor the shared-door rule cuts in before the wait.
  void SetUp() override {
    AiGoals::SetUp();
    door(1, 0, 1, 2);
    door(2, 0, 8);
    stand(1, 1, 0);
    stand(0, 9, 3);
    stand(2, 8, 3);
  }
};

// The first call at the door stores the clock as the start of the wait. 1299 - 1000 = 299 is still
// too early, 300 is enough; the start then goes back to 0, meaning no wait, and the arrived flag
// takes over.
TEST_F(AiArrival, WaitsThreeHundredSecondsThenActs) {
  now_secs = 1000;
  EXPECT_EQ(ai_ready_at_target(), 0);
  EXPECT_EQ(dg_word(wait(0)), 1000);
  EXPECT_EQ(ai_stale_range, 1);
  now_secs = 1299;
  EXPECT_EQ(ai_ready_at_target(), 0);
  now_secs = 1300;
  EXPECT_EQ(ai_ready_at_target(), 1);
  EXPECT_EQ(dg_word(wait(0)), 0);
  EXPECT_EQ(dg_byte(arrived(0)), 1);
  // Arrived: acts at once from now on, even before the wait.
  now_secs = 1301;
  EXPECT_EQ(ai_ready_at_target(), 1);
  EXPECT_EQ(count("door_check_entry"), 4);
  // The wait counts across the clock's wrap, either way.
  dg_set_byte(arrived(0), 0);
  // The difference is taken in 16 bits: from 65500 to 263 is 36 + 263 = 299 seconds, and to 264 it
  // is 300.
  dg_set_word(wait(0), 65500);
  now_secs = 263;
  EXPECT_EQ(ai_ready_at_target(), 0);
  now_secs = 264;
  EXPECT_EQ(ai_ready_at_target(), 1);
}

TEST_F(AiArrival, NotThereWithoutAWaitAsksNothing) {
  dg_set_word(fig(1, F_WALKING), 1);
  EXPECT_EQ(cost([] { EXPECT_EQ(ai_ready_at_target(), 0); }), 136u);
  EXPECT_EQ(strs(), (V{"game_clock_get(3340,15236)"}));
  // A running wait goes on while the figure moves.
  dg_set_word(wait(0), 10);
  now_secs = 400;
  EXPECT_EQ(ai_ready_at_target(), 1);
}

// A refusal does not leave the figure waiting at the door: goal 2 is dropped and 3 chosen in the
// same call, which still answers 0.
TEST_F(AiArrival, DoorRefusalChoosesTheNextGoal) {
  answer("door_check_entry", 299);
  dg_set_byte(goal(0), 2);
  EXPECT_EQ(ai_ready_at_target(), 0);
  EXPECT_EQ(dg_s8(goal(0)), 3);
  EXPECT_EQ(strs()[1], "door_check_entry(1,0)");
}

// The shared door is tested before door_check_entry, so a goal given up for this reason never asks
// the door.
TEST_F(AiArrival, OtherComputerFigureAtTheSameDoorEndsTheGoal) {
  stand(2, 1, 0);
  dg_set_byte(goal(0), 0);
  EXPECT_EQ(ai_ready_at_target(), 0);
  EXPECT_EQ(dg_s8(goal(0)), 1);
  EXPECT_EQ(count("door_check_entry"), 0);
  // A walking figure there does not count.
  stand(1, 1, 0);
  dg_set_word(fig(2, F_WALKING), 1);
  now_secs = 5;
  EXPECT_EQ(ai_ready_at_target(), 0);
  EXPECT_EQ(count("door_check_entry"), 1);
}

// The human pays the bounty as it stood before the catch; only then is it doubled, up to a limit
// of 200000. With 150000, cash falls by 150000 and the next bounty is 200000 rather than 300000;
// 99999 stays below the limit and becomes 199998.
TEST_F(AiArrival, HumanInTheStationsRoomPaysTheDoubledBounty) {
  struct Case {
    int32_t bounty, after;
  } cases[] = {{150000, 200000}, {50000, 100000}, {99999, 199998}, {100000, 200000}};
  for (const auto& c : cases) {
    // The whole call order is compared below, so each case needs an empty log.
    dayfix::calls.clear();
    stand(0, 1, 0);
    dg_set_dword(ds::bounty, uint32_t(c.bounty));
    dg_set_dword(player(1, offsetof(ds::player_rec, cash)), 1000000);
    dg_set_word(ds::current_room, 2);
    EXPECT_EQ(ai_ready_at_target(), 0);  // caught, and the wait starts
    EXPECT_EQ(dg_s32(ds::bounty), c.after);
    EXPECT_EQ(dg_s32(player(1, offsetof(ds::player_rec, cash))), 1000000 - c.bounty);
    EXPECT_EQ(dg_word(ds::door_message), 298);
    EXPECT_EQ(dg_word(ds::ai_door_station), 2);
    EXPECT_EQ(dg_s32(ds::caught_amount), c.bounty);
    EXPECT_EQ(dg_s16(ds::current_room), 0);
    EXPECT_EQ(dg_s16(ds::ai_catching), 0);
    // The amount reaches the ledger as low and high word: 150000 is 2 x 65536 + 18928, logged as
    // (16,18928,2).
    const std::string ledger = "ledger_add(16," + std::to_string(c.bounty & 0xFFFF) + "," + std::to_string(c.bounty >> 16) + ")";
    EXPECT_EQ(strs(), (V{"game_clock_get(3340,15236)", ledger, "ui_draw_money", "room_escape", "room_escape",
                         "door_check_entry(1,0)"}));
  }
  // The human at someone else's door: the goal is given up, nothing paid.
  door(1, 0, 1, 3);
  dg_set_byte(goal(0), 0);
  dg_set_dword(ds::bounty, 1000);
  EXPECT_EQ(ai_ready_at_target(), 0);
  EXPECT_EQ(dg_s32(ds::bounty), 1000);
  EXPECT_EQ(dg_s8(goal(0)), 1);
}

// The frame step: which slot acts and what its arrival runs.
struct AiTick : AiArrival {
  // With the arrived flag set, the first tick acts without the 300 second wait.
  void SetUp() override {
    AiArrival::SetUp();
    dg_set_byte(arrived(0), 1);  // station 2 may act
  }
  // Runs one tick of slot 0 on the given goal and step and returns the calls it made. Everything a
  // tick may change is set again first, because it flips the slot and a new goal clears the step
  // count and the flag. The clock and door calls of the arrival test are left out of the result.
  V arrival(int goal, int step = 0) {
    stand(1, 1, 0);
    dg_set_byte(ds::ai_acting_slot, 0);
    dg_set_word(uint16_t(ds::ai_step_count.at(0)), uint16_t(step));
    dg_set_byte(arrived(0), 1);
    dayfix::calls.clear();
    dg_set_byte(this->goal(0), uint8_t(goal));
    ai_tick();
    EXPECT_EQ(dg_byte(ds::ai_acting_slot), 1);
    V v;
    for (const auto& c : dayfix::calls)
      if (c.name != "game_clock_get" && c.name != "door_check_entry") v.push_back(c.name);
    return v;
  }
};

// The second tick relies on the first having moved on to slot 1. The empty log shows that an idle
// slot does not even read the clock.
TEST_F(AiTick, NoStationOrOutOfPlayOnlyFlips) {
  dg_set_byte(player(2, offsetof(ds::player_rec, out_of_play)), 1);
  ai_tick();
  EXPECT_EQ(dg_byte(ds::ai_acting_slot), 1);
  dg_set_byte(ds::computer_stations.at(1), 0);
  ai_tick();
  EXPECT_EQ(dg_byte(ds::ai_acting_slot), 0);
  EXPECT_TRUE(dayfix::calls.empty());
}

// A goal with several steps does one per tick: goal 2 takes steps 0 to 3, goal 8 plans fifteen
// times, at steps 0 to 14. A closing ai_production_status comes from ai_next_goal and marks the
// end of the goal; leaving goal 12 does not ask for it. Goal 13 has no action and stays.
TEST_F(AiTick, ArrivalActionsByGoal) {
  struct Case {
    int goal, step;
    V calls;
    int goal_after, step_after;
  } cases[] = {
      {0, 0, {"ai_office_book_spots"}, 0, 0},
      {1, 0, {"ai_take_contracts", "ai_production_status"}, 2, 0},
      {2, 0, {"ai_plan_film_purchases", "ai_auction_rebid"}, 2, 1},
      {2, 1, {"ai_execute_purchases", "dealer_refill"}, 2, 2},
      {2, 2, {}, 2, 3},
      {2, 3, {"library_total_blocks", "ai_production_status"}, 3, 0},
      {3, 0, {"ai_buy_news", "ai_production_status"}, 4, 0},
      {8, 0, {"ai_plan_programs"}, 8, 1},
      {8, 14, {"ai_plan_programs", "ai_production_status"}, 9, 0},
      {9, 0, {"ai_buy_vizar_gift", "ai_production_status"}, 10, 0},
      {10, 0, {"ai_give_vizar_gift", "ai_production_status"}, 11, 0},
      {11, 0, {"ai_swap_signs_sabotage", "ai_production_status", "random_n"}, 12, 0},
      {12, 0, {}, 0, 0},
      {-1, 0, {"ai_production_status"}, 0, 0},
      {13, 0, {}, 13, 0},
  };
  // Without these three values goals 9, 10 and 11 would be skipped, and the expected next goals
  // would not hold.
  dg_set_dword(account(2, 1), 50000);
  dg_set_byte(ds::vizar_present_flag.at(0), 1);
  dg_set_word(ds::npc_event_kind, 1);
  for (const auto& c : cases) {
    EXPECT_EQ(arrival(c.goal, c.step), c.calls) << c.goal << " " << c.step;
    EXPECT_EQ(dg_s8(goal(0)), c.goal_after) << c.goal << " " << c.step;
    EXPECT_EQ(dg_s16(uint16_t(ds::ai_step_count.at(0))), c.step_after) << c.goal << " " << c.step;
  }
}

// Only the low byte of the answer counts. 0x0E0E has the low byte 14 and sells; 130 is 0x82, read
// as -126, and does not.
TEST_F(AiTick, SellsAtFourteenBlocksReadAsASignedByte) {
  for (auto [blocks, sells] : {std::pair{13u, false}, {14u, true}, {0x0E0Eu, true}, {130u, false}}) {
    answer("library_total_blocks", blocks);
    const V v = arrival(2, 3);
    EXPECT_EQ(std::count(v.begin(), v.end(), "ai_sell_weak_programs"), sells ? 1 : 0) << blocks;
  }
}

// Only the low byte of the answer decides. 2 sets the station's flag and clears the rebuild count.
// 1 makes a rebuild step and counts it, but with the count at 33 scans for a site and leaves the
// count alone. 0 clears the flag, runs the advertising and programme work and moves on to goal 5.
TEST_F(AiTick, TransmitterGoalByAnswer) {
  dg_set_word(uint16_t(ds::ai_rebuild_count.at(0)), 5);
  answer("ai_want_transmitter", 2);
  EXPECT_EQ(arrival(4), V{"ai_want_transmitter"});
  EXPECT_EQ(dg_s16(uint16_t(ds::ai_rebuild_count.at(0))), 0);
  EXPECT_EQ(dg_byte(ds::ai_tx_flag.at(2)), 1);
  answer("ai_want_transmitter", 0x0101);
  EXPECT_EQ(arrival(4), (V{"ai_want_transmitter", "ai_rebuild_coverage_step"}));
  EXPECT_EQ(dg_s16(uint16_t(ds::ai_rebuild_count.at(0))), 1);
  dg_set_word(uint16_t(ds::ai_rebuild_count.at(0)), 33);
  EXPECT_EQ(arrival(4), (V{"ai_want_transmitter", "ai_scan_transmitter_site"}));
  EXPECT_EQ(dg_s16(uint16_t(ds::ai_rebuild_count.at(0))), 33);
  answer("ai_want_transmitter", 0x0100);
  EXPECT_EQ(arrival(4), (V{"ai_want_transmitter", "ai_upgrade_ads", "ai_replace_weak_programs", "ai_fill_ad_slots",
                           "ai_optimize_ads", "ai_production_status"}));
  EXPECT_EQ(dg_byte(ds::ai_tx_flag.at(2)), 0);
  EXPECT_EQ(dg_s8(goal(0)), 5);
}

// The first status call belongs to the goal's own action. The second one, at status 0, comes from
// choosing the next goal: with no production there is nothing to do here. The other statuses leave
// the goal in place for a later visit.
TEST_F(AiTick, ProductionGoalByStatus) {
  struct Case {
    int status;
    V calls;
  } cases[] = {
      {0, {"ai_production_status", "ai_production_status"}},
      {1, {"ai_production_status", "ai_rent_studio"}},     {2, {"ai_production_status", "ai_buy_script"}},
      {3, {"ai_production_status", "ai_buy_script"}},      {4, {"ai_production_status", "ai_next_shopping_list"}},
      {5, {"ai_production_status", "ai_buy_cast"}},        {6, {"ai_production_status", "ai_start_production"}},
      {7, {"ai_production_status"}},
  };
  for (const auto& c : cases) {
    dg_set_byte(uint16_t(ds::ai_production.at(2) + 2), uint8_t(c.status));
    EXPECT_EQ(arrival(7), c.calls) << c.status;
  }
}

TEST_F(AiTick, SneakGivenUpWhileTheHumanIsOnTheFloor) {
  // The figure must be neither arrived nor standing still; otherwise the tick would go on to the
  // arrival instead of this check.
  dg_set_byte(arrived(0), 0);
  dg_set_word(fig(1, F_WALKING), 1);
  // Door 2 is not the target door: sharing the floor is enough to give up goal 5.
  stand(0, 1, 2);
  dg_set_byte(goal(0), 5);
  ai_tick();
  EXPECT_EQ(dg_s8(goal(0)), 6);
  // The human elsewhere: the goal stays.
  dg_set_byte(ds::ai_acting_slot, 0);
  dg_set_byte(goal(0), 5);
  stand(0, 4, 2);
  ai_tick();
  EXPECT_EQ(dg_s8(goal(0)), 5);
}

TEST_F(AiTick, TwoGoalsToOneDoorWithoutFixOnlySlotZeroActsAtOnce) {
  // Station 3 takes over door (1, 0) and station 2's office moves to (1, 1), so both managers
  // already stand at their own offices.
  door(1, 0, 1, 3);
  door(1, 1, 1, 2);
  stand(2, 1, 0);
  stand(1, 1, 1);
  for (bool fix : {false, true}) {
    fix_mask = fix ? uint64_t(FIX_AI_ARRIVED) : 0;
    // Slot 1 (station 3) chooses goal 4 while at its office door already.
    dg_set_byte(ds::ai_acting_slot, 1);
    // ai_next_goal moves the goal on to 4, so the second pass has to start from 3 again. With the
    // flag left at 0, station 3 would still have to sit out the wait at its own door.
    dg_set_byte(goal(1), 3);
    dg_set_byte(arrived(1), 0);
    ai_next_goal();
    EXPECT_EQ(dg_byte(arrived(1)), fix ? 1 : 0) << fix;
  }
}

}  // namespace
