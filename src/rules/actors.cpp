// Actors and screenplays: the day's actor offers and the small measures of a screenplay.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/callees.h"
#include "rules/rules_data.h"
#include "rules/natives.h"

using namespace rules;

namespace {

constexpr int OFFERS = 15, NEVER_OFFERED_POOL = 5;

uint16_t pool_record(int c, int k) { return uint16_t(ds::actor_pool.at(c) + 12 * k); }

// Item j (1..10 and on, the walk may run past the block) of episode block e of screenplay n.
uint16_t item_at(int e, int j) { return uint16_t(REC_FIELD(ds::screenplay_rec, block) + 35 * (e - 1) + 1 + 3 * j); }
uint8_t script_byte(uint16_t n, uint16_t at) { return far_byte(rec_screenplay(n), at); }

}  // namespace

// The same salt draws again only because the timer ticks on between the draws.
void actors_daily_offer() {
  native_prologue_a("actors_daily_offer", 14);
  // Offer i takes place i of a randomly drawn pool, so only the pool changes from draw to draw.
  // The redraw has no limit: for each i at least one pool that can be drawn must hold, at that
  // place, a record with a nonzero dword at +2 and a first word not offered yet.
  for (int i = 1; i <= OFFERS; ++i) {
    loop_charge(85);
    uint16_t cand = 0;
    for (bool taken = true; taken;) {
      loop_charge(55);
      int c;
      do {
        loop_charge(22);
        c = int16_t(callee::random_n(6, uint16_t(i)));
      } while (c == NEVER_OFFERED_POOL);
      cand = pool_record(c, i);
      // taken is still true here, so this draws another pool instead of leaving the loop.
      if (dg_s32(uint16_t(cand + 2)) == 0) continue;
      taken = false;
      for (int k = 1; k < i && !taken; ++k) {
        loop_charge(27);
        taken = dg_word(uint16_t(ds::actor_offers.at(k))) == dg_word(cand);
      }
    }
    for (int b = 0; b < 12; ++b) dg_set_byte(uint16_t(ds::actor_offers.at(i) + b), dg_byte(uint16_t(cand + b)));
  }
}

uint16_t script_count_available() {
  native_prologue_a("script_count_available", 10);
  uint16_t n = 0;
  for (uint16_t s = 1; s <= 50; ++s) {
    loop_charge(23);
    const uint32_t r = rec_screenplay(s);
    if (far_byte(r, REC_FIELD(ds::screenplay_rec, state)) == 0 && (far_byte(r, REC_FIELD(ds::screenplay_rec, flags)) & 2))
      ++n;
  }
  return n;
}

// Flag bit 0 decides: clear means one episode, set means that target numbers the series record
// holding the count.
uint16_t script_episode_count(uint16_t n) {
  native_prologue_a("script_episode_count", 31);
  const uint32_t r = rec_screenplay(n);
  if (!(far_byte(r, REC_FIELD(ds::screenplay_rec, flags)) & 1)) return 1;
  return series_byte(far_word(r, REC_FIELD(ds::screenplay_rec, target)), REC_FIELD(ds::series_rec, episodes));
}

// Looks at episode 1 alone and at all ten item places; unlike script_items_bought it does not stop
// at an empty item.
uint16_t script_count_scenes(uint16_t n) {
  native_prologue_a("script_count_scenes", 16);
  uint16_t count = 0;
  for (int j = 1; j <= 10; ++j) {
    loop_charge(26);
    const uint8_t kind = script_byte(n, item_at(1, j));
    if (kind >= 17 && kind <= 41) ++count;
  }
  return count;
}

// Returns 1 unless an item before the first zero kind has a zero third byte, so an empty list
// gives 1 too. The walk goes on after a miss, so the loop charge depends on the list's length
// alone.
uint16_t script_items_bought(uint16_t n, uint16_t e) {
  native_prologue_a("script_items_bought", 16);
  uint16_t all = 1;
  for (int j = 1; script_byte(n, item_at(e, j)) != 0; ++j) {
    loop_charge(34);
    if (script_byte(n, uint16_t(item_at(e, j) + 2)) == 0) all = 0;
  }
  return all;
}

// Sums the smaller of requirement and skill over skills 0, 2 and 3, as a per cent of the summed
// requirements; a surplus in one skill cannot make up for a lack in another. Requirements 40, 60,
// 20 against skills 50, 30, 20 give 40 + 30 + 20 = 90 of 120, that is 75.
uint16_t script_role_match_pct(uint16_t n, uint16_t e, uint16_t j, uint16_t a) {
  native_prologue_a("script_role_match_pct", 51);
  const int h = script_byte(n, item_at(e, j));
  // Role numbers count from 1, hence the -1 here and the -4 for the four-byte requirement rows
  // below.
  const int c = int8_t(script_byte(n, uint16_t(REC_FIELD(ds::screenplay_rec, role_category) - 1 + h)));
  int16_t m = 0, sum = 0;
  for (int s = 0; s < 4; ++s) {
    loop_charge(50);
    if (s == 1) continue;  // skill 1 does not count
    const int8_t req = int8_t(script_byte(n, uint16_t(REC_FIELD(ds::screenplay_rec, role_req) - 4 + 4 * h + s)));
    const int8_t skill = dg_s8(uint16_t(pool_record(c, a) + 6 + s));
    m = as_s16(m + int16_t(util_min(uint16_t(int16_t(req)), uint16_t(int16_t(skill)))));
    sum = as_s16(sum + req);
  }
  if (sum == 0) return 0;
  return uint16_t(native_div<int16_t>(as_s16(m * 100), sum));
}
