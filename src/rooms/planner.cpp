// The planner (room 31): the evening schedule of today or tomorrow, programmes taken from the
// archive or picked up from any of their hours and dropped (displacing what is in the way), the
// delete tool, ad contracts dragged into the ad column, the message queue, the finance report, the
// audience chart and the Control-Center.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/events.h"
#include "core/fixes.h"
#include "game/seats.h"
#include "game/records.h"
#include "host/notice.h"
#include "rooms/rooms.h"
#include "rules/speed4.h"
#include "rooms/natives.h"

namespace {

using namespace rooms;


// Handles one mouse click at a time in the planner, with room_mode as the state that decides which
// handler sees it. From the plain schedule a click opens a popup or report, arms the delete tool,
// or lifts a programme or an ad into the hand; a later click drops it. What is held between clicks
// lives in shared words: located_list and located_place for a programme, planner_contract for an
// ad. planner_selection carries the id to archive_locate_selected, so it must be set before that
// call. A drop onto something can leave the displaced item in hand, and the mode then stays as it
// was.
enum : int16_t {
  kTool = 10, kToday = 11, kTomorrow = 12, kContracts = 13, kArchive = 14, kProgramColumn = 15, kAdColumn = 16,
  kGenreCounts = 23, kTitles = 24, kContractRows = 25, kChart = 51, kPeriod = 52, kMessages = 55, kFinance = 56,
  kSlowest = 63, kFourth = 66, kFamily = 70, kTv = 71, kMusic = 72, kChartSwitch = 76, kOptions = 69,
};
enum : int16_t {
  kSchedule = 0, kCounts = 1, kTitleList = 2, kProgramHeld = 3, kDeleteTool = 4, kContractList = 5, kAdHeld = 6,
  kChartShown = 7, kMessageShown = 8, kFinanceShown = 9, kControlCenter = 10,
};
// A schedule word of 9999 marks an hour filled by the programme that starts in an earlier slot.
// Ids from 1000 up are series, so the schedule's 1004 is series record 4.
constexpr uint16_t kFollows = 9999, kSeriesBase = 1000, kChartRoom = 99;

uint16_t owner() { return dg_word(ds::room_owner); }
uint16_t program_at(int s) { return uint16_t(ds::day_schedule.at(owner()) + 2 * s); }
// The ad words start 60 bytes after the programme words in the same owner's schedule: slot 8 has
// its programme at byte 16 and its ad at byte 76.
uint16_t ad_at(int s) { return uint16_t(ds::day_schedule.at(owner()) + 60 + 2 * s); }
// Each list takes 8 bytes and each place 2, so place 2 of list 3 is at byte 28 of the owner's
// lists.
uint16_t library_word(int list, int place) {
  return dg_word(uint16_t(ds::library_lists.at(owner()) + 8 * list + 2 * place));
}
int16_t library_count(int list) {
  return dg_s8(uint16_t(ds::library_lists.at(owner()) + REC_FIELD(ds::library_rec, count) + list));
}
bool in_play(int p) {
  return dg_byte(REC_FIELD(ds::player_rec, out_of_play).of(ds::player_record.at(p))) == 0;
}
void mode(int16_t m) { dg_set_word(ds::room_mode, uint16_t(m)); }
void rows_shown() {
  call(rt::ui_draw_planner_rows, owner());
  call(rt::present_frame);
}
// Asked before either column is changed by picking up, dropping or deleting; only a result of 1
// allows it.
bool editable() { return uint16_t(call(rt::sched_slot_editable)) == 1; }
// The inverse of the slot calculation in room_planner_click. With the day offset at 7, slot 8 is
// the top row at y 4 and slot 10 is at y 36.
int row_top(int slot) { return 16 * (slot - dg_s16(ds::planner_day_offset) - 1) + 4; }

// The hours of a programme: a film's record, or a series' (id + 1000 in the schedule).
int hours_of_program(uint16_t id) {
  if (id >= kSeriesBase) return int8_t(far_byte(rec_series(uint16_t(id - kSeriesBase)), REC_FIELD(ds::series_rec, blocks)));
  return int8_t(far_byte(rec_film(id), REC_FIELD(ds::film_rec, blocks)));
}
// The hours of archive entry `place` of list `list` (list 11 the series).
int hours_of_entry(int list, int place) {
  // Words of list 11 are series record numbers as they stand, without the 1000 that the schedule
  // adds.
  const uint16_t w = library_word(list, place);
  if (list == 11) return int8_t(far_byte(rec_series(w), REC_FIELD(ds::series_rec, blocks)));
  return int8_t(far_byte(rec_film(w), REC_FIELD(ds::film_rec, blocks)));
}

void drag(int w, int h, int x, int y, uint32_t text) {
  call(rt::ui_drag_begin, uint16_t(w), uint16_t(h), uint16_t(x), uint16_t(y), uint16_t(text), uint16_t(text >> 16), 0);
}
// The archive entry found by the last locate taken in hand, grabbed at (x, y).
void take_located(int x, int y) {
  const uint16_t list = dg_word(ds::located_list), place = dg_word(ds::located_place);
  const uint32_t title = call(rt::library_item_title, list, place, owner());
  // The dragged box is 16 pixels high for each hour, the height of a schedule row, so a two-hour
  // programme covers 32 pixels.
  drag(144, 16 * hours_of_entry(int16_t(list), int16_t(place)), x, y, title);
}
// An ad of contract c taken in hand with its advertiser's name in template `tpl`.
void take_ad(uint16_t tpl, uint16_t ad, int x, int y) {
  const uint32_t name = far_far(rec_ad(ad), REC_FIELD(ds::ad_rec, name));
  const uint16_t words[] = {uint16_t(name), uint16_t(name >> 16)};
  const uint32_t text = str_format_words(far_make(DGROUP_SEG, tpl), words, 2);
  drag(64, 16, x, y, text);
}
// The first contract of the owner that holds the ad, 15 a contract compared.
int16_t contract_of(uint16_t ad) {
  // Contract records are 7 bytes apart and begin with the ad's number. The index also goes to
  // planner_contract, which drop_ad passes on when the ad is placed. Without a match it is 10, one
  // past the last contract.
  int16_t c = 0;
  for (; c < 10; ++c) {
    loop_charge(15);
    if (dg_word(uint16_t(ds::contract_slot.at(owner()) + 7 * c)) == ad) break;
  }
  dg_set_word(ds::planner_contract, uint16_t(c));
  return c;
}
// Back from slot s over the hours a programme runs on (9999) to its first slot.
int first_hour(int s, uint32_t charge) {
  // With an id in slot 3 and 9999 in slots 4 and 5, a start at slot 5 ends at 3. The walk has no
  // lower bound, so every run of 9999 needs a programme start before it.
  while (dg_word(program_at(s)) == kFollows) {
    loop_charge(charge);
    --s;
  }
  return s;
}

// Millions of viewers per 15 pixels: from the largest hour value of any table of a station in play.
void chart_scale() {
  uint32_t top = 0;
  for (int p = 1; p <= 3; ++p) {
    loop_charge(101);
    if (!in_play(p)) continue;
    for (int h = 1; h <= 7; ++h) {
      loop_charge(87);
      for (uint16_t table : {ds::viewers_week_avg.off, ds::programme_viewers_day.off, ds::programme_viewers_yesterday.off}) {
        // Each table holds 32 bytes for a station and 4 for an hour, with both indexes counted
        // from 1.
        const uint32_t v = dg_far(uint16_t(table + 32 * p + 4 * h));
        if (v > top) top = v;
      }
    }
  }
  // Divides by four million and rounds up: 9,500,000 viewers give 3, and 17,000,000 give 5, which
  // the next step widens to 10.
  const uint32_t v = (top + 3999999u) / 4000000u;
  // Values up to 4 stay as they are and larger ones move up to the next step. The limits are
  // exclusive, so exactly 10 becomes 20; from 50 on the scale stays at 60.
  uint16_t scale = v <= 4 ? uint16_t(v) : v < 10 ? 10 : v < 20 ? 20 : v < 25 ? 25 : v < 30 ? 30 : v < 40 ? 40 : v < 50 ? 50 : 60;
  // With no viewers in any table the scale would be 0, so 1 is the smallest value stored.
  if (scale == 0) scale = 1;
  dg_set_word(ds::chart_scale, scale);
}

// Each branch that runs to its end sets a new mode, so the next click goes to another handler; an
// early return leaves the schedule mode in force. Slot m matters only to the two column branches.
void schedule_click(int16_t hot, int m) {
  if (hot == kMessages) {
    if (dg_byte(ds::msg_count) < 1) return;
    call(rt::msg_show_next, owner());
    mode(kMessageShown);
  } else if (hot == kFinance) {
    // The finance report and the chart share chart_mode, and both open with it at 1.
    dg_set_word(ds::chart_mode, 1);
    call(rt::finance_report_draw);
    mode(kFinanceShown);
  } else if (hot == kContracts) {
    mode(kContractList);
    call(rt::ui_contract_popup, 22, 1, 0, owner());
    call(rt::present_frame);
  } else if (hot == kArchive) {
    mode(kCounts);
    R.AX = 0;
    call(rt::ui_genre_count_popup, 25, 1, 0);
  } else if (hot == kOptions) {
    mode(kControlCenter);
    call(rt::options_draw);
  } else if (hot == kChart) {
    mode(kChartShown);
    dg_set_word(ds::chart_mode, 1);
    // The scale is set once, when the chart opens. It covers all stations in play and all three
    // tables, so chart_click can switch station or period without working it out again.
    chart_scale();
    call(rt::cursor_shape_push, 3);
    call(rt::txt_film_cache_free, 0);
    call(rt::txt_series_cache_free, 0);
    const uint16_t station = dg_word(ds::chart_station);
    R.AX = kChartRoom;
    call(rt::txt_film_cache_load, kChartRoom, station);
    R.AX = kChartRoom;
    call(rt::txt_series_cache_load, kChartRoom, station);
    call(rt::ui_draw_stats_chart);
    call(rt::cursor_shape_push, 0);
  } else if (hot == kTool) {
    call(rt::clip_reset);
    const uint32_t pressed = room_sprite(1, 11);
    call(rt::draw_sprite, uint16_t(pressed), uint16_t(pressed >> 16), 12, 93);
    call(rt::present_frame);
    // The cursor is hidden while its mode changes and shown again afterwards.
    call(rt::cursor_hide);
    dg_set_word(ds::cursor_mode, 2);
    mode(kDeleteTool);
    R.AX = 0;
    call(rt::cursor_show);
  } else if (hot == kProgramColumn) {
    if (!editable()) return;
    // A click on any hour of a programme takes the whole programme, so everything below works from
    // its first slot.
    const int f = first_hour(m, 16);
    const uint16_t id = dg_word(program_at(f));
    dg_set_word(ds::planner_selection, id);
    call(rt::archive_locate_selected);
    // A located_list of 0 means the id was not found in the archive, and then nothing is lifted.
    // Otherwise located_list and located_place stay set for the drop.
    if (dg_word(ds::located_list) == 0) return;
    dg_set_word(ds::tooltip_refresh, 1);
    // The title must be fetched before the slot is cleared, because a film's title is looked up
    // through its slot. A series goes by its id.
    const uint32_t title = id < kSeriesBase ? call(rt::sched_slot_title, uint16_t(f), owner()) : call(rt::program_title, id);
    drag(144, 16 * hours_of_program(id), 72, row_top(f), title);
    call(rt::sched_clear_slot_redraw, uint16_t(f));
    mode(kProgramHeld);
  } else if (hot == kAdColumn) {
    if (!editable()) return;
    const uint16_t ad = dg_word(ad_at(m));
    dg_set_word(ds::planner_selection, ad);
    if (ad == 0) return;
    // Stores the contract index now, since the slot that names the ad is emptied below and drop_ad
    // needs the contract to place it again.
    contract_of(ad);
    take_ad(ds::planner_ad_tpl, ad, 216, row_top(m));
    dg_set_word(ad_at(m), 0);
    rows_shown();
    mode(kAdHeld);
  }
}

// The figure's office: the owner of the door it went through.
uint16_t office_owner() {
  const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
  const int16_t floor = dg_s16(REC_FIELD(ds::figure_rec, floor).of(fig));
  const int16_t door = dg_s16(REC_FIELD(ds::figure_rec, target_door).of(fig));
  return dg_byte(uint16_t(ds::floors.at(floor) + REC_FIELD(ds::floor_rec, owner) + door));
}

void titles_click(int16_t y) {
  // Title rows are 10 pixels high from y 72, so a click at y 95 is place 2.
  const int16_t t = int16_t((y - 72) / 10);
  const int16_t list = dg_s16(ds::located_list);
  dg_set_word(ds::located_place, uint16_t(t));
  const uint16_t w = library_word(list, t);
  dg_set_word(ds::planner_selection, w);
  // The list's stale words past its count are not entries.
  if (fix_on(FIX_PLANNER_ROW) && t >= library_count(list)) return;
  if (w == 0) return;
  // A film of list 8 with both flag bits 2 and 4 set is refused with a warning. The mode is
  // unchanged, so another title can still be chosen.
  if (list == 8 && (far_word(rec_film(w), ds::film_flags2_word) & 6) == 6) {
    call(rt::ui_warning, 47);
    dg_set_word(ds::tooltip_refresh, 1);
    return;
  }
  call(rt::clip_reset);
  call(rt::ui_library_genre_popup, 0, 0, 1, owner());
  R.AX = 0;
  call(rt::ui_genre_count_popup, 0, 0, 1);
  rows_shown();
  take_located(156, 10 * t + 72);
  mode(kProgramHeld);
  dg_set_word(ds::tooltip_refresh, 1);
}

// A programme dropped on slot m: the programme in the way comes into hand unless enough empty hours
// lie before it.
void drop_program(int m) {
  // Counts the empty slots from m on, up to slot 14, the last one of tomorrow. With 5 and 6 empty
  // and a programme at 7, free is 2: a two-hour programme fits, while a three-hour one displaces
  // the programme at 7.
  int free = 0, s = m;
  for (; s <= 14 && dg_word(program_at(s)) == 0; ++s) {
    loop_charge(16);
    ++free;
  }
  loop_charge(16);
  dg_set_word(ds::planner_selection, s <= 14 ? dg_word(program_at(s)) : 0);
  // Copied to locals for the fit test and the placing, before archive_locate_selected further down
  // replaces them with the displaced programme's place.
  const uint16_t list = dg_word(ds::located_list), place = dg_word(ds::located_place);
  if (free >= hours_of_entry(int16_t(list), int16_t(place))) dg_set_word(ds::planner_selection, 0);
  // On a refusal the drag and the mode are left alone, so the programme stays in hand for another
  // try.
  if (uint16_t(call(rt::sched_place_program, place, list, uint16_t(m), owner())) != 1) return;
  dg_set_word(ds::tooltip_refresh, 1);
  call(rt::ui_drag_end);
  rows_shown();
  // Looks up the displaced programme, if there is one. When it is found it becomes the new drag
  // and the mode stays kProgramHeld; otherwise the hand is empty and the schedule mode returns.
  call(rt::archive_locate_selected);
  if (dg_word(ds::located_list) != 0)
    take_located(72, row_top(m));
  else
    mode(kSchedule);
}

void drop_ad(int m) {
  // Must be read before sched_place_ad, which fills this slot with the new ad.
  const uint16_t in_way = dg_word(ad_at(m));
  dg_set_word(ds::planner_selection, in_way);
  if (uint16_t(call(rt::sched_place_ad, dg_word(ds::planner_contract), uint16_t(m), owner())) != 1) return;
  dg_set_word(ds::tooltip_refresh, 1);
  call(rt::ui_drag_end);
  rows_shown();
  if (in_way == 0) {
    mode(kSchedule);
    return;
  }
  // Points planner_contract at the displaced ad's contract; the mode is still kAdHeld, so the next
  // drop places that ad.
  contract_of(in_way);
  take_ad(ds::planner_ad_swap_tpl, in_way, 216, row_top(m));
}

void chart_click(int16_t hot) {
  if (dg_s16(ds::planner_chart_kind) == 0) {
    if (hot >= 4 && hot <= 6) {
      // Hotspots 4 to 6 stand for stations 1 to 3; the station already shown and those out of play
      // are ignored.
      const int16_t n = int16_t(hot - 3);
      if (n != dg_s16(ds::chart_station) && in_play(n)) {
        dg_set_word(ds::chart_station, uint16_t(n));
        call(rt::ui_draw_stats_chart);
      }
    } else if (hot == kPeriod) {
      int16_t p = dg_s16(ds::chart_mode);
      // Steps 0, 1, 2 and back to 0. On day 1 mode 0 is skipped, so 2 goes straight to 1.
      p = p > 1 ? 0 : int16_t(p + 1);
      if (p == 0 && dg_s16(ds::game_day) == 1) p = 1;
      dg_set_word(ds::chart_mode, uint16_t(p));
      call(rt::ui_draw_stats_chart);
    }
  }
  // Tested outside the block above, because the switch has to work from both chart kinds.
  if (hot == kChartSwitch) {
    dg_set_word(ds::planner_chart_kind, uint16_t(dg_s16(ds::planner_chart_kind) == 0 ? 1 : 0));
    call(rt::ui_draw_stats_chart);
  }
}

void control_click(int16_t hot) {
  // Hotspots 63 to 66 index the four speeds, so 65 gives 60. The fourth counts only while
  // speed4_on() holds.
  if (hot >= kSlowest && (hot < kFourth || (hot == kFourth && speed4_on()))) {
    static constexpr uint16_t kSpeeds[] = {20, 30, 60, 120};
    const uint16_t speed = kSpeeds[hot - kSlowest];
    clock_world([speed] { dg_set_word(ds::game_speed, speed); });
    char name[32];
    mp_notice_speed(speed, seat_name(seat_cur, name, sizeof name));
    call(rt::options_draw);
    call(rt::present_frame);
  } else if (hot == kFamily) {
    call(rt::ui_animate_toggle, uint16_t(ds::tvfam_switch), DGROUP_SEG, 128, 36);
    // Read after the toggle, so the branch follows the new setting. At 0 the update starts only
    // from minute 5 to 54 and from hour 1 on; otherwise a busy value of 1 or more is set to 1.
    if (dg_word(ds::tvfam_switch) == 0) {
      const int16_t minute = dg_s16(ds::game_minute);
      if (minute >= 5 && minute <= 54 && int16_t(call(rt::clock_hour)) >= 1) {
        call(rt::tv_family_update, 1);
        dg_set_word(ds::tvfam_busy, 2);
      }
    } else if (dg_s16(ds::tvfam_busy) >= 1) {
      dg_set_word(ds::tvfam_busy, 1);
    }
  } else if (hot == kTv) {
    call(rt::ui_animate_toggle, uint16_t(ds::tv_switch), DGROUP_SEG, 128, 60);
    call(rt::tv_update_sound);
    call(rt::ui_draw_player_icons);
  } else if (hot == kMusic) {
    // The music follows at the next room change.
    call(rt::ui_animate_toggle, uint16_t(ds::music_switch), DGROUP_SEG, 128, 84);
  }
}

}  // namespace

void room_planner_click() {
  native_prologue_a("room_planner_click", 1075);
  const int16_t hot = dg_s16(ds::hotspot_id), y = dg_s16(ds::cursor_y), m0 = dg_s16(ds::room_mode);
  const int16_t day = dg_s16(ds::planner_day_offset);
  // Rows are 16 pixels high from y 4 and slots count from 1. With tomorrow shown, y 40 gives 7 + 2
  // + 1 = slot 10.
  const int m = day + (y - 4) / 16 + 1;
  if ((m0 == kSchedule || m0 == kDeleteTool) &&
      ((hot == kToday && day != 0) || (hot == kTomorrow && day == 0))) {
    // Tomorrow's slots follow today's seven in the same array, hence the offset of 7.
    dg_set_word(ds::planner_day_offset, hot == kToday ? 0 : 7);
    rows_shown();
    return;
  }
  switch (m0) {
    case kSchedule:
      schedule_click(hot, m);
      break;
    case kCounts:
      if (hot != kGenreCounts) break;
      // Genre rows are 8 pixels high from y 12 and lists count from 1, so y 50 opens list 5.
      // titles_click reads the number back from located_list.
      dg_set_word(ds::located_list, uint16_t((y - 12) / 8 + 1));
      mode(kTitleList);
      call(rt::ui_library_genre_popup, 19, 8, 0, office_owner());
      break;
    case kTitleList:
      if (hot == kTitles) titles_click(y);
      break;
    case kProgramHeld:
      if (hot == kProgramColumn && editable()) drop_program(m);
      break;
    case kDeleteTool:
      if (hot == kProgramColumn && editable()) {
        // Clears from the first slot, so a click on any hour deletes the whole programme. The mode
        // stays, and more can be deleted.
        call(rt::sched_clear_slot_redraw, uint16_t(first_hour(m, 13)));
      } else if (hot == kAdColumn && editable()) {
        dg_set_word(ad_at(m), 0);
        rows_shown();
      }
      break;
    case kContractList: {
      if (hot != kContractRows) break;
      const int16_t c = int16_t((y - 18) / 10);
      const uint16_t ad = dg_word(uint16_t(ds::contract_slot.at(owner()) + 7 * c));
      if (ad == 0) break;
      // The clicked row gives the contract directly; searching by ad, as contract_of does, would
      // return the first of two contracts with the same ad.
      dg_set_word(ds::planner_contract, uint16_t(c));
      dg_set_word(ds::planner_selection, ad);
      call(rt::clip_reset);
      call(rt::ui_contract_popup, 0, 0, 1, 0);
      rows_shown();
      take_ad(ds::planner_contract_tpl, ad, 176, 10 * c + 18);
      mode(kAdHeld);
      break;
    }
    case kAdHeld:
      if (hot == kAdColumn && editable()) drop_ad(m);
      break;
    case kChartShown:
      chart_click(hot);
      break;
    case kMessageShown:
      // The message went straight to the screen.
      call(rt::present_frame);
      mode(kSchedule);
      break;
    case kFinanceShown:
      if (hot != kPeriod) break;
      // Flips between 1 and 0, but stays at 1 on day 1.
      dg_set_word(ds::chart_mode, dg_s16(ds::game_day) == 1 ? 1 : uint16_t(1 - dg_s16(ds::chart_mode)));
      call(rt::finance_report_draw);
      break;
    case kControlCenter:
      control_click(hot);
      break;
    default:
      break;
  }
}
