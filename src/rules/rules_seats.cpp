// The rules' seat and computer-player tables, filled with their defaults.
#include "rules/rules_seats.h"

#include "game/seats.h"

rules_seat_ops rules_seats_default() {
  return {mp_is_human, mp_enter_player, mp_leave, mp_for_other_humans, mp_catch_human, mp_knock, mp_knock_held,
          mp_bailiff_target, mp_nobody_watches};
}
rules_seat_ops rules_seats = rules_seats_default();

rules_ai_ops rules_ai_default() {
  return {[] { return false; }, [](uint16_t) { return int32_t(0); }};
}
rules_ai_ops rules_ai = rules_ai_default();
