// Ad contracts: which spot of its contract a sent spot was, and the nightly deadline check.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/callees.h"
#include "rules/rules_data.h"
#include "rules/rules_seats.h"
#include "rules/natives.h"

using namespace rules;

namespace {

// An ad row holds the bare ad number while the spot is planned, plus 3000 once sent, or plus 2000
// when it completed the contract: ad 5 appears as 5, 3005 or 2005.
constexpr int SENT = 3000, COMPLETED = 2000;
constexpr uint16_t LEDGER_PENALTIES = 5;

uint16_t ad_row(int p, int k) {
  return uint16_t(ds::day_schedule.at(p) + REC_FIELD(ds::day_schedule_rec, ad) + 2 * k);
}
uint16_t contract(int p, int i) { return uint16_t(ds::contract_slot.at(p) + 7 * i); }
int16_t contracts_of(int p) { return dg_s16(ds::contract_count.at(p)); }

}  // namespace

uint16_t ad_spot_number(uint16_t p, uint16_t s) {
  native_prologue_a("ad_spot_number", 53);
  const uint16_t f = dg_word(ad_row(p, s));
  const uint16_t n = uint16_t(f - SENT);
  const int8_t spots = int8_t(far_byte(rec_ad(n), REC_FIELD(ds::ad_rec, spots)));
  // Stands when the contract is no longer in the station's list.
  int16_t result = spots;
  for (int i = 0; i < contracts_of(p); ++i) {
    loop_charge(20);
    if (dg_word(contract(p, i)) == n) {
      result = dg_s8(REC_FIELD(ds::contract_rec, spots_aired).of(contract(p, i)));
      break;
    }
  }
  // Counts back over later slots of the day, last slot first. With 4 spots, 2005 in slot 7 sets 3,
  // then 3005 in slot 6 makes it 2 for an earlier 3005.
  for (int j = 7; j > int16_t(s); --j) {
    loop_charge(37);
    const uint16_t v = dg_word(ad_row(p, j));
    if (v == f)
      --result;
    else if (v == uint16_t(f - (SENT - COMPLETED)))
      result = int16_t(spots - 1);
  }
  return uint16_t(result);
}

void ad_check_deadlines() {
  native_prologue_a("ad_check_deadlines", 17);
  for (int p = 1; p <= 3; ++p) {
    loop_charge(165);
    for (int j = 0; j < contracts_of(p); ++j) {
      loop_charge(160);
      const uint16_t c = contract(p, j);
      if (dg_s16(REC_FIELD(ds::contract_rec, deadline).of(c)) != today()) continue;
      const uint16_t n = dg_word(c);
      const int32_t penalty = int32_t(far_far(rec_ad(n), REC_FIELD(ds::ad_rec, penalty)));
      set_cash(p, int32_t(uint32_t(cash(p)) - uint32_t(penalty)));
      {
        // Each station pays, but only the loaded one gets the ledger entry and a message; 272 is
        // the one without a penalty.
        seat_scope seat(p);
        if (local_station() == p) {
          callee::ledger_add(LEDGER_PENALTIES, penalty);
          if (penalty != 0)
            msg_post(271, uint16_t(p), n, uint32_t(penalty), 0, 0, 0);
          else
            msg_post(272, uint16_t(p), n, 0, 0, 0, 0);
        }
      }
      // Slot 14 is not looked at.
      for (int k = 0; k < 14; ++k) {
        loop_charge(28);
        // Only planned spots hold the bare number, so sent ones stay in the schedule.
        if (dg_word(ad_row(p, k)) == n) dg_set_word(ad_row(p, k), 0);
      }
      callee::contract_delete(uint16_t(p), uint16_t(j));
      // Looks at position j again: the loop relies on contract_delete closing the gap and lowering
      // the count.
      --j;
    }
  }
}
