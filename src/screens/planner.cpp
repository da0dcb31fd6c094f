// The programme planner (one station's schedule for today or tomorrow: hour labels, programme boxes
// over as many rows as the programme lasts, the ad of each hour with its spot count), the titles of
// programmes and archive entries, and the planner's archive and contract popups.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "game/records.h"
#include "game/strings.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

// Draws one day's schedule into the screen bitmap: ui_draw_planner lays the background, then
// ui_draw_planner_rows has ui_draw_planner_grid draw the boxes and writes the texts over them.
// planner_day_offset picks the day and is added to a row from 1 to 7 to get the schedule slot.
// Programme ids share one range, films below 1000 and series from 1000 up, and both box heights
// and titles split on it. The title functions return heap texts the caller must free, usually
// through draw_free. The popups keep their slot in the data segment between opening and closing.
constexpr int kSlotsPerDay = 7;
// Marks a slot that an earlier programme still fills; the grid draws no box for it and its title
// is empty.
constexpr int16_t kContinues = 9999;
constexpr uint16_t kSeriesRow = 11, kGenreNames = 26, kNoTitle = 92, kSeriesTitle = 93, kContractsHeading = 95,
                   kCompletedSpot = 284;
constexpr int kContractSlots = 10;

uint32_t screen() { return dg_far(ds::screen_bitmap); }
// Entries take 8 bytes each and count from 1, the first at offset 2, so entry 7 is at 50.
uint16_t entry_ofs(int k) { return uint16_t(8 * k - 6); }

// The schedule is stored by columns: row is the byte offset of a column, and each slot takes one
// word in it.
int16_t schedule(uint16_t p, size_t row, int s) {
  return dg_s16(uint16_t(ds::day_schedule.at(p) + row + 2 * s));
}
int16_t programme_at(uint16_t p, int s) { return schedule(p, REC_FIELD(ds::day_schedule_rec, programme), s); }
int16_t episode_at(uint16_t p, int s) { return schedule(p, REC_FIELD(ds::day_schedule_rec, episode), s); }
int16_t ad_at(uint16_t p, int s) { return schedule(p, REC_FIELD(ds::day_schedule_rec, ad), s); }

// The length in rows. Ids from 1000 up read the series record at id - 1000, so 1005 reads series
// 5; the caller must sort out 0 and kContinues first.
int blocks_of(int16_t programme) {
  if (programme < 1000) return int8_t(far_byte(rec_film(uint16_t(programme)), REC_FIELD(ds::film_rec, blocks)));
  return int8_t(far_byte(rec_series(uint16_t(programme - 1000)), REC_FIELD(ds::series_rec, blocks)));
}
uint32_t advertiser(uint16_t ad) { return far_far(rec_ad(ad), REC_FIELD(ds::ad_rec, name)); }
int ad_spots(uint16_t ad) { return int8_t(far_byte(rec_ad(ad), REC_FIELD(ds::ad_rec, spots))); }
// Contract records are 7 bytes long and i counts from 0; the first word is the ad's number, 0 in a
// free slot.
uint16_t contract_at(uint16_t p, int i) { return uint16_t(ds::contract_slot.at(p) + 7 * i); }

void box(int x0, int y0, int x1, int y1, int style) {
  ui_tile_box(uint16_t(x0), uint16_t(y0), uint16_t(x1), uint16_t(y1), uint16_t(style));
}
// Tile drawing takes its source and target from these two globals, not from parameters, so this
// must run before a group of tile calls.
void atlas_from_room_bank() {
  dg_set_far(ds::atlas_ptr, dg_far(ds::room_slots.at(0)));
  dg_set_far(ds::atlas_target, screen());
}
// A heap text drawn into the screen bitmap and freed.
void draw_free(int x, int y, uint32_t text, int width, int flags, int limit) {
  const uint32_t s = screen();
  text_draw_full_free(uint16_t(x), uint16_t(y), off_of(text), seg_of(text), uint16_t(width), uint16_t(flags), off_of(s),
                      seg_of(s), uint16_t(limit));
}
void free_text(uint32_t text) { mem_free(off_of(text), seg_of(text)); }
// A far pointer goes to the formatter as two words, offset before segment.
uint32_t format_text(uint32_t tpl, uint32_t arg) {
  const uint16_t words[] = {off_of(arg), seg_of(arg)};
  return str_format_words(tpl, words, 2);
}
uint32_t format_literal_text(const char* tpl, uint32_t arg) {
  const uint16_t words[] = {off_of(arg), seg_of(arg)};
  return scr::format_literal(tpl, words, 2);
}

// The ad cell of slot s: the advertiser and which spot of the contract this hour's is.
uint32_t ad_cell_text(uint16_t o, int s, int16_t a) {
  // Below 1000 the spot's number is a forecast: spots aired, plus this one, plus the same ad's
  // bookings in the slots before it. With 2 aired, 5 ordered and one earlier booking still ahead,
  // the cell shows 4/5.
  if (a >= 1 && a <= 999) {
    const uint16_t ad = uint16_t(a);
    int sent = ad_spots(ad);
    const int count = dg_s16(ds::contract_count.at(o));
    for (int i = 0; i < count; ++i) {
      loop_charge(20);
      if (dg_word(contract_at(o, i)) == ad) {
        sent = dg_s8(REC_FIELD(ds::contract_rec, spots_aired).of(contract_at(o, i)));
        break;
      }
    }
    int m = 1;
    // Slots before the one the clock routine gives are left out of the forecast; if s is not after
    // that slot, m stays 1.
    for (int j = int16_t(scr::call(rt::clock_hour_round55)); j < s; ++j) {
      loop_charge(18);
      if (ad_at(o, j) == a) ++m;
    }
    const uint32_t name = advertiser(ad);
    const uint16_t words[] = {off_of(name), seg_of(name), uint16_t(sent + m), uint16_t(ad_spots(ad))};
    return scr::format_literal("#*7s~#d/#d", words, 4);
  }
  // From here the thousands carry the state and the rest is the ad: 1007 is ad 7 with dashes, 2007
  // is ad 7 in the completed-spot text.
  if (a >= 1000 && a <= 1999) return format_literal_text("#*7s~---", advertiser(uint16_t(a - 1000)));
  if (a >= 2000 && a <= 2999) return format_text(scr::game_text(kCompletedSpot), advertiser(uint16_t(a - 2000)));
  // This leaves 3000 and up, since the caller passes positive values; the spot number is looked up
  // by slot instead of forecast.
  const uint16_t ad = uint16_t(a - 3000);
  const uint32_t name = advertiser(ad);
  const uint16_t words[] = {off_of(name), seg_of(name), uint16_t(scr::call(rt::ad_spot_number, o, uint16_t(s))),
                            uint16_t(ad_spots(ad))};
  return scr::format_literal("#*7s~#d/#d", words, 4);
}

}  // namespace

uint16_t ui_draw_planner(uint16_t p) {
  native_prologue_a("ui_draw_planner", 64);
  room_draw_border_alt();
  // The grid of 8 pixel steps starts at y 0 and reaches x 312, past the bounds, so the clip trims
  // its edges. ui_draw_planner_rows lifts it with clip_reset.
  const uint16_t clip[] = {1, 4, 4, 315, 116};
  for (int i = 0; i < 5; ++i) dg_set_word(ds::clip_rect.at(i), clip[i]);
  atlas_from_room_bank();
  for (int y = 0; y <= 112; y += 8) {
    loop_charge(26);
    // tile_draw_at_x gets no y, so this preset must be set before the row's tiles.
    dg_set_word(ds::atlas_preset_y, uint16_t(y));
    for (int x = 8; x <= 304; x += 8) {
      loop_charge(8);
      tile_draw_at_x(entry_ofs(8), uint16_t(x));
    }
    tile_draw_at_x(entry_ofs(7), 4);
    tile_draw_at_x(entry_ofs(7), 312);
  }
  for (int i = 1; i <= 6; ++i) {
    loop_charge(17);
    draw_atlas_tile(entry_ofs(i), 296, uint16_t(17 * i - 9));
  }
  // Covers the sixth side tile, which was drawn at the same 296, 93.
  if (dg_s8(ds::msg_count) >= 1 && dg_word(ds::room_owner) == dg_word(ds::current_player))
    draw_atlas_tile(entry_ofs(88), 296, 93);
  box(8, 8, 32, 114, 1);
  dg_set_far(ds::atlas_target, screen());
  draw_atlas_tile(entry_ofs(33), 12, 93);
  ui_draw_planner_rows(p);
  return R.AX;
}

// Box styles are sums: 2 for a slot whose time has come, 1 for an empty one, so an empty past slot
// is 3. The 2 applies to today alone, as the clock says nothing about another day's rows.
void ui_draw_planner_grid(uint16_t p) {
  native_prologue_a("ui_draw_planner_grid", 14);
  const int off = dg_s16(ds::planner_day_offset);
  const bool today = off == 0;
  const int h = int16_t(scr::call(rt::clock_hour));
  const int minute = dg_s16(ds::game_minute);
  const bool night = dg_word(ds::day_end_active) != 0;
  for (int r = 1; r <= kSlotsPerDay; ++r) {
    loop_charge(139);
    const int s = r + off, y0 = 16 * r - 12, y1 = 16 * r + 4;
    box(40, y0, 72, y1, today && r <= h ? 2 : 0);
    const int16_t prog = programme_at(p, s);
    // A programme counts as started from minute 5 of its hour, its ad from minute 55.
    // day_end_active marks all of today's programmes as started, whatever the hour.
    int style = today && (r < h || (r == h && minute > 4) || night) ? 2 : 0;
    // One box covers all rows of a long programme: two blocks in row 3 run from y 36 to 68, and
    // row 4 holds kContinues and leaves that area alone.
    if (prog != kContinues) {
      int height = 16;  // one hour also for a value that is no programme
      if (prog == 0)
        ++style;
      else if (prog >= 1 && prog <= 2000)
        height = 16 * blocks_of(prog);
      box(72, y0, 216, y0 + height, style);
    }
    const int ad_style = (today && (r < h || (r == h && minute >= 55)) ? 2 : 0) + (ad_at(p, s) == 0 ? 1 : 0);
    box(216, y0, 280, y1, ad_style);
  }
}

// The grid comes first because the texts land on its boxes. Text starts 6 pixels above its box (16
// * r - 18 against 16 * r - 12), so both formulas must change together.
uint16_t ui_draw_planner_rows(uint16_t p) {
  native_prologue_a("ui_draw_planner_rows", 58);
  clip_reset();
  ui_draw_planner_grid(p);
  atlas_from_room_bank();
  const int off = dg_s16(ds::planner_day_offset);
  draw_atlas_tile(entry_ofs(9), 12, 12);
  draw_atlas_tile(entry_ofs(10), 12, 30);
  // Goes over one of the two day tiles to mark the day being shown.
  draw_atlas_tile(entry_ofs(11), 12, off == 0 ? 12 : 30);
  dg_set_word(ds::font_selector, 1);
  const uint16_t o = dg_word(ds::room_owner);
  for (int r = 1; r <= kSlotsPerDay; ++r) {
    loop_charge(264);
    const int s = r + off, y = 16 * r - 18;
    // Slots past 7 fold back to 1 to 7, which stand for 18:00 to 00:00: k 6 gives 23 and k 7 gives
    // 0.
    const int k = s > kSlotsPerDay ? s - kSlotsPerDay : s;
    const uint16_t hour[] = {uint16_t(k + 17 > 23 ? k - 7 : k + 17)};
    draw_free(42, y, scr::format_literal("#02d:00", hour, 1), 0, 2, 0xFFFF);
    draw_free(74, y, sched_slot_title(uint16_t(s), p), 17, 1, 2);
    const int16_t a = ad_at(o, s);
    if (a > 0) draw_free(218, y, ad_cell_text(o, s, a), 8, 0, 2);  // 0: no ad booked
  }
  dg_set_word(ds::font_selector, 0);
  return R.AX;
}

// Each path returns a formatted heap text, even for an empty slot, because the caller hands the
// result to draw_free.
uint32_t sched_slot_title(uint16_t s, uint16_t p) {
  native_prologue_a("sched_slot_title", 141);
  const int16_t prog = programme_at(p, s);
  if (prog == 0 || prog == kContinues) return scr::format_literal("", nullptr, 0);
  if (prog >= 1 && prog <= 999) return format_literal_text("#*34s", movie_title(uint16_t(prog)));
  if (prog >= 1000 && prog <= 1999) {
    const uint16_t q = uint16_t(prog - 1000);
    int16_t e = episode_at(p, s);
    // Episode 0 means the slot stores no number, so the routine works it out from station, series
    // and slot.
    if (e == 0) e = int16_t(scr::call(rt::series_episode_at, p, q, s));
    const uint32_t title = series_title(q), episode = series_episode_title(q, uint16_t(e));
    const uint16_t words[] = {off_of(title), seg_of(title), uint16_t(e), off_of(episode), seg_of(episode)};
    return scr::format_literal("#*17s:~#d:#*15s", words, 5);
  }
  return scr::format_literal("Fehler aufgetreten!", nullptr, 0);
}

uint32_t program_title(uint16_t n) {
  native_prologue_a("program_title", 51);
  if (n == 0) return text_dup(kNoTitle);
  if (n < 1000) return format_literal_text("#s", movie_title(n));
  return format_text(scr::game_text(kSeriesTitle), series_title(uint16_t(n - 1000)));
}

// A genre row is 8 bytes, four words. Row 11 holds bare series numbers, so 5 becomes 1005 for
// program_title; an empty word there would become 1000, so callers test for 0 first.
uint32_t library_item_title(uint16_t g, uint16_t i, uint16_t p) {
  native_prologue_a("library_item_title", 32);
  uint16_t id = dg_word(uint16_t(ds::library_lists.at(p) + 8 * g + 2 * i));
  if (g == kSeriesRow) id = uint16_t(id + 1000);
  return program_title(id);
}

// Mode 0 opens and draws, mode 1 closes through the slot stored at opening. cx and cy are in cells
// of 8 pixels, while the drawing below uses pixels.
uint16_t ui_library_genre_popup(uint16_t cx, uint16_t cy, uint16_t mode, uint16_t p) {
  native_prologue_a("ui_library_genre_popup", 94);
  clip_reset();
  if (mode == 1) return popup_close(dg_word(ds::archive_popup_slot), R.AX);
  if (mode != 0) return R.AX;
  const int x = 8 * int16_t(cx), y = 8 * int16_t(cy);
  dg_set_word(ds::archive_popup_slot, popup_open(cx, cy, uint16_t(cx + 20), uint16_t(cy + 6), 0, 0, 3));
  box(x, y, x + 160, y + 50, 0);
  dg_set_word(ds::font_selector, 1);
  const uint16_t g = dg_word(ds::archive_genre_shown);
  draw_free(x + 4, y - 6, format_literal_text("#s:", scr::game_text(uint16_t(kGenreNames + g))), 0, 0, 0xFFFF);
  const uint16_t list = ds::library_lists.at(p);
  const int count = dg_s8(uint16_t(list + REC_FIELD(ds::library_rec, count) + g));
  for (int i = 0; i < count && dg_word(uint16_t(list + 8 * g + 2 * i)) != 0; ++i) {
    loop_charge(87);
    box(x + 4, y + 10 * i + 8, x + 156, y + 10 * i + 18, 0);
    const uint32_t title = library_item_title(g, uint16_t(i), p);
    draw_free(x + 5, y + 10 * i + 3, format_literal_text("#*18s", title), 0, 0, 0xFFFF);
    // draw_free has freed the formatted line; the title it was made from is a second heap text and
    // goes here.
    free_text(title);
  }
  dg_set_word(ds::font_selector, 0);
  return R.AX;
}

void ui_contract_popup(uint16_t cx, uint16_t cy, uint16_t mode, uint16_t p) {
  native_prologue_a("ui_contract_popup", 79);
  clip_reset();
  if (mode == 1) {
    popup_close(dg_word(ds::contract_popup_slot), R.AX);
    return;
  }
  if (mode != 0) return;
  const int x = 8 * int16_t(cx), y = 8 * int16_t(cy);
  dg_set_word(ds::contract_popup_slot, popup_open(cx, cy, uint16_t(cx + 17), uint16_t(cy + 13), 0, 0, 3));
  box(x, y, x + 136, y + 112, 0);
  const uint32_t heading = scr::game_text(kContractsHeading);
  text_draw(uint16_t(x + 4), uint16_t(y - 7), off_of(heading), seg_of(heading));
  // All ten places get a box, free ones in style 1; the last ends at y + 110, inside the 112 pixel
  // frame.
  for (int i = 0; i < kContractSlots; ++i) {
    loop_charge(103);
    const uint16_t ad = dg_word(contract_at(p, i));
    box(x + 4, y + 10 * i + 10, x + 132, y + 10 * i + 20, ad == 0 ? 1 : 0);
    if (ad != 0) draw_free(x + 5, y + 10 * i + 3, format_literal_text("#*15s", advertiser(ad)), 0, 0, 0xFFFF);
  }
}
