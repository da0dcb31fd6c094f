// The day cycle's natives share these: records behind their far pointers, places of the station
// tables, and the calls into the neighbours' routines (game loop, rules, screens, rooms, computer
// players), which go by address so that a routine is the same whether its native is in this build or not.
#pragma once

#include <cstdint>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"

namespace day {

// A routine that takes the caller's AX as its last parameter sees AX as set here.
template <class... W>
inline uint32_t call_ax(routine_addr r, uint16_t ax, W... words) {
  R.AX = ax;
  return game_call(r, words...);
}

// Content records behind their far pointers, read byte by byte with 16-bit offset wrap.
inline uint32_t film_at(uint16_t id) { return far_plus(dg_far(ds::films_ptr), uint16_t(23 * id)); }
inline uint32_t series_at(uint16_t id) { return far_plus(dg_far(ds::series_ptr), uint16_t(57 * id)); }
inline uint32_t screenplay_at(uint16_t i) { return far_plus(dg_far(ds::screenplays_ptr), uint16_t(435 * i)); }

// A station's day schedule: row 0 programmes, 1 episodes, 2 ads; slot s of a row at + 2s.
inline uint16_t sched_at(uint16_t p, int row, uint16_t s) { return uint16_t(ds::day_schedule.at(p) + 30 * row + 2 * s); }
// Place a of library list b of station p.
inline uint16_t library_at(uint16_t p, uint16_t b, uint16_t a) { return uint16_t(ds::library_lists.at(p) + 8 * b + 2 * a); }
inline uint16_t library_count_at(uint16_t p, uint16_t b) {
  return uint16_t(ds::library_lists.at(p) + REC_FIELD(ds::library_rec, count) + b);
}

// Auction lot i: the first ten (and numbers past the table) in the data segment, the rest in the
// extension region.
inline uint32_t lot_at(uint16_t i) {
  if (i >= 11 && i <= g_nlots) return far_make(0xEE30, uint16_t(9 * i - 99));
  return far_make(DGROUP_SEG, ds::auction_lot.at(i));
}
inline uint16_t cash_at(uint16_t p) { return REC_FIELD(ds::player_rec, cash).of(ds::player_record.at(p)); }
inline uint16_t budget_account_at(uint16_t p, int k) { return uint16_t(ds::budget_plan.at(p) + 4 * k); }
inline uint8_t* dg_host(uint16_t off) { return host_addr(DGROUP_SEG, off); }

constexpr uint16_t CONTINUES = 9999;  // the schedule's mark for an hour that continues the one before
constexpr uint16_t SERIES_LIST = 11;

}  // namespace day

// The neighbours' routines the day cycle calls, by address.
namespace nb {
// Game loop and TV.
inline void room_escape() { game_call(rt::room_escape); }
inline void game_frame() { game_call(rt::game_frame); }
inline void day_start_to_boss() { game_call(rt::day_start_to_boss); }
inline void screen_transition(uint16_t a, uint16_t b, uint16_t c, uint16_t ax) { day::call_ax(rt::screen_transition, ax, a, b, c); }
inline void tv_show_picture(uint16_t n) { game_call(rt::tv_show_picture, n); }
inline void tv_family_stop() { game_call(rt::tv_family_stop); }
inline void tv_update_picture() { game_call(rt::tv_update_picture); }
inline void tv_family_update(uint16_t mode) { game_call(rt::tv_family_update, mode); }
// Rules.
inline int16_t clock_hour() { return int16_t(game_call(rt::clock_hour)); }
inline void studio_check_finished() { game_call(rt::studio_check_finished); }
inline void sched_mark_scheduled() { game_call(rt::sched_mark_scheduled); }
// Screens.
inline void ui_status_text(uint32_t text, uint16_t row) { game_call(rt::ui_status_text, off_of(text), seg_of(text), row); }
inline void ui_draw_viewers() { game_call(rt::ui_draw_viewers); }
inline void ui_draw_money() { game_call(rt::ui_draw_money); }
inline void cursor_hide() { game_call(rt::cursor_hide); }
inline void cursor_show(uint16_t shape) { day::call_ax(rt::cursor_show, shape); }
inline void bld_update_frame() { game_call(rt::bld_update_frame); }
inline void room_draw_border() { game_call(rt::room_draw_border); }
inline void tvinfo_fetch_titles() { game_call(rt::tvinfo_fetch_titles); }
inline void cursor_shape_push(uint16_t s) { game_call(rt::cursor_shape_push, s); }
inline void ui_warning(uint16_t n) { game_call(rt::ui_warning, n); }
inline void ui_draw_planner_rows(uint16_t owner) { game_call(rt::ui_draw_planner_rows, owner); }
inline void present_frame() { game_call(rt::present_frame); }
inline void ai_avg_studio_budget(uint16_t p) { game_call(rt::ai_avg_studio_budget, p); }
inline uint16_t script_episode_count(uint16_t sp) { return uint16_t(game_call(rt::script_episode_count, sp)); }
inline uint16_t script_role_match_pct(uint16_t sp, uint16_t e, uint16_t i, uint16_t actor) {
  return uint16_t(game_call(rt::script_role_match_pct, sp, e, i, actor));
}
inline uint16_t script_count_scenes(uint16_t sp) { return uint16_t(game_call(rt::script_count_scenes, sp)); }
inline uint16_t rudar_daily_update() { return uint16_t(game_call(rt::rudar_daily_update)); }
}  // namespace nb

// The rooms' minute step (game/refresh.cpp) and the seats' boss review for human seats
// (game/seat_rules.cpp); what the day reaches in the folders above it is in game_loop_hooks.
void room_minute_update();
void mp_daily_boss_update();
