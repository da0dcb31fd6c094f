// What the rules ask of the human seats and the computer players, through one table each. The
// seat table starts at the engine core's seat services (single-player answers without human
// seats); the computer players' hook stays off until they install theirs.
#pragma once
#include <cstdint>

struct rules_seat_ops {
  bool (*is_human)(int station);
  bool (*enter)(int station);  // true: now inside that human's state until leave
  void (*leave)();
  void (*for_other_humans)(void (*fn)());
  bool (*catch_human)(int caught, int catcher);
  void (*knock)(int knocker, int occupant, int floor, int door, int room_kind);
  int (*knock_held)(int figure, int floor, int door);
  int (*bailiff_target)();      // a station deep in debt that the bailiff visits, 0 none
  bool (*nobody_watches)();     // no human looks at the building's ground floor
};
extern rules_seat_ops rules_seats;
// The engine core's services, the table's start.
rules_seat_ops rules_seats_default();

// Inside a station's human seat for the scope, when it belongs to another human; else nothing.
struct seat_scope {
  bool entered;
  explicit seat_scope(int station) : entered(rules_seats.enter(station)) {}
  ~seat_scope() {
    if (entered) rules_seats.leave();
  }
  seat_scope(const seat_scope&) = delete;
  seat_scope& operator=(const seat_scope&) = delete;
};

struct rules_ai_ops {
  bool (*improve_on)();                    // the improvement option is in force
  int32_t (*follow_fees)(uint16_t station);  // fees it keeps apart in the daily costs
};
extern rules_ai_ops rules_ai;
rules_ai_ops rules_ai_default();
