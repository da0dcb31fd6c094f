// The day cycle's routines of the data and news module: money and the ledger, the auction's bids,
// the station lists and the message queue.
#include "core/seats.h"
#include "game/day.h"
#include "stubs/natives.h"

using namespace day;

namespace {
bool computer_station(uint16_t p) {
  return int16_t(sb(ds::computer_stations.at(0))) == int16_t(p) || int16_t(sb(ds::computer_stations.at(1))) == int16_t(p);
}
}  // namespace

// ---- money ----

uint16_t ledger_add(uint16_t c, uint32_t amount) {
  native_prologue_a("ledger_add", 11);
  // Word c + 1 of the ledger: word 0 is the day's start cash.
  const uint16_t at = uint16_t(ds::money_ledger + offsetof(ds::money_ledger_rec, category) + 4 * c);
  setd(at, d(at) + amount);
  return uint16_t(amount);
}

uint32_t money_available(uint16_t p) {
  native_prologue_a("money_available", 25);
  int32_t money = sd(cash_at(p));
  for (uint16_t s = 1; s <= 31; ++s) {
    loop_charge(24);
    const uint16_t tx = uint16_t(ds::transmitter_slot.at(p) + sizeof(ds::transmitter_rec) * s);
    if (sw(uint16_t(tx + offsetof(ds::transmitter_rec, day_status))) == 1) money -= sd(tx);
  }
  for (int i = 1; i <= int16_t(g_nlots); ++i) {
    loop_charge(40);
    const uint32_t lot = lot_at(uint16_t(i));
    if (rw(lot, offsetof(ds::auction_lot_rec, programme)) == 0) continue;
    const int8_t bidder = int8_t(rb(lot, offsetof(ds::auction_lot_rec, bidder)));
    const int32_t bid = int32_t(rd(lot, offsetof(ds::auction_lot_rec, bid)));
    if (bidder == int16_t(p)) {
      money -= bid;
    } else if (bidder < 0 && p == w(ds::current_player)) {
      money -= int32_t(auction_increment(uint16_t(i)));
      money -= bid;
    }
  }
  return uint32_t(money);
}

uint32_t auction_increment(uint16_t i) {
  native_prologue_a("auction_increment", 105);
  const int32_t bid = int32_t(rd(lot_at(i), offsetof(ds::auction_lot_rec, bid)));
  const int32_t q = bid / 10;
  if (bid < 110) return uint32_t(q);
  int32_t unit = 10;
  if (bid >= 1000010) unit = 100000;
  else if (bid >= 100010) unit = 10000;
  else if (bid >= 10010) unit = 1000;
  else if (bid >= 1010) unit = 100;
  return uint32_t(q / unit * unit);
}

void auction_commit_bids() {
  native_prologue_a("auction_commit_bids", 8);
  for (int i = 1; i <= int16_t(g_nlots); ++i) {
    loop_charge(24);
    const uint32_t lot = lot_at(uint16_t(i));
    if (int8_t(rb(lot, offsetof(ds::auction_lot_rec, bidder))) >= 0) continue;
    set_rb(lot, offsetof(ds::auction_lot_rec, bidder), uint8_t(w(ds::current_player)));
    const uint32_t bid = rd(lot, offsetof(ds::auction_lot_rec, bid)) + auction_increment(uint16_t(i));
    set_rw(lot, offsetof(ds::auction_lot_rec, bid), uint16_t(bid));
    set_rw(lot, offsetof(ds::auction_lot_rec, bid) + 2, uint16_t(bid >> 16));
  }
}

// ---- station lists and the message queue ----

void script_list_delete(uint16_t p, uint16_t k) {
  native_prologue_a("script_list_delete", 12);
  const uint16_t count_at = ds::script_list_count.at(p);
  if (int16_t(k) <= sw(count_at)) {
    for (int16_t j = int16_t(k); j <= sw(count_at); ++j) {
      loop_charge(41);
      const uint16_t e = uint16_t(ds::script_list.at(p) + 5 * j);
      far_memcpy(dg_host(e), dg_host(uint16_t(e + 5)), 5);
    }
  }
  set(count_at, uint16_t(w(count_at) - 1));
}

void shoplist_delete(uint16_t p, uint16_t k) {
  native_prologue_a("shoplist_delete", 47);
  const uint16_t count_at = ds::shopping_list_count.at(p);
  const uint16_t e = uint16_t(ds::shopping_list.at(p) + 15 * k);
  far_memcpy(dg_host(e), dg_host(uint16_t(e + 15)), uint16_t((w(count_at) - k) * 15));
  set(count_at, uint16_t(w(count_at) - 1));
}

void contract_delete(uint16_t p, uint16_t k) {
  native_prologue_a("contract_delete", 36);
  const uint16_t count_at = ds::contract_count.at(p);
  if (w(count_at) == 0) return;
  const bool computer = computer_station(p);
  for (int16_t j = int16_t(k); j < sw(count_at); ++j) {
    loop_charge(84);
    const uint16_t c = uint16_t(ds::contract_slot.at(p) + 7 * j);
    far_memcpy(dg_host(c), dg_host(uint16_t(c + 7)), 7);
    if (computer) {
      const uint16_t r = uint16_t(ds::ad_plan.at(p) + 7 * j);
      far_memcpy(dg_host(r), dg_host(uint16_t(r + 7)), 7);
    }
  }
  const int16_t count = sw(count_at);
  // A full list's place after the last is the next station's first contract: the freed place of
  // this list is cleared instead (it holds what was copied down).
  const int16_t freed = count >= 10 ? int16_t(count - 1) : count;
  set(uint16_t(ds::contract_slot.at(p) + 7 * freed), 0);
  set(count_at, uint16_t(count - 1));
}

void msg_count_new(uint16_t p) {
  if (seats_humans && p != w(ds::current_player) && mp_enter_player(p)) {
    msg_count_new(p);
    mp_leave();
    return;
  }
  native_prologue_a("msg_count_new", 15);
  if (p != w(ds::current_player)) return;
  setb(ds::msg_count, uint8_t(b(ds::msg_count) + 1));
  if (sb(ds::msg_count) > 4) {
    for (uint16_t k = 1; k <= 4; ++k) {
      loop_charge(20);
      const uint16_t m = ds::player_message.at(k);
      far_memcpy(dg_host(uint16_t(m - 26)), dg_host(m), 26);
    }
    setb(ds::msg_count, 4);
  }
}
