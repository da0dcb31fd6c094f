// The newsroom: the agencies and the inbox tray on the room picture, the evening's broadcast slots,
// the inbox (two items at a time, category tabs, scroll arrows) and the text of a news item, whose
// template's placeholders "#1".."#5" name the item's parts.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/far.h"
#include "core/fixes.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "game/strings.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

using scr::bank_entry;

constexpr uint16_t kToday = 259, kEarlier = 268;
// Entries 0 to 19 of the text cache are searched by template number, and entry 20 is what a failed
// search gives. Entries 21 to 23 are searched only with FIX_NEWS_CACHE on.
constexpr int kCacheOwn = 20, kCacheFixed = 24, kParts = 5;
// Passed to news_find_category to start from the beginning, and returned by it when no further
// item is found.
constexpr uint16_t kNone = 0xFFFF;

uint32_t screen() { return dg_far(ds::screen_bitmap); }
uint32_t room_picture(int k) { return bank_entry(dg_far(ds::room_slots.at(1)), k); }
void box(int x0, int y0, int x1, int y1, int style) {
  ui_tile_box(uint16_t(x0), uint16_t(y0), uint16_t(x1), uint16_t(y1), uint16_t(style));
}
void draw_free(int x, int y, uint32_t text, int width, int flags, int limit) {
  const uint32_t s = screen();
  text_draw_full_free(uint16_t(x), uint16_t(y), off_of(text), seg_of(text), uint16_t(width), uint16_t(flags), off_of(s),
                      seg_of(s), uint16_t(limit));
}
uint16_t count_category(int c) { return uint16_t(scr::call(rt::news_count_category, uint16_t(c))); }

// An item in its box: its text in up to three lines and the hour, day and price line below.
void draw_item(uint16_t item, int x, int y) {
  // An item is an offset in the data segment and its first word is the template number. news_text
  // hands over a block of its own, which has to live until format_literal has read it.
  const uint32_t body = news_text(far_make(DGROUP_SEG, item), dg_word(item));
  const uint16_t body_words[] = {off_of(body), seg_of(body)};
  draw_free(x, y, scr::format_literal("#*54s", body_words, 2), 17, 1, 3);
  mem_free(off_of(body), seg_of(body));
  const uint32_t day = scr::game_text(
      dg_word(REC_FIELD(ds::news_item_rec, day).of(item)) == dg_word(ds::game_day) ? kToday : kEarlier);
  const uint16_t price =
      uint16_t(scr::call(rt::news_price, dg_byte(REC_FIELD(ds::news_item_rec, price_class).of(item))));
  // A string takes two words, offset first, and a number takes one, so three placeholders need
  // four words.
  const uint16_t words[] = {dg_word(REC_FIELD(ds::news_item_rec, hour).of(item)), off_of(day), seg_of(day), price};
  draw_free(x, y + 24, scr::format_literal("*** #02d:00 #_5s ** $ #_5d ***", words, 4), 17, 0, 1);
}

// This never reports a failure: without a match the caller gets entry 20, whatever text that
// holds.
int cache_entry(uint16_t t) {
  for (int e = 0; e < kCacheOwn; ++e) {
    loop_charge(13);
    if (dg_word(ds::news_text_cache.at(e)) == t) return e;
  }
  if (fix_on(FIX_NEWS_CACHE))
    for (int e = kCacheOwn + 1; e < kCacheFixed; ++e)
      if (dg_word(ds::news_text_cache.at(e)) == t) return e;
  return kCacheOwn;
}

}  // namespace

// Turns the numbered placeholders into plain string ones and passes the parts in the order the
// template names them. A template "#2 of #1" becomes "#s of #s" with order 1, 0. The caller owns
// the returned block and must free it.
uint32_t news_text(uint32_t item, uint16_t t) {
  native_prologue_a("news_text", 226);
  const uint32_t tpl = dg_far(uint16_t(ds::news_text_cache.at(cache_entry(t)) + 2));
  const uint16_t len = rtl_strlen_w(off_of(tpl), seg_of(tpl));
  const uint32_t copy = mem_calloc(uint16_t(len + 1), 1);
  // Runs up to and including len so that the terminating zero is copied too. The work is done on a
  // copy because the cached template must keep its digits for the next item.
  for (uint16_t i = 0; i <= len; ++i)
    host_write8(seg_of(copy), uint16_t(off_of(copy) + i), host_read8(seg_of(tpl), uint16_t(off_of(tpl) + i)));
  int8_t order[kParts];
  // Starts from the default order, so that all five entries are set even when the template has
  // fewer placeholders.
  for (int k = 0; k < kParts; ++k) order[k] = dg_s8(ds::news_part_order.at(k));
  int k = 0;
  for (uint16_t i = 0; i < len; ++i) {
    loop_charge(17);
    const uint16_t at = uint16_t(off_of(copy) + i);
    if (host_read8(seg_of(copy), at) != '#') continue;
    // A '#' that ends the text has no placeholder after it.
    if (i + 1 >= len) break;
    const uint8_t c = host_read8(seg_of(copy), uint16_t(at + 1));
    if (k < kParts) order[k] = int8_t(c - '1');
    ++k;
    host_write8(seg_of(copy), uint16_t(at + 1), 's');
    ++i;
  }
  uint16_t words[2 * kParts];
  for (int j = 0; j < kParts; ++j) {
    const int q = order[j];
    // After the template number the item holds five pairs of topic and phrase, 4 bytes each, so
    // part q = 2 is at offsets 10 and 12. The phrase then picks a far pointer in the topic's
    // table.
    const uint16_t topic = far_word(item, uint16_t(2 + 4 * q)), phrase = far_word(item, uint16_t(4 + 4 * q));
    const uint32_t text = dg_far(uint16_t(ds::news_topics.at(topic) + 4 * phrase));
    words[2 * j] = off_of(text), words[2 * j + 1] = seg_of(text);
  }
  const uint32_t result = str_format_words(copy, words, 2 * kParts);
  mem_free(off_of(copy), seg_of(copy));
  return result;
}

uint16_t ui_draw_news_agencies(uint16_t p) {
  native_prologue_a("ui_draw_news_agencies", 35);
  clip_reset();
  for (int k = 1; k <= 3; ++k) {
    loop_charge(34);
    const bool subscribed =
        dg_byte(uint16_t(ds::player_record.at(p) + REC_FIELD(ds::player_rec, subscription) + k)) != 0;
    draw_sprite(room_picture(subscribed ? 2 : 1), uint16_t(dg_s8(ds::agency_picture_x.at(k))), 91);
  }
  return draw_sprite(room_picture(dg_s16(ds::news_inbox_count.at(p)) >= 1 ? 3 : 4), 80, 92);
}

// Mode 0 opens the popup and draws, 2 draws again in the open popup, 1 closes it, and other modes
// do nothing. Closing relies on the slot number stored by an earlier mode 0.
void ui_draw_news_slots(uint16_t p, uint16_t mode) {
  native_prologue_a("ui_draw_news_slots", 58);
  clip_reset();
  if (mode == 1) {
    popup_close(dg_word(ds::news_slots_popup_slot), R.AX);
    return;
  }
  if (mode != 0 && mode != 2) return;
  if (mode == 0) dg_set_word(ds::news_slots_popup_slot, popup_open(20, 0, 38, 14, 0, 0, 3));
  box(160, 4, 312, 112, 0);
  for (int s = 1; s <= 3; ++s) {
    loop_charge(206);
    // Slots count from 1, so the first record starts 30 bytes into the player's block. A template
    // number of 0 marks an empty slot.
    const uint16_t item = uint16_t(ds::news_slots.at(p) + 30 * s);
    // The boxes share their edges: 7 to 41, 41 to 75 and 75 to 109.
    const int y0 = 34 * s - 27, y1 = 34 * s + 7;
    if (dg_word(item) == 0) {
      box(164, y0, 308, y1, 1);
      continue;
    }
    box(164, y0, 308, y1, dg_s8(ds::news_slot_styles.at(dg_s8(REC_FIELD(ds::news_item_rec, category).of(item)))));
    draw_item(item, 166, 34 * s - 34);
  }
}

void ui_draw_news_inbox(uint16_t mode) {
  native_prologue_a("ui_draw_news_inbox", 132);
  clip_reset();
  // Unlike in ui_draw_news_slots, every mode other than 0 and 2 closes the popup.
  if (mode != 0 && mode != 2) {
    popup_close(dg_word(ds::news_inbox_popup_slot), R.AX);
    return;
  }
  if (mode == 0) dg_set_word(ds::news_inbox_popup_slot, popup_open(1, 0, 19, 14, 0, 0, 3));
  box(8, 4, 160, 112, 0);
  // With no items at all the box stays empty. Without this return the search for a filled category
  // below would never end.
  if (count_category(1) == 0 && count_category(2) == 0 && count_category(3) == 0) return;
  int c = dg_s16(ds::newsroom_category);
  // Moves on from an empty category to the next one with items, 3 being followed by 1, and stores
  // the choice so that later draws start from it.
  while (count_category(c) == 0) {
    loop_charge(11);
    c = c >= 3 ? 1 : c + 1;
    dg_set_word(ds::newsroom_category, uint16_t(c));
  }
  const uint32_t bank = dg_far(ds::room_slots.at(1));
  for (int k = 1; k <= 3; ++k) {
    loop_charge(29);
    if (count_category(k) != 0) draw_sprite(bank_entry(bank, k + 4), uint16_t(24 * k - 12), 8);
  }
  draw_sprite(bank_entry(bank, 12), uint16_t(24 * c - 12), 8);
  const int scroll = dg_s16(ds::newsroom_scroll);
  if (scroll != 0) draw_sprite(bank_entry(bank, 8), 100, 8);
  // Two items show at a time, so with three items this arrow appears at scroll 0 and is gone at
  // scroll 1.
  if (scroll + 2 < int(count_category(c))) draw_sprite(bank_entry(bank, 9), 120, 8);
  uint16_t i = kNone;
  // Leaves i on the last item scrolled past, so the next search finds the first one to show. At
  // scroll 0 it stays kNone and the search starts from the beginning.
  for (int j = 0; j < scroll; ++j) {
    loop_charge(8);
    i = uint16_t(scr::call(rt::news_find_category, uint16_t(c), i));
  }
  const uint16_t inbox = ds::news_inbox.at(dg_s16(ds::current_player));
  for (int m = 1; m <= 2; ++m) {
    i = uint16_t(scr::call(rt::news_find_category, uint16_t(c), i));
    // Comes before the box is drawn, so a missing second item leaves no empty frame.
    if (i == kNone) break;
    loop_charge(180);
    const uint16_t item = uint16_t(inbox + 30 * i);
    box(12, 34 * m + 7, 156, 34 * m + 41, dg_s8(ds::news_inbox_styles.at(dg_s8(REC_FIELD(ds::news_item_rec, category).of(item)))));
    draw_item(item, 14, 34 * m);
  }
}
