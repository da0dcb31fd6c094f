// The six walking figures and the elevator: one step of the cabin, one state-machine step of each
// figure (goals, doors, the cabin's queue) and their animation drawn over the building view.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "screens/building.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {


// Moves figures between doors and floors through records shared by three entry points.
// elevator_update drives the cabin and names the waiting figure it serves; fig_think starts walks,
// door turns and lift steps by setting a figure's state; fig_animate moves x, plays the state out
// and returns it to standing, which lets fig_think take the next step. The served mark lasts until
// the next elevator_update, so fig_think has to run in between. A figure's action covers leaving a
// door, its state the current movement and its lift phase the progress of a ride.
constexpr int kFigures = 6, kBand = 30, kElevatorX = 153;
// figure states
constexpr int kStanding = 0, kWalking = 1, kStepIn = 2, kRiding = 3, kStepOut = 4, kTurn = 5;
// lift phases
constexpr int kQueued = 1, kLiftIn = 2, kLiftRide = 3, kLiftOut = 4;
constexpr int kNoDoor = -1, kTheElevator = -2;
constexpr uint16_t kNone = 0xFFFF;
constexpr int kDoorOpen = 1, kDoorClosed = 2;  // door_draw types



// One word of figure f's record.
struct fig {
  int f;
  uint16_t at(size_t field) const { return uint16_t(ds::figures.at(f) + field); }
  int16_t get(size_t field) const { return dg_s16(at(field)); }
  void put(size_t field, int v) const { dg_set_word(at(field), v); }
};
constexpr size_t kX = REC_FIELD(ds::figure_rec, x), kFloor = REC_FIELD(ds::figure_rec, floor),
                 kTargetX = REC_FIELD(ds::figure_rec, target_x), kTargetFloor = REC_FIELD(ds::figure_rec, target_floor),
                 kState = REC_FIELD(ds::figure_rec, state), kTargetDoor = REC_FIELD(ds::figure_rec, target_door);

// Gives the address of one door slot's value inside a floor record. The slot is added as a byte
// offset, so it suits arrays of bytes; the template keeps the field's width for the accessor.
template <uint16_t W>
ds::field_w<W> floor_field(int floor, ds::field_w<W> field, int slot) { return {uint16_t(ds::floors.at(floor) + field.off + slot)}; }
int door_x(int floor, int slot) { return dg_byte(floor_field(floor, REC_FIELD(ds::floor_rec, door_x), slot)); }
int door_kind(int floor, int slot) { return dg_byte(floor_field(floor, REC_FIELD(ds::floor_rec, door_kind), slot)); }
uint16_t door_open_at(int floor, int slot) { return floor_field(floor, REC_FIELD(ds::floor_rec, open), slot); }
bool passage(int kind) { return kind == 6 || kind == 10; }  // a way through without a door to open

int16_t queue_entry(int i) { return dg_s16(uint16_t(ds::elevator_queue.off + 2 * i)); }
int16_t queue_count() { return dg_s16(ds::elevator_queue_count); }

// Position of figure f in the queue; queued when below the count.
int queue_find(int f) {
  const int count = queue_count();
  int i = 0;
  // Entries past the count may be left over from earlier, and a match there still returns a
  // position that is not below the count. Callers must therefore compare the result with the
  // count.
  if (queue_entry(0) != f) {
    for (;;) {
      loop_charge(8);
      if (i >= count) break;
      ++i;
      if (queue_entry(i) == f) break;
    }
  }
  return i;
}

bool out_of_play(int station) {
  return dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(station))) != 0;
}

int random(int n, int salt) { return int16_t(scr::call(rt::random_n, uint16_t(n), uint16_t(salt))); }

// A usable door slot of the floor at or below `slot` (wrapping below 0 to 3).
int pick_door(int floor, int slot, int exclude) {
  // floor_pick_door reads and updates the slot in place as two bytes, low byte first, so the word
  // is packed here and unpacked after the call.
  uint8_t word[2] = {uint8_t(slot), uint8_t(slot >> 8)};
  floor_pick_door(uint16_t(floor), word, uint16_t(exclude));
  return int16_t(word[0] | word[1] << 8);
}

// A wanderer comes out of a random door of floor F.
int come_out(fig g, int floor_count) {
  const int floor = random(floor_count, g.f) + 1;
  const int d = pick_door(floor, random(floor_door_count(uint16_t(floor)), g.f) - 1, kNone);
  g.put(kFloor, floor);
  // Figures stand 4 pixels right of the door's x. Door targets use the same offset, so arrival can
  // be tested by equal x.
  g.put(kX, door_x(floor, d) + 4);
  g.put(ds::figure_door_slot, d);
  return floor;
}

// Plans the next trip. Kind 0 walks to another door on the floor it comes out on, kind 1 goes to a
// door on a different floor, and other kinds keep the target already in their record. The figure's
// own door is then opened for it to come out.
void choose_goal(fig g) {
  const int kind = g.get(ds::figure_kind);
  if (kind == 0) {
    const int floor = come_out(g, 11), d = g.get(ds::figure_door_slot);
    const int t = pick_door(floor, random(floor_door_count(uint16_t(floor)), floor) - 1, d);
    g.put(kTargetDoor, t);
    g.put(kTargetFloor, floor);
  } else if (kind == 1) {
    const int floor = come_out(g, 12);
    int goal = 0, salt = floor;
    // Repeats until the goal differs from the starting floor, passing the last draw on as the salt
    // of the next.
    do {
      loop_charge(10);
      goal = random(12, salt) + 1;
      salt = goal;
    } while (goal == floor);
    const int t = pick_door(goal, random(floor_door_count(uint16_t(goal)), goal) - 1, kNone);
    g.put(kTargetDoor, t);
    g.put(kTargetFloor, goal);
  }
  const int floor = g.get(kFloor), door = g.get(ds::figure_door_slot);
  // For a goal on another floor the first leg ends at the elevator; by_state sets the door's x
  // after the ride.
  g.put(kTargetX, g.get(kTargetFloor) == floor ? door_x(floor, g.get(kTargetDoor)) + 4 : kElevatorX);
  const int k = door_kind(floor, door);
  dg_set_word(ds::figure_scratch, k);
  // A passage has no door to close again, so the figure goes straight to action 1. Otherwise
  // actions 2 and 3 keep the door open for a moment and then close it.
  if (passage(k)) {
    g.put(ds::figure_action, 1);
  } else {
    dg_set_byte(door_open_at(floor, door), 1);
    door_draw(uint16_t(floor), uint16_t(door), kDoorOpen);
    g.put(ds::figure_action, 2);
  }
}

// Queues a figure that stands still, is not yet using the lift and needs another floor or the
// cabin itself. The nonzero lift phase keeps it from being queued again on later steps.
void call_elevator(fig g) {
  if (g.get(kState) == kStanding && g.get(ds::figure_lift_phase) == 0 &&
      (g.get(kTargetFloor) != g.get(kFloor) || g.get(kTargetDoor) == kTheElevator)) {
    g.put(kState, kTurn);
    elevator_queue_add(uint16_t(g.f));
    g.put(ds::figure_lift_phase, kQueued);
  }
}

// Action 0 plans a trip, 1 walks or calls the lift, 2 waits one step with the door open and 3
// closes it. A figure in action 1 stays there until at_goal_door resets it to 0.
void by_action(fig g) {
  switch (g.get(ds::figure_action)) {
    case 0:
      choose_goal(g);
      break;
    case 1:
      // With no door as goal, a waiting x on the same floor becomes the new target. It is cleared
      // once taken, so it starts one walk; 0 means none is waiting.
      if (g.get(kState) == kStanding && g.get(kTargetDoor) == kNoDoor && g.get(ds::figure_pending_x) != 0 &&
          g.get(kTargetFloor) == g.get(kFloor)) {
        g.put(kState, kWalking);
        g.put(ds::figure_door_flag, 0);
        g.put(kTargetX, g.get(ds::figure_pending_x));
        // A lift phase other than 0 blocks new walks, so a queued figure keeps its place at the
        // elevator.
        g.put(ds::figure_pending_x, 0);
      } else if (g.get(kTargetX) != g.get(kX) && g.get(kState) != kWalking && g.get(ds::figure_lift_phase) == 0) {
        g.put(kState, kWalking);
        g.put(ds::figure_door_flag, 0);
      } else {
        call_elevator(g);
      }
      break;
    case 2:
      g.put(ds::figure_action, 3);
      break;
    case 3: {
      const int floor = g.get(kFloor), door = g.get(ds::figure_door_slot), k = door_kind(floor, door);
      dg_set_word(ds::figure_scratch, k);
      if (!passage(k)) {
        dg_set_byte(door_open_at(floor, door), 0);
        door_draw(uint16_t(floor), uint16_t(door), kDoorClosed);
      }
      g.put(ds::figure_action, 1);
      break;
    }
    default:
      call_elevator(g);
  }
}

// A human's manager at a rival's own room without the master key: the refusal, in its own seat.
bool refused(fig g, int floor, int slot) {
  const int room = dg_byte(floor_field(floor, REC_FIELD(ds::floor_rec, room), slot));
  dg_set_word(ds::figure_scratch, room);
  const int station = g.f + 1;
  if (!mp_is_human(station) || room < 1 || room > 5) return false;
  if (dg_byte(floor_field(floor, REC_FIELD(ds::floor_rec, owner), slot)) == station) return false;
  if (uint16_t(scr::call(rt::master_key, uint16_t(station), 0)) != 0) return false;
  // The message word belongs to a player's seat, so for another station it is written between
  // entering and leaving that seat.
  if (station != dg_s16(ds::current_player) && mp_enter_player(station)) {
    dg_set_word(ds::door_message, 348);
    mp_leave();
  } else {
    dg_set_word(ds::door_message, 348);
  }
  // Dropping the goal door leaves the figure standing there; by_state would otherwise try the same
  // door again on the next step.
  g.put(kTargetDoor, kNoDoor);
  return true;
}

// Takes two visits, told apart by the door flag. The first opens the door and starts a turn; once
// fig_animate has returned the figure to standing, the second closes the door, records the slot as
// the figure's own and sets action 0. A passage goes through the same two visits without touching
// a door.
void at_goal_door(fig g) {
  const int floor = g.get(kFloor), slot = g.get(kTargetDoor);
  if (refused(g, floor, slot)) return;
  const int k = door_kind(floor, slot);
  dg_set_word(ds::figure_scratch, k);
  if (passage(k)) {
    if (g.get(ds::figure_door_flag) != 1) {
      g.put(kState, kTurn);
      g.put(ds::figure_door_flag, 1);
    } else {
      g.put(ds::figure_door_flag, 0);
      g.put(ds::figure_action, 0);
      g.put(ds::figure_door_slot, slot);
    }
    return;
  }
  const int flag = g.get(ds::figure_door_flag);
  if (flag == 0) {
    if (dg_byte(door_open_at(floor, slot)) == 0) {
      dg_set_byte(door_open_at(floor, slot), 1);
      door_draw(uint16_t(floor), uint16_t(slot), kDoorOpen);
    }
    g.put(ds::figure_door_flag, 1);
    g.put(kState, kTurn);
  } else if (flag == 1) {
    dg_set_byte(door_open_at(floor, slot), 0);
    door_draw(uint16_t(floor), uint16_t(slot), kDoorClosed);
    g.put(ds::figure_action, 0);
    g.put(ds::figure_door_flag, 0);
    g.put(ds::figure_door_slot, slot);
  }
}

// Decides what follows a finished movement. Standing alone does not tell where a figure is, so the
// lift phase does: after stepping in it starts to ride, after stepping out it walks to its door,
// and with no lift in use it may enter the goal door.
void by_state(fig g) {
  const int state = g.get(kState), lift = g.get(ds::figure_lift_phase);
  if (state == kRiding) {
    // The rider leaves when the cabin is on its floor and fully open, at stage 2. With the
    // elevator itself as goal it stays aboard until the target door changes.
    if (dg_s16(ds::elevator_floor) == g.get(kTargetFloor) && dg_s16(ds::elevator_stops) == 2 &&
        g.get(kTargetDoor) != kTheElevator) {
      g.put(kState, kStepOut);
      g.put(ds::figure_lift_phase, kLiftOut);
    }
    return;
  }
  if (state != kStanding) return;
  if (lift == kLiftIn) {
    g.put(kState, kRiding);
    g.put(ds::figure_lift_phase, kLiftRide);
  } else if (lift == kLiftOut) {
    if (g.get(kTargetDoor) != kNoDoor) {
      g.put(kState, kWalking);
      g.put(kTargetX, door_x(g.get(kFloor), g.get(kTargetDoor)) + 4);
    }
    g.put(ds::figure_lift_phase, 0);
  } else if (g.get(kTargetX) != g.get(kX) || lift != 0 || g.get(kTargetDoor) == kNoDoor) {
    // Arrived with no door to enter: phase 0 selects the plain standing frame, 7.
    if (g.get(kTargetX) == g.get(kX) && g.get(kTargetDoor) == kNoDoor && lift == 0) g.put(ds::figure_phase, 0);
  } else {
    at_goal_door(g);
  }
}

// Animation frame of a figure by its state and phase.
int frame_of(fig g) {
  const int state = g.get(kState), phase = g.get(ds::figure_phase);
  if (state == kStepIn || state == kTurn) {
    // Indexed by phase from 1: a turn from phase 0 shows frames 4, 9 and 10, while a step into the
    // cabin goes on to phase 7.
    static constexpr int turn[7] = {4, 9, 10, 9, 10, 4, 7};
    return phase >= 1 && phase <= 7 ? turn[phase - 1] : 7;
  }
  if (state == kStepOut) {
    static constexpr int out[4] = {8, 7, 8, 7};
    return phase >= 2 && phase <= 5 ? out[phase - 2] : 7;
  }
  if (state == kStanding || state == kWalking) {
    const auto gait = [&] {
      const int16_t step = g.get(ds::figure_step);
      // Three walking frames chosen by position: with step 4, x 152 leaves 8 after division by 12,
      // which is frame 2 of 0 to 2. The frames therefore keep pace with the distance covered.
      return native_div<int16_t>(native_mod<int16_t>(g.get(kX), int16_t(3 * step)), step);
    };
    if (phase == 2) return 9;
    if (phase == 1) return 1 + gait();
    if (phase == -1) return 4 + gait();
  }
  return 7;
}

// The grid of the figure's step: x and target x rounded down to it.
void snap(fig g, size_t field) {
  const int16_t step = g.get(ds::figure_step), v = g.get(field);
  // Both x and target must lie on this grid, or a walk could step over its target without ever
  // meeting it. With step 4, the elevator's 153 becomes 152.
  if (native_mod<int16_t>(v, step) > 0) g.put(field, step * native_div<int16_t>(v, step));
}

void animate(fig g) {
  // Outside action 1 the figure is behind a door or just coming out, so it is neither moved nor
  // drawn unless its target door is a passage.
  if (g.get(ds::figure_action) != 1) {
    const int k = door_kind(g.get(kFloor), g.get(kTargetDoor));
    dg_set_word(ds::figure_scratch, k);
    if (!passage(k)) return;
  }
  snap(g, kX);
  snap(g, kTargetX);
  int m = 0;
  bool turned = false;
  int state = g.get(kState), phase = g.get(ds::figure_phase);
  const int x = g.get(kX), tx = g.get(kTargetX);
  if (state == kWalking && tx == x) {
    state = kStanding;
  } else if (state == kWalking && tx < x) {
    if (phase < 0)
      m = -1;
    else
      phase = phase == 2 ? -1 : phase - 1, turned = true;
  } else if (state == kWalking && tx > x) {
    if (phase < 1)
      phase = phase + 1, turned = true;
    else if (phase == 2)
      phase = 1, turned = true;
    else
      m = 1;
  }
  if (!turned) {
    if (state == kTurn || state == kStepIn)
      phase = phase == 0 ? 1 : phase >= 2 ? phase + 1 : 2;
    else if (state == kStepOut)
      phase = phase < 2 ? 2 : phase + 1;
  }
  g.put(kState, state);
  g.put(ds::figure_phase, phase);
  g.put(kX, x + m * g.get(ds::figure_step));
  const int frame = frame_of(g);
  seat_fig_note(g.f, frame);
  const int floor = g.get(kFloor), top = dg_s16(ds::bld_top_floor);
  dg_set_word(ds::figure_scratch, floor);
  // Drawn when its floor is one of the five from top - 4 to top and no room is open. Movement
  // above goes on regardless, so figures out of sight keep travelling.
  if (floor >= top - 4 && floor <= top && dg_word(ds::current_room) == 0) figure_draw(uint16_t(g.f), uint16_t(frame));
  dg_set_word(ds::figure_scratch, phase);
  dg_set_word(ds::figure_scratch_2, state);
  // Tested after drawing, so the last frame is still shown. Back to standing, fig_think can move
  // on; a turn leaves phase 2, which shows frame 9, and the lift steps leave phase 0.
  if ((state == kTurn && phase >= 3) || (state == kStepOut && phase >= 5) || (state == kStepIn && phase >= 7)) {
    g.put(ds::figure_phase, state == kTurn ? 2 : 0);
    g.put(kState, kStanding);
  }
}

}  // namespace

void elevator_queue_add(uint16_t f) {
  native_prologue_a("elevator_queue_add", 17);
  const int count = queue_count();
  // A figure appears at most once, so six entries are the most the queue can need.
  if (queue_find(int16_t(f)) < count) return;
  dg_set_word(uint16_t(ds::elevator_queue.off + 2 * count), f);
  dg_set_word(ds::elevator_queue_count, count + 1);
}

void elevator_queue_remove(uint16_t f) {
  native_prologue_a("elevator_queue_remove", 15);
  const int count = queue_count(), i = queue_find(int16_t(f));
  if (i >= count) return;
  // Moves later entries up one place so the waiting order holds: 3, 1, 4 without 1 becomes 3, 4.
  // The old last entry stays in memory but lies beyond the new count.
  for (int j = i; j <= count; ++j) {
    loop_charge(15);
    if (j < count - 1) dg_set_word(uint16_t(ds::elevator_queue.off + 2 * j), queue_entry(j + 1));
  }
  dg_set_word(ds::elevator_queue_count, count - 1);
}

void figure_unqueue_elevator(uint16_t f) {
  native_prologue_a("figure_unqueue_elevator", 29);
  const fig g{int16_t(f)};
  // Phase 0 means there is no lift use to cancel. A figure already served is no longer in the
  // queue, and the removal then changes nothing; its state is left as it is.
  if (g.get(ds::figure_lift_phase) == 0) return;
  g.put(ds::figure_lift_phase, 0);
  elevator_queue_remove(f);
}

void floor_pick_door(uint16_t floor, uint8_t* slot_word, uint16_t exclude) {
  native_prologue_a("floor_pick_door", 11);
  int16_t slot = int16_t(slot_word[0] | slot_word[1] << 8);
  // Floors from a pack may offer no usable door: once a slot of 0..3 comes round again the
  // search would never end.
  unsigned seen = 0;
  for (;;) {
    if (slot >= 0 && slot <= 3) {
      if (seen & 1u << slot) {
        std::fprintf(stderr, "[screens] floor %d has no door a figure can use\n", int16_t(floor));
        std::exit(1);
      }
      seen |= 1u << slot;
    }
    loop_charge(47);
    const int16_t k = slot;
    const int kind = door_kind(int16_t(floor), k);
    // Kinds 1 to 3 are usable. The search goes down and wraps from 0 to 3: starting at slot 1 with
    // 1 excluded and a passage at 0, slot 3 is tried next. kNone is tested first so that it
    // excludes no slot.
    if ((exclude != kNone && k == int16_t(exclude)) || kind < 1 || kind > 3) {
      slot = int16_t(k == 0 ? 3 : k - 1);
    } else {
      break;
    }
  }
  slot_word[0] = uint8_t(slot), slot_word[1] = uint8_t(slot >> 8);
}

uint16_t floor_door_count(uint16_t floor) {
  native_prologue_a("floor_door_count", 13);
  uint16_t n = 0;
  for (;;) {
    loop_charge(21);
    const int kind = door_kind(int16_t(floor), n);
    // Counts the usable doors before the first empty slot or higher kind: kinds 2, 1, 6, 3 give 2.
    if (kind == 0 || kind > 3) break;
    ++n;
  }
  return n;
}

// Picks a floor g for the cabin, with 0 meaning none, and r, the index plus one of a figure aboard
// or stepping. Then it takes one step: open a stage, close a stage or move. Riders come before the
// queue, and the first in the queue decides where an empty cabin goes.
void elevator_update() {
  native_prologue_a("elevator_update", 185);
  if (dg_s16(ds::elevator_served) >= 0) dg_set_word(ds::elevator_served, -1);
  int g = 0, r = 0;
  for (int i = 0; i <= kFigures; ++i) {
    loop_charge(23);
    if (i == kFigures) break;
    const fig h{i};
    // If more than one figure rides, the one with the highest index sets the floor.
    if (h.get(kState) == kRiding) g = h.get(kTargetFloor), r = i + 1;
  }
  const int count = queue_count();
  if (g == 0) g = count >= 1 ? fig{queue_entry(0)}.get(kFloor) : 0;
  for (int i = 0; i <= kFigures; ++i) {
    loop_charge(31);
    if (i == kFigures) break;
    const fig h{i};
    const int state = h.get(kState);
    dg_set_word(ds::figure_scratch, state);
    // Holds the cabin while a figure steps in or out, and also in the gap between the end of
    // stepping in and by_state marking it as riding.
    if (state == kStepIn || state == kStepOut || (state == kStanding && h.get(ds::figure_lift_phase) == kLiftIn)) g = 0, r = i + 1;
  }
  const int floor = dg_s16(ds::elevator_floor), offset = dg_s16(ds::elevator_subfloor);
  // A positive offset means the cabin is on its way down, a negative one up, so the next floor
  // lies on that side.
  if (g == 0 && offset != 0) g = offset > 0 ? floor - 1 : floor + 1;  // the cabin finishes its move
  if (g != 0) {
    const int stage = dg_s16(ds::elevator_stops);
    const auto serve_first = [] {
      const int first = queue_entry(0);
      dg_set_word(ds::elevator_served, first);
      elevator_queue_remove(uint16_t(first));
    };
    if (floor == g) {
      // The cabin opens over two calls, stage 0 to 1 to 2. The waiting figure is served at 2, and
      // not while r names someone who has yet to leave.
      if (stage < 2) {
        dg_set_word(ds::elevator_stops, stage + 1);
        if (stage + 1 == 2 && r == 0) serve_first();
      } else if (r == 0 && queue_count() >= 1 && fig{queue_entry(0)}.get(kFloor) == floor) {
        serve_first();
      }
    } else {
      // The stages count back to 0 first, so the cabin does not move while open.
      if (stage > 0) {
        dg_set_word(ds::elevator_stops, stage - 1);
      } else {
        const int speed = dg_s16(ds::elevator_speed);
        if (g > floor) {
          // The offset restarts at 0 on a new floor instead of carrying a remainder. With speed 4
          // it runs to -28 in seven steps, and the eighth changes the floor.
          if (offset <= speed - kBand)
            dg_set_word(ds::elevator_floor, floor + 1), dg_set_word(ds::elevator_subfloor, 0);
          else
            dg_set_word(ds::elevator_subfloor, offset - speed);
        } else {
          if (offset >= kBand - speed)
            dg_set_word(ds::elevator_floor, floor - 1), dg_set_word(ds::elevator_subfloor, 0);
          else
            dg_set_word(ds::elevator_subfloor, offset + speed);
        }
      }
      // The rider's floor follows the cabin's, so its record is right when it steps out.
      if (r != 0) fig{r - 1}.put(kFloor, dg_s16(ds::elevator_floor));
    }
  }
  bld_camera_follow();
}

void fig_think() {
  native_prologue_a("fig_think", 33);
  for (int f = 0; f < kFigures; ++f) {
    loop_charge(723);
    const fig g{f};
    // A kind 2 figure with no action, already at its target and with no x waiting, is idle;
    // without this skip, action 0 would open its door again.
    if (g.get(ds::figure_kind) == 2 && g.get(ds::figure_action) == 0 && g.get(kTargetX) == g.get(kX) &&
        g.get(kTargetFloor) == g.get(kFloor) && g.get(ds::figure_pending_x) == 0)
      continue;
    if (f < 3 && out_of_play(f + 1)) continue;
    by_action(g);
    // Being served, on the cabin's floor and still queued must all hold while the cabin is open.
    // by_state is skipped then, because the step into the cabin has only just begun.
    if (g.get(kFloor) == dg_s16(ds::elevator_floor) && dg_s16(ds::elevator_stops) == 2 &&
        f == dg_s16(ds::elevator_served) && g.get(ds::figure_lift_phase) == kQueued) {
      g.put(kState, kStepIn);
      g.put(ds::figure_lift_phase, kLiftIn);
      continue;
    }
    by_state(g);
  }
}

void fig_animate() {
  native_prologue_a("fig_animate", 31);
  seat_fig_begin();
  // The order of drawing is the order of depth: figures turning or at the lift come first,
  // standing and walking ones after them and so in front. Riding figures are in neither group and
  // are not drawn.
  int order[kFigures], n = 0;
  for (int f = 0; f < kFigures; ++f) {
    loop_charge(22);
    const int state = fig{f}.get(kState);
    if (state >= kStepIn && state != kRiding) order[n++] = f;
  }
  for (int f = 0; f < kFigures; ++f) {
    loop_charge(18);
    if (fig{f}.get(kState) <= kWalking) order[n++] = f;
  }
  if (n == 0) {
    dg_set_word(ds::clip_rect.at(0), 0);
    return;
  }
  // Keeps figures within the building view, rows 4 up to 113; the window is switched off again
  // below so that later drawing is not cut.
  dg_set_word(ds::clip_rect.at(0), 1);
  dg_set_word(ds::clip_rect.at(2), 4);
  dg_set_word(ds::clip_rect.at(4), 113);
  for (int i = 0; i < n; ++i) {
    loop_charge(455);
    animate(fig{order[i]});
  }
  dg_set_word(ds::clip_rect.at(0), 0);
}

void figure_draw(uint16_t f, uint16_t frame) {
  native_prologue_a("figure_draw", 127);
  const fig g{int16_t(f)};
  const int floor = g.get(kFloor), top = dg_s16(ds::bld_top_floor);
  if (floor < top - 4 || floor > top) return;
  const int state = g.get(kState), phase = g.get(ds::figure_phase);
  // A floor is 30 rows high, so higher floors have a smaller y: with the camera at 300, floor 12
  // is drawn at row 62.
  int y = dg_s16(ds::bld_camera) - kBand * floor + 122;
  if ((state == kStepIn && phase > 3) || (state == kStepOut && phase <= 2)) --y;  // the cabin's step
  const uint32_t sprites = dg_far(ds::figure_sprites);
  const uint32_t picture = far_plus(sprites, figure_sprite_ofs(f, frame));
  blit_transparent(picture, dg_far(ds::screen_bitmap), uint16_t(g.get(kX)), uint16_t(y), 0, 0, 16, 19, R.AX);
}
