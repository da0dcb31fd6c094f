// The room board (signs by room and owner, labels, captions), the building plan (door marks by
// station and studio) and the transmitter map with its information (coverage columns, the sums).
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "room_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// Checks pixels, texts and call counts that three screens leave behind: the info board, the
// building plan and the transmitter map with its coverage run. BoardFix replaces the routines
// these screens call with fixed answers and counters, and clears the studio, floor and door
// records so that a test fills in just the doors it needs. TxFix builds on it with maps, player
// names and empty transmitter slots. Each picture bank has its own colour range, so one pixel
// tells which entry was drawn. The counters are shared globals, which makes the reset in SetUp
// necessary before every test.
int clock_stops = 0, clock_starts = 0, builds = 0;
uint32_t millions_value = 0;

// Ignores both arguments and hands out a new heap text on each call, so every label on the board
// reads "LAB" whichever door it belongs to.
void label_standin() {
  stub_run<"ww", 32>(+[](uint16_t, uint16_t) -> uint32_t { return heap_text("LAB"); });
}
void clock_stop_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(++clock_stops); });
}
void clock_start_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(++clock_starts); });
}
void coverage_standin() {
  stub_run<"w", 0>(+[](uint16_t) { ++builds; });
}
// Covered cells: class 1, 10, 100 by column; the population everywhere above row 100.
constexpr uint16_t kCoverage = 0x5400, kPopulation = 0x5500;
void density_standin() {
  stub_run<"wwl", 16>(+[](uint16_t j, uint16_t k, uint32_t map) -> uint16_t {
    if (map >> 16 == kCoverage) return j % 4 == 0 ? 1 : j % 4 == 1 ? 10 : j % 4 == 2 ? 100 : 0;
    return k < 100 ? 1 : 0;
  });
}
// A constant sum keeps the derived figures checkable by hand, whatever area is asked for.
void sum_standin() {
  stub_run<"wwwwl", 32>(+[](uint16_t, uint16_t, uint16_t, uint16_t, uint32_t) -> uint32_t { return 1001; });
}
// Keeps the raw number before it becomes text, since the screen itself shows just "M".
void millions_standin() {
  stub_run<"lw", 32>(+[](uint32_t v, uint16_t) -> uint32_t {
    millions_value = v;
    return heap_text("M");
  });
}
void band_standin() {
  stub_run<"wwwww", 0>(+[](uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {});
}

struct BoardFix : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    clock_stops = clock_starts = builds = 0;
    millions_value = 0;
    native_plant(rt::door_label_text.seg, rt::door_label_text.off, label_standin, 1);
    native_plant(rt::door_board_pos.seg, rt::door_board_pos.off, board_pos_standin, 1);
    native_plant(rt::game_clock_stop.seg, rt::game_clock_stop.off, clock_stop_standin, 1);
    native_plant(rt::game_clock_start.seg, rt::game_clock_start.off, clock_start_standin, 1);
    native_plant(rt::coverage_build.seg, rt::coverage_build.off, coverage_standin, 1);
    native_plant(rt::map_density_at.seg, rt::map_density_at.off, density_standin, 1);
    native_plant(rt::map_sum_population.seg, rt::map_sum_population.off, sum_standin, 1);
    native_plant(rt::format_millions.seg, rt::format_millions.off, millions_standin, 1);
    plant_standin(rt::ui_band.seg, rt::ui_band.off, band_standin);
    // Entry k of this bank is drawn in colour 0x90 + k, which is how the tests name the picture
    // they expect.
    dg_set_far(ds::room_slots.at(1), bank(0x5000, 18, 1, 8, 0x90));
    dg_set_far(ds::border_bank, bank(0x5E00, 12, 1, 1, 0xA0));
    for (int s = 0; s < 13; ++s)
      for (int b = 0; b < 16; ++b) dg_set_byte(uint16_t(ds::studios.at(s) + b), 0);
    for (int f = 0; f <= 13; ++f)
      for (int b = 0; b < 122; ++b) dg_set_byte(uint16_t(ds::floors.at(f) + b), 0);
    for (int i = 0; i < 104; ++i) dg_set_byte(uint16_t(ds::door_index.at(1) + i), 0);
  }
  // A floor record holds parallel byte arrays, one per property, so door k is spread over five of
  // them at the same index. There is no range check on k.
  static void door(int f, int k, uint8_t kind, uint8_t room, uint8_t sign, uint8_t owner, uint8_t studio) {
    const uint16_t at = ds::floors.at(f);
    dg_set_byte(uint16_t(at + offsetof(ds::floor_rec, door_kind) + k), kind);
    dg_set_byte(uint16_t(at + offsetof(ds::floor_rec, room) + k), room);
    dg_set_byte(uint16_t(at + offsetof(ds::floor_rec, sign) + k), sign);
    dg_set_byte(uint16_t(at + offsetof(ds::floor_rec, owner) + k), owner);
    dg_set_byte(uint16_t(at + offsetof(ds::floor_rec, studio) + k), studio);
  }
  // A place on the board is a pair of bytes, the floor and then the door on that floor, so place k
  // begins 2 * k bytes into record i.
  static void board_place(int i, int k, int f, int d) {
    dg_set_byte(uint16_t(ds::door_index.at(i) + 2 * k), uint8_t(f));
    dg_set_byte(uint16_t(ds::door_index.at(i) + 2 * k + 1), uint8_t(d));
  }
};

using RoomBoard = BoardFix;

TEST_F(RoomBoard, SignsLabelsAndCaptions) {
  cells_on_marked();
  texts({{96, "ROOMS"}, {136, "FLOORS"}});
  door(3, 0, 1, 5, 1, 2, 0);  // a station 2 room with a sign
  door(3, 1, 1, 0, 0, 0, 0);  // no room
  door(3, 2, 1, 7, 0, 0, 0);  // a room without owner
  // Row 2's four places appear at x 7, 82, 166 and 241 on y 94, in this order. Door 120 stands for
  // a place with no door and must give the empty picture instead of being looked up in the floor
  // record.
  board_place(2, 0, 3, 0), board_place(2, 1, 3, 1), board_place(2, 2, 3, 120), board_place(2, 3, 3, 2);
  board_place(1, 0, 3, 1);
  ui_draw_info_board();
  EXPECT_EQ(screen(7, 94), kBankBase + 3) << "station 2's room";
  EXPECT_EQ(screen(82, 94), kBankBase + 1);
  EXPECT_EQ(screen(166, 94), kBankBase + 7) << "an empty place";
  EXPECT_EQ(screen(241, 94), kBankBase + 5);
  EXPECT_EQ(row_glyphs(14, 78, 95), glyphs("LAB"));
  // Place 1 has room number 0, so it gets a picture but no label text.
  EXPECT_TRUE(row_glyphs(89, 150, 95).empty());
  EXPECT_EQ(screen(7, 102), kBankBase + 5) << "floor 1's caption over its sign";
  EXPECT_EQ(row_glyphs(8, 60, 103), glyphs("FLOORS"));
  EXPECT_EQ(row_glyphs(242, 300, 103), glyphs("ROOMS"));
  EXPECT_EQ(screen(155, 5), kBankBase + 6);
  // The board has to leave the font selector at 0 for whatever draws next.
  EXPECT_EQ(dg_word(ds::font_selector), 0);
  expect_screen_goldens("screens_room_board");
}

using BuildingPlan = BoardFix;

// Five doors on one floor cover the ways a mark is chosen: by the room's owner, by the studio's
// renter and by the studio's own station. The other floors are zeroed, so the recorded position
// requests also prove that doors of kind 0 are skipped.
TEST_F(BuildingPlan, DoorMarks) {
  cells_on_marked();
  door(1, 0, 1, 5, 0, 2, 0);  // station 2's room
  door(1, 1, 2, 9, 0, 0, 3);  // studio 3 offered
  door(1, 2, 3, 9, 0, 0, 4);  // studio 4 rented by station 1
  door(1, 3, 1, 9, 0, 0, 5);  // studio 5 belonging to station 2
  door(1, 4, 2, 9, 0, 0, 6);  // studio 6 without renter
  // Byte 3 of a studio record names the renter, with 0xFF for a studio on offer and 0 for none;
  // both end in mark 12. Byte 15 names the station it belongs to, and studio 5 gets mark 14 from
  // it.
  dg_set_byte(uint16_t(ds::studios.at(3) + 3), 0xFF);
  dg_set_byte(uint16_t(ds::studios.at(4) + 3), 1);
  dg_set_byte(uint16_t(ds::studios.at(5) + 15), 2);
  dg_set_byte(uint16_t(ds::studios.at(6) + 3), 0);
  ui_draw_building_plan();
  EXPECT_EQ(door_positions, (std::vector<std::vector<uint16_t>>{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}));
  const uint8_t want[] = {6, 12, 2, 14, 12};
  // The marks stand 30 pixels apart, so door 3 is looked for at x 30 * 3 + 21 = 111.
  for (int j = 0; j < 5; ++j) EXPECT_EQ(screen(30 * j + 21, 90), 0x90 + want[j]) << j;
  EXPECT_EQ(screen(26, 7), 0x99) << "the plan's heading picture";
  EXPECT_EQ(screen(169, 7), 0x9A) << "the right column's first floor";
  expect_screen_goldens("screens_building_plan");
}

// Sets up station 2 as the shown station, the current player and the room's owner, with all its
// transmitter slots empty. It replaces the bank in room slot 1 that BoardFix installed, so
// BoardFix::SetUp has to come first.
struct TxFix : BoardFix {
  void SetUp() override {
    BoardFix::SetUp();
    dg_set_far(ds::room_slots.at(0), bank(0x5200, 1, 22, 110, 0x20));  // the map picture
    // Pictures one row high: a coverage cell's colour stays beside its transparent corner.
    dg_set_far(ds::room_slots.at(1), bank(0x5000, 18, 1, 1, 0x90));
    dg_set_far(ds::coverage_map, far_make(kCoverage, 0)), dg_set_far(ds::population_map, far_make(kPopulation, 0));
    const char* names[] = {"", "A1", "A2", "A3"};
    for (int p = 1; p <= 3; ++p) {
      dg_set_far(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, name)), heap_text(names[p]));
      dg_set_far(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, second_name)), heap_text(names[p]));
      dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), 0);
    }
    texts({{97, "#s/#d/#s"}, {313, "F1"}, {339, "F2"}});
    dg_set_word(ds::shown_station, 2), dg_set_word(ds::current_player, 2), dg_set_word(ds::room_owner, 2);
    // Slot 0 is cleared as well: it holds the station's totals, which the information test reads
    // back.
    for (int s = 0; s <= 32; ++s)
      for (int b = 0; b < 14; ++b) dg_set_byte(uint16_t(tx_slot(s) + b), 0);
  }
  // Slots are 14 bytes each within station 2's block. Slot 0 takes the totals, 1 and 2 are the
  // left and right satellites, and transmitters on the map start at 3.
  static uint16_t tx_slot(int s) { return uint16_t(ds::transmitter_slot.at(2) + 14 * s); }
  // The nonzero dword at offset 4 is what makes a slot count as present; writing 0 there removes
  // it again. Status 2 marks one sold today, which is neither drawn nor counted.
  static void tx(int s, int x, int y, uint16_t status = 0) {
    dg_set_dword(uint16_t(tx_slot(s) + 4), 500);
    dg_set_word(uint16_t(tx_slot(s) + 8), uint16_t(x)), dg_set_word(uint16_t(tx_slot(s) + 10), uint16_t(y));
    dg_set_word(uint16_t(tx_slot(s) + 12), status);
  }
};

using TransmitterMap = TxFix;

// The argument selects what is drawn: 5 shows that slot alone, so even the existing left satellite
// appears as an empty place, while 0 shows them all. A transmitter's pixel is tested at x + 49, y
// + 4, so slot 5 at (20, 30) is found at (69, 34).
TEST_F(TransmitterMap, MapLegendAndOneTransmitter) {
  cells_on_marked();
  dg_set_byte(uint16_t(ds::player_record.at(3) + offsetof(ds::player_rec, out_of_play)), 1);
  dg_set_word(ds::room_mode, 3);
  tx(1, 0, 0), tx(3, 100, 50), tx(5, 20, 30), tx(6, 60, 60, 2);
  ui_draw_transmitter_map(5);
  EXPECT_EQ(screen(41, 4), 0x21) << "the map";
  EXPECT_EQ(screen(69, 34), 0x90 + 4) << "transmitter 5 of station 2";
  EXPECT_NE(screen(149, 54), 0x90 + 4) << "only that one";
  EXPECT_EQ(screen(6, 70), 0x90 + 7) << "the left satellite's empty place";
  EXPECT_EQ(screen(257, 68), 0x90 + 8);
  EXPECT_EQ(screen(257, 81), 0x90 + 14) << "the shown station's mark";
  EXPECT_NE(screen(257, 94), 0x90 + 10) << "station 3 is out of play";
  EXPECT_EQ(row_glyphs(258, 310, 70), glyphs("A1"));
  EXPECT_EQ(screen(265, 49), 0x90 + 12) << "room mode 3";
  EXPECT_EQ(row_glyphs(266, 310, 25), glyphs("F1"));

  ui_draw_transmitter_map(0);
  EXPECT_EQ(screen(6, 70), 0x90 + 2) << "the left satellite";
  EXPECT_EQ(screen(149, 54), 0x90 + 4);
  EXPECT_NE(screen(109, 64), 0x90 + 4) << "sold today";
  EXPECT_EQ(screen(221, 40), 0x90 + 6) << "no right satellite";
  expect_screen_goldens("screens_transmitter_map");
}

// Runs the four satellite combinations. Each missing satellite leaves its half of the columns to
// be drawn, which adds 42 presents: 2 with both, 44 with one and 86 with none.
TEST_F(TransmitterMap, InformationCoverageAndSums) {
  cells_on_marked();
  struct {
    bool left, right;
    int presents;  // one for each even column drawn, and two more
  } cases[] = {{true, true, 2}, {false, true, 42 + 2}, {false, false, 84 + 2}, {true, false, 42 + 2}};
  for (const auto& c : cases) {
    presents = 0;
    // Satellites from the previous case would otherwise stay in their slots, since tx only ever
    // adds.
    for (int s = 1; s <= 2; ++s) dg_set_dword(uint16_t(tx_slot(s) + 4), 0);
    if (c.left) tx(1, 0, 0);
    if (c.right) tx(2, 0, 0);
    tx(3, 10, 10), tx(4, 20, 20, 2);
    // Wipes the last case's picture, so a column it drew cannot satisfy this case's check.
    bitmap(kScreen, 40, 200, 0xEE);
    ui_transmitter_info(2, 0, 0);
    EXPECT_EQ(presents, c.presents) << c.left << c.right;
    // Column 0 is drawn unless the left satellite covers it, column 164 unless the right one does
    // (both of class 1; a cell's picture shows beside its transparent corner).
    EXPECT_EQ(screen(49, 30), !c.left ? 0x90 + 16 : 0x21) << c.left << c.right;
    EXPECT_EQ(screen(164 + 49, 30), !c.right ? 0x90 + 16 : 0x21) << c.left << c.right;
  }
  // One stop, one start and one coverage build per case: the clock calls must stay paired.
  EXPECT_EQ(clock_stops, 4);
  EXPECT_EQ(clock_starts, 4);
  EXPECT_EQ(builds, 4);
  EXPECT_EQ(dg_s32(uint16_t(tx_slot(0) + 4)), 1001);
  // 1001 * 61.6 is 61661.6, and the fraction is dropped.
  EXPECT_EQ(dg_s32(tx_slot(0)), 61661) << "61.6 times the reach";
  EXPECT_EQ(millions_value, 1001u * 2464u);
  // The values are those of the last case, left satellite only. Slot 4 has status 2 and is left
  // out, which gives 2.
  EXPECT_EQ(row_glyphs(220, 319, 12), glyphs("A2/2/M")) << "the left satellite and transmitter 3 count";
  expect_screen_goldens("screens_transmitter_info");
  // With 7 as the second argument the call hands its last argument back unchanged.
  EXPECT_EQ(ui_transmitter_info(2, 7, 0x4321), 0x4321);
}

}  // namespace
