// Live screen refreshes: the open planner, ad agency and newsroom redrawn at the minutes their
// data changes, the planner on request, and the archive's text caches reloaded.
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "game/seats.h"
#include "game/day.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/loop.h"
#include "stubs/game_call.h"
#include "game/natives.h"

namespace {

constexpr int16_t NEWSROOM = 2, ARCHIVE = 4, AD_AGENCY = 11, PLANNER = 31;

uint16_t owner() { return dg_word(ds::room_owner); }
bool planner_mode(uint16_t m) { return m == 0 || m == 3 || m == 4 || m == 6; }

// The film and series text caches loaded again for the room's list (under the busy cursor).
void reload_caches(uint16_t list, uint16_t station) {
  call_routine(rt::cursor_shape_push, 3);
  call_routine(rt::txt_film_cache_free, 0);
  call_routine(rt::txt_series_cache_free, 0);
  call_routine_ax(list, rt::txt_film_cache_load, list, station);
  call_routine_ax(list, rt::txt_series_cache_load, list, station);
  call_routine(rt::cursor_shape_push, 0);
}

void stats_chart() {
  call_routine(rt::ui_draw_stats_chart);
  dg_set_word(ds::status_window_dirty, 1);
}

void planner_minute(int16_t minute) {
  const uint16_t mode = dg_word(ds::room_mode);
  if (planner_mode(mode)) {
    if (minute == 0 || minute == 5 || minute == 55) call_routine(rt::planner_refresh);
  } else if (mode == 7 && dg_word(ds::audience_chart_day) == 1) {
    // The word after the page holds the station whose statistics are shown.
    if (minute == 5) reload_caches(100, dg_word(ds::audience_chart_day.at(1)));
    if (minute == 0 || minute == 5) stats_chart();
  } else if (mode == 5 && minute >= 55) {
    call_routine(rt::ui_contract_popup, 22, 1, 2, owner());
  }
}

}  // namespace

void room_minute_update() {
  const int16_t minute = dg_s16(ds::game_minute);
  if (minute == dg_s16(ds::room_minute_seen)) return;
  const int16_t room = dg_s16(ds::current_room);
  const uint16_t mode = dg_word(ds::room_mode);
  if (room == PLANNER) {
    planner_minute(minute);
  } else if (room == AD_AGENCY && minute >= 55) {
    call_routine_ax(0, rt::ui_draw_bag, 2, 3);
    dg_set_word(ds::status_window_dirty, 1);
  } else if (room == NEWSROOM && minute == 0) {
    if ((mode == 1 || mode == 2) && owner() == dg_word(ds::current_player)) {
      call_routine(rt::ui_draw_news_inbox, 2);
      call_routine(rt::present_frame);
    } else if (mode == 0) {
      call_routine(rt::ui_draw_news_agencies, owner());
      call_routine(rt::present_frame);
    }
  }
  dg_set_word(ds::room_minute_seen, uint16_t(minute));
}

void room_minute_install() { seat_room_minute_update = room_minute_update; }

void planner_refresh() {
  native_prologue_a("planner_refresh", 62);
  if (dg_s16(ds::current_room) != PLANNER) return;
  const uint16_t mode = dg_word(ds::room_mode);
  if (planner_mode(mode)) {
    call_routine(rt::ui_draw_planner, owner());
    dg_set_word(ds::status_window_dirty, 1);
    call_routine(rt::present_frame);
  } else if (mode == 2) {
    // The genre popup closed and opened again over the new data.
    call_routine(rt::ui_library_genre_popup, 0, 0, 1, 0);
    call_routine(rt::ui_library_genre_popup, 19, 8, 0, owner());
  } else if (mode == 5) {
    call_routine(rt::ui_contract_popup, 0, 0, 1, owner());
    call_routine(rt::ui_contract_popup, 22, 1, 0, owner());
    call_routine(rt::present_frame);
  }
}

void library_refresh() {
  native_prologue_a("library_refresh", 31);
  if (dg_s16(ds::current_room) == ARCHIVE) reload_caches(ARCHIVE, owner());
}
