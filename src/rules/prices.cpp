// Rounding and the prices of films and series.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/rules_data.h"
#include "rules/natives.h"

using namespace rules;

namespace {

// Rounds to the nearest multiple of n by adding half of n before the division: with n 1000, 1499
// becomes 1999 and gives 1000, while 1500 becomes 2000 and stays 2000. The sum is formed unsigned
// so that an overflow wraps instead of being undefined.
int32_t round_plain(int32_t x, int32_t n) {
  const int32_t half = n >> 1;
  return mul32(native_div<int32_t>(int32_t(uint32_t(x) + uint32_t(half)), n), n);
}

}  // namespace

uint32_t round_to(uint32_t x, uint32_t n) {
  native_prologue_a("round_to", 19);
  return uint32_t(round_plain(int32_t(x), int32_t(n)));
}

uint32_t movie_price(uint16_t film) {
  native_prologue_a("movie_price", 94);
  const uint32_t r = rec_film(film);
  const int32_t price = int32_t(far_far(r, REC_FIELD(ds::film_rec, price)));
  const int8_t quality = int8_t(far_byte(r, REC_FIELD(ds::film_rec, quality)));
  const int8_t topicality = int8_t(far_byte(r, REC_FIELD(ds::film_rec, topicality)));
  // Quality is the divisor below, so 0 must leave here, with the plain price rounded.
  if (price == 0 || quality == 0) return round_to(uint32_t(price), 1000);
  // Half the price is fixed and the other half scales with topicality / quality: price 100000,
  // quality 50, topicality 25 give 25000 + 50000 = 75000.
  const int32_t part = native_div<int32_t>(mul32(price, topicality), 2 * quality);
  return round_to(uint32_t(part + price / 2), 1000);
}

uint32_t series_price(uint16_t series) {
  native_prologue_a("series_price", 82);
  const uint32_t r = rec_series(series);
  int16_t t = 0, q = 0;
  int n = 0;
  for (int k = 1; k <= 10; ++k) {
    loop_charge(31);
    // The first episode without flag bit 0 ends the count, even if later ones have it.
    if (!(far_byte(r, episode_field(k, 2)) & 1)) break;
    q = as_s16(q + int8_t(far_byte(r, episode_field(k, 0))));
    t = as_s16(t + int8_t(far_byte(r, episode_field(k, 1))));
    ++n;
  }
  const int32_t e = mul32(n, int32_t(far_far(r, REC_FIELD(ds::series_rec, episode_price))));
  // Unlike a film, a series with a quality sum of 0 costs 0, whatever its episode price.
  if (e == 0 || q == 0) return round_to(0, 1000);
  const int32_t part = native_div<int32_t>(mul32(e, t), int32_t(as_s16(2 * q)));
  return round_to(uint32_t(part + e / 2), 1000);
}
