// Broadcast hours, the schedule marks of programmes still to come, and the stations' share sums.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/rules_data.h"
#include "rules/natives.h"

using namespace rules;

namespace {

// Turns the game clock into schedule hours, marks the films and series that still have a slot
// ahead, and adds up the stations' shares with a ceiling of 95. Both rounded hours build on
// clock_hour, and sched_mark_scheduled starts from the one that rounds after minute 54. Old marks
// are cleared before the slots are read, so a mark left from an earlier run cannot survive.
constexpr uint8_t SCHEDULED = 0x02;  // flags2 of a film or series
constexpr int16_t CONTINUES = 9999;

uint16_t schedule_slot(int p, int k) { return uint16_t(ds::day_schedule.at(p) + 2 * k); }

uint16_t share_sum(int per_station, int16_t (*rating)(int)) {
  int16_t sum = 0;
  for (int p = 1; p <= 3; ++p) {
    loop_charge(uint32_t(per_station));
    if (!out_of_play(p)) sum = as_s16(sum + rating(p));
  }
  // Ratings of 40, 35 and 30 add up to 105 and come back as 95.
  return uint16_t(sum < 95 ? sum : 95);
}

}  // namespace

uint16_t clock_hour() {
  native_prologue_a("clock_hour", 9);
  const int16_t h = dg_s16(ds::game_hour);
  // The broadcast day starts at 17:00: hour 17 gives 0, 23 gives 6, midnight gives 7 and 16 gives
  // 23.
  return uint16_t(h < 17 ? h - 17 + 24 : h - 17);
}

uint16_t clock_hour_round05() {
  native_prologue_a("clock_hour_round05", 10);
  const uint16_t h = clock_hour();
  return uint16_t(h + (dg_s16(ds::game_minute) > 4 ? 1 : 0));
}

uint16_t clock_hour_round55() {
  native_prologue_a("clock_hour_round55", 10);
  const uint16_t h = clock_hour();
  return uint16_t(h + (dg_s16(ds::game_minute) > 54 ? 1 : 0));
}

void sched_mark_scheduled() {
  native_prologue_a("sched_mark_scheduled", 18);
  const size_t film_flags2 = REC_FIELD(ds::film_rec, flags2),
               series_flags2 = REC_FIELD(ds::series_rec, flags2);
  for (uint16_t f = 1; f <= g_nfilms; ++f) {
    loop_charge(9);
    film_set_byte(f, film_flags2, uint8_t(film_byte(f, film_flags2) & ~SCHEDULED));
  }
  for (uint16_t s = 1; s <= g_nseries; ++s) {
    loop_charge(9);
    series_set_byte(s, series_flags2, uint8_t(series_byte(s, series_flags2) & ~SCHEDULED));
  }
  for (int p = 1; p <= 3; ++p) {
    loop_charge(55);
    int16_t s = int16_t(clock_hour_round55());
    // A slot of 9999 belongs to a programme begun earlier, so step back to the slot that holds its
    // id. With 1005 in slot 3 and 9999 in slot 4, a start at 4 becomes 3 and series 5 is marked.
    while (dg_s16(schedule_slot(p, s)) == CONTINUES) {
      loop_charge(13);
      --s;
    }
    for (int k = s; k <= 14; ++k) {
      loop_charge(36);
      const int16_t v = dg_s16(schedule_slot(p, k));
      if (v >= 1 && v <= 999)
        film_set_byte(uint16_t(v), film_flags2, uint8_t(film_byte(uint16_t(v), film_flags2) | SCHEDULED));
      else if (v >= 1001 && v <= 1999)
        series_set_byte(uint16_t(v - 1000), series_flags2,
                        uint8_t(series_byte(uint16_t(v - 1000), series_flags2) | SCHEDULED));
    }
  }
}

uint16_t news_total_share() {
  native_prologue_a("news_total_share", 13);
  return share_sum(17, [](int p) { return int16_t(dg_s8(ds::news_rating.at(p))); });
}

uint16_t program_total_share() {
  native_prologue_a("program_total_share", 13);
  return share_sum(18, [](int p) { return dg_s16(ds::onair_value.at(p)); });
}
