// The production shop's card: five actors of a category (portrait, fee, skill bars) or the three
// variants of a studio item, the shelf below, and three places of the shopping list with what has
// been chosen for them.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "game/records.h"
#include "rules/offer_hooks.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

using scr::bank_entry;
using scr::room_slot;

// Draws the whole shop card from the current player's shopping list, which names a screenplay and
// one of its blocks. shop_category decides the upper part: 1 to 7 shows five actors of that pool,
// other values are an item kind shown in three variants with prices. The shelf and three places of
// the block's item list follow below, each with its choice or a symbol for none. Scrolling state
// is read from globals and not changed here.
void sprite(int entry, int x, int y) { draw_sprite(bank_entry(room_slot(2), entry), uint16_t(x), uint16_t(y)); }
uint32_t item_picture(int kind) { return bank_entry(room_slot(1), kind - 15); }
// Actor records are 12 bytes long; a first word of 0 means there is no such actor.
uint16_t actor(int pool, int k) { return uint16_t(ds::actor_pool.at(pool) + 12 * k); }
// Portrait numbers run across two banks: 15 is entry 15 of slot 0, 16 is entry 1 of slot 3.
uint32_t portrait(int pool, int k) {
  const int p = dg_s16(uint16_t(actor(pool, k) + 10));
  return p > 15 ? bank_entry(room_slot(3), p - 15) : bank_entry(room_slot(0), p);
}
void text_at(uint16_t n, int x, int y) {
  const uint32_t t = scr::game_text(n);
  text_draw(uint16_t(x), uint16_t(y), off_of(t), seg_of(t));
}
void centred(uint16_t n, int x, int y) {
  const uint32_t t = scr::game_text(n);
  text_draw_center(uint16_t(x), uint16_t(y), off_of(t), seg_of(t));
}
// Unlike centred, which draws a text from the game's table, this takes over a heap text and frees
// it.
void centred_free(uint32_t t, int x, int y) {
  text_draw_center(uint16_t(x), uint16_t(y), off_of(t), seg_of(t));
  mem_free(off_of(t), seg_of(t));
}
// tpl is an offset in the data segment. Far pointers and 32-bit numbers each take two words,
// offset or low word first.
uint32_t format(uint16_t tpl, std::initializer_list<uint16_t> w) {
  return str_format_words(far_make(DGROUP_SEG, tpl), w.begin(), uint16_t(w.size()));
}
// A variant's mark: quality 1, 2, 3 as entries 12, 10, 11; other values past them.
int variant_mark(int choice) { return choice == 1 ? 12 : choice == 2 ? 10 : choice == 3 ? 11 : choice + 9; }

}  // namespace

void ui_draw_actor_card() {
  native_prologue_a("ui_draw_actor_card", 204);
  clip_reset();
  const uint16_t list = uint16_t(ds::shopping_list.at(dg_s16(ds::current_player)) + 15 * dg_s16(ds::shop_list));
  const uint32_t sp = rec_screenplay(dg_word(list));
  // Blocks are 35 bytes long and count from 1, the first at byte 8, so block 2 starts at 43.
  const int block = 8 + 35 * (dg_s16(uint16_t(list + 2)) - 1);
  // Items take 3 bytes and j counts from 1, with the kind in field 0 and the choice in field 2.
  // Item 10 ends at block + 33, still inside the 35 bytes.
  auto item = [&](int j, int field) { return far_byte(sp, uint16_t(block + 1 + 3 * j + field)); };
  const uint32_t screen = dg_far(ds::screen_bitmap);
  ui_frame_px(52, 3, 306, 62, screen, 1);

  const int c = dg_s16(ds::shop_category);
  if (c >= 1 && c <= 7) {
    const int f = dg_s16(ds::shop_actor_first);
    if (f >= 1) sprite(15, 56, 7);
    // Five actors are shown after the f skipped ones, so a sixth record means there is more to
    // scroll to.
    if (dg_word(actor(c, f + 6)) != 0) sprite(16, 76, 7);
    text_at(uint16_t(145 + c), 56, 16);
    text_at(363, 56, 34);
    for (int q = 1; q <= 5; ++q) {
      loop_charge(117);
      const int k = f + q, x = 36 * q + 84;
      blit_opaque_rect(portrait(c, k), screen, uint16_t(x), 9, 0, 0, 32, 20, R.AX);
      sprite(10, x, 7);
      const uint16_t a = actor(c, k);
      // Skills are scaled by 8/5 in whole numbers: 10 becomes 16.
      auto skill = [&](int off) { return uint16_t(native_div<int16_t>(int16_t(dg_s8(uint16_t(a + off)) * 8), 5)); };
      const uint32_t t = format(ds::shop_actor_tpl, {dg_word(uint16_t(a + 2)), dg_word(uint16_t(a + 4)), skill(6), skill(8), skill(9)});
      text_draw_free(uint16_t(x), 26, off_of(t), seg_of(t));
    }
  } else {
    const int multiplier = int8_t(far_byte(sp, uint16_t(block + 2)));
    for (int u = 1; u <= 3; ++u) {
      loop_charge(124);
      const int x = 71 * u + 20;
      blit_opaque(item_picture(c), uint16_t(x), 25);
      sprite(variant_mark(u), x, 23);
      const uint32_t name = scr::game_text(uint16_t(236 + u));
      centred_free(format(ds::shop_name_tpl, {off_of(name), seg_of(name)}), 71 * u + 36, 40);
      // The price table has 16 bytes per kind and 4 per variant. A multiplier of 3 and a table
      // price of 500 give 1500.
      const int32_t price = multiplier * dg_s32(uint16_t(ds::studio_item_prices + 16 * c + 4 * u));
      centred_free(format(ds::shop_price_tpl, {uint16_t(price), uint16_t(uint32_t(price) >> 16)}), 71 * u + 36, 48);
    }
    sprite(17, 136, 9);
    centred(uint16_t(192 + c), 181, 2);
  }

  for (int x = 8; x <= 296; x += 16) {
    loop_charge(37);
    sprite(13, x, 69);
    for (int y : {77, 85, 93, 101, 105}) {
      loop_charge(12);
      sprite(14, x, y);
    }
  }

  const int f = dg_s16(ds::shop_place_first);
  if (f >= 1) sprite(15, 12, 77);
  if (f + 4 <= 10 && item(f + 4, 0) != 0) sprite(16, 12, 94);
  for (int i = f + 1; i <= f + 3; ++i) {
    loop_charge(271);
    const int kind = item(i, 0);
    // The first empty place ends the drawing; those after it are not looked at.
    if (kind == 0) break;
    const int x = 88 * (i - f), choice = int8_t(item(i, 2));
    sprite(17, (x - 48) & ~7, 102);
    if (kind <= 15) {
      // Kinds up to 15 are roles, and the screenplay's byte at 419 + kind names the actor pool.
      // The choice is an index into that pool, with 0 showing the pool's symbol instead of a
      // portrait.
      const int pool = int8_t(far_byte(sp, uint16_t(419 + kind)));
      if (choice == 0) sprite(pool, x - 20, 80);
      else blit_opaque(portrait(pool, choice), uint16_t(x - 20), 80);
      sprite(10, x - 20, 78);
      centred(uint16_t(145 + pool), x - 3, 95);
      continue;
    }
    if (kind >= 128 || choice > 41) continue;
    if (choice == 0) {
      sprite(kind == 16 ? 8 : 9, x - 20, 80);
      sprite(10, x - 20, 78);
    } else {
      blit_opaque(item_picture(kind), uint16_t(x - 20), 80);
      sprite(variant_mark(choice), x - 20, 78);
    }
    centred(uint16_t(192 + kind), x - 3, 95);
  }
  if (scr_offers.castfit_draw) scr_offers.castfit_draw();
}
