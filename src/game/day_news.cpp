// The day cycle's routines of the data and news module: money and the ledger, the auction's bids,
// the station lists and the message queue.
#include "core/fixes.h"
#include "game/seats.h"
#include "core/dispatch.h"
#include "game/day.h"
#include "game/natives.h"

using namespace day;

namespace {
// Station numbers are held as signed bytes, so they are widened before the comparison.
bool computer_station(uint16_t p) {
  return int16_t(dg_s8(ds::computer_stations.at(0))) == int16_t(p) || int16_t(dg_s8(ds::computer_stations.at(1))) == int16_t(p);
}
}  // namespace

// ---- money ----

uint16_t ledger_add(uint16_t c, uint32_t amount) {
  native_prologue_a("ledger_add", 11);
  // Word c + 1 of the ledger: word 0 is the day's start cash.
  const uint16_t at = uint16_t(ds::money_ledger + REC_FIELD(ds::money_ledger_rec, category) + 4 * c);
  // The addition wraps at 32 bits, so a negative amount passed as unsigned is subtracted. Only the
  // low 16 bits of the amount are returned.
  dg_set_dword(at, dg_far(at) + amount);
  return uint16_t(amount);
}

// Cash less what is already committed: transmitters whose day_status is 1 and the station's
// auction bids. The result can be negative and is returned as its unsigned bit pattern.
uint32_t money_available(uint16_t p) {
  native_prologue_a("money_available", 25);
  int32_t money = dg_s32(cash_at(p));
  for (uint16_t s = 1; s <= 31; ++s) {
    loop_charge(24);
    const uint16_t tx = uint16_t(ds::transmitter_slot.at(p) + sizeof(ds::transmitter_rec) * s);
    // The record's first double word is the sum held back.
    if (dg_s16(REC_FIELD(ds::transmitter_rec, day_status).of(tx)) == 1) money -= dg_s32(tx);
  }
  for (int i = 1; i <= int16_t(g_nlots); ++i) {
    loop_charge(40);
    const uint32_t lot = lot_at(uint16_t(i));
    if (far_word(lot, REC_FIELD(ds::auction_lot_rec, programme)) == 0) continue;
    const int8_t bidder = int8_t(far_byte(lot, REC_FIELD(ds::auction_lot_rec, bidder)));
    const int32_t bid = int32_t(far_dword(lot, REC_FIELD(ds::auction_lot_rec, bid)));
    if (bidder == int16_t(p)) {
      // A negative bidder marks a bid by the current player that is not yet committed, so the
      // increment is held back too. A lot at 1000 ties up 1100, the same sum as after
      // auction_commit_bids has raised it.
      money -= bid;
    } else if (bidder < 0 && p == dg_word(ds::current_player)) {
      money -= int32_t(auction_increment(uint16_t(i)));
      money -= bid;
    }
  }
  return uint32_t(money);
}

// A tenth of the bid, rounded down to a unit that grows with the bid: 12345 gives 1234, then 1000.
// Below 110 the tenth is not rounded, so 95 gives 9. At each threshold the tenth is at least one
// unit, so the rounding never yields 0.
uint32_t auction_increment(uint16_t i) {
  native_prologue_a("auction_increment", 105);
  const int32_t bid = int32_t(far_dword(lot_at(i), REC_FIELD(ds::auction_lot_rec, bid)));
  const int32_t q = bid / 10;
  if (bid < 110) return uint32_t(q);
  int32_t unit = 10;
  if (bid >= 1000010) unit = 100000;
  else if (bid >= 100010) unit = 10000;
  else if (bid >= 10010) unit = 1000;
  else if (bid >= 1010) unit = 100;
  return uint32_t(q / unit * unit);
}

// Turns each pending lot, one with a negative bidder, into a bid by the current player. It must
// run while current_player is still the one who placed those bids.
void auction_commit_bids() {
  native_prologue_a("auction_commit_bids", 8);
  for (int i = 1; i <= int16_t(g_nlots); ++i) {
    loop_charge(24);
    const uint32_t lot = lot_at(uint16_t(i));
    if (int8_t(far_byte(lot, REC_FIELD(ds::auction_lot_rec, bidder))) >= 0) continue;
    far_set_byte(lot, REC_FIELD(ds::auction_lot_rec, bidder), uint8_t(dg_word(ds::current_player)));
    // The increment is worked out from the stored bid, so it has to be read before the new bid is
    // written.
    const uint32_t bid = far_dword(lot, REC_FIELD(ds::auction_lot_rec, bid)) + auction_increment(uint16_t(i));
    far_set_dword(lot, REC_FIELD(ds::auction_lot_rec, bid), bid);
  }
}

// ---- station lists and the message queue ----

void script_list_delete(uint16_t p, uint16_t k) {
  native_prologue_a("script_list_delete", 12);
  const uint16_t count_at = ds::script_list_count.at(p);
  if (int16_t(k) <= dg_s16(count_at)) {
    // Entries are 5 bytes long and move down from low to high, so each is read before it is
    // overwritten.
    for (int16_t j = int16_t(k); j <= dg_s16(count_at); ++j) {
      loop_charge(41);
      const uint16_t e = uint16_t(ds::script_list.at(p) + 5 * j);
      far_memcpy(dg_host(e), dg_host(uint16_t(e + 5)), 5);
    }
  }
  dg_set_word(count_at, uint16_t(dg_word(count_at) - 1));
}

void shoplist_delete(uint16_t p, uint16_t k) {
  native_prologue_a("shoplist_delete", 47);
  const uint16_t count_at = ds::shopping_list_count.at(p);
  const uint16_t e = uint16_t(ds::shopping_list.at(p) + 15 * k);
  // One copy moves the whole tail: with count 5 and k 2, 45 bytes go down by one entry. The two
  // ranges overlap, so the copy has to run upwards. k must not exceed the count, or the unsigned
  // length wraps.
  far_memcpy(dg_host(e), dg_host(uint16_t(e + 15)), uint16_t((dg_word(count_at) - k) * 15));
  dg_set_word(count_at, uint16_t(dg_word(count_at) - 1));
}

// Places count from 0, and an empty list is left alone. For a computer station the ad_plan entries
// move in step, so place j of both tables keeps belonging together.
void contract_delete(uint16_t p, uint16_t k) {
  native_prologue_a("contract_delete", 36);
  const uint16_t count_at = ds::contract_count.at(p);
  if (dg_word(count_at) == 0) return;
  const bool computer = computer_station(p);
  for (int16_t j = int16_t(k); j < dg_s16(count_at); ++j) {
    loop_charge(84);
    const uint16_t c = uint16_t(ds::contract_slot.at(p) + 7 * j);
    far_memcpy(dg_host(c), dg_host(uint16_t(c + 7)), 7);
    if (computer) {
      const uint16_t r = uint16_t(ds::ad_plan.at(p) + 7 * j);
      far_memcpy(dg_host(r), dg_host(uint16_t(r + 7)), 7);
    }
  }
  const int16_t count = dg_s16(count_at);
  // A full list's place after the last is the next station's first contract: the freed place of
  // this list is cleared instead (it holds what was copied down).
  const int16_t freed = count >= 10 ? int16_t(count - 1) : count;
  // With count 4 the entries above k move down and place 4 is cleared; with count 10 it is place
  // 9. Only the first word is zeroed.
  dg_set_word(uint16_t(ds::contract_slot.at(p) + 7 * freed), 0);
  dg_set_word(count_at, uint16_t(count - 1));
}

void msg_count_new(uint16_t p) {
  // For another player the call is repeated inside that player's context, where current_player is
  // expected to equal p; mp_leave then restores the caller's. If the context cannot be entered,
  // the check below returns without counting.
  if (seats_humans && p != dg_word(ds::current_player) && mp_enter_player(p)) {
    msg_count_new(p);
    mp_leave();
    return;
  }
  native_prologue_a("msg_count_new", 15);
  if (p != dg_word(ds::current_player)) return;
  dg_set_byte(ds::msg_count, uint8_t(dg_byte(ds::msg_count) + 1));
  // The queue keeps four messages. A fifth moves places 1 to 4 down to 0 to 3, which drops the
  // oldest, and the count goes back to 4.
  if (dg_s8(ds::msg_count) > 4) {
    for (uint16_t k = 1; k <= 4; ++k) {
      loop_charge(20);
      const uint16_t m = ds::player_message.at(k);
      far_memcpy(dg_host(uint16_t(m - 26)), dg_host(m), 26);
    }
    dg_set_byte(ds::msg_count, 4);
  }
}

// ---- schedules, episodes and wear ----

namespace {
// An episode takes 3 bytes at 3 * e, and bit 0 of the third one tells whether it exists.
bool episode_exists(uint32_t ser, int e) { return far_byte(ser, size_t(3 * e + 2)) & 1; }
}  // namespace

void sched_end_of_hour(uint16_t) {
  // For each station this walks back from the current hour to the programme's first slot and
  // applies wear only if this hour is its last. The hour argument is ignored; clock_hour is read
  // instead.
  native_prologue_a("sched_end_of_hour", 13);
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(125);
    uint16_t h = uint16_t(nb::clock_hour());
    uint16_t v;
    do {
      loop_charge(15);
      v = dg_word(sched_at(p, 0, h));
      --h;
    } while (v == CONTINUES);
    // h is now the slot before the programme's first: it is worn when its last hour ends.
    if (v >= 1001 && v <= 1999) {
      const uint16_t s = uint16_t(v - 1000);
      const uint32_t ser = series_at(s);
      // For a series of 3 blocks in slots 4 to 6, h is 3 and the test passes only at hour 6.
      if (uint16_t(nb::clock_hour()) != uint16_t(h + int8_t(far_byte(ser, REC_FIELD(ds::series_rec, blocks))))) continue;
      if (far_word(ser, REC_FIELD(ds::series_rec, next_episode)) == 0) far_set_word(ser, REC_FIELD(ds::series_rec, next_episode), 1);
      const uint16_t ep = far_word(ser, REC_FIELD(ds::series_rec, next_episode));
      // Row 1 of the first slot records the episode shown. series_episode_at takes a 0 there as
      // still to be shown.
      dg_set_word(sched_at(p, 1, uint16_t(h + 1)), ep);
      series_wear_episode(s, ep);
      far_set_word(ser, REC_FIELD(ds::series_rec, next_episode), uint16_t(ep + 1));
      int n = 1;
      if (episode_exists(ser, 2)) {
        int e = 3;
        for (;; ++e) {
          loop_charge(14);
          if (!episode_exists(ser, e)) break;
        }
        // n is the number of episodes without a gap, at most 10. With episodes 1 to 4 the scan
        // stops at 5 and n is 4, so a next_episode of 5 goes back to 1 below.
        n = e - 1 > 9 ? 10 : e - 1;
      }
      if (n < int16_t(far_word(ser, REC_FIELD(ds::series_rec, next_episode)))) far_set_word(ser, REC_FIELD(ds::series_rec, next_episode), 1);
    } else if (v >= 1 && v <= 999) {
      if (uint16_t(nb::clock_hour()) == uint16_t(h + int8_t(far_byte(film_at(v), REC_FIELD(ds::film_rec, blocks))))) film_apply_wear(v);
    }
  }
}

void series_wear_episode(uint16_t s, uint16_t e) {
  native_prologue_a("series_wear_episode", 40);
  const uint32_t ser = series_at(s);
  const int16_t q = int8_t(far_byte(ser, size_t(3 * e))), wear = int8_t(far_byte(ser, REC_FIELD(ds::series_rec, wear_rate)));
  // The loss is quality times wear rate over 20: 60 and 5 take off 15, so 50 becomes 35. The value
  // does not fall below 1.
  int8_t t = int8_t(int16_t(int8_t(far_byte(ser, size_t(3 * e + 1)))) - int16_t(q * wear) / 20);
  if (t < 1) t = 1;
  far_set_byte(ser, size_t(3 * e + 1), uint8_t(t));
}

void film_apply_wear(uint16_t f) {
  native_prologue_a("film_apply_wear", 33);
  const uint32_t rec = film_at(f);
  const int16_t wear = int8_t(far_byte(rec, REC_FIELD(ds::film_rec, wear_rate))), q = int8_t(far_byte(rec, REC_FIELD(ds::film_rec, quality)));
  // As for episodes, but divided by 5: wear 3 and quality 40 take off 24, so 70 becomes 46.
  int8_t t = int8_t(int16_t(int8_t(far_byte(rec, REC_FIELD(ds::film_rec, topicality)))) - int16_t(wear * q) / 5);
  if (t < 1) t = 1;
  far_set_byte(rec, REC_FIELD(ds::film_rec, topicality), uint8_t(t));
}

void sched_new_day() {
  native_prologue_a("sched_new_day", 24);
  dg_set_byte(ds::day_byte, 0);
  dg_set_word(ds::clock_last_hour, 0);
  // The copy has to come before the shift below, which overwrites the finished day's slots. Four
  // records cover index 0 and stations 1 to 3.
  far_memcpy(dg_host(ds::day_schedule_yesterday), dg_host(ds::day_schedule), 4 * sizeof(ds::day_schedule_rec));
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(68);
    for (uint16_t t = 1; t <= 7; ++t) {
      loop_charge(54);
      // Slots 8 to 14 hold the following day: slot 9 moves to slot 2 in all three rows and is then
      // emptied.
      for (int r = 0; r < 3; ++r) dg_set_word(sched_at(p, r, t), dg_word(sched_at(p, r, uint16_t(t + 7))));
      for (int r = 0; r < 3; ++r) dg_set_word(sched_at(p, r, uint16_t(t + 7)), 0);
    }
  }
  dg_set_word(ds::boss_dialog_state, 0);
  dg_set_word(ds::npc_event_state, 0);
}

uint16_t series_episode_at(uint16_t p, uint16_t s, uint16_t slot) {
  native_prologue_a("series_episode_at", 33);
  const uint32_t ser = series_at(s);
  // n becomes the first missing episode number, or 11 if all ten exist.
  int16_t n = 11;
  for (int e = 1; e <= 10; ++e) {
    if (!episode_exists(ser, e)) {
      n = int16_t(e);
      break;
    }
    loop_charge(15);
  }
  // Without episode 1 the count below would never end; the pack checks refuse such a series in
  // play, so only a damaged table gets here.
  if (n == 1) cpu_halt("series #%u, episodes: episode 1 is not produced", unsigned(s));
  if (far_word(ser, REC_FIELD(ds::series_rec, next_episode)) == 0) far_set_word(ser, REC_FIELD(ds::series_rec, next_episode), 1);
  // Starts from the episode before the next one and adds one for each unshown slot of this series
  // up to and including slot. With four episodes, next_episode 4 and two such slots, 3 becomes 5
  // and wraps to 1.
  int16_t e = int16_t(far_word(ser, REC_FIELD(ds::series_rec, next_episode)) - 1);
  for (int16_t t = 1; t <= int16_t(slot); ++t) {
    loop_charge(32);
    if (dg_word(sched_at(p, 0, uint16_t(t))) == uint16_t(s + 1000) && dg_word(sched_at(p, 1, uint16_t(t))) == 0) ++e;
  }
  while (n <= e) {
    loop_charge(5);
    e = int16_t(e - n + 1);
  }
  return uint16_t(e);
}

void program_withdraw(uint16_t id) {
  native_prologue_a("program_withdraw", 55);
  int16_t g;
  uint16_t look = id;
  if (int16_t(id) < 1000) {
    const uint32_t f = film_at(id);
    g = int8_t(far_byte(f, REC_FIELD(ds::film_rec, genre)));
    // Films of genre 7 keep their owner and flags but are still taken out of the libraries below.
    if (g != 7) {
      far_set_byte(f, REC_FIELD(ds::film_rec, owner), 0);
      far_set_byte(f, REC_FIELD(ds::film_rec, flags), uint8_t(far_byte(f, REC_FIELD(ds::film_rec, flags)) | 0x20));
    }
  } else {
    // Library lists hold series numbers without the 1000, so the search uses the reduced number.
    look = uint16_t(id - 1000);
    const uint32_t ser = series_at(look);
    far_set_byte(ser, REC_FIELD(ds::series_rec, owner), 0);
    far_set_byte(ser, REC_FIELD(ds::series_rec, flags), uint8_t(far_byte(ser, REC_FIELD(ds::series_rec, flags)) | 0x20));
    g = SERIES_LIST;
  }
  for (uint16_t p = 1; p <= 3; ++p) {
    loop_charge(96);
    const uint16_t count_at = library_count_at(p, uint16_t(g));
    for (int16_t k = 0; k < dg_s8(count_at); ++k) {
      loop_charge(91);
      if (dg_word(library_at(p, uint16_t(g), uint16_t(k))) != look) continue;
      // The place after the last moves down too: on a full list that is the next list's first.
      for (int16_t j = int16_t(k + 1); j <= dg_s8(count_at); ++j) {
        loop_charge(48);
        dg_set_word(library_at(p, uint16_t(g), uint16_t(j - 1)), dg_word(library_at(p, uint16_t(g), uint16_t(j))));
      }
      dg_set_byte(count_at, uint8_t(dg_byte(count_at) - 1));
      // With the fix on, the place just vacated is zeroed: removing one of four entries clears
      // place 3, which had received the word from beyond the list.
      if (fix_on(FIX_PLANNER_ROW)) dg_set_word(library_at(p, uint16_t(g), uint16_t(dg_s8(count_at))), 0);
    }
  }
}
