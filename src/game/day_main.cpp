// The day cycle's routines of the main module: the frame's clock step with the night, the walk
// home, the day change and the door index.
#include "core/events.h"
#include "game/seats.h"
#include "game/day.h"
#include "game/loop.h"
#include "game/strings.h"
#include "game/natives.h"

using namespace day;

namespace {

constexpr int16_t PAUSE_ROOM = -5;
// Eight hours of 3600 seconds; the value still fits the signed 16-bit reading that game_time_tick
// compares with it.
constexpr int16_t NIGHT_SECONDS = 28800;
constexpr uint16_t STATUS_ROW = 180;
constexpr uint16_t NIGHT_TEXT = 245;
constexpr uint16_t FIRST_HOUR = 17;

// Adds a field's offset to the base of figure f's record and keeps the width W for the accessors.
// f counts from 0, while player_record is indexed from 1.
template <uint16_t W>
ds::field_w<W> fig(int f, ds::field_w<W> field) { return {uint16_t(ds::figures.at(uint16_t(f)) + field.off)}; }

bool seat0_out() { return seats_humans && seat_out[0]; }

// Any nonzero room counts, negative ones included, so room_escape is repeated until current_room
// reads 0. charge is the caller's own cost per pass.
void back_to_building(uint32_t charge) {
  while (dg_s16(ds::current_room) != 0) {
    loop_charge(charge);
    nb::room_escape();
  }
}

// Runs inside game_time_tick once the day's seconds are used up. day_end_active stays set from
// before the walk home until the clock has restarted, and the seat requests go out in the order 1,
// 2, 3, with request 2 coming from day_end_go_home.
void night() {
  seat_request(1);
  dg_set_word(ds::building_message, 0);
  nb::tv_show_picture(220);
  dg_set_word(ds::day_end_active, 1);
  nb::ui_status_text(dg_far(ds::game_texts.at(NIGHT_TEXT)), STATUS_ROW);
  nb::ui_draw_viewers();
  nb::cursor_hide();
  back_to_building(8);
  // The walk must finish before new_day, which overwrites the figures' positions and targets for
  // the next morning.
  day_end_go_home();
  dg_set_word(ds::game_hour, FIRST_HOUR);
  new_day();
  nb::studio_check_finished();
  // The hook is optional and may be null.
  if (game_loop_hooks.mpsave_night) game_loop_hooks.mpsave_night();
  seat_request(3);
  nb::bld_update_frame();
  nb::screen_transition(2, 2, 4, 0);
  clock_show_start();
  nb::ui_draw_viewers();
  nb::ui_draw_money();
  if (!seat0_out()) nb::day_start_to_boss();
  // Without the restart the next tick would still read a time past NIGHT_SECONDS and run the night
  // again.
  game_clock_stop(R.AX);
  game_clock_reset();
  // Only the call's charge counts here.
  uint8_t secs[2];
  game_clock_get(secs);
  dg_set_word(ds::day_end_active, 0);
  if (!(dg_word(ds::cursor_show_count) == 0 && dg_word(ds::cursor_mode) == 1)) {
    dg_set_word(ds::cursor_show_count, 0);
    dg_set_word(ds::cursor_mode, 1);
  }
  nb::cursor_show(0);
}

void status_time() {
  const uint16_t words[2] = {dg_word(ds::game_hour), dg_word(ds::game_minute)};
  // The words go in as hour, then minute. The formatted text is allocated memory owned by this
  // routine, so it is freed once it has been drawn.
  const uint32_t text = str_format_words(far_make(DGROUP_SEG, ds::status_time_template), words, 2);
  nb::ui_status_text(text, STATUS_ROW);
  mem_free(off_of(text), seg_of(text));
}

}  // namespace

// Returns ax unchanged when the tick is held back, otherwise the current minute. Any nonzero force
// passes the gate, but only the value 1 also forces the time to be redrawn. seat_clock_world is 1
// during the call and is restored on both ways out.
uint16_t game_time_tick(uint16_t force, uint16_t ax) {
  const int saved_world = seat_clock_world;
  seat_clock_world = 1;
  native_prologue_a("game_time_tick", 253);
  // In PAUSE_ROOM only force counts; elsewhere an unpaused clock is enough.
  const bool go = dg_s16(ds::current_room) == PAUSE_ROOM ? force != 0 : force != 0 || dg_word(ds::clock_paused) == 0;
  if (!go) {
    seat_clock_world = saved_world;
    return ax;
  }
  uint8_t secs[2];
  game_clock_update(secs);
  // The low byte comes first: 0x80 and 0x70 make 0x7080, which is 28800 and starts the night.
  if (int16_t(secs[0] | secs[1] << 8) >= NIGHT_SECONDS) {
    night();
    force = 1;
  }
  if (time_hour_tick()) {
    // The clock stands still during the picture work below, so each pause here needs the matching
    // resume at the end of the block.
    game_clock_pause(R.AX);
    const int16_t minute = dg_s16(ds::game_minute);
    if (minute >= 55 && nb::clock_hour() >= 1 && dg_word(ds::tvfam_switch) == 0) nb::tv_family_stop();
    dg_set_word(ds::status_window_dirty, 1);
    dg_set_word(ds::tv_titles_stale, 1);
    if (dg_word(ds::tv_switch) == 0) nb::tvinfo_fetch_titles();
    nb::tv_update_picture();
    // The minute is read again after the picture update. Minutes 5 to 54 update the family, 55 and
    // later stop it once clock_hour is at least 1, and 0 to 4 do neither.
    const int16_t m = dg_s16(ds::game_minute);
    if (m >= 5 && m <= 54 && dg_word(ds::tvfam_switch) == 0) nb::tv_family_update(0);
    nb::ui_draw_money();
    game_clock_resume(R.AX);
  }
  // status_minute_shown remembers the last minute handled, so an unforced tick redraws the text
  // only when the minute has changed.
  if (force == 1 || dg_word(ds::game_minute) != dg_word(ds::status_minute_shown)) status_time();
  dg_set_word(ds::status_minute_shown, dg_word(ds::game_minute));
  room_minute_update();
  seat_clock_world = saved_world;
  return dg_word(ds::game_minute);
}

void day_end_go_home() {
  native_prologue_a("day_end_go_home", 26);
  if (!seat0_out()) player_walk_out();
  // The other humans are awaited before the screen is blanked and request 2 goes out.
  mp_wait_humans_home();
  seat_request(2);
  const uint32_t scr = dg_far(ds::screen_bitmap);
  rtl_bitmap_fill_w(off_of(scr), seg_of(scr), 0, 0, 40, 120, 0);
  nb::screen_transition(1, 2, 4, 0);
  nb::room_draw_border();
  dg_set_word(ds::game_hour, FIRST_HOUR);
}

// Steers the own figure by writing its targets and then runs whole game frames until its state
// returns to 0. It first goes to floor 1, then to x 72, the spot where new_day places the figures.
// The loops end only because game_frame moves the figure.
void player_walk_out() {
  native_prologue_a("player_walk_out", 38);
  const int f = dg_s16(ds::own_figure);
  back_to_building(9);
  dg_set_word(fig(f, REC_FIELD(ds::figure_rec, target_floor)), 1);
  dg_set_word(fig(f, REC_FIELD(ds::figure_rec, target_door)), 0xFFFF);
  // A figure that rides or waits for the elevator keeps its course.
  if (dg_s16(fig(f, REC_FIELD(ds::figure_rec, state))) != 3 && dg_word(fig(f, REC_FIELD(ds::figure_rec, elevator))) == 0) {
    dg_set_word(fig(f, REC_FIELD(ds::figure_rec, target_x)), 153);
    dg_set_word(fig(f, REC_FIELD(ds::figure_rec, state)), 1);
  }
  // Both conditions are needed: a figure standing still on another floor has not arrived yet.
  while (!(dg_s16(fig(f, REC_FIELD(ds::figure_rec, floor))) == 1 && dg_word(fig(f, REC_FIELD(ds::figure_rec, state))) == 0)) {
    loop_charge(7);
    nb::game_frame();
  }
  dg_set_word(fig(f, REC_FIELD(ds::figure_rec, target_x)), 72);
  dg_set_word(fig(f, REC_FIELD(ds::figure_rec, state)), 1);
  while (dg_word(fig(f, REC_FIELD(ds::figure_rec, state))) != 0) {
    loop_charge(4);
    nb::game_frame();
  }
}

namespace nb {
// These wrappers give the two routines a plain function form, so new_day can call them directly
// and also hand them to mp_for_other_humans.
void pay_credit_interest() { game_call(rt::pay_credit_interest); }
void money_ledger_new_day() { game_call(rt::money_ledger_new_day); }
}  // namespace nb

// Closes the old day, raises game_day, then prepares the new one. Steps above the increment see
// the old day number and steps below it the new one, so moving a call across it changes what that
// call reads.
void new_day() {
  native_prologue_a("new_day", 59);
  game_call(rt::vizar_culture_check);  // vizar_culture_check
  game_call(rt::auction_daily);  // auction_daily
  dg_set_word(ds::rudar_day_counter, uint16_t(dg_word(ds::rudar_day_counter) + 1));
  dg_set_word(ds::rudar_boss_note, 0);
  game_call(rt::rudar_daily_update);  // rudar_daily_update
  // A game starting at day 0 has no finished day to settle. That first call skips this block, and
  // game_day becomes 1.
  if (dg_s16(ds::game_day) >= 1) {
    game_call(rt::news_agency_image_check);  // news_agency_image_check
    game_call(rt::ad_check_deadlines);  // ad_check_deadlines
    game_call(rt::market_day_cleanup);  // market_day_cleanup
    game_call(rt::live_check_missed);  // live_check_missed
    nb::pay_credit_interest();
    mp_for_other_humans(nb::pay_credit_interest);
    game_call(rt::rating_stats_new_day);  // rating_stats_new_day
    game_call(rt::daily_boss_update);  // daily_boss_update
    game_call(rt::sched_new_day);  // sched_new_day
  }
  nb::money_ledger_new_day();
  mp_for_other_humans(nb::money_ledger_new_day);
  dg_set_word(ds::game_day, uint16_t(dg_word(ds::game_day) + 1));
  game_call(rt::dealer_refill);  // dealer_refill
  game_call(rt::adagency_refill);  // adagency_refill
  game_call(rt::scriptagency_refill);  // scriptagency_refill
  game_call(rt::actors_daily_offer);  // actors_daily_offer
  game_call(rt::npc_event_daily);  // npc_event_daily
  game_call(rt::news_age, 0, 0);  // news_age
  game_call(rt::news_tick, 5, 3);  // news_tick
  game_call(rt::programs_recover_topicality);  // programs_recover_topicality
  // The number is already raised here: the call that makes it 1 charges nothing, the one that
  // makes it 2 is the first to charge.
  if (dg_s16(ds::game_day) >= 2) game_call(rt::pay_daily_costs);  // pay_daily_costs
  build_door_index();
  game_call(rt::ai_new_day);  // ai_new_day
  game_call(rt::trend_pick_new);  // trend_pick_new
  dg_set_word(ds::boss_talk_state, 1);
  dg_set_word(ds::office_paper_pile, uint16_t(dg_word(ds::office_paper_pile) + 1));
  mp_for_other_humans(mp_office_new_day);
  for (int i = 0; i < 3; ++i) {
    loop_charge(44);
    // Figure i belongs to player i + 1. A player out of play keeps the old figure fields, though
    // the pass is still charged.
    if (dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(uint16_t(i + 1)))) != 0) continue;
    dg_set_word(fig(i, REC_FIELD(ds::figure_rec, x)), 72);
    dg_set_word(fig(i, REC_FIELD(ds::figure_rec, floor)), 1);
    dg_set_word(fig(i, REC_FIELD(ds::figure_rec, walking)), 1);
    // Figures 0, 1 and 2 are sent to floors 5, 8 and 11.
    dg_set_word(fig(i, REC_FIELD(ds::figure_rec, target_floor)), uint16_t(3 * i + 5));
    dg_set_word(fig(i, REC_FIELD(ds::figure_rec, target_door)), 2);
    dg_set_word(fig(i, REC_FIELD(ds::figure_rec, target_x)), 153);
    dg_set_word(fig(i, REC_FIELD(ds::figure_rec, state)), 1);
    dg_set_word(fig(i, REC_FIELD(ds::figure_rec, elevator)), 0);
    dg_set_word(fig(i, REC_FIELD(ds::figure_rec, day_mark)), 1);
  }
  figures_load_sprites();
  // The elevator starts on floor 1 with no stops and an empty queue, matching the figures above,
  // whose elevator field was just cleared.
  dg_set_word(ds::elevator_subfloor, 0);
  dg_set_word(ds::elevator_stops, 0);
  dg_set_word(ds::elevator_floor, 1);
  dg_set_word(ds::elevator_queue_count, 0);
}

// Builds a lookup from floor and door position to a byte pair: the floor number, then the door's
// index in the floor record. For example, door 1 of floor 5 at x code 180 gets slot 2, so 5 and 1
// are written 4 bytes into floor 5's row.
void build_door_index() {
  native_prologue_a("build_door_index", 24);
  // Clearing starts at floor 1's row. Floor numbers start at 1, so a pair whose first byte stays 0
  // has no door.
  mem_zero(far_make(DGROUP_SEG, ds::door_index.at(1)), uint16_t(ds::door_index.end() - ds::door_index.at(1)));
  // The slot carries over from door to door and floor to floor: a door at an unknown x code lands
  // in the last known door's slot.
  uint16_t slot = 0;
  for (uint16_t n = 1; n <= 13; ++n) {
    loop_charge(86);
    for (uint16_t k = 0; k <= 3; ++k) {
      loop_charge(81);
      const uint16_t fl = ds::floors.at(n);
      const uint8_t kind = dg_byte(uint16_t(fl + REC_FIELD(ds::floor_rec, door_kind) + k));
      // The first kind outside 1 to 3 ends the floor; later doors on it are not read.
      if (kind < 1 || kind > 3) break;
      switch (dg_byte(uint16_t(fl + REC_FIELD(ds::floor_rec, door_x) + k))) {
        case 180: slot = 2; break;
        case 216: slot = 3; break;
        case 80: slot = 0; break;
        case 116: slot = 1; break;
        default: break;
      }
      const uint16_t at = uint16_t(ds::door_index.at(n) + 2 * slot);
      dg_set_byte(at, uint8_t(n));
      dg_set_byte(uint16_t(at + 1), uint8_t(k));
    }
  }
}

// ---- the planner's and archive's edits ----

void archive_locate_selected() {
  native_prologue_a("archive_locate_selected", 21);
  const int16_t x = dg_s16(ds::planner_selection);
  const uint16_t owner = dg_word(ds::room_owner);
  // Ids 1 to 1000 are looked up in lists 1 to 10 and 1001 to 1999 in the series list; anything
  // else clears the result. An id found nowhere leaves the earlier result standing.
  if (x < 1 || x > 1999) {
    dg_set_word(ds::located_place, 0);
    dg_set_word(ds::located_list, 0);
  } else if (x <= 1000) {
    // Every match is written: the last one wins.
    for (uint16_t list = 1; list <= 10; ++list) {
      loop_charge(28);
      for (uint16_t a = 0; a <= 3; ++a) {
        loop_charge(23);
        if (dg_s16(library_at(owner, list, a)) == x) {
          dg_set_word(ds::located_list, list);
          dg_set_word(ds::located_place, a);
        }
      }
    }
  } else {
    for (uint16_t a = 0; a <= 3; ++a) {
      loop_charge(20);
      // The series list holds numbers without the 1000, so entry 12 matches selection 1012. An
      // empty entry gives 1000, which cannot match in this branch.
      if (int16_t(dg_word(library_at(owner, SERIES_LIST, a)) + 1000) == x) {
        dg_set_word(ds::located_list, SERIES_LIST);
        dg_set_word(ds::located_place, a);
      }
    }
  }
}

void sched_clear_slot_redraw(uint16_t s) {
  native_prologue_a("sched_clear_slot_redraw", 13);
  const uint16_t owner = dg_word(ds::room_owner);
  sched_clear_slot(owner, s);
  nb::ui_draw_planner_rows(owner);
  nb::present_frame();
}

// s must be the programme's first slot, because only the CONTINUES slots after it are followed. A
// programme in slots 3 to 5 has all three zeroed in row 0; the episode numbers in row 1 stay.
void sched_clear_slot(uint16_t p, uint16_t s) {
  native_prologue_a("sched_clear_slot", 23);
  dg_set_word(sched_at(p, 0, s), 0);
  for (uint16_t k = uint16_t(s + 1); dg_word(sched_at(p, 0, k)) == CONTINUES; ++k) {
    loop_charge(24);
    dg_set_word(sched_at(p, 0, k), 0);
  }
}

uint16_t sched_slot_editable() {
  native_prologue_a("sched_slot_editable", 56);
  // The planner's hour rows are 16 pixels high from y 4.
  int16_t s = int16_t((dg_s16(ds::cursor_y) - 4) / 16 + 1);
  // Offset 7 selects the slots that sched_new_day later moves down by 7, so the running clock does
  // not limit them.
  if (dg_word(ds::planner_day_offset) == 7) return 1;
  const int16_t x = dg_s16(ds::cursor_x);
  // Later hours are open and earlier ones closed; the current hour stays open until last_minute.
  const auto against_clock = [&](int16_t slot, int16_t last_minute) -> uint16_t {
    const int16_t h = nb::clock_hour();
    if (slot > h) return 1;
    if (slot < h) return 0;
    return dg_s16(ds::game_minute) < last_minute ? 1 : 0;
  };
  if (x >= 217 && x <= 279) return against_clock(s, 55);
  if (x < 56 || x > 215) return 1;
  const uint16_t owner = dg_word(ds::room_owner);
  // The programme's first slot decides for all its hours. With the cursor on slot 5 of a programme
  // begun in slot 3, hour 4 already closes it.
  while (dg_word(sched_at(owner, 0, uint16_t(s))) == CONTINUES) {
    loop_charge(13);
    --s;
  }
  return against_clock(s, 5);
}
