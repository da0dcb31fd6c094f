// The computer players' transmitters: an offer for a site the human sells, whether to build, the
// coverage rebuilt one slot a turn, then the site scan (three sites a turn) and the purchase.
#include "ai/ai.h"
#include "core/events.h"
#include "game/seats.h"
#include "ai/natives.h"

using namespace ai;

namespace {

// Slots 1 and 2 hold the satellites of the west and east half and slots 3 to 32 hold towers, so a
// station has room for 30 towers. SOLD_TODAY and BOUGHT_TODAY are values of a slot's day status.
constexpr int SLOTS = 32, FIRST_TOWER = 3, WEST = 1, EAST = 2, SOLD_TODAY = 2, BOUGHT_TODAY = 1;
constexpr int ROOM_TX_MAP = 25;
constexpr int ACC_TRANSMITTERS = 5;
constexpr int32_t BUILD_MIN = 50000, PRICE_MIN = 50000;
constexpr int32_t VIEWERS_NUM = 616, VIEWERS_DEN = 10;
constexpr int ROW_BYTES = 42, ROWS = 109, MAP_BYTES = ROW_BYTES * ROWS;
// From a zeroed record the scan visits x 0 to 147 and y 0 to 87 in steps of 3: 50 by 30, or 1500
// sites, in 500 scanning turns.
constexpr int GRID = 3, SCAN_X_MAX = 149, SCAN_Y_END = 90, SITES_PER_TURN = 3;
// The scan record's fields.
constexpr int SCAN_X = 0, SCAN_Y = 2, BEST_X = 4, BEST_Y = 6, BEST_PRICE = 8, BEST_REACH = 12;

int32_t account5(int p) { return dg_s32(account_at(p, ACC_TRANSMITTERS)); }

// A satellite's half of the population map into the coverage map, as the coverage build copies
// it: west bytes 0..19, east bytes 22..41 with byte 20 added; row 108 stays uncovered.
void copy_satellite(int s, uint32_t pop, uint32_t cov) {
  for (int y = 0; y < ROWS - 1; ++y) {
    loop_charge(26);
    for (int k = 0; k < 21; ++k) loop_charge(21);
    const uint16_t row = uint16_t(y * ROW_BYTES);
    const int from = s == WEST ? 0 : 22, to = s == WEST ? 19 : 41;
    for (int i = from; i <= to; ++i) far_set_byte(cov, uint16_t(row + i), far_byte(pop, uint16_t(row + i)));
    // ORed rather than copied, so bits that are already set in the shared middle byte survive.
    if (s == EAST) far_set_byte(cov, uint16_t(row + 20), uint8_t(far_byte(cov, uint16_t(row + 20)) | far_byte(pop, uint16_t(row + 20))));
  }
}

}  // namespace

// Returns the offer in dollars, or 0xFFFFFFFF when the seat has no station, its tower slots are
// full or its transmitter account is too small. The coverage map has to be built for this bidder
// first, because the reach is measured against it. A reach of 1000 gives 1000 * 616 / 10 = 61600
// before the fee step; a share of 80 then offers 80 percent of the stepped price.
uint32_t ai_transmitter_bid(uint16_t i, uint16_t x, uint16_t y) {
  const int p = slot_station(int16_t(i));
  if (p == 0) return 0xFFFFFFFFu;
  native_prologue_a("ai_transmitter_bid", 96);
  aic::coverage_build(uint16_t(p));
  const int32_t n = aic::new_reach(x, y);
  const int32_t price = aic::fee_step(mul32(n, VIEWERS_NUM) / VIEWERS_DEN);
  int s = FIRST_TOWER;
  for (; s <= SLOTS && tx_slot_reach(p, s) != 0; ++s) loop_charge(17);
  if (s > SLOTS) return 0xFFFFFFFFu;
  const int8_t share = dg_s8(uint16_t(ds::ai_bid_share.at(int16_t(aic::random_n(4, 1)))));
  const int32_t offer = mul32(share, price) / 100;
  return account5(p) < offer ? 0xFFFFFFFFu : uint32_t(offer);
}

// Returns 2 while the transmitter map is the current room, 1 to build and 0 not to. The account
// must exceed 50000 and the hour be 18 or later, unless the improvement option asks for a tower; a
// rival's set flag blocks both.
uint16_t ai_want_transmitter() {
  native_prologue_a("ai_want_transmitter", 48);
  const int i = acting_slot();
  const int p = slot_station(i);
  const bool want = account5(p) > BUILD_MIN && dg_s16(ds::game_hour) > 17;
  const bool improve = ai_improve_wants(p) != 0;
  const int rival = seats_humans ? mp_third(p) : slot_station(i == 0 ? 1 : 0);
  if (dg_s16(ds::current_room) == ROOM_TX_MAP) return 2;
  return (improve || want) && dg_byte(uint16_t(ds::ai_tx_flag.at(rival))) == 0 ? 1 : 0;
}

// Handles the one slot named by the rebuild count, which this function reads but does not advance.
// Count 0 clears the map, and the two half sums are taken at 32, when the last slot is in.
void ai_rebuild_coverage_step() {
  native_prologue_a("ai_rebuild_coverage_step", 113);
  const int i = acting_slot();
  const int p = slot_station(i);
  const int d = dg_s16(uint16_t(ds::ai_rebuild_count.at(i)));
  const uint32_t pop = dg_far(ds::population_map), cov = dg_far(ds::coverage_map);
  if (d == 0)
    for (int k = 0; k < MAP_BYTES; ++k) far_set_byte(cov, uint16_t(k), 0);
  if (tx_slot_reach(p, d) != 0 && tx_slot_status(p, d) != SOLD_TODAY) {
    // The satellites must come before the towers: their plain byte copy would overwrite what a
    // tower had already put into the map.
    if (d == WEST || d == EAST)
      copy_satellite(d, pop, cov);
    else
      aic::coverage_stamp(d, p, pop, cov);
  }
  if (d == SLOTS) {
    dg_set_dword(ds::half_sum_west, uint32_t(aic::map_sum_population(0, 84, cov)));
    dg_set_dword(ds::half_sum_east, uint32_t(aic::map_sum_population(84, 168, cov)));
  }
}

void ai_scan_transmitter_site() {
  native_prologue_a("ai_scan_transmitter_site", 180);
  const int i = acting_slot();
  const int p = slot_station(i);
  if (ai_improve_scan(p) != 0) return;
  const uint16_t rec = uint16_t(ds::tx_scan.at(p));
  bool complete = false;
  for (int t = 0; t < SITES_PER_TURN && !complete; ++t) {
    loop_charge(87);
    const uint16_t x = dg_word(uint16_t(rec + SCAN_X)), y = dg_word(uint16_t(rec + SCAN_Y));
    const int32_t m = aic::new_reach(x, y);
    if (m > dg_s32(uint16_t(rec + BEST_REACH))) {  // ties keep the earlier site
      const int32_t price = aic::site_price(x, y);
      // A site that is too cheap or beyond the account leaves the best reach as it was, so a
      // smaller affordable site can still win later.
      if (price >= PRICE_MIN && account5(p) >= price) {
        dg_set_word(uint16_t(rec + BEST_X), x);
        dg_set_word(uint16_t(rec + BEST_Y), y);
        dg_set_dword(uint16_t(rec + BEST_PRICE), uint32_t(price));
        dg_set_dword(uint16_t(rec + BEST_REACH), uint32_t(m));
      }
    }
    int16_t nx = int16_t(x + GRID), ny = int16_t(y);
    // After x 147 comes 150, which is past the edge, so the scan goes on at x 0, three rows down.
    if (nx > SCAN_X_MAX) nx = 0, ny = int16_t(ny + GRID);
    dg_set_word(uint16_t(rec + SCAN_X), uint16_t(nx));
    dg_set_word(uint16_t(rec + SCAN_Y), uint16_t(ny));
    complete = ny >= SCAN_Y_END;
  }
  if (!complete) return;
  // Clearing the flag lets the rival's ai_want_transmitter say yes again.
  dg_set_byte(uint16_t(ds::ai_tx_flag.at(p)), 0);
  int g = FIRST_TOWER;
  for (; g <= SLOTS; ++g) {
    loop_charge(17);
    if (tx_slot_reach(p, g) < 1) break;
  }
  int32_t price = 0;
  if (g <= SLOTS) {
    const uint16_t slot = tx_slot_at(p, g);
    price = aic::round_to(dg_s32(uint16_t(rec + BEST_PRICE)), 1000);
    dg_set_dword(REC_FIELD(ds::transmitter_rec, reach).of(slot), uint32_t(dg_s32(uint16_t(rec + BEST_REACH))));
    dg_set_dword(slot, uint32_t(price));
    dg_set_word(REC_FIELD(ds::transmitter_rec, x).of(slot), dg_word(uint16_t(rec + BEST_X)));
    dg_set_word(REC_FIELD(ds::transmitter_rec, y).of(slot), dg_word(uint16_t(rec + BEST_Y)));
    dg_set_word(REC_FIELD(ds::transmitter_rec, day_status).of(slot), BOUGHT_TODAY);
    set_cash(p, add32(cash(p), -price));
    aic::coverage_stamp(g, p, dg_far(ds::population_map), dg_far(ds::coverage_map));
    aic::transmitters_recalc(uint16_t(p));
  }
  // No free slot: nothing is bought, the scan ends all the same.
  for (int k = 0; k < 16; ++k) dg_set_byte(uint16_t(rec + k), 0);
  // The price is still 0 when no slot was free, so the account then stays as it is.
  dg_set_dword(account_at(p, ACC_TRANSMITTERS), uint32_t(add32(account5(p), -price)));
  ai_next_goal();
}
