// The market options' share of the offer shelves and the auction board, which the screens and rooms
// read: the rules' options install the entries at start-up, and each empty entry answers as the
// option off: ten offers at the shelves' own places, nothing beyond them; the auction board
// unshifted, its places the lots 1..10, no page tab; the series card without topicality rows, the
// shop's card without cast-fit marks.
#pragma once
#include <cstdint>

struct scr_offer_hooks {
  int (*film_offers)();                    // film offers on the dealer's shelf
  void (*film_prepare)();                  // the extra tapes' pictures, once a game
  void (*film_draw)(uint32_t bitmap, int ox, int oy);  // the offers beyond ten into a bitmap at (ox, oy)
  int (*ad_offers)();                      // the ad agency's offers
  void (*ad_offer_pos)(int i, int* x, int* y);  // offer i's place with more than ten
  int (*auction_lot_at_place)(int q);      // the lot on board place q (0 none)
  int (*auction_board_dx)();               // the board's shift to make room for the page tab
  void (*auction_page_reset)();
  bool (*auction_tab_shown)();
  void (*auction_tab_draw)();
  bool (*auction_tab_click)();             // true when the click turned the page
  int (*filmoffer_at_cursor)();            // a film offer beyond ten under the cursor (0 none)
  int (*adoffer_at)(int x, int y);         // the ad offer at a point with more than ten
  bool (*case_slot_ok)(int place, int index);  // the case-corner fix's test of a case place
  bool (*series_top_on)();                 // the series card's topicality rows
  int (*series_top_bar)(uint32_t series);  // their bar, 0..40, from the series record
  // The series card's layout with the topicality rows (a lent window, released after drawing) and
  // its line count.
  uint32_t (*series_top_layout)(uint32_t base, int episode_lines, int* lines);
  void (*castfit_draw)();                  // the cast-fit marks over the shop's card
};
extern scr_offer_hooks scr_offers;
