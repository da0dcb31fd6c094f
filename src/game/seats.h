// Seats: several players of one game in one engine process. Each seat is a coroutine that runs
// the game's native code on the shared emulated machine with a saved context of its own; seat 0
// runs the world (emulated time, the clock, the computer players), seats 1 and 2 are other
// humans or a watching spectator and run with time frozen.
//
// How other components use it:
// - The game asks the questions below (world_now, seat_paused_by_other, mp_is_human, ...) and
//   calls the yield points (seat_yield ends every game frame; seat_pass inside waits; the frame
//   events call seat_disk_pass). Without seats (seats_n 0) every call gives the single-player
//   answer: the world always moves, no other human exists, nothing yields.
// - The host presents and records another seat through seat_view and hears seat_sound_seat.
// - The rules act inside another human's state only between mp_enter_player and mp_leave.
// - The globals the clock and the sound driver need before seats exist (seats_n, seat_cur,
//   seat_frozen, seats_humans, seat_clock_world, seat_heap_peak, seat_pass_fn) live in
//   core/events.h; seat_station, host_view_seat and new_game_names in core/options.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/coro.h"
#include "core/events.h"
#include "core/options.h"

constexpr int SEATS_MAX = 3;
constexpr uint32_t SEAT_STACK_BYTES = 0x800000;
// The seat heap window: each seat's own far-heap allocations live here.
constexpr uint32_t SEAT_WINDOW_LIN = 0xB0000;
constexpr uint32_t SEAT_WINDOW_BYTES = 0xE8000 - 0xB0000;  // 229,376
// Frames a gone player's pause still holds the world.
constexpr uint64_t SEAT_GONE_HOLD = 701;
// The seat state image: data-segment ranges, five far buffers (u32 length + bytes each), the
// extra film-text cache.
constexpr uint32_t SEAT_IMAGE_RANGE_BYTES = 7439;
constexpr int SEAT_BUFS = 5;
constexpr uint32_t SEAT_FILM_TXT_BYTES = 768;

// ---- per-seat state (index = seat) ----
extern int seat_paused[SEATS_MAX];      // the seat's player shows the pause screen (room -5)
extern int seat_out[SEATS_MAX];         // fired: only watches
extern int seat_gone[SEATS_MAX];        // left the network game for good
extern uint64_t seat_gone_at[SEATS_MAX];
extern int seat_spectator[SEATS_MAX];   // takes no actions of its own (spectator or out)
extern uint64_t seat_turns[SEATS_MAX];
extern uint64_t seat_gap_max[SEATS_MAX], seat_gap_at[SEATS_MAX];
extern uint64_t seat_world_gap, seat_world_gap_at;

// The lockstep client's facts (it sets them when it connects): a network game runs, and which
// seat this process plays.
inline int net_active = 0;
inline int net_seat = 0;

// ---- the scheduler and contexts ----
// Runs the game's entry in seat 0's coroutine and the joining seats round-robin until no seat is
// alive. Called instead of entering the game directly when seats_n is not 0.
void seats_run(void (*entry)());
// Installs the seats' answers into the host's, the script's, the cell store's and the clock's
// hooks (the engine start's installer sequence runs it; seats_run relies on it).
void seats_install();
// Declares to the idle-round watch (core/idle_skip.h) the scheduler's and the rules' state that a
// round of seat 0 may change, and the round counters (seats_install runs it).
void seats_watch();
// The computer players' engine word that the world's state carries across the seats' turns (stored
// in seats.cpp, below the players' folder that reads and sets it).
extern uint16_t ai_stale_range;
void ctx_save(int seat);
void ctx_load(int seat);
bool seat_joined(int seat);
// The seat whose context is in emulated memory (the viewed one while seat_view runs).
int seat_in_memory();
// The saved state image of a seat, null when it has none or it is the seat in memory.
const uint8_t* seat_saved_block(int seat, uint32_t* size);
// The saved copy of a seat's heap window (SEAT_WINDOW_BYTES), null when it is in memory.
const uint8_t* seat_window_of(int seat);
// Calls fn(arg) with that seat's context in memory and puts the loaded one back unchanged;
// false when the seat has no context.
bool seat_view(int seat, void (*fn)(void*), void* arg);
// Into and out of the state of the human seat that plays a station.
bool mp_enter_player(int station);
void mp_leave();
// The yield points.
void seat_yield();
void seat_pass();
void seat_disk_pass();
// The world may advance in this turn.
bool world_now();
// Another human keeps the game paused.
bool seat_paused_by_other();
void seat_mark_gone(int seat);
// The running seat's player leaves the game (fired); exits 0 when no human is left.
void mp_seat_out();
int seat_sound_seat();
uint64_t seat_rounds();
// The seat's player name (--names) or "Player N".
char* seat_name(int seat, char* buf, size_t size);
void seat_stats();
// Back to a run without seats (tests).
void seats_reset();

// ---- the seat state image and the turn steps ----
uint32_t seat_game_size();
uint32_t seat_game_save(uint8_t* buf, uint32_t capacity);
void seat_game_load(const uint8_t* image);
int seat_buf_range(int index, uint32_t* lin, uint32_t* len);
int seat_game_ranges(uint16_t* offsets, uint16_t* lengths, int max);
void seat_game_turn(int seat);
void seat_frame_timer_fresh();
void seat_game_ptrcheck_before();
void seat_game_ptrcheck();
bool seat_game_join_ok();
void seat_spectator_main();
int seat_view_init();
extern int16_t seat_view_room[SEATS_MAX], seat_view_scroll[SEATS_MAX];
extern uint16_t seat_last_ticks[SEATS_MAX];
// The hour word and broadcast phase a seat's status tick last handled.
extern uint16_t seat_seen_hour[SEATS_MAX];
extern uint8_t seat_seen_phase[SEATS_MAX];
// Whether a seat's TV family has its sprites: a joined seat starts without them.
extern uint8_t seat_family_loaded[SEATS_MAX];

// ---- human seats and the rules for several humans ----
void seat_human_main();
void seat_status_tick();
bool mp_is_human(int station);
int mp_third(int a);
int mp_bailiff_target();
int mp_leading_human();
bool mp_nobody_watches();
// Calls fn inside the state of every other human seat that can be entered.
void mp_for_other_humans(void (*fn)());
void mp_office_new_day();
void mp_daily_boss_update();

// ---- seat requests, knocking, the other seats' building view ----
void seat_request(int type);
// Drops a seat's queued door draws and requests (a joining seat starts with none).
void seat_requests_clear(int seat);
bool mp_catch_human(int caught_station, int catcher_station);
void mp_requests_seat0();
void seat_requests_run();
bool mp_day_over();
void mp_wait_humans_home();
int seat_game_room();
void mp_knock(int knocker, int occupant, int floor, int door, int room_kind);
int mp_knock_held(int player, int floor, int door);
void mp_knock_tick();
// Writes the waiting knocker's status text; its length, or text_far when there is none.
uint32_t mp_knock_status_text(uint32_t text_far);
void seat_fig_begin();
void seat_fig_note(int figure, int sprite);
void seat_figures_draw();
void seat_req_door(int a, int b, int c);
void seat_doors_draw();

// ---- the multiplayer state text (the "c" state part) ----
// A bounded text appender: never writes past end, always leaves a terminator.
struct text_cursor {
  char* pos;
  char* end;
};
// Appends formatted text; returns the characters added.
size_t tout(text_cursor* t, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The engine's 64-bit FNV-1a of a byte range.
uint64_t tout_fnv(const void* bytes, size_t length);
// The request queues, catches, the day's end and the knocks, then the other components' lines;
// returns the characters written.
size_t mp_state_text(char* buf, size_t size);
// The other components' state lines, in this order (installed by their owners; null: none).
struct mp_state_hook_set {
  void (*prodtime)(text_cursor* t);
  void (*auction_lots)(text_cursor* t);
  void (*cast_fit)(text_cursor* t);
  void (*ai_improve)(text_cursor* t);
};
extern mp_state_hook_set mp_state_hooks;
// The studio behind a locked door, noted when a human's door check answers 244 (installed by
// the rules; null: none).
inline void (*seat_prodtime_door_check)(int figure) = nullptr;
// The open room's minute work (planner, statistics, contract popup, ad agency, newsroom) that a
// seat's status step runs at each new minute (installed at start-up; null: none).
inline void (*seat_room_minute_update)() = nullptr;
// Installs the game's (game/refresh.cpp).
void room_minute_install();
// A joining human's own part of the network savegame into the data segment; false when none was
// saved (installed by the network savegame; null: none).
inline bool (*seat_saved_part_apply)(int station) = nullptr;
// Back to empty queues, no knocks, no day's end (tests).
void seat_rules_reset();
// Declares the rules' queues, knocks and draw lists to the idle-round watch (seats_watch runs it).
void seat_rules_watch();
