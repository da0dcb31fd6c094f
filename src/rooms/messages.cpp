// The planner's message queue (the oldest message shown and dropped), the office's event text and
// the planner's finance report of today or yesterday.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/clock.h"
#include "game/records.h"
#include "rooms/rooms.h"
#include "rules/money_options.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;

// A single programme's texts go into the caches' slot 0 (kind 0) and leave with slots 0 to 2.
constexpr uint16_t kSingle = 0, kSingleSlots = 1;
// Bytes in one queue entry, the amount that msg_show_next moves when it closes the gap.
constexpr uint16_t kEntrySize = sizeof(ds::player_message_rec);

uint32_t screen() { return dg_far(ds::screen_bitmap); }
uint32_t manager_name(uint16_t p) { return dg_far(ds::player_record.at(p)); }
uint32_t text(int n) { return scr::game_text(uint16_t(n)); }
// A category's name: game text 26 + g up to 10, else 282 + g.
uint32_t category_name(int32_t g) { return text(g <= 10 ? 26 + g : 282 + g); }
// A far pointer or a 32-bit amount takes two entries in words, low word first. The result is a new
// heap block that the caller must free, or pass to a drawing call that frees it.
uint32_t format(uint32_t tpl, std::initializer_list<uint16_t> words) {
  return str_format_words(tpl, words.begin(), uint16_t(words.size()));
}
// The same for a template given by its near offset in the DGROUP segment, such as
// ds::msg_title_tpl.
uint32_t format(uint16_t tpl_at, std::initializer_list<uint16_t> words) {
  return format(far_make(DGROUP_SEG, tpl_at), words);
}
uint16_t lo(uint32_t v) { return uint16_t(v); }
uint16_t hi(uint32_t v) { return uint16_t(v >> 16); }

// The text of message entry 0 of type t, a new block in the game heap.
uint32_t message_text(uint16_t player) {
  // Reads entry 0 only, so the text has to be built before msg_show_next moves the queue up.
  const uint16_t e = ds::player_message.at(0);
  const int16_t t = dg_s16(REC_FIELD(ds::player_message_rec, text).of(e));
  // Arguments count from 1 and are 4 bytes apart: arg(3) lies 8 bytes after the first.
  const auto arg = [&](int k) { return dg_far(uint16_t(e + REC_FIELD(ds::player_message_rec, arg) + 4 * (k - 1))); };
  const uint32_t a1 = arg(1), a2 = arg(2);
  // The message type is also the number of its game text, which serves as the template. What the
  // arguments mean, and how many words they take, depends on the type and must fit that template.
  switch (t) {
    case 43:
      return format(text(43), {lo(text(339 + int32_t(a1))), hi(text(339 + int32_t(a1)))});
    // Argument 2 is a screenplay number, and the screenplay's target picks the series or film. The
    // title line is formatted first, then set into text 270 as a single string.
    case 270: {
      const uint32_t play = rec_screenplay(uint16_t(a2));
      const uint16_t target = far_word(play, REC_FIELD(ds::screenplay_rec, target));
      // The template's own end is the empty text.
      const uint32_t empty = far_make(DGROUP_SEG, uint16_t(ds::msg_title_tpl + ds::msg_title_tpl.count - 1));
      // The title template takes three strings whatever the kind. A film has only t1, so t2 and t3
      // point at an empty text instead of being left unset.
      uint32_t t1, t2 = empty, t3 = empty;
      const bool series = far_byte(play, REC_FIELD(ds::screenplay_rec, flags)) & 1;
      // The titles live in the text caches only while loaded there; the line keeps its own copy.
      if (series) {
        call(rt::txt_series_cache_load, kSingle, target);
        t1 = call(rt::series_title, target);
        t2 = text(365);
        t3 = call(rt::series_episode_title, target, uint16_t(arg(3)));
      } else {
        call(rt::txt_film_cache_load, kSingle, target);
        t1 = call(rt::movie_title, target);
      }
      const uint32_t line = format(ds::msg_title_tpl, {lo(t1), hi(t1), lo(t2), hi(t2), lo(t3), hi(t3)});
      call(series ? rt::txt_series_cache_free : rt::txt_film_cache_free, kSingleSlots);
      const uint32_t s = format(text(270), {lo(a1), lo(line), hi(line), lo(arg(4))});
      // The inner line is a block of its own. It can go only now that s has been formatted from
      // it.
      call(rt::mem_free, lo(line), hi(line));
      return s;
    }
    case 271:
    // Argument 1 is an ad number whose name is looked up, while argument 2 goes in as a full
    // 32-bit value, hence both of its words.
    case 272: {
      const uint32_t adv = far_far(rec_ad(uint16_t(a1)), REC_FIELD(ds::ad_rec, name));
      return format(text(t), {lo(adv), hi(adv), lo(a2), hi(a2)});
    }
    // The order is load, look up, format, free: the title pointer leads into the film cache, so s
    // must exist before the slot is given up.
    case 275: {
      call(rt::txt_film_cache_load, kSingle, uint16_t(a1));
      const uint32_t title = call(rt::movie_title, uint16_t(a1));
      const uint32_t s = format(text(275), {lo(title), hi(title)});
      call(rt::txt_film_cache_free, kSingleSlots);
      return s;
    }
    case 307:
    case 310:
      return format(text(t), {lo(a1)});
    case 338:
      return format(text(338), {lo(text(289 + int32_t(a1))), hi(text(289 + int32_t(a1)))});
    // The name comes from argument 2 here, so it may be another station's manager; types 345 and
    // 347 name the player the message is shown to.
    case 344: {
      const uint32_t name = manager_name(uint16_t(a2));
      return format(text(344), {lo(text(339 + int32_t(a1))), hi(text(339 + int32_t(a1))), lo(name), hi(name)});
    }
    case 345: {
      const uint32_t name = manager_name(player);
      const uint32_t s = format(text(345), {lo(name), hi(name), lo(text(339 + int32_t(a1))), hi(text(339 + int32_t(a1)))});
      // The formatter's block holds the prize sentence.
      rudar_prize_text(far_host(s), a2);
      return s;
    }
    case 347: {
      const uint32_t name = manager_name(player);
      call(rt::txt_film_cache_load, kSingle, uint16_t(a1));
      const uint32_t title = call(rt::movie_title, uint16_t(a1));
      const uint32_t s = format(text(347), {lo(name), hi(name), lo(title), hi(title)});
      call(rt::txt_film_cache_free, kSingleSlots);
      return s;
    }
    case 351: {
      // Each argument is a category number with its own name: 3 gives text 29, while 12 is above
      // 10 and gives text 294.
      const uint32_t c1 = category_name(int32_t(a1)), c2 = category_name(int32_t(a2)), c3 = category_name(int32_t(arg(3)));
      return format(text(351), {lo(c1), hi(c1), lo(c2), hi(c2), lo(c3), hi(c3)});
    }
    default: {
      // Types without arguments still return a copy and not the shared game text, because the
      // caller frees whatever it gets. It also means that terror_text is handed the copy.
      const uint32_t s = call(rt::text_dup, uint16_t(t));
      if (t == 309) terror_text(far_host(s));
      return s;
    }
  }
}

}  // namespace

// Shows the oldest message and removes it from the queue. There must be at least one message,
// since the count is lowered without being tested.
void msg_show_next(uint16_t player) {
  native_prologue_a("msg_show_next", 494);
  const uint32_t scr = screen();
  call(rt::ui_frame, 5, 2, 34, 12, lo(scr), hi(scr), 1);
  const uint32_t name = manager_name(player);
  const uint32_t head = format(text(364), {lo(name), hi(name)});
  call(rt::text_draw_wrap_free, 44, 12, lo(head), hi(head), 19, 1);
  // Must come before the loop below, which overwrites entry 0 with the next message.
  const uint32_t body = message_text(player);
  call(rt::text_draw_wrap_free, 44, 28, lo(body), hi(body), 29, 1);
  // Moves entries 1 to 4 down by one, lowest first, so that each entry is read before it is
  // overwritten. Entry 4 keeps its old bytes; the lowered count is what marks it as no longer in
  // use.
  for (uint16_t k = 1; k <= 4; ++k) {
    loop_charge(20);
    for (uint16_t i = 0; i < kEntrySize; ++i)
      dg_set_byte(uint16_t(ds::player_message.at(k - 1) + i), dg_byte(uint16_t(ds::player_message.at(k) + i)));
  }
  dg_set_byte(ds::msg_count, uint8_t(dg_byte(ds::msg_count) - 1));
  call(rt::present_frame);
}

// Builds the box in a temporary bitmap and puts it straight on the display, leaving the screen
// bitmap untouched. A later present_frame therefore brings the room back, which is how
// room_office_click closes the text.
void ui_player_event_text(uint16_t player) {
  native_prologue_a("ui_player_event_text", 83);
  const uint32_t bmp = call(rt::bitmap_alloc, 240, 88);
  call(rt::rtl_vga_get_bitmap_w, lo(bmp), hi(bmp), 5, 16);
  call(rt::ui_frame, 0, 0, 29, 10, lo(bmp), hi(bmp), 1);
  const uint32_t name = manager_name(player);
  // event_pending holds the number of a game text, with 0 for no event. The caller checks for 0
  // first, as room_office_click does.
  const uint32_t t = format(text(dg_s16(ds::event_pending.at(player))), {lo(name), hi(name)});
  call(rt::text_draw_ex_free, 4, 4, lo(t), hi(t), 29, 1, lo(bmp), hi(bmp));
  // The cursor is hidden while the picture goes directly to the display, so that the two don't
  // overwrite each other.
  call(rt::cursor_hide);
  call(rt::rtl_vga_put_bitmap_w, lo(bmp), hi(bmp), 5, 16);
  R.AX = 0;
  call(rt::cursor_show);
  call(rt::mem_free, lo(bmp), hi(bmp));
}

namespace {

// A formatted line of amounts drawn at (x, y) and freed.
void amounts(int x, int y, uint16_t tpl, std::initializer_list<int32_t> values) {
  // Room for nine 32-bit values, exactly what the longest line, the list of expenses, passes. A
  // line with more amounts needs a larger array.
  uint16_t words[18];
  uint16_t n = 0;
  for (int32_t v : values) words[n++] = lo(uint32_t(v)), words[n++] = hi(uint32_t(v));
  const uint32_t t = str_format_words(far_make(DGROUP_SEG, tpl), words, n);
  call(rt::text_draw_free, uint16_t(x), uint16_t(y), lo(t), hi(t));
}
void label(int x, int y, int n) { call(rt::text_draw, uint16_t(x), uint16_t(y), lo(text(n)), hi(text(n))); }
void sprite(int k, int x, int y) {
  const uint32_t e = room_sprite(4, k);
  call(rt::draw_sprite, lo(e), hi(e), uint16_t(x), uint16_t(y));
}
void frame(int x0, int y0, int x1, int y1) {
  const uint32_t s = screen();
  call(rt::ui_frame_px, uint16_t(x0), uint16_t(y0), uint16_t(x1), uint16_t(y1), lo(s), hi(s), 1);
}
// The bids the player leads on lots that hold a programme, today only.
int32_t open_bids() {
  // Summed unsigned so that an overflow wraps instead of being undefined.
  uint32_t sum = 0;
  const uint16_t me = dg_word(ds::current_player);
  // Lots are numbered from 1, so g_nlots itself is included and a count of 0 gives a sum of 0.
  for (uint16_t l = 1; l <= g_nlots; ++l) {
    if (l <= 10) loop_charge(34);
    const uint32_t lot = rec_lot(l);
    if (int16_t(far_word(lot, REC_FIELD(ds::auction_lot_rec, programme))) == 0) continue;
    // The bidder is a signed byte: a stored 0xFF reads as -1 and matches no station number.
    if (int8_t(far_byte(lot, REC_FIELD(ds::auction_lot_rec, bidder))) != int16_t(me)) continue;
    sum += far_far(lot, REC_FIELD(ds::auction_lot_rec, bid));
  }
  return int32_t(sum);
}

}  // namespace

// Draws the background, then the expenses on the left, and income and balance on the right. Each
// total is computed from the ledger here, not stored.
void finance_report_draw() {
  native_prologue_a("finance_report_draw", 400);
  const int16_t today = dg_s16(ds::finance_day);
  // Both ledgers are laid out alike: the start balance is the first dword and category c lies at 4
  // + 4 * c, so category 1 is at byte 8.
  const uint16_t ledger = today == 1 ? ds::money_ledger.off : ds::money_ledger_yesterday.off;
  // Sums wrap at 32 bits as the game's carries do.
  const auto cat = [ledger](int c) { return dg_far(uint16_t(ledger + 4 + 4 * c)); };
  // Word 0 is set to 1 and the other four are the left, top, right and bottom edges. The last row
  // of tiles starts at 112, and the bottom edge of 116 cuts it off there.
  const uint16_t clip[5] = {1, 4, 4, 315, 116};
  for (int i = 0; i < 5; ++i) dg_set_word(ds::clip_rect.at(i), clip[i]);
  for (int y = 0; y <= 112; y += 8) {
    loop_charge(43);
    for (int x = 8; x <= 304; x += 8) {
      loop_charge(16);
      sprite(2, x, y);
    }
    sprite(1, 4, y);
    sprite(1, 312, y);
  }
  // The frames start at y 2 and some labels at y -2, above the clip's top edge of 4, so the clip
  // has to go before they are drawn.
  call(rt::clip_reset);
  const uint32_t bids = today == 1 ? uint32_t(open_bids()) : 0;

  frame(8, 2, 152, 96);
  label(12, -2, 276);
  call(rt::ui_draw_hline, 12, 156, 14);
  label(12, 8, 277);
  // The values follow the order of the printed lines, not of the category numbers. Leading bids
  // count as if already spent, together with categories 1 and 2.
  amounts(108, 8, ds::finance_lines_tpl,
          {int32_t(cat(1) + cat(2) + bids), int32_t(cat(3)), int32_t(cat(4)), int32_t(cat(7)), int32_t(cat(5)),
           int32_t(cat(8)), int32_t(cat(10)), int32_t(cat(9)), int32_t(cat(6) + cat(16))});
  call(rt::ui_draw_hline, 12, 156, 88);
  label(12, 82, 281);
  // Categories from..to, 12 a category.
  const auto total = [&cat](int from, int to) {
    uint32_t sum = 0;
    for (int c = from; c <= to; ++c) {
      loop_charge(12);
      sum += cat(c);
    }
    return sum;
  };
  // Covers the same categories as the nine lines above, bids included, so that the lines add up to
  // the total. A category added to one must be added to the other.
  const uint32_t expenses = total(1, 10) + cat(16) + bids;
  amounts(108, 82, ds::finance_expenses_tpl, {int32_t(expenses)});

  frame(160, 2, 304, 44);
  frame(160, 50, 304, 96);
  label(164, -2, 269);
  call(rt::ui_draw_hline, 164, 308, 14);
  label(164, 8, 279);
  amounts(260, 8, ds::finance_income_lines_tpl, {int32_t(cat(11) + cat(12)), int32_t(cat(14)), int32_t(cat(13))});
  call(rt::ui_draw_hline, 164, 308, 39);
  label(164, 33, 281);
  const uint32_t income = total(11, 14);
  amounts(260, 33, ds::finance_income_tpl, {int32_t(income)});
  const uint32_t start = dg_far(ledger);
  label(164, 46, 280);
  amounts(260, 46, ds::finance_start_tpl, {int32_t(start)});
  call(rt::ui_draw_hline, 164, 308, 62);
  label(164, 56, 282);
  // Category 15 belongs to neither total; it has its own line here and is taken off separately in
  // the end balance.
  amounts(260, 56, ds::finance_balance_tpl, {int32_t(income), int32_t(expenses), int32_t(cat(15))});
  call(rt::ui_draw_hline, 164, 308, 88);
  label(164, 82, 283);
  // With a start of 500000, income of 80000, expenses of 120000 and 10000 in category 15, this
  // shows 450000. The cast to signed lets a debt appear as a negative amount.
  amounts(260, 82, ds::finance_end_tpl, {int32_t(start + income - expenses - cat(15))});

  sprite(6, 136, 104);
  // Day 1 gives text 259, the one news_draw_card uses for news of the current day.
  label(143, 98, 258 + today);
  call(rt::present_frame);
}
