// The seat scheduler: the seats' questions, the yield points and the per-seat flags.
#include "core/seats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>


int seat_paused[SEATS_MAX], seat_out[SEATS_MAX], seat_gone[SEATS_MAX];
// Frame stamp set together with seat_gone; it is read only while that flag is set.
uint64_t seat_gone_at[SEATS_MAX];
int seat_spectator[SEATS_MAX];
uint64_t seat_turns[SEATS_MAX];
uint64_t seat_gap_max[SEATS_MAX], seat_gap_at[SEATS_MAX];
uint64_t seat_world_gap, seat_world_gap_at;
int16_t seat_view_room[SEATS_MAX], seat_view_scroll[SEATS_MAX];
uint16_t seat_last_ticks[SEATS_MAX];

namespace {

uint64_t round_no = 0;

// A paused human who is still in the game holds the world; one who left holds it only a while.
bool holds_world(int k) {
  // An out seat never holds, even if its pause flag is still set. A gone seat that is paused holds
  // until SEAT_GONE_HOLD frames have passed since its stamp; at exactly that difference it lets
  // go.
  if (!seat_paused[k] || seat_out[k]) return false;
  return !seat_gone[k] || frame_no() - seat_gone_at[k] < SEAT_GONE_HOLD;
}

}  // namespace

// Answers true on seat 0's turn only, unless there are no seats at all. Pauses count only when
// seats_humans is nonzero.
bool world_now() {
  if (!seats_n) return true;
  if (seat_cur != 0) return false;
  if (!seats_humans) return true;
  // Starts at 1 because seat 0 is the current seat here, and its own pause is not consulted.
  for (int k = 1; k < seats_n && k < SEATS_MAX; ++k)
    if (holds_world(k)) return false;
  return true;
}

// Unlike world_now, this may be asked on any seat's turn, so the scan includes seat 0 and skips
// the asker.
bool seat_paused_by_other() {
  if (!seats_humans) return false;
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k)
    if (k != seat_cur && holds_world(k)) return true;
  return false;
}

void seat_mark_gone(int k) {
  // A repeated call must not move the stamp, or the hold would start over each time.
  if (k < 0 || k >= SEATS_MAX || seat_gone[k]) return;
  seat_gone[k] = 1;
  seat_gone_at[k] = frame_no();
  std::printf("[seats] seat %d's player is gone, frame %llu: absent from now on\n", k,
              (unsigned long long)frame_no());
}

void mp_seat_out() {
  const int k = seat_cur;
  if (k < 0 || k >= SEATS_MAX || seat_out[k]) return;
  seat_out[k] = 1;
  seat_spectator[k] = 1;
  std::printf("[seats] seat %d (station %d) is out of the game, frame %llu\n", k, seat_station[k],
              (unsigned long long)frame_no());
  // A nonzero station marks a human seat. One such seat still in keeps the process running;
  // otherwise control falls through to the exit.
  for (int j = 0; j < seats_n && j < SEATS_MAX; ++j)
    if (seat_station[j] && !seat_out[j]) return;
  std::printf("[seats] every human is out: the game ends, frame %llu\n", (unsigned long long)frame_no());
  std::fflush(stdout);
  std::exit(0);
}

int seat_sound_seat() { return net_active ? net_seat : host_view_seat; }

uint64_t seat_rounds() { return round_no; }

char* seat_name(int k, char* buf, size_t size) {
  if (!buf || !size) return buf;
  // An index out of range becomes station 0, which fails the 1 to 3 test below and so gets the
  // numbered name. Station 2 reads new_game_names[1]; with that name empty, seat 1 becomes "Player
  // 2".
  const int s = k >= 0 && k < SEATS_MAX ? seat_station[k] : 0;
  if (s >= 1 && s <= 3 && new_game_names[s - 1][0])
    std::snprintf(buf, size, "%s", new_game_names[s - 1]);
  else
    std::snprintf(buf, size, notice_german ? "Spieler %d" : "Player %d", k + 1);
  return buf;
}

// Without seats nothing yields.
void seat_yield() {}
void seat_pass() {}
void seat_disk_pass() {}

int seat_in_memory() { return 0; }
bool seat_joined(int) { return false; }
const uint8_t* seat_saved_block(int, uint32_t* size) {
  // The size is zeroed so that a caller reading it sees an empty block beside the null pointer.
  if (size) *size = 0;
  return nullptr;
}
const uint8_t* seat_window_of(int) { return nullptr; }
bool seat_view(int, void (*)(void*), void*) { return false; }
bool mp_enter_player(int) { return false; }
void mp_leave() {}

void seats_reset() {
  for (int k = 0; k < SEATS_MAX; ++k) {
    seat_paused[k] = seat_out[k] = seat_gone[k] = seat_spectator[k] = 0;
    seat_gone_at[k] = seat_turns[k] = seat_gap_max[k] = seat_gap_at[k] = 0;
    seat_view_room[k] = seat_view_scroll[k] = 0;
    seat_last_ticks[k] = 0;
  }
  seat_world_gap = seat_world_gap_at = 0;
  round_no = 0;
  // With no seats, world_now answers true again whatever the other flags say.
  seats_n = 0;
  seat_cur = 0;
  seat_frozen = 0;
  seats_humans = 0;
  net_active = 0;
  net_seat = 0;
}
