// The computer players' frame step: one of the two computer stations acts per frame, led by a goal
// that walks its manager to a room; on arrival (door check passed, five game minutes waited) the
// goal's action runs and chooses the next goal.
#include <cstdlib>

#include "ai/ai.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "game/seats.h"
#include "ai/natives.h"

using namespace ai;


namespace {

constexpr int ROOM_OFFICE = 1, ROOM_NEWSROOM = 2, ROOM_ARCHIVE = 4, ROOM_STUDIO = 5, ROOM_DEALER = 8, ROOM_SCRIPTS = 9,
              ROOM_ESTATE = 10, ROOM_ADS = 11, ROOM_MARKET = 12, ROOM_BOARD = 13, ROOM_VIZAR = 14, ROOM_PORTER = 64;
constexpr int ELEVATOR_X = 153;
constexpr int WAIT_SECONDS = 300;
constexpr uint16_t TEXT_CAUGHT = 298, LEDGER_CATCH = 16;
constexpr int32_t BOUNTY_CAP = 200000;
constexpr int GIFT_BUDGET_MIN = 30000;

uint16_t goal_at(int i) { return uint16_t(ds::ai_goal.at(i)); }
uint16_t step_at(int i) { return uint16_t(ds::ai_step_count.at(i)); }
uint16_t rebuild_at(int i) { return uint16_t(ds::ai_rebuild_count.at(i)); }
uint16_t arrived_at(int i) { return uint16_t(ds::ai_arrived.at(i)); }
uint16_t wait_at(int i) { return uint16_t(ds::ai_wait_start.at(i)); }
uint16_t tx_flag_at(int p) { return uint16_t(ds::ai_tx_flag.at(p)); }

int16_t fig(int j, ds::field_at<2> field) { return figure(j, field); }
constexpr size_t F_X = REC_FIELD(ds::figure_rec, x), F_FLOOR = REC_FIELD(ds::figure_rec, floor),
                 F_TX = REC_FIELD(ds::figure_rec, target_x), F_TFLOOR = REC_FIELD(ds::figure_rec, target_floor),
                 F_WALKING = REC_FIELD(ds::figure_rec, walking), F_TDOOR = REC_FIELD(ds::figure_rec, target_door),
                 F_PREV_DOOR = REC_FIELD(ds::figure_rec, word20);

uint8_t door_owner(int n, int k) { return door_byte(n, REC_FIELD(ds::floor_rec, owner), k); }

// Goal 4 on arrival: transmitters while the answer asks for them, else the ad and schedule work.
void transmitter_goal(int i, int p) {
  // An answer of 2 restarts the coverage work from step 0, and 0 does the ad and schedule work and
  // moves on. Any other answer advances the coverage work by one step. In this function only the 0
  // case leaves the goal.
  const uint8_t want = uint8_t(aic::want_transmitter());
  if (want == 2) {
    dg_set_word(rebuild_at(i), 0);
    dg_set_byte(tx_flag_at(p), 1);
    return;
  }
  if (want == 0) {
    aic::upgrade_ads();
    aic::replace_weak_programs();
    aic::fill_ad_slots();
    aic::optimize_ads();
    ai_next_goal();
    dg_set_byte(tx_flag_at(p), 0);
    return;
  }
  dg_set_byte(tx_flag_at(p), 1);
  const int16_t n = dg_s16(rebuild_at(i));
  // The counter gives 33 coverage steps, 0 to 32, with ai_improve_rebuild run before the first;
  // from then on each turn scans a site instead.
  if (n < 33) {
    if (n == 0) ai_improve_rebuild(p);
    aic::rebuild_coverage_step();
    dg_set_word(rebuild_at(i), uint16_t(dg_s16(rebuild_at(i)) + 1));
  } else {
    aic::scan_transmitter_site();
  }
}

// Takes one production step per turn, chosen by the freshly updated status. This switch itself
// moves to the next goal only at status 0.
void production_goal(int p) {
  aic::production_status(uint16_t(p));
  switch (production_status(p)) {
    case 0: ai_next_goal(); break;
    case 1: aic::rent_studio(); break;
    case 2:
    case 3: aic::buy_script(); break;
    case 4: aic::next_shopping_list(); break;
    case 5: aic::buy_cast(); break;
    case 6: aic::start_production(); break;
    default: break;
  }
}

// Runs step counter goals: counts the step, and at `end` starts over with the next goal.
void count_step(int i, int16_t end) {
  const int16_t n = int16_t(dg_s16(step_at(i)) + 1);
  dg_set_word(step_at(i), uint16_t(n));
  if (n >= end) {
    dg_set_word(step_at(i), 0);
    ai_next_goal();
  }
}

void arrival_action(int i, int p, int goal) {
  switch (goal) {
    case -1: ai_next_goal(); break;  // the day change's mark: start the day at goal 0
    case 0: aic::office_book_spots(); break;
    case 1:
      aic::take_contracts();
      ai_next_goal();
      break;
    case 2:
      // The dealer visit is spread over four turns: plan, buy, idle, then sell weak titles if the
      // library holds at least 14 blocks. Buying relies on the plan made a turn earlier.
      switch (dg_s16(step_at(i))) {
        case 0:
          aic::plan_film_purchases();
          aic::auction_rebid();
          break;
        case 1:
          aic::execute_purchases();
          aic::dealer_refill();
          break;
        case 3:
          if (int8_t(aic::library_total_blocks(uint16_t(p))) >= 14) aic::sell_weak_programs();
          break;
        default: break;
      }
      count_step(i, 4);
      break;
    case 3:
      aic::buy_news();
      ai_next_goal();
      break;
    case 4: transmitter_goal(i, p); break;
    // For these goals the walk is all there is, so arriving just moves on.
    case 5:
    case 6:
    case 12: ai_next_goal(); break;
    case 7: production_goal(p); break;
    case 8:
      aic::plan_programs();
      count_step(i, 15);
      break;
    case 9:
      aic::buy_vizar_gift();
      ai_next_goal();
      break;
    case 10:
      aic::give_vizar_gift();
      ai_next_goal();
      break;
    case 11:
      aic::swap_signs_sabotage();
      ai_next_goal();
      break;
    default: break;
  }
}

// The local human stands in p's own room: the bounty is paid and the human thrown out.
void catch_local_human(int p) {
  const int32_t bounty = dg_s32(ds::bounty);
  dg_set_word(ds::ai_door_station, uint16_t(p));
  dg_set_word(ds::door_message, TEXT_CAUGHT);
  dg_set_dword(ds::caught_amount, uint32_t(bounty));
  const int h = int(dg_word(ds::current_player));
  set_cash(h, add32(cash(h), -bounty));
  aic::ledger_add(LEDGER_CATCH, bounty);
  nb::ui_draw_money();
  // The next catch costs double up to the cap: 60000 becomes 120000, but 150000 becomes 200000.
  const int32_t doubled = mul32(bounty, 2);
  dg_set_dword(ds::bounty, uint32_t(doubled < BOUNTY_CAP ? doubled : BOUNTY_CAP));
  // While this is set, ai_ready_at_target does not count a station as standing at its target. The
  // loop ends only when room_escape has brought current_room to 0.
  dg_set_word(ds::ai_catching, 1);
  while (dg_s16(ds::current_room) != 0) {
    loop_charge(3);
    nb::room_escape();
  }
  dg_set_word(ds::ai_catching, 0);
}

// Goals 5 and 6: a visit to the rival's newsroom, office or archive at counter values 0, 3 and 6.
void visit(int p, uint16_t counter, int rival, int rival_far) {
  // The counter runs from 0 to 10 and starts over, moving on at each call even when no walk is
  // made. With fewer than 20 vizar points the target stays as it was, and 9 divides by 3 but has
  // no room.
  const int8_t m = dg_s8(counter);
  if (m % 3 == 0 && vizar_points(p) >= 20) {
    if (m == 0) ai_walk_to(uint16_t(p), ROOM_NEWSROOM, uint16_t(rival_far), 0);
    if (m == 3) ai_walk_to(uint16_t(p), ROOM_OFFICE, uint16_t(rival_far), 0);
    if (m == 6) ai_walk_to(uint16_t(p), ROOM_ARCHIVE, uint16_t(rival), 0);
  }
  dg_set_byte(counter, m >= 10 ? 0 : uint8_t(m + 1));
}

}  // namespace

// Gives the acting station one step and then hands over to the other slot, even if this slot is
// empty or its station out of play.
void ai_tick() {
  native_prologue_a("ai_tick", 283);
  const int i = acting_slot();
  const int p = slot_station(i);
  // Read before ai_ready_at_target, which may change the goal but then answers 0, so
  // arrival_action is run for the goal the manager walked to.
  const int goal = dg_s8(goal_at(i));
  if (p != 0) {
    const bool playing = !out_of_play(p);
    if (playing) ai_improve_step(p);
    if (playing && uint8_t(ai_ready_at_target()) == 1) {
      arrival_action(i, p, goal);
    } else if (playing && goal == 5 && fig(p - 1, F_FLOOR) == fig(p - 1, F_TFLOOR) &&
               fig(dg_s16(ds::own_figure), F_FLOOR) == fig(p - 1, F_FLOOR)) {
      ai_next_goal();  // no sneaking while the human is on that floor
    }
  }
  ai_switch();
}

void ai_switch() {
  native_prologue_a("ai_switch", 7);
  dg_set_byte(ds::ai_acting_slot, dg_byte(ds::ai_acting_slot) == 0 ? 1 : 0);
}

// Answers 1 when the acting station may work at its target: the manager stands there, nobody else
// blocks the door, the door check lets him in, and the wait is over. Being blocked or refused
// mostly sends him on to the next goal.
uint16_t ai_ready_at_target() {
  native_prologue_a("ai_ready_at_target", 136);
  const int i = acting_slot();
  const int p = slot_station(i);
  const int me = p - 1;
  const uint16_t now = aic::game_clock_get();
  const bool there = dg_s16(ds::ai_catching) == 0 && fig(me, F_WALKING) == 0 && fig(me, F_TFLOOR) == fig(me, F_FLOOR) &&
                     fig(me, F_TX) == fig(me, F_X);
  // A wait start of 0 means no wait is running; a running one is followed up even if the manager
  // no longer counts as there.
  if (!there && dg_word(wait_at(i)) == 0) return 0;
  bool can_act = true;
  for (int k = 0; k < 3; ++k) {
    loop_charge(104);
    if (k == me) continue;
    // Another figure is at the same door when it stands still and has the same target floor and
    // door; its position is not compared.
    if (fig(k, F_WALKING) != 0 || fig(k, F_TDOOR) != fig(me, F_TDOOR) || fig(k, F_TFLOOR) != fig(me, F_TFLOOR)) continue;
    if (k == int(dg_word(ds::current_player)) - 1) {
      // In the station's own room the local human is caught and the station may still act this
      // turn; in another room the station gives way.
      if (door_owner(fig(me, F_TFLOOR), fig(me, F_TDOOR)) == p) {
        catch_local_human(p);
      } else {
        ai_next_goal();
        can_act = false;
      }
    } else {
      // A human in another seat is caught in the station's own room, but unlike with the local
      // human the turn is lost either way.
      if (seats_humans && mp_is_human(k + 1) && door_owner(fig(k, F_TFLOOR), fig(k, F_TDOOR)) == p)
        mp_catch_human(k + 1, p);
      else
        ai_next_goal();
      can_act = false;
    }
  }
  if (!can_act) return 0;
  ai_stale_range = 1;
  if (aic::door_check_entry(uint16_t(me), 0) != 0) {
    ai_next_goal();
    return 0;
  }
  // The flag stays set until ai_next_goal clears it, so goals that take several turns wait only
  // once.
  if (dg_byte(arrived_at(i))) return 1;
  if (dg_word(wait_at(i)) == 0) dg_set_word(wait_at(i), now);
  // The 16-bit difference stays right across a wrap: start 65500 and now 264 give 300, which ends
  // the wait.
  if (std::abs(int(int16_t(uint16_t(now - dg_word(wait_at(i)))))) < WAIT_SECONDS) return 0;
  dg_set_word(wait_at(i), 0);
  dg_set_byte(arrived_at(i), 1);
  return 1;
}

// Steps to the next goal and lets each goal that has nothing to do fall through to the one after.
// From 6, no production makes 7 into 8, difficulty 1 makes that 9, and an account under 30000
// makes it 10. The order of the tests matters, since each looks at the result of the one before.
uint16_t ai_next_goal() {
  native_prologue_a("ai_next_goal", 525);
  const int i = acting_slot();
  const int p = slot_station(i);
  int g = dg_s8(goal_at(i));
  if (g > 11) {
    g = 0;
  } else {
    g = int8_t(g + 1);
    aic::production_status(uint16_t(p));
    if (g == 7 && production_status(p) <= 0) g = 8;
    if (g == 8 && dg_s16(ds::difficulty) == 1) g = 9;
    if (g == 9 && dg_s32(account_at(p, 1)) < GIFT_BUDGET_MIN) g = 10;
    if (g == 10 && dg_byte(uint16_t(ds::vizar_present_flag.at(i))) == 0) g = 11;
    if (g == 11 && !((dg_word(ds::npc_event_kind) & ~4u) != 0 && dg_word(ds::event_floor) == 0)) g = 12;
    if (g == 12 && aic::random_n(10, 1) != 1) g = 0;
  }
  dg_set_byte(goal_at(i), uint8_t(g));
  if (g < 0 || g > 12) cpu_halt("bad switch index %u in 2DD9:3C0D", unsigned(uint16_t(int16_t(g))));
  // Must be cleared before the walk, because ai_walk_to may set it again when the manager is
  // already headed for that door.
  dg_set_byte(arrived_at(i), 0);
  const uint16_t me = uint16_t(p);
  switch (g) {
    case 0:
    case 4:
    case 8: ai_walk_to(me, ROOM_OFFICE, me, 0); break;
    case 1: ai_walk_to(me, ROOM_ADS, 0, 0); break;
    case 2: ai_walk_to(me, ROOM_DEALER, 0, 0); break;
    case 3: ai_walk_to(me, ROOM_NEWSROOM, me, 0); break;
    case 5: {
      const int rival = fix_on(FIX_AI_VISIT) ? int(dg_word(ds::current_player)) : 1;
      visit(p, uint16_t(ds::ai_visit_goal5.at(i)), rival, rival);
      break;
    }
    case 6: {
      const int rival = slot_station(1 - i);
      visit(p, uint16_t(ds::ai_visit_goal6.at(i)), rival, seats_humans ? mp_third(p) : rival);
      break;
    }
    case 7:
      aic::production_status(me);
      switch (production_status(p)) {
        case 1: ai_walk_to(me, ROOM_ESTATE, 0, 0); break;
        case 2:
        case 3: ai_walk_to(me, ROOM_SCRIPTS, 0, 0); break;
        case 4: ai_walk_to(me, ROOM_OFFICE, me, 0); break;
        case 5: ai_walk_to(me, ROOM_MARKET, 0, 0); break;
        case 6: ai_walk_to(me, ROOM_STUDIO, me, uint16_t(dg_s8(production_studio_at(p)))); break;
        default: break;
      }
      break;
    case 9: ai_walk_to(me, ROOM_MARKET, 0, 0); break;
    case 10: ai_walk_to(me, ROOM_VIZAR, 0, 0); break;
    case 11: ai_walk_to(me, ROOM_BOARD, 0, 0); break;
    case 12: ai_walk_to(me, ROOM_PORTER, 0, 0); break;
    default: break;
  }
  // Both counters belong to the goal just left; the new one starts at step 0.
  dg_set_word(step_at(i), 0);
  dg_set_word(rebuild_at(i), 0);
  return uint16_t(i);
}

// Looks up the door and makes it the manager's target. If it is the target already, nothing is
// moved, and the arrival flag may be set at once, which spares the five-minute wait.
void ai_walk_to(uint16_t p, uint16_t room, uint16_t owner, uint16_t studio) {
  native_prologue_a("ai_walk_to", 84);
  uint8_t floor[2] = {}, door[2] = {};
  building_find_room(room, owner, studio, floor, door);
  const int16_t n = int16_t(floor[0] | floor[1] << 8), k = int16_t(door[0] | door[1] << 8);
  const int me = int16_t(p) - 1;
  if (fig(me, F_TFLOOR) == n && fig(me, F_TDOOR) == k) {
    const int a = acting_slot();
    if (!fix_on(FIX_AI_ARRIVED)) {
      // Only the first computer station may act at once; the second waits again.
      if (int16_t(p) == slot_station(0)) dg_set_byte(arrived_at(a), 1);
    } else if ((a == 0 || a == 1) && int16_t(p) == slot_station(a)) {
      dg_set_byte(arrived_at(a), 1);
    }
    return;
  }
  dg_set_word(figure_at(me, F_PREV_DOOR), uint16_t(fig(me, F_TDOOR)));
  dg_set_word(figure_at(me, F_TFLOOR), uint16_t(n));
  dg_set_word(figure_at(me, F_TDOOR), uint16_t(k));
  // On the same floor he heads for the door, 8 to the right of its x, so 40 gives 48. For another
  // floor he goes to the elevator first; standing there is no arrival, as ai_ready_at_target also
  // compares floors.
  const int16_t x = n == fig(me, F_FLOOR) ? int16_t(door_byte(n, REC_FIELD(ds::floor_rec, door_x), k) + 8) : ELEVATOR_X;
  dg_set_word(figure_at(me, F_TX), uint16_t(x));
}

// Searches floors 1 to 13 with four doors each. An owner or studio of 0 matches any. Without a
// match both results are 0, and since floors count from 1, floor 0 tells the caller nothing was
// found. Results are stored low byte first.
void building_find_room(uint16_t room, uint16_t owner, uint16_t studio, uint8_t* floor, uint8_t* door) {
  native_prologue_a("building_find_room", 16);
  uint16_t fn = 0, dk = 0;
  for (int n = 1; n <= 13; ++n) {
    loop_charge(52);
    for (int k = 0; k < 4; ++k) {
      loop_charge(47);
      if (door_byte(n, REC_FIELD(ds::floor_rec, room), k) != room) continue;
      if (owner != 0 && door_byte(n, REC_FIELD(ds::floor_rec, owner), k) != owner) continue;
      if (studio != 0 && door_byte(n, REC_FIELD(ds::floor_rec, studio), k) != studio) continue;
      fn = uint16_t(n), dk = uint16_t(k);  // the last match wins
    }
  }
  floor[0] = uint8_t(fn), floor[1] = uint8_t(fn >> 8);
  door[0] = uint8_t(dk), door[1] = uint8_t(dk >> 8);
}
