// The computer players' ad hours: dropping ads an hour will not carry, moving hours to contracts of
// a higher class, filling empty ad rows, moving and swapping ads, and forcing the spots of due
// contracts; the plan rows follow every move. The genre rule of an ad against a programme too.
#include <cstdlib>

#include "ai/ai.h"
#include "ai/natives.h"

using namespace ai;

namespace {

// Works on the acting computer station's ad row in slots up to 14, of which 1 to 7 count as today
// and 8 to 14 as tomorrow. A slot holds an ad number, while the plan counts by contract index, so
// the passes look up the contract behind an ad and pair a slot change with ad_plan_book calls, 0
// to release and 1 to book. The estimated audience, the ad's class minimum and the genre rule
// decide what may stand where.
constexpr int16_t SERIES = 1000, CONTINUES = 9999;
// A bit of the plan row's flags. The new day clears only the two bits below it, so the mark lasts
// overnight.
constexpr uint8_t CONTRACT_DONE = 4;
constexpr int LAST_SLOT = 14;

int16_t ad_in(int p, int s) { return dg_s16(sched_ad_at(p, s)); }
void set_ad_in(int p, int s, uint16_t a) { dg_set_word(sched_ad_at(p, s), a); }
// Wanted and booked of contract c's plan row for the day of slot s.
int8_t wanted_on(int p, int c, int s) {
  return plan_field(p, c, s <= 7 ? REC_FIELD(ds::ad_plan_rec, want_today) : REC_FIELD(ds::ad_plan_rec, want_tomorrow));
}
int8_t booked_on(int p, int c, int s) {
  return plan_field(p, c, s <= 7 ? REC_FIELD(ds::ad_plan_rec, booked_today) : REC_FIELD(ds::ad_plan_rec, booked_tomorrow));
}
bool done(int p, int c) { return (plan_flags(p, c) & CONTRACT_DONE) != 0; }
bool allowed(int x, uint16_t a) { return (aic::ad_genre_allowed(uint16_t(x), a, 0) & 0xFF) != 0; }
int32_t viewers(int x) { return aic::estimate(uint16_t(x), 0, 1); }
uint16_t contract_ad(int p, int k) { return dg_word(contract_at(p, k)); }

// The contract of station p holding ad e; the count when none does.
int contract_of(int p, uint16_t e, uint32_t charge) {
  // A miss shows as an answer not below contract_count, which is what callers compare it with.
  if (contract_ad(p, 0) == e) return 0;
  const int16_t n = contract_count(p);
  int k = 0;
  for (; k < n && contract_ad(p, k) != e; ++k) loop_charge(charge);
  return k;
}

// The first hour to work on: the running one, or the next when its minute is past 55.
int first_slot() {
  const int s = uint8_t(next_hour(55));
  return s == 0 ? 1 : s;
}

}  // namespace

// With the low byte of kind 0, x is a slot, otherwise a programme id. A negative rule byte bans
// its genre; once one is positive, the genre must equal one of the three. Rules 4, 12, 0 admit a
// series of genre byte 2, counted as 12, but refuse a film of genre 5.
uint16_t ad_genre_allowed(uint16_t x, uint16_t a, uint16_t kind) {
  native_prologue_a("ad_genre_allowed", 89);
  if (a == 0) return 0;
  const int p = slot_station(acting_slot());
  int16_t v = int16_t(x);
  if (uint8_t(kind) == 0) {
    int s = int16_t(x);
    v = sched_prog(p, s);
    // The later slots of a long programme hold CONTINUES, so the walk goes back to the slot that
    // names it.
    while (v == CONTINUES && s > 1) {
      loop_charge(16);
      v = sched_prog(p, --s);
    }
  }
  int g = 0;
  if (v >= SERIES) g = series_byte(int16_t(v - SERIES), REC_FIELD(ds::series_rec, genre)) + 10;
  else if (v != 0) g = film_byte(v, REC_FIELD(ds::film_rec, genre));
  int8_t rule[3];
  for (int r = 0; r < 3; ++r) {
    loop_charge(18);
    rule[r] = ad_byte(a, REC_FIELD(ds::ad_rec, genre_rule) + size_t(r));
    if (rule[r] < 0 && std::abs(int(rule[r])) == g) return 0;
  }
  for (int k = 0; k < 6; ++k) loop_charge(10);
  if (rule[0] <= 0 && rule[1] <= 0 && rule[2] <= 0) return 1;
  return rule[0] == g || rule[1] == g || rule[2] == g ? 1 : 0;
}

void ai_upgrade_ads() {
  native_prologue_a("ai_upgrade_ads", 34);
  const int p = slot_station(acting_slot());
  const int s0 = first_slot();
  if (s0 >= 15) return;
  for (int x = s0; x <= LAST_SLOT; ++x) {
    loop_charge(158);
    const uint16_t e = uint16_t(ad_in(p, x));
    if (e == 0 || sched_prog(p, x) == 0) continue;
    const int k = contract_of(p, e, 23);
    if (k >= contract_count(p)) continue;
    if (viewers(x) < ad_min_viewers(e)) {
      set_ad_in(p, x, 0);
      aic::ad_plan_book(uint16_t(x), uint16_t(k), 0, uint16_t(p));
      continue;
    }
    // Ask before releasing the old booking, since the search acts only while contract k has more
    // booked than wanted. The answer is a contract index, 0 meaning no change.
    const uint16_t better = aic::find_better_ad(uint16_t(k), uint16_t(x));
    if (better == 0) continue;
    aic::ad_plan_book(uint16_t(x), uint16_t(k), 0, uint16_t(p));
    aic::place_ad(better, uint16_t(x), uint16_t(p));
    aic::ad_plan_book(uint16_t(x), better, 1, uint16_t(p));
  }
}

// Offers a replacement only if contract c is overbooked for the day and not done. The first
// fitting contract still short of its wanted spots wins; full ones merely raise the floor. With
// own minimum 100, an estimate of 1000 and full contracts of 300 and 500, the answer is the 500
// one, and a later 400 is passed over.
uint16_t ai_find_better_ad(uint16_t c, uint16_t s) {
  native_prologue_a("ai_find_better_ad", 116);
  const int p = slot_station(acting_slot());
  const int x = int16_t(s);
  const int32_t v = viewers(x);
  const int32_t own = ad_min_viewers(contract_ad(p, c));
  if (!(wanted_on(p, c, x) < booked_on(p, c, x)) || done(p, c)) return 0;
  int best = 0;
  int32_t floor = 0;
  const int16_t n = contract_count(p);
  for (int k = 0; k < n; ++k) {
    loop_charge(118);
    const uint16_t a = contract_ad(p, k);
    const int32_t m = ad_min_viewers(a);
    if (!(own < m && floor < m && m < v) || done(p, k) || !allowed(x, a)) continue;
    best = k;
    if (booked_on(p, k, x) < wanted_on(p, k, x)) break;
    floor = m;
  }
  return best == int(c) ? 0 : uint16_t(best);
}

void ai_fill_ad_slots() {
  native_prologue_a("ai_fill_ad_slots", 57);
  const int p = slot_station(acting_slot());
  const int s0 = first_slot();
  if (s0 >= 15) return;
  for (int x = s0; x <= LAST_SLOT; ++x) {
    loop_charge(225);
    const int32_t v = viewers(x);
    if (ad_in(p, x) != 0 || sched_prog(p, x) == 0) continue;
    // Here 0 is a real contract index, so "none" has to be -1.
    int best = -1;
    int32_t floor = 0;
    const int16_t n = contract_count(p);
    for (int k = 0; k < n; ++k) {
      loop_charge(157);
      const int32_t m = ad_min_viewers(contract_ad(p, k));
      // A contract with either low flag bit set skips the floor test. With the floor at 500, one
      // of minimum 300 is passed over if both bits are clear, but can still be taken if one is
      // set.
      const bool open_days = (plan_flags(p, k) & 3) == 0;
      if (open_days && m < floor) continue;
      if (!allowed(x, contract_ad(p, k)) || !(m < v) || done(p, k)) continue;
      best = k, floor = m;
      if (booked_on(p, k, x) < wanted_on(p, k, x)) break;
    }
    if (best < 0) continue;
    aic::place_ad(uint16_t(best), uint16_t(x), uint16_t(p));
    aic::ad_requirements();
    aic::ad_plan_book(uint16_t(x), uint16_t(best), 1, uint16_t(p));
  }
}

void ai_optimize_ads() {
  native_prologue_a("ai_optimize_ads", 52);
  const int p = slot_station(acting_slot());
  const int s0 = aic::clock_hour_round55();
  for (int x = s0; s0 < 15 && x <= LAST_SLOT; ++x) {
    loop_charge(348);
    const uint16_t e = uint16_t(ad_in(p, x));
    if (e == 0) {
      // An empty slot takes the first later ad that fits it, not the best one, and the booking
      // moves along from y to x.
      for (int y = x + 1; y <= LAST_SLOT; ++y) {
        loop_charge(58);
        const uint16_t a = uint16_t(ad_in(p, y));
        if (a == 0 || !allowed(x, a) || viewers(x) < ad_min_viewers(a)) continue;
        const int k = contract_of(p, a, 20);
        aic::ad_plan_book(uint16_t(y), uint16_t(k), 0, uint16_t(p));
        aic::ad_plan_book(uint16_t(x), uint16_t(k), 1, uint16_t(p));
        set_ad_in(p, x, a);
        set_ad_in(p, y, 0);
        break;
      }
      continue;
    }
    const int k = contract_of(p, e, 20);
    if (k >= contract_count(p)) continue;
    int last = x <= 7 ? 7 : 14;
    // While the contract has no more booked than wanted that day, its ad may also be swapped into
    // tomorrow; an overbooked one stays within its day.
    if (booked_on(p, k, x) <= wanted_on(p, k, x)) last = 14;
    int32_t floor = ad_min_viewers(e);
    const int32_t v = viewers(x);
    int choice = 0;
    uint16_t chosen = 0;
    for (int y = x; y <= last; ++y) {
      loop_charge(59);
      const uint16_t a = uint16_t(ad_in(p, y));
      if (a == 0) continue;
      const int32_t m = ad_min_viewers(a);
      // Both ads must suit their new slots by genre. Starting the floor at e's own minimum rules
      // out y == x: with e at 200 and 900 viewers, later ads of 500, 1000 and 700 give 700.
      if (m < v && allowed(x, a) && floor < m && allowed(y, e)) floor = m, choice = y, chosen = a;
    }
    if (chosen == 0) continue;
    aic::ad_plan_book(uint16_t(x), uint16_t(k), 0, uint16_t(p));
    aic::ad_plan_book(uint16_t(choice), uint16_t(k), 1, uint16_t(p));
    const int k2 = contract_of(p, chosen, 20);
    aic::ad_plan_book(uint16_t(choice), uint16_t(k2), 0, uint16_t(p));
    aic::ad_plan_book(uint16_t(x), uint16_t(k2), 1, uint16_t(p));
    set_ad_in(p, choice, e);
    set_ad_in(p, x, chosen);
  }
  const int16_t today = dg_s16(ds::game_day);
  for (int k = 0; k < contract_count(p); ++k) {
    loop_charge(72);
    const int16_t deadline = dg_s16(REC_FIELD(ds::contract_rec, deadline).of(contract_at(p, k)));
    if (deadline > today + 1 || done(p, k)) continue;
    // On day 12 a deadline of 12 allows slots up to 7, one of 13 slots up to 14, and one of 14 is
    // left for later.
    const uint16_t last = deadline == today ? 7 : 14;
    // Mode 1 fills empty slots first; only then does mode 2 take slots from other unfinished
    // contracts.
    for (uint16_t mode = 1; mode <= 2; ++mode) {
      loop_charge(29);
      aic::book_ad_spots(uint16_t(p), contract_ad(p, k), 1, last, mode, uint16_t(k));
    }
  }
}

void ai_book_ad_spots(uint16_t p8, uint16_t a, uint16_t from, uint16_t to, uint16_t mode, uint16_t c) {
  native_prologue_a("ai_book_ad_spots", 74);
  const int p = int16_t(p8);
  if (int16_t(from) > int16_t(to)) return;
  // Read afresh from the plan at each call, so 5 spots with 3 booked in total leave 2 to place; at
  // 0 or below the loop does not start.
  int r = ad_byte(a, REC_FIELD(ds::ad_rec, spots)) - plan_field(p, c, REC_FIELD(ds::ad_plan_rec, booked_total));
  const int32_t least = ad_min_viewers(a);
  for (int x = int16_t(from); x <= int16_t(to) && r >= 1; ++x) {
    loop_charge(133);
    const uint16_t e = uint16_t(ad_in(p, x));
    if (mode == 1 && e != 0) continue;
    if (mode == 2 && e == 0) continue;
    if (viewers(x) <= least || !allowed(x, a)) continue;
    if (mode == 2) {
      const int k = contract_of(p, e, 20);
      if (k >= contract_count(p) || done(p, k)) continue;
      aic::ad_plan_book(uint16_t(x), uint16_t(k), 0, uint16_t(p));
    } else if (mode != 1) {
      continue;
    }
    set_ad_in(p, x, a);
    aic::ad_plan_book(uint16_t(x), c, 1, uint16_t(p));
    --r;
  }
}
