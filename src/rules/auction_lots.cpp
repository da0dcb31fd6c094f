/*
 * Runs the two-page auction board and cleans up after lots beyond g_nlots. The page kept per seat
 * turns a board place into a lot number, and the tab flips that page. On the clean-up side a saved
 * lot is returned first, then the computer players' lists are purged of lot numbers above the
 * count; both steps pay money back into the same bid account.
 */
#include "rules/auction_lots.h"

#include <cstring>

#include "core/events.h"
#include "game/seats.h"
#include "stubs/game_call.h"
#include "rules/rules_data.h"
#include "stubs/game_call.h"

using namespace rules;

namespace {

constexpr uint16_t GAME_LOTS = 10, BID_ENTRIES = 11, BID_ENTRY = 6, PLAN_RECORDS = 7, PLAN_RECORD = 11;
constexpr uint16_t BID_ACCOUNT = REC_FIELD(ds::budget_plan_rec, account) + 2 * sizeof(int32_t);  // +8

// The board page of seat slot 0 (the single player and any seat but 1 and 2), 1 and 2. It lives
// outside the game's data so that seats on one board see their own page.
uint8_t page[3];

uint8_t& own_page() { return page[seat_cur == 1 || seat_cur == 2 ? seat_cur : 0]; }
bool more() { return g_nlots > GAME_LOTS; }
bool mouse_in_rect(int x0, int y0, int x1, int y1) { return game_call(rt::mouse_in_rect, x0, y0, x1, y1) & 0xFFFF; }

void give_back(int p, int32_t amount) {
  const uint16_t at = uint16_t(ds::budget_plan.at(p) + BID_ACCOUNT);
  // The sum is formed unsigned, so an overflow wraps instead of being undefined.
  dg_set_dword(at, int32_t(uint32_t(dg_s32(at)) + uint32_t(amount)));
}

void set_market(uint32_t rec, uint16_t owner, uint16_t flags) {
  far_set_byte(rec, owner, 0);
  far_set_word(rec, flags, uint16_t(far_word(rec, flags) | 0x20));
}

}  // namespace

void auction_pages_clear() { std::memset(page, 0, sizeof page); }

void auction_page_reset() { own_page() = 0; }

// With 14 lots, place 4 on page 1 is lot 14, while place 5 would be lot 15 and gives 0.
uint16_t auction_lot_at_place(uint16_t place) {
  if (!more()) return place;
  const unsigned lot = place + GAME_LOTS * own_page();
  return lot > g_nlots ? 0 : uint16_t(lot);
}

int16_t auction_board_dx() { return more() ? -16 : 0; }

bool auction_tab_shown() { return more(); }

void auction_tab_draw() {
  if (!more()) return;
  game_call(rt::ui_tile_box, 288, 8, 304, 56, 0);
  // The one-character text goes on the stack for the call: the page the tab leads to.
  R.SP = uint16_t(R.SP - 2);
  const uint16_t text = R.SP;
  host_write8(R.SS, text, own_page() == 0 ? '2' : '1');
  host_write8(R.SS, uint16_t(text + 1), 0);
  game_call(rt::text_draw, 292, 28, text, R.SS);
  R.SP = uint16_t(R.SP + 2);
}

bool auction_tab_click() {
  if (!more() || !mouse_in_rect(288, 8, 303, 55)) return false;
  own_page() ^= 1;
  return true;
}

void auction_lots_state(text_cursor* t) { tout(t, "auction_page %u %u %u\n", page[0], page[1], page[2]); }

// lot points to a host copy of the record, so its fields are put together from bytes, low byte
// first. Numbers 1 to 999 are films and those above 1000 are series plus 1000, as auction_add_lot
// stores them; a number beyond the loaded films or series changes no record.
void auction_lot_return_to_market(const uint8_t* lot) {
  const int16_t id = int16_t(lot[0] | lot[1] << 8);
  if (id == 0) return;
  const uint8_t bidder = lot[REC_FIELD(ds::auction_lot_rec, bidder)];
  if (bidder >= 1 && bidder <= 3 && !mp_is_human(bidder)) {
    const uint8_t* b = lot + REC_FIELD(ds::auction_lot_rec, bid);
    give_back(bidder, int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24));
  }
  if (id > 0 && id < 1000 && id <= g_nfilms)
    set_market(rec_film(uint16_t(id)), REC_FIELD(ds::film_rec, owner), REC_FIELD(ds::film_rec, flags));
  else if (id > 1000 && id - 1000 <= g_nseries)
    set_market(rec_series(uint16_t(id - 1000)), REC_FIELD(ds::series_rec, owner), REC_FIELD(ds::series_rec, flags));
}

void auction_lots_drop_ai_bids() {
  for (int p = 1; p <= 3; ++p) {
    const uint16_t list = ds::ai_bid_list.at(p), count_at = ds::ai_bid_count.at(p);
    uint16_t n = dg_word(count_at);
    // A count above the list's 11 entries leaves list and count untouched, as the moves below
    // would run past its end.
    if (n <= BID_ENTRIES) {
      for (uint16_t k = 0; k < n;) {
        if (dg_word(uint16_t(list + BID_ENTRY * k)) <= g_nlots) {
          ++k;
          continue;
        }
        // Closes the gap and zeroes the last entry. k stays, because the next entry has moved into
        // its place: lots 4, 12, 7 with 10 in force become 4, 7 and an empty entry, with n = 2.
        for (uint16_t b = uint16_t(BID_ENTRY * k); b < BID_ENTRY * (n - 1); ++b)
          dg_set_byte(uint16_t(list + b), dg_byte(uint16_t(list + b + BID_ENTRY)));
        for (uint16_t b = 0; b < BID_ENTRY; ++b) dg_set_byte(uint16_t(list + BID_ENTRY * (n - 1) + b), 0);
        --n;
      }
      dg_set_word(count_at, n);
    }
    for (uint16_t k = 0; k < PLAN_RECORDS; ++k) {
      const uint16_t r = uint16_t(ds::ai_purchase_plan.at(p) + PLAN_RECORD * k);
      if (dg_word(uint16_t(r + 4)) == 0 || dg_byte(uint16_t(r + 10)) == 0 || dg_word(r) <= g_nlots) continue;
      // The amount has to be read before the record is zeroed. Plan records keep their places; no
      // later one moves up.
      give_back(p, dg_s32(uint16_t(r + 6)));
      for (uint16_t b = 0; b < PLAN_RECORD; ++b) dg_set_byte(uint16_t(r + b), 0);
    }
  }
}

void auction_lots_night_bids() {
  // Starts at 0, unlike the purge above, so list 0 is cleared as well.
  for (int p = 0; p <= 3; ++p) {
    const uint16_t count_at = ds::ai_bid_count.at(p);
    if (dg_word(count_at) == 0) continue;
    for (uint16_t b = 0; b < ds::ai_bid_list.width; ++b) dg_set_byte(uint16_t(ds::ai_bid_list.at(p) + b), 0);
    dg_set_word(count_at, 0);
  }
}
