// The computer players' ad contracts: taking them at the agency, the plan row of each (spots
// wanted and booked today and tomorrow), the genres and audience the contracts ask of the schedule,
// and booking programmes that suit a contract into free hours with its spots.
#include <cstdlib>

#include "ai/ai.h"
#include "ai/natives.h"

using namespace ai;

namespace {

// The DONE values are bits of a plan row's flags, NOT_FOR_AI and LATE_ONLY bits of a programme's
// flags2, so the value 2 that two of them share does not clash.
constexpr uint8_t TODAY_DONE = 1, TOMORROW_DONE = 2, CONTRACT_DONE = 4, NOT_FOR_AI = 2, LATE_ONLY = 8;
constexpr int SERIES_LIST = day::SERIES_LIST, LIVE_GENRE = 7;
constexpr int32_t VIEWERS_PER_UNIT = 2464;

uint16_t plan_at(int p, int c, size_t f) { return uint16_t(plan_row_at(p, c) + f); }
constexpr size_t WANT_TODAY = REC_FIELD(ds::ad_plan_rec, want_today), WANT_TOMORROW = REC_FIELD(ds::ad_plan_rec, want_tomorrow),
                 BOOKED_TODAY = REC_FIELD(ds::ad_plan_rec, booked_today),
                 BOOKED_TOMORROW = REC_FIELD(ds::ad_plan_rec, booked_tomorrow),
                 BOOKED_TOTAL = REC_FIELD(ds::ad_plan_rec, booked_total), FLAGS = REC_FIELD(ds::ad_plan_rec, flags);
int8_t ad_spots(uint16_t a) { return ad_byte(a, REC_FIELD(ds::ad_rec, spots)); }
int32_t reach(int p) { return tx_slot_reach(p, 0); }

// A byte list on the game's stack, for routines that fill one through a far pointer.
struct stack_bytes {
  // The constructor lowers the stack pointer and the destructor raises it again, so objects must
  // end in reverse order of creation, as scoped locals do. far() and at() count from the current
  // SP and hold good only while it stands where the constructor left it.
  static constexpr uint16_t SIZE = 16;
  stack_bytes() { R.SP = uint16_t(R.SP - SIZE); }
  ~stack_bytes() { R.SP = uint16_t(R.SP + SIZE); }
  uint32_t far() const { return far_make(R.SS, R.SP); }
  uint8_t at(int k) const { return host_read8(R.SS, uint16_t(R.SP + k)); }
};

}  // namespace

// Makes up to PLAN_RANK2 passes, and in each takes the best-paid offer that passes the contract
// check and whose minimum audience the station's reach can meet.
void ai_take_contracts() {
  native_prologue_a("ai_take_contracts", 48);
  const int p = slot_station(acting_slot());
  aic::adagency_refill();
  const int8_t n = dg_s8(plan_byte_at(p, PLAN_RANK2));
  if (n < 1) return;
  bool changed = false;
  for (int pass = 0; pass < n; ++pass) {
    loop_charge(208);
    if (g_nadoffers == 0) continue;
    const int16_t h = contract_count(p);
    int best = 0;
    // An offer must pay strictly more than the best so far, so a fee of 0 is never picked and the
    // earlier of two equal fees wins.
    int32_t fee = 0;
    for (int j = 1; j <= g_nadoffers; ++j) {
      loop_charge(99);
      const uint16_t a = far_word(rec_ad_offer(uint16_t(j)), REC_FIELD(ds::ad_offer_rec, ad));
      if (a == 0) {
        changed = true;
        continue;
      }
      // The answer is the low byte; the high byte can carry part of a percentage and has to be
      // masked off.
      if ((aic::can_take_contract(a) & 0xFF) != 1) continue;
      // Percent first, then units: reach 50 at rating 20 gives 10 and so 24640 viewers, while
      // reach 5 at rating 19 truncates to 0.
      const int32_t reaches = mul32(mul32(reach(p), dg_s16(uint16_t(ds::ai_rating_audience.at(p)))) / 100, VIEWERS_PER_UNIT);
      if (reaches < ad_min_viewers(a)) continue;
      const int32_t f = int32_t(far_dword(rec_ad(a), REC_FIELD(ds::ad_rec, fee)));
      if (f > fee) best = j, fee = f;
    }
    if (best == 0) continue;
    const uint32_t offer = rec_ad_offer(uint16_t(best));
    const uint16_t a = far_word(offer, REC_FIELD(ds::ad_offer_rec, ad));
    far_set_byte(rec_ad(a), REC_FIELD(ds::ad_rec, holder), uint8_t(p));
    dg_set_word(contract_at(p, h), a);
    // A 3-day ad taken on day 10 gets deadline 13. Ad and deadline must both be in the row before
    // ad_plan_init, which spreads the spots over the days left.
    dg_set_word(REC_FIELD(ds::contract_rec, deadline).of(contract_at(p, h)),
        uint16_t(ad_byte(a, REC_FIELD(ds::ad_rec, days)) + dg_s16(ds::game_day)));
    aic::ad_plan_init(uint16_t(h));
    dg_set_word(uint16_t(ds::contract_count.at(p)), uint16_t(h + 1));
    far_set_word(offer, REC_FIELD(ds::ad_offer_rec, ad), 0);
    far_set_byte(offer, REC_FIELD(ds::ad_offer_rec, byte2), uint8_t(far_byte(offer, REC_FIELD(ds::ad_offer_rec, byte2)) - 100));
    changed = true;
  }
  if (changed) aic::adagency_refill();
}

// Accepts an ad if the contracts already held leave room for it, it demands no genre, and its
// minimum audience, as a percentage for this station, is not above the station's image.
uint16_t ai_can_take_contract(uint16_t a) {
  native_prologue_a("ai_can_take_contract", 103);
  const int p = slot_station(acting_slot());
  // t starts at the clock hour and gathers the unaired spots of the contracts held: hour 5 with 10
  // spots open makes 15 and refuses, with 9 it still passes.
  int16_t t = aic::clock_hour_round05(), wanted = 0;
  const int16_t n = contract_count(p);
  for (int k = 0; k < n; ++k) {
    loop_charge(62);
    const uint16_t e = dg_word(contract_at(p, k));
    wanted = int16_t(wanted + plan_field(p, k, WANT_TODAY));
    t = int16_t(t + int8_t(ad_spots(e) - dg_s8(REC_FIELD(ds::contract_rec, spots_aired).of(contract_at(p, k)))));
  }
  const int8_t days = ad_byte(a, REC_FIELD(ds::ad_rec, days));
  const int16_t per_day = days == 0 ? 1 : int16_t(ad_spots(a) / days);
  const bool full = n > 7 || per_day + wanted > 5 || t > 14;
  uint8_t answer = 0;
  if (!full) {
    answer = 1;
    for (int r = 0; r < 3; ++r) {
      loop_charge(8);
      if (ad_byte(a, REC_FIELD(ds::ad_rec, genre_rule) + size_t(r)) > 0) answer = 0;
    }
  }
  // Without reach the percentage would divide by zero: such a station takes nothing.
  if (mul32(reach(p), VIEWERS_PER_UNIT) / 100 == 0) return 0;
  const uint16_t pct = aic::viewers_to_pct(uint16_t(p), ad_min_viewers(a));
  return uint16_t((pct & 0xFF00) | (int16_t(pct) <= image(p) ? answer : 0));
}

// Spots still to book, divided by the days left with today included: deadline 13 on day 10 is 4
// days, so 9 open spots give 2, the fraction dropped. A finished contract answers 0xFF00, whose
// low byte, the part ai_ad_plan_init stores, is 0.
uint16_t contract_spots_per_day(uint16_t c, uint16_t p8) {
  native_prologue_a("contract_spots_per_day", 88);
  const int p = uint8_t(p8);
  if (dg_byte(plan_at(p, c, FLAGS)) & CONTRACT_DONE) return 0xFF00;
  int16_t days = int16_t(dg_s16(REC_FIELD(ds::contract_rec, deadline).of(contract_at(p, c))) - dg_s16(ds::game_day) + 1);
  // A deadline of yesterday gives 0 days, which would divide by zero.
  if (days == 0) days = 1;
  const int16_t open = int16_t(ad_spots(dg_word(contract_at(p, c))) - dg_s8(plan_at(p, c, BOOKED_TOTAL)));
  return uint16_t(native_div<int16_t>(open, days));
}

void ai_ad_plan_init(uint16_t c) {
  native_prologue_a("ai_ad_plan_init", 55);
  const int p = slot_station(acting_slot());
  dg_set_byte(plan_at(p, c, WANT_TODAY), uint8_t(aic::contract_spots_per_day(c, uint16_t(p))));
  dg_set_byte(plan_at(p, c, WANT_TOMORROW), uint8_t(aic::contract_spots_per_day(c, uint16_t(p))));
  dg_set_byte(plan_at(p, c, BOOKED_TODAY), 0);
  dg_set_byte(plan_at(p, c, BOOKED_TOMORROW), 0);
  dg_set_byte(plan_at(p, c, BOOKED_TOTAL), 0);
  dg_set_byte(plan_at(p, c, FLAGS), uint8_t(dg_byte(plan_at(p, c, FLAGS)) & ~(TODAY_DONE | TOMORROW_DONE | CONTRACT_DONE)));
}

// Counts one spot in (add nonzero) or out (add zero) for hour s, then works out the done bits
// afresh, so taking a spot back can reopen a day or the whole contract.
void ad_plan_book(uint16_t s, uint16_t c, uint16_t add, uint16_t p8) {
  native_prologue_a("ad_plan_book", 86);
  const int p = uint8_t(p8);
  const int8_t d = uint8_t(add) != 0 ? 1 : -1;
  const uint16_t day = plan_at(p, c, int16_t(s) > 7 ? BOOKED_TOMORROW : BOOKED_TODAY);
  dg_set_byte(day, uint8_t(dg_s8(day) + d));
  dg_set_byte(plan_at(p, c, BOOKED_TOTAL), uint8_t(dg_s8(plan_at(p, c, BOOKED_TOTAL)) + d));
  uint8_t f = uint8_t(dg_byte(plan_at(p, c, FLAGS)) & ~(TODAY_DONE | TOMORROW_DONE | CONTRACT_DONE));
  // Overbooked counts as done, and a day that wants 0 spots is done with none booked.
  if (dg_s8(plan_at(p, c, WANT_TODAY)) <= dg_s8(plan_at(p, c, BOOKED_TODAY))) f |= TODAY_DONE;
  if (dg_s8(plan_at(p, c, WANT_TOMORROW)) <= dg_s8(plan_at(p, c, BOOKED_TOMORROW))) f |= TOMORROW_DONE;
  if (ad_spots(dg_word(contract_at(p, c))) <= dg_s8(plan_at(p, c, BOOKED_TOTAL))) f |= CONTRACT_DONE;
  dg_set_byte(plan_at(p, c, FLAGS), f);
}

// Answers 1 when each contract is either booked in full or has the wants of both days met; a
// station without contracts gets 1 too.
uint16_t ai_contracts_all_booked() {
  native_prologue_a("ai_contracts_all_booked", 22);
  const int p = slot_station(acting_slot());
  for (int k = 0;; ++k) {
    loop_charge(45);
    if (k >= contract_count(p)) return 1;
    const uint8_t f = plan_flags(p, k);
    if ((f & (TODAY_DONE | TOMORROW_DONE)) != (TODAY_DONE | TOMORROW_DONE) && !(f & CONTRACT_DONE)) return 0;
  }
}

void ai_ad_requirements() {
  native_prologue_a("ai_ad_requirements", 79);
  const int p = slot_station(acting_slot());
  const int16_t n = contract_count(p);
  uint16_t allowed = 0xFFFF;
  int32_t avg = 0;
  if (n > 0) {
    int32_t sum = 0;
    bool negative = false;
    uint16_t sets[16] = {};
    for (int k = 0; k < n; ++k) {
      loop_charge(116);
      const uint16_t a = dg_word(contract_at(p, k));
      // A contract booked in full, or a row without an ad, keeps the empty set and so asks for no
      // genre.
      uint16_t set_k = 0;
      if (a != 0 && dg_s8(plan_at(p, k, BOOKED_TOTAL)) < ad_spots(a)) {
        sum = add32(sum, ad_min_viewers(a));
        uint8_t word[2] = {};
        for (int r = 0; r < 3; ++r) {
          loop_charge(29);
          const int8_t rule = ad_byte(a, REC_FIELD(ds::ad_rec, genre_rule) + size_t(r));
          if (rule == 0) continue;
          bit_set(word, uint16_t(std::abs(int(rule)) - 1));
          negative = rule < 0;
        }
        set_k = uint16_t(word[0] | word[1] << 8);
        if (set_k == 0) set_k = 0xFFFF;
        if (negative) set_k = uint16_t(~set_k);
      }
      if (k < 16) sets[k] = set_k;
    }
    allowed = 0;
    for (int k = 0; k < n; ++k) {
      loop_charge(10);
      allowed = uint16_t(allowed | (k < 16 ? sets[k] : 0));
    }
    avg = native_div<int32_t>(sum, n);
  }
  dg_set_word(uint16_t(ds::ai_contract_needs.at(p)), allowed);
  dg_set_dword(uint16_t(ds::ai_contract_needs.at(p) + 2), uint32_t(avg));
}

// Goes through the library lists whose genre suits the ad and puts a usable programme into the
// first gap where its estimated audience is enough, with the contract's spots in its hours, until
// the wanted spots are covered.
void ai_book_programs_for_contract(uint16_t c, uint16_t wanted) {
  native_prologue_a("ai_book_programs_for_contract", 60);
  const int p = slot_station(acting_slot());
  const uint16_t a = dg_word(contract_at(p, c));
  if (a == 0) {
    dg_set_byte(ds::ai_contract_unbooked, 1);
    return;
  }
  int8_t left = int8_t(wanted);
  const int32_t least = ad_min_viewers(a);
  int16_t last = 0;
  for (int k = 1; k <= SERIES_LIST; ++k) {
    loop_charge(302);
    const int16_t stands = lib_id(p, k, lib_count(p, k) - 1);
    uint16_t asked = uint16_t(stands);
    if (k == SERIES_LIST) asked = uint16_t(fix_on(FIX_AI_SERIES_RULE) ? stands + 1000 : stands - 24);
    if ((aic::ad_genre_allowed(asked, a, 1) & 0xFF) == 0) continue;
    for (int e = 0; e < lib_count(p, k); ++e) {
      loop_charge(248);
      const int16_t v = lib_id(p, k, e);
      last = v;
      if (v == 0) continue;
      const bool series = k == SERIES_LIST;
      const int8_t blocks = series ? series_byte(v, REC_FIELD(ds::series_rec, blocks)) : film_byte(v, REC_FIELD(ds::film_rec, blocks));
      const uint8_t f2 = uint8_t(series ? series_byte(v, REC_FIELD(ds::series_rec, flags2)) : film_byte(v, REC_FIELD(ds::film_rec, flags2)));
      // The done bit is read again for each programme, because book_contract_spots can set it
      // during this loop.
      if ((f2 & NOT_FOR_AI) || (plan_flags(p, c) & CONTRACT_DONE)) continue;
      const uint16_t id = uint16_t(series ? v + 1000 : v);
      stack_bytes gaps;
      const int n = uint8_t(aic::find_schedule_gaps(gaps.far(), uint16_t(uint8_t(blocks))));
      for (int g = 0; g < n; ++g) {
        loop_charge(85);
        const int x = gaps.at(g);
        if (aic::estimate(uint16_t(x), id, 1) < least) continue;
        if (!series && (((f2 & LATE_ONLY) && x < 4) || film_byte(v, REC_FIELD(ds::film_rec, genre)) == LIVE_GENRE)) continue;
        // Each block counts as one spot: with 2 wanted, a 3-block film leaves -1, which ends the
        // work.
        left = int8_t(left - blocks);
        // The programme has to go in first, as ai_book_contract_spots skips hours without one.
        aic::place_program(uint16_t(e), uint16_t(k), uint16_t(x), uint16_t(p));
        aic::book_contract_spots(c, uint16_t(x), uint16_t(x + blocks - 1));
        if (left < 1) return;
        break;
      }
    }
  }
  if (last == 0) dg_set_byte(ds::ai_contract_unbooked, 1);
}

// Puts a spot into the hours first to last, both included, that have a programme, and stops adding
// once the contract is full.
void ai_book_contract_spots(uint16_t c, uint16_t first, uint16_t last) {
  native_prologue_a("ai_book_contract_spots", 19);
  const int p = slot_station(acting_slot());
  for (int x = int8_t(first); x <= int8_t(last); ++x) {
    loop_charge(57);
    if (sched_prog(p, x) == 0 || (plan_flags(p, c) & CONTRACT_DONE)) continue;
    aic::place_ad(c, uint16_t(x), uint16_t(p));
    aic::ad_plan_book(uint16_t(x), c, 1, uint16_t(p));
  }
  // Booking may have filled the contract, which takes it out of the genre and audience demands, so
  // these are worked out again.
  aic::ad_requirements();
}
