// Keeps the hook tables the engine's installers fill and puts them back at the end of the scope: a
// test that runs an installer leaves no hook behind for the tests after it in the same process.
#pragma once
#include "game/seats.h"
#include "game/loop.h"
#include "game/savegame.h"
#include "host/hooks.h"
#include "host/script.h"
#include "rooms/rooms.h"
#include "rules/offer_hooks.h"
#include "rules/rules_seats.h"

struct kept_hooks {
  game_loop_hook_set loop = game_loop_hooks;
  scr_offer_hooks offers = scr_offers;
  savegame_services save = save_svc;
  mp_state_hook_set state = mp_state_hooks;
  script_game_hook_set script = script_game_hooks;
  rules_ai_ops ai = rules_ai;
  void (*door_check)(int) = seat_prodtime_door_check;
  void (*minute)() = seat_room_minute_update;
  void (*end_text)(uint32_t, uint16_t) = rooms::prodtime_end_text;
  kept_hooks() = default;
  kept_hooks(const kept_hooks&) = delete;
  kept_hooks& operator=(const kept_hooks&) = delete;
  ~kept_hooks() {
    game_loop_hooks = loop, scr_offers = offers, save_svc = save, mp_state_hooks = state;
    script_game_hooks = script, rules_ai = ai;
    seat_prodtime_door_check = door_check, seat_room_minute_update = minute, rooms::prodtime_end_text = end_text;
  }
};
