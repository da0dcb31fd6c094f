// The fired sequence on the test game's own pictures (facade 28, sign 29, manager frames 25-27,
// end pictures 30): the two endings of a fired human, and slide and fall frames against goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../host/golden.h"
#include "building_banks.h"
#include "game/seats.h"
#include "fired_standins.h"
#include "kit_building.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace firedfix;
int presents = 0;
std::vector<int> shot_at;  // presents whose screens are kept
std::vector<std::vector<uint8_t>> shots;

std::vector<uint8_t> screen_rgb() {
  const auto pal = kit::test_palette();
  const uint32_t s = dg_far(ds::screen_bitmap);
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 320 * 120; ++i) {
    const auto c = kit::palette_rgb8(pal[host_read8(uint16_t(s >> 16), uint16_t(uint16_t(s) + 8 + i))]);
    rgb.insert(rgb.end(), c.begin(), c.end());
  }
  return rgb;
}

void present_standin() {
  stub_run<"", 16>(+[]() -> uint16_t {
    if (std::find(shot_at.begin(), shot_at.end(), ++presents) != shot_at.end()) shots.push_back(screen_rgb());
    return 0;
  });
}

struct FiredKit : ::testing::Test {
  void SetUp() override {
    kitbld::setup();
    // The boss's room fires: the building's view, roof and scenery were given back on entering it.
    for (uint16_t p : {ds::bld_view_bitmap.off, ds::roof_bank.off, ds::side_scenery_bank.off})
      mem_free_ptr(host_addr(DGROUP_SEG, p));
    reset(), shots.clear(), shot_at.clear(), presents = 0;
    dg_set_far(ds::status_strip, bitmap_alloc2(48, 11));
    dg_set_far(ds::status_strip_bg, bitmap_alloc2(48, 11));
    dg_set_word(ds::status_hold, 0);
    plant_standins();
    native_plant(rt::present_frame.seg, rt::present_frame.off, present_standin, 1);
    dg_set_word(ds::fired_player, 1), dg_set_word(ds::current_player, 1);
    dg_set_word(ds::tv_switch_mode, 0), dg_set_word(ds::song_loaded, 0);
  }
  void TearDown() override {
    seats_n = 0, seats_humans = 0, seat_cur = 0;
    seat_station[0] = seat_station[1] = 0, seat_out[0] = seat_out[1] = 0, seat_spectator[0] = seat_spectator[1] = 0;
    kitbld::teardown();
  }
  static uint8_t out_of_play(int p) {
    return dg_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)));
  }
};

// Alone against the computer: the end pictures until a click, then the game starts anew from its
// start state with the restart's status text; the station stays in play.
TEST_F(FiredKit, TheOnlyHumanStartsTheGameAnew) {
  dg_set_word(ds::game_state, 3), dg_set_word(ds::room_stack_depth, 2), dg_set_word(ds::current_room, 0);
  const uint64_t t0 = T;
  player_fired_sequence();
  EXPECT_GT(T, t0 + 373);
  EXPECT_EQ(count("transition 2,1"), 2) << "the facade, then the end pictures";
  ASSERT_EQ(count("game_load 43"), 1);
  EXPECT_LT(at("transition 2,1"), at("game_frame"));
  EXPECT_LT(at("game_frame"), at("game_load 43")) << "frames until the click come first";
  EXPECT_LT(at("game_load 43"), at("icons"));
  EXPECT_EQ(dg_word(ds::game_state), 0);
  EXPECT_EQ(dg_word(ds::room_stack_depth), 0);
  EXPECT_EQ(dg_word(ds::current_room), 0);
  EXPECT_EQ(dg_word(ds::fired_player), 0);
  EXPECT_EQ(out_of_play(1), 0) << "no station's exit";
  EXPECT_EQ(count("room_draw_background 105"), 0);
  for (uint16_t p : {ds::fired_end_pictures.off, ds::fired_spare.off, ds::fired_tiles.off, ds::fired_sign.off,
                     ds::fired_frames.off})
    EXPECT_EQ(dg_far(p), 0u) << std::hex << p;
  EXPECT_EQ(calls.back(), "resume");
}

// With other humans in the game the fired human's station leaves it and its seat goes out; the end
// pictures and the spare bitmap are given back first.
TEST_F(FiredKit, AFiredHumanAmongHumansLeavesTheGame) {
  seats_n = 2, seats_humans = 2, seat_cur = 0;
  seat_station[0] = 1, seat_station[1] = 2;
  seat_out[0] = seat_out[1] = 0;
  dg_set_word(uint16_t(ds::figures.at(0) + offsetof(ds::figure_rec, floor)), 4);
  testing::internal::CaptureStdout();
  player_fired_sequence();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[seats] seat 0 (station 1) is out of the game"), std::string::npos) << out;
  EXPECT_EQ(seat_out[0], 1);
  EXPECT_EQ(out_of_play(1), 1);
  EXPECT_EQ(dg_s16(uint16_t(ds::figures.at(0) + offsetof(ds::figure_rec, floor))), 0);
  EXPECT_EQ(count("room_draw_background 105"), 1);
  EXPECT_EQ(count("game_load 43"), 0);
  EXPECT_EQ(count("transition 2,1"), 2);
  EXPECT_TRUE(called("transition 1,1")) << "the station's exit";
  EXPECT_LT(at("game_frame"), at("room_draw_background 105")) << "the click before the exit";
  EXPECT_EQ(dg_far(ds::fired_end_pictures), 0u);
  EXPECT_EQ(dg_far(ds::fired_spare), 0u);
  EXPECT_EQ(dg_word(ds::fired_player), 0);
}

// A frame of station 2's slide (the tenth, camera 153) and of its fall (the fifth, y 71), on the
// kit's pictures.
TEST_F(FiredKit, SlideAndFallFrames) {
  dg_set_word(ds::fired_player, 2), dg_set_word(ds::current_player, 2);
  shot_at = {10, 61 + 5};
  player_fired_sequence();
  ASSERT_EQ(shots.size(), 2u);
  expect_golden(shots[0], 320, 120, "fired_slide.png");
  expect_golden(shots[1], 320, 120, "fired_fall.png");
}

}  // namespace
