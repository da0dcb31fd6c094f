// Tooltips: the hit test table (room, mode, cursor, state -> code, place, size, item, selection)
// and the state machine (drawn once, drawn over, erased first, forgotten, left alone).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "game/records.h"
#include "cards_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

int hot = 0, hour = 2, rudar = 1, bands = 0;
uint16_t programme_answer = 777;
void hotspot_standin() {
  stub_run<"w", 16>(+[](uint16_t) -> uint16_t { return uint16_t(hot); });
}
void clock_hour_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(hour); });
}
void programme_standin() {
  stub_run<"ww", 16>(+[](uint16_t, uint16_t) -> uint16_t { return programme_answer; });
}
void rudar_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(rudar); });
}
void band_to_standin() {
  stub_run<"wwwwwl", 0>(+[](uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint32_t) { ++bands; });
}

constexpr uint16_t kP = 1;

struct TipFix : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    // The cards the table's codes draw ask the game data and the rules: recorders.
    cardfix::plant_card_standins();
    hot = 0, hour = 2, rudar = 1, bands = 0, programme_answer = 777;
    native_plant(rt::ui_hotspot_at_cursor.seg, rt::ui_hotspot_at_cursor.off, hotspot_standin, 1);
    native_plant(rt::clock_hour.seg, rt::clock_hour.off, clock_hour_standin, 1);
    native_plant(rt::sched_program_at.seg, rt::sched_program_at.off, programme_standin, 1);
    native_plant(rt::rudar_daily_update.seg, rt::rudar_daily_update.off, rudar_standin, 1);
    native_plant(rt::door_board_pos.seg, rt::door_board_pos.off, board_pos_standin, 1);
    plant_standin(rt::ui_band_to.seg, rt::ui_band_to.off, band_to_standin);
    dg_set_word(ds::current_player, kP), dg_set_word(ds::room_owner, kP);
    dg_set_word(ds::cursor_show_count, 1);
    dg_set_word(ds::day_end_active, 0);
    dg_set_word(ds::tooltip_code, 0), dg_set_word(ds::tooltip_room, 0xFFFF), dg_set_word(ds::tooltip_refresh, 0);
    for (int f = 0; f <= 13; ++f)
      for (int b = 0; b < 122; ++b) dg_set_byte(uint16_t(ds::floors.at(f) + b), 0);
    for (int s = 0; s < 13; ++s)
      for (int b = 0; b < 16; ++b) dg_set_byte(uint16_t(ds::studios.at(s) + b), 0);
    texts({{81, "D#d"}, {375, "V#s"}, {339, "CAT"}, {108, "FREE"}, {227 + 64, "AG"}});
    put_text(ds::tooltip_layout_day, "-01");
    put_text(ds::tooltip_layout_door, "107 --- 1-- --- 1-- --- 1--");
    put_text(ds::tooltip_layout_vizar, "303 1-- 1--");
    put_text(ds::tooltip_layout_agency, "302 2--");
    dg_set_word(ds::game_day, 7);
  }
  static void put_text(uint16_t at, const char* s) {
    for (int i = 0; i == 0 || s[i - 1]; ++i) dg_set_byte(uint16_t(at + i), uint8_t(s[i]));
  }
  // The glyphs of the first text line of the window at cell (tx, ty) on the display.
  static std::vector<uint8_t> window_glyphs(int tx, int ty) {
    for (int y = 8 * ty; y < 8 * ty + 24; ++y) {
      std::vector<uint8_t> v;
      for (int x = 8 * tx; x < 8 * (tx + 17) && x < 320; ++x)
        if (display(x, y) > 0xC0 && display(x, y) <= 0xD8) v.push_back(display(x, y));
      if (!v.empty()) return v;
    }
    return {};
  }
  static void at(int room, int mode, int x, int y, int hotspot) {
    dg_set_word(ds::current_room, uint16_t(room)), dg_set_word(ds::room_mode, uint16_t(mode));
    dg_set_word(ds::cursor_x, uint16_t(x)), dg_set_word(ds::cursor_y, uint16_t(y));
    hot = hotspot;
  }
};

using TooltipTable = TipFix;

TEST_F(TooltipTable, EveryRoomsHitTest) {
  // The rooms' state the cases read.
  for (int n = 1; n <= 10; ++n) {
    dg_set_word(ds::dealer_offer.at(n), uint16_t(10 + n));
    dg_set_byte(uint16_t(ds::dealer_offer.at(n) + offsetof(ds::dealer_offer_rec, days_left)), 0);
  }
  far_set_word(rec_lot(3), 0, 1004);
  dg_set_word(ds::case_items.at(1), 15);
  dg_set_word(ds::script_offer.at(2), 5), dg_set_word(uint16_t(ds::script_offer.at(2) + 2), 0);
  const uint16_t list = ds::library_lists.at(kP);
  dg_set_word(uint16_t(list + 8 * 2 + 2), 6);
  dg_set_byte(uint16_t(list + 96 + 2), 2);
  dg_set_word(ds::archive_genre_shown, 2);
  dg_set_word(ds::ad_offer.at(4), 21), dg_set_word(uint16_t(ds::ad_offer.at(4) + 2), 0);
  dg_set_word(ds::located_place, 7);
  dg_set_byte(uint16_t(ds::floors.at(2) + offsetof(ds::floor_rec, door_kind)), 1);
  // A three-hour film from slot 1; the planner's slot 3 is its last hour.
  dg_set_word(uint16_t(ds::day_schedule.at(kP) + 2 * 3), 9999);
  dg_set_word(uint16_t(ds::day_schedule.at(kP) + offsetof(ds::day_schedule_rec, ad) + 2 * 3), 3007);
  dg_set_word(ds::contract_count.at(kP), 2);
  dg_set_word(ds::contract_slot.at(kP), 3), dg_set_word(uint16_t(ds::contract_slot.at(kP) + 7), 7);
  dg_set_word(ds::shop_category, 0), dg_set_word(ds::shop_actor_first, 0), dg_set_word(ds::shop_list, 0);
  dg_set_word(ds::audience_chart_day.at(0), 1), dg_set_word(ds::chart_station, kP), dg_set_word(ds::planner_chart_kind, 0);
  dg_set_word(uint16_t(ds::day_schedule.at(kP) + 2 * 1), 5), dg_set_word(uint16_t(ds::day_schedule.at(kP) + 2 * 2), 9999);
  dg_set_word(ds::current_studio, 2), dg_set_word(ds::studios.at(2), 9);

  // Width and lines as the drawn card leaves them: the hit test's for text tooltips, presents and
  // the money and hour boxes, the card's own for the others.
  struct Case {
    const char* what;
    int room, mode, x, y, hotspot;
    int code, tx, ty, width, lines;
  };
  const Case cases[] = {
      {"panel: channel status", 0, 0, 50, 125, 0, 7000, 1, 6, 16, 7},
      {"panel: money box", 0, 0, 160, 130, 0, 17000, 17, 9, 8, 4},
      {"panel: hour box", 0, 0, 160, 150, 0, 18000, 12, 7, 14, 6},
      {"panel: day box", 0, 0, 160, 185, 0, 5000, 16, 12, 6, 1},
      {"y 120 is the room's", 25, 3, 160, 120, 0, 2007, 29, 9, 10, 4},
      {"dealer: overlapping tapes, the lower wins", 8, 0, 95, 70, 0, 11, 21, 1, 17, 12},
      {"dealer: tape 9", 8, 0, 160, 86, 0, 19, 1, 1, 17, 12},
      {"dealer: auction lot 3", 8, 4, 30, 55, 0, 1004, 21, 1, 17, 12},
      {"dealer: the case", 8, 0, 233, 30, 33, 15, 1, 1, 17, 12},
      {"screenplay agency: offer 2", 9, 0, 115, 40, 0, 6005, 20, 2, 18, 8},
      {"archive: genre shelf", 4, 0, 170, 60, 32, 6, 1, 1, 17, 12},
      {"ad agency: folder 4", 11, 0, 131, 62, 60, 3021, 23, 1, 15, 11},
      {"Vizar", 14, 0, 100, 50, 74, 5000, 21, 2, 17, 3},
      {"transmitter map: right satellite", 25, 0, 100, 50, 2, 2502, 12, 4, 10, 6},
      {"transmitter map: new site", 25, 1, 100, 50, 0, 2000, 29, 4, 10, 4},
      {"estate agent: floor 2, door 0", 62, 0, 25, 85, 0, 5020, 2, 1, 16, 7},
      {"planner: a programme", 31, 0, 100, 40, 15, 777, 21, 1, 17, 12},
      {"planner: the right half", 31, 0, 200, 40, 15, 777, 1, 1, 17, 12},
      {"planner: an ad", 31, 0, 240, 40, 16, 4007, 2, 1, 15, 11},
      {"planner statistics: the third hour of a film", 31, 7, 155, 100, 0, 14005, 12, 1, 20, 4},
      {"newsroom: agency 2", 2, 0, 100, 50, 64, 5291, 2, 6, 9, 2},
      {"supermarket: gift 1", 12, 3, 100, 20, 0, 16001, 9, 5, 9, 5},
      {"studio: the production", 5, 0, 100, 50, 41, 9009, 2, 2, 20, 9},
      {"shop: actor 1", 63, 0, 125, 20, 0, 13001, 1, 1, 12, 7},
      {"a room without tooltips", 30, 0, 100, 50, 33, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    dg_set_word(ds::tooltip_code, 0), dg_set_word(ds::tooltip_room, 0xFFFF);
    at(c.room, c.mode, c.x, c.y, c.hotspot);
    hour = 5;
    tooltip_update();
    EXPECT_EQ(dg_s16(ds::tooltip_code), c.code) << c.what;
    EXPECT_EQ(dg_word(ds::tooltip_shown_x), c.tx) << c.what;
    EXPECT_EQ(dg_word(ds::tooltip_shown_y), c.ty) << c.what;
    EXPECT_EQ(dg_word(ds::tooltip_width), c.width) << c.what;
    EXPECT_EQ(dg_word(ds::tooltip_lines), c.lines) << c.what;
  }
  // What the cases hand to the cards.
  at(31, 0, 240, 40, 16);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_sel), 1) << "the contract of the ad";
  at(31, 7, 155, 100, 0);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_hour), 3);
  EXPECT_EQ(dg_word(ds::tooltip_row), 1) << "backtracked to the film's first hour";
  at(8, 0, 233, 30, 33);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_item), 15);
  // Hour 0: no channel status; the small areas are tested instead.
  hour = 0;
  at(0, 0, 50, 125, 0);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_code), 0);
}

// The rooms the hit test has no row for give code 0 whatever the hotspot; the estate agent's plan
// finds the first door under the arrow floor by floor, door by door while the door kind is 1..3,
// and builds the door's text (and the studio in the item word) only when it will be drawn. Each row
// starts from the shown tooltip of its state: none, or a code at a place in the plan.
TEST_F(TooltipTable, PlanDoorsAndTheRoomsWithoutRows) {
  // The plan's doors (the stand-in puts door k of floor f at (30k + 20, 100 - 10f)): floor 2 has
  // kinds 1, 2, 3 and then none; floor 3 two doors; floor 4 a door of kind 4 before a door of kind
  // 1; floor 9 one door.
  const auto door = [](int f, int k, int kind, int studio) {
    dg_set_byte(uint16_t(ds::floors.at(f) + offsetof(ds::floor_rec, door_kind) + k), uint8_t(kind));
    dg_set_byte(uint16_t(ds::floors.at(f) + offsetof(ds::floor_rec, studio) + k), uint8_t(studio));
  };
  door(2, 0, 1, 0), door(2, 1, 2, 4), door(2, 2, 3, 5);
  door(3, 0, 1, 7), door(3, 1, 1, 8);
  door(4, 0, 4, 6), door(4, 1, 1, 6);
  door(9, 0, 2, 6);
  // Studios: 4 to let (rent 1,001), 5 rented by the player, 6 by station 2, 7 the player's own
  // (rented out to station 2), 8 station 3's.
  const auto studio = [](int s, int renter, int holder, int size, uint32_t rent) {
    const uint16_t r = ds::studios.at(s);
    dg_set_byte(uint16_t(r + offsetof(ds::studio_rec, renter)), uint8_t(renter));
    dg_set_byte(uint16_t(r + 15), uint8_t(holder));
    dg_set_byte(uint16_t(r + offsetof(ds::studio_rec, size)), uint8_t(size));
    dg_set_dword(uint16_t(r + offsetof(ds::studio_rec, rent)), rent);
  };
  studio(4, 0xFF, 0, 2, 1001), studio(5, kP, 0, 1, 700), studio(6, 2, 0, 3, 500), studio(7, 2, kP, 3, 900);
  studio(8, 0xFF, 3, 2, 800);
  texts({{109, "OFFER #l #d"}, {111, "MINE #l #d"}, {113, "OWN #d"}, {114, "OF #s #d"}});
  dg_set_far(uint16_t(ds::player_record.at(3) + offsetof(ds::player_rec, second_name)), heap_text("ZED"));

  struct Case {
    const char* what;
    int room, mode, x, y, hotspot;
    int shown, shown_x, shown_y;  // the tooltip on screen before (code 0: none)
    int code, tx, ty, width, lines, item, sel, door_x, door_y;
    const char* text;  // the door's text drawn; null: no window drawn
    int presents;
  };
  const Case cases[] = {
      {"plan: floor 2, door 0, no studio", 62, 0, 25, 85, 0, 0, 0, 0, 5020, 2, 1, 16, 7, 0, 0, 20, 80, "FREE", 0},
      {"plan: a studio to let, rent and a half", 62, 0, 55, 85, 0, 0, 0, 0, 5021, 2, 1, 16, 7, 4, 0, 50, 80,
       "OFFER 1501 2", 0},
      {"plan: the player's rented studio, the corner", 62, 0, 89, 90, 0, 0, 0, 0, 5022, 2, 1, 16, 7, 5, 0, 80, 80,
       "MINE 700 1", 0},
      {"plan: the player's own studio", 62, 0, 25, 75, 0, 0, 0, 0, 5030, 2, 1, 16, 7, 7, 0, 20, 70, "OWN 3", 0},
      {"plan: another station's studio", 62, 0, 50, 70, 0, 0, 0, 0, 5031, 2, 1, 16, 7, 8, 0, 50, 70, "OF ZED 2", 0},
      {"plan: two doors, the lower floor first", 62, 0, 25, 80, 0, 0, 0, 0, 5020, 2, 1, 16, 7, 0, 0, 20, 80, "FREE", 0},
      {"plan: floor 9 stands right", 62, 0, 29, 20, 0, 0, 0, 0, 5090, 22, 1, 16, 7, 6, 0, 20, 10, "FREE", 0},
      {"plan: past the corner, the last door asked", 62, 0, 30, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 10, nullptr, 0},
      {"plan: a door after a kind-4 door is never asked", 62, 0, 55, 65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 10,
       nullptr, 0},
      {"plan: after floor 2's last door", 62, 0, 115, 85, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 10, nullptr, 0},
      {"plan: another mode", 62, 1, 25, 85, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
      {"plan: the same door again, no text", 62, 0, 55, 85, 0, 5021, 2, 1, 5021, 2, 1, 16, 7, 0, 0, 50, 80, nullptr, 0},
      {"plan: another door at the same place, over", 62, 0, 55, 85, 0, 5020, 2, 1, 5021, 2, 1, 16, 7, 4, 0, 50, 80,
       "OFFER 1501 2", 0},
      {"plan: to the right side, erased first", 62, 0, 29, 20, 0, 5020, 2, 1, 5090, 22, 1, 16, 7, 6, 0, 20, 10, "FREE",
       1},
      {"plan: off the doors, removed", 62, 0, 115, 85, 0, 5020, 2, 1, 0, 0, 0, 0, 0, 0, 0, 20, 10, nullptr, 1},
      {"building view", 0, 0, 185, 100, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
      {"office", 1, 0, 100, 50, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
      {"office, coming from the plan: forgotten", 1, 0, 25, 85, 33, 5020, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
      {"boss", 3, 0, 100, 50, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
      {"estate agent", 10, 0, 25, 85, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
      {"room board", 13, 0, 100, 50, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
      {"room board from the building", 61, 0, 100, 50, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
      {"save room", 58, 0, 100, 50, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    dg_set_word(ds::tooltip_code, uint16_t(c.shown)), dg_set_word(ds::tooltip_refresh, 0), dg_set_word(ds::tooltip_visible, c.shown != 0);
    dg_set_word(ds::tooltip_room, 62), dg_set_word(ds::tooltip_room_mode, 0);
    dg_set_word(ds::tooltip_shown_x, uint16_t(c.shown_x)), dg_set_word(ds::tooltip_shown_y, uint16_t(c.shown_y));
    if (c.shown == 0) dg_set_word(ds::tooltip_room, 0xFFFF);
    dg_set_word(ds::tooltip_item, 0xEEEE), dg_set_word(ds::tooltip_sel, 0xEEEE);
    dg_set_word(ds::tooltip_door_pos.at(0), 0xEEEE), dg_set_word(ds::tooltip_door_pos.at(1), 0xEEEE);
    at(c.room, c.mode, c.x, c.y, c.hotspot);
    presents = 0, bands = 0;
    tooltip_update();
    EXPECT_EQ(dg_s16(ds::tooltip_code), c.code) << c.what;
    EXPECT_EQ(dg_word(ds::tooltip_shown_x), c.tx) << c.what;
    EXPECT_EQ(dg_word(ds::tooltip_shown_y), c.ty) << c.what;
    EXPECT_EQ(dg_word(ds::tooltip_width), c.width) << c.what;
    EXPECT_EQ(dg_word(ds::tooltip_lines), c.lines) << c.what;
    EXPECT_EQ(dg_s16(ds::tooltip_item), c.item) << c.what;
    EXPECT_EQ(dg_s16(ds::tooltip_sel), c.sel) << c.what;
    EXPECT_EQ(dg_word(ds::tooltip_door_pos.at(0)), c.door_x) << c.what;
    EXPECT_EQ(dg_word(ds::tooltip_door_pos.at(1)), c.door_y) << c.what;
    EXPECT_EQ(presents, c.presents) << c.what;
    // A door's window: bands on lines 0, 2, 4 and 6, its text on the first line.
    EXPECT_EQ(bands, c.text ? 4 : 0) << c.what;
    if (c.text) {
      EXPECT_EQ(window_glyphs(c.tx, c.ty), glyphs(c.text)) << c.what;
    }
    EXPECT_EQ(dg_word(ds::tooltip_text.at(0)), 0) << c.what << ": the text is given back";
  }
}

TEST_F(TooltipTable, ArrowHiddenOrNightDoesNothing) {
  at(14, 0, 100, 50, 74);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_code), 5000);
  dg_set_word(ds::cursor_show_count, 0);
  at(30, 0, 100, 50, 0);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_code), 5000) << "a hidden arrow in the room area: the tooltip stays";
  dg_set_word(ds::cursor_show_count, 1);
  dg_set_word(ds::day_end_active, 1);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_code), 5000);
}

using TooltipShow = TipFix;

TEST_F(TooltipShow, DrawnOnceOverErasedForgotten) {
  cells_on_marked();
  // A text tooltip of three banded lines: each drawing shows as three bands.
  at(14, 0, 100, 50, 74);
  tooltip_update();
  EXPECT_EQ(bands, 3);
  EXPECT_EQ(presents, 0);
  EXPECT_EQ(dg_word(ds::tooltip_visible), 1);
  expect_display_goldens(0, 120, "screens_tooltip_text");
  tooltip_update();
  EXPECT_EQ(bands, 3) << "the same code at the same place is drawn once";
  dg_set_word(ds::tooltip_refresh, 1);
  tooltip_update();
  EXPECT_EQ(bands, 6) << "a refresh draws it again, over the old one";
  EXPECT_EQ(presents, 0);

  // The planner: a new code at the same place draws over; another place erases first.
  at(31, 0, 100, 40, 15);
  dg_set_word(uint16_t(ds::day_schedule.at(kP) + 2 * 3), 5);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_code), 777);
  EXPECT_EQ(presents, 0) << "a room change forgets the tooltip; nothing to erase";
  programme_answer = 778;
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_code), 778);
  EXPECT_EQ(presents, 0);
  at(31, 0, 200, 40, 15);
  tooltip_update();
  EXPECT_EQ(presents, 1) << "another place: the old window is erased first";
  at(31, 0, 200, 40, 0);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_code), 0);
  EXPECT_EQ(dg_word(ds::tooltip_visible), 0);
  EXPECT_EQ(presents, 2);
  tooltip_update();
  EXPECT_EQ(presents, 2) << "nothing shown, nothing to remove";
}

TEST_F(TooltipShow, MapRedrawsOnlyOnMotion) {
  at(25, 1, 100, 50, 0);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_visible), 1);
  dg_set_word(ds::tooltip_visible, 0);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_visible), 0) << "the cursor stood still";
  at(25, 1, 101, 50, 0);
  tooltip_update();
  EXPECT_EQ(dg_word(ds::tooltip_visible), 1) << "it moved";
  EXPECT_EQ(dg_word(ds::cursor_show_count), 1) << "the map's tooltip leaves the arrow alone";
}

}  // namespace
