// What the stations pay every night: credit interest, studio rents, transmitter fees and news
// subscriptions. The loaded player books them into the ledger; a computer station feels them in
// its budget plan.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/callees.h"
#include "rules/rules_data.h"
#include "rules/rules_seats.h"
#include "rules/natives.h"

using namespace rules;

namespace {

constexpr uint16_t LEDGER_RENT = 8, LEDGER_FEES = 9, LEDGER_NEWS = 10, LEDGER_INTEREST = 15;
constexpr int32_t SUBSCRIPTION_PRICE[3] = {1000, 10000, 10000};

// Subtracts as unsigned, so an extreme balance wraps instead of being a signed overflow.
void pay(int p, int32_t amount) { set_cash(p, int32_t(uint32_t(cash(p)) - uint32_t(amount))); }
uint16_t account(int p, int offset) { return uint16_t(ds::budget_plan.at(p) + offset); }
void account_add(int p, int offset, int32_t v) {
  dg_set_dword(account(p, offset), int32_t(uint32_t(dg_s32(account(p, offset))) + uint32_t(v)));
}

// A computer station's budget plan takes the transmitter fee in full or by half (byte +37).
void fee_to_budget(int p, int32_t fee) {
  const int32_t sum = dg_s32(ds::transmitter_slot.at(p));
  const bool improve = rules_ai.improve_on();
  // With the improvement on, a tenth of follow_fees goes straight to account +20 and only a fifth
  // of the remaining sum is shared out. Sum 50000 and follow_fees 10000 give h = -1000 and d =
  // 8000.
  const int32_t h = improve ? -(rules_ai.follow_fees(uint16_t(p)) / 10) : 0;
  int32_t d = improve ? (sum - rules_ai.follow_fees(uint16_t(p))) / 5 : fee;
  int32_t l = 0;
  // Unless the byte is 1, half of d is booked at +20 and the same half is distributed: d = 8000
  // gives 4000 to each. With 1 the whole d is distributed. The amount goes out negated, as a cost.
  if (dg_byte(account(p, 37)) != 1) {
    l = d >> 1;
    d = l;
  }
  account_add(p, 20, h - l);
  callee::ai_budget_distribute(uint16_t(p), int32_t(0u - uint32_t(d)), -1);
}

}  // namespace

void pay_credit_interest() {
  native_prologue_a("pay_credit_interest", 37);
  const int32_t credit = dg_s32(ds::credit);
  if (credit == 0) return;
  // Five percent, rounded toward zero: a credit of 100000 costs 5000, one below 20 nothing.
  const int32_t interest = credit / 20;
  pay(local_station(), interest);
  callee::ledger_add(LEDGER_INTEREST, interest);
}

void pay_daily_costs() {
  native_prologue_a("pay_daily_costs", 15);
  for (int p = 1; p <= 3; ++p) {
    loop_charge(212);
    // Selects station p for the calls in this round; own is read after it, so it reflects the seat
    // chosen here.
    seat_scope seat(p);
    const bool own = p == local_station();
    for (int j = 1; j <= 12; ++j) {
      loop_charge(49);
      const uint16_t st = uint16_t(ds::studios.at(j));
      if (dg_s8(REC_FIELD(ds::studio_rec, renter).of(st)) != p) continue;
      const int32_t rent = dg_s32(REC_FIELD(ds::studio_rec, rent).of(st));
      pay(p, rent);
      if (own)
        callee::ledger_add(LEDGER_RENT, rent);
      else
        account_add(p, 16, -rent);
    }
    // The dword at the start of the station's transmitter block, also the sum in fee_to_budget; a
    // fifth of it is due each night.
    const int32_t fee = dg_s32(ds::transmitter_slot.at(p)) / 5;
    pay(p, fee);
    if (own)
      callee::ledger_add(LEDGER_FEES, fee);
    else
      fee_to_budget(p, fee);
    for (int g = 0; g < 3; ++g) {
      loop_charge(58);
      // Subscription fields count from 1 and the prices from 0, hence 1 + g beside
      // SUBSCRIPTION_PRICE[g].
      if (!dg_byte(player_field(p, REC_FIELD(ds::player_rec, subscription).at(1 + g)))) continue;
      pay(p, SUBSCRIPTION_PRICE[g]);
      if (own)
        callee::ledger_add(LEDGER_NEWS, SUBSCRIPTION_PRICE[g]);
      else
        account_add(p, 12, -SUBSCRIPTION_PRICE[g]);
    }
  }
}
