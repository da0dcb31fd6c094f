// The building view: the camera rule, the five-band picture drawn whole or scrolled by one floor,
// the day/night switch, the cabin's rows in each shaft window, doors, side scenery and the frame's
// explosion and banner, on banks whose entries each show their bank and number as a colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>
#include <map>
#include <utility>

#include "rtl/heap.h"
#include "core/clock.h"
#include "core/events.h"
#include "game/res.h"
#include "huffbank.h"
#include "screens/building.h"
#include "screens_fixture.h"
#include "../game/driver_ticks.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace scrfix;

int16_t hour = 0;
void clock_hour_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(hour); });
}

// A bank of n entries, cols x h unless sized otherwise, entry k in colour base + k but for its
// transparent top-left pixel.
using sizes = std::map<int, std::pair<uint16_t, uint16_t>>;
uint32_t sized_bank(uint16_t seg, int n, std::pair<uint16_t, uint16_t> size, const sizes& other, uint8_t base) {
  ww(seg, 0, uint16_t(n));
  uint16_t pix = 0x100;
  for (int k = 1; k <= n; ++k) {
    const auto [cols, h] = other.contains(k) ? other.at(k) : size;
    header(seg, uint16_t(8 * k - 6), cols, h, pix);
    for (int i = 0; i < cols * 8 * h; ++i) wb(seg, uint16_t(pix + i), i == 0 ? 0 : uint8_t(base + k));
    pix = uint16_t(pix + cols * 8 * h);
  }
  return far_make(seg, 0);
}

constexpr uint8_t kRes6 = 0x30, kRes7 = 0x10, kRes11 = 0x60, kRes13 = 0x80, kRes16 = 0xA0, kSide = 0xB0,
                  kRoof = 0xB8, kFigs = 0xE0;
constexpr uint16_t kView = 0x6000, kPacked = 0x5A00;
constexpr uint8_t kKinds[12][3] = {{9, 24, 24},  {11, 24, 24}, {13, 24, 24}, {20, 32, 17}, {21, 16, 13}, {22, 16, 10},
                                   {23, 24, 11}, {24, 16, 21}, {25, 24, 15}, {26, 32, 28}, {28, 24, 28}, {7, 8, 10}};

struct Building : Screens {
  void SetUp() override {
    Screens::SetUp();
    rtl_heap_install();  // the night scenery unpacks into the game's heap
    dg_set_far(ds::door_bank, sized_bank(0x4800, 30, {3, 24}, {{15, {1, 1}}, {17, {1, 1}}, {18, {1, 1}}, {30, {1, 1}}, {27, {4, 33}}}, kRes6));
    dg_set_far(ds::building_bank, sized_bank(0x4D00, 10, {1, 8}, {{7, {2, 13}}, {10, {2, 20}}}, kRes7));
    dg_set_far(ds::ground_bank, sized_bank(0x4E00, 16, {1, 1}, {{2, {7, 22}}, {3, {7, 22}}, {5, {1, 4}}}, kRes11));
    dg_set_far(ds::sign_bank, sized_bank(0x4F00, 18, {1, 8}, {{18, {2, 16}}}, kRes13));
    dg_set_far(ds::banner_bank, sized_bank(0x5000, 2, {3, 8}, {}, kRes16));
    dg_set_far(ds::side_scenery_bank, sized_bank(0x5100, 2, {7, 109}, {}, kSide));
    dg_set_far(ds::roof_bank, sized_bank(0x5500, 1, {26, 20}, {}, kRoof));
    dg_set_far(ds::figure_sprites, sized_bank(0x5700, 10, {2, 19}, {}, kFigs));
    dg_set_far(ds::bld_view_bitmap, bitmap(kView, 26, 150, 0));
    for (int d = 1; d <= 12; ++d)
      for (int i = 0; i < 3; ++i) dg_set_byte(uint16_t(ds::door_kind_table.at(d) + i), kKinds[d - 1][i]);
    for (int i = 0; i < 3; ++i) dg_set_byte(uint16_t(ds::floor_number_tpl + i), uint8_t("#d"[i]));
    for (int u = 0; u <= 13; ++u) {
      for (int i = 0; i < 122; ++i) dg_set_byte(uint16_t(ds::floors.at(u) + i), 0);
      dg_set_word(uint16_t(ds::floors.at(u) + offsetof(ds::floor_rec, wall_style)), 2);
    }
    for (int i = 0; i < 6; ++i) {  // steered figures standing where they want to be
      for (int b = 0; b < 30; b += 2) dg_set_word(uint16_t(ds::figures.at(i) + b), 0);
      dg_set_word(uint16_t(ds::figures.at(i) + ds::figure_kind), 2);
    }
    dg_set_word(ds::own_figure, 0);
    dg_set_word(ds::current_room, 0), dg_set_word(ds::game_phase, 0);
    dg_set_word(ds::elevator_speed, 3), dg_set_word(ds::elevator_floor, 1), dg_set_word(ds::elevator_subfloor, 0), dg_set_word(ds::elevator_stops, 0);
    dg_set_word(ds::bld_light, 1), dg_set_word(ds::bld_redraw, 1), dg_set_word(ds::bld_start_overlay, 0), dg_set_word(ds::bld_bomb_timer, 0);
    dg_set_word(ds::bld_last_top, 0), dg_set_word(ds::bld_scenery_camera, 0xFFFF);
    hour = 0;
    plant_standin(rt::clock_hour.seg, rt::clock_hour.off, clock_hour_standin);
    dg_set_word(ds::elevator_served, 0), dg_set_word(ds::door_message, 0);
  }
  static uint8_t vpx(int x, int y) { return bpx(far_make(kView, 0), x, y); }
  static void floor_byte(int u, size_t field, int slot, uint8_t v) {
    dg_set_byte(uint16_t(ds::floors.at(u) + field + slot), v);
  }
  static void render(int camera) {
    dg_set_word(ds::bld_camera, uint16_t(camera));
    bld_render_floors(uint16_t(camera));
  }
};

TEST_F(Building, CameraFollowsTheOwnFigureAndTheCabinInWholeSteps) {
  struct {
    int16_t floor, state, offset;
    int16_t camera;
  } cases[] = {{1, 0, 0, 0}, {5, 0, 3, 90}, {13, 0, 0, 321}, {12, 0, 0, 300},
               {5, 3, 3, 87}, {5, 3, 4, 90}, {5, 3, 0, 90}, {1, 3, -6, 0}, {12, 3, -21, 321}};
  for (const auto& c : cases) {
    dg_set_word(uint16_t(ds::figures.at(0) + offsetof(ds::figure_rec, floor)), uint16_t(c.floor));
    dg_set_word(uint16_t(ds::figures.at(0) + offsetof(ds::figure_rec, state)), uint16_t(c.state));
    dg_set_word(ds::elevator_subfloor, uint16_t(c.offset));
    dg_set_word(ds::camera_scratch, 0xBEEF);
    bld_camera_follow();
    EXPECT_EQ(dg_s16(ds::bld_camera), c.camera) << "floor " << c.floor << " state " << c.state << " offset " << c.offset;
    EXPECT_EQ(dg_s16(ds::camera_scratch), c.state == 3 ? 30 * c.floor - c.offset : int16_t(0xBEEF));
  }
}

TEST_F(Building, FullRenderShowsTheBandsForTheCamera) {
  render(0);
  bld_blit_view();
  EXPECT_EQ(dg_s16(ds::bld_top_floor), 5);
  EXPECT_EQ(dg_s16(ds::bld_last_top), 5);
  EXPECT_EQ(dg_s16(ds::bld_drawing_floors), 0);
  // Floor 1's floor line (view row 147) at screen row 110, the room's bottom at 112.
  EXPECT_EQ(screen(56 + 20, 110), kRes7 + 8);
  EXPECT_EQ(screen(56 + 20, 113), 0xEE);
  EXPECT_EQ(screen(55, 60), kRes13 + 10);  // the day sides of the room area
  // Walls of style 2 (entries 3 and 4), the edge at view x 0 and 192.
  EXPECT_EQ(vpx(40, 120 + 5), kRes7 + 3);
  EXPECT_EQ(vpx(4, 120 + 5), kRes7 + 7);
  EXPECT_EQ(vpx(196, 120 + 5), kRes7 + 7);

  dg_set_word(ds::bld_redraw, 1);
  render(321);
  bld_blit_view();
  EXPECT_EQ(dg_s16(ds::bld_top_floor), 15);
  // Screen row 4 shows view row 20: the sky band of floor 15; the roof from view row 23.
  EXPECT_EQ(screen(56 + 50, 4), kRes7 + 1);
  EXPECT_EQ(screen(56 + 50, 4 + 19), kRoof + 1);
  // Floor 13's floor line at view row 87, screen row 71.
  EXPECT_EQ(screen(56 + 20, 71), kRes7 + 8);
}

TEST_F(Building, OneFloorMovesScrollFourBandsAndDrawOne) {
  render(59);
  ASSERT_EQ(dg_s16(ds::bld_top_floor), 6);
  dg_set_word(ds::bld_redraw, 0);
  wb(kView, uint16_t(8 + 5 * 208 + 150), 0x77);
  wb(kView, uint16_t(8 + 100 * 208 + 150), 0x78);
  wb(kView, uint16_t(8 + 20 * 208 + 40), 0x79);
  render(60);  // up one floor: rows 0..119 move down 30, floor 7 drawn in rows 0..29
  EXPECT_EQ(dg_s16(ds::bld_top_floor), 7);
  EXPECT_EQ(vpx(150, 35), 0x77);
  EXPECT_EQ(vpx(150, 130), 0x78);
  EXPECT_EQ(vpx(20, 27), kRes7 + 8);
  EXPECT_EQ(vpx(40, 20), kRes7 + 3);  // over the old marker: the new band's wall

  wb(kView, uint16_t(8 + 140 * 208 + 150), 0x7A);
  render(59);  // down again: rows 30..149 move up 30, floor 2 drawn in rows 120..149
  EXPECT_EQ(dg_s16(ds::bld_top_floor), 6);
  EXPECT_EQ(vpx(150, 5), 0x77);
  EXPECT_EQ(vpx(150, 100), 0x78);
  EXPECT_EQ(vpx(150, 140), kRes7 + 3);
  EXPECT_EQ(vpx(20, 147), kRes7 + 8);

  wb(kView, uint16_t(8 + 50 * 208 + 150), 0x7B);
  render(40);  // same floor: only the elevators
  EXPECT_EQ(vpx(150, 50), 0x7B);
}

TEST_F(Building, NightSwitchUnpacksTheNightSceneryAndRedrawsAll) {
  render(0);
  dg_set_word(ds::bld_redraw, 0), dg_set_word(ds::present_mode, 0);
  const kit::Bytes packed = kit::encode_bank({kit::Pic{8, 2, kit::Bytes(16, 0x5C)}, kit::Pic{8, 2, kit::Bytes(16, 0x5D)}});
  for (size_t i = 0; i < packed.size(); ++i) wb(kPacked, uint16_t(i), packed[i]);
  for (uint16_t slot : {0, 1}) {
    dg_set_far(uint16_t(ds::packed_banks + 6 * slot), far_make(kPacked, 0));
    dg_set_word(uint16_t(ds::packed_banks + 6 * slot + 4), 1024);
  }
  dg_set_dword(ds::side_scenery_bank, 0);
  wb(kView, uint16_t(8 + 50 * 208 + 150), 0x7B);

  hour = 3;  // 20:00: still day
  render(0);
  EXPECT_EQ(dg_s16(ds::bld_light), 1);
  EXPECT_EQ(vpx(150, 50), 0x7B);

  hour = 4;
  render(0);
  EXPECT_EQ(dg_s16(ds::bld_light), 2);
  EXPECT_EQ(dg_s16(ds::present_mode), 9999);
  EXPECT_EQ(dg_s16(ds::bld_redraw), 1);
  const uint32_t night = dg_far(ds::side_scenery_bank);
  ASSERT_NE(night, 0u);
  EXPECT_EQ(bpx(bank_entry(night, 1), 3, 1), 0x5C);
  EXPECT_NE(vpx(150, 50), 0x7B);
  EXPECT_EQ(screen(1, 50), kRes13 + 15);    // night sides
  EXPECT_EQ(screen(20, 50), kRes13 + 11);
  EXPECT_EQ(screen(313, 50), kRes13 + 14);

  hour = 0;  // a new day at 17:00: back to slot 0
  dg_set_word(ds::bld_redraw, 0);
  render(0);
  EXPECT_EQ(dg_s16(ds::bld_light), 1);
  EXPECT_EQ(screen(1, 50), kRes13 + 13);
}

TEST_F(Building, CabinRowsInEachShaftWindow) {
  render(0);  // top floor 5; floor 3's band at view row 60
  struct {
    int floor;
    int16_t offset;
    int top, rows;  // view rows of the cabin in floor 3's shaft window; 0 rows: none
  } cases[] = {{3, 0, 67, 20},  {3, 5, 72, 15},  {3, -5, 67, 15}, {3, -25, 0, 0},
               {2, -15, 82, 5}, {4, 15, 67, 5},  {4, 10, 0, 0},   {5, 0, 0, 0}};
  for (const auto& c : cases) {
    for (int y = 60; y < 90; ++y)
      for (int x = 96; x < 112; ++x) wb(kView, uint16_t(8 + y * 208 + x), 0);
    dg_set_word(ds::elevator_floor, uint16_t(c.floor)), dg_set_word(ds::elevator_subfloor, uint16_t(c.offset));
    dg_set_word(ds::elevator_stops, 2);
    const uint64_t t0 = T;
    bld_draw_elevator(3);
    EXPECT_GT(T, t0 + 239);
    for (int y = 60; y < 90; ++y) {
      const bool in = c.rows > 0 && y >= c.top && y < c.top + c.rows;
      EXPECT_EQ(vpx(108, y) == kRes7 + 10, in) << "floor " << c.floor << " offset " << c.offset << " row " << y;
    }
  }
  // A floor outside the five bands: only the entry charge.
  const uint64_t t0 = T;
  bld_draw_elevator(9);
  EXPECT_EQ(T, t0 + 239);
}

TEST_F(Building, RidersAndElevatorDoors) {
  render(0);
  dg_set_word(uint16_t(ds::figures.at(2) + offsetof(ds::figure_rec, state)), 3);
  dg_set_word(ds::elevator_floor, 3), dg_set_word(ds::elevator_subfloor, 0);
  dg_set_word(ds::elevator_stops, 2);
  bld_draw_elevator(3);
  EXPECT_EQ(vpx(100, 70), kFigs + 7);   // the rider's frame 7 from source row 0
  EXPECT_EQ(vpx(97, 68), kRes7 + 10);  // its transparent corner shows the cabin
  dg_set_word(ds::elevator_stops, 1);
  bld_draw_elevator(3);
  EXPECT_EQ(vpx(97, 67), kRes6 + 17);
  EXPECT_EQ(vpx(107, 67), kRes11 + 4);
  dg_set_word(ds::elevator_stops, 0);
  bld_draw_elevator(3);
  EXPECT_EQ(vpx(97, 67), kRes6 + 18);
}

TEST_F(Building, DoorsOpenCloseAndOnlyForDoors) {
  floor_byte(2, offsetof(ds::floor_rec, door_x), 0, 100);
  floor_byte(2, offsetof(ds::floor_rec, door_kind), 0, 2);
  floor_byte(2, offsetof(ds::floor_rec, door_x), 1, 150);
  floor_byte(2, offsetof(ds::floor_rec, door_kind), 1, 4);
  render(0);
  EXPECT_EQ(vpx(44 + 5, 90 + 4 + 5), kRes6 + 11);  // closed door, standing on the floor line
  door_draw(2, 0, 1);
  EXPECT_EQ(vpx(44 + 5, 94 + 5), kRes6 + 12);
  door_draw(2, 0, 2);
  EXPECT_EQ(vpx(44 + 5, 94 + 5), kRes6 + 11);
  door_draw(2, 0, 3);  // no such type
  EXPECT_EQ(vpx(44 + 5, 94 + 5), kRes6 + 11);
  const uint8_t before = vpx(94 + 5, 94 + 5);
  door_draw(2, 1, 1);  // a decoration
  EXPECT_EQ(vpx(94 + 5, 94 + 5), before);
  dg_set_word(ds::current_room, 4);
  door_draw(2, 0, 1);
  EXPECT_EQ(vpx(44 + 5, 94 + 5), kRes6 + 11);
}

TEST_F(Building, DecorationsLogosSignsAndTenSlots) {
  for (int k = 0; k < 10; ++k) {
    floor_byte(1, offsetof(ds::floor_rec, door_x), k, uint8_t(60 + 16 * k));
    floor_byte(1, offsetof(ds::floor_rec, door_kind), k, 6);
  }
  floor_byte(1, offsetof(ds::floor_rec, room), 0, 1);  // slot 10's kind if the list ran on
  floor_byte(2, offsetof(ds::floor_rec, door_x), 0, 100);
  floor_byte(2, offsetof(ds::floor_rec, door_kind), 0, 1);
  floor_byte(2, offsetof(ds::floor_rec, open), 0, 1);
  floor_byte(2, offsetof(ds::floor_rec, owner), 0, 2);
  floor_byte(2, offsetof(ds::floor_rec, room), 0, 5);
  floor_byte(2, offsetof(ds::floor_rec, door_x), 1, 180);
  floor_byte(2, offsetof(ds::floor_rec, door_kind), 1, 12);
  floor_byte(2, offsetof(ds::floor_rec, door_y), 1, 6);
  render(0);
  EXPECT_EQ(vpx(4 + 16 * 9 + 3, 120 + 18 + 3), kRes6 + 22);  // slot 9: 16 x 10 on the floor line
  EXPECT_EQ(vpx(44 + 5, 90 + 10), kRes6 + 10);               // open door
  EXPECT_EQ(vpx(62 + 3, 94 + 3), kRes13 + 2);                 // station 2's logo
  EXPECT_EQ(vpx(40 + 3, 94 + 3), kRes13 + 4);                 // studio sign
  EXPECT_EQ(vpx(124 + 3, 90 + 3 + 6 + 2), kRes13 + 6);        // kind 12 by day: 8 x 4 at dy 3 + 6
  dg_set_byte(uint16_t(ds::player_record.at(2) + offsetof(ds::player_rec, out_of_play)), 1);
  hour = 5;
  dg_set_word(ds::bld_light, 2), dg_set_word(ds::bld_redraw, 1);
  render(0);
  EXPECT_EQ(vpx(62 + 3, 94 + 3), kRes6 + 10);  // out of play: no logo
  EXPECT_EQ(vpx(124 + 3, 90 + 6 + 3), kRes13 + 7);
}

TEST_F(Building, SideSceneryOnlyWhenTheCameraMoved) {
  dg_set_word(ds::bld_camera, 60);
  dg_set_word(ds::bld_redraw, 0);
  bld_draw_side_scenery();
  EXPECT_EQ(dg_s16(ds::bld_scenery_camera), 60);
  EXPECT_EQ(screen(2, 23), 0xEE);  // d = 60 / 3 = 20: from screen row 24
  EXPECT_EQ(screen(2, 24), kSide + 2);
  EXPECT_EQ(screen(270, 112), kSide + 1);
  EXPECT_EQ(screen(270, 113), 0xEE);
  EXPECT_EQ(screen(40, 140), 0xEE);  // no ground pieces above camera 33
  wb(kScreen, uint16_t(8 + 30 * 320 + 2), 0x44);
  bld_draw_side_scenery();
  EXPECT_EQ(screen(2, 30), 0x44);
  dg_set_word(ds::bld_camera, 0);
  bld_draw_side_scenery();
  EXPECT_EQ(screen(2, 30), kSide + 2);
  EXPECT_EQ(screen(270, 100), kRes11 + 2);  // 22 rows at row 91
  EXPECT_EQ(screen(270, 113), 0xEE);
  EXPECT_EQ(screen(10, 110), kRes11 + 3);   // 11 rows at row 102
  EXPECT_EQ(screen(40, 100), kRes6 + 27);   // 33 rows at row 80
}

TEST_F(Building, FrameDrawsBannerAndExplosionInTheBuildingOnly) {
  floor_byte(3, offsetof(ds::floor_rec, door_x), 1, 120);
  dg_set_word(ds::bld_bomb_door, 1), dg_set_word(ds::bld_bomb_floor, 3);
  dg_set_word(ds::bld_camera, 0);
  dg_set_word(ds::bld_bomb_timer, 999);
  bld_update_frame();
  EXPECT_EQ(dg_s16(ds::elevator_served), -1);  // the elevator's step ran
  const uint8_t before = screen(115 + 3, 23 + 3);
  EXPECT_NE(before, kRes13 + 18);
  dg_set_word(ds::bld_bomb_timer, 1000);
  dg_set_word(ds::bld_start_overlay, 1);
  bld_update_frame();
  EXPECT_EQ(screen(115 + 3, 23 + 3), kRes13 + 18);
  EXPECT_EQ(screen(8 + 3, 105 + 3), kRes16 + 2);
  EXPECT_EQ(screen(288 + 3, 105 + 3), kRes16 + 2);
  EXPECT_EQ(screen(262 + 3, 92 + 3), kRes16 + 1);
  EXPECT_EQ(dg_word(ds::clip_rect.at(0)), 0);

  dg_set_word(ds::game_phase, 2);
  dg_set_word(ds::elevator_served, 0);
  bld_update_frame();
  EXPECT_EQ(dg_s16(ds::elevator_served), 0);
  dg_set_word(ds::game_phase, 0);
  dg_set_word(ds::current_room, 4);
  wb(kScreen, uint16_t(8 + 50 * 320 + 100), 0x44);
  bld_update_frame();
  EXPECT_EQ(dg_s16(ds::elevator_served), -1);
  EXPECT_EQ(screen(100, 50), 0x44);
}

// Wanderers on doored floors, the own figure among them so the view scrolls: 2,000 frames from one
// state, the tick advancing, give the same machine both times.
TEST_F(Building, TwoThousandFramesWithWanderersAreRepeatable) {
  for (int u = 1; u <= 13; ++u)
    for (int k = 0; k < 3; ++k) {
      floor_byte(u, offsetof(ds::floor_rec, door_x), k, uint8_t(70 + 60 * k));
      floor_byte(u, offsetof(ds::floor_rec, door_kind), k, uint8_t(1 + k));
    }
  for (int f = 0; f < 6; ++f) {
    const uint16_t rec = ds::figures.at(f);
    dg_set_word(uint16_t(rec + ds::figure_kind), f == 1 || f == 2 ? 2 : f % 2);
    dg_set_word(uint16_t(rec + ds::figure_step), f < 3 ? 4 : 3);
    dg_set_word(uint16_t(rec + offsetof(ds::figure_rec, floor)), 1);
    dg_set_word(uint16_t(rec + offsetof(ds::figure_rec, target_floor)), 1);
  }
  dg_set_word(ds::elevator_served, 0xFFFF), dg_set_word(ds::elevator_queue_count, 0);
  hour = 2;
  // The driver's timer moves the tick word as the clock runs.
  ASSERT_TRUE(kitsnd::driver_ticking());
  const std::vector<uint8_t> dgroup(g_dgroup, g_dgroup + DGROUP_SIZE), mem(M, M + MEM_SIZE);
  auto run = [&] {
    std::vector<int> floors_seen;
    for (int frame = 0; frame < 2000; ++frame) {
      bld_update_frame();
      floors_seen.push_back(dg_s16(uint16_t(ds::figures.at(0) + offsetof(ds::figure_rec, floor))));
    }
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < DGROUP_SIZE; ++i) h = (h ^ g_dgroup[i]) * 1099511628211ull;
    for (uint32_t i = 0; i < MEM_SIZE; ++i) h = (h ^ M[i]) * 1099511628211ull;
    return std::pair{h, floors_seen};
  };
  const auto first = run();
  std::memcpy(g_dgroup, dgroup.data(), DGROUP_SIZE);
  std::memcpy(M, mem.data(), MEM_SIZE);
  const auto second = run();
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
  // The own figure went between floors, and so did the camera.
  EXPECT_GT(*std::max_element(first.second.begin(), first.second.end()), 2);
}

}  // namespace
