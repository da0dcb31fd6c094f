// The production shop (room 63): actors of a pool and the three levels of a thing dragged onto the
// rows of the selected shopping list. Money moves when a value is placed and comes back when it is
// taken off again, unless the row's choice was paid in an earlier visit; the panel of lists
// switches the list shown.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "game/records.h"
#include "game/strings.h"
#include "rooms/rooms.h"
#include "rooms/trade.h"
#include "rules/cast_fit.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

constexpr int16_t kCardsBack = 47, kCardsOn = 49, kRowsUp = 48, kRowsDown = 50, kPanel = 35, kPanelList = 36;
enum : uint16_t { kIdle = 0, kDragging = 1, kPanelOpen = 2 };
constexpr int kLastPool = 7, kFirstThing = 16, kActorBadge = 10;
constexpr uint16_t kTooHigh = 153, kActorLine = 2;
constexpr uint16_t kEpisodes = 8, kEpisodeSize = 35, kMultiplier = 2, kPoolOfRole = 419;
constexpr uint16_t kActorFee = 2, kActorPicture = 10;

uint16_t me() { return dg_word(ds::current_player); }
int16_t category() { return dg_s16(ds::shop_category); }
void set(dg_at<2> p, int v) { dg_set_word(p, uint16_t(v)); }
bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }
int16_t cx() { return dg_s16(ds::cursor_x); }
int16_t cy() { return dg_s16(ds::cursor_y); }

// The selected shopping list, its screenplay record and the episode block it shops for.
uint16_t list() { return uint16_t(ds::shopping_list.at(me()) + 15 * dg_s16(ds::shopping_list_selected)); }
uint32_t screenplay() { return rec_screenplay(dg_word(list())); }
uint16_t block() { return uint16_t(kEpisodes + kEpisodeSize * (dg_s16(uint16_t(list() + 2)) - 1)); }
int multiplier() { return int8_t(far_byte(screenplay(), uint16_t(block() + kMultiplier))); }
// Item r of the episode: kind, choice; the choice paid in an earlier visit; the pool a role takes.
int8_t kind(int r) { return int8_t(far_byte(screenplay(), uint16_t(block() + 1 + 3 * r))); }
int8_t choice(int r) { return int8_t(far_byte(screenplay(), uint16_t(block() + 3 + 3 * r))); }
void set_choice(int r, int v) { far_set_byte(screenplay(), uint16_t(block() + 3 + 3 * r), uint8_t(v)); }
int8_t paid(int r) { return dg_s8(uint16_t(list() + 4 + r)); }
int8_t pool_of(int k) { return int8_t(far_byte(screenplay(), uint16_t(kPoolOfRole + k))); }

uint16_t actor(int pool, int v) { return uint16_t(ds::actor_pool.at(pool) + 12 * v); }
bool actor_exists(int v) { return dg_s16(actor(category(), v)) >= 1; }
int32_t fee(int v) { return dg_s32(uint16_t(actor(category(), v) + kActorFee)); }
int32_t level_price(int c) { return dg_s32(uint16_t(ds::studio_item_prices + 16 * category() + 4 * c)); }
// What value x of a row costs: the actor's fee or the level's price, times the episode's multiplier.
int32_t cost(int x) { return int32_t(uint32_t(multiplier()) * uint32_t(category() <= kLastPool ? fee(x) : level_price(x))); }
void pay(int x) { add_cash(-cost(x)); }
void refund(int x) { add_cash(cost(x)); }

uint32_t drag_image() { return dg_far(ds::drag_image); }
// A level's badge in the third bank: levels 1, 2, 3 as entries 12, 10, 11 (others past them).
int level_badge(int level) { return level == 1 ? 12 : level == 2 ? 10 : level == 3 ? 11 : level + 9; }
void badge(int entry) {
  const uint32_t s = room_sprite(3, entry), d = drag_image();
  call(rt::draw_sprite_to, off_of(s), seg_of(s), off_of(d), seg_of(d), 0, 0);
}
void redraw() { call(rt::shop_redraw); }
void drag_begin() { call(rt::ui_drag_begin, 32, 24, uint16_t(cx()), uint16_t(cy()), 0, 0, 11); }
// The value on the cursor drawn into the drag image: the actor's picture, or the thing's with the
// level's badge.
void drag_picture(int v) {
  if (category() <= kLastPool) {
    call(rt::shop_draw_drag_icon);
    badge(kActorBadge);
    return;
  }
  const uint32_t s = room_sprite(2, category() - 15), d = drag_image();
  call(rt::bitmap_put, off_of(s), seg_of(s), off_of(d), seg_of(d), 0, 2);
  badge(level_badge(v));
}
void hold(int v) {
  set(ds::shop_drag_value, v);
  set(ds::shop_picked, v);
}
// A role row shows its pool's cards, from the first when the pool changes.
void show_pool_of(int k) {
  const int8_t q = pool_of(k);
  if (q != category()) set(ds::shop_actor_first, 0);
  set(ds::shop_category, q);
}
// Row i's columns of the list (x 68..99, 156..187, 244..275), a label's (x 40..126, 128..214, 216..302).
bool in_row(int i) { return in(cx(), 88 * i - 20, 88 * i + 11); }
bool in_label(int c) { return in(cx(), 88 * c - 48, 88 * c + 38); }

void cards_back() {
  const int16_t first = dg_s16(ds::shop_actor_first);
  if (first >= 1) set(ds::shop_actor_first, first < 5 ? 0 : first - 5);
  redraw();
}

void cards_on() {
  int16_t first = dg_s16(ds::shop_actor_first);
  if (actor_exists(first + 6)) {
    first = int16_t(first + 5);
    while (first > 11 || !actor_exists(first + 5)) {
      loop_charge(18);
      first = int16_t(first - 1);
    }
    set(ds::shop_actor_first, first);
  }
  redraw();
}

void rows_up() {
  const int16_t first = dg_s16(ds::shop_place_first);
  if (first >= 1) set(ds::shop_place_first, first < 3 ? 0 : first - 3);
  redraw();
}

void rows_down() {
  int16_t first = dg_s16(ds::shop_place_first);
  if (kind(first + 4) != 0) {
    first = int16_t(first + 3);
    while (first > 8 || kind(first + 3) == 0) {
      loop_charge(11);
      first = int16_t(first - 1);
    }
    set(ds::shop_place_first, first);
  }
  redraw();
}

// A row takes the dragged value when its kind belongs to the category shown.
bool row_takes(int r) {
  const int c = category();
  if (c <= kLastPool) return pool_of(kind(r)) == c;
  return c >= kFirstThing && kind(r) == c;
}

void drop() {
  if (!in(cy(), 78, 101)) return;
  for (int i = 1; i <= 3; ++i) {
    loop_charge(323);
    if (!in_row(i)) continue;
    const int r = dg_s16(ds::shop_place_first) + i;
    if (!row_takes(r)) continue;
    const int8_t f = choice(r);
    const int16_t v = dg_s16(ds::shop_drag_value);
    if (f != 0 && f != paid(r)) {
      // Swap: the value placed in this visit comes back onto the cursor.
      set(ds::drag_item, f);
      refund(f);
      set_choice(r, v);
      pay(v);
      hold(f);
      drag_picture(f);
      set(ds::tooltip_refresh, 1);
    } else {
      set_choice(r, v);
      pay(v);
      drag_end();
      set(ds::room_mode, kIdle);
    }
    redraw();
    draw_money();
  }
}

void choose_list() {
  if (dg_s16(ds::hotspot_id) != kPanelList) return;
  const int l = (cy() - 6) / 12;
  if (l >= dg_s16(ds::shopping_list_count.at(me()))) return;
  set(ds::shopping_list_selected, l);
  set(ds::shop_place_first, 0);
  call(rt::ui_draw_actor_card);
  call(rt::ui_draw_shopping_lists);
  call(rt::present_frame);
}

void choose_category() {
  for (int c = 1; c <= 3; ++c) {
    loop_charge(21);
    if (!in_label(c)) continue;
    const int r = dg_s16(ds::shop_place_first) + c;
    const int8_t k = kind(r);
    if (k >= kFirstThing) set(ds::shop_category, k);
    else show_pool_of(k);
    castfit_pick(uint16_t(r));
    redraw();
    return;
  }
}

// An actor picked from the cards, when the station can pay and its image allows the fee.
void pick_actor() {
  for (int i = 1; i <= 5; ++i) {
    loop_charge(126);
    if (!in(cx(), 36 * i + 84, 36 * i + 115)) continue;
    const int v = dg_s16(ds::shop_actor_first) + i;
    hold(v);
    const int32_t f = fee(v);
    if (!afford(me(), f)) continue;
    const int16_t img = int16_t(far_word(dg_far(ds::current_player_record), REC_FIELD(ds::player_rec, image)));
    if (img >= 10 && (f <= 5000 || img >= 15) && (f <= 10000 || img >= 20)) {
      drag_begin();
      call(rt::shop_draw_drag_icon);
      badge(kActorBadge);
      set(ds::room_mode, kDragging);
      set(ds::tooltip_refresh, 1);
    } else {
      const uint32_t line = call(rt::actor_text, dg_word(actor(category(), v)), kActorLine);
      const uint16_t words[] = {off_of(line), seg_of(line)};
      const uint32_t text = str_format_words(dg_far(ds::game_texts.at(kTooHigh)), words, 2);
      call(rt::ui_warning_str, off_of(text), seg_of(text));
      call(rt::mem_free, off_of(text), seg_of(text));
    }
  }
}

void pick_level() {
  for (int i = 1; i <= 3; ++i) {
    loop_charge(108);
    if (!in(cx(), 71 * i + 20, 71 * i + 51)) continue;
    hold(i);
    if (!afford(me(), level_price(i))) continue;
    drag_begin();
    drag_picture(i);
    set(ds::room_mode, kDragging);
    set(ds::tooltip_refresh, 1);
  }
}

// A row clicked: its category shown; a value placed in this visit comes off onto the cursor.
void take_off() {
  for (int i = 1; i <= 3; ++i) {
    loop_charge(261);
    if (!in_row(i)) continue;
    const int r = dg_s16(ds::shop_place_first) + i;
    const int8_t k = kind(r), f = choice(r), b = paid(r);
    if (k >= kFirstThing) {
      set(ds::shop_category, k);
    } else {
      show_pool_of(k);
      castfit_pick(uint16_t(r));
    }
    if (f == 0 || f == b) {
      redraw();
    } else {
      hold(f);
      set_choice(r, b);
      refund(f);
      redraw();
      drag_begin();
      drag_picture(f);
      set(ds::room_mode, kDragging);
    }
    set(ds::tooltip_refresh, 1);
    draw_money();
  }
}

void idle_click() {
  if (in(cy(), 102, 111)) choose_category();
  if (category() <= kLastPool && in(cy(), 7, 30)) pick_actor();
  if (category() >= kFirstThing && in(cy(), 23, 46)) pick_level();
  if (in(cy(), 78, 101)) take_off();
  if (dg_s16(ds::hotspot_id) == kPanel) {
    call(rt::ui_draw_shopping_lists);
    call(rt::present_frame);
    set(ds::room_mode, kPanelOpen);
  }
}

}  // namespace

void room_shop_click() {
  native_prologue_a("room_shop_click", 267);
  if (dg_word(ds::room_mode) == kPanelOpen && in(cy(), 73, 119)) {
    set(ds::room_mode, kIdle);
    redraw();
  }
  switch (dg_s16(ds::hotspot_id)) {
    case kCardsBack: cards_back(); break;
    case kCardsOn: cards_on(); break;
    case kRowsUp: rows_up(); break;
    case kRowsDown: rows_down(); break;
    default: break;
  }
  switch (dg_word(ds::room_mode)) {
    case kDragging: drop(); break;
    case kPanelOpen: choose_list(); break;
    case kIdle: idle_click(); break;
    default: break;
  }
}

uint16_t shop_redraw() {
  native_prologue_a("shop_redraw", 3);
  call(rt::ui_draw_actor_card);
  return uint16_t(call(rt::present_frame));
}

void shop_draw_drag_icon() {
  native_prologue_a("shop_draw_drag_icon", 45);
  const int f = dg_s16(uint16_t(actor(category(), dg_s16(ds::shop_drag_value)) + kActorPicture));
  const uint32_t s = f <= 15 ? room_sprite(1, f) : room_sprite(4, f - 15);
  const uint32_t d = drag_image();
  call(rt::bitmap_put, off_of(s), seg_of(s), off_of(d), seg_of(d), 0, 2);
}
