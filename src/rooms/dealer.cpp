// The film dealer (room 8): programmes taken from the shelf (paid at once, given back for the
// price of the moment while the visit lasts), carried in the case, sold to the dealer or put up
// for auction, and bids placed on the auction board.
#include <cstdint>

#include "core/clock.h"
#include "game/data_fixes.h"
#include "game/records.h"
#include "rooms/rooms.h"
#include "rooms/trade.h"
#include "rules/auction_lots.h"
#include "rules/film_offers.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;


// Values of room_mode. The two drag modes share drop(); where the programme may go is decided by
// its number, not by the mode.
enum : uint16_t { kIdle = 0, kFromShelf = 1, kBoard = 4, kFromCase = 5 };
constexpr int16_t kShelf = 24, kCase = 33, kCorner = 35;
// Programme numbers below 1000 are films, from 1000 on series. 10000 is added while a dragged
// programme is one of the dealer's offers: series 12 off the shelf is 11012. Every lookup of a
// record or price needs the number without that mark.
constexpr int16_t kSeriesBase = 1000, kTaken = 10000, kShelfTaken = 100, kCaseSize = 10;
constexpr uint16_t kOfferId = 0, kOfferPrice = 2, kOfferState = 7;
constexpr uint16_t kFilmOwner = 5, kFilmFlags = 6, kSeriesOwner = 36, kSeriesFlags = 37;
constexpr uint8_t kAuctionPool = 0x40, kOnMarket = 0x20;
enum : uint16_t { kLedgerFilm = 1, kLedgerSeries = 2, kLedgerFilmSold = 11, kLedgerSeriesSold = 12 };

uint16_t me() { return dg_word(ds::current_player); }
int16_t item() { return dg_s16(ds::drag_item); }
void set_item(int v) { dg_set_word(ds::drag_item, uint16_t(v)); }
int32_t movie_price(int16_t id) { return int32_t(call(rt::movie_price, uint16_t(id))); }
int32_t series_price(int16_t id) { return int32_t(call(rt::series_price, uint16_t(id))); }
int8_t offer_state(uint32_t o) { return int8_t(far_byte(o, kOfferState)); }
bool in_rect(int x0, int y0, int x1, int y1) { return uint16_t(call(rt::mouse_in_rect, x0, y0, x1, y1)) != 0; }

// The offer 1..n holding programme id, at 13 an offer examined; 0 when none does.
uint16_t offer_of(int16_t id) {
  for (uint16_t i = 1; i <= g_nfilmoffers; ++i) {
    loop_charge(13);
    if (int16_t(far_word(rec_dealer_offer(i), kOfferId)) == id) return i;
  }
  return 0;
}

void take_from_shelf(uint16_t i, uint32_t rect) {
  const uint32_t o = rec_dealer_offer(i);
  if (!afford(me(), int32_t(far_far(o, kOfferPrice)))) return;
  R.AX = 0;
  call(rt::room_anim_update, 2);
  // Taking 100 off makes the state negative, which the shelf test reads as gone; a return adds it
  // again. State 3 becomes -97 and then 3.
  far_set_byte(o, kOfferState, uint8_t(offer_state(o) - kShelfTaken));
  set_item(int16_t(far_word(o, kOfferId)) + kTaken);
  drag_tape(int16_t(far_word(rect)), int16_t(far_word(rect, 2)), room_sprite(2, 1));
  call(rt::ui_draw_dealer_shelf, 1);
  call(rt::present_frame);
  // The mark is still on the number, so the border between films and series lies at 11000 here.
  if (item() < kTaken + kSeriesBase) {
    add_cash(-movie_price(int16_t(item() - kTaken)));
    ledger(kLedgerFilm, movie_price(int16_t(item() - kTaken)));
  } else {
    add_cash(-series_price(int16_t(item() - kTaken - kSeriesBase)));
    ledger(kLedgerSeries, series_price(int16_t(item() - kTaken - kSeriesBase)));
  }
  dg_set_word(ds::room_mode, kFromShelf);
  draw_money();
}

void shelf_click() {
  // The offer lookup at the cursor goes first; only when it finds none are the ten fixed places
  // tried.
  if (const uint16_t i = filmoffer_at_cursor()) return take_from_shelf(i, filmshelf_rect_at(i));
  for (uint16_t i = 1; i <= 10; ++i) {
    loop_charge(36);
    const uint32_t rect = far_make(DGROUP_SEG, ds::dealer_shelf.at(i));
    if (in_rect(int16_t(far_word(rect)), int16_t(far_word(rect, 2)), int16_t(far_word(rect, 4)),
                int16_t(far_word(rect, 6))) &&
        offer_state(rec_dealer_offer(i)) >= 0)
      return take_from_shelf(i, rect);
  }
}

void case_click() {
  const int16_t x = dg_s16(ds::cursor_x), y = dg_s16(ds::cursor_y);
  // Five columns of 9 pixels from x 224, rows of 30 from y 28: a click at (245, 60) is column 2,
  // row 1, slot 7.
  const int16_t c = int16_t((x - 224) / 9), r = int16_t((y - 28) / 30), slot = int16_t(c + 5 * r);
  const int16_t word = dg_s16(uint16_t(ds::case_items.off + 2 * slot));
  if (word == 0) return;
  // Without the fix a place right of the fifth column or past the count reads whatever word lies there.
  if (fix_on(FIX_CASE_CORNER) && (c < 0 || slot < 0 || !case_slot_ok(c, slot))) return;
  set_item(word);
  R.AX = 0;
  call(rt::bag_remove, uint16_t(slot));
  drag_tape(x - 5, y - 20, room_sprite(2, 1));
  draw_bag(2, 2);
  call(rt::present_frame);
  dg_set_word(ds::room_mode, kFromCase);
  // The case stores bare numbers, so the mark is worked out anew: a programme found among the
  // offers can go back to the shelf, another one can only be sold or auctioned.
  if (offer_of(item()) != 0) set_item(item() + kTaken);
}

void corner_click() {
  if (uint16_t(call(rt::player_image_at_least, me(), 10)) == 0) {
    call(rt::ui_warning, 203);
    return;
  }
  draw_bag(1, 2);
  call(rt::rtl_snd_room_music_stop, 8, 0);
  call(rt::ui_draw_auction_board, 0);
  call(rt::present_frame);
  dg_set_word(ds::room_mode, kBoard);
}

// The dragged programme's owner and flags bytes.
uint32_t programme(int16_t id, uint16_t* owner, uint16_t* flags) {
  const bool film = id < kSeriesBase;
  *owner = film ? kFilmOwner : kSeriesOwner;
  *flags = film ? kFilmFlags : kSeriesFlags;
  return film ? rec_film(uint16_t(id)) : rec_series(uint16_t(id - kSeriesBase));
}

void put_up_for_auction() {
  uint16_t lot = 0;
  // The first empty lot is used, a lot being empty when its programme word is 0. With all lots
  // taken the programme goes to the dealer.
  for (uint16_t l = 1; l <= g_nlots && lot == 0; ++l) {
    loop_charge(14);
    if (far_word(rec_lot(l)) == 0) lot = l;
  }
  if (lot == 0) {
    call(rt::film_sell_to_dealer);
    return;
  }
  const int16_t id = item();
  const bool film = id < kSeriesBase;
  const uint32_t l = rec_lot(lot);
  far_set_word(l, 0, uint16_t(id));
  far_set_byte(l, 7, uint8_t(me()));
  far_set_byte(l, 6, 0);
  far_set_byte(l, 8, 0);
  const int32_t price = film ? movie_price(id) : series_price(int16_t(id - kSeriesBase));
  // The price entered in the lot is also paid to the seller at once, before anyone bids.
  far_set_far(l, 2, uint32_t(price));
  add_cash(price);
  ledger(film ? kLedgerFilmSold : kLedgerSeriesSold, price);
  uint16_t owner, flags;
  const uint32_t rec = programme(id, &owner, &flags);
  far_set_byte(rec, owner, 0);
  far_set_byte(rec, flags, uint8_t(far_byte(rec, flags) & ~kOnMarket));
  dg_set_word(ds::room_mode, kIdle);
  draw_money();
}

void drop(int16_t hot) {
  if (hot == kShelf) {
    // The shelf takes back only marked programmes, those from the dealer's own offers.
    if (item() <= kTaken)
      call(rt::ui_warning, 103);
    else
      call(rt::filmagency_return_film);
  } else if (hot == kCase) {
    if (dg_s16(ds::case_count) == kCaseSize)
      call(rt::ui_warning, 102);
    else
      call(rt::filmagency_film_to_bag);
  } else if (hot == kCorner) {
    // A marked programme is given back rather than sold, so the purchase is undone on its own
    // ledger line.
    if (item() > kTaken) {
      call(rt::filmagency_return_film);
      return;
    }
    // The drag ends here because neither way of selling ends it.
    drag_end();
    uint16_t owner, flags;
    const uint32_t rec = programme(item(), &owner, &flags);
    if (far_byte(rec, flags) & kAuctionPool)
      put_up_for_auction();
    else
      call(rt::film_sell_to_dealer);
  }
}

void board_click() {
  if (auction_tab_click()) {
    call(rt::ui_draw_auction_board, 2);
    call(rt::present_frame);
    return;
  }
  const int dx = auction_board_dx();
  for (int j = 0; j <= 1; ++j) {
    loop_charge(66);
    for (int k = 1; k <= 5; ++k) {
      loop_charge(61);
      // Two columns of five places, 142 pixels apart, rows 19 high. Column 1, row 2 covers x 162
      // to 298 (plus dx) and y 31 to 49 and is place 7.
      if (!in_rect(142 * j + 20 + dx, 19 * k - 7, 142 * j + 156 + dx, 19 * k + 11)) continue;
      const uint16_t lot = auction_lot_at_place(uint16_t(j * 5 + k));
      if (lot == 0 || far_word(rec_lot(lot)) == 0) continue;
      // Only a result of 1 leads to a redraw of that lot and of the money.
      if (uint16_t(call(rt::auction_toggle_bid, lot)) != 1) continue;
      call(rt::ui_draw_auction_board, uint16_t(lot + 100));
      call(rt::present_frame);
      draw_money();
      dg_set_word(ds::tooltip_refresh, 1);
    }
  }
}

}  // namespace

void room_filmagency_click() {
  native_prologue_a("room_filmagency_click", 398);
  const int16_t hot = dg_s16(ds::hotspot_id);
  switch (dg_word(ds::room_mode)) {
    case kIdle:
      shelf_click();
      if (hot == kCase) case_click();
      if (hot == kCorner) corner_click();
      return;
    case kFromShelf:
    case kFromCase:
      return drop(hot);
    case kBoard:
      return board_click();
    default:
      return;
  }
}

uint16_t filmagency_film_to_bag() {
  native_prologue_a("filmagency_film_to_bag", 18);
  // The mark comes off before storing. The count is also the index of the next free slot, so the
  // caller must have checked that the case is not full.
  if (item() > kTaken) set_item(item() - kTaken);
  const int16_t count = dg_s16(ds::case_count);
  dg_set_word(uint16_t(ds::case_items.off + 2 * count), uint16_t(item()));
  dg_set_word(ds::case_count, uint16_t(count + 1));
  drag_end();
  dg_set_word(ds::room_mode, kIdle);
  draw_bag(2, 2);
  return uint16_t(call(rt::present_frame));
}

uint16_t filmagency_return_film(uint16_t a) {
  native_prologue_a("filmagency_return_film", 73);
  if (item() <= kTaken) return a;
  set_item(item() - kTaken);
  const int16_t id = item();
  // The offer is looked up by the full number, before a series is reduced to its index below.
  const uint16_t i = offer_of(id);
  if (i == 0) return uint16_t(R.AX);
  if (id < kSeriesBase) {
    add_cash(movie_price(id));
    // A negative amount on the purchase line, not income on the sales line: the buying is taken
    // back at the price of the moment.
    ledger(kLedgerFilm, -movie_price(id));
  } else {
    set_item(id - kSeriesBase);
    const int32_t price = series_price(item());
    add_cash(price);
    ledger(kLedgerSeries, -price);
  }
  const uint32_t o = rec_dealer_offer(i);
  far_set_byte(o, kOfferState, uint8_t(offer_state(o) + kShelfTaken));
  drag_end();
  dg_set_word(ds::room_mode, kIdle);
  call(rt::ui_draw_dealer_shelf, 1);
  call(rt::present_frame);
  return draw_money();
}

void film_sell_to_dealer() {
  native_prologue_a("film_sell_to_dealer", 53);
  uint16_t owner, flags;
  const int16_t id = item();
  // The record has to be fetched first, as set_item below cuts a series down to its bare index.
  const uint32_t rec = programme(id, &owner, &flags);
  if (id < kSeriesBase) {
    add_cash(movie_price(id));
    ledger(kLedgerFilmSold, movie_price(id));
  } else {
    set_item(id - kSeriesBase);
    const int32_t price = series_price(item());
    add_cash(price);
    ledger(kLedgerSeriesSold, price);
  }
  far_set_byte(rec, owner, 0);
  draw_money();
  dg_set_word(ds::room_mode, kIdle);
}
