// The game clock (seconds since 17:00 folded from the music driver's timer ticks), the timer module
// that owns the tick word, and debug_nop: the resource loaders stop and restart the clock around every
// disk access, and the game's own modules read it.
#include "rtl/game_clock.h"

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/options.h"
#include "core/ds_map.h"
#include "rtl/snd.h"
#include "rtl/natives.h"

bool speed4_on() { return fourth_speed_opt > 0 && !difftest_on; }
bool speed4_fine_clock() { return speed4_on() && dg_word(ds::game_speed) == SPEED_FOURTH; }
namespace {

// -(50 / anim_rate): the stamp that lets the first throttled frame after a restart run at once.
uint16_t stamp_now() { return uint16_t(-native_div<int16_t>(50, dg_s16(ds::anim_rate))); }

// game_speed (signed) times the tick word, as the game's 32-bit product.
uint32_t speed_times_ticks() { return uint32_t(int32_t(dg_s16(ds::game_speed)) * int32_t(timer_read())); }

void put_word(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

bool game_clock_acts() { return seat_cur < 0 || (seat_cur == 0 && seats_humans == 0) || seat_clock_world; }

// ---- timer module ----

void timer_init() { native_prologue_a("timer_init", 3); }

void timer_reset() {
  native_prologue_a("timer_reset", 2);
  dg_set_word(ds::timer_ticks, 0);
}

void timer_stop() { native_prologue_a("timer_stop", 1); }

uint16_t timer_read() {
  native_prologue_a("timer_read", 3);
  return dg_word(ds::timer_ticks);
}

uint16_t timer_start(uint16_t v) {
  native_prologue_a("timer_start", 11);
  dg_set_word(ds::timer_ticks, v);
  // The driver keeps its tick words in the timer window; it is told where that window lies.
  return uint16_t(rtl_snd_drv_set_ticks_w(ds::timer_window.off, DGROUP_SEG));
}

void debug_nop() { native_prologue_a("debug_nop", 1); }

// ---- game clock ----

void game_clock_reset() {
  if (!game_clock_acts()) return;
  native_prologue_a("game_clock_reset", 12);
  timer_reset();
  timer_start(0);
  dg_set_dword(ds::clock_acc, 0);
  dg_set_word(ds::clock_running, uint16_t(dg_word(ds::clock_running) + 1));
  debug_nop();
  if (seats_humans) dg_set_word(ds::frame_stamp, stamp_now());
}

uint16_t game_clock_stop(uint16_t ax) {
  if (!game_clock_acts()) return ax;
  native_prologue_a("game_clock_stop", 18);
  uint16_t result = ax;
  if (dg_word(ds::clock_paused) == 0) {
    uint32_t p = speed_times_ticks();
    dg_set_dword(ds::clock_acc, dg_far(ds::clock_acc) + p);
    result = uint16_t(p);
  }
  // The tick word stays: the next start drops what arrives until then.
  timer_stop();
  dg_set_word(ds::clock_running, uint16_t(dg_word(ds::clock_running) - 1));
  debug_nop();
  return result;
}

uint16_t game_clock_start() {
  if (!game_clock_acts()) return dg_word(ds::frame_stamp);
  native_prologue_a("game_clock_start", 15);
  timer_reset();
  timer_start(0);
  dg_set_word(ds::frame_stamp, stamp_now());
  dg_set_word(ds::clock_running, uint16_t(dg_word(ds::clock_running) + 1));
  debug_nop();
  return dg_word(ds::frame_stamp);
}

uint16_t game_clock_get(uint8_t* out) {
  native_prologue_a("game_clock_get", 7);
  uint16_t s = dg_word(ds::clock_secs);
  put_word(out, s);
  return s;
}

void game_clock_update(uint8_t* out) {
  native_prologue_a("game_clock_update", 81);
  uint16_t ticks = 0;
  if (dg_word(ds::clock_paused) == 0) {
    ticks = timer_read();
    if (ticks > 59999) {
      game_clock_stop(0);
      game_clock_start();
      ticks = timer_read();
    }
  }
  dg_set_word(ds::clock_ticks, ticks);
  const uint32_t acc = dg_far(ds::clock_acc), speed = dg_word(ds::game_speed);
  // The plain formula drops the ticks' remainder before multiplying: seconds advance in steps of
  // the speed. The fine one multiplies first.
  const uint32_t secs32 = speed4_fine_clock() ? (acc + speed * ticks) / 50 : acc / 50 + (ticks / 50u) * speed;
  const uint16_t secs = uint16_t(secs32);
  put_word(out, secs);
  dg_set_word(ds::clock_secs, secs);
  const int s = int16_t(secs);
  const int h = s / 3600;
  const int minute = s / 60 - 60 * h;
  dg_set_word(ds::game_hour, uint16_t(s <= 25199 ? h + 17 : h - 7));
  dg_set_word(ds::game_minute, uint16_t(minute));
  dg_set_word(ds::game_second, uint16_t(s - 3600 * h - 60 * minute));
}

uint16_t game_clock_pause(uint16_t ax) {
  if (!game_clock_acts()) return ax;
  native_prologue_a("game_clock_pause", 21);
  const uint16_t depth = dg_word(ds::pause_depth);
  dg_set_word(ds::pause_depth, uint16_t(depth + 1));
  if (depth != 0) return ax;
  dg_set_dword(ds::clock_acc, dg_far(ds::clock_acc) + speed_times_ticks());
  const uint16_t r = timer_start(0);
  dg_set_word(ds::clock_paused, 1);
  return r;
}

uint16_t game_clock_resume(uint16_t ax) {
  if (!game_clock_acts()) return ax;
  native_prologue_a("game_clock_resume", 11);
  const uint16_t depth = uint16_t(dg_word(ds::pause_depth) - 1);
  dg_set_word(ds::pause_depth, depth);
  if (depth != 0) return ax;
  dg_set_word(ds::clock_paused, 0);
  const uint16_t r = timer_start(0);
  dg_set_word(ds::frame_stamp, 0);
  return r;
}
