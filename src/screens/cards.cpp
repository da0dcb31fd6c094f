// Tooltip cards: films, series, screenplays, productions, episodes and broadcast results; transmitter
// sites and satellites, ads, the channel status, the shop's roles, items and actors, presents, the
// money box and the current hour. Each card fills the tooltip's text slots with game texts, titles
// and formatted numbers, draws the window through a layout string, adds what the layout cannot hold
// (prices, pictures), shows the window and frees every text it formatted.
#include "screens/cards.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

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

constexpr int kCardTplBytes = 160;
// Each rewritten year template is built in this one buffer, so a result must be used up before
// card_year_template runs again.
uint8_t card_tpl20[kCardTplBytes];

// A 32-bit value travels as two words, low word first, in the format calls below. Going through
// uint32_t keeps the bits of negative values: -2 gives 0xFFFE and 0xFFFF.
uint16_t lo(int32_t v) { return uint16_t(uint32_t(v)); }
uint16_t hi(int32_t v) { return uint16_t(uint32_t(v) >> 16); }

// The cards do not free what text() returns. A slot that will be released must hold a text from
// dup() or one of the format calls instead.
uint32_t text(uint16_t n) { return scr::game_text(n); }
uint32_t dtext(uint16_t at) { return far_make(DGROUP_SEG, at); }
uint32_t dup(uint16_t n) { return scr::call(rt::text_dup, n); }
// The result is a new text that the card must release or pass to one of the drawing calls ending
// in _free.
uint32_t fmt(uint32_t tpl, std::initializer_list<uint16_t> w) { return str_format_words(tpl, w.begin(), uint16_t(w.size())); }
uint32_t fmt_lit(const char* tpl, std::initializer_list<uint16_t> w) {
  return scr::format_literal(tpl, w.begin(), uint16_t(w.size()));
}
uint32_t millions(int32_t v, int digits) { return scr::call(rt::format_millions, lo(v), hi(v), uint16_t(digits)); }
uint16_t pct(int station, int32_t v) { return uint16_t(scr::call(rt::viewers_to_pct, uint16_t(station), lo(v), hi(v))); }

uint32_t slot(int k) { return dg_far(ds::tooltip_text.at(k)); }
// Overwrites the slot without freeing what it held, so a slot with a formatted text needs
// release() first.
void put(int k, uint32_t t) { dg_set_far(ds::tooltip_text.at(k), t); }
// The slot is zeroed after the free, so that it cannot be mistaken for one still holding a text.
void release(int k) {
  const uint32_t t = slot(k);
  mem_free(off_of(t), seg_of(t));
  put(k, 0);
}

void size(int width, int lines) { dg_set_word(ds::tooltip_width, width), dg_set_word(ds::tooltip_lines, lines); }
uint32_t window_bitmap() { return dg_far(ds::popup_slots.at(0)); }
// Width and line count must already be in their words. The role and item cards call this without
// setting them, so they use the values they find there.
void create_window() {
  const uint16_t x = dg_word(ds::tooltip_x), y = dg_word(ds::tooltip_y);
  window_create(x, y, uint16_t(x + dg_word(ds::tooltip_width)), uint16_t(y + dg_word(ds::tooltip_lines)));
}
// A layout string of the data segment, or one of ours lent for the drawing.
void render_at(uint16_t at) { tooltip_render(dtext(at)); }
// The layouts here have one group per card line; the middle digit is the text slot and the last
// digit the lines it takes, so "213" with two "2--" gives slot 1 three lines. The copy stops at 63
// characters and stays zero-terminated. The handle is valid for this one drawing.
void render(const char* layout) {
  uint8_t buf[64] = {};
  for (int i = 0; layout[i] && i < 63; ++i) buf[i] = uint8_t(layout[i]);
  const uint32_t lent = host_handle(buf, sizeof buf);
  tooltip_render(lent);
  host_handle_release(lent);
}
// A price right-aligned at x 136 on the card line whose text stands at y + 8.
void price(uint16_t tpl, int32_t v, int y) {
  // The formatted text goes to a drawing call that frees it, so the price needs no slot and no
  // release.
  const uint32_t t = fmt(dtext(tpl), {lo(v), hi(v)});
  const uint32_t w = window_bitmap();
  text_draw_right_free(136, uint16_t(y), off_of(t), seg_of(t), off_of(w), seg_of(w));
}
void price_lit(int32_t v, int y) {
  const uint32_t t = fmt_lit("$ #l", {lo(v), hi(v)});
  const uint32_t w = window_bitmap();
  text_draw_right_free(136, uint16_t(y), off_of(t), seg_of(t), off_of(w), seg_of(w));
}
void draw_free(uint32_t t, int x, int y, int width) {
  const uint32_t w = window_bitmap();
  text_draw_ex_free(uint16_t(x), uint16_t(y), off_of(t), seg_of(t), uint16_t(width), 1, off_of(w), seg_of(w));
}
uint32_t bank(int k) { return dg_far(ds::room_slots.at(k)); }
void sprite(uint32_t bank_ptr, int entry, int x, int y) {
  const uint32_t w = window_bitmap();
  draw_sprite_to(scr::bank_entry(bank_ptr, entry), off_of(w), seg_of(w), uint16_t(x), uint16_t(y));
}

uint32_t film(uint16_t f) { return rec_film(f); }
uint32_t series(uint16_t s) { return rec_series(s); }
int ubyte(uint32_t rec, ds::field_at<1> field) { return far_byte(rec, field); }
int player() { return dg_s16(ds::current_player); }

// ---- programme cards ----

void series_card(uint16_t s) {
  const uint32_t rec = series(s);
  const int genre = ubyte(rec, REC_FIELD(ds::series_rec, genre));
  size(17, 12);
  put(0, scr::call(rt::series_title, s));
  put(1, scr::call(rt::series_description, s));
  // Series genre names start after text 292, film genre names after text 26.
  put(2, text(uint16_t(292 + genre)));
  put(3, fmt(text(376), {uint16_t(4 * far_s8(rec, REC_FIELD(ds::series_rec, critics))),
                         uint16_t(4 * far_s8(rec, REC_FIELD(ds::series_rec, press)))}));
  // A series that never aired reads its next episode as 1, and keeps it.
  if (far_word(rec, REC_FIELD(ds::series_rec, next_episode)) == 0) far_set_word(rec, REC_FIELD(ds::series_rec, next_episode), 1);
  const uint16_t next = far_word(rec, REC_FIELD(ds::series_rec, next_episode));
  const uint32_t episode = scr::call(rt::series_episode_title, s, next);
  put(4, fmt(text(377), {uint16_t(far_s8(rec, REC_FIELD(ds::series_rec, episodes))),
                         uint16_t(far_s8(rec, REC_FIELD(ds::series_rec, blocks))), next, off_of(episode), seg_of(episode)}));
  // Both choices are fixed texts, so slot 5 is missing from the releases below.
  put(5, ubyte(rec, REC_FIELD(ds::series_rec, flags2)) & 2 ? text(39) : dtext(ds::card_blank_series));
  const bool short_title = text_count_lines(slot(0), 16, 1) == 0;
  const char* base = short_title ? "302 3-- 213 2-- 2-- 121 232 2-- 143 2-- 2-- 151"
                                 : "301 214 2-- 2-- 2-- 121 232 2-- 143 2-- 2-- 151";
  const bool topical = scr_offers.series_top_on && scr_offers.series_top_on();
  if (topical) {
    // Slot 6 carries the extra topicality bar; without a bar hook its value is 0.
    put(6, fmt(text(417), {uint16_t(scr_offers.series_top_bar ? scr_offers.series_top_bar(rec) : 0)}));
    uint8_t buf[64] = {};
    for (int i = 0; base[i]; ++i) buf[i] = uint8_t(base[i]);
    const uint32_t lent = host_handle(buf, sizeof buf);
    int lines = 12;
    // The hook receives a lent copy of the base layout and the line count of slot 4, and returns a
    // layout handle and a new number of lines. That number is stored before the drawing. Both
    // handles are released after it.
    const uint32_t layout = scr_offers.series_top_layout(lent, text_count_lines(slot(4), 16, 1), &lines);
    dg_set_word(ds::tooltip_lines, lines);
    tooltip_render(layout);
    host_handle_release(layout);
    host_handle_release(lent);
  } else {
    render(base);
  }
  price(ds::card_series_price, int32_t(scr::call(rt::series_price, s)), 60);
  tooltip_present();
  release(3), release(4);
  if (topical) release(6);
}

void screenplay_card(uint16_t sp) {
  const int p = player();
  size(18, 8);
  const uint16_t list = ds::script_list.at(p);
  dg_set_word(ds::tooltip_index, 0);
  // Entries of the player's script list are 5 bytes long: the screenplay number is the word at 0,
  // the counter the word at 3. Entry 2 thus starts at byte 10 and has its counter at 13. The
  // position stays in tooltip_index.
  while (dg_s16(ds::tooltip_index) < dg_s16(ds::script_list_count.at(p))) {
    loop_charge(20);
    if (dg_word(uint16_t(list + 5 * dg_s16(ds::tooltip_index))) == sp) break;
    dg_set_word(ds::tooltip_index, dg_s16(ds::tooltip_index) + 1);
  }
  const int counter = dg_s16(uint16_t(list + 5 * dg_s16(ds::tooltip_index) + 3));
  const uint32_t rec = rec_screenplay(sp);
  const uint16_t t = far_word(rec, REC_FIELD(ds::screenplay_rec, target));
  const bool in_studio = dg_s16(ds::current_room) == 5;
  // Bit 0 of the flags tells whether the target is a series or a film number, which decides the
  // record, the title call and the genre texts.
  if (ubyte(rec, REC_FIELD(ds::screenplay_rec, flags)) & 1) {
    const uint32_t sr = series(t);
    put(0, scr::call(rt::series_title, t));
    put(1, text(uint16_t(292 + ubyte(sr, REC_FIELD(ds::series_rec, genre)))));
    // tooltip_viewers serves here as a scratch place for the block count, whose low word is
    // formatted into slot 4 below.
    dg_set_dword(ds::tooltip_viewers, uint32_t(far_s8(sr, REC_FIELD(ds::series_rec, blocks))));
    const uint16_t episodes = uint16_t(far_s8(sr, REC_FIELD(ds::series_rec, episodes)));
    // In room 5 the line also gives the counter less one, so a counter of 4 in a series of 13 is
    // shown as 3 with 13.
    put(2, in_studio ? fmt(text(387), {uint16_t(counter - 1), episodes}) : fmt(text(388), {episodes}));
  } else {
    const uint32_t fr = film(t);
    put(0, scr::call(rt::movie_title, t));
    put(1, text(uint16_t(26 + ubyte(fr, REC_FIELD(ds::film_rec, genre)))));
    dg_set_dword(ds::tooltip_viewers, uint32_t(far_s8(fr, REC_FIELD(ds::film_rec, blocks))));
    // A film with flag 4, or one seen outside room 5, gets an empty line. It is still formatted,
    // so the release of slot 2 fits both cases.
    if ((ubyte(fr, REC_FIELD(ds::film_rec, flags2)) & 4) || !in_studio)
      put(2, fmt(dtext(ds::card_blank_script), {}));
    else
      put(2, fmt(text(386), {uint16_t(counter - 1)}));
  }
  put(3, scr::call(rt::script_title, sp));
  put(4, fmt(text(389), {uint16_t(scr::call(rt::script_count_scenes, sp)), dg_word(ds::tooltip_viewers_low)}));
  render("301 234 2-- 2-- 2-- 111 221 241");
  price(ds::card_script_price, int32_t(far_far(rec, REC_FIELD(ds::screenplay_rec, price))), 36);
  tooltip_present();
  release(2), release(4);
}

// The studio's production: the screenplay's episodes (or parts) of this shoot and whether their
// shopping lists are bought. Five lines at most: a sixth would run over the layout and hour words.
void production_card(uint16_t sp) {
  constexpr int kLines = 5;
  size(20, 9);
  // Lines that get no text stay 0, which the release loop at the end uses to skip them.
  for (int k = 2; k <= 6; ++k) {
    loop_charge(8);
    put(k, 0);
  }
  const uint16_t studio = ds::studios.at(dg_s16(ds::current_studio));
  // Bytes 4 and 5 of the studio record are the first and last episode or part of the shoot.
  const int first = dg_s8(uint16_t(studio + 4));
  const int last = dg_s8(uint16_t(studio + 5));
  const uint32_t rec = rec_screenplay(sp);
  const uint16_t t = far_word(rec, REC_FIELD(ds::screenplay_rec, target));
  // Chooses between text 362 for a bought list and a fixed text of the data segment. Neither is
  // freed; the line formatted from it is.
  auto mark = [&](int e, uint16_t none) {
    const uint32_t m = uint16_t(scr::call(rt::script_items_bought, sp, uint16_t(e))) == 1 ? text(362) : dtext(none);
    dg_set_far(ds::tooltip_layout, m);
    return m;
  };
  if (ubyte(rec, REC_FIELD(ds::screenplay_rec, flags)) & 1) {
    put(0, scr::call(rt::series_title, t));
    put(1, fmt(text(391), {uint16_t(first - 1), uint16_t(far_s8(series(t), REC_FIELD(ds::series_rec, episodes)))}));
    // With first = 3 and last = 5 the episodes go to slots 2, 3 and 4. Past slot 6 the loop ends
    // even if episodes are left.
    for (int e = first, k = 2; e <= last && k < 2 + kLines; ++e, ++k) {
      loop_charge(40);
      const uint32_t m = mark(e, ds::card_mark_series);
      const uint32_t title = scr::call(rt::series_episode_title, t, uint16_t(e));
      put(k, fmt_lit("#d. #*13s #s", {uint16_t(e), off_of(title), seg_of(title), off_of(m), seg_of(m)}));
    }
  } else if (ubyte(film(t), REC_FIELD(ds::film_rec, flags2)) & 4) {
    put(0, scr::call(rt::movie_title, t));
    put(1, fmt(text(390), {uint16_t(first - 1)}));
    const uint32_t part = text(142);
    for (int e = first, k = 2; e <= last && k < 2 + kLines; ++e, ++k) {
      loop_charge(35);
      const uint32_t m = mark(e, ds::card_mark_parts);
      put(k, fmt_lit("#s #01d #s~", {off_of(part), seg_of(part), uint16_t(e), off_of(m), seg_of(m)}));
    }
  } else {
    put(0, scr::call(rt::movie_title, t));
    put(1, fmt(dtext(ds::card_empty_film), {}));
    if (dg_byte(uint16_t(studio + 5)) == 1) {
      const uint32_t m = uint16_t(scr::call(rt::script_items_bought, sp, uint16_t(first))) == 1 ? text(362) : dtext(ds::card_mark_film);
      put(2, fmt(text(143), {off_of(m), seg_of(m)}));
    } else {
      // A duplicate is needed here, not text(144), because the loop below frees whatever slots 2
      // to 6 hold.
      put(2, dup(144));
    }
  }
  render("301 112 1-- 221 231 241 251 261 301");
  tooltip_present();
  release(1);
  for (int k = 2; k <= 6; ++k) {
    loop_charge(16);
    if (slot(k) != 0) release(k);
  }
}

void episode_card(int16_t code) {
  // The code is 10000 + 10 * series + episode, with episodes counted from 0: 10123 is series 12,
  // index 3, and the calls get episode 4.
  const int s = (code - 10000) / 10, e = (code - 10000) % 10;
  size(19, 6);
  dg_set_word(ds::tooltip_item, s), dg_set_word(ds::tooltip_index, e + 1);
  put(0, scr::call(rt::series_episode_title, uint16_t(s), uint16_t(e + 1)));
  put(1, scr::call(rt::series_episode_description, uint16_t(s), uint16_t(e + 1)));
  render("302 3-- 214 2-- 2-- 2--");
  tooltip_present();
}

// Viewers, hour and share are not worked out here; the tooltip words must hold them before the
// call.
void film_result_card(uint16_t f) {
  const uint32_t rec = film(f);
  const int genre = ubyte(rec, REC_FIELD(ds::film_rec, genre));
  size(20, 4);
  dg_set_word(ds::tooltip_genre, genre);
  put(0, scr::call(rt::movie_title, f));
  put(2, millions(dg_s32(ds::tooltip_viewers), 3));
  const uint32_t name = text(uint16_t(26 + genre));
  put(1, fmt(text(395), {off_of(name), seg_of(name), dg_word(ds::tooltip_hour), uint16_t(far_s8(rec, REC_FIELD(ds::film_rec, blocks))),
                         off_of(slot(2)), seg_of(slot(2)), dg_word(ds::tooltip_share_low)}));
  // Slot 2 was just an ingredient of slot 1, which now contains its characters, so it can go
  // before the drawing.
  release(2);
  render("301 213 2-- 1--");
  tooltip_present();
  release(1);
  dg_set_word(ds::tooltip_hour_prev, dg_s16(ds::tooltip_hour));
}

// Works like the film card, with slot 3 as the passing place for the viewers. The episode number
// comes from tooltip_episode.
void series_result_card(uint16_t s) {
  const uint32_t rec = series(s);
  const int genre = ubyte(rec, REC_FIELD(ds::series_rec, genre));
  size(20, 6);
  dg_set_word(ds::tooltip_genre, genre);
  put(0, scr::call(rt::series_title, s));
  const uint32_t title = scr::call(rt::series_episode_title, s, dg_word(ds::tooltip_episode));
  put(1, fmt_lit("#d. #s", {dg_word(ds::tooltip_episode), off_of(title), seg_of(title)}));
  put(3, millions(dg_s32(ds::tooltip_viewers), 3));
  const uint32_t name = text(uint16_t(292 + genre));
  put(2, fmt(text(396), {off_of(name), seg_of(name), dg_word(ds::tooltip_hour), uint16_t(far_s8(rec, REC_FIELD(ds::series_rec, blocks))),
                         off_of(slot(3)), seg_of(slot(3)), dg_word(ds::tooltip_share_low)}));
  release(3);
  render("301 112 1-- 123 2-- 1--");
  tooltip_present();
  release(2), release(1);
  // The hour and episode just shown are remembered in the _prev words.
  dg_set_word(ds::tooltip_hour_prev, dg_s16(ds::tooltip_hour)), dg_set_word(ds::tooltip_episode_prev, dg_s16(ds::tooltip_episode));
}

// ---- the other cards ----

uint16_t station_slot(int station, int k) { return uint16_t(ds::transmitter_slot.at(station) + 14 * k); }

// Code 2000 is a new site under the cursor, 2001 to 2500 are transmitters of the room's owner and
// 2501 to 2600 satellites. In all cases slot 0 receives the finished text and is freed at the end.
void transmitter_card(int16_t code) {
  if (code > 2600) return;  // no card of their own: the hit test never gives them
  constexpr int32_t kPerCell = 2464;
  dg_set_word(ds::tooltip_width, 10);
  if (code == 2000) {
    // The cursor position is turned into map coordinates by taking off the map's corner at (48,
    // 4).
    const uint16_t x = uint16_t(int16_t(cursor_x()) - 48), y = uint16_t(int16_t(cursor_y()) - 4);
    const int32_t viewers = int32_t(scr::call(rt::transmitter_new_reach, x, y)) * kPerCell;
    dg_set_dword(ds::tooltip_viewers, uint32_t(viewers));
    // The fee depends on a second reach figure, not on the viewers shown. Multiplying before
    // dividing keeps the fraction: 5 * 616 / 10 is 308.
    const int32_t reach = int32_t(scr::call(rt::transmitter_reach, x, y)) * 616 / 10;
    const int32_t fee = int32_t(scr::call(rt::transmitter_fee_bracket, lo(reach), hi(reach)));
    dg_set_word(ds::tooltip_lines, 4);
    put(1, millions(viewers, 3));
    put(0, fmt(text(378), {off_of(slot(1)), seg_of(slot(1)), lo(fee), hi(fee)}));
    release(1);
    render_at(ds::card_site_layout);
  } else if (code <= 2500) {
    const uint16_t at = station_slot(dg_s16(ds::room_owner), code - 2000);
    const int32_t viewers = dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(at)) * kPerCell;
    const int32_t fee = dg_s32(REC_FIELD(ds::transmitter_rec, price).of(at));
    dg_set_dword(ds::tooltip_viewers, uint32_t(viewers));
    dg_set_word(ds::tooltip_lines, 4);
    put(1, millions(viewers, 3));
    put(0, fmt(text(379), {off_of(slot(1)), seg_of(slot(1)), lo(fee), hi(fee)}));
    release(1);
    render_at(ds::card_slot_layout);
  } else {
    const int s = code - 2500;
    // Satellite tables count from 0 but station slots from 1: code 2503 reads table entry 2 and
    // slot 3.
    const int32_t viewers = dg_s32(ds::satellite_viewers.at(code - 2501)) * kPerCell;
    const int32_t half = dg_s32(uint16_t(ds::half_sum_west + 4 * (code - 2501))) * kPerCell;
    dg_set_dword(ds::tooltip_viewers, uint32_t(viewers)), dg_set_dword(ds::tooltip_share, uint32_t(half));
    const int32_t fee = dg_s32(REC_FIELD(ds::transmitter_rec, price).of(station_slot(dg_s16(ds::room_owner), s)));
    // If the shown station already has reach in this slot, the four-line card gives the whole
    // audience. Otherwise the six-line card also gives the audience less the half sum.
    if (dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(station_slot(dg_s16(ds::shown_station), s))) != 0) {
      dg_set_word(ds::tooltip_lines, 4);
      put(1, millions(viewers, 3));
      put(0, fmt(text(381), {off_of(slot(1)), seg_of(slot(1)), lo(fee), hi(fee)}));
      release(1);
      render("104 --- 1-- ---");
    } else {
      dg_set_word(ds::tooltip_lines, 6);
      put(2, millions(viewers - half, 3));
      put(1, millions(viewers, 3));
      put(0, fmt(text(380), {off_of(slot(1)), seg_of(slot(1)), off_of(slot(2)), seg_of(slot(2)), lo(fee), hi(fee)}));
      release(1), release(2);
      render("106 --- 1-- --- 1-- ---");
    }
  }
  tooltip_present();
  release(0);
}

// Classes count from 1, so the table base is moved back by one entry: class 1 reads the first
// value.
int32_t class_audience(int cls) { return dg_s32(uint16_t(ds::ad_class_min_audience.off - 4 + 4 * cls)); }

void ad_card(int16_t code) {
  // Codes 3001 to 4000 and those above share the ad numbers: 3012 and 4012 are both ad 12, but the
  // higher range shows it as a contract.
  const uint16_t a = uint16_t(code % 1000);
  const uint32_t ad = rec_ad(a);
  size(15, 11);
  // This must come before the other slots are filled, because building the genre list uses slots 1
  // to 4 and frees them again. Its result is in slot 0.
  ad_audience_text(a);
  put(1, far_far(ad, REC_FIELD(ds::ad_rec, name)));
  put(2, far_far(ad, REC_FIELD(ds::ad_rec, slogan)));
  const int32_t m = class_audience(ubyte(ad, REC_FIELD(ds::ad_rec, min_audience_class)));
  // In room 11 the audience share is worked out for the current player, elsewhere for the owner of
  // the room.
  const int station = dg_s16(ds::current_room) == 11 ? player() : dg_s16(ds::room_owner);
  const uint16_t share = pct(station, m);
  put(4, millions(m, 3));
  const int32_t fee = int32_t(far_far(ad, REC_FIELD(ds::ad_rec, fee))), penalty = int32_t(far_far(ad, REC_FIELD(ds::ad_rec, penalty)));
  put(3, fmt(text(382), {lo(fee), hi(fee), lo(penalty), hi(penalty), off_of(slot(4)), seg_of(slot(4)), share}));
  // Slot 4 held the audience figure for the text in slot 3 and is now free for the line about
  // spots.
  release(4);
  const int spots = ubyte(ad, REC_FIELD(ds::ad_rec, spots));
  if (code <= 4000) {
    put(4, fmt(text(385), {uint16_t(spots), uint16_t(ubyte(ad, REC_FIELD(ds::ad_rec, days)))}));
  } else if (dg_s16(ds::tooltip_sel) < 0) {
    put(4, dup(384));
  } else {
    const uint16_t contract = uint16_t(ds::contract_slot.at(dg_s16(ds::room_owner)) + 7 * dg_s16(ds::tooltip_sel));
    // The days left choose the wording: 0 takes text 423, 1 takes 424, and any other number 383.
    // An ad of 5 spots with 2 aired is shown as 3 left of 5.
    const int d = int16_t(dg_s16(REC_FIELD(ds::contract_rec, deadline).of(contract)) - dg_s16(ds::game_day));
    const int aired = dg_byte(REC_FIELD(ds::contract_rec, spots_aired).of(contract));
    put(4, fmt(text(d == 0 ? 423 : d == 1 ? 424 : 383), {uint16_t(spots - aired), uint16_t(spots), uint16_t(d)}));
  }
  render_at(ds::card_ad_layout);
  // Slots 1 and 2 point to texts of the ad record itself and must not be freed here.
  release(0), release(3), release(4);
  tooltip_present();
}

void channel_card() {
  // Stale titles are fetched before the window is made, since the status drawing follows directly.
  if (dg_s16(ds::tv_titles_stale) == 1) tvinfo_fetch_titles();
  dg_set_word(ds::tooltip_width, 16);
  const uint16_t x = dg_word(ds::tooltip_x), y = dg_word(ds::tooltip_y);
  window_create(x, y, uint16_t(x + 16), uint16_t(y + 6));
  channel_status_draw(window_bitmap());
  tooltip_present();
}

uint32_t shop_screenplay() { return rec_screenplay(dg_word(ds::tooltip_script.at(0))); }
// tooltip_script holds the screenplay number and a list number. List n starts at byte 35 * n - 25
// with its amount, and entry u follows at 3 * u - 1 from there: list 1 has its amount at byte 10
// and entry 1 at byte 12.
int shop_entry_kind(uint32_t sp, int u) {
  return int8_t(far_byte(sp, uint16_t(35 * dg_s16(ds::tooltip_script.at(1)) + 3 * u - 26)));
}
int shop_amount(uint32_t sp) { return far_byte(sp, uint16_t(35 * dg_s16(ds::tooltip_script.at(1)) - 25)); }

// The code gives the entry of the shopping list, the entry gives the role, and the role's byte at
// 419 + e gives the category whose pool the actor comes from.
void role_card(int16_t code) {
  const int u = code - 11000;
  const uint32_t sp = shop_screenplay();
  const int e = shop_entry_kind(sp, u);
  const int c = int8_t(far_byte(sp, uint16_t(419 + e)));
  const int n = shop_amount(sp);
  dg_set_word(ds::tooltip_item, c), dg_set_word(ds::tooltip_row, n), dg_set_word(ds::tooltip_hour, e - 1);
  create_window();
  const int sel = dg_s16(ds::tooltip_sel);
  const uint16_t actor = uint16_t(ds::actor_pool.at(c) + 12 * sel);
  // Selection 0 means that no actor is chosen, and text 392 takes the place of the name.
  const uint32_t who = sel != 0 ? scr::call(rt::actor_text, dg_word(actor), 2) : text(392);
  const uint32_t category = text(uint16_t(145 + c));
  // A series role has a name of its own, printed above the category and over a wider field; a film
  // role shows just the category.
  if (far_byte(sp, REC_FIELD(ds::screenplay_rec, flags)) & 1) {
    const uint32_t role = scr::call(rt::script_role_name, dg_word(ds::tooltip_script.at(0)), uint16_t(e - 1));
    draw_free(fmt_lit("#s~(#s):~#s", {off_of(role), seg_of(role), off_of(category), seg_of(category), off_of(who), seg_of(who)}), 8, -4, 12);
  } else {
    draw_free(fmt_lit("#s:~#s", {off_of(category), seg_of(category), off_of(who), seg_of(who)}), 8, -4, 7);
  }
  const uint32_t w = window_bitmap();
  if (sel < 1) {
    const uint32_t none = text(334);
    draw_free(fmt_lit("#s", {off_of(none), seg_of(none)}), 8, 29, 15);
    sprite(bank(2), c, 105, 6);
    sprite(bank(2), 10, 105, 4);
  } else {
    // The fee is the actor's price times the amount in the list.
    const int32_t fee = dg_s32(uint16_t(actor + 2)) * n;
    draw_free(fmt(text(393), {lo(fee), hi(fee)}), 8, 29, 7);
    const uint32_t skills = text(363);
    text_draw_to(61, 29, off_of(skills), seg_of(skills), off_of(w), seg_of(w));
    const int p = dg_s16(uint16_t(actor + 10));
    // Portraits up to 15 are in room bank 0, later ones in bank 3, counted from 1 again: 18 is
    // entry 3 there.
    const uint32_t picture = p > 15 ? scr::bank_entry(bank(3), p - 15) : scr::bank_entry(bank(0), p);
    blit_opaque_rect(picture, w, 105, 6, 0, 0, 32, 20, R.AX);
    blit_transparent(scr::bank_entry(bank(2), 10), w, 105, 4, 0, 0, 32, 24, R.AX);
    // Scales a skill byte by 8 / 5, so 20 becomes 32. Multiplying first keeps small values from
    // being lost.
    auto skill = [&](int off) { return uint16_t(native_div<int16_t>(int16_t(dg_s8(uint16_t(actor + off)) * 8), 5)); };
    const uint32_t t = fmt_lit("#32f~#32f~#32f", {skill(6), skill(8), skill(9)});
    text_draw_to_free(105, 29, off_of(t), seg_of(t), off_of(w), seg_of(w));
  }
  tooltip_present();
}

void item_card(int16_t code) {
  const int u = code - 12000;
  const uint32_t sp = shop_screenplay();
  const int e = shop_entry_kind(sp, u);
  dg_set_word(ds::tooltip_item, e);
  create_window();
  const uint32_t w = window_bitmap();
  blit_opaque_to(scr::bank_entry(bank(1), e - 15), off_of(w), seg_of(w), 39, 6);
  // The frame of the item's quality; any other quality keeps the frame chosen last.
  const int sel = dg_s16(ds::tooltip_sel);
  int frame;
  switch (sel) {
    case 1: frame = 12, dg_set_word(ds::tooltip_episode, 3); break;
    case 2: frame = 10, dg_set_word(ds::tooltip_episode, 1); break;
    case 3: frame = 11, dg_set_word(ds::tooltip_episode, 2); break;
    // The word keeps the chosen frame less 9, so adding 9 brings back the same frame: 3 was stored
    // for frame 12.
    default: frame = dg_s16(ds::tooltip_episode) + 9; break;
  }
  sprite(bank(2), frame, 39, 4);
  sprite(bank(2), 17, 12, 28);
  const uint32_t name = text(uint16_t(192 + e));
  text_draw_center_to(56, 21, off_of(name), seg_of(name), off_of(w), seg_of(w));
  // Each item has four prices of 4 bytes, picked by the quality. Item 20 with quality 2 is at byte
  // 328 of the table, and the price is multiplied by the amount in the list.
  const int32_t cost = dg_s32(uint16_t(ds::studio_item_prices + 16 * e + 4 * sel)) * shop_amount(sp);
  const uint32_t quality = text(uint16_t(236 + sel));
  const uint32_t t = fmt(text(394), {off_of(quality), seg_of(quality), lo(cost), hi(cost)});
  text_draw_to_free(14, 31, off_of(t), seg_of(t), off_of(w), seg_of(w));
  tooltip_present();
}

void actor_card(int16_t code) {
  const int k = code - 13000;
  size(12, 7);
  // Pool records are 12 bytes long, so record 3 of the shop's category starts at byte 36.
  const uint16_t id = dg_word(uint16_t(ds::actor_pool.at(dg_s16(ds::shop_category)) + 12 * k));
  dg_set_word(ds::tooltip_item, id);
  const uint32_t name = scr::call(rt::actor_text, id, 2), kind = scr::call(rt::actor_text, id, 1);
  put(0, fmt_lit("#s (#s)", {off_of(name), seg_of(name), off_of(kind), seg_of(kind)}));
  render_at(ds::card_actor_layout);
  tooltip_present();
  release(0);
}

void present_card(int16_t code) {
  // Two code ranges lead to the same presents: 16005 and 16105 are both present 5.
  const int n = code - 16000 > 100 ? code - 16100 : code - 16000;
  dg_set_word(ds::tooltip_hour, n);
  // The record has the name's text number at byte 0, the price at 2 and at 7 a value that is shown
  // one higher.
  const uint16_t rec = ds::present_table.at(n);
  const uint32_t name = text(dg_word(rec));
  const int32_t cost = dg_s32(uint16_t(rec + 2));
  const uint32_t t = fmt(text(397), {off_of(name), seg_of(name), lo(cost), hi(cost),
                                     uint16_t(dg_s8(uint16_t(rec + 7)) + 1)});
  tooltip_text_window(off_of(t), seg_of(t));
}

void money_card() {
  const int32_t money = int32_t(scr::call(rt::money_available, uint16_t(player())));
  const int32_t credit = dg_s32(ds::credit);
  const uint32_t t = fmt(text(398), {lo(money), hi(money), lo(credit), hi(credit)});
  tooltip_text_window(off_of(t), seg_of(t));
}

void hour_card() {
  const int p = player();
  const int h = int16_t(scr::call(rt::clock_hour));
  const int16_t programme = int16_t(scr::call(rt::sched_program_at, uint16_t(p), uint16_t(h)));
  dg_set_word(ds::tooltip_item, programme);
  int genre = 0;
  // Programmes 1 to 999 are films and those above 1000 are series. Series genres are raised by 10
  // so that both kinds fit one numbering for the target group test, the one ad_genre_list also
  // decodes.
  if (programme >= 1 && programme <= 999) genre = ubyte(film(uint16_t(programme)), REC_FIELD(ds::film_rec, genre));
  else if (programme > 1000) genre = ubyte(series(uint16_t(programme - 1000)), REC_FIELD(ds::series_rec, genre)) + 10;
  const int16_t ad = dg_s16(uint16_t(ds::day_schedule.at(p) + REC_FIELD(ds::day_schedule_rec, ad) + 2 * h));
  const int minute = dg_s16(ds::game_minute);
  // Zero must be stored first, since the search below writes a value just when it finds the
  // contract.
  dg_set_far(ds::tooltip_share, 0);
  if (ad != 0 && minute <= 54) {
    // The search stops at the station's contracts: an ad that matches none has no minimum audience.
    const int count = dg_s16(ds::contract_count.at(p));
    for (int k = 0; k < count; ++k) {
      loop_charge(29);
      if (dg_s16(uint16_t(ds::contract_slot.at(p) + 7 * k)) != ad) continue;
      dg_set_dword(ds::tooltip_share, uint32_t(class_audience(ubyte(rec_ad(uint16_t(ad)), REC_FIELD(ds::ad_rec, min_audience_class)))));
      break;
    }
  }
  const int32_t share = dg_s32(ds::tooltip_share);
  const uint16_t x = dg_word(ds::tooltip_x), y = dg_word(ds::tooltip_y);
  window_create(x, y, uint16_t(x + 14), uint16_t(y + 6));
  // Each row is start, height and colour. The bands join without gaps, 3 + 9 = 12 up to 36 + 8 =
  // 44, where the judged band begins.
  const int bands[5][3] = {{3, 9, 2}, {12, 8, 1}, {20, 8, 2}, {28, 8, 1}, {36, 8, 2}};
  for (const auto& b : bands) tooltip_band(uint16_t(b[0]), uint16_t(b[1]), uint16_t(b[2]));
  const int32_t viewers = dg_s32(uint16_t(ds::programme_viewers_day.at(p) + 4 * h));
  int colour;
  // Colour 1 needs a programme, an ad, a fitting target group and enough viewers, though viewers
  // do not count before minute 5. Failing that, hour 0 and minutes after 54 still get 1, and the
  // rest get 3: at minute 30 of hour 2, 200000 viewers against a minimum of 300000 give 3.
  if (programme != 0 && (viewers >= share || minute < 5) && ad != 0 &&
      uint16_t(scr::call(rt::ad_target_group_ok, uint16_t(ad), uint16_t(genre))) != 0)
    colour = 1;
  else
    colour = minute > 54 || h < 1 ? 1 : 3;
  tooltip_band(44, 9, uint16_t(colour));
  // Before minute 5 and in hour 0 a fixed text replaces the viewer figure. It is duplicated
  // because slot 0 is freed at the end.
  if (h < 1 || minute < 5) {
    put(0, dup(400));
  } else {
    put(1, millions(viewers, 2));
    put(0, fmt(text(399), {off_of(slot(1)), seg_of(slot(1)), pct(p, viewers)}));
    release(1);
  }
  if (share != 0 || ad != 0) {
    // Slot 2 is a passing place, used here for the minimum audience and again below for the reach,
    // so it is released between the two.
    put(2, millions(share, 2));
    put(1, fmt(text(401), {off_of(slot(2)), seg_of(slot(2)), pct(p, share)}));
    release(2);
  } else {
    put(1, dup(uint16_t(h < 1 ? 400 : 402)));
  }
  put(2, millions(dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(station_slot(p, 0))) * 2464, 1));
  // All three slots are merged into one text that is drawn directly, so no layout string is used.
  // The drawing call frees the merged text; the slots are released separately.
  const uint32_t t = fmt(text(403), {off_of(slot(2)), seg_of(slot(2)), off_of(slot(0)), seg_of(slot(0)), off_of(slot(1)), seg_of(slot(1))});
  const uint32_t w = window_bitmap();
  text_draw_to_free(8, uint16_t(-4), off_of(t), seg_of(t), off_of(w), seg_of(w));
  release(2);
  tooltip_present();
  release(0), release(1);
}

}  // namespace

// Years 100 to 199 stand for 2000 to 2099, so the "19" printed before the number becomes "20":
// year 105 is shown as "20" and 5. For other years the caller's own template comes back, so a
// result must be released as a handle only if it differs from the argument.
uint32_t card_year_template(uint32_t tpl, uint8_t year) {
  if (year < 100 || year > 199) return tpl;
  int n = 0;
  // At most 159 characters are copied, which leaves room for the closing zero.
  for (; n < kCardTplBytes - 1; ++n) {
    const uint8_t c = host_read8(seg_of(tpl), uint16_t(off_of(tpl) + n));
    if (c == 0) break;
    card_tpl20[n] = c;
  }
  card_tpl20[n] = 0;
  // Only a "19#" followed by at least two more characters is a year's place.
  for (int i = 0; i + 4 < n; ++i)
    if (card_tpl20[i] == '1' && card_tpl20[i + 1] == '9' && card_tpl20[i + 2] == '#') {
      card_tpl20[i] = '2', card_tpl20[i + 1] = '0';
      break;
    }
  return host_handle(card_tpl20, kCardTplBytes);
}

void tooltip_film(uint16_t f) {
  native_prologue_a("tooltip_film", 401);
  const uint32_t rec = film(f);
  const int genre = ubyte(rec, REC_FIELD(ds::film_rec, genre));
  // The bytes at this offset depend on the genre: two ratings for genre 8, otherwise a name
  // number, the year and two ratings. Genre 7 shows none of them.
  const uint16_t card = REC_FIELD(ds::film_rec, card);
  size(17, 12);
  put(0, scr::call(rt::movie_title, f));
  put(1, scr::call(rt::movie_description, f));
  put(2, text(uint16_t(26 + genre)));
  if (genre == 8) {
    put(3, fmt(text(414), {uint16_t(4 * ubyte(rec, card)), uint16_t(4 * ubyte(rec, card + 1))}));
  } else if (genre == 7) {
    put(3, fmt(dtext(ds::card_blank_year), {}));
  } else {
    const uint8_t year = far_byte(rec, uint16_t(card + 1));
    const uint32_t base = text(genre == 6 ? 413 : 412);
    const uint32_t tpl = card_year_template(base, year);
    const uint32_t name = text(uint16_t(318 + ubyte(rec, card)));
    const int value = year >= 100 && year <= 199 ? year - 100 : int8_t(year);
    put(3, fmt(tpl, {off_of(name), seg_of(name), uint16_t(value), uint16_t(4 * far_s8(rec, card + 2)),
                     uint16_t(4 * far_s8(rec, card + 3))}));
    // The template is a lent handle only when it was rewritten; the game's own text must not be
    // released.
    if (tpl != base) host_handle_release(tpl);
  }
  const int flags2 = ubyte(rec, REC_FIELD(ds::film_rec, flags2));
  put(4, 0);
  if (flags2 & 2) put(4, text(39));
  const int owned = dg_byte(uint16_t(ds::library_lists.at(player()) + REC_FIELD(ds::library_rec, count) + genre));
  // In room 8, owning more than three films of this genre replaces the note set by flag 2.
  if (dg_s16(ds::current_room) == 8 && owned > 3) put(4, text(40));
  const uint16_t live_day = far_word(rec, REC_FIELD(ds::film_rec, live_day));
  if (genre == 8 || (genre == 7 && live_day == 0)) {
    put(5, fmt(dtext(ds::card_blank_live), {}));
  } else if (genre == 7) {
    // These two films count down the rest of a series of 3 and of 5: a counter of 1 on film 29
    // gives 2 of 3. The line is built in slot 6 and becomes part of slot 5.
    if (f == 29) put(6, fmt(text(415), {uint16_t(3 - dg_s16(ds::live29_counter)), 3}));
    else if (f == 187) put(6, fmt(text(415), {uint16_t(5 - dg_s16(ds::live187_counter)), 5}));
    else put(6, fmt(dtext(ds::card_blank_counter), {}));
    const int d = int16_t(live_day - dg_word(ds::game_day));
    // Day 0 takes text 206; day 1 and days already past share text 207. The live slot counts from
    // 17:00, so slot 3 is shown as 20.
    if (d < 2) {
      const uint32_t when = text(d == 0 ? 206 : 207);
      put(5, fmt(text(425), {off_of(when), seg_of(when), uint16_t(far_word(rec, REC_FIELD(ds::film_rec, live_slot)) + 17),
                             off_of(slot(6)), seg_of(slot(6))}));
    } else {
      put(5, fmt(text(416), {uint16_t(d), off_of(slot(6)), seg_of(slot(6))}));
    }
    // Slot 6 has to be freed here because the block count is put there next.
    release(6);
  } else {
    const int quality = far_s8(rec, REC_FIELD(ds::film_rec, quality));
    // The bar is the topicality as a part of the quality, on a scale of 40: 25 of 50 gives 20. A
    // quality of 0 gives the full bar and avoids a division by zero.
    const int bar = quality == 0 ? 40 : native_div<int16_t>(int16_t(far_s8(rec, REC_FIELD(ds::film_rec, topicality)) * 40), int16_t(quality));
    put(5, fmt(text(417), {uint16_t(bar)}));
  }
  put(6, fmt(text(418), {uint16_t(far_s8(rec, REC_FIELD(ds::film_rec, blocks)))}));
  // A title of two lines takes one line from the description, 2 + 3 instead of 1 + 4, so the rest
  // stays in place and the card keeps 12 lines.
  render(text_count_lines(slot(0), 16, 1) >= 2 ? "302 3-- 213 2-- 2-- 121 233 2-- 2-- 161 251 241"
                                                : "301 214 2-- 2-- 2-- 121 233 2-- 2-- 161 251 241");
  price_lit(int32_t(scr::call(rt::movie_price, f)), 68);
  if (flags2 & 8) {
    // The text is duplicated because the drawing call frees what it gets.
    const uint32_t rated = dup(419), w = window_bitmap();
    text_draw_right_free(136, 76, off_of(rated), seg_of(rated), off_of(w), seg_of(w));
  }
  tooltip_present();
  // Slots 2 and 4 hold texts from text() and are left alone.
  release(3), release(5), release(6);
}

// The sign of the first rule decides the wording for the whole list: negative takes text 77,
// positive 78. The finished line is in slot 0, and slots 1 to 4 are overwritten on the way.
void ad_audience_text(uint16_t a) {
  native_prologue_a("ad_audience_text", 77);
  const int r = int8_t(far_byte(rec_ad(a), REC_FIELD(ds::ad_rec, genre_rule)));
  if (r == 0) {
    put(0, fmt(dtext(ds::card_blank_audience), {}));
    return;
  }
  ad_genre_list(a, uint16_t(r < 0 ? -1 : 1));
  put(0, fmt(text(r < 0 ? 77 : 78), {off_of(slot(4)), seg_of(slot(4))}));
  release(4);
}

// Joins up to three genre names in slot 4, which the caller must release. The sign has to match
// that of the rules, so that the product is a positive genre number.
void ad_genre_list(uint16_t a, uint16_t sign_) {
  native_prologue_a("ad_genre_list", 41);
  const int sign = int16_t(sign_);
  const uint32_t ad = rec_ad(a);
  auto rule = [&](int i) { return int8_t(far_byte(ad, uint16_t(REC_FIELD(ds::ad_rec, genre_rule) + i))); };
  for (int i = 0; i < 3; ++i) {
    loop_charge(125);
    const int f = rule(i);
    if (f == 0) {
      // An unused rule still gets a formatted text, so the join and the releases below find one in
      // all three slots.
      put(1 + i, fmt(dtext(ds::card_empty_genre), {}));
      continue;
    }
    const int v = f * sign;
    // Numbers up to 10 are film genres after text 26. Higher ones are series genres raised by 10:
    // 12 gives text 294, which is series genre 2.
    const uint16_t n = uint16_t(v <= 10 ? 26 + v : 282 + v);
    const uint32_t name = text(n);
    // The first of three names is followed by a comma, the name before the last goes through text
    // 80, and the last one stands alone.
    if (i == 0 && rule(2) != 0) put(1 + i, fmt_lit("#s, ", {off_of(name), seg_of(name)}));
    else if (i <= 1 && rule(i + 1) != 0) put(1 + i, fmt(text(80), {off_of(name), seg_of(name)}));
    else put(1 + i, dup(n));
  }
  put(4, fmt_lit("#s#s#s", {off_of(slot(1)), seg_of(slot(1)), off_of(slot(2)), seg_of(slot(2)), off_of(slot(3)), seg_of(slot(3))}));
  release(1), release(2), release(3);
}

// The thousands of the code choose the card and the rest is the number within that kind: 1042 is
// series 42. Kind 5 also has no case and draws nothing.
void tooltip_card(int16_t code) {
  switch (code / 1000) {
    case 0: tooltip_film(uint16_t(code)); break;
    case 1: series_card(uint16_t(code - 1000)); break;
    case 2: transmitter_card(code); break;
    case 3:
    case 4: ad_card(code); break;
    case 6: screenplay_card(uint16_t(code - 6000)); break;
    case 7: channel_card(); break;
    case 9: production_card(uint16_t(code - 9000)); break;
    case 10: episode_card(code); break;
    case 11: role_card(code); break;
    case 12: item_card(code); break;
    case 13: actor_card(code); break;
    case 14: film_result_card(uint16_t(code - 14000)); break;
    case 15: series_result_card(uint16_t(code - 15000)); break;
    case 16: present_card(code); break;
    case 17: money_card(); break;
    case 18: hour_card(); break;
    default: break;  // kind 8 and kinds above 18 draw nothing
  }
}
