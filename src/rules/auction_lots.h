// Auction lots 10 to 20 (an option). From 11 lots on the board gets a second page: it moves 16
// pixels to the left and a tab at its right edge turns the page, separately for each human seat.
// Lots a savegame holds beyond the count in force go back to the market with the computer
// players' bids on them.
#pragma once
#include <cstdint>

#include "core/offer_counts.h"

struct text_cursor;

// The running seat's board page becomes 0 (the board opens on its first page).
void auction_page_reset();
// The lot on board place 1..10 of the running seat's page; 0 past the last lot.
uint16_t auction_lot_at_place(uint16_t place);
// The board's horizontal shift: -16 with more than 10 lots.
int16_t auction_board_dx();
bool auction_tab_shown();
void auction_tab_draw();
// True when a click hit the tab: the running seat's page was turned.
bool auction_tab_click();
// The three seats' pages in the network state text.
void auction_lots_state(text_cursor* t);
// A saved lot beyond the count in force: a computer bidder's money back, the programme to the market.
void auction_lot_return_to_market(const uint8_t* lot);
// After such lots went back: the computer players' bid lists and purchase plans lose them.
void auction_lots_drop_ai_bids();
// The night step with more than 10 lots: every non-empty bid list is cleared.
void auction_lots_night_bids();
// Every seat back to page 0 (a new process; tests).
void auction_pages_clear();
