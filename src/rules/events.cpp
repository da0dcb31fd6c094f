// The day's events: a bomber, the bailiff or a raider walks through the building, enters its
// target room by the door rules and strikes; a film taken from a station is posted as lost.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/fixes.h"
#include "rules/callees.h"
#include "rules/event_callees.h"
#include "rules/events.h"
#include "rules/money_options.h"
#include "rules/rules_data.h"
#include "rules/rules_seats.h"
#include "rules/natives.h"

using namespace rules;

namespace {

constexpr int EVENT_FIGURE = 5, WAIT_FIGURE = 4;
// A state word of WAITING or more also carries a door: waiting at door 2 is stored as 1002 and the
// door is got back by subtraction, so ordinary states have to stay below 1000. TARGET_NONE is not
// inert for kind 3, where walk_to_target reads it as room 8.
constexpr uint16_t DESTROYED_ROOM = 54, TARGET_NONE = 8, WAITING = 1000;
constexpr uint16_t LEDGER_SEIZED = 11, LEDGER_REPAIR = 16;
constexpr uint16_t ROOM_PLANNER = 31;

template <uint16_t W>
ds::field_w<W> fig(int f, ds::field_w<W> field) { return {uint16_t(ds::figures.at(f) + field.off)}; }
// Signed, because a target door of -1 stands for no door.
template <uint16_t W>
int16_t fig_get(int f, ds::field_w<W> field) { return dg_s16(fig(f, field)); }
template <uint16_t W>
void fig_set(int f, ds::field_w<W> field, int v) { dg_set_word(fig(f, field), uint16_t(v)); }
int16_t kind() { return dg_s16(ds::npc_event_kind); }
// The state word of kind k: kinds up to 3 in their table, the raid apart.
uint16_t state_of(int k) { return k <= 3 ? uint16_t(ds::event_state_word.off + 2 * k) : uint16_t(ds::raid_state); }
// The room, sign, label and owner of a floor's doors are byte arrays inside the floor record, so
// the door number is added as a plain byte offset. Nothing checks its range here.
template <uint16_t W>
ds::field_w<W> door_field(int floor, ds::field_w<W> field, int door) { return {uint16_t(ds::floors.at(floor) + field.off + door)}; }
template <uint16_t W>
ds::field_w<W> studio_field(int n, ds::field_w<W> field) { return {uint16_t(ds::studios.at(n) + field.off)}; }

// The callers tell two results apart: 1 makes the figure wait at the door, and 0 ends a wait.
uint16_t door_check(uint16_t figure, uint16_t e) { return uint16_t(game_call(rt::door_check_entry, figure, e)); }

// Puts the figure at x 72 on floor 1 with its target on the same spot and no target door, so it
// stands still until walk_to_target gives it a way to go. The event's state word is left to the
// caller.
void place_figure() {
  const int f = EVENT_FIGURE;
  fig_set(f, REC_FIELD(ds::figure_rec, x), 72);
  fig_set(f, REC_FIELD(ds::figure_rec, floor), 1);
  fig_set(f, REC_FIELD(ds::figure_rec, target_x), 72);
  fig_set(f, REC_FIELD(ds::figure_rec, target_floor), 1);
  fig_set(f, REC_FIELD(ds::figure_rec, back_x), 0);
  fig_set(f, REC_FIELD(ds::figure_rec, state), 0);
  fig_set(f, REC_FIELD(ds::figure_rec, walking), 0);
  fig_set(f, REC_FIELD(ds::figure_rec, target_door), -1);
  fig_set(f, ds::figure_kind, 2);
}

// The figure heads for the last door in the index that leads to the wanted room.
void walk_to_target() {
  // Kinds 1 and 2 have fixed rooms and ignore the target. For kind 3 a target of 1 to 3 is a
  // station and its room 1 is sought, while a larger one is itself the room: 2 means room 1 of
  // owner 2, 8 means room 8 of any owner. An owner of -1 switches the owner test off.
  const int k = kind();
  const int target = dg_s16(ds::raid_target);
  int room = 0, owner = -1;
  if (k == 1) room = 19;
  else if (k == 2) room = 18;
  else if (k == 3 && target >= 1 && target <= 3) room = 1, owner = target;
  else if (k == 3) room = target;
  else if (k == 4) room = 4, owner = target;
  for (int r = 1; r <= 13; ++r) {
    loop_charge(95);
    for (int j = 0; j < 4; ++j) {
      loop_charge(90);
      // Each index entry is two bytes, the floor record and the door within it, with four entries
      // to a row. The loops run on after a match, so a later match overwrites the figure's target.
      const uint16_t e = uint16_t(ds::door_index.at(r) + 2 * j);
      const uint8_t fb = dg_byte(e), db = dg_byte(uint16_t(e + 1));
      if (dg_byte(door_field(fb, REC_FIELD(ds::floor_rec, room), db)) != room) continue;
      if (owner >= 0 && dg_byte(door_field(fb, REC_FIELD(ds::floor_rec, owner), db)) != owner) continue;
      // The figure's door number counts filled entries only, not places in the row. With first
      // bytes 3, 0, 5 and a match on the third, n becomes 2 and the target door 1.
      int n = 0;
      for (int i = 0; i <= j; ++i) {
        loop_charge(16);
        if (dg_byte(uint16_t(ds::door_index.at(r) + 2 * i))) ++n;
      }
      // A walking value of 1 holds state 3 of npc_event_update back: the door is not checked until
      // this field reads 0 again.
      fig_set(EVENT_FIGURE, REC_FIELD(ds::figure_rec, walking), 1);
      fig_set(EVENT_FIGURE, REC_FIELD(ds::figure_rec, target_floor), r);
      fig_set(EVENT_FIGURE, REC_FIELD(ds::figure_rec, target_door), n - 1);
      fig_set(EVENT_FIGURE, REC_FIELD(ds::figure_rec, target_x), 153);
      fig_set(EVENT_FIGURE, REC_FIELD(ds::figure_rec, elevator), 0);
    }
  }
}

// Overwrites the door's room and owner in place, so whoever still needs them must read them first.
// npc_event_strike does so, as it bills and informs the owner after the room is gone.
void destroy_room(int floor, int door, int studio) {
  dg_set_byte(door_field(floor, REC_FIELD(ds::floor_rec, room), door), DESTROYED_ROOM);
  dg_set_byte(door_field(floor, REC_FIELD(ds::floor_rec, sign), door), 137);
  dg_set_byte(door_field(floor, REC_FIELD(ds::floor_rec, label), door), 138);
  dg_set_byte(door_field(floor, REC_FIELD(ds::floor_rec, owner), door), 0);
  dg_set_byte(studio_field(studio, REC_FIELD(ds::studio_rec, renter)), 255);
}

int8_t genre_count(int p, int g) { return dg_s8(uint16_t(ds::library_lists.at(p) + REC_FIELD(ds::library_rec, count) + g)); }

// A film of station p's library, a genre's chance growing with its count; 0 when no genre holds
// one (the unfixed count can be positive with all ten genres empty).
uint16_t draw_film(int p, uint16_t salt) {
  // This test is what lets the drawing loop end: with no genre at 1 or more, no draw would ever be
  // accepted.
  bool any = false;
  for (int g = 1; g <= 10; ++g) any = any || genre_count(p, g) >= 1;
  if (!any) return 0;
  for (;;) {
    loop_charge(29);
    const uint16_t g = callee::random_n(10, salt);
    const int count = genre_count(p, g);
    const uint16_t k = callee::random_n(4, salt);
    // Draws are repeated until k is within the genre's count, so a count of 1 accepts one k in
    // four, 3 accepts three, and 4 or more accepts each k. Only the first four films of a genre
    // can therefore be hit. Genre rows are 8 bytes apart: genre 2, k 3 reads the word at offset 16
    // + 4 = 20.
    if (int(k) <= count) return dg_word(uint16_t(ds::library_lists.at(p) + 8 * g + 2 * (k - 1)));
  }
}

// Does nothing, not even a message, when the count is 0 or no film can be drawn.
void strike_films(int owner, uint16_t salt, uint16_t msg) {
  if (int16_t(intruder_film_count(uint16_t(owner))) == 0) return;
  if (const uint16_t film = draw_film(owner, salt)) movie_destroy(film, msg, uint16_t(owner));
}

}  // namespace

uint16_t intruder_film_count(uint16_t p) {
  // With the fix on, the same genres are counted as draw_film draws from. With it off, a library
  // holding films of genre 1 alone counts as 0, and one with entries only in genre 11 counts as
  // filled although draw_film finds nothing there.
  const int from = fix_on(FIX_INTRUDER) ? 1 : 2, to = fix_on(FIX_INTRUDER) ? 10 : 12;
  int16_t n = 0;
  for (int g = from; g <= to; ++g) {
    loop_charge(14);
    n = as_s16(n + genre_count(p, g));
  }
  return uint16_t(n);
}

// Chooses the day's one event and arms it. A target from bailiff_target goes before the random
// draw, and the draw happens from day 3 on only. State 2 arms a kind for npc_event_update, while 1
// is a resting state that the update does not act on.
void npc_event_daily() {
  native_prologue_a("npc_event_daily", 130);
  dg_set_word(ds::raid_target, TARGET_NONE);
  int b = 0;
  if (const int t = rules_seats.bailiff_target()) {
    dg_set_word(ds::raid_target, uint16_t(t));
    b = 3;
  } else if (today() >= 3) {
    // A draw of 7, 8 or 9 gives kind 1, 2 or 3 and lower draws give no event. Kinds 1 and 2 also
    // need a state other than 0, since 0 marks a kind that is over for good. A drawn kind 3 keeps
    // the target 8 set above.
    const int d = int16_t(callee::random_n(9, 1)) - 6;
    if (d == 3 || ((d == 1 || d == 2) && dg_word(state_of(d)) != 0)) b = d;
  }
  if (b == 0) {
    place_figure();
    dg_set_word(ds::raid_state, 1);
    dg_set_word(ds::npc_event_kind, 4);
  } else {
    // A chosen kind whose state is 0 is not armed: no figure is placed and the kind word keeps its
    // value.
    if (dg_word(state_of(b)) != 0) {
      dg_set_word(state_of(b), 2);
      if (b <= 2) callee::news_add_event(166, 16, uint16_t(b));
      place_figure();
      dg_set_word(ds::npc_event_kind, uint16_t(b));
    }
    dg_set_word(ds::raid_state, 0);
  }
  dg_set_word(ds::event_door, 0);
  dg_set_word(ds::event_floor, 0);
}

// Moves the event on by at most one state per call: 2 waits to set off, 3 walks and tries the
// door, 4 to 32 count the stay inside, 33 strikes or lights the bomb, 34 walks away, and 1000 or
// more waits at a door. The bomb timer then runs separately, as the figure leaves while it is
// still counting.
void npc_event_update() {
  native_prologue_a("npc_event_update", 259);
  const int k = kind();
  const uint16_t s_at = state_of(k);
  const uint16_t S = dg_word(s_at);
  // Leaves before the timer below as well, so a bomb counts down only while its kind's state is
  // not 0.
  if (S == 0) return;
  const int f = EVENT_FIGURE;
  if (S == 2) {
    const int16_t h = int16_t(clock_hour());
    if (h >= 1 && rules_seats.nobody_watches()) {
      // Kind 4 sets off at the first chance from hour 1 on. The others take a random chance per
      // call until hour 5 and go without one after it.
      bool start = h > 5 || k == 4;
      if (!start) {
        const uint32_t speed = dg_word(ds::game_speed);
        // The chance per call rises with the game speed: a speed of 100 gives 162000 / 100, one
        // call in 1620. The quotient has to fit 16 bits, which it does from speed 3 up.
        start = callee::random_n(uint16_t(native_div<uint32_t>(162000, speed)), 1) == 1;
      }
      if (start) {
        dg_set_word(s_at, 3);
        walk_to_target();
      }
    }
  } else if (S == 3) {
    if (fig_get(f, REC_FIELD(ds::figure_rec, walking)) == 0) {
      if (door_check(EVENT_FIGURE, 1) == 1) {
        // The door goes into the state word because the figure's own target door is cleared while
        // it waits.
        dg_set_word(s_at, uint16_t(WAITING + fig_get(f, REC_FIELD(ds::figure_rec, target_door))));
        fig_set(f, REC_FIELD(ds::figure_rec, walking), 2);
        fig_set(f, REC_FIELD(ds::figure_rec, target_door), -1);
      } else {
        dg_set_word(s_at, 4);
      }
    }
  } else if (S >= 4 && S <= 32) {
    // One step per call, so 29 calls lie between entering at 4 and acting at 33.
    dg_set_word(s_at, uint16_t(S + 1));
  } else if (S == 33) {
    // Door and floor are saved before the figure's target is cleared below. The strike reads these
    // two words, and for a bomb it comes long after the figure has turned away.
    dg_set_word(ds::event_door, uint16_t(fig_get(f, REC_FIELD(ds::figure_rec, target_door))));
    dg_set_word(ds::event_floor, uint16_t(fig_get(f, REC_FIELD(ds::figure_rec, floor))));
    dg_set_word(ds::bld_bomb_timer, 0);
    if (k == 1 || k == 2) {
      // Bombs only start the timer here; kinds 3 and 4 strike at once.
      dg_set_word(ds::bld_bomb_timer, 1);
      dg_set_word(ds::event_stage, 1);
    } else if (k == 3 || k == 4) {
      npc_event_strike();
    }
    fig_set(f, REC_FIELD(ds::figure_rec, target_door), -1);
    fig_set(f, REC_FIELD(ds::figure_rec, back_x), 72);
    fig_set(f, REC_FIELD(ds::figure_rec, target_floor), 1);
    fig_set(f, REC_FIELD(ds::figure_rec, target_x), 153);
    dg_set_word(s_at, 34);
  } else if (S == 34) {
    // The way out is over only when position and floor match the target and neither the elevator
    // nor the figure's state is still busy.
    if (fig_get(f, REC_FIELD(ds::figure_rec, x)) == fig_get(f, REC_FIELD(ds::figure_rec, target_x)) &&
        fig_get(f, REC_FIELD(ds::figure_rec, floor)) == fig_get(f, REC_FIELD(ds::figure_rec, target_floor)) &&
        fig_get(f, REC_FIELD(ds::figure_rec, elevator)) == 0 && fig_get(f, REC_FIELD(ds::figure_rec, state)) == 0) {
      fig_set(f, REC_FIELD(ds::figure_rec, walking), 0);
      dg_set_word(k <= 2 ? s_at : state_of(3), 1);
      // A bomb that destroyed its kind's room ends that kind for good.
      if (const uint16_t t = dg_word(ds::destroyed_target)) dg_set_word(uint16_t(ds::destroyed_kind_base.off + 2 * t), 0);
    }
  } else if (S >= WAITING) {
    // The remembered door is put back for the check. If the check gives 0 it stays and state 3
    // takes over again; otherwise it is cleared until the next call.
    fig_set(f, REC_FIELD(ds::figure_rec, target_door), S - WAITING);
    if (door_check(WAIT_FIGURE, 1) == 0) dg_set_word(s_at, 3);
    else fig_set(f, REC_FIELD(ds::figure_rec, target_door), -1);
  }
  const uint16_t timer = dg_word(ds::bld_bomb_timer);
  if (timer == 0) return;
  dg_set_word(ds::bld_bomb_timer, uint16_t(timer + 1));
  // The timer started at 1 is already raised to 2 in the same call, so the bomb goes off 98 calls
  // later. It then jumps to 1000 and counts 50 more calls to 1050, where it is switched off and
  // the stage becomes 3.
  if (timer + 1 == 100) {
    npc_event_strike();
    dg_set_word(ds::bld_bomb_timer, 1000);
    dg_set_word(ds::event_stage, 2);
  } else if (timer + 1 == 1050) {
    dg_set_word(ds::bld_bomb_timer, 0);
    dg_set_word(ds::event_stage, 3);
  }
}

// Acts on the room behind the saved floor and door. What happens depends on the room's number and
// the kind of event; for bombs on an owned room a repair bill follows at the end.
void npc_event_strike() {
  native_prologue_a("npc_event_strike", 369);
  const int F = dg_s16(ds::event_floor), D = dg_s16(ds::event_door), k = kind();
  const uint8_t c = dg_byte(door_field(F, REC_FIELD(ds::floor_rec, room), D));
  const uint8_t n = dg_byte(door_field(F, REC_FIELD(ds::floor_rec, studio), D));
  const uint8_t o = dg_byte(door_field(F, REC_FIELD(ds::floor_rec, owner), D));
  dg_set_word(ds::destroyed_target, 0);
  if (c >= 16 && c <= 24) {
    if (k == 1 || k == 2) {
      const bool aimed = (k == 1 && c == 19) || (k == 2 && c == 18);
      callee::news_add_event(aimed ? 167 : 168, 16, uint16_t(k));
    }
    // 72 and 73 are word indexes from destroyed_kind_base, not rooms: when the figure has left,
    // npc_event_update clears the word 144 or 146 bytes past that base. 0 leaves the kinds as they
    // are.
    dg_set_word(ds::destroyed_target, c == 19 ? 72 : c == 18 ? 73 : 0);
    destroy_room(F, D, n);
  } else {
    if (k == 1 || k == 2) callee::news_add_event(168, 16, uint16_t(k));
    if (c == 5) {
      studio_cancel_production(n);
      msg_post(k == 1 || k == 2 ? 307 : 310, o, uint32_t(F), 0, 0, 0, 0);
      destroy_room(F, D, n);
      dg_set_word(studio_field(n, REC_FIELD(ds::studio_rec, screenplay)), 0);
      dg_set_byte(studio_field(n, REC_FIELD(ds::studio_rec, episode)), 0);
    } else if (c == 2 && k == 3) {
      dg_set_word(ds::news_inbox_count.at(o), 0);
      const uint16_t slots = uint16_t(ds::news_slots.at(o) + 30);
      for (int b = 0; b < 90; ++b) dg_set_byte(uint16_t(slots + b), 0);
      // Has to follow the clearing loop, which would wipe this first word of the slots.
      dg_set_word(slots, 169);
      dg_set_byte(ds::news_value.at(o), 0);
    } else if (c == 8 && k == 3) {
      dg_set_word(ds::event_stage, 4);
    } else if (c == 1) {
      {
        // Inside the scope local_station is asked for the owner's seat. The braces end it before
        // strike_films, as movie_destroy picks its own seat.
        seat_scope seat(o);
        if (o == local_station()) dg_set_word(ds::office_paper_pile, 0);
      }
      if (k == 3) strike_films(o, c, 312);
    } else if (c == 4) {
      // Kind 4 takes the programme scheduled for the present hour; the others take a random film
      // of the library.
      if (k == 4) movie_destroy(callee::sched_program_at(o, clock_hour()), 347, o);
      else strike_films(o, c, k <= 2 ? 308 : 312);
    }
  }
  // Only bombs cost money, and only where the door had an owner. That value was read before
  // destroy_room set it to 0.
  if (k > 2 || o == 0) return;
  const uint32_t r = terror_damage();
  if (r == 0) return;
  // Subtracted unsigned, so that a result out of range wraps instead of being a signed overflow.
  set_cash(o, int32_t(uint32_t(cash(o)) - r));
  {
    seat_scope seat(o);
    if (o == local_station()) {
      callee::ledger_add(LEDGER_REPAIR, int32_t(r));
      callee::ui_draw_money();
    }
  }
  msg_post(309, o, 0, 0, 0, 0, 0);
}

// Withdraws a film, clears it from the rest of the day's schedule and tells station p with message
// m. For kind 3 the station is also credited half the film's price.
void movie_destroy(uint16_t film, uint16_t m, uint16_t p) {
  if (p != local_station() && rules_seats.is_human(p)) {
    seat_scope seat(p);
    if (seat.entered) {
      // Runs the whole routine again in the human player's seat, so that the tests against
      // local_station below hold for p. This relies on local_station being p inside the scope; if
      // the seat cannot be entered, the work is done in the present one.
      movie_destroy(film, m, p);
      return;
    }
  }
  native_prologue_a("movie_destroy", 104);
  callee::program_withdraw(film);
  const int now = int16_t(clock_hour());
  for (int h = now; h <= 14; ++h) {
    loop_charge(73);
    const uint16_t at = uint16_t(ds::day_schedule.at(p) + 2 * h);
    if (dg_word(at) != film) continue;
    callee::sched_clear_slot(p, uint16_t(h));
    // Later hours only lose their slot. The present hour also has audience, viewers and share on
    // record, which are set to 0 because the programme is no longer on.
    if (h != now) continue;
    const uint16_t rec = ds::hour_audience.at(p);
    dg_set_word(rec, 0);
    dg_set_dword(uint16_t(rec + 2), 0);
    dg_set_dword(uint16_t(ds::programme_viewers_day.at(p) + 4 * h), 0);
    dg_set_word(uint16_t(ds::programme_share_day.at(p) + 2 * h), 0);
    if (p == dg_word(ds::tv_channel)) {
      dg_set_word(ds::tv_titles_stale, 1);
      dg_set_word(ds::status_window_dirty, 1);
      game_call(rt::tv_update_picture);  // tv_update_picture
    }
    if (p == local_station()) dg_set_word(ds::tv_switch_mode, 1);
  }
  const int k = kind();
  if (k >= 4) {
    msg_post(m, p, film, 0, 0, 0, 0);
  } else {
    msg_post(m, p, 0, 0, 0, 0, 0);
    if (k == 3) {
      // The half is rounded down: a price of 100001 credits 50000.
      const int32_t half = int32_t(movie_price(film)) >> 1;
      set_cash(p, int32_t(uint32_t(cash(p)) + uint32_t(half)));
      if (p == local_station()) callee::ledger_add(LEDGER_SEIZED, half);
    }
  }
  // The planner is refreshed only if it is open and belongs to p, as its list may still show the
  // film.
  if (dg_word(ds::current_room) == ROOM_PLANNER && dg_word(ds::room_owner) == p) callee::planner_refresh();
}
