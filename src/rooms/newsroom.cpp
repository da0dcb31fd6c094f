// The newsroom (room 2): subscriptions to the three agencies, the inbox by category, and news cards
// dragged from the inbox (paid when dropped) or between the news show's slots.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "game/strings.h"
#include "rooms/rooms.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

// Hotspot numbers. The agency hotspots less 62 give 1 to 3, which is an agency to subscribe to in
// the room but an inbox category in the open view.
constexpr int16_t kOpenOwn = 62, kOpenAny = 66, kFirstAgency = 63, kLastAgency = 65, kUp = 47, kDown = 49,
                  kInboxRows = 68, kSlots = 67;
constexpr uint16_t kNewsLedger = 10, kItemSize = 30;
// Byte offsets within a 30-byte news item. A text word of 0 marks an empty slot, whatever the
// other bytes hold; category and class are single bytes.
constexpr uint16_t kItemText = 0, kItemHour = 24, kItemDay = 26, kItemCategory = 28, kItemClass = 29;
// Values of room_mode: the room with its agencies, the open view of slots and inbox, and a card
// being dragged. They decide what a click means.
enum : uint16_t { kRoom = 0, kView = 1, kCardHeld = 2 };

uint16_t me() { return dg_word(ds::current_player); }
// The station whose newsroom this is, which need not be the current player's.
uint16_t owner() { return dg_word(ds::room_owner); }
uint16_t record(uint16_t p, size_t field) { return uint16_t(ds::player_record.at(p) + field); }
// The click code passes s from 1, so its first slot starts 30 bytes into the station's block.
uint16_t slot_at(uint16_t p, int s) { return uint16_t(ds::news_slots.at(p) + kItemSize * s); }
void copy_item(uint16_t to, uint16_t from) {
  for (uint16_t i = 0; i < kItemSize; ++i) dg_set_byte(uint16_t(to + i), dg_byte(uint16_t(from + i)));
}
// Takes the price from the cash and books it in the ledger, so the two stay in step. It doesn't
// test the balance; call affords first.
void pay(int32_t price) {
  const uint16_t cash = record(me(), REC_FIELD(ds::player_rec, cash));
  far_set_far(far_make(DGROUP_SEG, cash), 0, uint32_t(dg_s32(cash) - price));
  call(rt::ledger_add, kNewsLedger, uint16_t(price), uint16_t(uint32_t(price) >> 16));
}
// A result of 0 means that the money is there. Only the low 16 bits of the returned value count.
bool affords(int32_t price) {
  return uint16_t(call(rt::money_check_afford, me(), uint16_t(price), uint16_t(uint32_t(price) >> 16))) == 0;
}
void draw_card(int x, int y) { call(rt::news_draw_card, ds::news_carried.off, DGROUP_SEG, x, y); }
void show_inbox(uint16_t mode) {
  call(rt::ui_draw_news_inbox, mode);
  call(rt::present_frame);
}

// Switches the subscription to agency a (1 to 3) on or off. Money and image are both checked
// before anything changes, so a refusal leaves the state as it was.
void subscribe(int a) {
  const uint16_t sub = record(me(), REC_FIELD(ds::player_rec, subscription) + a);
  const bool subscribed = dg_byte(sub) != 0;
  // Agency 1 costs 1000 and the other two 10000. Cancelling has price 0, so the money check is
  // made with 0.
  const int32_t price = subscribed ? 0 : a == 1 ? 1000 : 10000;
  if (!affords(price)) return;
  // A new subscription needs an image of 5, 10 or 15 for agencies 1, 2 and 3; cancelling needs 0.
  if (uint16_t(call(rt::player_image_at_least, me(), subscribed ? 0 : 5 * a)) == 0) {
    const uint32_t name = dg_far(ds::game_texts.at(289 + a));
    const uint16_t words[] = {off_of(name), seg_of(name)};
    const uint32_t text = str_format_words(dg_far(ds::game_texts.at(204)), words, 2);
    call(rt::ui_warning_str, off_of(text), seg_of(text));
    call(rt::mem_free, off_of(text), seg_of(text));
    return;
  }
  call(rt::news_toggle_subscription, me(), a);
  // Cancelling gives nothing back.
  if (dg_byte(sub) != 0) pay(price);
  call(rt::ui_draw_news_agencies, me());
  call(rt::present_frame);
  call(rt::ui_draw_money);
}

void open_view() {
  call(rt::ui_draw_news_slots, owner(), 0);
  // The inbox is opened only in the player's own newsroom; in another station's, only the slots
  // are drawn.
  if (owner() == me()) {
    // Opens at the lowest category that has news. With an empty inbox the last category stays
    // selected.
    int16_t found = 0;
    for (int16_t c = 1; c <= 3 && !found; ++c) {
      loop_charge(9);
      if (uint16_t(call(rt::news_count_category, c)) != 0) found = c;
    }
    if (!found) loop_charge(9);
    if (found) dg_set_word(ds::newsroom_category, uint16_t(found));
    dg_set_word(ds::newsroom_scroll, 0);
    call(rt::ui_draw_news_inbox, 0);
  }
  call(rt::present_frame);
  dg_set_word(ds::room_mode, kView);
}

void view_click(int16_t hot, int16_t y) {
  const int16_t category = dg_s16(ds::newsroom_category), top = dg_s16(ds::newsroom_scroll);
  if (hot >= kFirstAgency && hot <= kLastAgency) {
    const int16_t c = int16_t(hot - 62);
    // A tab without news, or the one already open, ignores the click.
    if (uint16_t(call(rt::news_count_category, c)) == 0 || c == category) return;
    dg_set_word(ds::newsroom_category, uint16_t(c));
    // The first tab keeps the place the last category was shown at.
    if (c != 1) dg_set_word(ds::newsroom_scroll, 0);
    show_inbox(2);
  } else if (hot == kUp) {
    if (top < 1) return;
    dg_set_word(ds::newsroom_scroll, uint16_t(top - 2 < 0 ? 0 : top - 2));
    show_inbox(2);
  } else if (hot == kDown) {
    // Two rows are visible. With 5 news and top 2, the click sets 4, which would show just one, so
    // the next test sets it back to 3. The early return ensures n - 2 is above top and so never
    // negative.
    const int16_t n = int16_t(call(rt::news_count_category, category));
    if (top + 2 >= n) return;
    dg_set_word(ds::newsroom_scroll, uint16_t(top + 2));
    if (n < top + 4) dg_set_word(ds::newsroom_scroll, uint16_t(n - 2));
    show_inbox(2);
  } else if (hot == kInboxRows) {
    // Rows start at y 41 and are 34 pixels high: y 80 gives row 1, the second.
    const int16_t row = int16_t((y - 41) / 34);
    uint16_t w = 0xFFFF;
    // The inbox mixes categories, so the item is found by stepping through the matches, 0xFFFF
    // starting the search. Row 1 with top 2 takes four steps. Running out of matches means a click
    // below the last news, which does nothing.
    for (int k = row + top + 1; k > 0; --k) {
      loop_charge(11);
      w = uint16_t(call(rt::news_find_category, category, w));
      if (w == 0xFFFF) return;
    }
    dg_set_word(ds::news_card_unpaid, 1);
    // Copy before deleting: once the inbox entry is gone, news_carried is the only place that
    // holds the item.
    copy_item(ds::news_carried, uint16_t(ds::news_inbox.at(me()) + kItemSize * w));
    call(rt::news_inbox_delete, me(), w);
    show_inbox(2);
    draw_card(12, row * 34 + 41);
    dg_set_word(ds::room_mode, kCardHeld);
  } else if (hot == kSlots) {
    const int16_t o = int16_t((y - 7) / 34);
    const uint16_t slot = slot_at(owner(), o + 1);
    if (dg_word(uint16_t(slot + kItemText)) == 0) return;
    copy_item(ds::news_carried, slot);
    draw_card(164, 26 * o + 18);
    // Clearing the text word is enough to empty the slot, but the item must already be in
    // news_carried.
    dg_set_word(uint16_t(slot + kItemText), 0);
    call(rt::ui_draw_news_slots, owner(), 2);
    show_inbox(2);
    dg_set_word(ds::room_mode, kCardHeld);
    // A card from the show was paid for when it was first dropped, so moving it is free.
    dg_set_word(ds::news_card_unpaid, 0);
    dg_set_word(ds::newsroom_warn, 0);
  }
}

// The card in hand dropped on a slot of the own show: paid when it comes from the inbox; a news
// already in the slot swaps into the hand.
void drop(int16_t y) {
  const int32_t price = int16_t(call(rt::news_price, int16_t(dg_s8(uint16_t(ds::news_carried + kItemClass)))));
  if (dg_word(ds::news_card_unpaid)) {
    // Without the money the card stays in the hand and the slot is unchanged, because the mode and
    // the drag haven't been touched yet.
    if (!affords(price)) return;
    pay(price);
    call(rt::ui_draw_money);
  }
  const int16_t o = int16_t((y - 7) / 34);
  const uint16_t slot = slot_at(me(), o + 1);
  uint8_t displaced[kItemSize];
  const bool swap = dg_word(uint16_t(slot + kItemText)) != 0;
  // The slot's old contents are saved first, since the next line overwrites them and the hand's
  // copy is needed until then.
  for (uint16_t i = 0; i < kItemSize; ++i) displaced[i] = dg_byte(uint16_t(slot + i));
  copy_item(slot, ds::news_carried);
  // The old drag must end before draw_card starts another for the displaced news. In that case the
  // mode stays kCardHeld.
  call(rt::ui_drag_end);
  if (swap) {
    for (uint16_t i = 0; i < kItemSize; ++i) dg_set_byte(uint16_t(ds::news_carried + i), displaced[i]);
    draw_card(156, 26 * o + 18);
  } else {
    dg_set_word(ds::room_mode, kView);
  }
  call(rt::ui_draw_news_slots, me(), 2);
  show_inbox(2);
  dg_set_word(ds::tooltip_refresh, 1);
  dg_set_word(ds::newsroom_warn, 1);
  // Whatever is in the hand now came out of the show, so its next drop costs nothing.
  dg_set_word(ds::news_card_unpaid, 0);
}

}  // namespace

void room_newsroom_click() {
  native_prologue_a("room_newsroom_click", 566);
  const int16_t hot = dg_s16(ds::hotspot_id), y = dg_s16(ds::cursor_y);
  switch (dg_word(ds::room_mode)) {
    case kRoom:
      if (hot >= kFirstAgency && hot <= kLastAgency)
        subscribe(hot - 62);
      else if (hot == kOpenOwn || hot == kOpenAny)
        open_view();
      break;
    case kView:
      view_click(hot, y);
      break;
    case kCardHeld:
      // Clicks elsewhere are ignored, so a card in the hand can only be put down on the slots.
      if (hot == kSlots) drop(y);
      break;
    default:
      break;
  }
}

void news_draw_card(uint32_t item, uint16_t x, uint16_t y) {
  native_prologue_a("news_draw_card", 78);
  const auto byte = [item](uint16_t f) { return far_byte(item, f); };
  const uint8_t kind = dg_byte(ds::news_card_kind.at(byte(kItemCategory)));
  const uint32_t news = call(rt::news_text, off_of(item), seg_of(item), far_word(item, kItemText));
  const uint16_t words[] = {off_of(news), seg_of(news)};
  const uint32_t text = str_format_words(far_make(DGROUP_SEG, ds::news_card_tpl), words, 2);
  call(rt::ui_drag_begin, 144, 34, x, y, off_of(text), seg_of(text), kind);
  call(rt::mem_free, off_of(news), seg_of(news));
  const uint16_t today = dg_word(ds::game_day);
  // An item from any day but the current one gets text 268.
  const uint32_t day = dg_far(ds::game_texts.at(far_word(item, kItemDay) == today ? 259 : 268));
  const uint16_t price = uint16_t(call(rt::news_price, int16_t(int8_t(byte(kItemClass)))));
  // The price takes two words with the high one fixed at 0, and the day's name two more, giving
  // the five words passed on.
  const uint16_t line_words[] = {far_word(item, kItemHour), off_of(day), seg_of(day), price, 0};
  const uint32_t line = str_format_words(far_make(DGROUP_SEG, ds::news_card_line_tpl), line_words, 5);
  // The second line is written into the image being dragged so that it moves with the card. This
  // has to follow ui_drag_begin, which starts that drag.
  const uint32_t image = dg_far(ds::drag_image);
  call(rt::text_draw_to_free, 2, 17, off_of(line), seg_of(line), off_of(image), seg_of(image));
}
