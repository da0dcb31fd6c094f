// The planner: the day tabs, programmes picked up from any of their hours and dropped with the
// programme in the way coming into hand, titles taken from the archive (the row fix on and off), the
// delete tool, ads dragged from the schedule and the contracts, the chart's scale and periods, the
// finance report's day; the Control-Center's speeds and switches and its drawing.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/far.h"
#include "core/fixes.h"
#include "core/options.h"
#include "rooms_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// Each entry pairs a name with a routine's segment and offset. SetUp hands the table to also(),
// and the same names then serve as the keys of r.act, r.find and calls(), so a name here must
// match the strings used in the tests.
constexpr rec::Routine kPlannerNeighbours[] = {
    {"ui_draw_planner_rows", rt::ui_draw_planner_rows.seg, rt::ui_draw_planner_rows.off},  {"msg_show_next", rt::msg_show_next.seg, rt::msg_show_next.off},
    {"finance_report_draw", rt::finance_report_draw.seg, rt::finance_report_draw.off},   {"ui_contract_popup", rt::ui_contract_popup.seg, rt::ui_contract_popup.off},
    {"ui_genre_count_popup", rt::ui_genre_count_popup.seg, rt::ui_genre_count_popup.off},  {"options_draw", rt::options_draw.seg, rt::options_draw.off},
    {"cursor_shape_push", rt::cursor_shape_push.seg, rt::cursor_shape_push.off},     {"txt_film_cache_free", rt::txt_film_cache_free.seg, rt::txt_film_cache_free.off},
    {"txt_series_cache_free", rt::txt_series_cache_free.seg, rt::txt_series_cache_free.off}, {"txt_film_cache_load", rt::txt_film_cache_load.seg, rt::txt_film_cache_load.off},
    {"txt_series_cache_load", rt::txt_series_cache_load.seg, rt::txt_series_cache_load.off}, {"ui_draw_stats_chart", rt::ui_draw_stats_chart.seg, rt::ui_draw_stats_chart.off},
    {"sched_slot_editable", rt::sched_slot_editable.seg, rt::sched_slot_editable.off},   {"archive_locate_selected", rt::archive_locate_selected.seg, rt::archive_locate_selected.off},
    {"sched_slot_title", rt::sched_slot_title.seg, rt::sched_slot_title.off},      {"program_title", rt::program_title.seg, rt::program_title.off},
    {"library_item_title", rt::library_item_title.seg, rt::library_item_title.off},    {"ui_drag_begin", rt::ui_drag_begin.seg, rt::ui_drag_begin.off},
    {"ui_drag_end", rt::ui_drag_end.seg, rt::ui_drag_end.off},           {"sched_clear_slot_redraw", rt::sched_clear_slot_redraw.seg, rt::sched_clear_slot_redraw.off},
    {"ui_library_genre_popup", rt::ui_library_genre_popup.seg, rt::ui_library_genre_popup.off}, {"ui_warning", rt::ui_warning.seg, rt::ui_warning.off},
    {"sched_place_program", rt::sched_place_program.seg, rt::sched_place_program.off},   {"sched_place_ad", rt::sched_place_ad.seg, rt::sched_place_ad.off},
    {"tv_family_update", rt::tv_family_update.seg, rt::tv_family_update.off},      {"tv_update_sound", rt::tv_update_sound.seg, rt::tv_update_sound.off},
    {"ui_draw_player_icons", rt::ui_draw_player_icons.seg, rt::ui_draw_player_icons.off},  {"cursor_hide", rt::cursor_hide.seg, rt::cursor_hide.off},
    {"cursor_show", rt::cursor_show.seg, rt::cursor_show.off},
};

using V = std::vector<std::string>;
// Stands in a slot's programme word for the second and later hours of a programme. Film 5 at slot
// 2 with two hours is stored as 5, 9999.
constexpr uint16_t kFollows = 9999;

// Builds a small schedule, archive and contract table for station 1 and lets the real click
// handler run against recorded neighbours. The neighbours answer through the members below, so a
// test steers them by changing a member.
struct Planner : RoomClicks {
  uint32_t films = 0, series = 0;
  // Read by the stub when it is called, not when it is installed, so a test can flip it between
  // two clicks.
  bool editable = true;
  // Shared by the programme and the ad placing stubs; 0 means the drop is refused.
  uint16_t place_answer = 1;
  void SetUp() override {
    RoomClicks::SetUp();
    also(kPlannerNeighbours);
    dg_set_word(ds::current_room, 31), dg_set_word(ds::planner_day_offset, 0), dg_set_word(ds::game_day, 3);
    // The sizes are record length times record count: 23 bytes for each of 20 films, 57 bytes for
    // each of 5 series. Film ids above 19 or series above 4 would write past the blocks.
    films = mem_calloc(uint16_t(23 * 20), 1), series = mem_calloc(uint16_t(57 * 5), 1);
    dg_set_dword(ds::films_ptr, films), dg_set_dword(ds::series_ptr, series);
    // Slot 0 is cleared as well as the fourteen that the two days show, so a walk back through the
    // hours meets an empty word.
    for (int s = 0; s <= 14; ++s) dg_set_word(prog(s), 0), dg_set_word(ad(s), 0);
    for (int c = 0; c < 10; ++c) dg_set_word(uint16_t(ds::contract_slot.at(1) + 7 * c), 0);
    // Films 5 (2 hours), 6 (1 hour), 7 (3 hours); series 2 (1 hour).
    hours(5, 2), hours(6, 1), hours(7, 3);
    // Series 2 is addressed in the schedule and the archive as id 1002, which is how the pick-up
    // test gets a one-hour series.
    far_set_byte(series, uint16_t(57 * 2 + offsetof(ds::series_rec, blocks)), 1);
    // The archive: list 3 holds films 5 and 6 (count 2) and a stale 7 past its count.
    lib(3, 0, 5), lib(3, 1, 6), lib(3, 2, 7), count(3, 2);
    // The stubs hold this fixture's pointer and read the member on each call.
    r.act["sched_slot_editable"] = [this](const rec::Call&) { return editable ? 1u : 0u; };
    r.act["sched_place_program"] = [this](const rec::Call&) { return uint32_t(place_answer); };
    r.act["sched_place_ad"] = [this](const rec::Call&) { return uint32_t(place_answer); };
    // Finds the selection in list 3 as the game's locate does.
    r.act["archive_locate_selected"] = [](const rec::Call&) {
      // The input is not an argument: the selection is read from the data segment, and the result
      // goes back the same way in located_list and located_place.
      const uint16_t id = dg_word(ds::planner_selection);
      // List 0 means not found. It has to be written first, because otherwise the list of an
      // earlier search would pass for a hit.
      dg_set_word(ds::located_list, 0);
      // Selection 0 matches nothing, although empty places hold 0 too. The four places are
      // searched without regard to the list's count, and if an id stands twice the later place
      // wins.
      for (int p = 0; p < 4 && id != 0; ++p)
        if (dg_word(uint16_t(ds::library_lists.at(1) + 24 + 2 * p)) == id) dg_set_word(ds::located_list, 3), dg_set_word(ds::located_place, uint16_t(p));
      return 0u;
    };
    // The three title stubs return different far pointers, segment in the high word, so the words
    // that reach ui_drag_begin tell which title routine was asked. 0x11112222 arrives as offset
    // 0x2222, then segment 0x1111.
    r.act["library_item_title"] = [](const rec::Call&) { return 0x12345678u; };
    r.act["sched_slot_title"] = [](const rec::Call&) { return 0x11112222u; };
    r.act["program_title"] = [](const rec::Call&) { return 0x33334444u; };
  }
  void TearDown() override {
    // The option is a global outside the fixture, so a test that turned it on would otherwise
    // change the tests after it.
    fourth_speed_opt = 0;
    RoomClicks::TearDown();
  }
  // Film records are indexed directly by the id, 23 bytes apart: film 5 starts at byte 115.
  void hours(int film, int h) { far_set_byte(films, uint16_t(23 * film + offsetof(ds::film_rec, blocks)), uint8_t(h)); }
  // Programme words lie two bytes apart in station 1's schedule, so slot 3 is at byte 6. Slots 8
  // to 14 belong to the second day.
  static uint16_t prog(int s) { return uint16_t(ds::day_schedule.at(1) + 2 * s); }
  // The ad words follow 60 bytes after the programme words, with the same slot numbering: the ad
  // of slot 5 is at byte 70.
  static uint16_t ad(int s) { return uint16_t(ds::day_schedule.at(1) + 60 + 2 * s); }
  // A list takes 8 bytes, which is four places of one word. Place 4 of a list would already be
  // place 0 of the next.
  static void lib(int list, int place, uint16_t id) { dg_set_word(uint16_t(ds::library_lists.at(1) + 8 * list + 2 * place), id); }
  // The counts are single bytes, one per list, and independent of the places: lowering a count
  // leaves the ids past it in memory, which the row fix test relies on.
  static void count(int list, int n) {
    dg_set_byte(uint16_t(ds::library_lists.at(1) + offsetof(ds::library_rec, count) + list), uint8_t(n));
  }
  // A click on the row of slot s (of the day shown) or at y.
  uint64_t click(int mode, int hot, int y, int x = 100) {
    // Mode, hotspot and mouse position are the whole input of a click, so they are set afresh each
    // time. Schedule, selection and located place carry over from the click before.
    dg_set_word(ds::room_mode, uint16_t(mode)), dg_set_word(ds::hotspot_id, uint16_t(hot)), at(x, y);
    // Cleared before the handler runs, so calls() and args() describe this click alone.
    r.calls.clear();
    // The return value is how far T advanced during the handler, which lets a test check the cost
    // of its loops.
    const uint64_t t0 = T;
    room_planner_click();
    return T - t0;
  }
  // Gives a y inside the 16-pixel row of a slot, counted from the day shown. Slot 3 on the first
  // day is 16 * 2 + 10 = 42; slot 9 with offset 7 is the second row, 26.
  static int row_y(int slot) { return 16 * (slot - dg_s16(ds::planner_day_offset) - 1) + 10; }
  // Returns the first n argument words of the nth recorded call of that name. Without such a call
  // the result is empty, so a comparison with expected words fails instead of reading through a
  // null pointer.
  std::vector<uint16_t> args(const std::string& name, int n, int nth = 0) const {
    const rec::Call* c = r.find(name, nth);
    if (!c) return {};
    return std::vector<uint16_t>(c->w, c->w + n);
  }
  static int16_t mode() { return dg_s16(ds::room_mode); }
};

// The offset is 0 or 7, and hotspots 11 and 12 choose between them. The table covers both tabs in
// modes 0 and 4, the tab of the day already shown, and three modes in which the tabs must be
// ignored.
TEST_F(Planner, DayTabsAnswerInTheScheduleAndWithTheDeleteToolOnly) {
  struct Case {
    int mode, hot, day, want_day;
    // False for a tab that changes nothing as well as for a mode that ignores it: neither may
    // redraw.
    bool redrawn;
  } cases[] = {
      {0, 12, 0, 7, true}, {4, 12, 0, 7, true}, {0, 11, 7, 0, true}, {4, 11, 7, 0, true},
      {0, 12, 7, 7, false}, {0, 11, 0, 0, false}, {3, 12, 0, 0, false}, {6, 11, 7, 7, false}, {1, 12, 0, 0, false},
  };
  for (const Case& c : cases) {
    dg_set_word(ds::planner_day_offset, uint16_t(c.day));
    click(c.mode, c.hot, 20);
    EXPECT_EQ(dg_s16(ds::planner_day_offset), c.want_day) << c.mode << " " << c.hot;
    EXPECT_EQ(r.find("ui_draw_planner_rows") != nullptr, c.redrawn) << c.mode << " " << c.hot;
    if (c.redrawn) {
      EXPECT_EQ(calls(), (V{"ui_draw_planner_rows", "present_frame"}));
    }
  }
}

// A programme is one id followed by continuation words, so a click on a later hour has to walk
// back to the id before it can select, title, size or clear anything.
TEST_F(Planner, APickUpFromAnyHourTakesTheWholeProgrammeFromItsFirst) {
  // Film 5 at 19:00 and 20:00 (slots 2, 3); the click on the second hour.
  dg_set_word(prog(2), 5), dg_set_word(prog(3), kFollows);
  // 1075 is the cost of a click without any walk, as the delete button shows; the click one hour
  // past the first adds 16.
  EXPECT_EQ(click(0, 15, row_y(3)), 1075u + 16);
  // The order matters: the right to edit and the place in the archive are settled before the slot
  // is cleared, so a refusal leaves the schedule as it was.
  EXPECT_EQ(calls(), (V{"sched_slot_editable", "archive_locate_selected", "sched_slot_title", "ui_drag_begin",
                        "sched_clear_slot_redraw"}));
  EXPECT_EQ(args("sched_slot_title", 2), (std::vector<uint16_t>{2, 1}));
  // The height is 16 per hour, so two hours give 32. The top is that of the first hour's row, not
  // of the clicked one: 16 * (2 - 1) + 4 = 20. The last words are the stub's title pointer and 0.
  EXPECT_EQ(args("ui_drag_begin", 7), (std::vector<uint16_t>{144, 32, 72, 20, 0x2222, 0x1111, 0}));
  EXPECT_EQ(args("sched_clear_slot_redraw", 1), std::vector<uint16_t>{2});
  EXPECT_EQ(mode(), 3);
  EXPECT_EQ(dg_word(ds::planner_selection), 5);
  EXPECT_EQ(dg_word(ds::tooltip_refresh), 1);
  // Tomorrow's rows: slot 9's row is the second; a series (id 1002) is titled by its programme word.
  dg_set_word(ds::planner_day_offset, 7), dg_set_word(prog(9), 1002);
  // The series must stand in the archive or the locate stub would report list 0 and the pick-up
  // would stop there.
  lib(3, 3, 1002);
  click(0, 15, row_y(9));
  EXPECT_EQ(args("program_title", 1), std::vector<uint16_t>{1002});
  // One hour gives height 16, and slot 9 less the offset 7 is row 2, hence the same top of 20 as
  // before.
  EXPECT_EQ(args("ui_drag_begin", 4), (std::vector<uint16_t>{144, 16, 72, 20}));
  // Not in the archive, an hour begun: nothing is taken.
  dg_set_word(ds::planner_day_offset, 0), dg_set_word(prog(4), 6), lib(3, 1, 0);
  // Film 6 was just removed from list 3, so the locate stub leaves list 0. The handler must stop
  // before the title, the drag and the clearing.
  click(0, 15, row_y(4));
  EXPECT_EQ(calls(), (V{"sched_slot_editable", "archive_locate_selected"}));
  // With editing refused, not even the archive may be searched.
  editable = false;
  click(0, 15, row_y(2));
  EXPECT_EQ(calls(), V{"sched_slot_editable"});
}

// The handler counts free hours from the drop slot on, up to the length of the programme in hand.
// If it meets another programme first, that one has to be in hand after the drop.
TEST_F(Planner, ADropDisplacesTheProgrammeInTheWayUnlessEnoughHoursAreFree) {
  struct Case {
    int film6_at;  // slot of film 6 after the drop slot 4
    // Programme id left in the hand after the drop, 0 for none.
    uint16_t in_hand;
    // Free hours found from slot 4. Film 5 needs two: film 6 at slot 5 leaves one, at slot 6 it
    // leaves both, at slot 4 none.
    int free;
  } cases[] = {{5, 6, 1}, {6, 0, 2}, {4, 6, 0}};
  for (const Case& c : cases) {
    // Every case starts from an empty schedule, so the film 6 of the case before cannot stand in
    // the way.
    for (int s = 1; s <= 14; ++s) dg_set_word(prog(s), 0);
    dg_set_word(prog(c.film6_at), 6);
    // Film 5 (2 hours) in hand from list 3 place 0.
    dg_set_word(ds::located_list, 3), dg_set_word(ds::located_place, 0);
    const uint64_t t = click(3, 15, row_y(4));
    // One step of 16 is charged for each free hour and one more on top: two free hours cost 1075 +
    // 48 = 1123.
    EXPECT_EQ(t, 1075u + 16u * uint64_t(c.free + 1)) << c.film6_at;
    // The programme is handed over as place 0 of list 3, with slot 4 as the target, not as a film
    // id.
    EXPECT_EQ(args("sched_place_program", 4), (std::vector<uint16_t>{0, 3, 4, 1}));
    EXPECT_EQ(dg_word(ds::planner_selection), c.in_hand) << c.film6_at;
    if (c.in_hand) {
      EXPECT_EQ(mode(), 3);
      // The displaced film starts its drag at the row of the drop, 16 * 3 + 4 = 52, even when it
      // stood in slot 5. Height 16 is film 6's single hour.
      EXPECT_EQ(args("ui_drag_begin", 4), (std::vector<uint16_t>{144, 16, 72, 52}));
      // Film 6 was located anew in list 3, so the next drop will place it and not film 5.
      EXPECT_EQ(dg_word(ds::located_place), 1);
    } else {
      EXPECT_EQ(mode(), 0);
      EXPECT_EQ(r.find("ui_drag_begin"), nullptr);
    }
    EXPECT_EQ(calls().front(), "sched_slot_editable");
  }
  // Refused: the drag goes on.
  place_answer = 0;
  // The located place is set back to film 5, because the last case left film 6 there.
  dg_set_word(ds::located_list, 3), dg_set_word(ds::located_place, 0);
  click(3, 15, row_y(4));
  EXPECT_EQ(mode(), 3);
  // A refusal has to be known before the drag ends, or the programme would vanish from the hand
  // without being placed.
  EXPECT_EQ(r.find("ui_drag_end"), nullptr);
}

// List 3 counts two titles but holds three ids. Place 1 is valid in any case, place 2 is the stale
// film 7, which FIX_PLANNER_ROW refuses, and place 3 is refused without the fix too.
TEST_F(Planner, TitlesPastTheListsCountAreTakenOnlyWithoutTheRowFix) {
  dg_set_word(ds::located_list, 3);
  struct Case {
    uint64_t fixes;
    int place;
    bool taken;
  } cases[] = {{0, 1, true}, {FIX_PLANNER_ROW, 1, true}, {0, 2, true}, {FIX_PLANNER_ROW, 2, false}, {0, 3, false}};
  for (const Case& c : cases) {
    fix_mask = c.fixes;
    // Title rows are 10 pixels high from y 72, and the 5 aims at the middle: place 1 is clicked at
    // 87.
    click(2, 24, 72 + 10 * c.place + 5);
    // The place is stored even when the title is then refused, so it does not prove by itself that
    // something is in hand.
    EXPECT_EQ(dg_word(ds::located_place), c.place);
    EXPECT_EQ(mode(), c.taken ? 3 : 2) << c.fixes << " " << c.place;
    if (!c.taken) {
      EXPECT_TRUE(calls().empty());
      continue;
    }
    // The popups are reset and the rows drawn and shown before the drag begins, so the drag starts
    // over the plain schedule.
    EXPECT_EQ(calls(), (V{"clip_reset", "ui_library_genre_popup", "ui_genre_count_popup", "ui_draw_planner_rows",
                          "present_frame", "library_item_title", "ui_drag_begin"}));
    EXPECT_EQ(args("ui_library_genre_popup", 4), (std::vector<uint16_t>{0, 0, 1, 1}));
    EXPECT_EQ(args("library_item_title", 3), (std::vector<uint16_t>{3, uint16_t(c.place), 1}));
    const uint16_t film = c.place == 1 ? 6 : 7;
    // Film 6 has one hour and height 16, film 7 three hours and 48. The drag starts at the top of
    // the clicked row: 82 for place 1, 92 for place 2.
    EXPECT_EQ(args("ui_drag_begin", 4), (std::vector<uint16_t>{144, uint16_t(film == 6 ? 16 : 48), 156, uint16_t(10 * c.place + 72)}));
  }
  // A list-8 film that airs once and is scheduled: warning 47.
  dg_set_word(ds::located_list, 8), lib(8, 0, 6), count(8, 1);
  // None of the slots cleared in SetUp is given film 6, so it is this flag value in the film's
  // record that marks it as scheduled.
  far_set_byte(films, uint16_t(23 * 6 + offsetof(ds::film_rec, flags2)), 6);
  // Set to 0 so that the 1 expected below must come from the warning's own path.
  dg_set_word(ds::tooltip_refresh, 0);
  click(2, 24, 75);
  EXPECT_EQ(calls(), V{"ui_warning"});
  EXPECT_EQ(args("ui_warning", 1), std::vector<uint16_t>{47});
  EXPECT_EQ(dg_word(ds::tooltip_refresh), 1);
  // After the warning the title list stays open for another choice.
  EXPECT_EQ(mode(), 2);
}

// The list popup needs to know whose archive it shows. That is found through the player's own
// figure: its floor and door lead to the owner byte of the room.
TEST_F(Planner, GenreCountsOpenTheListOfTheOfficeTheFigureStandsIn) {
  const uint16_t fig = ds::figures.at(0);
  dg_set_word(ds::own_figure, 0);
  dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, floor)), 4), dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, target_door)), 3);
  // Door 3 on floor 4 belongs to owner 2, and this 2 is the last argument expected of the popup
  // below.
  dg_set_byte(uint16_t(ds::floors.at(4) + offsetof(ds::floor_rec, owner) + 3), 2);
  // Genre rows are 8 pixels high from y 12. The click at 47 hits row 4 counted from zero, and
  // lists count from one, so list 5 opens.
  click(1, 23, 12 + 8 * 4 + 3);
  EXPECT_EQ(dg_word(ds::located_list), 5);
  EXPECT_EQ(mode(), 2);
  EXPECT_EQ(args("ui_library_genre_popup", 4), (std::vector<uint16_t>{19, 8, 0, 2}));
  // From the schedule: the counts popup at cell 25.
  click(0, 14, 50);
  EXPECT_EQ(mode(), 1);
  EXPECT_EQ(args("ui_genre_count_popup", 3), (std::vector<uint16_t>{25, 1, 0}));
}

// The tool is a mode of its own: the button enters mode 4 and changes the cursor, and each later
// click on a programme or an ad deletes there without leaving the mode.
TEST_F(Planner, TheDeleteToolClearsAProgrammeFromItsFirstHourAndAnAd) {
  // Nothing is searched here, so this is the bare cost that the other tests add their loops to.
  EXPECT_EQ(click(0, 10, 100), 1075u);
  EXPECT_EQ(calls(), (V{"clip_reset", "draw_sprite", "present_frame", "cursor_hide", "cursor_show"}));
  EXPECT_EQ(args("draw_sprite", 4)[2], 12);
  EXPECT_EQ(args("draw_sprite", 4)[3], 93);
  EXPECT_EQ(dg_word(ds::cursor_mode), 2);
  EXPECT_EQ(mode(), 4);
  dg_set_word(prog(1), 7), dg_set_word(prog(2), kFollows), dg_set_word(prog(3), kFollows);
  // The walk from slot 3 back to film 7's first hour in slot 1 takes two steps, at 13 each here
  // and not the 16 of a pick-up.
  EXPECT_EQ(click(4, 15, row_y(3)), 1075u + 2 * 13);
  EXPECT_EQ(calls(), (V{"sched_slot_editable", "sched_clear_slot_redraw"}));
  EXPECT_EQ(args("sched_clear_slot_redraw", 1), std::vector<uint16_t>{1});
  dg_set_word(ad(5), 12);
  click(4, 16, row_y(5));
  // An ad fills a single slot, so no walk is needed: its word is zeroed and the rows are redrawn.
  EXPECT_EQ(dg_word(ad(5)), 0);
  EXPECT_EQ(calls(), (V{"sched_slot_editable", "ui_draw_planner_rows", "present_frame"}));
  EXPECT_EQ(mode(), 4);
}

// A slot holds an ad number, but the hand holds a contract. Each pick-up therefore searches the
// contracts for the ad, and a drop onto another ad must find that ad's contract in turn.
TEST_F(Planner, AdsAreDraggedFromTheScheduleAndTheContractsAndSwapOnADrop) {
  // The names are given because the drag text is built from them, which is how the test tells
  // which ad is in hand.
  dg_set_far(uint16_t(ds::ads.at(12) + offsetof(ds::ad_rec, name)), heap_text("Soap"));
  dg_set_far(uint16_t(ds::ads.at(14) + offsetof(ds::ad_rec, name)), heap_text("Cars"));
  // Contract records are 7 bytes apart and begin with the ad word: contract 2 holds ad 12,
  // contract 4 holds ad 14.
  dg_set_word(uint16_t(ds::contract_slot.at(1) + 7 * 2), 12), dg_set_word(uint16_t(ds::contract_slot.at(1) + 7 * 4), 14);
  // 15 a contract compared: contract 2 against contract 0.
  dg_set_word(ad(3), 12), dg_set_word(uint16_t(ds::contract_slot.at(1)), 12);
  // Ad 12 stands in contracts 0 and 2 at this point. The search takes the lower one, which also
  // gives the shortest cost to measure against.
  const uint64_t first = click(0, 16, row_y(3));
  EXPECT_EQ(dg_word(ds::planner_contract), 0);
  // The pick-up emptied the slot, so the ad has to be put back before the second measurement.
  // Contract 0 is freed to push the match to contract 2.
  dg_set_word(ad(3), 12), dg_set_word(uint16_t(ds::contract_slot.at(1)), 0);
  EXPECT_EQ(click(0, 16, row_y(3)), first + 2 * 15);
  EXPECT_EQ(dg_word(ds::planner_contract), 2);
  EXPECT_EQ(dg_word(ad(3)), 0);
  EXPECT_EQ(mode(), 6);
  const rec::Call* d = r.find("ui_drag_begin");
  // Stops the test here if there was no drag, since d is dereferenced below.
  ASSERT_NE(d, nullptr);
  // An ad's drag is 64 by 16, and 36 is the top of slot 3's row: 16 * 2 + 4.
  EXPECT_EQ(args("ui_drag_begin", 4), (std::vector<uint16_t>{64, 16, 216, 36}));
  EXPECT_NE(far_text(d->w[4], d->w[5]).find("Soap"), std::string::npos);
  // Dropped on slot 5, where ad 14 stood: ad 14 comes into hand.
  dg_set_word(ad(5), 14);
  click(6, 16, row_y(5));
  // The drop passes contract 2 and slot 5, not the ad number 12.
  EXPECT_EQ(args("sched_place_ad", 3), (std::vector<uint16_t>{2, 5, 1}));
  // Ad 14 from the slot is looked up among the contracts and found in contract 4.
  EXPECT_EQ(dg_word(ds::planner_contract), 4);
  EXPECT_EQ(mode(), 6);
  // Fetched again, because each click empties the record list that d pointed into.
  d = r.find("ui_drag_begin");
  EXPECT_NE(far_text(d->w[4], d->w[5]).find("Cars"), std::string::npos);
  // On an empty slot: the hand is empty.
  click(6, 16, row_y(6));
  EXPECT_EQ(mode(), 0);
  EXPECT_EQ(r.find("ui_drag_begin"), nullptr);
  // From the contracts popup: row 4 holds ad 14, row 3 nothing.
  click(5, 25, 18 + 30 + 2);
  // Row 3 is contract 3, whose ad word is 0: the click must leave the popup open without a redraw.
  EXPECT_TRUE(calls().empty());
  click(5, 25, 18 + 40 + 2);
  EXPECT_EQ(dg_word(ds::planner_contract), 4);
  EXPECT_EQ(args("ui_contract_popup", 4), (std::vector<uint16_t>{0, 0, 1, 0}));
  // Contract rows are 10 pixels high from y 18, so row 4 starts its drag at 18 + 40 = 58.
  EXPECT_EQ(args("ui_drag_begin", 4), (std::vector<uint16_t>{64, 16, 176, 58}));
  EXPECT_EQ(mode(), 6);
}

// The scale is picked by steps from the largest value in three tables. Limits belong to the lower
// step: 4000000 still gives 1 and 4000001 gives 2. 0xFFFFFFFF is -1 when signed and must lose to
// the zeros, giving 1.
TEST_F(Planner, TheChartsScaleFollowsTheLargestHourOfTheStationsInPlay) {
  struct Case {
    uint32_t top;
    uint16_t scale;
  } cases[] = {{0, 1},         {4000000, 1},   {4000001, 2},   {16000000, 4},  {16000001, 10},
               {36000000, 10}, {36000001, 20}, {76000000, 20}, {80000000, 25}, {96000001, 30},
               {116000001, 40}, {156000001, 50}, {196000000, 50}, {196000001, 60}, {0xFFFFFFFF, 1}};
  const uint16_t tables[] = {ds::viewers_week_avg.off, ds::programme_viewers_day.off, ds::programme_viewers_yesterday.off};
  // Moves the peak through tables, stations and hours: case 0 uses table 0, station 1, hour 1, and
  // case 4 uses table 1, station 1, hour 5. A handler that skipped a table would fail some case.
  int k = 0;
  for (const Case& c : cases) {
    // Without this the peak of an earlier case would stay in another cell and hide a smaller one.
    for (uint16_t t : tables)
      for (int p = 0; p < 4; ++p)
        for (int h = 0; h < 8; ++h) dg_set_dword(uint16_t(t + 32 * p + 4 * h), 0);
    // Each table and hour in turn; station 3 out of play shows more.
    dg_set_dword(uint16_t(tables[k % 3] + 32 * (1 + k % 2) + 4 * (1 + k % 7)), c.top);
    // Far above the other positive peaks, so counting station 3 would give the wrong scale in the
    // cases with small values.
    dg_set_dword(uint16_t(tables[0] + 32 * 3 + 4), 900000000);
    for (int p = 1; p <= 3; ++p)
      dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), p == 3);
    ++k;
    // 101 for each of three stations and 87 for each of seven hours of the two in play: 1075 + 303
    // + 1218 = 2596, whatever the values are.
    EXPECT_EQ(click(0, 51, 50), 1075u + 3 * 101 + 2 * 7 * 87);
    EXPECT_EQ(dg_word(ds::chart_scale), c.scale) << c.top;
  }
  EXPECT_EQ(mode(), 7);
  EXPECT_EQ(dg_word(ds::chart_mode), 1);
  // Both text caches are freed before they are loaded again, and the cursor shape is pushed before
  // and after this work.
  EXPECT_EQ(calls(), (V{"cursor_shape_push", "txt_film_cache_free", "txt_series_cache_free", "txt_film_cache_load",
                        "txt_series_cache_load", "ui_draw_stats_chart", "cursor_shape_push"}));
  EXPECT_EQ(args("txt_film_cache_load", 2), (std::vector<uint16_t>{99, dg_word(ds::chart_station)}));
  // The routine also takes 99 in the ax register, so the recorded register is checked beside the
  // stack words.
  EXPECT_EQ(r.find("txt_film_cache_load")->ax, 99);
}

// The statistics chart, mode 7, goes through periods 0, 1, 2 and the finance report, mode 9,
// through 0 and 1. On day 1 a step that would land on 0 gives 1 instead. A period out of range,
// such as 5, falls back to 0.
TEST_F(Planner, ThePeriodsCycleButDayOneNeverShowsPeriodZero) {
  struct Case {
    int mode, day, from, to;
  } cases[] = {{7, 3, 0, 1}, {7, 3, 1, 2}, {7, 3, 2, 0}, {7, 3, 5, 0}, {7, 1, 2, 1}, {7, 1, 0, 1},
               {9, 3, 1, 0}, {9, 3, 0, 1}, {9, 1, 1, 1}, {9, 1, 0, 1}};
  for (const Case& c : cases) {
    // Chart kind 0 is needed here, because the other kind ignores clicks on the chart's buttons.
    dg_set_word(ds::game_day, uint16_t(c.day)), dg_set_word(ds::chart_mode, uint16_t(c.from)), dg_set_word(ds::planner_chart_kind, 0);
    click(c.mode, 52, 60);
    EXPECT_EQ(dg_s16(ds::chart_mode), c.to) << c.mode << " " << c.day << " " << c.from;
    EXPECT_EQ(calls(), V{c.mode == 7 ? "ui_draw_stats_chart" : "finance_report_draw"});
  }
  // The image chart takes only its switch; stations out of play or shown already are not chosen.
  dg_set_word(ds::planner_chart_kind, 1), dg_set_word(ds::chart_station, 1);
  click(7, 5, 25);
  EXPECT_TRUE(calls().empty());
  // Hotspot 76 is the switch itself: it brings the kind back to 0, after which the same station
  // click that was ignored above takes effect.
  click(7, 76, 75);
  EXPECT_EQ(dg_word(ds::planner_chart_kind), 0);
  click(7, 5, 25);
  EXPECT_EQ(dg_word(ds::chart_station), 2);
  dg_set_byte(uint16_t(ds::player_record.at(3) + offsetof(ds::player_rec, out_of_play)), 1);
  click(7, 6, 40);
  // Station 3 is out of play, so the choice stays at 2 and nothing is redrawn.
  EXPECT_EQ(dg_word(ds::chart_station), 2);
  EXPECT_TRUE(calls().empty());
}

// From the schedule three buttons lead to modes of their own: messages to 8, the finance report to
// 9 and the options to 10. Each must set its mode along with its drawing, since the next click is
// read by that mode.
TEST_F(Planner, MessagesTheFinanceReportAndTheMessageModesWayBack) {
  dg_set_byte(ds::msg_count, 0);
  click(0, 55, 100);
  // Without messages the button must not enter mode 8, where the next click would be spent on
  // leaving it.
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(mode(), 0);
  dg_set_byte(ds::msg_count, 2);
  click(0, 55, 100);
  EXPECT_EQ(args("msg_show_next", 1), std::vector<uint16_t>{1});
  EXPECT_EQ(mode(), 8);
  // Any hotspot will do in the message mode; 0 shows that the click needs no button.
  click(8, 0, 10);
  EXPECT_EQ(calls(), V{"present_frame"});
  EXPECT_EQ(mode(), 0);
  dg_set_word(ds::chart_mode, 0);
  click(0, 56, 80);
  EXPECT_EQ(calls(), V{"finance_report_draw"});
  // Opening the report sets the period itself and does not keep the 0 stored before.
  EXPECT_EQ(dg_word(ds::chart_mode), 1);
  EXPECT_EQ(mode(), 9);
  click(0, 69, 10);
  EXPECT_EQ(calls(), V{"options_draw"});
  EXPECT_EQ(mode(), 10);
  // Modes above 10 take no click.
  click(11, 55, 100);
  // Hotspot 55 with two messages waiting would open them in mode 0, so the silence here comes from
  // the mode.
  EXPECT_TRUE(calls().empty());
}

// Hotspots 63 to 65 give speeds 20, 30 and 60. Hotspot 66 gives 120 with the fourth speed option
// on and is ignored with it off.
TEST_F(Planner, TheSpeedButtonsSetTheSpeedWithTheClockStopped) {
  struct Case {
    int option, hot;
    uint16_t speed;
  } cases[] = {{0, 63, 20}, {0, 64, 30}, {0, 65, 60}, {0, 66, 0}, {1, 66, 120}, {1, 63, 20}};
  for (const Case& c : cases) {
    fourth_speed_opt = c.option;
    // Starting from 0 makes an ignored button visible: the speed stays 0.
    dg_set_word(ds::game_speed, 0);
    click(10, c.hot, 100);
    EXPECT_EQ(dg_word(ds::game_speed), c.speed) << c.option << " " << c.hot;
    if (c.speed) {
      // The speed changes between the stop and the start of the clock, and the panel is redrawn
      // afterwards so that it shows the new button pressed.
      EXPECT_EQ(calls(), (V{"game_clock_stop", "game_clock_start", "options_draw", "present_frame"}));
    } else {
      EXPECT_TRUE(calls().empty());
    }
  }
  EXPECT_EQ(seat_clock_world, 0);
}

// A switch is a word that rests at 0 or 30, and the handler reads it after the slide to see which
// way it went. Arriving at 0 brings the family in if the hour and minute allow; arriving at 30
// turns a busy 2 into 1.
TEST_F(Planner, TheSwitchesSlideAndTheFamilyComesOnlyWithinTheHour) {
  // Jumps to the other end without the slide: 30 becomes 0 and 0 becomes 30. It writes through the
  // far pointer it was given, so the handler sees the new value as it would after the real slide.
  r.act["ui_animate_toggle"] = [](const rec::Call& c) {
    host_write16(c.w[1], c.w[0], uint16_t(30 - host_read16(c.w[1], c.w[0])));
    return 0u;
  };
  // The clock stub holds a reference to this variable, so each case can set its own hour.
  int hour = 2;
  r.act["clock_hour"] = [&hour](const rec::Call&) { return uint32_t(hour); };
  // With the switch going to 0 at hour 2, minutes 30 and 54 call the update and minutes 4 and 55
  // do not; hour 0 does not even at minute 30. Without the update the busy word keeps its value.
  struct Case {
    uint16_t before, minute, busy_before, busy_after;
    int hour;
    bool update;
  } cases[] = {{30, 30, 0, 2, 2, true}, {30, 4, 0, 0, 2, false}, {30, 55, 1, 1, 2, false}, {30, 54, 0, 2, 2, true},
               {30, 30, 0, 0, 0, false}, {0, 30, 2, 1, 2, false}, {0, 30, 0, 0, 2, false}};
  for (const Case& c : cases) {
    dg_set_word(ds::tvfam_switch, c.before), dg_set_word(ds::game_minute, c.minute), dg_set_word(ds::tvfam_busy, c.busy_before);
    hour = c.hour;
    click(10, 70, 40);
    EXPECT_EQ(args("ui_animate_toggle", 4), (std::vector<uint16_t>{ds::tvfam_switch, DGROUP_SEG, 128, 36}));
    EXPECT_EQ(r.find("tv_family_update") != nullptr, c.update) << c.before << " " << c.minute;
    EXPECT_EQ(dg_word(ds::tvfam_busy), c.busy_after) << c.before << " " << c.minute;
  }
  // The sound switch acts at once: the sound is updated and the player icons are drawn again.
  click(10, 71, 60);
  EXPECT_EQ(calls(), (V{"ui_animate_toggle", "tv_update_sound", "ui_draw_player_icons"}));
  EXPECT_EQ(args("ui_animate_toggle", 4)[3], 60);
  // The music waits for the next room.
  click(10, 72, 84);
  EXPECT_EQ(calls(), V{"ui_animate_toggle"});
  EXPECT_EQ(args("ui_animate_toggle", 4)[3], 84);
}

// The Control-Center's drawing, the switch's picture and its slide, over recorders of the
// primitives.
constexpr rec::Routine kOptionsNeighbours[] = {
    {"ui_tile_box", rt::ui_tile_box.seg, rt::ui_tile_box.off},  {"draw_atlas_tile", rt::draw_atlas_tile.seg, rt::draw_atlas_tile.off}, {"text_draw_center", rt::text_draw_center.seg, rt::text_draw_center.off},
    {"draw_sprite_to", rt::draw_sprite_to.seg, rt::draw_sprite_to.off}, {"blit_transparent", rt::blit_transparent.seg, rt::blit_transparent.off}, {"options_draw_switch", rt::options_draw_switch.seg, rt::options_draw_switch.off},
    {"cursor_hide", rt::cursor_hide.seg, rt::cursor_hide.off},  {"cursor_show", rt::cursor_show.seg, rt::cursor_show.off},
};

// Runs the drawing routines themselves, with the primitives recorded. The atlas and the switch
// bitmap are made-up far pointers, which serves because the tests look at the recorded arguments
// and not at pixels.
struct ControlCenter : RoomClicks {
  void SetUp() override {
    RoomClicks::SetUp();
    also(kOptionsNeighbours);
    dg_set_dword(ds::room_slots.at(3), 0x60000010), dg_set_dword(ds::options_switch_bitmap, 0x61000020);
    // The middle switch differs from its neighbours, so a panel that drew the three in the wrong
    // order would be noticed.
    dg_set_word(ds::tvfam_switch, 30), dg_set_word(ds::tv_switch, 0), dg_set_word(ds::music_switch, 30), dg_set_word(ds::game_speed, 30);
  }
  void TearDown() override {
    fourth_speed_opt = 0;
    RoomClicks::TearDown();
  }
  std::vector<uint16_t> args(const std::string& name, int n, int nth = 0) const {
    const rec::Call* c = r.find(name, nth);
    return c ? std::vector<uint16_t>(c->w, c->w + n) : std::vector<uint16_t>{};
  }
};

TEST_F(ControlCenter, ThePanelShowsTheSpeedsTheLabelsAndTheThreeSwitches) {
  const uint64_t t0 = T;
  options_draw();
  EXPECT_EQ(T - t0, 231u);
  EXPECT_EQ(args("ui_tile_box", 5), (std::vector<uint16_t>{88, 8, 200, 114, 0}));
  EXPECT_EQ(args("ui_tile_box", 5, 3), (std::vector<uint16_t>{96, 74, 192, 96, 1}));
  // Sprite n's entry lies 8 * n - 6 bytes into the atlas. Sprite 21 is at 162, which with the
  // atlas offset 0x10 makes 178.
  EXPECT_EQ(args("draw_sprite", 4), (std::vector<uint16_t>{0x0010 + 8 * 21 - 6, 0x6000, 97, 12}));
  // Speed 30 pressed, then the labels 26..28.
  const uint16_t tiles[][3] = {{8 * 25 - 6, 96, 98}, {8 * 24 - 6, 130, 98}, {8 * 25 - 6, 164, 98},
                               {8 * 26 - 6, 97, 99}, {8 * 27 - 6, 131, 99}, {8 * 28 - 6, 165, 99}};
  // The three buttons come first, then the three labels one pixel to the right and below. Tile 24
  // is the pressed button and 25 the raised one.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(args("draw_atlas_tile", 3, i), (std::vector<uint16_t>{tiles[i][0], tiles[i][1], tiles[i][2]})) << i;
  EXPECT_EQ(args("text_draw_center", 2, 2), (std::vector<uint16_t>{144, 68}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(args("options_draw_switch", 1, i), std::vector<uint16_t>{uint16_t(i == 1 ? 0 : 30)});
    const std::vector<uint16_t> blit = args("blit_transparent", 10, i);
    // Each switch is drawn into the shared bitmap and copied out before the next one is drawn. The
    // copy takes 32 by 10 pixels from column 32, and the rows are 24 apart: 36, 60 and 84.
    EXPECT_EQ(blit, (std::vector<uint16_t>{0x0020, 0x6100, off_of(dg_far(ds::screen_bitmap)), seg_of(dg_far(ds::screen_bitmap)),
                                           128, uint16_t(36 + 24 * i), 32, 0, 32, 10}));
  }
  EXPECT_EQ(calls().back(), "present_frame");
  // The atlas pointer must be left on this room's bitmap, since the tiles are drawn through it.
  EXPECT_EQ(dg_far(ds::atlas_ptr), 0x60000010u);
  // The fourth speed: the wider panel and its four buttons.
  fourth_speed_opt = 1;
  r.calls.clear();
  options_draw();
  EXPECT_EQ(args("ui_tile_box", 5), (std::vector<uint16_t>{72, 8, 216, 114, 0}));
  EXPECT_EQ(args("ui_tile_box", 5, 1), (std::vector<uint16_t>{80, 26, 208, 48, 1}));
  // The fourth button follows the first three and their labels, hence index 6. It is raised,
  // because the speed is still 30.
  EXPECT_EQ(args("draw_atlas_tile", 3, 6), (std::vector<uint16_t>{8 * 25 - 6, 180, 98}));
}

// The panel shows columns 32 to 63 of the bitmap. At value 0 the first text is centred at 49,
// inside that window; at 30 it moves to 19 and the second one comes from 79 to 49. So one text
// shows at either end.
TEST_F(ControlCenter, TheSwitchPictureSlidesItsKnobAndTextsByTheValue) {
  for (uint16_t v : {0, 30}) {
    r.calls.clear();
    const uint64_t t0 = T;
    options_draw_switch(v);
    EXPECT_EQ(T - t0, 56u);
    // The test's direct call is not recorded, just what the routine calls. Sprite 22 has to come
    // last, because it is laid over the knob and the texts.
    EXPECT_EQ(calls(), (V{"draw_sprite_to", "text_draw_center_to", "text_draw_center_to", "draw_sprite_to"}));
    EXPECT_EQ(args("draw_sprite_to", 6), (std::vector<uint16_t>{0x0010 + 8 * 23 - 6, 0x6000, 0x20, 0x6100, uint16_t(33 - v), 1}));
    // The y is -6, passed as the word 0xFFFA.
    EXPECT_EQ(args("text_draw_center_to", 2, 0), (std::vector<uint16_t>{uint16_t(49 - v), uint16_t(-6)}));
    EXPECT_EQ(args("text_draw_center_to", 2, 1), (std::vector<uint16_t>{uint16_t(79 - v), uint16_t(-6)}));
    // The covering sprite stays at column 32 whatever the value is.
    EXPECT_EQ(args("draw_sprite_to", 6, 1), (std::vector<uint16_t>{0x0010 + 8 * 22 - 6, 0x6000, 0x20, 0x6100, 32, 0}));
  }
}

// The value moves by 2 until it reaches 0 or 30, so 4 needs two steps. An odd value such as 7
// meets neither end: after 0x8000 steps it has moved 65536, the word has wrapped, and it stands at
// 7 again.
TEST_F(ControlCenter, AToggleSlidesInStepsOfTwoToTheOtherEnd) {
  struct Case {
    uint16_t from, to;
    int steps;
  } cases[] = {{0, 30, 15}, {30, 0, 15}, {4, 0, 2}, {7, 7, 0x8000}};
  for (const Case& c : cases) {
    dg_set_word(ds::music_switch, c.from);
    r.calls.clear();
    const uint64_t t0 = T;
    ui_animate_toggle(far_make(DGROUP_SEG, ds::music_switch), 128, 84);
    // 19 for the call and 28 a step: the full slide costs 19 + 15 * 28 = 439.
    EXPECT_EQ(T - t0, 19u + 28u * uint64_t(c.steps)) << c.from;
    EXPECT_EQ(dg_word(ds::music_switch), c.to);
    // Guards front() and back() below against an empty list.
    ASSERT_GE(r.calls.size(), 2u);
    EXPECT_EQ(calls().front(), "cursor_hide");
    EXPECT_EQ(calls().back(), "cursor_show");
    // Leaves out the wrapping case, whose first value is not described by the formula below.
    if (c.steps < 20) {
      // The value is changed before it is drawn, so the first picture already shows 2 or 28 and
      // not the resting position.
      EXPECT_EQ(args("options_draw_switch", 1, 0), std::vector<uint16_t>{uint16_t(c.from == 0 ? 2 : c.from - 2)});
      EXPECT_EQ(args("blit_transparent", 10, c.steps - 1)[4], 128);
      EXPECT_EQ(args("blit_transparent", 10, c.steps - 1)[5], 84);
      // Every step is presented by itself, or the slide would not be seen.
      EXPECT_EQ(r.find("present_frame", c.steps - 1) != nullptr, true);
    }
  }
}

}  // namespace
