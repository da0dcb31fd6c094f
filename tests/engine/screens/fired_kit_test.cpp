// The fired sequence on the test game's own pictures (facade 28, sign 29, manager frames 25-27,
// end pictures 30): the two endings of a fired human, and slide and fall frames against goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../host/golden.h"
#include "building_banks.h"
#include "core/seats.h"
#include "kit_building.h"

namespace {

using kitbld::set;

std::vector<std::string> calls;
uint16_t ticks = 0;
int frames = 0, presents = 0;
std::vector<int> shot_at;  // presents whose screens are kept
std::vector<std::vector<uint8_t>> shots;

void note(const std::string& s) { calls.push_back(s); }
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

void timer_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return ++ticks; });
}
void frame_standin() {
  stub_run<"", 16>(+[]() -> uint16_t {
    ++frames, note("game_frame");
    dg_set_word(ds::button_word, frames % 3 == 0 ? 1 : 0);
    return 0;
  });
}
void present_standin() {
  stub_run<"", 16>(+[]() -> uint16_t {
    if (std::find(shot_at.begin(), shot_at.end(), ++presents) != shot_at.end()) shots.push_back(screen_rgb());
    return 0;
  });
}
void transition_standin() {
  stub_run<"ww", 16>(+[](uint16_t a, uint16_t b) -> uint16_t {
    note("transition " + std::to_string(a) + "," + std::to_string(b));
    return 0;
  });
}
#define WORD_STANDIN(fn, label)                                  \
  void fn() {                                                    \
    stub_run<"w", 16>(+[](uint16_t w) -> uint16_t {              \
      note(std::string(label) + " " + std::to_string(w));        \
      return 0;                                                  \
    });                                                          \
  }
#define PLAIN_STANDIN(fn, label)         \
  void fn() {                            \
    stub_run<"", 16>(+[]() -> uint16_t { \
      note(label);                       \
      return 0;                          \
    });                                  \
  }
WORD_STANDIN(tv_picture_standin, "tv_show_picture")
WORD_STANDIN(give_back_standin, "studio_give_back")
WORD_STANDIN(background_standin, "room_draw_background")
WORD_STANDIN(game_load_standin, "game_load")
PLAIN_STANDIN(pause_standin, "pause")
PLAIN_STANDIN(resume_standin, "resume")
PLAIN_STANDIN(escape_standin, "room_escape")
PLAIN_STANDIN(icons_standin, "icons")

struct FiredKit : ::testing::Test {
  void SetUp() override {
    kitbld::setup();
    // The boss's room fires: the building's view, roof and scenery were given back on entering it.
    for (uint16_t p : {ds::bld_view_bitmap.off, ds::roof_bank.off, ds::side_scenery_bank.off})
      mem_free_ptr(host_addr(DGROUP_SEG, p));
    calls.clear(), shots.clear(), shot_at.clear(), ticks = 0, frames = 0, presents = 0;
    dg_set_far(ds::status_strip, bitmap_alloc2(48, 11));
    dg_set_far(ds::status_strip_bg, bitmap_alloc2(48, 11));
    set(ds::status_hold, 0);
    const std::pair<uint16_t, native_fn> standins[] = {
        {0x365D, timer_standin},       {0x0ED7, frame_standin},      {0x0ED7, present_standin},
        {0x0054, transition_standin},  {0x0054, tv_picture_standin}, {0x229E, give_back_standin},
        {0x0054, background_standin},  {0x229E, game_load_standin},  {0x0D5E, pause_standin},
        {0x0D5E, resume_standin},      {0x0054, escape_standin},     {0x2B74, icons_standin}};
    const uint16_t offs[] = {0x000E, 0x0004, 0x08B8, 0x3481, 0x3855, 0x104A, 0x1EEC, 0x1386, 0x073B, 0x0773, 0x2741, 0x11D8};
    for (size_t i = 0; i < std::size(offs); ++i) native_plant(standins[i].first, offs[i], standins[i].second, 1);
    set(ds::fired_player, 1), set(ds::current_player, 1);
    set(ds::tv_switch_mode, 0), set(ds::song_loaded, 0);
  }
  void TearDown() override {
    seats_n = 0, seats_humans = 0, seat_cur = 0;
    seat_station[0] = seat_station[1] = 0, seat_out[0] = seat_out[1] = 0, seat_spectator[0] = seat_spectator[1] = 0;
    kitbld::teardown();
  }
  static bool called(const std::string& s) { return std::find(calls.begin(), calls.end(), s) != calls.end(); }
  static size_t at(const std::string& s) { return size_t(std::find(calls.begin(), calls.end(), s) - calls.begin()); }
  static uint8_t out_of_play(int p) {
    return host_read8(DGROUP_SEG, uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)));
  }
};

// Alone against the computer: the end pictures until a click, then the game starts anew from its
// start state with the restart's status text; the station stays in play.
TEST_F(FiredKit, TheOnlyHumanStartsTheGameAnew) {
  set(ds::game_state, 3), set(ds::room_stack_depth, 2), set(ds::current_room, 0);
  const uint64_t t0 = T;
  player_fired_sequence();
  EXPECT_GT(T, t0 + 373);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "transition 2,1"), 2) << "the facade, then the end pictures";
  ASSERT_TRUE(called("game_load 43"));
  EXPECT_LT(at("transition 2,1"), at("game_frame"));
  EXPECT_LT(at("game_frame"), at("game_load 43")) << "frames until the click come first";
  EXPECT_LT(at("game_load 43"), at("icons"));
  EXPECT_EQ(dg_word(ds::game_state), 0);
  EXPECT_EQ(dg_word(ds::room_stack_depth), 0);
  EXPECT_EQ(dg_word(ds::current_room), 0);
  EXPECT_EQ(dg_word(ds::fired_player), 0);
  EXPECT_EQ(out_of_play(1), 0) << "no station's exit";
  EXPECT_FALSE(called("room_draw_background 105"));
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
  set(uint16_t(ds::figures.at(0) + offsetof(ds::figure_rec, floor)), 4);
  testing::internal::CaptureStdout();
  player_fired_sequence();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[seats] seat 0 (station 1) is out of the game"), std::string::npos) << out;
  EXPECT_EQ(seat_out[0], 1);
  EXPECT_EQ(out_of_play(1), 1);
  EXPECT_EQ(int16_t(dg_word(uint16_t(ds::figures.at(0) + offsetof(ds::figure_rec, floor)))), 0);
  EXPECT_TRUE(called("room_draw_background 105"));
  EXPECT_FALSE(called("game_load 43"));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "transition 2,1"), 2);
  EXPECT_TRUE(called("transition 1,1")) << "the station's exit";
  EXPECT_LT(at("game_frame"), at("room_draw_background 105")) << "the click before the exit";
  EXPECT_EQ(dg_far(ds::fired_end_pictures), 0u);
  EXPECT_EQ(dg_far(ds::fired_spare), 0u);
  EXPECT_EQ(dg_word(ds::fired_player), 0);
}

// A frame of station 2's slide (the tenth, camera 153) and of its fall (the fifth, y 71), on the
// kit's pictures.
TEST_F(FiredKit, SlideAndFallFrames) {
  set(ds::fired_player, 2), set(ds::current_player, 2);
  shot_at = {10, 61 + 5};
  player_fired_sequence();
  ASSERT_EQ(shots.size(), 2u);
  expect_golden(shots[0], 320, 120, "fired_slide.png");
  expect_golden(shots[1], 320, 120, "fired_fall.png");
}

}  // namespace
