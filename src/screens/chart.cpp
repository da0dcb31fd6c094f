// The planner's statistics page: the audience chart (a station's viewers per broadcast hour today,
// yesterday or as seven-day averages) or the image chart (the stations' image in per cent), drawn
// from the room's tile bank into the screen bitmap. Bar tops carry their quarter pixels for the 4x
// renderer.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "host/hr/hr.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

// Entries count from 1 and take eight bytes each after a two-byte head, so entry 1 sits at byte 2
// and entry 10 at byte 74.
uint16_t ofs(int k) { return uint16_t(8 * k - 6); }
void tile(int k, int x, int y) { draw_atlas_tile(ofs(k), uint16_t(x), uint16_t(y)); }
uint32_t entry(int k) { return scr::bank_entry(dg_far(ds::atlas_ptr), k); }
void text_at(uint32_t t, int x, int y) { text_draw(uint16_t(x), uint16_t(y), off_of(t), seg_of(t)); }
// The formatted string is a fresh allocation owned here, so it must be freed after drawing, on the
// centred and the plain path alike.
void number(uint16_t tpl, int v, int x, int y, bool centred) {
  const uint16_t w[] = {uint16_t(v)};
  const uint32_t t = str_format_words(far_make(DGROUP_SEG, tpl), w, 1);
  if (centred) text_draw_center(uint16_t(x), uint16_t(y), off_of(t), seg_of(t));
  else text_draw(uint16_t(x), uint16_t(y), off_of(t), seg_of(t));
  mem_free(off_of(t), seg_of(t));
}
bool in_play(int i) {
  return dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(i))) == 0;
}

// One audience bar: its top piece, the fill rows below it down to row 90, the quarter pixels.
void bar(int32_t viewers, int x, int top_entry, int fill_entry) {
  // The scale is the number of million viewers per 15 rows and must not be zero, as it divides
  // below. With scale 1, 2,500,000 viewers give 15 * 2500 / 1000 = 37 rows: the top piece lands on
  // row 54 and the fill covers rows 55 to 90.
  const int16_t scale = dg_s16(ds::chart_scale);
  const int32_t thousands = viewers / 1000;
  const int k = int(15 * thousands / (int32_t(scale) * 1000));
  tile(top_entry, x, 91 - k);
  // For heights 0 and 1 the loop runs no pass and the bar is its top piece alone.
  for (int y = 92 - k; y <= 90; ++y) {
    loop_charge(19);
    tile(fill_entry, x, y);
  }
  hr_chart_bar(x, 91 - k, hr_chart_frac(thousands, scale, int16_t(k)), entry(top_entry));
}

}  // namespace

void ui_draw_stats_chart() {
  native_prologue_a("ui_draw_stats_chart", 213);
  const uint32_t screen = dg_far(ds::screen_bitmap), bank = dg_far(ds::room_slots.at(3));
  // Target and bank must be set before the first tile, because entry() also reads the bank back
  // from this global.
  dg_set_far(ds::atlas_target, screen);
  dg_set_far(ds::atlas_ptr, bank);
  // The first word switches clipping on; the other four are the left, top, right and bottom edges.
  const uint16_t clip[5] = {1, 4, 4, 315, 116};
  for (int i = 0; i < 5; ++i) dg_set_word(ds::clip_rect.at(i), clip[i]);

  for (int y = 0; y <= 112; y += 8) {
    loop_charge(32);
    for (int i = 1; i <= 38; ++i) {
      loop_charge(13);
      tile(2, 8 * i, y);
    }
    tile(1, 4, y);
    tile(1, 312, y);
  }
  const bool audience = dg_s16(ds::planner_chart_kind) == 0;
  tile(6, 12, 70);
  text_at(scr::game_text(audience ? 336 : 337), 15, 64);
  const int station = dg_s16(ds::chart_station), mode = dg_s16(ds::chart_mode);
  if (audience) {
    for (int i = 1; i <= 3; ++i) {
      loop_charge(47);
      if (!in_play(i)) continue;
      tile(i + 2, 12, 14 * i - 6);
      text_at(dg_far(REC_FIELD(ds::player_rec, second_name).of(ds::player_record.at(i))), 15, 14 * i - 12);
    }
    // Station 0 gets no highlight, since the rows start at 1.
    if (station != 0) tile(7, 12, 14 * station - 6);
  } else {
    for (int i = 1; i <= 3; ++i) {
      loop_charge(102);
      if (!in_play(i)) continue;
      const int v = dg_word(REC_FIELD(ds::player_rec, image).of(ds::player_record.at(i)));
      // Three quarters of a row per per cent, rounded down: 50 gives 3750 >> 2 = 937, then 937 /
      // 25 = 37 rows. The lost half row returns below as 3 * 50 - 4 * 37 = 2 quarter pixels.
      const int h = ((75 * v >> 2) & 0x3FFF) / 25, x = 60 * i + 64;
      tile(32, x, 89 - h);
      for (int y = 90 - h; y <= 90; ++y) {
        loop_charge(19);
        tile(i + 28, x, y);
      }
      hr_chart_bar(x, 89 - h, 3 * v - 4 * h, entry(32));
      tile(i + 2, 60 * i + 54, 99);
      number(ds::chart_pct_tpl, v, 60 * i + 78, 93, true);
    }
  }

  // The audience bars: up to the hour under way today; its second bar only from minute 5.
  const int count = audience && mode == 1 ? int16_t(scr::call(rt::clock_hour)) : 7;
  // Hides the second bar, and later its marker, for the current hour of today's chart. With count
  // 3 at minute 4, hour 3 shows its first bar only; from minute 5 it shows both.
  auto second_shown = [&](int g) { return !(mode == 1 && g == count && dg_s16(ds::game_minute) < 5); };
  if (audience) {
    tile(6, 12, 56);
    text_at(scr::game_text(uint16_t(mode == 0 ? 258 : mode == 1 ? 259 : 288)), 15, 50);
    const uint16_t first = (mode == 0 ? ds::news_viewers_yesterday : ds::news_viewers_day).at(station);
    const uint16_t second =
        (mode == 0 ? ds::programme_viewers_yesterday : mode == 1 ? ds::programme_viewers_day : ds::viewers_week_avg)
            .at(station);
    for (int g = 1; g <= count; ++g) {
      loop_charge(135);
      // The tables hold 32-bit counts indexed from 1, so hour 1 is at byte 4. The averages have no
      // first bar, which is why mode 2 skips it.
      if (mode != 2) bar(dg_s32(uint16_t(first + 4 * g)), 30 * g + 65, 39, station + 35);
      if (second_shown(g)) bar(dg_s32(uint16_t(second + 4 * g)), 30 * g + 71, 43, station + 39);
    }
  }

  tile(10, 76, 91);
  tile(11, 91, 8);
  for (int n = 0; n < 4; ++n) {
    loop_charge(audience ? 27 : 26);
    // Ticks are 15 rows apart to match the bar scale: five units make 75 rows, and 91 - 75 = 16 is
    // the top tick. With scale 2 the labels read 10, 8, 6 and 4.
    const int y0 = 16 + 15 * n;
    tile(8, 88, y0);
    if (audience) number(ds::chart_label_tpl, (5 - n) * dg_s16(ds::chart_scale), 69, y0 - 11, false);
    else number(ds::chart_label_pct_tpl, 100 - 20 * n, 69, y0 - 11, false);
  }
  const bool hours = audience && mode != 2;
  for (int t = 0; t < 7; ++t) {
    loop_charge(48);
    const int x = 93 + 30 * t;
    tile(audience ? 9 : 35, x, 91);
    if (!hours) continue;
    tile(13, x, 94);
    // The modulo turns the seventh label, 18 + 6 = 24, into 0 for midnight.
    number(ds::chart_hour_tpl, (18 + t) % 24, x + 8, 88, false);
  }
  if (hours) {
    const uint16_t markers = (mode == 0 ? ds::hour_rank_yesterday : ds::hour_rank_table).at(station);
    for (int g = 1; g <= count; ++g) {
      loop_charge(32);
      if (!second_shown(g)) continue;
      // One byte per hour, again from index 1. A value of 1 draws nothing, 0 draws tile 33 and the
      // rest draw tile 34.
      const uint8_t m = dg_byte(uint16_t(markers + g));
      if (m != 1) tile(m == 0 ? 33 : 34, (30 * g + 70) & ~1, 102);
    }
  }
  // Clearing only the first word turns clipping off again, so this page's rectangle does not cut
  // later drawing.
  dg_set_word(ds::clip_rect.at(0), 0);
  scr::present();
}
