#include "rules/production_time.h"

#include "rules/rules_data.h"

uint16_t prodtime_hour_now() {
  const int16_t h = rules::dg_s16(ds::game_hour);
  return uint16_t(h <= 16 ? h + 24 : h);
}
