/*
 * Turns each option into a count from 10 up to its cap: 0 gives 10, and 25 auction lots give 20.
 */
#include "core/offer_counts.h"

#include <algorithm>

#include "core/events.h"
#include "core/options.h"

namespace {

uint16_t count(int opt, int most) { return difftest_on || opt <= 10 ? 10 : uint16_t(std::min(opt, most)); }

}  // namespace

uint16_t ad_offers_count() { return count(ad_offers_opt, 17); }
uint16_t film_offers_count() { return count(film_offers_opt, 17); }
uint16_t auction_lots_count() { return count(auction_lots_opt, 20); }
