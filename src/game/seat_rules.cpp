// The game rules' questions about human seats, seat requests and knocking. Without human seats
// each gives the single-player answer: the one human is the current player and nothing is queued.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "state_hash.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/idle_skip.h"
#include "core/options.h"
#include "host/notice.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "game/loop.h"
#include "stubs/game_call.h"
#include "game/res.h"
#include "game/strings.h"
#include "rtl/rtl.h"
#include "stubs/game_call.h"

// The seat whose picture this host shows (host/display.h, which the core does not include).
int host_shown_seat();

namespace {

// Stations run from 1 to 3. Callers that index a record by this value check that range first.
int current_player() { return dg_s16(ds::current_player); }

// Indexes the player records without a range check, so the station must already be known to be 1
// to 3.
int32_t player_cash(int station) {
  return dg_s32(REC_FIELD(ds::player_rec, cash).of(ds::player_record.at(station)));
}

}  // namespace

// ---- seat requests: seat 0 tells the other seats what happened to the day ----

namespace {

// arg carries the catcher's station for type 4. seat_request queues the other types with arg 0.
struct req_entry {
  uint8_t type;
  uint16_t arg;
};
constexpr int REQ_MAX = 64;
// Each seat's queue stays packed, with the oldest entry at index 0 and req_n[k] entries in use.
req_entry req_q[SEATS_MAX][REQ_MAX];
int req_n[SEATS_MAX];
// Set by request type 1 and cleared by type 3, both sent by seat 0. mp_day_over reports it.
uint8_t day_over;
// Set once a seat has run its type 1 request. seat_request clears all of them before it queues the
// next one, so an earlier day's mark cannot end the wait in mp_wait_humans_home.
int walked_home[SEATS_MAX];
// 1 from the moment a catch is queued until that seat has run it, so a human has at most one catch
// waiting.
int caught_pending[SEATS_MAX];
// The lowest station fired in the last boss update, 0 for none. note_fired shows it to humans who
// were not fired themselves.
uint16_t fired_first;

// One per knockable room kind (8, 11, 12).
struct knock_record {
  // Stations, with 0 for none. While occupant is set the human inside still has time to leave.
  // Once turn is set the door is kept for that station. walking notes that the figure was already
  // sent to the door.
  uint8_t occupant, knocker, turn, walking;
  // deadline is compared with clock_secs and counts only on the day stored beside it. x is where
  // the knocker stood, which waits() compares later.
  uint16_t floor, door, day, x, deadline;
};
// mp_knock maps kinds 8, 11 and 12 to entries 0, 1 and 2.
knock_record knock[3];

// Appends to the seat's queue. When it is full, the oldest entry that is not a catch makes room:
// with types 4, 1, 2 at the front, the 1 goes and the 4 stays first.
void req_push(int k, int type, uint16_t arg) {
  if (k < 0 || k >= SEATS_MAX) return;
  if (req_n[k] == REQ_MAX) {
    // Catches are passed over because caught_pending stays set until the catch runs. If a queued
    // catch were dropped, mp_catch_human would never queue another for that seat.
    int i = 0;
    while (i < REQ_MAX && req_q[k][i].type == 4) ++i;
    // A full queue of catches: the new request vanishes.
    if (i == REQ_MAX) return;
    std::printf("[seats] frame %llu: seat %d's requests full, the oldest (%d) dropped\n", (unsigned long long)frame_no(),
                k, req_q[k][i].type);
    // Closing the gap by shifting keeps the remaining requests in the order they were sent.
    for (; i + 1 < REQ_MAX; ++i) req_q[k][i] = req_q[k][i + 1];
    --req_n[k];
  }
  req_q[k][req_n[k]++] = {uint8_t(type), arg};
}

// Finds the seat by its station alone. Whether that seat is out or gone is for the caller to
// check, as present_seat does.
int seat_of_station(int station) {
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k)
    if (seat_station[k] == station) return k;
  return -1;
}

}  // namespace


// A seat that is out or gone still counts as human here, since only its station is compared.
bool mp_is_human(int station) {
  if (!seats_humans) return station == current_player();
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k)
    if (seat_station[k] == station) return true;
  return false;
}

// The three stations add up to 6, so taking two away leaves the third: with a = 1 and current
// player 3 the result is 2. Both must be valid and different.
int mp_third(int a) { return 6 - a - current_player(); }

// Returns the station deepest in debt, or 0 if nobody is below -100000. A balance of exactly
// -100000 is spared. With two humans at -150000 and -300000 the second one is chosen.
int mp_bailiff_target() {
  if (!seats_humans) {
    const int p = current_player();
    return p >= 1 && p <= 3 && player_cash(p) < -100000 ? p : 0;
  }
  int best = 0;
  int32_t low = 0;
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k) {
    const int s = seat_station[k];
    // The station check must come before player_cash, which indexes the records with it.
    if (s < 1 || s > 3 || seat_out[k] || seat_gone[k]) continue;
    const int32_t cash = player_cash(s);
    // The strict comparison leaves a tie with the lower seat.
    if (cash < -100000 && (!best || cash < low)) best = s, low = cash;
  }
  return best;
}

// Picks the human in play with the highest image, the lower seat on a tie. If no seat qualifies it
// falls back to the current player, so callers always get an answer.
int mp_leading_human() {
  if (!seats_humans) return current_player();
  int best = 0;
  int16_t high = 0;
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k) {
    const int s = seat_station[k];
    if (s < 1 || s > 3 || seat_out[k] || seat_gone[k]) continue;
    const int16_t image = dg_s16(REC_FIELD(ds::player_rec, image).of(ds::player_record.at(s)));
    // The test on best lets the first candidate in even when its image is 0 or negative, which
    // would not beat the starting value of high.
    if (!best || image > high) best = s, high = image;
  }
  return best ? best : current_player();
}

// A human watches while in room 0 with the camera at 30 or less. Seat 0 is judged by the live
// words, the other seats by their stored view room and scroll.
bool mp_nobody_watches() {
  const auto watches = [](int16_t room, int16_t camera) { return room == 0 && camera <= 30; };
  if (!seats_humans) return !watches(dg_s16(ds::current_room), dg_s16(ds::bld_camera));
  if (!seat_out[0] && watches(dg_s16(ds::current_room), dg_s16(ds::bld_camera)))
    return false;
  for (int k = 1; k < seats_n && k < SEATS_MAX; ++k)
    if (seat_station[k] && !seat_out[k] && !seat_gone[k] && watches(seat_view_room[k], seat_view_scroll[k]))
      return false;
  return true;
}

// Calls fn once for each other human, between mp_enter_player and mp_leave, so fn can read and
// write the current player's words as usual. Without human seats it does nothing, which is why
// callers first run fn directly for the current player.
void mp_for_other_humans(void (*fn)()) {
  if (!seats_humans) return;
  const int own = seat_cur >= 0 && seat_cur < SEATS_MAX ? seat_station[seat_cur] : 0;
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k) {
    if (!seat_station[k] || seat_station[k] == own) continue;
    // A failed enter is skipped without mp_leave, so enters and leaves stay paired.
    if (!mp_enter_player(seat_station[k])) continue;
    fn();
    mp_leave();
  }
}

namespace {

int16_t image_of(int s) { return dg_s16(REC_FIELD(ds::player_rec, image).of(ds::player_record.at(s))); }
uint8_t out_of(int s) { return dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(s))); }

// The boss counts the empty places of the two 7-entry lists in the player's 90-byte block.
void count_empty_programmes() {
  const int p = current_player();
  if (p < 1 || p > 3) return;
  // The loop counts from 1, so the lists are the words at block + 2 to block + 14 and block + 62
  // to block + 74. Each zero word adds 1 to its count.
  const uint16_t block = ds::day_schedule.at(p);
  uint16_t a = 0, b = 0;
  for (int i = 1; i <= 7; ++i) {
    a += dg_word(uint16_t(block + 2 * i)) == 0;
    b += dg_word(uint16_t(block + 60 + 2 * i)) == 0;
  }
  dg_set_word(ds::boss_empty_programmes, a);
  dg_set_word(ds::boss_empty_ads, b);
}

// A human who was fired is shown the own station, everyone else the first fired one. It runs once
// per human, so each view gets its own fired_station.
void note_fired() {
  const int p = current_player();
  const bool own = p >= 1 && p <= 3 && image_of(p) <= 4 && out_of(p) == 0;
  dg_set_word(ds::fired_station, own ? uint16_t(p) : fired_first);
}

}  // namespace

// Works through the day's boss business in a fixed order: empty places, budget help, firing with
// the sharing of image points, then the notice to each human. The last step relies on fired_first
// and on the images set before it.
void mp_daily_boss_update() {
  count_empty_programmes();
  mp_for_other_humans(count_empty_programmes);

  // The weakest computer player under 100 image points gets extra budget in the early days.
  int candidate = 0;
  // The search includes humans, so nobody gets the budget when a human is the weakest. The
  // comparison with <= gives a tie to the higher station: with 1 and 3 both at 40, station 3 is
  // taken.
  for (int s = 1; s <= 3; ++s)
    if (image_of(s) <= 100 && (!candidate || image_of(s) <= image_of(candidate))) candidate = s;
  const uint16_t day = dg_word(ds::game_day);
  // The amount 100000 is passed as low and high 16-bit words, as the called routine takes word
  // arguments.
  if (candidate && !mp_is_human(candidate) && day >= 2 && day <= 39)
    game_call_named("ai_budget_distribute", 0, candidate, uint16_t(100000 & 0xFFFF), uint16_t(100000 >> 16), 0xFFFF);

  // All firings are decided before any points move. Otherwise points handed over by one fired
  // station could lift another above 4 and change its result.
  bool fired[4] = {};
  fired_first = 0;
  for (int s = 1; s <= 3; ++s) {
    fired[s] = image_of(s) <= 4 && out_of(s) == 0;
    if (fired[s] && !fired_first) fired_first = uint16_t(s);
  }
  const int p = current_player();
  for (int s = 1; s <= 3; ++s) {
    if (!fired[s]) continue;
    // Collects who inherits the points, the current player first and then the rest by station.
    // Fired stations and those out of play get nothing, so at most two remain.
    int to[3], n = 0;
    if (p >= 1 && p <= 3 && !fired[p] && !out_of(p)) to[n++] = p;
    for (int r = 1; r <= 3; ++r)
      if (r != p && !fired[r] && !out_of(r)) to[n++] = r;
    const int16_t points = image_of(s);
    const auto give = [](int r, int v) {
      dg_set_word(REC_FIELD(ds::player_rec, image).of(ds::player_record.at(r)), uint16_t(image_of(r) + v));
    };
    // The second share is the remainder, so no point is lost to rounding: 3 points become 1 and 2.
    if (n >= 2) give(to[0], points >> 1), give(to[1], points - (points >> 1));
    // With nobody left to inherit, the points simply vanish when the image is set to 0 below.
    if (n == 1) give(to[0], points);
    dg_set_word(REC_FIELD(ds::player_rec, image).of(ds::player_record.at(s)), 0);
  }
  // Runs after the images were changed. A fired station now has 0, which still passes the test for
  // 4 or less in note_fired.
  note_fired();
  mp_for_other_humans(note_fired);
}

void mp_office_new_day() { dg_set_word(ds::office_paper_pile, uint16_t(dg_word(ds::office_paper_pile) + 1)); }

int seat_game_room() { return dg_s16(ds::current_room); }

// Only seat 0 sends, and only when there are other seats. It queues the request for seats 1 and
// up, never for itself.
void seat_request(int type) {
  if (seats_n < 2 || seat_cur != 0) return;
  if (type == 1) {
    // The marks must be cleared before the request is queued, since running it sets them again.
    for (int& w : walked_home) w = 0;
    day_over = 1;
  }
  if (type == 3) day_over = 0;
  for (int k = 1; k < seats_n && k < SEATS_MAX; ++k) req_push(k, type, 0);
}


// True means the caught player is a human in play and the catch is handled through the queue, also
// when one was already waiting. False leaves the catch to the caller.
bool mp_catch_human(int caught, int catcher) {
  const int k = seat_of_station(caught);
  if (!seats_humans || k < 0 || seat_out[k] || seat_gone[k]) return false;
  if (!caught_pending[k]) {
    caught_pending[k] = 1;
    req_push(k, 4, uint16_t(catcher));
  }
  return true;
}

namespace {

// Carries the arg of the entry being run from run_queue to request_run, where type 4 reads it.
uint16_t req_arg;

// Out of every open room back to the building.
void escape_rooms() {
  while (dg_s16(ds::current_room) != 0) game_call_named("room_escape", 0);
}

// Runs one request for the current seat. With taking_part false the pictures and texts still
// follow the day, but the player is neither moved nor charged.
void request_run(int type, bool taking_part) {
  const int k = seat_cur;
  const bool building = dg_word(ds::current_room) == 0;
  switch (type) {
    case 1: {
      dg_set_word(ds::building_message, 0);
      game_call_named("tv_show_picture", 0, 220);
      // Far pointers go to the game's routines as two words, offset first and segment second.
      const uint32_t text = dg_far(ds::game_texts.at(245));
      game_call_named("ui_status_text", 0, uint16_t(text), uint16_t(text >> 16), 180);
      game_call_named("ui_draw_viewers", 0);
      if (taking_part) game_call_named("player_walk_out", 0);
      // Set whether or not the seat takes part, because the mark says that the request was run.
      if (k == 1 || k == 2) walked_home[k] = 1;
      break;
    }
    case 2:
      // The transition belongs to the building view. A seat inside a room skips it, and the
      // request is used up all the same.
      if (!building) break;
      {
        const uint32_t screen = dg_far(ds::screen_bitmap);
        game_call_named("rtl_bitmap_fill_w", 0, uint16_t(screen), uint16_t(screen >> 16), 0, 0, 40, 120, 0);
      }
      game_call_named("screen_transition", 0, 1, 2, 4);
      game_call_named("room_draw_border", 0);
      break;
    case 3:
      if (!building) break;
      dg_set_word(ds::bld_scenery_dirty, 1);
      game_call_named("bld_update_frame", 0);
      game_call_named("screen_transition", 0, 2, 2, 4);
      game_call_named("clock_show_start", 0);
      game_call_named("ui_draw_viewers", 0);
      game_call_named("ui_draw_money", 0);
      // Marks the present minute as already shown, so seat_status_tick waits for the next minute
      // before it writes the time.
      dg_set_word(ds::status_minute_shown, dg_word(ds::game_minute));
      if (taking_part) {
        dg_set_word(ds::boss_talk_state, 1);
        game_call_named("day_start_to_boss", 0);
      }
      break;
    case 4:
      if (taking_part) {
        // The steps depend on their order: bounty_paid and the cash deduction need the old bounty,
        // which is raised only afterwards.
        dg_set_word(ds::caught_by, req_arg);
        dg_set_word(ds::building_message, 298);
        const uint32_t b = dg_far(ds::bounty);
        dg_set_far(ds::bounty_paid, b);
        const uint32_t rec = dg_far(ds::current_player_record);
        // Cash is a 32-bit value at offset 8 of the record. It is written back as two words, the
        // low one first.
        const uint16_t cash_off = uint16_t(off_of(rec) + 8);
        const uint32_t cash = host_read32(seg_of(rec), cash_off) - b;
        host_write16(seg_of(rec), cash_off, uint16_t(cash));
        host_write16(seg_of(rec), uint16_t(cash_off + 2), uint16_t(cash >> 16));
        game_call_named("ledger_add", 0, 16, uint16_t(b), uint16_t(b >> 16));
        game_call_named("ui_draw_money", 0);
        // Each catch doubles the next bounty up to a limit of 200000: 60000 becomes 120000, and
        // 150000 becomes 200000.
        dg_set_far(ds::bounty, 2 * b < 200000 ? 2 * b : 200000);
        escape_rooms();
      }
      // Outside the taking_part test on purpose: if a spectator's flag stayed set, no further
      // catch could be queued for that seat.
      if (k >= 0 && k < SEATS_MAX) caught_pending[k] = 0;
      break;
    default: break;
  }
}

// The running seat's queue, up to an entry of type 0.
void run_queue(bool taking_part) {
  const int k = seat_cur;
  if (k < 0 || k >= SEATS_MAX) return;
  while (req_n[k] > 0) {
    // The entry is copied and removed before it runs, so a request added meanwhile lands behind
    // the others and none runs twice.
    const req_entry e = req_q[k][0];
    for (int i = 1; i < req_n[k]; ++i) req_q[k][i - 1] = req_q[k][i];
    --req_n[k];
    // The type 0 entry itself is used up. Whatever stands behind it waits for the next call.
    if (e.type == 0) break;
    req_arg = e.arg;
    request_run(e.type, taking_part);
  }
}

}  // namespace

// Seat 0 gets no day requests from seat_request, but a catch can be queued for it and is run here.
// When seat 0 is out, its entries are still drained without touching the player.
void mp_requests_seat0() {
  if (!seats_humans || seat_cur != 0) return;
  run_queue(!seat_out[0]);
  mp_knock_tick();
}

// Spectators and humans who are out follow the day here; a human in play runs its queue in its
// own room loop.
void seat_requests_run() {
  const int k = seat_cur;
  if (k < 1 || k >= SEATS_MAX || !seat_spectator[k]) return;
  run_queue(false);
}

bool mp_day_over() { return seats_humans && day_over; }

// Holds seat 0 until each other human in play has run the type 1 request and its figure has come
// to rest. Seats are checked anew on each pass, so one that drops out no longer holds up the day.
void mp_wait_humans_home() {
  if (seats_n < 2 || !seats_humans) return;
  for (;;) {
    bool home = true;
    for (int k = 1; k < seats_n && k < SEATS_MAX; ++k) {
      const int s = seat_station[k];
      if (!s || seat_out[k] || seat_gone[k]) continue;
      // Both tests are needed: the mark alone says that the walk was ordered, while word 14 of the
      // figure stays nonzero until it is finished.
      if (!walked_home[k] || dg_word(uint16_t(ds::figures.at(s - 1) + 14)) != 0) home = false;
    }
    if (home) return;
    // This loop changes nothing itself, so the conditions above can come true only through what
    // happens during the frame.
    game_call(rt::game_frame);
  }
}

// Appends formatted text at the cursor and returns the number of characters added. A null cursor
// or a full buffer gives 0.
size_t tout(text_cursor* t, const char* fmt, ...) {
  if (!t || t->pos >= t->end) return 0;
  va_list ap;
  va_start(ap, fmt);
  const size_t room = size_t(t->end - t->pos);
  const int n = std::vsnprintf(t->pos, room, fmt, ap);
  va_end(ap);
  if (n <= 0) return 0;
  // vsnprintf returns the length the text would have needed. With room 10 and a needed length of
  // 15, 9 characters were stored plus the closing zero, so the cursor moves by 9 and the next call
  // overwrites that zero.
  const size_t got = size_t(n) < room ? size_t(n) : room - 1;
  t->pos += got;
  return got;
}

// Starts from the fixed start value on each call, so equal bytes give the same number regardless
// of earlier calls.
uint64_t tout_fnv(const void* bytes, size_t length) {
  return zorbel::state_hash_update(zorbel::kStateHashStart, static_cast<const unsigned char*>(bytes), length);
}

// Starts with null hooks, which mp_state_text skips.
mp_state_hook_set mp_state_hooks{};

// Writes the queues, day marks and knock records as text, one line per item, and returns the
// length without the closing zero. Text that does not fit is cut off, so a short buffer gives an
// incomplete picture.
size_t mp_state_text(char* buf, size_t size) {
  if (!buf || !size) return 0;
  buf[0] = 0;
  text_cursor t{buf, buf + size};
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k) {
    tout(&t, "requests %d:", k);
    for (int i = 0; i < req_n[k]; ++i) tout(&t, " %u,%u", unsigned(req_q[k][i].type), unsigned(req_q[k][i].arg));
    tout(&t, "\n");
  }
  tout(&t, "caught_pending %d %d %d\nwalked_home %d %d %d\nday_over %d\nfired_first %u\n", caught_pending[0],
       caught_pending[1], caught_pending[2], walked_home[0], walked_home[1], walked_home[2], int(day_over),
       unsigned(fired_first));
  for (int i = 0; i < 3; ++i) {
    const knock_record& r = knock[i];
    tout(&t, "knock %d %u %u %u %u %u %u %u %u %u\n", i, r.occupant, r.knocker, r.turn, r.walking, r.floor, r.door,
         r.day, r.x, r.deadline);
  }
  // The hooks write through the same cursor, so their text follows in this fixed order and shares
  // the remaining room.
  for (auto* fn : {mp_state_hooks.prodtime, mp_state_hooks.auction_lots, mp_state_hooks.cast_fit,
                   mp_state_hooks.ai_improve})
    if (fn) fn(&t);
  return size_t(t.pos - buf);
}

// ---- knocking: a human makes another leave a room ----

namespace {

// The seat of a human who is still in play, or -1 if the station has no seat or its seat is out or
// gone.
int present_seat(int station) {
  const int k = seat_of_station(station);
  return k >= 0 && !seat_out[k] && !seat_gone[k] ? k : -1;
}

// Figures are numbered from 0 and stations from 1, hence the subtraction. The second argument is a
// byte offset, not a word index.
uint16_t fig_word(int station, int at) { return dg_word(uint16_t(ds::figures.at(station - 1) + at)); }
void set_fig_word(int station, int at, uint16_t v) { dg_set_word(uint16_t(ds::figures.at(station - 1) + at), v); }

uint16_t now_seconds() { return dg_word(ds::clock_secs); }
// Reaching the deadline exactly already counts as passed.
bool passed(const knock_record& r) { return now_seconds() >= r.deadline; }
bool today(const knock_record& r) { return r.day == dg_word(ds::game_day); }
// knock_opt is in minutes and the clock in seconds: with 5 minutes at second 3600 the deadline is
// 3900.
uint16_t deadline() { return uint16_t(now_seconds() + knock_opt * 60); }

// The knocker still stands at the room's door (or walks to it).
bool waits(const knock_record& r, int station) {
  // The station is checked first because fig_word indexes the figures with it.
  if (station < 1 || station > 3 || present_seat(station) < 0) return false;
  if (fig_word(station, 2) != r.floor || fig_word(station, 6) != r.floor) return false;
  // Either the figure is headed for this door, or it has no target (0xFFFF) and stands at the x
  // noted when it knocked. Walking elsewhere ends the wait.
  const uint16_t target = fig_word(station, 18);
  return target == r.door || (target == 0xFFFF && fig_word(station, 4) == r.x);
}

// Shows the notice only on the host whose picture is the addressed seat's. The formats must take
// the name first and the minutes second; those without %d leave the second argument unused.
void knock_notice(int addressed, int named, const char* german, const char* english) {
  const int k = present_seat(addressed);
  if (k < 0 || k != host_shown_seat()) return;
  char name[64], text[200];
  seat_name(seat_of_station(named), name, sizeof name);
  std::snprintf(text, sizeof text, notice_german ? german : english, name, knock_opt);
  host_notice(text, 6);
}

// Moves the record from its first phase to the second and starts a fresh deadline, by which the
// knocker must have entered. The occupant is passed separately because the field is cleared before
// the notice is written.
void turn_to_knocker(knock_record& r, int occupant) {
  r.occupant = 0;
  r.turn = r.knocker, r.walking = 0, r.deadline = deadline();
  knock_notice(r.knocker, occupant, "%s ist raus, du bist dran.", "%s is out, it is your turn.");
}

}  // namespace

// Records that station k wants the room held by station o. It does nothing if knocking is switched
// off, the kind is not knockable, or either one is not a human in play.
void mp_knock(int k, int o, int floor, int door, int kind) {
  const int i = kind == 8 ? 0 : kind == 11 ? 1 : kind == 12 ? 2 : -1;
  if (i < 0 || !knock_opt || present_seat(k) < 0 || present_seat(o) < 0) return;
  knock_record& r = knock[i];
  if (r.occupant && today(r)) {
    // Knocking again updates only the position, which keeps waits() true after a small step. The
    // deadline stays, so repeated knocks neither shorten nor extend the time. Another knocker is
    // ignored while this one is pending.
    if (r.knocker == k) r.x = fig_word(k, 4);
    return;
  }
  r = {uint8_t(o), uint8_t(k), 0, 0, uint16_t(floor), uint16_t(door), dg_word(ds::game_day), fig_word(k, 4), deadline()};
  knock_notice(o, k, "%s klopft an: In %d Min. musst du raus.", "%s knocks: you must leave in %d min.");
}

// Returns 1 if the door is being kept for someone else. p is a figure number from 0, so it is
// compared as p + 1. The call also changes state: a stale claim is dropped, and the rightful
// knocker's claim is used up.
int mp_knock_held(int p, int floor, int door) {
  for (knock_record& r : knock) {
    if (!r.turn || r.floor != floor || r.door != door) continue;
    if (!today(r) || passed(r) || !waits(r, r.turn)) {
      r.turn = 0;
      continue;
    }
    if (r.turn == p + 1) {
      r.turn = 0;
      return 0;
    }
    return 1;
  }
  return 0;
}

// Runs for the current seat and handles both roles, the knocker whose turn has come and the
// occupant who must leave. Each record is moved on by the seat it concerns.
void mp_knock_tick() {
  const int k = seat_cur;
  if (!knock_opt || k < 0 || k >= SEATS_MAX || seat_out[k]) return;
  const int s = seat_station[k] ? seat_station[k] : current_player();
  if (s < 1 || s > 3) return;
  for (knock_record& r : knock) {
    if (r.turn == s) {
      if (!waits(r, s)) {
        r.turn = 0;
      } else if (today(r) && !passed(r) && !r.walking && dg_word(ds::current_room) == 0 && fig_word(s, 22) <= 1 &&
                 fig_word(s, 14) <= 1) {
        // Sends the figure to the door only once per turn, and only while the player is in the
        // building view with words 22 and 14 at 1 or less.
        r.walking = 1;
        set_fig_word(s, 6, r.floor);
        set_fig_word(s, 18, r.door);
        // The new x comes from the floor's table plus 4 and may differ from r.x. waits() still
        // holds, because word 18 now names the door.
        set_fig_word(s, 4, uint16_t(dg_byte(uint16_t(ds::floors.at(r.floor) + r.door)) + 4));
        set_fig_word(s, 22, 0);
        set_fig_word(s, 8, 0);
        dg_set_word(ds::building_message, 0);
      }
    }
    if (r.occupant != s) continue;
    if (!today(r)) {
      r.occupant = 0;
      continue;
    }
    // The figure counts as inside while word 16 is 0 and its target floor and door are still those
    // of the room.
    const bool inside = fig_word(s, 16) == 0 && fig_word(s, 6) == r.floor && fig_word(s, 18) == r.door;
    if (!inside) {
      r.occupant = 0;
      // Leaving early passes the turn on at once, without waiting for the deadline.
      if (waits(r, r.knocker)) turn_to_knocker(r, s);
      continue;
    }
    if (!waits(r, r.knocker)) {
      r.occupant = 0;
      knock_notice(s, r.knocker, "%s wartet nicht mehr.", "%s is no longer waiting.");
      continue;
    }
    if (!passed(r)) continue;
    knock_notice(s, r.knocker, "Die Zeit ist um: %s ist dran.", "Time is up: it is %s's turn.");
    // The door is claimed for the knocker before the occupant is taken out, so it is already held
    // when the rooms are left.
    turn_to_knocker(r, s);
    escape_rooms();
  }
}

// If the current player is waiting on a pending knock, this overwrites the buffer at text_far with
// the remaining time and returns the text's length. Otherwise it returns text_far unchanged and
// writes nothing.
uint32_t mp_knock_status_text(uint32_t text_far) {
  const int k = seat_cur;
  const int s = k >= 0 && k < SEATS_MAX && seat_station[k] ? seat_station[k] : current_player();
  for (const knock_record& r : knock) {
    if (!r.occupant || r.knocker != s || !today(r) || !waits(r, s)) continue;
    char name[24] = {};
    const uint32_t np = dg_far(ds::player_record.at(r.occupant));
    // At most 23 characters are copied, so the zeroed array keeps a closing zero. A ~ in the
    // stored name becomes a space.
    for (uint16_t j = 0; j < 23; ++j) {
      const char c = char(host_read8(seg_of(np), uint16_t(off_of(np) + j)));
      if (!c) break;
      name[j] = c == '~' ? ' ' : c;
    }
    // Rounds up, so a started minute counts in full: 61 seconds left give 2 and 60 give 1. Thus 0
    // appears only when the time is up.
    const int minutes = passed(r) ? 0 : (r.deadline - now_seconds() + 59) / 60;
    const bool german = dg_word(ds::text_language) == 0;
    char text[1000];
    if (minutes && german)
      std::snprintf(text, sizeof text, "Besetzt! Noch %d Min., dann muss %s raus.", minutes, name);
    else if (minutes)
      std::snprintf(text, sizeof text, "Occupied! %s has to leave in %d min.", name, minutes);
    else
      std::snprintf(text, sizeof text, german ? "Besetzt! %s muss jetzt raus." : "Occupied! %s has to leave now.", name);
    const uint16_t n = uint16_t(std::strlen(text));
    // Runs up to and including n so that the closing zero is copied too.
    for (uint16_t j = 0; j <= n; ++j) host_write8(seg_of(text_far), uint16_t(off_of(text_far) + j), uint8_t(text[j]));
    return n;
  }
  return text_far;
}
// ---- seat 0's walking figures and door animations in the other seats' building views ----

namespace {

// w12 and w14 are the figure's words at the moment seat 0 noted it. Position and floor are read
// afresh when the figure is drawn.
struct fig_note {
  uint16_t figure, sprite, w12, w14;
};
fig_note fig_list[8];
int fig_n;
uint16_t door_q[SEATS_MAX][32][3];
int door_n[SEATS_MAX];
// Set when a door animation found the queue full. seat_doors_draw then asks for a scenery redraw
// instead.
bool door_lost[SEATS_MAX];

}  // namespace

// Must come before seat 0's notes for a new picture, otherwise the old entries stay and the list
// fills up at 8.
void seat_fig_begin() {
  if (seat_cur == 0) fig_n = 0;
}

void seat_fig_note(int figure, int sprite) {
  if (seats_n < 2 || seat_cur != 0 || fig_n >= 8) return;
  const uint16_t f = ds::figures.at(figure);
  fig_list[fig_n++] = {uint16_t(figure), uint16_t(sprite), dg_word(uint16_t(f + 12)), dg_word(uint16_t(f + 14))};
}

void seat_figures_draw() {
  if (seat_cur < 1) return;
  dg_set_word(ds::clip_rect.at(0), 1);
  dg_set_word(ds::clip_rect.at(2), 4);
  dg_set_word(ds::clip_rect.at(4), 113);
  const int16_t cam_floor = dg_s16(ds::bld_camera_floor);
  // The room test is part of the loop condition instead of an early return, so the clip flag is
  // still reset after the loop.
  for (int i = 0; i < fig_n && dg_word(ds::current_room) == 0; ++i) {
    const fig_note& n = fig_list[i];
    const uint16_t f = ds::figures.at(n.figure);
    const int16_t floor = dg_s16(uint16_t(f + 2));
    // Draws only the camera's floor and the four below it in number: with camera floor 5, floors 1
    // to 5.
    if (floor < cam_floor - 4 || floor > cam_floor) continue;
    // In these phases the figure is drawn one pixel higher, at 121 instead of 122.
    const bool high = (n.w14 == 2 && n.w12 > 3) || (n.w14 == 4 && n.w12 < 3);
    // A floor is 30 pixels high: with the camera at 120, a figure on floor 4 gets y 122, or 121 in
    // the raised phases.
    const int16_t y = int16_t(dg_s16(ds::bld_camera) - floor * 30 + (high ? 121 : 122));
    const uint16_t ofs = uint16_t(game_call_named("figure_sprite_ofs", 0, n.figure, n.sprite));
    const uint32_t src = far_plus(dg_far(ds::figure_sprites), ofs), dst = dg_far(ds::screen_bitmap);
    game_call_named("blit_transparent", 0, off_of(src), seg_of(src), off_of(dst), seg_of(dst), dg_word(f), uint16_t(y), 0, 0,
                    16, 19);
  }
  dg_set_word(ds::clip_rect.at(0), 0);
}

void seat_req_door(int a, int b, int c) {
  if (seats_n < 2 || seat_cur != 0) return;
  for (int k = 1; k < seats_n && k < SEATS_MAX; ++k) {
    // A full queue loses this animation for that seat only. The flag makes up for it with a
    // complete scenery redraw.
    if (door_n[k] == 32) {
      door_lost[k] = true;
      continue;
    }
    uint16_t* e = door_q[k][door_n[k]++];
    e[0] = uint16_t(a), e[1] = uint16_t(b), e[2] = uint16_t(c);
  }
}

void seat_doors_draw() {
  const int k = seat_cur;
  if (k < 1 || k >= SEATS_MAX) return;
  for (int i = 0; i < door_n[k]; ++i) game_call_named("door_draw", 0, door_q[k][i][0], door_q[k][i][1], door_q[k][i][2]);
  door_n[k] = 0;
  if (door_lost[k]) {
    door_lost[k] = false;
    dg_set_word(ds::bld_scenery_dirty, 1);
  }
}
namespace {
int pause_shown[SEATS_MAX];
}  // namespace

// A seat that may not move the world keeps its screen current: the pause text while another
// human pauses, the hour's and the broadcast phase's redraws, the time in the status line.
void seat_status_tick() {
  const int k = seat_cur;
  if (k < 0 || k >= SEATS_MAX) return;
  if (seats_humans) {
    if (seat_paused_by_other()) {
      // The text is written once per pause. If room 0xFFFB is open the flag stays clear, so a
      // later tick can still show it.
      if (!pause_shown[k] && dg_word(ds::current_room) != 0xFFFB) {
        const uint32_t text = dg_far(ds::game_texts.at(289));
        game_call_named("ui_status_text", 0, uint16_t(text), uint16_t(text >> 16), 180);
        pause_shown[k] = 1;
      }
      return;
    }
    if (pause_shown[k]) {
      pause_shown[k] = 0;
      // No minute equals 0xFFFF, so the comparison further down sees a change and the time
      // replaces the pause text.
      dg_set_word(ds::status_minute_shown, 0xFFFF);
    }
  }
  if (k < 1) return;
  const uint16_t hour = dg_word(ds::clock_last_hour);
  const uint8_t phase = dg_byte(ds::broadcast_phase);
  if (hour != seat_seen_hour[k] || phase != seat_seen_phase[k]) {
    const bool phase_changed = phase != seat_seen_phase[k];
    // Remembered before the redraws, so each change is handled once per seat.
    seat_seen_hour[k] = hour, seat_seen_phase[k] = phase;
    if (phase_changed && (phase == 1 || phase == 2)) game_call_named("ui_draw_viewers", 0);
    const uint16_t minute = dg_word(ds::game_minute);
    const bool tvfam = dg_word(ds::tvfam_switch) != 0;
    if (minute >= 55 && int16_t(game_call(rt::clock_hour)) >= 1 && !tvfam) game_call_named("tv_family_stop", 0);
    dg_set_word(ds::status_window_dirty, 1);
    dg_set_word(ds::tv_titles_stale, 1);
    if (dg_word(ds::tv_switch) == 0) game_call_named("tvinfo_fetch_titles", 0);
    game_call_named("tv_update_picture", 0);
    // The day loop's update keeps the sprites of a programme that goes on from the hour before.
    // A seat that joined has none yet: its first update loads them, as the update after a load
    // does; kept sprites it never loaded would be drawn from null banks over the whole heap.
    if (minute >= 5 && minute <= 54 && !tvfam) {
      game_call_named("tv_family_update", 0, seat_family_loaded[k] ? 0 : 1);
      seat_family_loaded[k] = 1;
    }
    game_call_named("ui_draw_money", 0);
  }
  const uint16_t minute = dg_word(ds::game_minute);
  // Returning here also skips the open room's update, so its panels refresh once per game minute.
  if (minute == dg_word(ds::status_minute_shown)) return;
  const uint16_t words[2] = {dg_word(ds::game_hour), minute};
  const uint32_t text = str_format_words(far_make(DGROUP_SEG, ds::status_time_template), words, 2);
  game_call_named("ui_status_text", 0, uint16_t(text), uint16_t(text >> 16), 180);
  // The formatted text is allocated for each call and must be freed after it was drawn.
  game_call_named("mem_free", 0, uint16_t(text), uint16_t(text >> 16));
  dg_set_word(ds::status_minute_shown, minute);
  // The open room's live panels.
  if (seat_room_minute_update) seat_room_minute_update();
}

namespace {

void frame() { game_call(rt::game_frame); }

}  // namespace

// A joining human's own game: a fresh view of the world's state, the seat's station made the
// current player, then its own room loop for as long as the player is in the game.
void seat_human_main() {
  const int k = seat_cur;
  // seat_view_init gives the seat a new view, so the cursor's words and the contents of its three
  // bitmaps are saved here and put back afterwards.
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
    game_call(rt::bitmap_copy, uint16_t(old[i]), uint16_t(old[i] >> 16), uint16_t(now), uint16_t(now >> 16));
  }
  const int s = k >= 0 && k < SEATS_MAX ? seat_station[k] : 0;
  if (s >= 1 && s <= 3) {
    dg_set_word(ds::current_player, uint16_t(s));
    dg_set_word(ds::own_figure, uint16_t(s - 1));
    dg_set_word(ds::tv_channel, uint16_t(s));
    // A far pointer is built with the segment in the high word and the offset in the low word.
    dg_set_far(ds::current_player_record, uint32_t(DGROUP_SEG) << 16 | ds::player_record.at(s));
  }
  if (!seat_saved_part_apply || !seat_saved_part_apply(s)) {
    // Nothing saved for this human: a fresh private state.
    dg_set_far(ds::credit, 200000);
    // Clears both ends inclusively. The 32-bit counter lets the loop end even if last is 0xFFFF.
    const auto zero = [](uint16_t first, uint16_t last) {
      for (uint32_t o = first; o <= last; ++o) *host_addr(DGROUP_SEG, uint16_t(o)) = 0;
    };
    zero(ds::case_items, uint16_t(ds::case_items + 29));
    zero(ds::case_count, uint16_t(ds::case_count + 1));
    zero(ds::money_ledger, uint16_t(ds::money_ledger.end() - 1));
    zero(ds::money_ledger_yesterday, uint16_t(ds::money_ledger_yesterday.end() - 1));
    zero(ds::player_message, uint16_t(ds::player_message.end() - 1));
    zero(ds::msg_count, ds::msg_count);
  }
  dg_set_word(ds::status_window_dirty, 1);
  const bool loaded = game_loop_hooks.mp_loaded && game_loop_hooks.mp_loaded();
  dg_set_word(ds::bld_full_redraw, loaded ? 0 : 1);
  dg_set_word(ds::boss_talk_state, 1);
  game_call_named("ui_draw_money", 0);
  game_call_named("ui_draw_viewers", 0);
  if (loaded) {
    game_call_named("ui_draw_vizar_meter", 0);
    game_call_named("ui_draw_player_icons", 0);
  }
  game_call_named("snd_room_music_start", 0, 0, 0);
  if (k >= 0 && k < SEATS_MAX && !seat_out[k]) game_call_named("day_start_to_boss", 0);
  dg_set_word(ds::bld_full_redraw, 0);
  dg_set_word(ds::cursor_show_count, 0);
  game_call_named("cursor_show", 0);

  uint16_t click_before = 0;
  while (k >= 0 && k < SEATS_MAX && !seat_out[k]) {
    // Requests and knocks come before the frame, so a catch or an expired knock takes effect
    // before the player's next door or click.
    run_queue(true);
    mp_knock_tick();
    const int16_t door = int16_t(game_call(rt::game_frame));
    const uint16_t own = dg_word(ds::own_figure);
    const uint16_t fig = ds::figures.at(own);
    if (seat_paused_by_other()) {
      dg_set_word(ds::frame_click, 0);
    } else if (door) {
      // An answer of 0 lets the player in. Anything else is shown as a building message and turns
      // the figure away from the door.
      uint16_t answer = uint16_t(game_call_named("door_check_entry", 0, own, 0));
      if (answer == 244 && seat_prodtime_door_check) seat_prodtime_door_check(own);
      dg_set_word(ds::building_message, answer);
      if (answer) {
        dg_set_word(uint16_t(fig + 16), 2);
        dg_set_word(uint16_t(fig + 18), 0xFFFF);
      } else {
        game_call_named("room_enter", 0, uint16_t(door));
      }
      continue;
    }
    const int16_t room = dg_s16(ds::current_room);
    if (room == 0 && dg_word(uint16_t(fig + 14)) == 3 && dg_s16(uint16_t(fig + 18)) == -2)
      game_call_named("room_enter", 0, 61);
    // Leaves room 61 after more than 900 clock seconds. The sum is computed as unsigned int and so
    // cannot wrap at 16 bits.
    if (dg_s16(ds::current_room) == 61 && dg_word(ds::clock_secs) > dg_word(ds::roomboard_entry_time) + 900u)
      while (dg_s16(ds::current_room) > 0) game_call_named("room_escape", 0);
    // A press acts once, until the word is back at 0.
    const uint16_t click = dg_word(ds::frame_click);
    if (click && !click_before) {
      if (click == 1) game_call_named("ui_on_left_click", 0);
      if (click == 2 && dg_word(ds::current_room) != 0) game_call_named("room_escape", 0);
    }
    click_before = click;
  }
  // Once the seat is out, it keeps running frames and this function never returns.
  for (;;) frame();
}

// Empties what is waiting for one seat. The catch flag must go with the queue, or mp_catch_human
// would take the deleted catch as still pending.
void seat_requests_clear(int k) {
  if (k < 0 || k >= SEATS_MAX) return;
  req_n[k] = 0;
  caught_pending[k] = 0;
  door_n[k] = 0;
  door_lost[k] = false;
}

void seat_rules_watch() {
  idle_watch_state(req_q, sizeof req_q);
  idle_watch_state(req_n, sizeof req_n);
  idle_watch_state(&req_arg, sizeof req_arg);
  idle_watch_state(&day_over, sizeof day_over);
  idle_watch_state(walked_home, sizeof walked_home);
  idle_watch_state(caught_pending, sizeof caught_pending);
  idle_watch_state(&fired_first, sizeof fired_first);
  idle_watch_state(knock, sizeof knock);
  idle_watch_state(fig_list, sizeof fig_list);
  idle_watch_state(&fig_n, sizeof fig_n);
  idle_watch_state(door_q, sizeof door_q);
  idle_watch_state(door_n, sizeof door_n);
  idle_watch_state(door_lost, sizeof door_lost);
  idle_watch_state(pause_shown, sizeof pause_shown);
}

// fig_list and door_q keep their old contents, which are not read while their counts are 0.
void seat_rules_reset() {
  std::memset(req_q, 0, sizeof req_q);
  std::memset(req_n, 0, sizeof req_n);
  day_over = 0, fired_first = 0;
  std::memset(walked_home, 0, sizeof walked_home);
  std::memset(caught_pending, 0, sizeof caught_pending);
  std::memset(knock, 0, sizeof knock);
  fig_n = 0;
  std::memset(door_n, 0, sizeof door_n);
  std::memset(door_lost, 0, sizeof door_lost);
  std::memset(pause_shown, 0, sizeof pause_shown);
}
