// The game rules' questions about human seats, seat requests and knocking. Without human seats
// each gives the single-player answer: the one human is the current player and nothing is queued.
#include <cstdint>

#include "core/host_mem.h"
#include "core/seats.h"
#include "game/ds_map.h"
#include "game/game_call.h"
#include "game/res.h"

namespace {

int current_player() { return int16_t(dg_word(ds::current_player)); }

int32_t player_cash(int station) {
  return int32_t(dg_far(uint16_t(ds::player_record.at(station) + 8)));
}

}  // namespace

bool mp_is_human(int station) {
  if (!seats_humans) return station == current_player();
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k)
    if (seat_station[k] == station) return true;
  return false;
}

int mp_third(int a) { return 6 - a - current_player(); }

int mp_bailiff_target() {
  if (!seats_humans) {
    const int p = current_player();
    return p >= 1 && p <= 3 && player_cash(p) < -100000 ? p : 0;
  }
  int best = 0;
  int32_t low = 0;
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k) {
    const int s = seat_station[k];
    if (s < 1 || s > 3 || seat_out[k] || seat_gone[k]) continue;
    const int32_t cash = player_cash(s);
    if (cash < -100000 && (!best || cash < low)) best = s, low = cash;
  }
  return best;
}

int mp_leading_human() {
  if (!seats_humans) return current_player();
  int best = 0;
  int16_t high = 0;
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k) {
    const int s = seat_station[k];
    if (s < 1 || s > 3 || seat_out[k] || seat_gone[k]) continue;
    const int16_t image = int16_t(dg_word(uint16_t(ds::player_record.at(s) + 21)));
    if (!best || image > high) best = s, high = image;
  }
  return best ? best : current_player();
}

bool mp_nobody_watches() {
  const auto watches = [](int16_t room, int16_t camera) { return room == 0 && camera <= 30; };
  if (!seats_humans) return !watches(int16_t(dg_word(ds::current_room)), int16_t(dg_word(ds::bld_camera)));
  if (!seat_out[0] && watches(int16_t(dg_word(ds::current_room)), int16_t(dg_word(ds::bld_camera))))
    return false;
  for (int k = 1; k < seats_n && k < SEATS_MAX; ++k)
    if (seat_station[k] && !seat_out[k] && !seat_gone[k] && watches(seat_view_room[k], seat_view_scroll[k]))
      return false;
  return true;
}

void mp_for_other_humans(void (*fn)()) {
  if (!seats_humans) return;
  const int own = seat_cur >= 0 && seat_cur < SEATS_MAX ? seat_station[seat_cur] : 0;
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k) {
    if (!seat_station[k] || seat_station[k] == own) continue;
    if (!mp_enter_player(seat_station[k])) continue;
    fn();
    mp_leave();
  }
}

void mp_office_new_day() { dg_set_word(ds::office_paper_pile, uint16_t(dg_word(ds::office_paper_pile) + 1)); }

int seat_game_room() { return int16_t(dg_word(ds::current_room)); }

// Requests and knocking carry news between human seats; with fewer than two seats there is
// nobody to tell, so each of these does nothing.
void seat_request(int) {}
void seat_requests_clear(int) {}
bool mp_catch_human(int, int) { return false; }
void mp_requests_seat0() {}
void seat_requests_run() {}
bool mp_day_over() { return false; }
void mp_wait_humans_home() {}
void mp_knock(int, int, int, int, int) {}
int mp_knock_held(int, int, int) { return 0; }
void mp_knock_tick() {}
void mp_knock_status_text(uint32_t) {}
void seat_fig_begin() {}
void seat_fig_note(int, int) {}
void seat_figures_draw() {}
void seat_req_door(int, int, int) {}
void seat_doors_draw() {}
void seat_status_tick() {}

namespace {

void far_set(uint16_t off, uint32_t fp) {
  dg_set_word(off, uint16_t(fp));
  dg_set_word(uint16_t(off + 2), uint16_t(fp >> 16));
}

void frame() { game_call(gres::GAME_FRAME); }

}  // namespace

// A joining human's own game: a fresh view of the world's state, the seat's station made the
// current player, then its frames. Requests, knocks, doors and clicks come with the request queues.
void seat_human_main() {
  const int k = seat_cur;
  const uint16_t shown = dg_word(ds::cursor_show_count), cx = dg_word(ds::cursor_drawn_x),
                 cy = dg_word(ds::cursor_drawn_y);
  const uint16_t curs[3] = {ds::cursor_buf_old, ds::cursor_buf_new, ds::cursor_buf_work};
  uint32_t old[3];
  for (int i = 0; i < 3; ++i) old[i] = dg_far(curs[i]);
  seat_view_init();
  dg_set_word(ds::cursor_show_count, shown);
  dg_set_word(ds::cursor_drawn_x, cx);
  dg_set_word(ds::cursor_drawn_y, cy);
  for (int i = 0; i < 3; ++i) {
    const uint32_t now = dg_far(curs[i]);
    game_call(gres::BITMAP_COPY, uint16_t(old[i]), uint16_t(old[i] >> 16), uint16_t(now), uint16_t(now >> 16));
  }
  const int s = k >= 0 && k < SEATS_MAX ? seat_station[k] : 0;
  if (s >= 1 && s <= 3) {
    dg_set_word(ds::current_player, uint16_t(s));
    dg_set_word(ds::own_figure, uint16_t(s - 1));
    dg_set_word(ds::tv_channel, uint16_t(s));
    far_set(ds::current_player_record, uint32_t(DGROUP_SEG) << 16 | ds::player_record.at(s));
  }
  // No network savegame to take the human's private state from: a fresh one.
  far_set(ds::credit, 200000);
  const auto zero = [](uint16_t first, uint16_t last) {
    for (uint32_t o = first; o <= last; ++o) *host_addr(DGROUP_SEG, uint16_t(o)) = 0;
  };
  zero(ds::case_items, uint16_t(ds::case_items + 29));
  zero(ds::case_count, uint16_t(ds::case_count + 1));
  zero(ds::money_ledger, uint16_t(ds::money_ledger.end() - 1));
  zero(ds::money_ledger_yesterday, uint16_t(ds::money_ledger_yesterday.end() - 1));
  zero(ds::player_message, uint16_t(ds::player_message.end() - 1));
  zero(ds::msg_count, ds::msg_count);
  while (k >= 0 && k < SEATS_MAX && !seat_out[k]) frame();
  for (;;) frame();
}
