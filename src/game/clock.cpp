// random_n, which reseeds the runtime's generator from the game clock's ticks on every draw, and the
// fourth speed's check of a loaded game (the clock itself is the runtime's, rtl/game_clock.cpp).
#include "game/clock.h"

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/fixes.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "game/natives.h"

uint16_t random_n_calls = 0;

void speed4_after_load() {
  if (!speed4_on() && dg_word(ds::game_speed) == SPEED_FOURTH) dg_set_word(ds::game_speed, SPEED_FASTEST);
}

// ---- random numbers ----

uint16_t random_n(uint16_t n, uint16_t salt) {
  native_prologue_a("random_n", 22);
  uint16_t t = timer_read();
  if (seats_humans) {
    random_n_calls = uint16_t(random_n_calls + 1);
    t = uint16_t(t + 7 * random_n_calls);
  }
  rtl_srand(uint16_t(t + salt + dg_word(ds::rand_base_low)));
  const int r = rtl_rand();
  if (n == 0) {
    if (fix_on(FIX_RANDOM0)) return 1;
    divide_error();
  }
  return uint16_t(r % int16_t(n) + 1);
}
