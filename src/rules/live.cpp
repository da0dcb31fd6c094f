// Live films: the nightly check for missed dates, and the new dates of the two recurring events.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/callees.h"
#include "rules/rules_data.h"
#include "rules/natives.h"

using namespace rules;

namespace {

constexpr int LIVE_ROW = 7;

int16_t live_day(uint16_t film) { return int16_t(far_word(rec_film(film), REC_FIELD(ds::film_rec, live_day))); }

// The counter counts the repetitions left; when they have run out the film leaves its owner.
void reschedule(uint16_t film, uint16_t counter, int16_t reset, int days_on, int16_t slot) {
  const int16_t old = dg_s16(counter);
  dg_set_word(counter, uint16_t(old - 1));
  if (old <= 0) {
    callee::program_withdraw(film);
    dg_set_word(counter, uint16_t(reset));
    return;
  }
  far_set_word(rec_film(film), REC_FIELD(ds::film_rec, live_day), uint16_t(today() + days_on));
  far_set_word(rec_film(film), REC_FIELD(ds::film_rec, live_slot), uint16_t(slot));
}

}  // namespace

void live187_reschedule() {
  native_prologue_a("live187_reschedule", 19);
  reschedule(187, ds::live187_counter, 5, 2, 3);
}

void live29_reschedule() {
  native_prologue_a("live29_reschedule", 18);
  reschedule(29, ds::live29_counter, 3, 3, 4);
}

void live_check_missed() {
  native_prologue_a("live_check_missed", 14);
  for (int p = 1; p <= 3; ++p) {
    loop_charge(90);
    const uint16_t row = uint16_t(ds::library_lists.at(p) + 8 * LIVE_ROW);
    const uint16_t count = uint16_t(ds::library_lists.at(p) + REC_FIELD(ds::library_rec, count) + LIVE_ROW);
    // A withdrawal closes the gap; the film moving into place j waits for another night.
    for (int j = 0; j < dg_s8(count); ++j) {
      loop_charge(85);
      const uint16_t b = dg_word(uint16_t(row + 2 * j));
      if (live_day(b) != today()) continue;
      if (b == 187) {
        live187_reschedule();
      } else if (b == 29) {
        live29_reschedule();
      } else {
        callee::program_withdraw(b);
        msg_post(275, uint16_t(p), b, 0, 0, 0, 0);
      }
    }
  }
}
