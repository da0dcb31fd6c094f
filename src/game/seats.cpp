// The seat scheduler: seat coroutines taking turns, the context switch between seats, the world
// kept still during other seats' turns, the yield points and the questions about seats.
#include "game/seats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/adlib.h"
#include "core/bios.h"
#include "core/dispatch.h"
#include "core/dos.h"
#include "core/idle_skip.h"
#include "core/vga.h"
#include "game/res.h"
#include "host/hooks.h"
#include "host/hr/hr.h"
#include "host/script.h"

// Gives several players turns on one emulated machine. Whichever seat's context is not in memory
// lies in ctx, and loaded names the one that is. seats_run goes round the seats, swaps contexts
// when the next seat is not the loaded one and resumes its coroutine, which returns through a
// yield point. Seats other than 0 run between world_keep and world_back, so time, the world blocks
// and file positions come back as seat 0 left them. Inside a turn, seat_view and mp_enter_player
// put another seat's state in memory for a while without changing loaded.
int seat_paused[SEATS_MAX], seat_out[SEATS_MAX], seat_gone[SEATS_MAX];
uint64_t seat_gone_at[SEATS_MAX];
int seat_spectator[SEATS_MAX];
uint64_t seat_turns[SEATS_MAX];
uint64_t seat_gap_max[SEATS_MAX], seat_gap_at[SEATS_MAX];
uint64_t seat_world_gap, seat_world_gap_at;

// The computer players' stale-range word lives here, with the world state that carries it across
// the seats' turns: the seats save it without reaching up into the players' folder.
uint16_t ai_stale_range = 1;

namespace {

constexpr uint32_t VIDEO_LIN = 0xA0000, VIDEO_BYTES = 0x10000;
// The 8 KB after the data segment: where the program's stack begins, so each seat has its own.
constexpr uint32_t STACK_LIN = 0x45F70, STACK_BYTES = 0x2000;
// Every list that seat_blocks or world_blocks builds must fit in this many entries, since the
// functions that fill it are passed no limit.
constexpr int BLOCKS_MAX = 64;

// Allocated zeroed: a null image or blocks pointer means that buffer has not been allocated yet.
// size is the length of the last saved image, capacity the room allocated for it.
struct seat_ctx {
  uint8_t* image;
  uint32_t capacity, size;
  uint8_t video[VIDEO_BYTES];
  uint8_t stack[STACK_BYTES];
  uint8_t window[SEAT_WINDOW_BYTES];
  cpu_regs regs;
  uint8_t* blocks;
};

// One copy is enough, because only one frozen turn runs at a time and world_back ends it before
// the next world_keep.
struct world_save {
  uint64_t t;
  uint8_t* blocks;
  long pos[64];
};

coro* seat_coro[SEATS_MAX];
seat_ctx* ctx[SEATS_MAX];
void (*seat_entry)() = nullptr;
// Changes only in seats_run, after a full switch. It keeps its value during seat_view and between
// mp_enter_player and mp_leave.
int loaded = 0;
// entered is -1 when no seat is entered. entered_from has meaning only while entered is 0 or more.
int entered = -1, entered_from = 0;
int viewing = -1;
uint64_t round_no = 0;
// Set when seat 0 stops at the end of a game frame and cleared when it stops in the middle of a
// longer sequence. A new seat may join only while it is set.
uint8_t frame_end = 0;
uint64_t world_last = 0;
// The frame of the last world_pass. The start value matches no real frame, so even frame 0 gets
// its pass.
uint64_t passed = UINT64_MAX;
world_save world{};
int check_on = -1;
uint8_t* check_mem = nullptr;
int check_reports = 0;
int gaps_on = -1;
// The scheduler's record of the other seats' turns: at most one per emulated frame each.
uint64_t last_turn[SEATS_MAX];
// had_turn is needed beside last_turn because 0 is also a valid frame number. input_cleared makes
// the input reset happen once per seat.
bool had_turn[SEATS_MAX], input_cleared[SEATS_MAX];

[[noreturn]] void seat_oom() {
  std::fputs("seat: out of memory\n", stderr);
  std::exit(1);
}

// A paused human who is still in the game holds the world; one who left holds it only a while.
bool holds_world(int k) {
  if (!seat_paused[k] || seat_out[k]) return false;
  // With a hold of 701, a player gone at frame 1000 still holds the world at frame 1700 (700 <
  // 701) and releases it at 1701.
  return !seat_gone[k] || frame_no() - seat_gone_at[k] < SEAT_GONE_HOLD;
}

seat_ctx* ctx_new() {
  seat_ctx* c = static_cast<seat_ctx*>(std::calloc(1, sizeof(seat_ctx)));
  if (!c) seat_oom();
  return c;
}

// The saved bytes carry no headers, so the blocks must come in the same order with the same
// lengths at save and at load.
int seat_blocks(state_block* out) {
  int n = vga_seat_blocks(out);
  n += hw_seat_blocks(out + n);
  n += bios_state_blocks(out + n);
  return n;
}

int world_blocks(state_block* out) {
  int n = hw_world_blocks(out);
  n += adlib_state_blocks(out + n);
  out[n++] = {&ai_stale_range, sizeof ai_stale_range};
  return n;
}

size_t blocks_total(const state_block* b, int n) {
  size_t t = 0;
  for (int i = 0; i < n; ++i) t += b[i].len;
  return t;
}

// Packs the blocks end to end; blocks_in undoes it only with an identical list.
void blocks_out(const state_block* b, int n, uint8_t* to) {
  for (int i = 0; i < n; ++i) std::memcpy(to, b[i].p, b[i].len), to += b[i].len;
}

void blocks_in(const state_block* b, int n, const uint8_t* from) {
  for (int i = 0; i < n; ++i) std::memcpy(b[i].p, from, b[i].len), from += b[i].len;
}

void image_save(int k) {
  seat_ctx* c = ctx[k];
  const uint32_t need = seat_game_size();
  // The image's size can differ from save to save. The old bytes are about to be overwritten, so
  // the buffer is replaced rather than grown, with 4096 spare bytes so that a slightly larger
  // image next time needs no new one.
  if (!c->image || c->capacity < need) {
    std::free(c->image);
    c->capacity = need + 4096;
    c->image = static_cast<uint8_t*>(std::malloc(c->capacity));
    if (!c->image) seat_oom();
  }
  c->size = seat_game_save(c->image, c->capacity);
  // A size of 0 means the save failed. The process ends here rather than let a later load use a
  // broken image.
  if (!c->size) {
    std::fprintf(stderr, "seat: cannot save seat %d\n", k);
    std::exit(1);
  }
}

// The part of a context that one human's rules act on: its view, screen and heap.
void light_save(int k) {
  // The emulated stack, the registers and the device blocks are left out, so the running seat's
  // calls go on undisturbed while another seat's state is in place.
  image_save(k);
  std::memcpy(ctx[k]->video, M + VIDEO_LIN, VIDEO_BYTES);
  std::memcpy(ctx[k]->window, M + SEAT_WINDOW_LIN, SEAT_WINDOW_BYTES);
  hr_seat_save(k);
}

void light_load(int k) {
  idle_mem_written();
  seat_game_load(ctx[k]->image);
  std::memcpy(M + VIDEO_LIN, ctx[k]->video, VIDEO_BYTES);
  std::memcpy(M + SEAT_WINDOW_LIN, ctx[k]->window, SEAT_WINDOW_BYTES);
  hr_seat_load(k);
}

// The environment is read once; -1 means not asked yet.
bool check_enabled() {
  if (check_on < 0) check_on = std::getenv("SEAT_CHECK") != nullptr;
  return check_on > 0;
}

void check_take() {
  if (!check_mem) check_mem = static_cast<uint8_t*>(std::malloc(0x100000));
  if (!check_mem) {
    // Without memory for the 1 MB copy the check turns itself off and the game goes on.
    check_on = 0;
    return;
  }
  std::memcpy(check_mem, M, 0x100000);
}

// The world's memory must come back as it left: report every stretch another seat changed.
void check_compare() {
  if (!check_enabled() || !check_mem || check_reports > 20) return;
  const auto differs = [](uint32_t a) { return M[a] != check_mem[a]; };
  for (uint32_t a = 0; a < 0x100000; ++a) {
    if (!differs(a)) continue;
    // A single unchanged byte does not split a stretch, two in a row do. If bytes 10 and 12 differ
    // but 11, 13 and 14 do not, the scan passes 11, sets last to 12, stops at 13 and reports
    // 10..12.
    uint32_t last = a, j = a + 1;
    for (; j < 0x100000; ++j) {
      if (differs(j))
        last = j;
      else if (j + 1 >= 0x100000 || !differs(j + 1))
        break;
    }
    std::printf("[seat check] frame %llu: %05X..%05X changed by another seat (was %02X, now %02X)\n",
                (unsigned long long)frame_no(), a, last, check_mem[a], M[a]);
    // The 21st stretch is still printed, then this notice, and the test at the top keeps every
    // later comparison silent.
    if (++check_reports > 20) {
      std::printf("[seat check] more ...\n");
      return;
    }
    a = j;
  }
}

// Runs just before another seat's turn, and world_back just after it. The buffer is sized on the
// first call and reused, so the block list must not grow later.
void world_keep() {
  state_block b[BLOCKS_MAX];
  const int n = world_blocks(b);
  if (!world.blocks) {
    world.blocks = static_cast<uint8_t*>(std::malloc(blocks_total(b, n)));
    if (!world.blocks) seat_oom();
  }
  blocks_out(b, n, world.blocks);
  world.t = T;
  dos_snapshot_pos(world.pos, 64);
}

void world_back() {
  T = world.t;
  state_block b[BLOCKS_MAX];
  blocks_in(b, world_blocks(b), world.blocks);
  dos_restore_pos(world.pos, 64);
}

// seat_clock_world is one global for all seats. It is put to 0 while others run, and the value
// this seat had is restored once it is resumed.
void suspend() {
  const int w = seat_clock_world;
  seat_clock_world = 0;
  coro_yield();
  seat_clock_world = w;
}

// The world's yield inside a longer sequence: once per emulated frame.
void world_pass() {
  const uint64_t f = frame_no();
  // Waits may call this many times within one frame; only the first call gives up the turn.
  if (f == passed) return;
  passed = f;
  // Seat 0 stops here in the middle of something, so its state must not be copied for a joining
  // seat.
  frame_end = 0;
  suspend();
}

void seat_main(void*) { seat_entry(); }
void human_main(void*) { seat_human_main(); }
void spectator_main(void*) { seat_spectator_main(); }

// The new seat starts as a copy of whatever is in emulated memory. The caller makes sure that is
// seat 0's context, stopped at a frame end.
void join(int k) {
  ctx[k] = ctx_new();
  ctx_save(k);
  const bool human = seat_station[k] != 0;
  // A seat without a station is always a spectator; a human is one only if already out of the
  // game.
  seat_spectator[k] = human ? seat_out[k] : 1;
  seat_coro[k] = coro_new(human ? human_main : spectator_main, nullptr, SEAT_STACK_BYTES);
  if (human)
    std::printf("[seats] seat %d joins as the human on station %d%s in round %llu, frame %llu\n", k, seat_station[k],
                seat_out[k] ? " (out of the game: watching)" : "", (unsigned long long)round_no,
                (unsigned long long)frame_no());
  else
    std::printf("[seats] seat %d joins as a spectator in round %llu, frame %llu\n", k, (unsigned long long)round_no,
                (unsigned long long)frame_no());
}

// The host's hook takes a plain function without an argument, so the function pointer itself
// travels through seat_view's argument.
int hook_seat_view(int k, void (*fn)()) {
  return seat_view(k, [](void* f) { reinterpret_cast<void (*)()>(f)(); }, reinterpret_cast<void*>(fn));
}

}  // namespace

// Copies the context in memory into seat k's slot, whichever seat it belongs to. join relies on
// this to clone seat 0.
void ctx_save(int k) {
  if (!ctx[k]) ctx[k] = ctx_new();
  seat_ctx* c = ctx[k];
  image_save(k);
  std::memcpy(c->video, M + VIDEO_LIN, VIDEO_BYTES);
  std::memcpy(c->stack, M + STACK_LIN, STACK_BYTES);
  std::memcpy(c->window, M + SEAT_WINDOW_LIN, SEAT_WINDOW_BYTES);
  c->regs = R;
  hr_seat_save(k);
  state_block b[BLOCKS_MAX];
  const int n = seat_blocks(b);
  if (!c->blocks) {
    c->blocks = static_cast<uint8_t*>(std::malloc(blocks_total(b, n)));
    if (!c->blocks) seat_oom();
  }
  blocks_out(b, n, c->blocks);
}

// Seat k must have been saved before, since a fresh context has neither image nor blocks. Whatever
// is in memory is overwritten, so callers save it first if it is still needed.
void ctx_load(int k) {
  idle_mem_written();
  const seat_ctx* c = ctx[k];
  seat_game_load(c->image);
  std::memcpy(M + VIDEO_LIN, c->video, VIDEO_BYTES);
  std::memcpy(M + STACK_LIN, c->stack, STACK_BYTES);
  std::memcpy(M + SEAT_WINDOW_LIN, c->window, SEAT_WINDOW_BYTES);
  hr_seat_load(k);
  R = c->regs;
  state_block b[BLOCKS_MAX];
  blocks_in(b, seat_blocks(b), c->blocks);
}

void seats_run(void (*entry)()) {
  seat_entry = entry;
  // Registered at exit so that the figures also appear when mp_seat_out ends the process.
  if (std::getenv("SEAT_STATS")) std::atexit(seat_stats);
  for (seat_ctx*& c : ctx) c = nullptr;
  // Still empty, which is fine: loaded starts at 0, so seat 0 is saved before it is ever loaded.
  ctx[0] = ctx_new();
  seat_coro[0] = coro_new(seat_main, nullptr, SEAT_STACK_BYTES);
  for (int k = 0; k < SEATS_MAX; ++k) last_turn[k] = 0, had_turn[k] = input_cleared[k] = false;
  loaded = 0;
  // Below 0 means that no seat's turn is running; the yield points then return at once.
  seat_cur = -1;
  for (;;) {
    bool waiting = false;
    for (int i = 0; i < seats_n && i < SEATS_MAX; ++i) {
      coro* c = seat_coro[i];
      if (!c || coro_done(c)) continue;
      if (i > 0) {
        // Another seat gets at most one turn per emulated frame.
        const uint64_t f = frame_no();
        // Without this limit, seats with frozen time could run several turns in one frame. A
        // skipped seat still counts as waiting, so the loop does not end.
        if (had_turn[i] && f == last_turn[i]) {
          waiting = true;
          continue;
        }
        // The longest wait is kept for the statistics: a last turn at frame 100 and the next at
        // 103 give 3. The first turn has nothing to measure from.
        if (had_turn[i] && f - last_turn[i] > seat_gap_max[i]) seat_gap_max[i] = f - last_turn[i], seat_gap_at[i] = f;
        last_turn[i] = f;
        had_turn[i] = true;
      }
      if (i != loaded) {
        // Taken when seat 0's context leaves memory and compared when it is back, so one
        // comparison covers all the seats that ran in between.
        if (loaded == 0 && check_enabled()) check_take();
        ctx_save(loaded);
        ctx_load(i);
        if (i == 0) check_compare();
        loaded = i;
      }
      if (i == 0) {
        seat_cur = 0;
        seat_frame_timer_fresh();
        ++seat_turns[0];
        coro_resume(c);
        seat_cur = -1;
      } else {
        // The joining seat's context was copied from seat 0, so input that came along is dropped
        // before its first turn. This must follow ctx_load to act on the right seat.
        if (!input_cleared[i]) bios_input_clear(), input_cleared[i] = true;
        // Nothing a seat does in its turn moves the world's time, timers, chip or files.
        world_keep();
        seat_frozen = 1;
        seat_cur = i;
        seat_game_turn(i);
        host_seat_input(i, seat_spectator[i]);
        seat_game_ptrcheck_before();
        ++seat_turns[i];
        coro_resume(c);
        seat_game_ptrcheck();
        seat_cur = -1;
        seat_frozen = 0;
        world_back();
      }
      if (!coro_done(c)) waiting = true;
    }
    ++round_no;
    // Reached with waiting false only when every existing seat's coroutine has finished.
    if (!waiting) return;
    // Joins wait for the end of the round and for seat 0's context to be in memory, because join
    // copies what is there.
    for (int k = 1; k < seats_n && k < SEATS_MAX; ++k)
      if (!seat_coro[k] && loaded == 0 && frame_end && seat_game_join_ok()) join(k);
  }
}

// The lambdas that take a seat number check its range, so callers in the host and the script may
// pass any value.
void seats_install() {
  seat_pass_fn = seat_pass;
  runtime_hooks.seat_disk_pass = seat_disk_pass;
  host_game_hooks.seat_view = hook_seat_view;
  host_game_hooks.seat_gone = [] { return int(seat_gone[0] && !seat_out[0]); };
  script_game_hooks.seat_out = [](int k) { return k >= 0 && k < SEATS_MAX ? seat_out[k] : 0; };
  script_game_hooks.seat_mark_gone = seat_mark_gone;
  script_game_hooks.seat_is_gone = [](int k) { return k >= 0 && k < SEATS_MAX ? seat_gone[k] : 0; };
  hr_seat_heap_peak = [](int k) { return k >= 0 && k < SEAT_HEAP_SLOTS ? seat_heap_peak[k] : 0u; };
  hr_seat_buf_range = [](int, int index, uint32_t* lin, uint32_t* len) { return seat_buf_range(index, lin, len); };
  // The sound host plays the heard seat's driver with that seat's heap in place.
  seat_sound_seat_fn = seat_sound_seat;
  seat_joined_fn = [](int k) { return int(seat_joined(k)); };
  seat_window_of_fn = seat_window_of;
  // World state outside the machine decides a waiting round as much as memory does.
  idle_watch_state(&ai_stale_range, sizeof ai_stale_range);
  seats_watch();
}

void seats_watch() {
  // What seat 0's rounds may change in the scheduler: the frame's yield and pass, another seat
  // joining or taking its turn (that switches the context, which spoils a watch anyway). Every
  // round counts itself and seat 0's turn: those are the round counters.
  idle_watch_state(seat_paused, sizeof seat_paused);
  idle_watch_state(seat_out, sizeof seat_out);
  idle_watch_state(seat_gone, sizeof seat_gone);
  idle_watch_state(seat_gone_at, sizeof seat_gone_at);
  idle_watch_state(seat_spectator, sizeof seat_spectator);
  // Leaves out element 0, which is declared below as a counter: with three seats, the last 16 of
  // the 24 bytes are watched.
  idle_watch_state(seat_turns + 1, sizeof seat_turns - sizeof seat_turns[0]);
  idle_watch_state(seat_gap_max, sizeof seat_gap_max);
  idle_watch_state(seat_gap_at, sizeof seat_gap_at);
  idle_watch_state(&seat_world_gap, sizeof seat_world_gap);
  idle_watch_state(&seat_world_gap_at, sizeof seat_world_gap_at);
  idle_watch_state(seat_coro, sizeof seat_coro);
  idle_watch_state(&loaded, sizeof loaded);
  idle_watch_state(&entered, sizeof entered);
  idle_watch_state(&frame_end, sizeof frame_end);
  idle_watch_state(&world_last, sizeof world_last);
  idle_watch_state(&passed, sizeof passed);
  idle_watch_state(last_turn, sizeof last_turn);
  idle_watch_state(had_turn, sizeof had_turn);
  idle_watch_state(input_cleared, sizeof input_cleared);
  idle_watch_counter(&round_no);
  idle_watch_counter(&seat_turns[0]);
  seat_rules_watch();
}

// True for seat 0 as well, once seats_run has created it. It stays true after a seat's coroutine
// has finished.
bool seat_joined(int k) { return k >= 0 && k < seats_n && k < SEATS_MAX && ctx[k] && seat_coro[k]; }

int seat_in_memory() { return viewing >= 0 ? viewing : loaded; }

const uint8_t* seat_saved_block(int k, uint32_t* size) {
  // Cleared first, so a refused call leaves a size of 0.
  if (size) *size = 0;
  // The seat in memory is refused because its saved image dates from its last switch and may be
  // out of date.
  if (k < 0 || k >= SEATS_MAX || !ctx[k] || !ctx[k]->image || k == seat_in_memory()) return nullptr;
  if (size) *size = ctx[k]->size;
  return ctx[k]->image;
}

const uint8_t* seat_window_of(int k) {
  if (k < 0 || k >= SEATS_MAX || !ctx[k] || !seat_coro[k]) return nullptr;
  // An entered seat's window is in memory too, as light_load brought it in, so the entered seat
  // takes precedence over loaded here.
  if (k == (entered >= 0 ? entered : loaded)) return nullptr;
  return ctx[k]->window;
}

bool seat_view(int k, void (*fn)(void*), void* arg) {
  if (k < 0 || k >= seats_n || k >= SEATS_MAX || !ctx[k]) return false;
  const int was = loaded;
  // Saving first keeps the loaded seat's latest state, which the load would overwrite. When k is
  // already loaded nothing is copied, and changes made by fn then stay.
  if (k != was) ctx_save(was), ctx_load(k);
  viewing = k;
  fn(arg);
  viewing = -1;
  // The viewed seat only looked: its context is not saved.
  if (k != was) ctx_load(was);
  return true;
}

bool mp_enter_player(int station) {
  // Entering does not nest and works only inside a seat's turn.
  if (!seats_humans || entered >= 0 || seat_cur < 0) return false;
  int k = 0;
  while (k < seats_n && k < SEATS_MAX && seat_station[k] != station) ++k;
  // The seat already in memory needs no entering and is refused, as is a station no seat plays or
  // a seat that has not joined.
  if (k >= seats_n || k >= SEATS_MAX || k == loaded || !ctx[k] || !seat_coro[k]) return false;
  light_save(loaded);
  light_load(k);
  entered = k;
  entered_from = loaded;
  // Code that asks for the current seat now gets the entered one, while loaded still names the
  // seat whose turn it is.
  seat_cur = k;
  return true;
}

void mp_leave() {
  if (entered < 0) return;
  // Unlike seat_view, this keeps what was changed: the entered seat is saved before the first
  // seat's state returns, and finds the changes at its next turn.
  light_save(entered);
  light_load(entered_from);
  seat_cur = entered_from;
  entered = -1;
}

void seat_yield() {
  // Yielding while another seat is entered would make seats_run save that seat's memory under
  // loaded, so it is refused.
  if (!seats_n || seat_cur < 0 || entered >= 0) return;
  if (seat_cur == 0) {
    frame_end = 1;
    const uint64_t f = frame_no();
    // world_last is 0 until the first yield, so the first frame gives no gap. Yields at frames 500
    // and 520 give 20, which also passes the 16-frame limit for the printed line below.
    if (world_last && f - world_last > seat_world_gap) seat_world_gap = f - world_last, seat_world_gap_at = f;
    if (gaps_on < 0) gaps_on = std::getenv("SEAT_GAPS") != nullptr;
    if (gaps_on && world_last && f - world_last >= 16)
      std::printf("[gap] %llu..%llu (%llu)\n", (unsigned long long)world_last, (unsigned long long)f,
                  (unsigned long long)(f - world_last));
    world_last = f;
  }
  suspend();
}

void seat_pass() {
  if (seats_n < 2 || seat_cur < 0 || entered >= 0) return;
  // Seat 0 stops at most once per frame here. Other seats simply suspend, as seats_run already
  // limits their turns.
  if (seat_cur == 0) return world_pass();
  suspend();
}

// Lets the others run while seat 0 waits for the disk. It goes through world_pass, so it shares
// the once-per-frame limit with seat_pass and bars joins.
void seat_disk_pass() {
  if (seats_n < 2 || seat_cur != 0 || entered >= 0 || interp_depth != 0) return;
  if (!seat_disk_busy || seat_res_busy()) return;
  world_pass();
}

bool world_now() {
  if (!seats_n) return true;
  if (seat_cur != 0) return false;
  if (!seats_humans) return true;
  // Starts at 1: seat 0's own pause is not looked at here, only those of the other humans.
  for (int k = 1; k < seats_n && k < SEATS_MAX; ++k)
    if (holds_world(k)) return false;
  return true;
}

// Unlike world_now, this counts seat 0 too and leaves out only the asking seat.
bool seat_paused_by_other() {
  if (!seats_humans) return false;
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k)
    if (k != seat_cur && holds_world(k)) return true;
  return false;
}

void seat_mark_gone(int k) {
  // A repeated call must not move seat_gone_at, as that would restart the time for which the
  // absent player's pause holds the world.
  if (k < 0 || k >= SEATS_MAX || seat_gone[k]) return;
  seat_gone[k] = 1;
  seat_gone_at[k] = frame_no();
  std::printf("[seats] seat %d's player is gone, frame %llu: absent from now on\n", k,
              (unsigned long long)frame_no());
}

void mp_seat_out() {
  // Between mp_enter_player and mp_leave this is the entered seat, so a rule can put out a human
  // other than the one whose turn runs.
  const int k = seat_cur;
  if (k < 0 || k >= SEATS_MAX || seat_out[k]) return;
  seat_out[k] = 1;
  seat_spectator[k] = 1;
  // Only the process that plays this seat sends the message.
  if (net_active && k == net_seat && host_hooks.net_send) host_hooks.net_send("OUT");
  std::printf("[seats] seat %d (station %d) is out of the game, frame %llu\n", k, seat_station[k],
              (unsigned long long)frame_no());
  // One human still in the game is enough to go on; seats with station 0 are spectators and do not
  // count.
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
  // Station 0 stands for an invalid seat number. Stations 1 to 3 pick names 0 to 2, and without a
  // name seat 2 becomes "Player 3".
  const int s = k >= 0 && k < SEATS_MAX ? seat_station[k] : 0;
  if (s >= 1 && s <= 3 && new_game_names[s - 1][0])
    std::snprintf(buf, size, "%s", new_game_names[s - 1]);
  else
    std::snprintf(buf, size, notice_german ? "Spieler %lld" : "Player %lld", (long long)k + 1);  // any k without overflow
  return buf;
}

void seat_stats() {
  std::printf("[seats] rounds %llu, turns:", (unsigned long long)round_no);
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k) std::printf(" %llu", (unsigned long long)seat_turns[k]);
  std::printf("\n");
  // Starts at 1 because seat 0 has no turn gap; the world's gap below covers it.
  for (int k = 1; k < seats_n && k < SEATS_MAX; ++k)
    std::printf("[seats] seat %d waited at most %llu frames for a turn (until frame %llu)\n", k,
                (unsigned long long)seat_gap_max[k], (unsigned long long)seat_gap_at[k]);
  std::printf("[seats] the world stood at most %llu frames (until frame %llu)\n", (unsigned long long)seat_world_gap,
              (unsigned long long)seat_world_gap_at);
  for (int k = 1; k < seats_n && k < SEATS_MAX; ++k)
    std::printf("[seats] seat %d's heap reached %u of %u bytes\n", k, seat_heap_peak[k], SEAT_WINDOW_BYTES);
}

// Must be called from outside the seats' coroutines, since it frees them. The world and check
// buffers stay allocated for the next run.
void seats_reset() {
  for (int k = 0; k < SEATS_MAX; ++k) {
    seat_paused[k] = seat_out[k] = seat_gone[k] = seat_spectator[k] = 0;
    seat_gone_at[k] = seat_turns[k] = seat_gap_max[k] = seat_gap_at[k] = 0;
    seat_view_room[k] = seat_view_scroll[k] = 0;
    seat_last_ticks[k] = 0;
    coro_free(seat_coro[k]);
    seat_coro[k] = nullptr;
    // The inner buffers go first, as their pointers live in the context itself.
    if (ctx[k]) std::free(ctx[k]->image), std::free(ctx[k]->blocks), std::free(ctx[k]);
    ctx[k] = nullptr;
  }
  seat_world_gap = seat_world_gap_at = 0;
  round_no = 0;
  loaded = 0, entered = -1, entered_from = 0, viewing = -1;
  frame_end = 0, world_last = 0, passed = UINT64_MAX;
  // Back to -1, so the environment switches are read again in the next run.
  check_on = -1, check_reports = 0, gaps_on = -1;
  seats_n = 0, seat_cur = 0, seat_frozen = 0, seats_humans = 0;
  net_active = 0, net_seat = 0;
  seat_rules_reset();
}
