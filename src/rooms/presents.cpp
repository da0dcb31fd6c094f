// The supermarket (room 12) and Vizar's room (14): presents bought from the catalogue, carried in
// the case (one at a time; +100 while bought in this visit and still returnable) and handed to
// Vizar, the counter's menu that also leads to the production shop.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rooms/rooms.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

// Runs the clicks of the shop and of Vizar's room, both as state machines on room_mode. A present
// moves as a number between drag_present, while it is in hand, and the player's byte in
// present_carried, while it is in the case. Buying takes the price from cash at once, and
// returning a present with the added 100 pays it back. At Vizar's the present becomes points,
// which open the way to the master key and, with present 10, to the ending.
constexpr int16_t kCounter = 35, kPresents = 44, kItems = 45, kCase = 33, kCatalogueSpot = 53, kVizar = 54;
enum : uint16_t { kIdle = 0, kMenuOpen = 1, kCatalogueOpen = 3, kBoughtHeld = 4, kCaseHeld = 5, kAnimating = 6 };
// These share room_mode with the shop's modes and reuse its numbers: 1 is the open menu there and
// the greeting here. A value means something only together with its room.
enum : uint16_t { kGreeted = 1, kVizarHeld = 2 };
constexpr uint16_t kShopLayout = 6, kVizarLayout = 7, kShopRoom = 63, kBought = 100;
constexpr uint16_t kPrice = 2, kValue = 6, kGiven = 7;  // fields of a present's record
constexpr int kEndingPresent = 10, kResetPresent = 2;

uint16_t me() { return dg_word(ds::current_player); }
uint16_t slot_at() { return ds::present_carried.at(me()); }
// Zero means an empty case. The largest number, 110 for present 10 just bought, still fits the
// signed byte.
int8_t carried() { return dg_s8(slot_at()); }
void set_carried(uint8_t v) { dg_set_byte(slot_at(), v); }
uint16_t present(int n, uint16_t field) { return uint16_t(ds::present_table.at(n) + field); }
int32_t price(int n) { return dg_s32(present(n, kPrice)); }
uint32_t rec() { return dg_far(ds::current_player_record); }
int32_t cash() { return int32_t(far_far(rec(), REC_FIELD(ds::player_rec, cash))); }
void set_cash(int32_t v) { far_set_far(rec(), REC_FIELD(ds::player_rec, cash), uint32_t(v)); }
int16_t points() { return int16_t(far_word(rec(), REC_FIELD(ds::player_rec, vizar_points))); }
void set_points(int16_t v) { far_set_word(rec(), REC_FIELD(ds::player_rec, vizar_points), uint16_t(v)); }
int16_t image() { return int16_t(far_word(rec(), REC_FIELD(ds::player_rec, image))); }
uint16_t bag(uint16_t mode, uint16_t layout) {
  R.AX = 0;
  return uint16_t(call(rt::ui_draw_bag, mode, layout));
}
uint16_t shown() { return uint16_t(call(rt::present_frame)); }

// The dragged present's image, 32 x 24 grabbed at its middle, with the picture of bank entry.
void drag_begin(uint32_t picture) {
  call(rt::ui_drag_begin, 32, 24, uint16_t(dg_s16(ds::cursor_x) - 16), uint16_t(dg_s16(ds::cursor_y) - 12), 0, 0, 11);
  // Read only after ui_drag_begin, so that the picture goes into the image of the drag just
  // started.
  const uint32_t image = dg_far(ds::drag_image);
  call(rt::bitmap_copy, off_of(picture), seg_of(picture), off_of(image), seg_of(image));
}

// The menu's second line: the first shopping list not yet complete (list 0 when all are), then
// the production shop.
void open_shop() {
  const uint16_t p = me();
  const int16_t count = dg_s16(ds::shopping_list_count.at(p));
  if (count < 1) {
    R.AX = 0;
    call(rt::room_anim_update, 2);
    call(rt::ui_warning, 236);
    return;
  }
  // Stays 0 when no incomplete list is found. Lists are 15 bytes apart; with list 0 complete and
  // list 1 not, the loop stops at 1.
  int16_t chosen = 0;
  for (int16_t i = 0; i < count; ++i) {
    loop_charge(34);
    const uint16_t list = uint16_t(ds::shopping_list.at(p) + 15 * i);
    if (uint16_t(call(rt::script_items_bought, dg_word(list), dg_word(uint16_t(list + 2)))) == 0) {
      chosen = i;
      break;
    }
  }
  dg_set_word(ds::shop_list, uint16_t(chosen));
  dg_set_word(ds::shop_category, 1);
  dg_set_word(ds::shop_actor_first, 0);
  dg_set_word(ds::shop_place_first, 0);
  call(rt::ui_supermarket_menu, 1);
  // The mode word is shared between rooms, so it is cleared before the next room is entered.
  dg_set_word(ds::room_mode, kIdle);
  call(rt::room_enter, kShopRoom);
}

// The catalogue's ten places, all tested; the one under the cursor is bought when affordable.
void catalogue_click() {
  for (int j = 0; j <= 1; ++j) {
    loop_charge(99);
    for (int k = 1; k <= 5; ++k) {
      loop_charge(94);
      const int n = k + 5 * j;
      // Places are 32 by 24 pixels, 40 apart across and 36 down. Place 7 (j 1, k 2) covers x 136
      // to 167 and y 52 to 75. The rectangles never overlap, so one click buys at most one present
      // although the loop runs on.
      const int x0 = (40 * k + 56) & ~7, y0 = 36 * j + 16;
      if (uint16_t(call(rt::mouse_in_rect, x0, y0, 40 * k + 87, y0 + 23)) == 0) continue;
      const int32_t cost = price(n);
      // A nonzero result means the player cannot pay, and the place is skipped.
      if (uint16_t(call(rt::money_check_afford, me(), uint16_t(cost), uint16_t(uint32_t(cost) >> 16))) != 0) continue;
      // The added 100 marks the present as refundable; present_return_to_shop tests for it.
      dg_set_word(ds::drag_present, uint16_t(n + kBought));
      set_cash(cash() - cost);
      drag_begin(room_sprite(4, n));
      dg_set_word(ds::room_mode, kBoughtHeld);
      dg_set_word(ds::tooltip_refresh, 1);
      call(rt::ui_draw_money);
    }
  }
}

// A present handed to Vizar: points by its value (present 2 clears them), capped at the image.
void give(int n) {
  call(rt::ui_drag_end);
  dg_set_word(ds::room_mode, kIdle);
  if (n == kResetPresent) {
    set_points(0);
  } else {
    const int8_t value = dg_s8(present(n, kValue));
    set_points(int16_t(points() + value));
    // Each gift lowers the value to seven tenths, rounded down, after the points were added: 20,
    // then 14, then 9. The table is indexed by present alone, so the loss holds for all players.
    dg_set_byte(present(n, kValue), uint8_t(int8_t(value * 7 / 10)));
  }
  dg_set_byte(present(n, kGiven), uint8_t(dg_byte(present(n, kGiven)) + 1));
  // The cap comes after the addition: 30 points plus 20 with an image of 40 leave 40.
  if (points() > image()) set_points(image());
  bag(1, kVizarLayout);
  call(rt::ui_draw_vizar_office);
  call(rt::present_frame);
  call(rt::ui_draw_vizar_meter);
  const uint32_t t = call(rt::text_dup, n == kResetPresent ? 264 : 263);
  call(rt::vizar_say, 0, off_of(t), seg_of(t));
}

}  // namespace

void room_supermarket_click() {
  native_prologue_a("room_supermarket_click", 179);
  const int16_t h = dg_s16(ds::hotspot_id);
  switch (dg_word(ds::room_mode)) {
    case kIdle:
      if (h == kCounter) {
        // The click handler has no case for this mode, so further clicks do nothing until the mode
        // changes.
        dg_set_word(ds::room_mode, kAnimating);
        R.AX = 0;
        call(rt::room_anim_update, 2);
      }
      break;
    case kMenuOpen:
      if (h == kPresents) {
        dg_set_word(ds::room_mode, kCatalogueOpen);
        call(rt::ui_supermarket_menu, 1);
        call(rt::ui_gift_catalog, 0);
        bag(0, kShopLayout);
        shown();
      } else if (h == kItems) {
        open_shop();
      }
      break;
    case kCatalogueOpen:
      if (h == kCase && carried() != 0) {
        const int8_t n = carried();
        dg_set_word(ds::drag_present, uint16_t(int16_t(n)));
        // The 100 is taken off only to choose the picture; drag_present keeps it, so a present
        // lifted out of the case can still be refunded.
        drag_begin(room_sprite(4, uint8_t(n) > kBought ? uint8_t(n) - kBought : n));
        dg_set_word(ds::room_mode, kCaseHeld);
        dg_set_word(ds::tooltip_refresh, 1);
        set_carried(0);
        bag(2, kShopLayout);
        shown();
      } else {
        catalogue_click();
      }
      break;
    case kBoughtHeld:
    case kCaseHeld:
      if (h == kCase) {
        // With a full case the present stays in hand and the mode is unchanged.
        if (carried() != 0)
          call(rt::ui_warning, 70);
        else
          call(rt::present_store_in_bag);
      } else if (h == kCatalogueSpot) {
        call(rt::present_return_to_shop);
      }
      break;
  }
}

uint16_t present_store_in_bag() {
  native_prologue_a("present_store_in_bag", 13);
  // Stored with its 100 if it has one, so the right to a refund survives the case.
  set_carried(uint8_t(dg_word(ds::drag_present)));
  call(rt::ui_drag_end);
  dg_set_word(ds::room_mode, kCatalogueOpen);
  bag(2, kShopLayout);
  return shown();
}

uint16_t present_return_to_shop() {
  native_prologue_a("present_return_to_shop", 19);
  const int16_t n = dg_s16(ds::drag_present);
  // Number 104 pays back the price of present 4. A plain number also leaves the hand, but brings
  // no money.
  if (n >= 101) set_cash(cash() + price(n - kBought));
  call(rt::ui_drag_end);
  dg_set_word(ds::room_mode, kCatalogueOpen);
  return uint16_t(call(rt::ui_draw_money));
}

void room_vizar_click() {
  native_prologue_a("room_vizar_click", 231);
  const int16_t h = dg_s16(ds::hotspot_id);
  const uint16_t p = me();
  switch (dg_word(ds::room_mode)) {
    case kGreeted:
      call(rt::vizar_greeting, 1);
      dg_set_word(ds::room_mode, kIdle);
      break;
    case kIdle:
      if (h == kVizar) {
        // Below 20 points, or when master_key(p, 0) is nonzero, the usual greeting follows.
        // Otherwise text 349 is spoken and master_key(p, 1) called, with the mode left idle.
        if (points() < 20 || uint16_t(call(rt::master_key, p, 0)) != 0) {
          call(rt::vizar_greeting, 0);
          dg_set_word(ds::room_mode, kGreeted);
        } else {
          const uint32_t t = call(rt::text_dup, 349);
          call(rt::vizar_say, 0, off_of(t), seg_of(t));
          call(rt::master_key, p, 1);
        }
      } else if (h == kCase && carried() != 0) {
        const int8_t n = carried();
        dg_set_word(ds::drag_present, uint16_t(int16_t(n)));
        set_carried(0);
        // The number is used as it is, without taking off 100, so the case must hold a plain 1 to
        // 10 in this room.
        drag_begin(room_sprite(1, n));
        bag(2, kVizarLayout);
        shown();
        dg_set_word(ds::room_mode, kVizarHeld);
      }
      break;
    case kVizarHeld:
      if (h == kCase) {
        call(rt::present_store_in_bag_vizar);
      } else if (h == kVizar) {
        const int n = dg_s16(ds::drag_present);
        // Present 10 never reaches give(), so it earns no points. It needs 100 points already
        // there; with fewer, Vizar answers and the present stays in hand.
        if (n != kEndingPresent) {
          give(n);
        } else if (points() >= 100) {
          call(rt::ui_drag_end);
          dg_set_word(ds::room_mode, kIdle);
          call(rt::ending_play);
        } else {
          const uint32_t t = call(rt::text_dup, 262);
          call(rt::vizar_say, 0, off_of(t), seg_of(t));
        }
      }
      break;
  }
}

uint16_t present_store_in_bag_vizar() {
  native_prologue_a("present_store_in_bag_vizar", 13);
  set_carried(uint8_t(dg_word(ds::drag_present)));
  call(rt::ui_drag_end);
  // Returns to idle rather than to the catalogue mode used in the shop, since 3 has no case in
  // Vizar's handler.
  dg_set_word(ds::room_mode, kIdle);
  bag(2, kVizarLayout);
  return shown();
}
