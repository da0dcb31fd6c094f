/*
 * Fills the function-pointer tables of the game loop, the seats, the state text, the offer
 * shelves, the save service and the rooms with the rules' functions. Functions whose signatures
 * already fit are stored directly; the others go through captureless lambdas that convert between
 * the tables' int and the rules' 16-bit types. The offer counts are read inside their lambdas at
 * each call, so a later change of a count shows without installing again.
 */
#include "rules/option_hooks.h"

#include "game/seats.h"
#include "core/host_mem.h"
#include "game/data_fixes.h"
#include "game/savegame.h"
#include "host/ki_make/ki_make.h"
#include "game/loop.h"
#include "rules/ad_offers.h"
#include "rules/adfit.h"
#include "rules/auction_lots.h"
#include "rules/cast_fit.h"
#include "rules/film_offers.h"
#include "rules/offer_hooks.h"
#include "rules/production_time.h"
#include "rules/series_top.h"
#include "rules/sign.h"

void rules_tools_install() {
  // The composer's result is reduced to exactly 1 or 0 for the tool.
  ki_tape_maker = [](const uint8_t* const pieces[10], int tape, uint8_t* pixels, int* width, int* height) {
    return filmoffers_tape(pieces, tape, pixels, width, height) ? 1 : 0;
  };
}

void rules_options_install() {
  game_loop_hooks.tarvisk_sign = tarvisk_sign_loaded;
  game_loop_hooks.prodtime_door_check = prodtime_door_check;
  game_loop_hooks.castfit_room_enter = castfit_room_enter;
  game_loop_hooks.series_top_window_buf = series_top_window_buf;
  game_loop_hooks.adfit_on = adfit_on;
  game_loop_hooks.adfit_pick = adfit_pick;
  game_loop_hooks.auction_lots_night_bids = auction_lots_night_bids;
  seat_prodtime_door_check = [](int figure) { prodtime_door_check(uint16_t(figure)); };
  mp_state_hooks.prodtime = prodtime_state;
  mp_state_hooks.cast_fit = cast_fit_state;
  mp_state_hooks.auction_lots = auction_lots_state;
  scr_offers.ad_offers = [] { return int(g_nadoffers); };
  // adoffer_pos writes 16-bit coordinates while the table's callers hold ints. The locals take the
  // result and the assignment widens it with its sign; handing x and y on by a pointer cast would
  // fill only half of each int.
  scr_offers.ad_offer_pos = [](int i, int* x, int* y) {
    int16_t px, py;
    adoffer_pos(i, &px, &py);
    *x = px, *y = py;
  };
  scr_offers.adoffer_at = [](int x, int y) { return int(adoffer_at(int16_t(x), int16_t(y))); };
  scr_offers.film_offers = [] { return int(g_nfilmoffers); };
  scr_offers.film_prepare = filmoffers_prepare;
  scr_offers.film_draw = filmoffers_draw;
  scr_offers.filmoffer_at_cursor = [] { return int(filmoffer_at_cursor()); };
  scr_offers.auction_lot_at_place = [](int q) { return int(auction_lot_at_place(uint16_t(q))); };
  scr_offers.auction_board_dx = [] { return int(auction_board_dx()); };
  scr_offers.auction_page_reset = auction_page_reset;
  scr_offers.auction_tab_shown = auction_tab_shown;
  scr_offers.auction_tab_draw = auction_tab_draw;
  scr_offers.auction_tab_click = auction_tab_click;
  scr_offers.case_slot_ok = [](int place, int index) { return case_slot_ok(int16_t(place), int16_t(index)); };
  save_svc.filmoffers_return_to_market = filmoffers_return_to_market;
  save_svc.auction_lot_return_to_market = auction_lot_return_to_market;
  save_svc.auction_lots_drop_ai_bids = auction_lots_drop_ai_bids;
  scr_offers.series_top_on = series_top_on;
  scr_offers.series_top_bar = [](uint32_t s) { return int(series_top_bar(s)); };
  // The row count needs the same detour through a 16-bit local. The returned window is passed on
  // unchanged, so the duty to release it passes to the table's caller.
  scr_offers.series_top_layout = [](uint32_t layout, int lines, int* rows) {
    int16_t n = 0;
    const uint32_t p = series_top_layout(layout, int16_t(lines), &n);
    *rows = n;
    return p;
  };
  scr_offers.castfit_draw = castfit_draw;
  rooms::prodtime_end_text = prodtime_end_text;
}
