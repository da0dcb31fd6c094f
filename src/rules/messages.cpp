// The station's message queue: the one writer of its records.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/callees.h"
#include "rules/rules_data.h"
#include "rules/rules_seats.h"
#include "rules/natives.h"

using namespace rules;

// Writes one message into the queue of the station it is meant for, switching to another human's
// seat first and repeating the call there.
void msg_post(uint16_t number, uint16_t station, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5) {
  // Another human's message goes into that human's own queue, charged there.
  if (station != local_station() && rules_seats.is_human(station)) {
    seat_scope seat(station);
    if (seat.entered) {
      msg_post(number, station, a1, a2, a3, a4, a5);
      return;
    }
  }
  native_prologue_a("msg_post", 59);
  // A station that is not loaded here gets no record, though the call has been charged.
  if (station != local_station()) return;
  // A record takes 26 bytes, with the number at 0 and the arguments at 2 to 21; a msg_count of 3
  // puts the message at offset 78.
  const uint16_t rec = uint16_t(ds::player_message.off + 26 * dg_s8(ds::msg_count));
  dg_set_word(rec, number);
  const uint32_t args[5] = {a1, a2, a3, a4, a5};
  for (int i = 0; i < 5; ++i) dg_set_dword(uint16_t(rec + 2 + 4 * i), int32_t(args[i]));
  dg_set_word(REC_FIELD(ds::player_message_rec, day).of(rec), dg_word(ds::game_day));
  dg_set_word(REC_FIELD(ds::player_message_rec, hour).of(rec), dg_word(ds::game_hour));
  callee::msg_count_new(station);
  callee::planner_refresh();
}
