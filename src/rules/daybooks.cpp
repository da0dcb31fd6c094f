// The day books: the money ledger's day change, the rating statistics, and the day's transmitter
// purchases and sales made final.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/callees.h"
#include "rules/rules_data.h"
#include "rules/natives.h"

using namespace rules;

namespace {

constexpr uint16_t LEDGER_TRANSMITTERS = 3;

uint8_t* dg_ptr(uint16_t off) { return host_addr(DGROUP_SEG, off); }
uint32_t dg_farptr(uint16_t off) { return far_make(DGROUP_SEG, off); }

uint16_t tx_slot(int p, int s) { return uint16_t(ds::transmitter_slot.at(p) + 14 * s); }

}  // namespace

void money_ledger_new_day() {
  native_prologue_a("money_ledger_new_day", 29);
  // Copy first, then clear: the other order would lose the finished day. Entry 0 of the new ledger
  // then takes the opening cash balance.
  far_memcpy(dg_ptr(ds::money_ledger_yesterday), dg_ptr(ds::money_ledger), 84);
  mem_zero(dg_farptr(ds::money_ledger), 84);
  dg_set_dword(ds::money_ledger.at(0), cash(local_station()));
}

void rating_stats_new_day() {
  native_prologue_a("rating_stats_new_day", 59);
  for (int p = 1; p <= 3; ++p) {
    loop_charge(36);
    // Starts 2 bytes in and moves 14, which is words 1..7; word 0 of each station's row is left
    // alone in both tables.
    far_memcpy(dg_ptr(uint16_t(ds::programme_share_yesterday.at(p) + 2)), dg_ptr(uint16_t(ds::programme_share_day.at(p) + 2)), 14);
    mem_zero(dg_farptr(uint16_t(ds::programme_share_day.at(p) + 2)), 14);
  }
  far_memcpy(dg_ptr(ds::programme_viewers_yesterday), dg_ptr(ds::programme_viewers_day), 128);
  far_memcpy(dg_ptr(ds::news_viewers_yesterday), dg_ptr(ds::news_viewers_day), 128);
  far_memcpy(dg_ptr(ds::hour_rank_yesterday), dg_ptr(ds::hour_rank_table), 32);
  for (int p = 1; p <= 3; ++p) {
    loop_charge(98);
    const uint16_t hist = uint16_t(ds::viewers_week_avg.at(p));
    // Moves the history down by one: entry 1 is dropped, entries 2..7 become 1..6, and entry 7 at
    // +28 takes the average of the day just ended.
    for (int k = 1; k <= 6; ++k) {
      loop_charge(32);
      dg_set_dword(uint16_t(hist + 4 * k), dg_s32(uint16_t(hist + 4 * (k + 1))));
    }
    int32_t sum = 0;
    for (int h = 1; h <= 7; ++h) {
      loop_charge(17);
      sum = int32_t(uint32_t(sum) + uint32_t(dg_s32(uint16_t(ds::programme_viewers_day.at(p) + 4 * h))));
    }
    for (int h = 1; h <= 7; ++h) loop_charge(17);
    // Average over the seven slots, rounded toward zero: a sum of 700000 stores 100000.
    dg_set_dword(uint16_t(hist + 28), sum / 7);
  }
  // Cleared only now, because the averages above still read the day's viewers.
  mem_zero(dg_farptr(ds::programme_viewers_day), 128);
  mem_zero(dg_farptr(ds::news_viewers_day), 128);
}

// Settles slots 1..32 by their day status: 1 is a purchase, which is paid and booked now, and 2 a
// sale, which loses its reach. Each status is then cleared, so a second call charges nothing
// again. The recalculation comes last because it must see the final slots.
uint16_t tx_commit_day(uint16_t p) {
  native_prologue_a("tx_commit_day", 24);
  const size_t status = REC_FIELD(ds::transmitter_rec, day_status);
  dg_set_word(uint16_t(tx_slot(p, 0) + status), 0);
  for (int s = 1; s <= 32; ++s) {
    loop_charge(98);
    const uint16_t slot = tx_slot(p, s);
    const int16_t st = dg_s16(uint16_t(slot + status));
    if (st == 2) {
      dg_set_dword(REC_FIELD(ds::transmitter_rec, reach).of(slot), 0);
    } else if (st == 1) {
      const int32_t price = dg_s32(slot);
      set_cash(p, int32_t(uint32_t(cash(p)) - uint32_t(price)));
      callee::ledger_add(LEDGER_TRANSMITTERS, price);
    }
    dg_set_word(uint16_t(slot + status), 0);
  }
  callee::transmitters_recalc(p);
  return 0;
}
