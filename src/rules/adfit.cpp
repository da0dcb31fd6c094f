/*
 * Chooses an ad by estimating the audience of one randomly drawn station that is still in play.
 * Yesterday's best share and the station's reach give an audience span, the span gives a range of
 * ad classes, and a free ad is drawn from that range.
 */
#include "rules/adfit.h"

#include <algorithm>
#include <cstddef>

#include "core/events.h"
#include "core/options.h"
#include "rules/callees.h"
#include "rules/rules_data.h"

using namespace rules;

namespace {

constexpr int CLASSES = 10, SHARES = 14;

int32_t class_min(int k) { return dg_s32(ds::ad_class_min_audience.at(k - 1)); }

bool free_ad_in(uint16_t a, int lo, int hi) {
  const uint32_t r = rec_ad(a);
  if (far_far(r, REC_FIELD(ds::ad_rec, name)) == 0 || far_byte(r, REC_FIELD(ds::ad_rec, holder)) != 0 ||
      far_far(r, REC_FIELD(ds::ad_rec, fee)) == 0)
    return false;
  const int c = int8_t(far_byte(r, REC_FIELD(ds::ad_rec, min_audience_class)));
  return c >= lo && c <= hi;
}

}  // namespace

int adfit_on() { return ad_fit_opt > 0 && !difftest_on; }

uint16_t adfit_pick(uint16_t salt) {
  int in_play[3], n = 0;
  for (int p = 1; p <= 3; ++p)
    if (!out_of_play(p)) in_play[n++] = p;
  if (n == 0) return 0;
  const int s = in_play[std::clamp<int>(callee::random_n(uint16_t(n), salt), 1, n) - 1];
  int best = 0;
  for (int i = 0; i < SHARES; ++i)
    best = std::max<int>(best, dg_s16(uint16_t(ds::programme_share_yesterday.at(s) + 2 + 2 * i)));
  // Without a share from yesterday the estimate assumes 10.
  if (best < 1) best = 10;
  const uint32_t reach = uint32_t(dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(ds::transmitter_slot.at(s))));
  // The factor 11 / 8 / 125 takes best as a per cent and adds a tenth: 1,000,000 viewers at a
  // share of 10 give h = 110,000 and lo = 22,000. The 64-bit product is capped before it is
  // narrowed.
  const uint64_t h64 = uint64_t(uint32_t(reach * 2464u)) * uint64_t(best) * 11 / 8 / 125;
  const uint32_t h = uint32_t(std::min<uint64_t>(h64, 0xFFFFFFFFu)), lo = h / 5;
  int R = 0, J = 0;
  for (int k = 1; k <= CLASSES; ++k) {
    const uint32_t m = uint32_t(class_min(k));
    if (lo <= m && m <= h) {
      if (R == 0) R = k;
      J = k;
    }
  }
  // No class minimum lies within the span: take the highest class whose minimum does not exceed h,
  // or class 1.
  if (R == 0) {
    R = 1;
    for (int k = CLASSES; k >= 2; --k)
      if (uint32_t(class_min(k)) <= h) {
        R = k;
        break;
      }
    J = R;
  }
  // Each empty round widens the range by one class at both ends, so the loop ends at the latest
  // with 1 to 10. Counting and picking use the same test, so the j-th match exists for a j from 1
  // to count.
  for (;;) {
    uint16_t count = 0;
    for (uint16_t a = 1; a <= g_nads; ++a) count = uint16_t(count + free_ad_in(a, R, J));
    if (count > 0) {
      const uint16_t j = callee::random_n(count, uint16_t(salt + 256));
      uint16_t seen = 0;
      for (uint16_t a = 1; a <= g_nads; ++a)
        if (free_ad_in(a, R, J) && ++seen == j) return a;
      return 0;
    }
    if (R == 1 && J == CLASSES) return 0;
    if (R > 1) --R;
    if (J < CLASSES) ++J;
  }
}
