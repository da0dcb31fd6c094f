// The elevator and the walking figures: the cabin's queue and its ride floor by floor, door picks,
// the figures' goals, doors and the refusal at a rival's room, and their animation on the screen.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "core/clock.h"
#include "screens_fixture.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace scrfix;

std::vector<int> draws;  // answers of the random stand-in, in order (1 when used up)
size_t drawn = 0;
std::vector<std::pair<uint16_t, uint16_t>> draw_args;
void random_standin() {
  // The plus sign turns the lambda into a plain function pointer. Such a lambda cannot capture,
  // which is why its answers and its record live at namespace scope.
  stub_run<"ww", 16>(+[](uint16_t n, uint16_t salt) -> uint16_t {
    // Recorded before answering, so requests past the end of draws show up too.
    draw_args.push_back({n, salt});
    return uint16_t(drawn < draws.size() ? draws[drawn++] : 1);
  });
}
// Bit p stands for player p: 1 << 1 gives player 1 the master key.
uint16_t key_bits = 0;
void master_key_standin() {
  stub_run<"ww", 16>(+[](uint16_t p, uint16_t) -> uint16_t { return (key_bits >> p) & 1; });
}

// Base colours of the two banks, far enough apart for 20 entries each: a figure pixel reads kFigs
// + entry, so its colour names the frame drawn.
constexpr uint8_t kFigs = 0x40, kDoors = 0x80;
constexpr uint16_t kFigBank = 0x4800, kDoorBank = 0x5000, kView = 0x6000;

// Gives each test an empty house: floors and figure records zeroed, all six figures on floor 1
// with nowhere to go, the cabin at floor 1 with an empty queue. A test then sets just the doors
// and fields it is about.
struct Figures : Screens {
  void SetUp() override {
    Screens::SetUp();
    dg_set_far(ds::figure_sprites, bank(kFigBank, 20, 2, 19, kFigs));
    dg_set_far(ds::door_bank, bank(kDoorBank, 20, 3, 24, kDoors));
    dg_set_far(ds::bld_view_bitmap, bitmap(kView, 26, 150, 0));
    for (int u = 0; u <= 13; ++u)
      for (int i = 0; i < 122; ++i) dg_set_byte(uint16_t(ds::floors.at(u) + i), 0);
    for (int f = 0; f < 6; ++f) {
      for (int b = 0; b < 30; b += 2) dg_set_word(uint16_t(ds::figures.at(f) + b), 0);
      fig(f, ds::figure_kind, 2);  // steered and idle unless a test moves it
      fig(f, ds::figure_step, 3);
      // Floor and target floor are equal, so no figure asks for the elevator by itself.
      fig(f, offsetof(ds::figure_rec, floor), 1), fig(f, offsetof(ds::figure_rec, target_floor), 1);
    }
    for (int p = 1; p <= 3; ++p)
      dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), 0);
    dg_set_word(ds::own_figure, 0), dg_set_word(ds::current_player, 1), dg_set_word(ds::current_room, 0);
    dg_set_word(ds::elevator_speed, 3), dg_set_word(ds::elevator_floor, 1), dg_set_word(ds::elevator_subfloor, 0), dg_set_word(ds::elevator_stops, 0);
    // 0xFFFF reads back as -1, which means no figure was served in this frame.
    dg_set_word(ds::elevator_served, 0xFFFF), dg_set_word(ds::elevator_queue_count, 0);
    dg_set_word(ds::bld_camera, 0), dg_set_word(ds::bld_top_floor, 5), dg_set_word(ds::door_message, 0);
    // These outlive a single test, so leftovers would shift the answers of the next one.
    draws.clear(), drawn = 0, draw_args.clear(), key_bits = 0;
    plant_standin(rt::random_n.seg, rt::random_n.off, random_standin);
    plant_standin(rt::master_key.seg, rt::master_key.off, master_key_standin);
  }
  // Negative values wrap to a word on the way in, and the two-argument form reads them back
  // signed: -1 is stored as 0xFFFF and returned as -1.
  static void fig(int f, size_t field, int v) { dg_set_word(uint16_t(ds::figures.at(f) + field), uint16_t(v)); }
  static int16_t fig(int f, size_t field) { return dg_s16(uint16_t(ds::figures.at(f) + field)); }
  static void door(int u, int k, int x, int kind, int room = 0, int owner = 0) {
    // Each door property is a row of bytes indexed by slot, hence field + k. Values must fit a
    // byte, so a door's x can be 255 at most.
    auto put = [&](size_t field, int v) { dg_set_byte(uint16_t(ds::floors.at(u) + field + k), uint8_t(v)); };
    put(offsetof(ds::floor_rec, door_x), x), put(offsetof(ds::floor_rec, door_kind), kind);
    put(offsetof(ds::floor_rec, room), room), put(offsetof(ds::floor_rec, owner), owner);
  }
  static int open_flag(int u, int k) { return dg_byte(uint16_t(ds::floors.at(u) + offsetof(ds::floor_rec, open) + k)); }
  static std::vector<int16_t> queue() {
    std::vector<int16_t> q;
    for (int i = 0; i < dg_s16(ds::elevator_queue_count); ++i) q.push_back(dg_s16(uint16_t(ds::elevator_queue.off + 2 * i)));
    return q;
  }
  // Overwrites the first entries and the count; what lies behind them in memory stays.
  static void enqueue(std::vector<int> q) {
    for (size_t i = 0; i < q.size(); ++i) dg_set_word(uint16_t(ds::elevator_queue.off + 2 * i), uint16_t(q[i]));
    dg_set_word(ds::elevator_queue_count, uint16_t(q.size()));
  }
};

constexpr size_t kX = offsetof(ds::figure_rec, x), kFloor = offsetof(ds::figure_rec, floor),
                 kTargetX = offsetof(ds::figure_rec, target_x), kTargetFloor = offsetof(ds::figure_rec, target_floor),
                 kState = offsetof(ds::figure_rec, state), kTargetDoor = offsetof(ds::figure_rec, target_door);

TEST_F(Figures, QueueAddsOnceAndRemovesClosingTheGap) {
  enqueue({4, 1, 2});
  uint64_t t0 = T;
  elevator_queue_add(2);  // already at entry 2: the search passes entries 1 and 2
  EXPECT_EQ(queue(), (std::vector<int16_t>{4, 1, 2}));
  // 17 plus 8 for each entry passed, so 33 here.
  EXPECT_EQ(T - t0, 17u + 2 * 8);
  elevator_queue_add(5);
  EXPECT_EQ(queue(), (std::vector<int16_t>{4, 1, 2, 5}));
  t0 = T;
  elevator_queue_remove(4);  // entry 0: no search steps, the move loop count - i + 1 = 5 times
  EXPECT_EQ(queue(), (std::vector<int16_t>{1, 2, 5}));
  // Five rounds of 15 on top of 15 make 90. The count is 4 and the entry 0, so the loop runs once
  // more than there are entries.
  EXPECT_EQ(T - t0, 15u + 5 * 15);
  // Removing 4 from 4, 1, 2, 5 leaves 1, 2, 5, 5 in memory. The count alone ends the queue, so the
  // fourth word must not be taken for an entry.
  EXPECT_EQ(dg_s16(uint16_t(ds::elevator_queue.off + 6)), 5);  // behind the queue: left as it was
  elevator_queue_remove(3);                                // not queued
  EXPECT_EQ(queue(), (std::vector<int16_t>{1, 2, 5}));
  elevator_queue_remove(2);
  EXPECT_EQ(queue(), (std::vector<int16_t>{1, 5}));

  fig(5, ds::figure_lift_phase, 0);
  figure_unqueue_elevator(5);  // lift phase 0: stays queued
  EXPECT_EQ(queue(), (std::vector<int16_t>{1, 5}));
  // In phase 1 the figure is queued; leaving takes its entry out and puts the phase back to 0.
  fig(5, ds::figure_lift_phase, 1);
  figure_unqueue_elevator(5);
  EXPECT_EQ(queue(), (std::vector<int16_t>{1}));
  EXPECT_EQ(fig(5, ds::figure_lift_phase), 0);
}

TEST_F(Figures, DoorCountAndPick) {
  door(3, 0, 60, 2), door(3, 1, 100, 1), door(3, 2, 140, 6), door(3, 3, 180, 3);
  uint64_t t0 = T;
  EXPECT_EQ(floor_door_count(3), 2);  // stops at the decoration
  // The slot that stops the count is charged too: two doors and the decoration, 13 + 63 = 76.
  EXPECT_EQ(T - t0, 13u + 3 * 21);
  door(4, 0, 60, 3);
  EXPECT_EQ(floor_door_count(4), 1);
  EXPECT_EQ(floor_door_count(5), 0);
  struct {
    int16_t slot;
    uint16_t exclude;
    int16_t picked;
  } cases[] = {{1, 0xFFFF, 1}, {2, 0xFFFF, 1}, {1, 1, 0}, {0, 0, 3}, {3, 3, 1}, {9, 0xFFFF, 3}};
  for (const auto& c : cases) {
    // The slot is a 16-bit word, low byte first, that the routine replaces in place; the check
    // below joins the two bytes again.
    uint8_t word[2] = {uint8_t(c.slot), uint8_t(c.slot >> 8)};
    floor_pick_door(3, word, c.exclude);
    EXPECT_EQ(int16_t(word[0] | word[1] << 8), c.picked) << "slot " << c.slot << " exclude " << c.exclude;
  }
  t0 = T;
  uint8_t word[2] = {2, 0};
  floor_pick_door(3, word, 0xFFFF);
  // Two slots are tried, 2 and then 1, at 47 each: 11 + 94 = 105.
  EXPECT_EQ(T - t0, 11u + 2 * 47);
}

TEST_F(Figures, FloorWithoutAUsableDoorEndsTheProgram) {
  // Slot 0 is a decoration and slot 1 is the one excluded below, so no candidate remains.
  door(7, 0, 60, 6), door(7, 1, 100, 2);
  const auto pick = [] {
    uint8_t word[2] = {1, 0};
    floor_pick_door(7, word, 1);
  };
  EXPECT_EXIT(pick(), ::testing::ExitedWithCode(1), "floor 7 has no door a figure can use");
}

TEST_F(Figures, ElevatorRidesFromFourToSixInTwentyFrames) {
  // The cabin starts with open doors, stage 2. Frames 0 and 1 close them, frames 2 to 21 ride, and
  // frames 22 and 23 open them again. A floor is 30 units at speed 3, so ten frames: the offset
  // reaches -27 in frame 10, and frame 11 turns it into floor 5 with offset 0.
  dg_set_word(ds::elevator_floor, 4), dg_set_word(ds::elevator_stops, 2);
  fig(1, kFloor, 6), fig(1, ds::figure_lift_phase, 1);
  enqueue({1});
  std::vector<int> floors, offsets, stages;
  for (int frame = 0; frame < 24; ++frame) {
    elevator_update();
    floors.push_back(dg_s16(ds::elevator_floor)), offsets.push_back(dg_s16(ds::elevator_subfloor));
    stages.push_back(dg_s16(ds::elevator_stops));
    if (frame < 23) {
      EXPECT_EQ(dg_s16(ds::elevator_served), -1) << frame;
    }
  }
  EXPECT_EQ(stages[0], 1);
  EXPECT_EQ(stages[1], 0);
  EXPECT_EQ(offsets[2], -3);
  EXPECT_EQ(offsets[10], -27);
  EXPECT_EQ(floors[10], 4);
  EXPECT_EQ(floors[11], 5);
  EXPECT_EQ(offsets[11], 0);
  EXPECT_EQ(floors[20], 5);
  EXPECT_EQ(floors[21], 6);
  EXPECT_EQ(stages[22], 1);
  EXPECT_EQ(stages[23], 2);
  EXPECT_EQ(dg_s16(ds::elevator_served), 1);  // served in the frame the doors opened
  EXPECT_TRUE(queue().empty());
  elevator_update();
  // The served figure is reported for one frame and then cleared, so a reader has to look in that
  // same frame.
  EXPECT_EQ(dg_s16(ds::elevator_served), -1);
}

TEST_F(Figures, RiderSetsTheTargetAndCarriesItsFloor) {
  dg_set_word(ds::elevator_floor, 2), dg_set_word(ds::elevator_stops, 0);
  fig(3, kState, 3), fig(3, kFloor, 2), fig(3, kTargetFloor, 1);
  fig(0, kState, 3), fig(0, kFloor, 2), fig(0, kTargetFloor, 1);  // the own figure rides: camera follows
  // Ten frames of 3 units make one floor, 2 down to 1. State 3 marks a rider, whose own floor has
  // to change along with the cabin's.
  for (int i = 0; i < 10; ++i) elevator_update();
  EXPECT_EQ(dg_s16(ds::elevator_floor), 1);
  EXPECT_EQ(fig(3, kFloor), 1);
  EXPECT_EQ(dg_s16(ds::bld_camera), 0);
  // A figure stepping in blocks the cabin.
  dg_set_word(ds::elevator_floor, 2), dg_set_word(ds::elevator_subfloor, 0);
  // State 2 is stepping in. The cabin must not leave while a figure is halfway through its door.
  fig(4, kState, 2);
  elevator_update();
  EXPECT_EQ(dg_s16(ds::elevator_floor), 2);
  EXPECT_EQ(dg_s16(ds::elevator_subfloor), 0);
}

TEST_F(Figures, WandererComesOutOfADoorAndClosesIt) {
  door(4, 0, 60, 2), door(4, 1, 120, 1), door(4, 2, 200, 3);
  fig(5, ds::figure_kind, 0);
  fig(5, ds::figure_action, 0);
  draws = {3, 2, 3};  // floor 4; door 1; target 2
  fig_think();
  // The pairs are range and salt. Answers count from 1: 3 out of 11 gives floor 4, 2 out of 3
  // gives door slot 1, and 3 out of 3 gives slot 2. The salt is the figure's number for the first
  // two and the floor for the target door.
  EXPECT_EQ(draw_args[0], (std::pair<uint16_t, uint16_t>{11, 5}));
  EXPECT_EQ(draw_args[1], (std::pair<uint16_t, uint16_t>{3, 5}));
  EXPECT_EQ(draw_args[2], (std::pair<uint16_t, uint16_t>{3, 4}));
  EXPECT_EQ(fig(5, kFloor), 4);
  // A figure stands 4 pixels right of its door's x: 120 + 4 here and 200 + 4 for the target.
  EXPECT_EQ(fig(5, kX), 124);
  EXPECT_EQ(fig(5, ds::figure_door_slot), 1);
  EXPECT_EQ(fig(5, kTargetDoor), 2);
  EXPECT_EQ(fig(5, kTargetX), 204);
  EXPECT_EQ(fig(5, ds::figure_action), 2);
  EXPECT_EQ(open_flag(4, 1), 1);
  // One step for each call: action 2 has the door open, 3 follows, then 1 shuts it, and the walk
  // starts in the call after that.
  fig_think();
  EXPECT_EQ(fig(5, ds::figure_action), 3);
  fig_think();
  EXPECT_EQ(fig(5, ds::figure_action), 1);
  EXPECT_EQ(open_flag(4, 1), 0);
  fig_think();
  EXPECT_EQ(fig(5, kState), 1);  // walking to its target
}

TEST_F(Figures, WandererBetweenFloorsGoesToTheElevator) {
  // Each floor gets one usable door, so whichever goal floor is drawn has a door to pick.
  for (int u = 1; u <= 12; ++u) door(u, 0, 60, 1);
  fig(4, ds::figure_kind, 1);
  fig(4, ds::figure_action, 0);
  draws = {2, 1, 2, 5, 1};  // floor 3, door 0; goal 3 again (drawn anew, salt 3), then 6; door 0
  fig_think();
  EXPECT_EQ(fig(4, kFloor), 3);
  EXPECT_EQ(fig(4, kTargetFloor), 6);
  // Five draws and not four, because a goal equal to the present floor is thrown away and drawn
  // again.
  ASSERT_EQ(draw_args.size(), 5u);
  EXPECT_EQ(draw_args[2], (std::pair<uint16_t, uint16_t>{12, 3}));
  EXPECT_EQ(draw_args[3], (std::pair<uint16_t, uint16_t>{12, 3}));
  EXPECT_EQ(draw_args[4], (std::pair<uint16_t, uint16_t>{1, 6}));
  // The goal is on another floor, so the figure heads for the elevator at x = 153 and not for a
  // door.
  EXPECT_EQ(fig(4, kTargetX), 153);
  EXPECT_EQ(fig(4, ds::figure_action), 2);
  fig_think();
  fig_think();  // the door closes behind it
  EXPECT_EQ(fig(4, ds::figure_action), 1);
  EXPECT_EQ(open_flag(3, 0), 0);
  // fig_think does not walk the figure, and this test never animates, so it is put at the elevator
  // by hand.
  fig(4, kX, 153);
  fig_think();  // at the elevator: queued and turning to it
  EXPECT_EQ(fig(4, kState), 5);
  EXPECT_EQ(fig(4, ds::figure_lift_phase), 1);
  EXPECT_EQ(queue(), (std::vector<int16_t>{4}));
}

TEST_F(Figures, ARivalsRoomRefusesAHumansManager) {
  struct {
    int owner, room;
    uint16_t keys;
    // Player 1 is at the door. Another owner's room 2 refuses without a master key, and so does
    // room 1 without an owner. The player's own room, the key in bit 1, and room 7 each let the
    // figure in.
    bool refused;
  } cases[] = {{2, 2, 0, true}, {1, 2, 0, false}, {2, 2, 1 << 1, false}, {2, 7, 0, false}, {0, 1, 0, true}};
  for (const auto& c : cases) {
    door(2, 1, 80, 2, c.room, c.owner);
    // A case that gets in leaves the door open, which would spoil the next check.
    dg_set_byte(uint16_t(ds::floors.at(2) + offsetof(ds::floor_rec, open) + 1), 0);
    key_bits = c.keys;
    dg_set_word(ds::door_message, 0);
    // x = 84 is the door's 80 + 4, so the figure has already arrived and fig_think decides about
    // the door at once.
    fig(0, kFloor, 2), fig(0, kTargetFloor, 2), fig(0, kX, 84), fig(0, kTargetX, 84);
    fig(0, kState, 0), fig(0, ds::figure_action, 1), fig(0, kTargetDoor, 1), fig(0, ds::figure_door_flag, 0);
    fig_think();
    EXPECT_EQ(dg_s16(ds::door_message), c.refused ? 348 : 0) << "owner " << c.owner << " room " << c.room;
    EXPECT_EQ(fig(0, kTargetDoor), c.refused ? -1 : 1);
    EXPECT_EQ(open_flag(2, 1), c.refused ? 0 : 1);
    EXPECT_EQ(fig(0, kState), c.refused ? 0 : 5);
  }
  // A computer's manager is never refused.
  door(2, 1, 80, 2, 2, 1);
  fig(1, kFloor, 2), fig(1, kTargetFloor, 2), fig(1, kX, 84), fig(1, kTargetX, 84);
  fig(1, ds::figure_action, 1), fig(1, kTargetDoor, 1);
  dg_set_word(ds::door_message, 0);
  fig_think();
  EXPECT_EQ(dg_s16(ds::door_message), 0);
  EXPECT_EQ(fig(1, kState), 5);
}

TEST_F(Figures, WalkerSnapsToItsStepAndTurnsBeforeMoving) {
  struct {
    int16_t x, target, phase;
    // Phase 1 faces right and -1 faces left; 0 and 2 lie between them. The position changes just
    // where the phase already matches the direction. The first case drops 101 to 99, a multiple of
    // the step 3, and then adds 3, giving 102.
    int16_t x_after, phase_after, frame;
  } cases[] = {
      {101, 150, 1, 102, 1, 2},  // 99 on the grid, then one step
      {99, 150, -1, 99, 0, 7},   // facing left: turns first
      {99, 150, 0, 99, 1, 1},
      {99, 150, 2, 99, 1, 1},
      {99, 30, 1, 99, 0, 7},
      {99, 30, 2, 99, -1, 4},
      {99, 30, -1, 96, -1, 6},
  };
  for (const auto& c : cases) {
    fig(2, kX, c.x), fig(2, kTargetX, c.target), fig(2, ds::figure_phase, c.phase);
    fig(2, kState, 1), fig(2, ds::figure_action, 1);
    fig_animate();
    EXPECT_EQ(fig(2, kX), c.x_after) << c.x << " -> " << c.target << " phase " << c.phase;
    EXPECT_EQ(fig(2, ds::figure_phase), c.phase_after) << c.x << " -> " << c.target << " phase " << c.phase;
    // Floor 1 at camera 0: row 92; entry 10 x sprite set + frame.
    EXPECT_EQ(screen(c.x_after + 5, 92 + 5), kFigs + c.frame) << c.x << " -> " << c.target;
  }
}

TEST_F(Figures, TurnAndCabinAnimationsEnd) {
  struct {
    int16_t state, phase;
    int frames;  // calls until the state is 0
    // A turn, state 5, ends in phase 2, so starting there takes one call where starting at 0 takes
    // three. The cabin states 2 and 4 go back to phase 0.
    int16_t end_phase;
  } cases[] = {{5, 0, 3, 2}, {5, 2, 1, 2}, {2, 0, 7, 0}, {4, 0, 4, 0}};
  for (const auto& c : cases) {
    fig(3, kX, 150), fig(3, kTargetX, 150), fig(3, ds::figure_action, 1);
    fig(3, kState, c.state), fig(3, ds::figure_phase, c.phase);
    // The limit of 20 calls makes a state that does not end fail the count instead of hanging the
    // test.
    int n = 0;
    while (fig(3, kState) != 0 && n < 20) fig_animate(), ++n;
    EXPECT_EQ(n, c.frames) << "state " << c.state << " phase " << c.phase;
    EXPECT_EQ(fig(3, ds::figure_phase), c.end_phase);
  }
}

TEST_F(Figures, DrawnFiguresOnVisibleFloorsOnlyAndOneRowUpInTheCabinStep) {
  fig(1, kX, 200), fig(1, kTargetX, 200), fig(1, ds::figure_action, 1), fig(1, kFloor, 2);
  fig(1, kState, 2), fig(1, ds::figure_phase, 4);
  const uint64_t t0 = T;
  figure_draw(1, 9);
  // A lower bound, as the cost of the pixels drawn comes on top of it.
  EXPECT_GE(T, t0 + 127);
  EXPECT_EQ(screen(205, 61), kFigs + 9);  // 0 - 60 + 122 - 1 = 61
  // The sprite has 19 rows, 61 to 79, so row 79 still shows it and row 80 is background.
  EXPECT_EQ(screen(201, 61 + 18), kFigs + 9);
  EXPECT_EQ(screen(201, 61 + 19), 0xEE);
  fig(1, kFloor, 6);  // above the five bands
  figure_draw(1, 3);
  EXPECT_EQ(screen(205, 61), kFigs + 9);
  // A figure inside a room (action 0 behind a door) is not drawn.
  door(2, 0, 40, 1);
  // Floor 2 is visible and the position is on the screen, so an untouched pixel can be put down to
  // action 0 alone.
  fig(2, kX, 100), fig(2, kFloor, 2), fig(2, kState, 0), fig(2, kTargetDoor, 0), fig(2, ds::figure_action, 0);
  fig_animate();
  EXPECT_EQ(screen(105, 62 + 3), 0xEE);
  EXPECT_EQ(dg_word(ds::clip_rect.at(0)), 0);
}

}  // namespace
