/*
 * Resets both host-side market arrays, raising a first below 11 to 11 so the index stays
 * non-negative.
 */
#include "game/market_extra.h"

#include <cstring>

#include "core/host_mem.h"

void filmoffers_clear(int first) {
  for (int o = first < 11 ? 11 : first; o <= 17; ++o) {
    uint8_t* e = g_dealer_extra + 8 * (o - 11);
    std::memset(e, 0, 8);
    e[7] = 156;
  }
}

void auction_lots_clear() { std::memset(g_lots_extra, 0, sizeof g_lots_extra); }
