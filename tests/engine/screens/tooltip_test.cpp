// Tooltips: the hit test table (room, mode, cursor, state -> code, place, size, item, selection)
// and the state machine (drawn once, drawn over, erased first, forgotten, left alone).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "game/records.h"
#include "cards_fixture.h"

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
    native_plant(0x0AA4, 0x2197, hotspot_standin, 1);
    native_plant(0x1DA8, 0x1EC6, clock_hour_standin, 1);
    native_plant(0x24B8, 0x1BFD, programme_standin, 1);
    native_plant(0x1DA8, 0x4481, rudar_standin, 1);
    native_plant(0x1DA8, 0x1CC2, board_pos_standin, 1);
    plant_standin(0x0ED7, 0x1775, band_to_standin);
    set(ds::current_player, kP), set(ds::room_owner, kP);
    set(ds::cursor_show_count, 1);
    set(ds::day_end_active, 0);
    set(ds::tooltip_code, 0), set(ds::tooltip_room, 0xFFFF), set(ds::tooltip_refresh, 0);
    for (int f = 0; f <= 13; ++f)
      for (int b = 0; b < 122; ++b) host_write8(DGROUP_SEG, uint16_t(ds::floors.at(f) + b), 0);
    for (int s = 0; s < 13; ++s)
      for (int b = 0; b < 16; ++b) host_write8(DGROUP_SEG, uint16_t(ds::studios.at(s) + b), 0);
    texts({{81, "D#d"}, {375, "V#s"}, {339, "CAT"}, {108, "FREE"}, {227 + 64, "AG"}});
    put_text(ds::tooltip_layout_day, "-01");
    put_text(ds::tooltip_layout_door, "107 --- 1-- --- 1-- --- 1--");
    put_text(ds::tooltip_layout_vizar, "303 1-- 1--");
    put_text(ds::tooltip_layout_agency, "302 2--");
    set(ds::game_day, 7);
  }
  static void put_text(uint16_t at, const char* s) {
    for (int i = 0; i == 0 || s[i - 1]; ++i) host_write8(DGROUP_SEG, uint16_t(at + i), uint8_t(s[i]));
  }
  static void at(int room, int mode, int x, int y, int hotspot) {
    set(ds::current_room, uint16_t(room)), set(ds::room_mode, uint16_t(mode));
    set(ds::cursor_x, uint16_t(x)), set(ds::cursor_y, uint16_t(y));
    hot = hotspot;
  }
};

using TooltipTable = TipFix;

TEST_F(TooltipTable, EveryRoomsHitTest) {
  // The rooms' state the cases read.
  for (int n = 1; n <= 10; ++n) {
    set(ds::dealer_offer.at(n), uint16_t(10 + n));
    host_write8(DGROUP_SEG, uint16_t(ds::dealer_offer.at(n) + offsetof(ds::dealer_offer_rec, days_left)), 0);
  }
  far_set_word(rec_lot(3), 0, 1004);
  set(ds::case_items.at(1), 15);
  set(ds::script_offer.at(2), 5), set(uint16_t(ds::script_offer.at(2) + 2), 0);
  const uint16_t list = ds::library_lists.at(kP);
  set(uint16_t(list + 8 * 2 + 2), 6);
  host_write8(DGROUP_SEG, uint16_t(list + 96 + 2), 2);
  set(ds::archive_genre_shown, 2);
  set(ds::ad_offer.at(4), 21), set(uint16_t(ds::ad_offer.at(4) + 2), 0);
  set(ds::located_place, 7);
  host_write8(DGROUP_SEG, uint16_t(ds::floors.at(2) + offsetof(ds::floor_rec, door_kind)), 1);
  // A three-hour film from slot 1; the planner's slot 3 is its last hour.
  set(uint16_t(ds::day_schedule.at(kP) + 2 * 3), 9999);
  set(uint16_t(ds::day_schedule.at(kP) + offsetof(ds::day_schedule_rec, ad) + 2 * 3), 3007);
  set(ds::contract_count.at(kP), 2);
  set(ds::contract_slot.at(kP), 3), set(uint16_t(ds::contract_slot.at(kP) + 7), 7);
  set(ds::shop_category, 0), set(ds::shop_actor_first, 0), set(ds::shop_list, 0);
  set(ds::audience_chart_day.at(0), 1), set(ds::chart_station, kP), set(ds::planner_chart_kind, 0);
  set(uint16_t(ds::day_schedule.at(kP) + 2 * 1), 5), set(uint16_t(ds::day_schedule.at(kP) + 2 * 2), 9999);
  set(ds::current_studio, 2), set(ds::studios.at(2), 9);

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
    set(ds::tooltip_code, 0), set(ds::tooltip_room, 0xFFFF);
    at(c.room, c.mode, c.x, c.y, c.hotspot);
    hour = 5;
    tooltip_update();
    EXPECT_EQ(int16_t(w(ds::tooltip_code)), c.code) << c.what;
    EXPECT_EQ(w(ds::tooltip_shown_x), c.tx) << c.what;
    EXPECT_EQ(w(ds::tooltip_shown_y), c.ty) << c.what;
    EXPECT_EQ(w(ds::tooltip_width), c.width) << c.what;
    EXPECT_EQ(w(ds::tooltip_lines), c.lines) << c.what;
  }
  // What the cases hand to the cards.
  at(31, 0, 240, 40, 16);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_sel), 1) << "the contract of the ad";
  at(31, 7, 155, 100, 0);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_hour), 3);
  EXPECT_EQ(w(ds::tooltip_row), 1) << "backtracked to the film's first hour";
  at(8, 0, 233, 30, 33);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_item), 15);
  // Hour 0: no channel status; the small areas are tested instead.
  hour = 0;
  at(0, 0, 50, 125, 0);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_code), 0);
}

TEST_F(TooltipTable, ArrowHiddenOrNightDoesNothing) {
  at(14, 0, 100, 50, 74);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_code), 5000);
  set(ds::cursor_show_count, 0);
  at(30, 0, 100, 50, 0);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_code), 5000) << "a hidden arrow in the room area: the tooltip stays";
  set(ds::cursor_show_count, 1);
  set(ds::day_end_active, 1);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_code), 5000);
}

using TooltipShow = TipFix;

TEST_F(TooltipShow, DrawnOnceOverErasedForgotten) {
  cells_on_marked();
  // A text tooltip of three banded lines: each drawing shows as three bands.
  at(14, 0, 100, 50, 74);
  tooltip_update();
  EXPECT_EQ(bands, 3);
  EXPECT_EQ(presents, 0);
  EXPECT_EQ(w(ds::tooltip_visible), 1);
  expect_display_goldens(0, 120, "screens_tooltip_text");
  tooltip_update();
  EXPECT_EQ(bands, 3) << "the same code at the same place is drawn once";
  set(ds::tooltip_refresh, 1);
  tooltip_update();
  EXPECT_EQ(bands, 6) << "a refresh draws it again, over the old one";
  EXPECT_EQ(presents, 0);

  // The planner: a new code at the same place draws over; another place erases first.
  at(31, 0, 100, 40, 15);
  set(uint16_t(ds::day_schedule.at(kP) + 2 * 3), 5);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_code), 777);
  EXPECT_EQ(presents, 0) << "a room change forgets the tooltip; nothing to erase";
  programme_answer = 778;
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_code), 778);
  EXPECT_EQ(presents, 0);
  at(31, 0, 200, 40, 15);
  tooltip_update();
  EXPECT_EQ(presents, 1) << "another place: the old window is erased first";
  at(31, 0, 200, 40, 0);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_code), 0);
  EXPECT_EQ(w(ds::tooltip_visible), 0);
  EXPECT_EQ(presents, 2);
  tooltip_update();
  EXPECT_EQ(presents, 2) << "nothing shown, nothing to remove";
}

TEST_F(TooltipShow, MapRedrawsOnlyOnMotion) {
  at(25, 1, 100, 50, 0);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_visible), 1);
  set(ds::tooltip_visible, 0);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_visible), 0) << "the cursor stood still";
  at(25, 1, 101, 50, 0);
  tooltip_update();
  EXPECT_EQ(w(ds::tooltip_visible), 1) << "it moved";
  EXPECT_EQ(w(ds::cursor_show_count), 1) << "the map's tooltip leaves the arrow alone";
}

}  // namespace
