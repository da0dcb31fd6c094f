// The statistics chart: today's bars up to the hour under way (its second bar from minute 5), the
// hour markers, bar heights from the scale, the image chart's bars, legends without stations out of
// play.
#include <gtest/gtest.h>

#include <cstddef>

#include "room_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

int hour = 4;
void clock_hour_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(hour); });
}

constexpr uint8_t kTiles = 0x80;
constexpr int kStation = 2;

struct Chart : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    hour = 4;
    native_plant(rt::clock_hour.seg, rt::clock_hour.off, clock_hour_standin, 1);
    dg_set_far(ds::room_slots.at(3), big_bank(0x5C00, 45, 1, 2, kTiles));
    dg_set_word(ds::planner_chart_kind, 0), dg_set_word(ds::chart_mode, 1), dg_set_word(ds::chart_station, kStation), dg_set_word(ds::chart_scale, 10);
    dg_set_word(ds::game_minute, 3);
    for (int i = 1; i <= 3; ++i)
      dg_set_byte(uint16_t(ds::player_record.at(i) + offsetof(ds::player_rec, out_of_play)), 0);
  }
  // The tile drawn with its left edge at x and top at y (its transparent corner left of the pixel read).
  static int tile_at(int x, int y) { return screen(x + 1, y) - kTiles; }
};

TEST_F(Chart, TodayUpToTheHourUnderWay) {
  cells_on_marked();
  // 21:03: slots 1..4; slot 4's programme bar waits for minute 5. Slot 2's news: 2,000,000 viewers
  // at 10 million per 15 pixels, a bar of 3 rows.
  dg_set_dword(uint16_t(ds::news_viewers_day.at(kStation) + 4 * 2), 2000000);
  const uint8_t marks[5] = {0, 1, 2, 0, 2};
  for (int g = 1; g <= 4; ++g) dg_set_byte(uint16_t(ds::hour_rank_table.at(kStation) + g), marks[g]);
  ui_draw_stats_chart();
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(dg_s16(ds::clip_rect.at(0)), 0) << "clip off after";
  // Each slot's first bar shows its pixel 6 beside the second bar's transparent corner.
  for (int g = 1; g <= 4; ++g) EXPECT_EQ(tile_at(30 * g + 70, g == 2 ? 88 : 91), 39) << "first series, slot " << g;
  for (int g = 1; g <= 3; ++g) EXPECT_EQ(tile_at(30 * g + 71, 91), 43) << "second series, slot " << g;
  EXPECT_NE(tile_at(30 * 4 + 71, 91), 43) << "slot 4 before minute 5";
  EXPECT_EQ(tile_at(30 * 2 + 70, 90), kStation + 35) << "the bar's fill";
  EXPECT_EQ(screen(30 * 5 + 71, 91), 0xEE) << "no slot 5 yet";
  // Markers: 1 draws nothing, 0 entry 33, others entry 34.
  EXPECT_EQ(tile_at((30 * 2 + 70) & ~1, 102), 34);
  EXPECT_EQ(tile_at((30 * 3 + 70) & ~1, 102), 33);
  EXPECT_NE(tile_at((30 * 4 + 70) & ~1, 102), 34) << "slot 4's marker waits too";
  expect_screen_goldens("screens_chart_audience");

  dg_set_word(ds::game_minute, 5);
  ui_draw_stats_chart();
  EXPECT_EQ(tile_at(30 * 4 + 71, 91), 43) << "from 21:05";

  // Before 18:00: no bars and no markers.
  dg_set_far(ds::screen_bitmap, bitmap(kScreen, 40, 200, 0xEE));
  hour = 0;
  ui_draw_stats_chart();
  EXPECT_EQ(screen(30 + 71, 91), 0xEE);
  EXPECT_EQ(screen(101, 102), 0xEE);
}

TEST_F(Chart, ImageBarsAndLegends) {
  cells_on_marked();
  auto image = [](int i, int v) { dg_set_word(uint16_t(ds::player_record.at(i) + offsetof(ds::player_rec, image)), uint16_t(v)); };
  image(1, 100), image(2, 40), image(3, 70);
  dg_set_byte(uint16_t(ds::player_record.at(3) + offsetof(ds::player_rec, out_of_play)), 1);
  dg_set_word(ds::planner_chart_kind, 1);
  ui_draw_stats_chart();
  EXPECT_EQ(tile_at(124 + 6, 14), 32) << "image 100: the top at row 14";
  EXPECT_EQ(tile_at(184 + 6, 89 - 30), 32) << "image 40: 30 rows";
  EXPECT_EQ(tile_at(184 + 6, 70), 2 + 28);
  EXPECT_NE(tile_at(244 + 6, 89 - 52), 32) << "out of play: no bar";
  EXPECT_EQ(tile_at(93 + 6, 91), 35) << "the image chart's ticks";
  expect_screen_goldens("screens_chart_image");

  // The audience chart's legend skips the station out of play; the chosen station is marked.
  dg_set_word(ds::planner_chart_kind, 0);
  dg_set_far(ds::screen_bitmap, bitmap(kScreen, 40, 200, 0xEE));
  ui_draw_stats_chart();
  EXPECT_EQ(tile_at(12 + 6, 14 - 6), 3);
  EXPECT_EQ(tile_at(12 + 6, 28 - 6), 7) << "station 2 chosen";
  EXPECT_EQ(screen(12 + 7, 42 - 6), 0xEE) << "station 3 out of play";
}

}  // namespace
