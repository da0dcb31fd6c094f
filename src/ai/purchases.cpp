// The computer players' trade in programmes: the purchase plan from the dealer's shelf and the
// auction, re-bids on lots a human outbids, carrying the plan out, the library's block sum, and
// selling weak films and the weakest series back to the market.
#include "ai/ai.h"
#include "game/seats.h"
#include "ai/natives.h"

using namespace ai;

namespace {

// Programme numbers of 1000 and up mean a series, lower ones a film. The series record is the
// number less 1000, so 1012 is series 12. The library itself stores the bare 12, and the list it
// stands in tells the kind.
constexpr int16_t SERIES = 1000;
constexpr int ENTRIES = 7, BID_RECORDS = 11, SERIES_LIST = day::SERIES_LIST, ACC_PROGRAMMES = 2;
constexpr uint8_t NOT_FOR_SALE = 2;
constexpr int ROOM_ARCHIVE = 4;

// Purchase plan entry k of station p.
uint16_t entry_at(int p, int k) { return uint16_t(ds::ai_purchase_plan.at(p) + 11 * k); }
// Byte offsets inside an 11-byte plan entry: words at 0, 2 and 4, a 32-bit price at 6 and the kind
// byte at 10. Kind 0 is an offer on the dealer's shelf and kind 1 an auction lot; the place word
// is the shelf place or the lot number to match.
constexpr int E_PLACE = 0, E_SCORE = 2, E_ID = 4, E_PRICE = 6, E_KIND = 10;
int16_t entry_id(int p, int k) { return dg_s16(uint16_t(entry_at(p, k) + E_ID)); }
// Bid records are 6 bytes long: a word with the lot number, then a 32-bit amount holding the money
// tied up in that lot.
uint16_t bid_at(int p, int k) { return uint16_t(ds::ai_bid_list.at(p) + 6 * k); }
uint16_t bid_count_at(int p) { return uint16_t(ds::ai_bid_count.at(p)); }
uint16_t last_planned_at(int p) { return uint16_t(ds::ai_last_planned.at(p)); }
// The programme budget is kept apart from the station's cash. Planning takes a price out of it at
// once, while cash is touched only when a dealer purchase is carried out.
int32_t budget(int p) { return dg_s32(account_at(p, ACC_PROGRAMMES)); }
void set_budget(int p, int32_t v) { dg_set_dword(account_at(p, ACC_PROGRAMMES), uint32_t(v)); }

// Without human seats the rival is the station of the other acting slot; 1 - slot works only while
// the slots are numbered 0 and 1.
int rival_of(int p) { return seats_humans ? mp_third(p) : slot_station(1 - acting_slot()); }

// What the planning knows of a programme: list, topicality, blocks, price, score.
struct offer_view {
  int genre = 0;
  int8_t topicality = 0, blocks = 0;
  int32_t price = 0;
  int16_t score = 0;
};
// Scores value for money: blocks times topicality times 20, divided by the price in thousands. Two
// blocks at topicality 50 for 40000 give 2000 / 40 = 50. A price under 1000 counts as 1000 to
// avoid a division by zero. The product is cut to 16 bits first, so blocks * t has to stay at 1638
// or below to keep its value.
int16_t score_of(int8_t blocks, int16_t t, int32_t price) {
  int32_t q = price / 1000;
  if (q == 0) q = 1;
  return int16_t(int32_t(int16_t(blocks * t * 20)) / q);
}
// Fills in what the records know; price and score stay 0 for the caller to set, because a shelf
// offer and an auction lot are priced differently.
offer_view view(int16_t id) {
  offer_view v;
  if (id >= SERIES) {
    const int16_t s = int16_t(id - SERIES);
    v.genre = SERIES_LIST;
    v.topicality = int8_t(aic::series_avg_topicality(uint16_t(id)));
    // A series counts with its whole run: 10 episodes of 2 blocks are 20 blocks.
    v.blocks = int8_t(series_byte(s, REC_FIELD(ds::series_rec, episodes)) * series_byte(s, REC_FIELD(ds::series_rec, blocks)));
  } else {
    v.genre = film_byte(id, REC_FIELD(ds::film_rec, genre));
    v.topicality = film_byte(id, REC_FIELD(ds::film_rec, topicality));
    v.blocks = film_byte(id, REC_FIELD(ds::film_rec, blocks));
  }
  return v;
}
// An earlier entry of the plan holds this programme.
bool planned_before(int p, int g, int16_t id) {
  bool found = false;
  // The scan goes on after a match, so the loop charge depends on g alone and not on where the
  // match lies.
  for (int k = 0; k < g; ++k) {
    loop_charge(22);
    if (entry_id(p, k) == id) found = true;
  }
  return found;
}
// Overwrites all 11 bytes of the entry. During planning the entry doubles as the best offer so
// far, and its score word is what the next candidate has to beat.
void put_entry(int p, int g, uint16_t place, int16_t score, int16_t id, int32_t price, uint8_t kind) {
  const uint16_t e = entry_at(p, g);
  dg_set_word(uint16_t(e + E_PLACE), place);
  dg_set_word(uint16_t(e + E_SCORE), uint16_t(score));
  dg_set_word(uint16_t(e + E_ID), uint16_t(id));
  dg_set_dword(uint16_t(e + E_PRICE), uint32_t(price));
  dg_set_byte(uint16_t(e + E_KIND), kind);
}
// Takes a private copy of the list sizes, indexed from 1, so that planning can count its own picks
// without changing the library.
void copy_counts(int p, int8_t* counts) {
  for (int g = 1; g <= SERIES_LIST; ++g) {
    loop_charge(14);
    counts[g] = lib_count(p, g);
  }
}
int16_t lot_programme(uint16_t i) { return int16_t(far_word(rec_lot(i), REC_FIELD(ds::auction_lot_rec, programme))); }
int8_t lot_bidder(uint16_t i) { return int8_t(far_byte(rec_lot(i), REC_FIELD(ds::auction_lot_rec, bidder))); }
int32_t lot_bid(uint16_t i) { return int32_t(far_dword(rec_lot(i), REC_FIELD(ds::auction_lot_rec, bid))); }
void set_lot_bid(uint16_t i, int32_t v) {
  const uint32_t r = rec_lot(i);
  far_set_dword(r, REC_FIELD(ds::auction_lot_rec, bid), uint32_t(v));
}
void set_lot_bidder(uint16_t i, int p) { far_set_byte(rec_lot(i), REC_FIELD(ds::auction_lot_rec, bidder), uint8_t(p)); }

}  // namespace

// Fills the plan one entry at a time: the best shelf offer goes into entry g, the auction planner
// may replace it with a better lot, and the price is then reserved. It relies on the entries being
// zero at the start, as ai_execute_purchases leaves them, because the score already in an entry is
// the one to beat. It ends after the wanted number or at the first entry that finds nothing new.
void ai_plan_film_purchases() {
  native_prologue_a("ai_plan_film_purchases", 35);
  const int p = slot_station(acting_slot());
  int8_t counts[16] = {};
  copy_counts(p, counts);
  const int8_t wanted = dg_s8(plan_byte_at(p, PLAN_RANK2));
  const int16_t least = rating_quality(p);
  int count = 0;
  for (bool stop = false; count < wanted && !stop;) {
    loop_charge(307);
    const int g = count;
    int best_genre = 0;
    for (int j = 1; j <= g_nfilmoffers; ++j) {
      loop_charge(189);
      const int16_t id = int16_t(far_word(rec_dealer_offer(uint16_t(j)), REC_FIELD(ds::dealer_offer_rec, programme)));
      if (id == 0) continue;
      offer_view v = view(id);
      v.price = id >= SERIES ? aic::series_price(uint16_t(id - SERIES)) : aic::movie_price(uint16_t(id));
      v.score = score_of(v.blocks, v.topicality, v.price);
      // A list that already has four programmes takes no more, which matches the n <= 3 test when
      // the purchase is stored. The mask keeps the index inside the 16 counts.
      if (v.topicality < least || counts[v.genre & 15] >= 4 || planned_before(p, g, id)) continue;
      // Strictly greater, so the earlier offer wins a tie and a cleared entry accepts only scores
      // of 1 or more. The budget is already reduced by the entries planned before this one.
      if (v.score > dg_s16(uint16_t(entry_at(p, g) + E_SCORE)) && budget(p) >= v.price) {
        put_entry(p, g, uint16_t(j), v.score, id, v.price, 0);
        best_genre = v.genre;
      }
    }
    aic::plan_auction_bid(uint16_t(g));
    const int16_t id = entry_id(p, g);
    // An empty entry, or one that repeats its predecessor, ends the plan. If that happens at g = 0
    // the stored index is -1, and the carrying out then runs over no entry at all.
    if (id == 0 || (g >= 1 && id == entry_id(p, g - 1))) {
      stop = true;
      dg_set_word(last_planned_at(p), uint16_t(g - 1));
      continue;
    }
    // Reserves the money now so that the next entry is measured against what is left: 100000 less
    // a pick of 40000 leaves 60000.
    set_budget(p, add32(budget(p), -dg_s32(uint16_t(entry_at(p, g) + E_PRICE))));
    counts[best_genre & 15] = int8_t(counts[best_genre & 15] + 1);
    // This is the index of the last entry, not a count: three planned entries store 2.
    dg_set_word(last_planned_at(p), uint16_t(g));
    count = g + 1;
  }
}

// Competes for entry g with whatever the shelf scan left there. A lot replaces it only with a
// strictly higher score; otherwise the entry stays as it was.
void ai_plan_auction_bid(uint16_t g16) {
  native_prologue_a("ai_plan_auction_bid", 41);
  const int p = slot_station(acting_slot());
  const int g = int16_t(g16);
  int8_t counts[16] = {};
  copy_counts(p, counts);
  const int rival = rival_of(p);
  const int16_t least = rating_quality(p);
  for (int i = 1; i <= g_nlots; ++i) {
    loop_charge(220);
    const int16_t id = lot_programme(uint16_t(i));
    const int8_t bidder = lot_bidder(uint16_t(i));
    if (id == 0 || bidder == p) continue;
    offer_view v = view(id);
    // The price is what the next bid would cost: a standing bid of 50000 with a step of 5000 is
    // judged at 55000.
    v.price = add32(aic::auction_increment(uint16_t(i)), lot_bid(uint16_t(i)));
    v.score = score_of(v.blocks, v.topicality, v.price);
    // The limit is three programmes in a list, one fewer than for the shelf, and lots led by the
    // rival are left alone.
    if (v.topicality < least || counts[v.genre & 15] >= 3 || bidder == rival || planned_before(p, g, id)) continue;
    if (v.score > dg_s16(uint16_t(entry_at(p, g) + E_SCORE)) && budget(p) >= v.price)
      put_entry(p, g, uint16_t(i), v.score, id, v.price, 1);
  }
}

// Goes through the station's own bid records and looks at the lots a human now leads. Each is
// either raised by one step or given up, with the money refunded and the record removed. Nothing
// happens below an image of 10 or without records.
void ai_auction_rebid() {
  native_prologue_a("ai_auction_rebid", 33);
  const int p = slot_station(acting_slot());
  if (image(p) < 10 || dg_s16(bid_count_at(p)) < 1) return;
  for (int k = 0; k < dg_s16(bid_count_at(p)); ++k) {
    loop_charge(328);
    const uint16_t g = dg_word(bid_at(p, k));
    if (!mp_is_human(lot_bidder(g))) continue;
    const int16_t id = lot_programme(g);
    int16_t blocks, t;
    if (id >= SERIES) {
      const int16_t s = int16_t(id - SERIES);
      // A series weighs only half its run here: 10 episodes of 2 blocks count as 10, not the 20
      // that planning uses.
      blocks = int16_t(int16_t(series_byte(s, REC_FIELD(ds::series_rec, episodes)) * series_byte(s, REC_FIELD(ds::series_rec, blocks))) / 2);
      t = int16_t(aic::series_avg_topicality(uint16_t(id)));
    } else {
      blocks = film_byte(id, REC_FIELD(ds::film_rec, blocks));
      t = film_byte(id, REC_FIELD(ds::film_rec, topicality));
    }
    int16_t d = int16_t(lot_bid(g) / 1000);
    if (d == 0) d = 1;  // a bid under 1000 counts as 1000, as the planning's score does
    const int32_t inc = aic::auction_increment(g);
    const uint16_t amount = uint16_t(bid_at(p, k) + 2);
    // The lot must still score at least 3 at the standing bid. With 2 blocks at topicality 60 the
    // worth is 2400, so a bid of 800000 passes with 3 and one of 801000 fails with 2.
    if (budget(p) > inc && native_div<int16_t>(int16_t(blocks * t * 20), d) >= 3) {
      set_lot_bidder(g, p);
      set_lot_bid(g, add32(lot_bid(g), aic::auction_increment(g)));
      set_budget(p, add32(budget(p), -aic::auction_increment(g)));
      // The record gathers every raise, because giving up later refunds exactly the amount written
      // here.
      dg_set_dword(amount, uint32_t(add32(dg_s32(amount), aic::auction_increment(g))));
      continue;
    }
    // Giving up returns everything tied up in this lot, not just the last raise.
    set_budget(p, add32(budget(p), dg_s32(amount)));
    const int16_t n = dg_s16(bid_count_at(p));
    // Moves the later records down by one so that the list stays dense; new records are written at
    // index n, the count.
    for (int m = k + 1; m < n; ++m) {
      loop_charge(71);
      for (int x = 0; x < 6; ++x) dg_set_byte(uint16_t(bid_at(p, m - 1) + x), dg_byte(uint16_t(bid_at(p, m) + x)));
    }
    dg_set_word(bid_count_at(p), uint16_t(n - 1));
    if (n - 1 >= 0 && n - 1 < BID_RECORDS) {
      dg_set_word(bid_at(p, n - 1), 0);
      dg_set_dword(uint16_t(bid_at(p, n - 1) + 2), 0);
    }
  }
}

// Turns the plan into purchases and bids, at most seven entries. The budget was charged during
// planning, so it is only touched again to refund a bid that cannot be recorded or to credit an
// outbid rival.
void ai_execute_purchases() {
  native_prologue_a("ai_execute_purchases", 40);
  const int p = slot_station(acting_slot());
  const int rival = rival_of(p);
  bool bought = false;
  const int16_t last = dg_s16(last_planned_at(p));
  for (int g = 0; g <= last && g < ENTRIES; ++g) {
    loop_charge(235);
    const uint16_t e = entry_at(p, g);
    const int16_t id = entry_id(p, g);
    if (id == 0) continue;
    const uint16_t place = dg_word(uint16_t(e + E_PLACE));
    const int32_t price = dg_s32(uint16_t(e + E_PRICE));
    if (dg_byte(uint16_t(e + E_KIND)) == 0) {
      const uint32_t offer = rec_dealer_offer(place);
      far_set_word(offer, REC_FIELD(ds::dealer_offer_rec, programme), 0);
      set_cash(p, add32(cash(p), -price));
      // Byte arithmetic: 5 days become 161, which is -95 when read as signed.
      far_set_byte(offer, REC_FIELD(ds::dealer_offer_rec, days_left), uint8_t(far_byte(offer, REC_FIELD(ds::dealer_offer_rec, days_left)) - 100));
      const int list = id >= SERIES ? SERIES_LIST : film_byte(id, REC_FIELD(ds::film_rec, genre));
      const int16_t stored = id >= SERIES ? int16_t(id - SERIES) : id;
      const int8_t n = lib_count(p, list);
      // n is both the size of the list and its first free index, so 3 fills the fourth and last
      // place.
      if (n <= 3) {
        dg_set_word(day::library_at(uint16_t(p), uint16_t(list), uint16_t(n)), uint16_t(stored));
        dg_set_byte(day::library_count_at(uint16_t(p), uint16_t(list)), uint8_t(n + 1));
        bought = true;
      }
    } else {
      const int16_t n = dg_s16(bid_count_at(p));
      bool bid = true, count_after = false;
      // On this path a lot has one record: a further bid adds its price to the record found, and
      // only an unknown lot appends a new one.
      if (fix_on(FIX_AI_BIDS) || g_nlots > 10) {
        int k = 0;
        while (k < n && dg_word(bid_at(p, k)) != place) ++k;
        if (k < n) {
          dg_set_dword(uint16_t(bid_at(p, k) + 2), uint32_t(add32(dg_s32(uint16_t(bid_at(p, k) + 2)), price)));
        } else if (n > 10) {
          // All eleven records are taken, so the reserved price goes back and the lot is left
          // untouched.
          set_budget(p, add32(budget(p), price));
          bid = false;
        } else {
          dg_set_word(bid_at(p, n), place);
          dg_set_dword(uint16_t(bid_at(p, n) + 2), uint32_t(price));
          dg_set_word(bid_count_at(p), uint16_t(n + 1));
        }
      } else if (n < 0 || n >= BID_RECORDS) {
        // The area holds eleven records: a twelfth is not written and its money goes back.
        set_budget(p, add32(budget(p), price));
        bid = false;
      } else {
        dg_set_word(bid_at(p, n), place);
        dg_set_dword(uint16_t(bid_at(p, n) + 2), uint32_t(price));
        count_after = true;
      }
      if (bid) {
        // Has to come before the new bidder is written, since the test reads who led the lot until
        // now.
        if (lot_bidder(place) == rival) set_budget(rival, add32(budget(rival), price));
        set_lot_bidder(place, p);
        set_lot_bid(place, add32(lot_bid(place), aic::auction_increment(place)));
        if (count_after) dg_set_word(bid_count_at(p), uint16_t(n + 1));
      }
    }
    // A cleared entry has score 0, which the next planning needs; an old score left here would
    // shut out weaker but acceptable offers.
    for (int x = 0; x < 11; ++x) dg_set_byte(uint16_t(e + x), 0);
  }
  dg_set_word(last_planned_at(p), 0);
  if (dg_s16(ds::current_room) == ROOM_ARCHIVE && dg_s16(ds::room_owner) == p && bought) aic::library_refresh();
}

// The sum is only the low byte of the result, and it wraps at 256, so 250 + 10 gives 4. The high
// byte is a remnant of the last series number read, 57 * id shifted right by 8, or 0 with no
// series; a caller that wants the sum must mask it off. A series adds the blocks of one episode,
// not of its run.
uint16_t library_total_blocks(uint16_t station, uint16_t) {
  native_prologue_a("library_total_blocks", 15);
  const int p = int16_t(station);
  uint8_t sum = 0, h = 0;
  for (int g = 1; g <= SERIES_LIST; ++g) {
    loop_charge(58);
    int n = lib_count(p, g);
    if (n < 0) n = 0;
    h = 0;
    for (int k = 0;; ++k) {
      loop_charge(40);
      if (k >= n) break;
      const int16_t id = lib_id(p, g, k);
      if (g == SERIES_LIST) {
        sum = uint8_t(sum + series_byte(id, REC_FIELD(ds::series_rec, blocks)));
        h = uint8_t(uint16_t(57 * id) >> 8);
      } else {
        sum = uint8_t(sum + film_byte(id, REC_FIELD(ds::film_rec, blocks)));
        h = uint8_t(uint16_t(23 * id) >> 8);
      }
    }
  }
  return uint16_t(h << 8 | sum);
}

// Sells films well below the station's rating first, then at most one series, the one with the
// lowest average topicality.
void ai_sell_weak_programs() {
  native_prologue_a("ai_sell_weak_programs", 50);
  const int p = slot_station(acting_slot());
  const int16_t least = rating_quality(p);
  bool may_sell = true;
  for (int g = 1; g <= 10; ++g) {
    loop_charge(89);
    if (g == 7 || g == 8) continue;
    for (int k = 0; k < lib_count(p, g); ++k) {
      loop_charge(80);
      const int16_t id = lib_id(p, g, k);
      if (id == 0) continue;
      if (film_byte(id, REC_FIELD(ds::film_rec, blocks)) == 1 &&
          (dg_s8(uint16_t(ds::odd_length_count.at(p))) > 1 || dg_s8(uint16_t(ds::odd_length_count.at(4 + p))) > 1)) {
        // This holds for the rest of the film pass: once a one-block film is met while either
        // odd-length count is above 1, no later film is sold. Series are not affected.
        may_sell = false;
      } else if (!(uint8_t(film_byte(id, REC_FIELD(ds::film_rec, flags2))) & NOT_FOR_SALE) && may_sell) {
        const int32_t price = int32_t(far_dword(day::film_at(uint16_t(id)), REC_FIELD(ds::film_rec, price)));
        // With a rating of 50, a film of quality 46 is sold and one of 47 is kept.
        if (price != 0 && film_byte(id, REC_FIELD(ds::film_rec, quality)) + 3 < least) aic::sell_program(uint16_t(g), uint16_t(k));
      }
    }
  }
  // At least four series must be owned before one may go.
  if (lib_count(p, SERIES_LIST) < 4) return;
  int16_t lowest = 100;
  int choice = -1;
  for (int k = 0; k < lib_count(p, SERIES_LIST); ++k) {
    loop_charge(69);
    const int16_t id = lib_id(p, SERIES_LIST, k);
    if (uint8_t(series_byte(id, REC_FIELD(ds::series_rec, flags2))) & NOT_FOR_SALE) continue;
    int16_t sum = 0;
    int e = 1;
    for (; e <= series_byte(id, REC_FIELD(ds::series_rec, episodes)); ++e) {
      loop_charge(22);
      sum = int16_t(sum + series_byte(id, size_t(3 * e + REC_FIELD(ds::series_episode, topicality))));
    }
    const int8_t n = series_byte(id, REC_FIELD(ds::series_rec, episodes));
    if (n == 0) continue;  // a series without episodes is never sold
    const int16_t avg = native_div<int16_t>(sum, int16_t(n));
    // Strictly lower, so the first of equals is chosen, and an average of 100 or more never
    // qualifies.
    if (avg < lowest) lowest = avg, choice = k;
  }
  if (choice >= 0) aic::sell_program(SERIES_LIST, uint16_t(choice));
}

// Credits the sale to both cash and budget, so the money can be planned with again. The number is
// read from the library and the prices are taken before the programme is withdrawn and its owner
// cleared.
void ai_sell_program(uint16_t list, uint16_t k) {
  native_prologue_a("ai_sell_program", 148);
  const int p = slot_station(acting_slot());
  const int16_t id = lib_id(p, int16_t(list), int16_t(k));
  const bool series = int16_t(list) == SERIES_LIST;
  const int32_t price1 = series ? aic::series_price(uint16_t(id)) : aic::movie_price(uint16_t(id));
  set_cash(p, add32(cash(p), price1));
  const int32_t price2 = series ? aic::series_price(uint16_t(id)) : aic::movie_price(uint16_t(id));
  set_budget(p, add32(budget(p), price2));
  // The withdrawal takes the number with the series offset, unlike the library's bare one.
  aic::program_withdraw(uint16_t(series ? id + SERIES : id));
  if (series) far_set_byte(day::series_at(uint16_t(id)), REC_FIELD(ds::series_rec, owner), 0);
  else far_set_byte(day::film_at(uint16_t(id)), REC_FIELD(ds::film_rec, owner), 0);
}

// Only adds up loop charges and changes no game data: three films cost 3 * 26 = 78, while a series
// costs 35.
void library_genre_blocks(uint16_t list) {
  native_prologue_a("library_genre_blocks", 63);
  const int p = slot_station(acting_slot());
  const int g = int16_t(list);
  if (g < SERIES_LIST) {
    const int c = lib_count(p, g);
    if (lib_id(p, g, c == 0 ? 0 : c - 1) == 0 || c < 1) return;
    for (int k = 0; k < lib_count(p, g); ++k) loop_charge(26);
    return;
  }
  for (int k = 0; k < lib_count(p, SERIES_LIST); ++k) loop_charge(35);
}
