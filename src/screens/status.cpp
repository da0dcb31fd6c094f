// The channel status window (what the watched channel shows now, its rank and viewers), the money
// and day boxes of the building view, and the tooltip window's text and bands.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/strings.h"
#include "rtl/blit.h"
#include "rtl/rtl.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

using scr::game_text;

// Draws the watched channel's status into an off-screen bitmap and formats small text boxes,
// working on state in the shared data segment. status_window_draw rebuilds the bitmap only while
// it is marked dirty, and fetches stale titles first because channel_status_draw prints them from
// fixed buffers. The minute picks the content: a fixed text before 5, the programme from 5 to 54,
// the ad from 55. programme_on_air leaves the start hour in tooltip_row, which the part and
// episode texts read, so it has to run before them.
constexpr int16_t kContinues = 9999;
// The size includes the final zero, so a title keeps at most 149 characters.
constexpr uint16_t kTitleBytes = 150;
constexpr uint16_t kFilmGenreTexts = 26, kSeriesGenreTexts = 292, kDayText = 81, kMoneyText = 398;
constexpr uint16_t kTooEarly = 404, kNothingOn = 405, kHourOf = 406, kSpotNext = 407, kSpotDone = 408,
                   kSpotCounted = 409, kLeads = 410, kTrails = 411, kAgeRated = 419;

uint16_t channel() { return dg_word(ds::tv_channel); }
uint32_t dg_text(uint16_t off) { return far_make(DGROUP_SEG, off); }
int16_t clock_hour_now() { return int16_t(scr::call(rt::clock_hour)); }
void free_far(uint32_t p) { mem_free(off_of(p), seg_of(p)); }

// N counts 16-bit words, not arguments: a far pointer or a 32-bit number takes two, offset or low
// word first.
template <size_t N>
uint32_t format(uint32_t tpl, const uint16_t (&words)[N]) {
  return str_format_words(tpl, words, uint16_t(N));
}
uint32_t format0(uint32_t tpl) {
  const uint16_t none[1] = {0};
  return str_format_words(tpl, none, 0);
}

// The channel's schedule words of hour h: row 0 programmes, row 1 episodes, row 2 ad words.
int16_t schedule(uint16_t c, int row, int16_t h) {
  // A row is 15 words: row 1 at hour 3 is byte 30 + 6 = 36 of the channel's block. The caller
  // keeps row and hour in range.
  return dg_s16(uint16_t(ds::day_schedule.at(c) + 30 * row + 2 * h));
}

// The programme on air: its start hour (left in tooltip_row) walked back over continued hours.
int16_t programme_on_air(uint16_t c) {
  // With 12 in hour 3 and 9999 in hours 4 and 5, a call at hour 5 moves tooltip_row 5, 4, 3 and
  // returns 12. The walk stops only at another value, so a continued hour needs a start before it.
  dg_set_word(ds::tooltip_row, uint16_t(clock_hour_now()));
  while (schedule(c, 0, dg_s16(ds::tooltip_row)) == kContinues) {
    loop_charge(15);
    dg_set_word(ds::tooltip_row, uint16_t(dg_s16(ds::tooltip_row) - 1));
  }
  return schedule(c, 0, dg_s16(ds::tooltip_row));
}

// Record fields behind the content tables' far pointers.
uint32_t film_at(uint16_t f, size_t field) {
  const uint32_t t = dg_far(ds::films_ptr);
  return far_make(seg_of(t), uint16_t(off_of(t) + sizeof(ds::film_rec) * f + field));
}
uint32_t series_at(uint16_t s, size_t field) {
  const uint32_t t = dg_far(ds::series_ptr);
  return far_make(seg_of(t), uint16_t(off_of(t) + sizeof(ds::series_rec) * s + field));
}
uint32_t ad_at(uint16_t n, size_t field) {
  // Ads up to 50, and numbers above g_nads, use the table in the data segment; 51 to g_nads lie in
  // the extra table, where ad 51 is record 0.
  if (n <= 50 || n > g_nads) return dg_text(uint16_t(ds::ads.at(n) + field));
  // The field is added before the split into segment and offset: linear 0x12345 becomes 1234:0005.
  const uint32_t lin = ds::ADS_EXTRA_LIN + sizeof(ds::ad_rec) * uint32_t(n - 51) + field;
  return far_make(uint16_t(lin >> 4), uint16_t(lin & 0xF));
}

// A null text gives an empty string, since its first byte is taken as 0. If 150 bytes hold no
// zero, the last one copied is overwritten with the terminator.
void copy_title(uint32_t text, uint16_t to) {
  for (uint16_t i = 0; i < kTitleBytes; ++i) {
    const uint8_t b = text ? host_read8(seg_of(text), uint16_t(off_of(text) + i)) : 0;
    dg_set_byte(uint16_t(to + i), b);
    if (b == 0) return;
  }
  dg_set_byte(uint16_t(to + kTitleBytes - 1), 0);
}

// The "hour n of m" part of a long programme; a blank for one of a single hour.
uint32_t part_text(int8_t blocks, uint16_t blank) {
  // Both branches return a formatted string, so programme_texts can free the result without asking
  // which it was.
  if (blocks <= 1) return format0(dg_text(blank));
  // A start at hour 3 and a clock at 5 give 5 - 3 + 1 = 3, the third hour.
  const uint16_t hour[] = {uint16_t(clock_hour_now() - dg_s16(ds::tooltip_row) + 1)};
  return format(game_text(kHourOf), hour);
}

// Text at (x, top row) of the bitmap: the text natives take the row above the first line.
void text_at(uint32_t bmp, int x, int top, uint32_t text) {
  // text_draw_full steps down before it draws, by 8 in font 0, so top 13 is passed as 5. Top 4
  // becomes -4 as a 16-bit word and comes back to 4 the same way.
  text_draw_to(uint16_t(x), uint16_t(top - 8), off_of(text), seg_of(text), off_of(bmp), seg_of(bmp));
}
void wrapped_free(uint32_t bmp, int x, int top, uint32_t text) {
  // Flag 1 lets lines break at spaces and hyphens. The text is freed once drawn and must not be
  // used afterwards.
  text_draw_ex_free(uint16_t(x), uint16_t(top - 8), off_of(text), seg_of(text), 15, 1, off_of(bmp), seg_of(bmp));
}
void text_at_free(uint32_t bmp, int x, int top, uint32_t text) {
  text_draw_to_free(uint16_t(x), uint16_t(top - 8), off_of(text), seg_of(text), off_of(bmp), seg_of(bmp));
}

// The ad's spots sent by the channel's first contract for it; false when no contract holds it.
bool spots_sent(uint16_t c, uint16_t ad, int* sent) {
  // *sent is written only on a match, so the result has to be tested before it is used.
  for (int i = 0; i < dg_s16(ds::contract_count.at(c)); ++i) {
    loop_charge(26);
    const uint16_t slot = uint16_t(ds::contract_slot.at(c) + sizeof(ds::contract_rec) * i);
    if (dg_word(REC_FIELD(ds::contract_rec, ad).of(slot)) == ad) {
      *sent = dg_s8(REC_FIELD(ds::contract_rec, spots_aired).of(slot));
      return true;
    }
  }
  return false;
}

void ad_texts(uint32_t bmp, uint16_t c, uint16_t word) {
  // The thousands hold a state and the rest the ad number: 2017 is ad 17 in state 2.
  const uint16_t n = uint16_t(word % 1000), k = uint16_t(word / 1000);
  text_at(bmp, 8, 13, far_far(ad_at(n, REC_FIELD(ds::ad_rec, name))));
  const uint16_t spots = uint16_t(far_s8(ad_at(n, REC_FIELD(ds::ad_rec, spots))));
  int sent = 0;
  if (k == 0) {
    text_at(bmp, 8, 29, dg_text(ds::status_unknown_spots));
  } else if (k == 2) {
    text_at(bmp, 8, 29, game_text(kSpotDone));
  } else if ((k == 1 || k == 3) && spots_sent(c, n, &sent)) {
    // State 1 counts one ahead of the contract: with 2 aired of 5 it prints 3 and 5, while state 3
    // prints 2 and 5. Without a contract for the ad the line stays empty.
    const uint16_t words[] = {uint16_t(k == 1 ? sent + 1 : sent), spots};
    text_at_free(bmp, 8, 29, format(game_text(k == 1 ? kSpotNext : kSpotCounted), words));
  }
}

void programme_texts(uint32_t bmp, int16_t id) {
  // channel_status_draw has already ruled out 0 and 1000, so a lower number is a film and a higher
  // one a series number plus 1000.
  if (id < 1000) {
    const uint16_t f = uint16_t(id);
    dg_set_word(ds::tooltip_item, f);
    const uint32_t part = part_text(far_s8(film_at(f, REC_FIELD(ds::film_rec, blocks))), ds::status_part_film);
    const uint16_t genre = uint16_t(kFilmGenreTexts + far_s8(film_at(f, REC_FIELD(ds::film_rec, genre))));
    const uint32_t g = game_text(genre);
    // Strings go in as offset and segment pairs. The title is the copy made by
    // tvinfo_fetch_titles, so it is only as recent as the last fetch.
    const uint16_t words[] = {off_of(g), seg_of(g), ds::programme_title, DGROUP_SEG, off_of(part), seg_of(part)};
    wrapped_free(bmp, 8, 13, format(dg_text(ds::status_film_tpl), words));
    free_far(part);
    const uint32_t flags = film_at(f, REC_FIELD(ds::film_rec, flags2));
    if (host_read16(seg_of(flags), off_of(flags)) & 8) text_at(bmp, 64, 4, game_text(kAgeRated));
    return;
  }
  const uint16_t s = uint16_t(id - 1000);
  dg_set_word(ds::tooltip_item, s);
  const uint32_t part = part_text(far_s8(series_at(s, REC_FIELD(ds::series_rec, blocks))), ds::status_part_series);
  const uint32_t g = game_text(uint16_t(kSeriesGenreTexts + far_s8(series_at(s, REC_FIELD(ds::series_rec, genre)))));
  // Read at the start hour in tooltip_row, not at the current hour.
  const uint16_t episode = uint16_t(schedule(channel(), 1, dg_s16(ds::tooltip_row)));
  const uint16_t words[] = {off_of(g),    seg_of(g),   ds::programme_title, DGROUP_SEG, episode, ds::episode_title,
                            DGROUP_SEG, off_of(part), seg_of(part)};
  wrapped_free(bmp, 8, 13, format(dg_text(ds::status_series_tpl), words));
  free_far(part);
}

}  // namespace

void tvinfo_fetch_titles() {
  native_prologue_a("tvinfo_fetch_titles", 182);
  const int16_t minute = dg_s16(ds::game_minute);
  // Texts not in the cache are loaded under the busy cursor for the copy, then freed again.
  auto busy_load = [](bool cached, auto load) {
    if (cached) return;
    game_call(rt::cursor_shape_push, 3);
    load();
    game_call(rt::cursor_shape_push, 0);
  };
  // These bounds must agree with on_air in channel_status_draw, or a programme would be drawn with
  // old titles.
  if (minute >= 5 && minute <= 54) {
    const int16_t p = programme_on_air(channel());
    if (p >= 1 && p <= 999) {
      const uint16_t f = uint16_t(p);
      dg_set_word(ds::tooltip_item, f);
      // Noted before loading, so that only texts loaded here are freed after the copy and those
      // already cached stay.
      const bool cached = txt_film_cache_find(f) != 0;
      busy_load(cached, [f] { txt_film_cache_load(0, f, 0); });
      copy_title(movie_title(f), ds::programme_title);
      if (!cached) txt_film_cache_free(0xFFFF);
    } else if (p > 1000) {
      const uint16_t s = uint16_t(p - 1000);
      dg_set_word(ds::tooltip_item, s);
      const bool cached = txt_series_cache_find(s) != 0;
      busy_load(cached, [s] { txt_series_cache_load(0, s, 0); });
      copy_title(series_title(s), ds::programme_title);
      const uint16_t episode = uint16_t(schedule(channel(), 1, dg_s16(ds::tooltip_row)));
      copy_title(series_episode_title(s, episode), ds::episode_title);
      if (!cached) txt_series_cache_free(0xFFFF);
    }
  }
  // Cleared even when nothing was copied, so the flag must be set again before status_window_draw
  // fetches once more.
  dg_set_word(ds::tv_titles_stale, 0);
}

void channel_status_draw(uint32_t bmp) {
  native_prologue_a("channel_status_draw", 535);
  const uint16_t c = channel();
  // tooltip_band takes its target from popup slot 0 and its width from tooltip_width, so both are
  // set before the bands. The bands join without gaps: rows 3 to 11, 12 to 43 and 44 to 52.
  dg_set_far(ds::popup_slots.at(0), bmp);
  dg_set_word(ds::tooltip_width, 16);
  tooltip_band(3, 9, 3);
  tooltip_band(12, 32, 2);
  tooltip_band(44, 9, 1);
  text_at(bmp, 8, 4, dg_far(REC_FIELD(ds::player_rec, second_name).of(ds::player_record.at(c))));
  const uint32_t viewers = dg_far(uint16_t(ds::hour_audience.at(c) + 2));
  const uint16_t pct = uint16_t(game_call(rt::viewers_to_pct, c, uint16_t(viewers), uint16_t(viewers >> 16)));
  const int16_t id = programme_on_air(c);
  const int16_t minute = dg_s16(ds::game_minute);
  const bool on_air = minute >= 5 && minute <= 54;
  const uint16_t ad_word = uint16_t(schedule(c, 2, clock_hour_now()));
  // Tested first, so an empty hour is not reported before minute 5.
  if (minute < 5) {
    text_at(bmp, 8, 13, game_text(kTooEarly));
  } else if ((on_air && id == 0) || (!on_air && ad_word == 0)) {
    text_at(bmp, 8, 13, game_text(kNothingOn));
  } else if (on_air) {
    // 1000 stands for no series here, so the middle band stays empty.
    if (id != 1000) programme_texts(bmp, id);
  } else {
    ad_texts(bmp, c, ad_word);
  }
  if (on_air) {
    const uint8_t rank = dg_byte(uint16_t(ds::hour_rank_table.at(c) + clock_hour_now()));
    if (rank == 0) text_at(bmp, 104, 4, game_text(kLeads));
    if (rank == 2) text_at(bmp, 104, 4, game_text(kTrails));
  }
  // One test picks both the argument of format_millions and the template, so the number and the
  // words around it agree.
  const bool millions = int32_t(viewers) >= 1000000;
  const uint32_t m = scr::call(rt::format_millions, uint16_t(viewers), uint16_t(viewers >> 16), millions ? 1 : 2);
  const uint16_t words[] = {off_of(m), seg_of(m), pct};
  text_at_free(bmp, 8, 45,
               format(dg_text(millions ? ds::status_viewers_tpl : ds::status_viewers_tpl_small), words));
  // text_at_free releases only the finished line, not the number string that went into it.
  free_far(m);
}

void status_window_draw() {
  native_prologue_a("status_window_draw", 47);
  const uint32_t bmp = dg_far(ds::status_window_bitmap);
  if (dg_word(ds::status_window_dirty) != 0) {
    if (dg_word(ds::tv_titles_stale) != 0) tvinfo_fetch_titles();
    dg_set_word(ds::status_window_dirty, 0);
    // Glyphs are put transparently, so the old text has to be cleared before new text is drawn.
    rtl_bitmap_fill_w(off_of(bmp), seg_of(bmp), 0, 0, 17, 56, 0);
    ui_frame(0, 0, 16, 6, off_of(bmp), seg_of(bmp), 1);
    channel_status_draw(bmp);
  }
  draw_sprite(bmp, 64, 48);
}

void money_box_show() {
  native_prologue_a("money_box_show", 27);
  const uint32_t money = scr::call(rt::money_available, dg_word(ds::current_player));
  const uint32_t credit = dg_far(ds::credit);
  const uint16_t words[] = {uint16_t(money), uint16_t(money >> 16), uint16_t(credit), uint16_t(credit >> 16)};
  const uint32_t text = format(game_text(kMoneyText), words);
  ui_text_box(17, 9, 25, 13, off_of(text), seg_of(text), 1);
}

void day_box_show() {
  native_prologue_a("day_box_show", 20);
  const uint16_t words[] = {dg_word(ds::game_day)};
  const uint32_t text = format(game_text(kDayText), words);
  ui_text_box(16, 12, 22, 13, off_of(text), seg_of(text), 1);
}

void tooltip_text_window(uint16_t t_off, uint16_t t_seg) {
  native_prologue_a("tooltip_text_window", 16);
  const uint16_t x = dg_word(ds::tooltip_x), y = dg_word(ds::tooltip_y);
  // The far corner is position plus size: x 12 with width 14 ends at 26. All four globals must be
  // set before the call.
  ui_message_window(x, y, uint16_t(x + dg_word(ds::tooltip_width)), uint16_t(y + dg_word(ds::tooltip_lines)), t_off,
                    t_seg);
}

void tooltip_band(uint16_t y, uint16_t height, uint16_t colour) {
  native_prologue_a("tooltip_band", 14);
  // Slot 0 must hold a bitmap by now: tooltip_render calls window_create first, and
  // channel_status_draw stores its own.
  const uint32_t target = dg_far(ds::popup_slots.at(0));
  game_call(rt::ui_band_to, 0, y, dg_word(ds::tooltip_width), height, colour, off_of(target), seg_of(target));
}
