// The left click: the hotspot table walk (first match, mode and own-room rules, cost per row), the
// order of the click's steps (pause end, pause menu, boxes, room area, panel, pause button), the TV
// and channel buttons and their icons, and the TV picture after a switch.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/options.h"
#include "game/seats.h"
#include "rooms_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

struct HotCase {
  int room, mode, owner, x, y, tooltip, id, rows;  // rows examined; 145 when none matches
};

TEST_F(RoomClicks, HotspotTableAnswersTheFirstMatchingRowByRoomModeAndOwner) {
  const HotCase cases[] = {
      {1, 0, 1, 240, 50, 0, 29, 48},     // office: the planner
      {1, 0, 1, 298, 4, 0, 28, 47},      // office: the map's top-left corner, edges included
      {1, 0, 1, 303, 75, 0, 28, 47},     // and its bottom-right corner
      {1, 0, 1, 304, 75, 0, 0, 145},     // one pixel right of it: nothing
      {1, 0, 2, 70, 20, 0, 0, 145},      // another station's office: the own-room save button is not reported
      {1, 0, 2, 70, 20, 1, 30, 49},      // but the tooltip sees it
      {1, 0, 1, 70, 20, 0, 30, 49},      // the own office
      {1, 2, 1, 195, 90, 0, 69, 53},     // the game's buttons only in mode 2
      {1, 0, 1, 195, 90, 0, 54, 51},     // mode 0 finds the event text there
      {1, 1, 1, 20, 50, 0, 68, 50},      // "leave" in any mode
      {31, 7, 1, 20, 10, 0, 4, 30},      // planner: mode 7 rows
      {31, 0, 2, 300, 10, 0, 0, 145},    // another's planner, own row 19
      {31, 0, 2, 300, 30, 0, 13, 21},    // row 20 has no own rule
      {0, 0, 1, 160, 50, 0, 26, 45},     // building: the elevator shaft before the floors
      {0, 0, 1, 100, 50, 0, 27, 46},
      {0, 0, 1, 0, 0, 0, 0, 144},        // row 143 (all zero) matches (0,0) in mode 0 and answers 0
      {0, 1, 1, 0, 0, 0, 0, 145},
      {5, 3, 1, 100, 45, 0, 42, 89},     // studio mode 3
      {25, 4, 1, 100, 55, 0, 4, 16},     // map mode 4, own
      {13, 0, 1, 50, 50, 0, 0, 145},     // the room board has no rows
  };
  for (const HotCase& c : cases) {
    dg_set_word(ds::current_room, uint16_t(c.room)), dg_set_word(ds::room_mode, uint16_t(c.mode));
    dg_set_word(ds::room_owner, uint16_t(c.owner));
    at(c.x, c.y);
    const uint64_t t0 = T;
    EXPECT_EQ(int16_t(ui_hotspot_at_cursor(uint16_t(c.tooltip))), c.id) << c.room << " " << c.x << "," << c.y;
    EXPECT_EQ(T - t0, 21u + 45u * c.rows) << c.room << " " << c.x << "," << c.y;
  }
}

TEST_F(RoomClicks, TheOptionsAreasComeBeforeTheTable) {
  // The Control-Center's fourth speed button lies over the table's third (65).
  dg_set_word(ds::current_room, 31), dg_set_word(ds::room_mode, 10);
  at(190, 100);
  uint64_t t0 = T;
  EXPECT_EQ(ui_hotspot_at_cursor(0), 65);
  EXPECT_GT(T - t0, 21u);
  fourth_speed_opt = 1;
  t0 = T;
  EXPECT_EQ(ui_hotspot_at_cursor(0), 66);
  EXPECT_EQ(T - t0, 21u);  // no row examined
  fourth_speed_opt = -1;
  // More than ten ad offers: the two rows of folders while one is held.
  const uint16_t saved = g_nadoffers;
  g_nadoffers = 12;
  dg_set_word(ds::current_room, 11), dg_set_word(ds::room_mode, 1);
  at(70, 80);
  EXPECT_EQ(ui_hotspot_at_cursor(0), 38);
  g_nadoffers = 10;
  EXPECT_EQ(ui_hotspot_at_cursor(0), 0);
  g_nadoffers = saved;
}

TEST_F(RoomClicks, HotspotUsesTheCursorsHotPoint) {
  dg_set_word(ds::current_room, 1);
  at(235, 45);
  EXPECT_EQ(ui_hotspot_at_cursor(0), 29);
  dg_set_word(ds::cursor_mode, 2);  // the second arrow points 5 further
  at(230, 40);
  EXPECT_EQ(ui_hotspot_at_cursor(0), 29);
}

TEST_F(RoomClicks, ClickRecordsThePlayerAndHotspotAndCallsTheRoomsHandler) {
  struct Case {
    int room, y;
    const char* handler;  // nullptr: none
    int hot;
  };
  const Case cases[] = {
      {0, 119, "room_building_click", 0},        {1, 50, "room_office_click", 29},
      {2, 50, "room_newsroom_click", 67},        {3, 50, "room_boss_click", 0},
      {10, 50, "room_estateagent_click", 0},     {62, 50, "room_estateagent_click", 0},
      {61, 50, "room_roomboard_goto_click", 0},  {65, 50, "room_newgame_click", 9},
      {6, 50, nullptr, 0},
      {1, 120, nullptr, 0},  // y 120 is the panel's
  };
  for (const Case& c : cases) {
    r.calls.clear();
    dg_set_word(ds::current_room, uint16_t(c.room));
    dg_set_word(ds::current_player, 2), dg_set_word(ds::room_owner, 2);
    dg_set_word(ds::hotspot_id, 0xFFFF);
    at(240, c.y);
    ui_on_left_click();
    EXPECT_EQ(dg_far(ds::current_player_record), uint32_t(DGROUP_SEG) << 16 | ds::player_record.at(2));
    EXPECT_EQ(dg_word(ds::hotspot_id), c.hot) << c.room;
    if (c.handler)
      EXPECT_EQ(calls(), std::vector<std::string>{c.handler}) << c.room;
    else
      EXPECT_TRUE(calls().empty()) << c.room;
  }
}

TEST_F(RoomClicks, BoxesAndThePauseMenuLeaveOnAnyClickUnlessPauseIsAsked) {
  struct Case {
    int room, request;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {-1, 0, {"room_escape"}},
      {-3, 0, {"room_escape"}},
      {66, 0, {"game_clock_resume", "room_escape"}},
      {-1, 1, {"room_enter", "game_clock_stop", "game_clock_start", "text_draw_center_to"}},
  };
  strip_bitmaps();
  for (const Case& c : cases) {
    r.calls.clear();
    dg_set_word(ds::current_room, uint16_t(c.room)), dg_set_word(ds::pause_request, uint16_t(c.request));
    at(10, 50);
    ui_on_left_click();
    EXPECT_EQ(calls(), c.calls) << c.room;
  }
}

TEST_F(RoomClicks, PauseBeginsSavingTheClockAndEndsRestoringIt) {
  strip_bitmaps();
  dg_set_far(ds::game_texts.at(289), heap_text("PAUSE"));
  dg_set_dword(ds::clock_acc, 123456);
  dg_set_word(ds::current_room, 1);
  at(160, 185);  // the pause button
  int world_during_stop = -1;
  r.act["game_clock_stop"] = [&](const rec::Call&) {
    world_during_stop = seat_clock_world;
    return 0u;
  };
  r.act["room_enter"] = [](const rec::Call& c) {
    dg_set_word(ds::current_room, c.w[0]);
    return 0u;
  };
  ui_on_left_click();
  EXPECT_EQ(world_during_stop, 1);
  EXPECT_EQ(seat_clock_world, 0);
  EXPECT_EQ(dg_s16(ds::current_room), -5);
  EXPECT_EQ(dg_far(ds::pause_clock_save), 123456u);
  const rec::Call* text = r.find("text_draw_center_to");
  ASSERT_NE(text, nullptr);
  const uint32_t strip = dg_far(ds::status_strip);
  EXPECT_EQ(text->w[0], 21);
  EXPECT_EQ(int16_t(text->w[1]), -6);
  EXPECT_EQ(far_make(text->w[3], text->w[2]), dg_far(ds::game_texts.at(289)));
  EXPECT_EQ(far_make(text->w[5], text->w[4]), strip);
  // The strip's background is on the display at (152, 180).
  EXPECT_EQ(display(152 + 47, 180 + 10), 0x33);

  // Any click in the pause ends it: the clock goes back to where the pause began.
  r.calls.clear();
  dg_set_dword(ds::clock_acc, 999999);
  dg_set_word(ds::pause_request, 1);
  r.act["game_clock_stop"] = [](const rec::Call&) { return 0u; };
  at(10, 10);
  ui_on_left_click();
  EXPECT_EQ(calls(), (std::vector<std::string>{"game_clock_stop", "game_clock_start", "room_return", "game_time_tick"}));
  EXPECT_EQ(dg_far(ds::clock_acc), 123456u);
  EXPECT_EQ(dg_word(ds::pause_request), 0);
  EXPECT_EQ(dg_word(ds::status_window_dirty), 1);
  const rec::Call* tick = r.find("game_time_tick");
  EXPECT_EQ(tick->w[0], 1);
  EXPECT_EQ(tick->w[1], 0);
}

TEST_F(RoomClicks, PauseIsRefusedWhileTheDayChangesOrAnotherSeatHoldsIt) {
  strip_bitmaps();
  dg_set_word(ds::current_room, 1);
  // Space during the day change: nothing, the request stays.
  dg_set_word(ds::day_end_active, 1), dg_set_word(ds::pause_request, 1);
  at(10, 50);
  ui_on_left_click();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(dg_word(ds::pause_request), 1);
  // Off the button without a request: nothing.
  dg_set_word(ds::day_end_active, 0), dg_set_word(ds::pause_request, 0);
  at(200, 185);
  ui_on_left_click();
  EXPECT_TRUE(calls().empty());
}

struct PanelCase {
  int room, mode, x, hour, sw, channel, out;  // out: a station out of play (0 none)
  int sw_after, channel_after;
  std::vector<std::string> calls;
};

TEST_F(RoomClicks, PanelTogglesTheTvAndChoosesChannels) {
  const PanelCase cases[] = {
      {1, 0, 37, 2, 0, 1, 0, 30, 1, {"clock_hour", "tv_show_picture"}},
      {1, 0, 23, 2, 30, 1, 0, 0, 1, {"clock_hour", "tv_update_picture"}},
      {1, 0, 30, 0, 0, 1, 0, 30, 1, {"clock_hour"}},  // before 18:00 no picture
      {31, 10, 30, 2, 0, 1, 0, 0, 1, {"ui_animate_toggle", "clock_hour", "tv_update_picture"}},
      {31, 9, 30, 2, 0, 1, 0, 30, 1, {"clock_hour", "tv_show_picture"}},
      {1, 0, 38, 2, 0, 3, 0, 0, 1, {"tv_update_picture"}},
      {1, 0, 82, 2, 0, 1, 0, 0, 3, {"tv_update_picture"}},
      {1, 0, 60, 2, 30, 1, 0, 30, 2, {}},             // TV off: the channel changes, no picture
      {1, 0, 60, 2, 0, 1, 2, 0, 1, {}},               // station 2 out of play: only the icons
  };
  bank(0x4800, 16, 1, 11, 0x50);  // entry k in colour 0x50 + k
  dg_set_far(ds::panel_bank, far_make(0x4800, 0));
  for (const PanelCase& c : cases) {
    r.calls.clear();
    r.act["clock_hour"] = [h = c.hour](const rec::Call&) { return uint32_t(h); };
    dg_set_word(ds::current_room, uint16_t(c.room)), dg_set_word(ds::room_mode, uint16_t(c.mode));
    dg_set_word(ds::tv_switch, uint16_t(c.sw)), dg_set_word(ds::tv_channel, uint16_t(c.channel));
    dg_set_word(ds::tv_titles_stale, 0), dg_set_word(ds::status_window_dirty, 0);
    for (int p = 1; p <= 3; ++p) dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), p == c.out);
    at(c.x, 190);
    ui_on_left_click();
    EXPECT_EQ(calls(), c.calls) << c.x;
    EXPECT_EQ(dg_word(ds::tv_switch), c.room == 31 && c.mode == 10 ? c.sw : c.sw_after) << c.x;
    EXPECT_EQ(dg_word(ds::tv_channel), c.channel_after) << c.x;
    const bool chose = c.x >= 38 && !c.out;
    EXPECT_EQ(dg_word(ds::tv_titles_stale), chose ? 1 : 0) << c.x;
    if (const rec::Call* t = r.find("ui_animate_toggle")) {
      EXPECT_EQ(far_make(t->w[1], t->w[0]), far_make(DGROUP_SEG, ds::tv_switch));
      EXPECT_EQ(t->w[2], 128); EXPECT_EQ(t->w[3], 60);
    }
    // The icons: the TV at x 23, channel i at 23 + 15i (entries 14 lit, 15 dark, 16 out of play).
    const int tv = dg_word(ds::tv_switch) == 0 ? 14 : 15;
    EXPECT_EQ(display(24, 188), 0x50 + tv) << c.x;
    for (int i = 1; i <= 3; ++i) {
      const int e = i == c.out ? 16 : i == int(dg_word(ds::tv_channel)) ? 14 : 15;
      EXPECT_EQ(display(24 + 15 * i, 188), 0x50 + e) << c.x << " channel " << i;
    }
  }
}

TEST_F(RoomClicks, PlayerIconsCostTheirEntryAndOnePassPerChannel) {
  // With the drawing recorded (taking no time), the icons cost 58 and 35 for each channel button.
  static constexpr rec::Routine drawing[] = {
      {"bitmap_alloc", rt::bitmap_alloc.seg, rt::bitmap_alloc.off}, {"cursor_hide", rt::cursor_hide.seg, rt::cursor_hide.off}, {"rtl_vga_get_bitmap_w", rt::rtl_vga_get_bitmap_w.seg, rt::rtl_vga_get_bitmap_w.off},
      {"draw_sprite_to", rt::draw_sprite_to.seg, rt::draw_sprite_to.off}, {"rtl_vga_put_bitmap_w", rt::rtl_vga_put_bitmap_w.seg, rt::rtl_vga_put_bitmap_w.off}, {"mem_free", rt::mem_free.seg, rt::mem_free.off},
      {"cursor_show", rt::cursor_show.seg, rt::cursor_show.off},
  };
  std::vector<rec::Routine> all(std::begin(kNeighbours), std::end(kNeighbours));
  all.insert(all.end(), std::begin(drawing), std::end(drawing));
  r.install(all);
  rec::Recorder& d = r;
  d.act["bitmap_alloc"] = [](const rec::Call&) { return far_make(0x4900, 0x10); };
  dg_set_far(ds::panel_bank, far_make(0x4800, 0x20));
  const uint64_t t0 = T;
  ui_draw_player_icons();
  EXPECT_EQ(T - t0, 58u + 3 * 35);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"bitmap_alloc", "cursor_hide", "rtl_vga_get_bitmap_w",
                                                 "draw_sprite_to", "draw_sprite_to", "draw_sprite_to",
                                                 "draw_sprite_to", "rtl_vga_put_bitmap_w", "mem_free",
                                                 "cursor_show"}));
  const rec::Call* get = d.find("rtl_vga_get_bitmap_w");
  EXPECT_EQ(far_make(get->w[1], get->w[0]), far_make(0x4900, 0x10));
  EXPECT_EQ(get->w[2], 2); EXPECT_EQ(get->w[3], 188);
  const rec::Call* third = d.find("draw_sprite_to", 3);  // channel 3 at x 52, entry 15 (dark)
  EXPECT_EQ(far_make(third->w[1], third->w[0]), far_make(0x4800, 0x20 + 8 * 15 - 6));
  EXPECT_EQ(third->w[4], 52); EXPECT_EQ(third->w[5], 0);
  const rec::Call* freed = d.find("mem_free");
  EXPECT_EQ(far_make(freed->w[1], freed->w[0]), far_make(0x4900, 0x10));
}

}  // namespace
