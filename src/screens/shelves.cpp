// The offer shelves of the film dealer, the ad agency, the screenplay agency and the archive, and
// the carried case. A shelf's first drawing in a room saves the empty shelf; later drawings put it
// back and draw what is still there, so a taken item disappears without redrawing the room.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "game/records.h"
#include "game/strings.h"
#include "rules/offer_hooks.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

using scr::bank_entry;

// Draws what is on offer in a room, or what is carried in a case, as sprites over a background.
// The shelf routines first restore or save the empty shelf, then walk the offer records and skip
// the ones that are gone. The dealer, ad and screenplay loops run from the highest number down, so
// lower numbers end up on top where pictures overlap. Hooks in scr_offers can raise the film and
// ad counts above ten, which switches to a larger saved area. The case routine builds its own
// background from tiles inside a popup.
constexpr int kShelfOffers = 10;
constexpr uint16_t kGenreNames = 26, kSeriesGenreName = 37, kSeriesRow = 11;

uint32_t room_bank(int i) { return dg_far(ds::room_slots.at(i)); }

// Without a hook the count is ten.
int film_offers() { return scr_offers.film_offers ? scr_offers.film_offers() : kShelfOffers; }
int ad_offers() { return scr_offers.ad_offers ? scr_offers.ad_offers() : kShelfOffers; }

// Puts the saved shelf back, or saves it on the first drawing in the room; the arrow stays off the
// screen meanwhile.
void shelf_background(uint16_t place, int x, int y, int w, int h) {
  const uint16_t shown = cursor_hide();
  // place is the data segment address of a far pointer, and 0 there means nothing is saved yet.
  // The grab has to happen before any item is drawn, or that item would stay in the background for
  // good.
  const uint32_t saved = dg_far(place);
  if (saved != 0) {
    bitmap_put_screen(saved, uint16_t(x), uint16_t(y));
  } else {
    const uint32_t bmp = bitmap_alloc(uint16_t(w), uint16_t(h));
    dg_set_far(place, bmp);
    grab_screen(bmp, uint16_t(x), uint16_t(y));
  }
  cursor_show(shown);
}

// Ad offer i's place on the desk: three rows of folders.
void ad_offer_place(int i, int* x, int* y) {
  // Offers lie 8 pixels apart in rows of three, four and the rest: offer 5 goes to 135, 61.
  if (i <= 3)
    *x = 107 + 8 * (i - 1), *y = 76;
  else if (i <= 7)
    *x = 127 + 8 * (i - 4), *y = 61;
  else
    *x = 153 + 8 * (i - 8), *y = 43;
}

}  // namespace

// Here the mode, not a stored pointer, tells the first drawing: 0 saves the background, other
// modes put it back. The place to restore follows from film_offers, so the count must stay on the
// same side of ten between the calls.
void ui_draw_dealer_shelf(uint16_t mode) {
  native_prologue_a("ui_draw_dealer_shelf", 40);
  clip_reset();
  const bool more = film_offers() > kShelfOffers;
  // Both layouts end at x 184; the larger one starts further left and is 10 pixels taller.
  const int x = more ? 8 : 72, w = more ? 176 : 112, h = more ? 54 : 44;
  const uint16_t shown = cursor_hide();
  if (mode != 0) {
    bitmap_put_screen(dg_far(ds::dealer_shelf_bg), uint16_t(x), 59);
    const uint32_t copy = dg_far(ds::dealer_area_copy);
    if (more && copy != 0) blit_opaque(copy, 16, 18);
  } else {
    const uint32_t bmp = bitmap_alloc(uint16_t(w), uint16_t(h));
    dg_set_far(ds::dealer_shelf_bg, bmp);
    grab_screen(bmp, uint16_t(x), 59);
    // Runs after the grab, so anything the hook might draw stays out of the saved shelf.
    if (scr_offers.film_prepare) scr_offers.film_prepare();
  }
  cursor_show(shown);
  const uint32_t tapes = room_bank(3);
  // This loop covers the first ten films; any beyond them are left to the film_draw hook.
  for (int n = kShelfOffers; n >= 1; --n) {
    loop_charge(39);
    // A negative days_left marks an offer that is no longer on the shelf.
    if (dg_s8(REC_FIELD(ds::dealer_offer_rec, days_left).of(ds::dealer_offer.at(n))) < 0) continue;
    const uint16_t place = ds::dealer_shelf.at(n);
    draw_sprite(bank_entry(tapes, n), dg_word(place), dg_word(uint16_t(place + 2)));
  }
  if (scr_offers.film_draw) scr_offers.film_draw(dg_far(ds::screen_bitmap), 0, 0);
}

void ui_draw_ad_offers() {
  native_prologue_a("ui_draw_ad_offers", 47);
  clip_reset();
  const int count = ad_offers();
  const bool more = count > kShelfOffers;
  // shelf_bg also serves the screenplay and archive shelves, so it must be 0 again when another of
  // these rooms draws for the first time, or the wrong shelf is put back.
  shelf_background(ds::shelf_bg, more ? 64 : 72, 43, more ? 144 : 136, 70);
  const uint32_t folder = bank_entry(room_bank(1), 1);
  for (int i = count; i >= 1; --i) {
    loop_charge(57);
    const uint32_t offer = rec_ad_offer(uint16_t(i));
    // A first word of 0 is an empty record; bit 7 of byte2 also takes an offer off the desk.
    if (far_word(offer) == 0 || (far_byte(offer, REC_FIELD(ds::ad_offer_rec, byte2)) & 0x80)) continue;
    int x = 0, y = 0;
    // Without a position hook, offers past ten continue the last row: offer 12 lands at 185, 43.
    if (more && scr_offers.ad_offer_pos)
      scr_offers.ad_offer_pos(i, &x, &y);
    else
      ad_offer_place(i, &x, &y);
    draw_sprite(folder, uint16_t(x), uint16_t(y));
  }
}

void ui_draw_script_offers() {
  native_prologue_a("ui_draw_script_offers", 39);
  clip_reset();
  shelf_background(ds::shelf_bg, 88, 31, 64, 33);
  const uint32_t pile = room_bank(1);
  // Offer 1 is drawn last and lies on top, at x 91 with 29 rows; offer 5 lies at the bottom, at x
  // 119 with 25 rows.
  for (int n = 5; n >= 1; --n) {
    loop_charge(59);
    const uint16_t offer = ds::script_offer.at(n);
    const int8_t state = dg_s8(REC_FIELD(ds::script_offer_rec, byte2).of(offer));
    // A negative state, state 99 or an empty first word leaves the sheet out.
    if (state < 0 || state == 99 || dg_word(offer) == 0) continue;
    // Only the top 30 - n rows: the lower sheets' edges show under the ones above.
    blit_transparent(bank_entry(pile, n), dg_far(ds::screen_bitmap), uint16_t(7 * n + 84), 35, 0, 0, 24,
                     uint16_t(30 - n), R.AX);
  }
}

void ui_draw_library_shelf(uint16_t p) {
  native_prologue_a("ui_draw_library_shelf", 73);
  clip_reset();
  shelf_background(ds::shelf_bg, 160, 48, 80, 56);
  const uint16_t g = dg_word(ds::archive_genre_shown);
  // For row 11 both branches give 37; the test keeps a higher row on the series name as well.
  const uint32_t name = scr::game_text(g >= kSeriesRow ? kSeriesGenreName : uint16_t(kGenreNames + g));
  const uint32_t label = str_format_words(name, nullptr, 0);
  ui_text_box(20, 10, 29, 11, off_of(label), seg_of(label), 1);
  const uint16_t list = ds::library_lists.at(p);
  const int count = dg_s8(uint16_t(list + REC_FIELD(ds::library_rec, count) + g));
  const uint32_t tape = bank_entry(room_bank(1), 1);
  for (int i = 0; i < count; ++i) {
    loop_charge(45);
    // The x comes from the index, so an empty word leaves a gap: the item at index 2 stays at 178
    // even if index 1 is empty.
    if (dg_s16(uint16_t(list + 8 * g + 2 * i)) > 0) draw_sprite(tape, uint16_t(160 + 9 * i), 49);
  }
}

// Mode 0 opens and draws, 2 draws again, 1 closes. ax is handed back unchanged except after
// closing, when the result of popup_close is returned.
uint16_t ui_draw_bag(uint16_t mode, uint16_t kind, uint16_t ax) {
  native_prologue_a("ui_draw_bag", 228);
  clip_reset();
  if (mode == 1) return popup_close(dg_word(ds::case_popup_slot), ax);
  if (mode != 0 && mode != 2) return ax;
  // Each kind has four signed bytes, left, top, right and bottom, in cells of 8 pixels. The right
  // and bottom cells are part of the case.
  const uint16_t rect = ds::case_rects.at(int16_t(kind));
  const int x0 = dg_s8(rect), y0 = dg_s8(uint16_t(rect + 1)), x1 = dg_s8(uint16_t(rect + 2)), y1 = dg_s8(uint16_t(rect + 3));
  if (mode == 0)
    dg_set_word(ds::case_popup_slot,
                popup_open(uint16_t(x0), uint16_t(y0), uint16_t(x1), uint16_t(y1), 0, 0, 3));
  dg_set_far(ds::atlas_ptr, room_bank(2));
  dg_set_far(ds::atlas_target, dg_far(ds::screen_bitmap));
  auto tile = [](int k, int x, int y) { draw_atlas_tile(uint16_t(8 * k - 6), uint16_t(x), uint16_t(y)); };
  const int X0 = 8 * x0, Y0 = 8 * y0, X1 = 8 * x1, Y1 = 8 * y1;
  // Tiles 1 to 4 are the corners, 5 to 8 the edges and 9 the filling.
  tile(1, X0, Y0), tile(2, X1, Y0), tile(3, X0, Y1), tile(4, X1, Y1);
  for (int j = x0 + 1; j <= x1 - 1; ++j) {
    loop_charge(23);
    tile(5, 8 * j, Y0), tile(8, 8 * j, Y1);
  }
  for (int k = y0 + 1; k <= y1 - 1; ++k) {
    loop_charge(23);
    tile(7, X0, 8 * k), tile(6, X1, 8 * k);
  }
  for (int i = x0 + 1; i <= x1 - 1; ++i) {
    loop_charge(23);
    for (int k = y0 + 1; k <= y1 - 1; ++k) {
      loop_charge(17);
      tile(9, 8 * i, 8 * k);
    }
  }
  // Comes after the top edge because it covers one of its tiles: a case from cell 4 to 15 has it
  // in cell 9.
  tile(10, 8 * (x0 + (x1 - x0) / 2), Y0);

  const int16_t p = dg_s16(ds::current_player);
  // Draws count copies of one picture; place turns the index, from 0, into pixels. A count of 0 or
  // less draws nothing.
  auto items = [](int count, uint32_t picture, int charge, auto place) {
    for (int k = 0; k < count; ++k) {
      loop_charge(uint32_t(charge));
      int x = 0, y = 0;
      place(k, &x, &y);
      draw_sprite(picture, uint16_t(x), uint16_t(y));
    }
  };
  switch (kind) {
    case 1:
      items(dg_s16(ds::case_count), bank_entry(room_bank(1), 1), 20,
            [&](int k, int* x, int* y) { *x = X0 + 8 + 9 * k, *y = Y0 + 8; });
      break;
    case 2:
      // Five to a row: k 6 lands at X0 + 17, Y0 + 38.
      items(dg_s16(ds::case_count), bank_entry(room_bank(1), 1), 35,
            [&](int k, int* x, int* y) { *x = X0 + 8 + 9 * (k % 5), *y = Y0 + 8 + 30 * (k / 5); });
      break;
    case 3:
      items(dg_s16(ds::contract_count.at(p)), bank_entry(room_bank(1), 2), 37,
            [&](int k, int* x, int* y) { *x = X0 + 12 + 9 * (k % 5), *y = Y0 + 8 + 32 * (k / 5); });
      break;
    case 4:
      items(dg_s16(ds::script_list_count.at(p)), bank_entry(room_bank(1), 6), 22,
            [&](int k, int* x, int* y) { *x = X0 + 10 + 9 * k, *y = Y0 + 9; });
      break;
    case 5: {
      // The count is that of the studio's renter, who need not be the current player.
      const int renter = dg_s8(uint16_t(ds::studios.at(dg_s16(ds::current_studio)) +
                                     REC_FIELD(ds::studio_rec, renter)));
      items(dg_s16(ds::script_list_count.at(renter)), bank_entry(room_bank(0), 2), 30,
            [&](int k, int* x, int* y) { *x = X0 + 10 + 9 * k, *y = Y0 + 9; });
      break;
    }
    case 6:
    case 7: {
      const int v = dg_s8(ds::present_carried.at(p));
      if (v == 0) break;
      // For kind 6, values above 100 stand for the entry plus 100, so 103 and 3 show the same
      // picture; kind 7 uses the value directly.
      const uint32_t picture = kind == 6 ? bank_entry(room_bank(3), v > 100 ? v - 100 : v) : bank_entry(room_bank(0), v);
      bitmap_put_screen(picture, uint16_t(X0 + 8), uint16_t(Y0 + 8));
      break;
    }
    default:
      break;
  }
  return ax;
}
