#include "rules/option_hooks.h"

#include "core/seats.h"
#include "game/loop.h"
#include "rules/adfit.h"
#include "rules/cast_fit.h"
#include "rules/production_time.h"
#include "rules/sign.h"

// Ad fit is reached only through the day's weak references, which pull nothing out of the engine's
// archive: naming it here links it in wherever the options are installed.
extern const void* const rules_option_entries[] = {reinterpret_cast<const void*>(&adfit_on),
                                                   reinterpret_cast<const void*>(&adfit_pick)};

void rules_options_install() {
  game_loop_hooks.tarvisk_sign = tarvisk_sign_loaded;
  game_loop_hooks.prodtime_door_check = prodtime_door_check;
  seat_prodtime_door_check = [](int figure) { prodtime_door_check(uint16_t(figure)); };
  mp_state_hooks.prodtime = prodtime_state;
  mp_state_hooks.cast_fit = cast_fit_state;
}
