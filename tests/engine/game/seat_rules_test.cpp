// The rules for several humans on stand-ins: seat requests and what running them does, the
// multiplayer state text, knocking, seat 0's doors in the other views and the daily boss rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ds_map.h"
#include "../app/mpsave_file.h"
#include "seats_fixture.h"
#include "stubs/stub.h"
#include "core/routine_tables.h"
#include "rules/option_hooks.h"
#include "rules/production_time.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace seatfix;

// room_escape leaves the room (one level here).
void plant_escape() {
  const uint32_t key = routine_key("room_escape");
  native_plant(uint16_t(key >> 16), uint16_t(key), [] {
    calls.push_back("room_escape");
    dg_set_word(ds::current_room, 0);
    stub_run<"", 16>(+[]() -> uint16_t { return 0; });
  }, 1);
}

std::string state_text() {
  char buf[4096];
  const size_t n = mp_state_text(buf, sizeof buf);
  return std::string(buf, n);
}

struct SeatRules : SeatsFixture {
  void SetUp() override {
    SeatsFixture::SetUp();
    calls.clear();
    plant<"tv_show_picture">();
    plant<"ui_status_text">();
    plant<"ui_draw_viewers">();
    plant<"ui_draw_money">();
    plant<"player_walk_out">();
    plant<"rtl_bitmap_fill_w">();
    plant<"screen_transition">();
    plant<"room_draw_border">();
    plant<"bld_update_frame">();
    plant<"clock_show_start">();
    plant<"day_start_to_boss">();
    plant<"ledger_add">();
    plant<"door_draw">();
    plant<"ai_budget_distribute">();
    plant<"tv_family_stop">();
    plant<"tvinfo_fetch_titles">();
    plant<"tv_update_picture">();
    plant<"tv_family_update">();
    native_plant(rt::clock_hour.seg, rt::clock_hour.off, [] { stub_run<"", 16>(+[]() -> uint16_t { return 2; }); }, 1);
    plant_escape();
    seats_n = 3, seats_humans = 3;
    seat_station[0] = 1, seat_station[1] = 2, seat_station[2] = 3;
    knock_opt = 0;
    for (int s = 1; s <= 3; ++s) dg_set_word(ds::player_record.at(s), 0);
  }
  void TearDown() override {
    knock_opt = 0;
    notice_german = 0;
    SeatsFixture::TearDown();
  }
};

TEST_F(SeatRules, RequestsGoFromSeat0ToTheOthers) {
  seat_cur = 1;
  seat_request(1);  // only seat 0 posts
  EXPECT_FALSE(mp_day_over());
  seat_cur = 0;
  seat_request(1);
  EXPECT_TRUE(mp_day_over());
  EXPECT_TRUE(mp_catch_human(3, 1));
  EXPECT_TRUE(mp_catch_human(3, 2));  // one catch pending at a time
  EXPECT_FALSE(mp_catch_human(0, 1));
  const std::string t = state_text();
  EXPECT_EQ(t.substr(0, t.find("knock")),
            "requests 0:\nrequests 1: 1,0\nrequests 2: 1,0 4,1\ncaught_pending 0 0 1\nwalked_home 0 0 0\n"
            "day_over 1\nfired_first 0\n");
  seat_request(3);
  EXPECT_FALSE(mp_day_over());
  seat_out[2] = 1;
  EXPECT_FALSE(mp_catch_human(3, 1));
}

TEST_F(SeatRules, AFullQueueDropsItsOldestNonCatch) {
  seat_cur = 0;
  seat_request(2);
  for (int i = 0; i < 63; ++i) seat_request(3);
  testing::internal::CaptureStdout();
  seat_request(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[seats] frame 0: seat 1's requests full, the oldest (2) dropped\n"
                 "[seats] frame 0: seat 2's requests full, the oldest (2) dropped\n");
  const std::string t = state_text();
  EXPECT_EQ(t.find("requests 1: 2,0"), std::string::npos);
  EXPECT_NE(t.find(",0 1,0\nrequests 2: 3,0"), std::string::npos) << t;
}

TEST_F(SeatRules, ASpectatorFollowsTheDay) {
  seat_cur = 0;
  seat_request(1);
  seat_request(2);
  seat_request(3);
  seat_cur = 1;
  seat_spectator[1] = 1;
  dg_set_word(ds::building_message, 7);
  dg_set_word(ds::game_minute, 33);
  seat_requests_run();
  EXPECT_EQ(names(), (std::vector<std::string>{"tv_show_picture", "ui_status_text", "ui_draw_viewers", "rtl_bitmap_fill_w",
                                               "screen_transition", "room_draw_border", "bld_update_frame",
                                               "screen_transition", "clock_show_start", "ui_draw_viewers",
                                               "ui_draw_money"}));
  EXPECT_EQ(calls[0], "tv_show_picture 220 0 0");
  EXPECT_EQ(calls[4].substr(0, calls[4].rfind(' ')), "screen_transition 1 2");
  EXPECT_EQ(dg_word(ds::building_message), 0);
  EXPECT_EQ(dg_word(ds::status_minute_shown), 33);
  EXPECT_EQ(dg_word(ds::bld_scenery_dirty), 1);
  EXPECT_EQ(dg_word(ds::boss_talk_state), 0);  // a spectator does not walk to the boss
  EXPECT_NE(state_text().find("walked_home 0 1 0\n"), std::string::npos);
}

TEST_F(SeatRules, ACaughtHumanPaysTheBountyAndLeaves) {
  seat_cur = 0;
  const uint16_t rec = ds::player_record.at(1);
  dg_set_word(ds::current_player, 1);
  dg_set_far(ds::current_player_record, uint32_t(DGROUP_SEG) << 16 | rec);
  dg_set_word(uint16_t(rec + 8), 50000), dg_set_word(uint16_t(rec + 10), 0);
  dg_set_dword(ds::bounty, 30000);
  dg_set_word(ds::current_room, 12);
  ASSERT_TRUE(mp_catch_human(1, 3));
  mp_requests_seat0();
  EXPECT_EQ(dg_word(ds::caught_by), 3);
  EXPECT_EQ(dg_word(ds::building_message), 298);
  EXPECT_EQ(dg_dword(ds::bounty_paid), 30000u);
  EXPECT_EQ(dg_word(uint16_t(rec + 8)), 20000);
  EXPECT_EQ(dg_dword(ds::bounty), 60000u);
  EXPECT_EQ(dg_word(ds::current_room), 0);
  EXPECT_EQ(calls[0], "ledger_add 16 30000 0");
  EXPECT_NE(state_text().find("caught_pending 0 0 0\n"), std::string::npos);
  // The bounty doubles up to 200,000.
  dg_set_dword(ds::bounty, 150000);
  ASSERT_TRUE(mp_catch_human(1, 2));
  mp_requests_seat0();
  EXPECT_EQ(dg_far(ds::bounty), 200000u);
}

TEST_F(SeatRules, DoorsOfSeat0AreReplayedInTheOthersViews) {
  seat_cur = 0;
  for (int i = 0; i < 33; ++i) seat_req_door(i, 2, 3);
  seat_cur = 1;
  seat_doors_draw();
  EXPECT_EQ(calls.size(), 32u);
  EXPECT_EQ(calls[31], "door_draw 31 2 3");
  EXPECT_EQ(dg_word(ds::bld_scenery_dirty), 1);  // the 33rd did not fit: the whole view is redrawn
  calls.clear();
  dg_set_word(ds::bld_scenery_dirty, 0);
  seat_doors_draw();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(dg_word(ds::bld_scenery_dirty), 0);
}

// The figures of stations 1..3 are figures 0..2.
void place_figure(int station, uint16_t floor, uint16_t x, uint16_t target_door) {
  const uint16_t f = ds::figures.at(station - 1);
  dg_set_word(uint16_t(f + 2), floor), dg_set_word(uint16_t(f + 6), floor), dg_set_word(uint16_t(f + 4), x), dg_set_word(uint16_t(f + 18), target_door);
  dg_set_word(uint16_t(f + 16), 0);
}

TEST_F(SeatRules, KnockingGivesTheRoomToTheKnocker) {
  knock_opt = 2;
  dg_set_word(ds::game_day, 5);
  dg_set_word(ds::clock_secs, 1000);
  place_figure(1, 3, 100, 4);  // station 1 in the room behind door 4 of floor 3
  place_figure(2, 3, 60, 0xFFFF);
  host_view_seat = 0;
  testing::internal::CaptureStderr();
  mp_knock(2, 1, 3, 4, 11);
  mp_knock(3, 1, 3, 4, 11);  // a second knocker at a knocked room: ignored
  place_figure(2, 3, 64, 0xFFFF);
  mp_knock(2, 1, 3, 4, 11);  // the first knocker again: only his place moves
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[notice] Player 2 knocks: you must leave in 2 min.\n");
  std::string t = state_text();
  EXPECT_NE(t.find("knock 1 1 2 0 0 3 4 5 64 1120\n"), std::string::npos) << t;

  // Before the deadline nothing happens; after it seat 0 (station 1) must go.
  seat_cur = 0;
  dg_set_word(ds::current_room, 9);
  mp_knock_tick();
  EXPECT_TRUE(calls.empty());
  dg_set_word(ds::clock_secs, 1120);
  testing::internal::CaptureStderr();
  mp_knock_tick();
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[notice] Time is up: it is Player 2's turn.\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"room_escape"}));
  t = state_text();
  EXPECT_NE(t.find("knock 1 0 2 2 0 3 4 5 64 1240\n"), std::string::npos) << t;
  // The room is held for station 2 only; station 2's entry ends the turn.
  EXPECT_EQ(mp_knock_held(2, 3, 4), 1);
  EXPECT_EQ(mp_knock_held(1, 3, 4), 0);
  EXPECT_EQ(mp_knock_held(1, 3, 4), 0);
}

TEST_F(SeatRules, AKnockerWhoWalksAwayEndsTheKnock) {
  knock_opt = 1;
  dg_set_word(ds::game_day, 5);
  dg_set_word(ds::clock_secs, 0);
  place_figure(1, 3, 100, 4);
  place_figure(2, 3, 60, 0xFFFF);
  mp_knock(2, 1, 3, 4, 8);
  place_figure(2, 5, 60, 0xFFFF);
  testing::internal::CaptureStderr();
  seat_cur = 0;
  mp_knock_tick();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[notice] Player 2 is no longer waiting.\n");
  EXPECT_NE(state_text().find("knock 0 0 2 0 0 3 4 5 60 60\n"), std::string::npos);
}

TEST_F(SeatRules, KnockingWithoutAKnockTime) {
  dg_set_word(ds::game_day, 5);
  place_figure(1, 3, 100, 4);
  place_figure(2, 3, 60, 0xFFFF);
  mp_knock(2, 1, 3, 4, 8);
  EXPECT_NE(state_text().find("knock 0 0 0 0 0 0 0 0 0 0\n"), std::string::npos);
}

// Images of the three stations (record +21) and their out bytes (+20).
void images(int16_t a, int16_t b, int16_t c) {
  const int16_t v[3] = {a, b, c};
  for (int s = 1; s <= 3; ++s) {
    dg_set_word(uint16_t(ds::player_record.at(s) + offsetof(ds::player_rec, image)), uint16_t(v[s - 1]));
    *host_addr(DGROUP_SEG, uint16_t(ds::player_record.at(s) + offsetof(ds::player_rec, out_of_play))) = 0;
  }
}
int16_t image(int s) { return dg_s16(uint16_t(ds::player_record.at(s) + offsetof(ds::player_rec, image))); }

TEST_F(SeatRules, DailyBossRules) {
  // Without human seats: station 1 plays; computer players 2 and 3 tie at 50 on day 5: the
  // later one gets the extra budget.
  seats_n = 0, seats_humans = 0;
  seat_station[0] = seat_station[1] = seat_station[2] = 0;
  dg_set_word(ds::current_player, 1);
  dg_set_word(ds::game_day, 5);
  images(120, 50, 50);
  for (int i = 1; i <= 7; ++i) dg_set_word(uint16_t(ds::day_schedule.at(1) + 2 * i), i <= 3 ? 0 : 9);
  mp_daily_boss_update();
  EXPECT_EQ(calls, (std::vector<std::string>{"ai_budget_distribute 3 34464 1"}));
  EXPECT_EQ(dg_word(ds::boss_empty_programmes), 3);
  EXPECT_EQ(dg_word(ds::boss_empty_ads), 7);
  EXPECT_EQ(dg_word(ds::fired_station), 0);

  // A fired station 2 with image 3: 1 point to the current player, 2 to station 3.
  calls.clear();
  dg_set_word(ds::game_day, 40);
  images(120, 3, 50);
  mp_daily_boss_update();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(image(1), 121);
  EXPECT_EQ(image(2), 0);
  EXPECT_EQ(image(3), 52);
  EXPECT_EQ(dg_word(ds::fired_station), 2);
  EXPECT_NE(state_text().find("fired_first 2\n"), std::string::npos);
  // The current player itself fired: its own station.
  images(2, 50, 60);
  mp_daily_boss_update();
  EXPECT_EQ(dg_word(ds::fired_station), 1);
}

TEST_F(SeatRules, AWaitingSeatKeepsItsScreenCurrent) {
  // Seat 1 pauses the game: seat 0 shows the pause text once, and forces the time line after.
  seat_paused[1] = 1;
  seat_cur = 0;
  seat_status_tick();
  seat_status_tick();
  EXPECT_EQ(names(), (std::vector<std::string>{"ui_status_text"}));
  EXPECT_EQ(calls[0].substr(calls[0].rfind(' ')), " 180");
  seat_paused[1] = 0;
  dg_set_word(ds::status_minute_shown, 12);
  seat_status_tick();
  EXPECT_EQ(dg_word(ds::status_minute_shown), 0xFFFF);

  // Seat 1 at a new hour, in broadcast phase 1, minute 57: the hour's redraws (the time line
  // is current).
  calls.clear();
  seat_cur = 1;
  dg_set_word(ds::game_minute, 57), dg_set_word(ds::status_minute_shown, 57);
  dg_set_word(ds::clock_last_hour, 3);
  *host_addr(DGROUP_SEG, ds::broadcast_phase) = 1;
  seat_status_tick();
  EXPECT_EQ(names(), (std::vector<std::string>{"ui_draw_viewers", "tv_family_stop", "tvinfo_fetch_titles",
                                               "tv_update_picture", "ui_draw_money"}));
  EXPECT_EQ(dg_word(ds::tv_titles_stale), 1);
  calls.clear();
  seat_status_tick();  // nothing changed since
  EXPECT_TRUE(calls.empty());
  // The next hour at minute 30 with the TV switch off: the TV family is updated, no titles.
  dg_set_word(ds::clock_last_hour, 4), dg_set_word(ds::game_minute, 30), dg_set_word(ds::status_minute_shown, 30), dg_set_word(ds::tv_switch, 1);
  seat_status_tick();
  EXPECT_EQ(names(), (std::vector<std::string>{"tv_update_picture", "tv_family_update", "ui_draw_money"}));
}

TEST_F(SeatRules, AnotherHumansOpenPlannerRefreshesAtItsMinutes) {
  // The open room's minute work as the engine's start-up gives it to the seats.
  room_minute_install();
  plant<"planner_refresh">();
  plant<"mem_free">();
  seat_cur = 1;
  dg_set_word(ds::current_room, 31), dg_set_word(ds::room_mode, 0);
  dg_set_word(ds::clock_last_hour, 3);
  *host_addr(DGROUP_SEG, ds::broadcast_phase) = 0;
  seat_status_tick();  // the hour noted
  const struct {
    uint16_t minute;
    bool refresh;
  } minutes[] = {{4, false}, {5, true}, {6, false}, {55, true}, {0, true}};
  for (auto& m : minutes) {
    calls.clear();
    dg_set_word(ds::game_minute, m.minute);
    seat_status_tick();
    const std::vector<std::string> n = names();
    EXPECT_EQ(std::count(n.begin(), n.end(), "planner_refresh"), m.refresh ? 1 : 0) << m.minute;
    EXPECT_EQ(dg_word(ds::room_minute_seen), m.minute);
  }
}

TEST(SeatRulesText, ToutNeverPassesTheEnd) {
  char buf[8];
  text_cursor t{buf, buf + sizeof buf};
  EXPECT_EQ(tout(&t, "%s", "abcdef"), 6u);
  EXPECT_EQ(tout(&t, "%d", 12345), 1u);
  EXPECT_STREQ(buf, "abcdef1");
  EXPECT_EQ(tout(&t, "x"), 0u);
  EXPECT_EQ(tout_fnv("", 0), 0x14650FB0739D0383ull);
  EXPECT_EQ(tout_fnv("a", 1), (0x14650FB0739D0383ull ^ 'a') * 0x100000001B3ull);
}


// ---- seat 0's figures in another seat's building view ----

struct blit {
  uint16_t src_off, src_seg, dst_off, dst_seg, x, y, w, h;
  bool clipped;
};
std::vector<blit> blits;

TEST_F(SeatRules, Seat0sFiguresAreDrawnInTheOthersViews) {
  blits.clear();
  native_plant(rt::figure_sprite_ofs.seg, rt::figure_sprite_ofs.off, [] {  // figure_sprite_ofs: figure * 100 + sprite
    stub_run<"ww", 16>(+[](uint16_t fig, uint16_t sprite) -> uint16_t { return uint16_t(fig * 100 + sprite); });
  }, 1);
  native_plant(rt::blit_transparent.seg, rt::blit_transparent.off, [] {  // blit_transparent
    blits.push_back({stub_word(4, 0), stub_word(4, 1), stub_word(4, 2), stub_word(4, 3), stub_word(4, 4),
                     stub_word(4, 5), stub_word(4, 8), stub_word(4, 9),
                     dg_word(ds::clip_rect.at(0)) == 1 && dg_word(ds::clip_rect.at(2)) == 4 && dg_word(ds::clip_rect.at(4)) == 113});
    stub_run<"", 16>(+[]() -> uint16_t { return 0; });
  }, 1);
  dg_set_far(ds::figure_sprites, 0x50001000);  // the figures' sprite bank
  dg_set_far(ds::screen_bitmap, 0x60000020);   // the screen bitmap
  dg_set_word(ds::bld_camera_floor, 6), dg_set_word(ds::bld_camera, 200);  // camera floor and camera
  // Figure i: x at +0, floor at +2, words +12 and +14 as noted.
  const auto figure = [](int i, uint16_t x, uint16_t floor, uint16_t w12, uint16_t w14) {
    const uint16_t f = ds::figures.at(i);
    dg_set_word(f, x), dg_set_word(uint16_t(f + 2), floor), dg_set_word(uint16_t(f + 12), w12), dg_set_word(uint16_t(f + 14), w14);
  };
  figure(0, 30, 5, 4, 2);  // state 2 with word +12 above 3: one row higher
  figure(1, 40, 1, 0, 0);  // five floors below the camera: not drawn
  figure(2, 50, 2, 1, 4);  // state 4 with word +12 below 3: higher
  figure(3, 60, 7, 0, 0);  // above the camera floor
  figure(4, 70, 6, 3, 2);  // state 2 with +12 at 3: the usual row
  seat_cur = 0;
  seat_fig_begin();
  for (int i = 0; i < 5; ++i) seat_fig_note(i, 7);
  seat_figures_draw();  // seat 0 draws its own figures itself
  EXPECT_TRUE(blits.empty());
  seat_cur = 1;
  seat_fig_note(0, 9);  // only seat 0 notes
  dg_set_word(ds::current_room, 4);
  seat_figures_draw();
  EXPECT_TRUE(blits.empty()) << "drawn inside a room";
  dg_set_word(ds::current_room, 0);
  seat_figures_draw();
  ASSERT_EQ(blits.size(), 3u);
  const uint16_t want_x[3] = {30, 50, 70}, want_y[3] = {200 - 150 + 121, 200 - 60 + 121, 200 - 180 + 122};
  const uint16_t want_src[3] = {0x1000 + 7, 0x1000 + 207, 0x1000 + 407};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(blits[i].x, want_x[i]) << i;
    EXPECT_EQ(blits[i].y, want_y[i]) << i;
    EXPECT_EQ(blits[i].src_off, want_src[i]) << i;
    EXPECT_EQ(blits[i].src_seg, 0x5000) << i;
    EXPECT_EQ(blits[i].dst_off, 0x0020);
    EXPECT_EQ(blits[i].dst_seg, 0x6000);
    EXPECT_EQ(blits[i].w, 16);
    EXPECT_EQ(blits[i].h, 19);
    EXPECT_TRUE(blits[i].clipped) << "clipping not on to rows 4..112";
  }
  EXPECT_EQ(dg_word(ds::clip_rect.at(0)), 0) << "clipping left on";
  // At most eight figures a frame are noted.
  seat_cur = 0;
  seat_fig_begin();
  for (int i = 0; i < 9; ++i) seat_fig_note(4, i);
  seat_cur = 2;
  blits.clear();
  seat_figures_draw();
  EXPECT_EQ(blits.size(), 8u);
}

// ---- a human seat's own game ----

// What the stand-in game_frame does in a human seat's room loop, pass by pass (1, 2, ...), and
// the door it reports.
uint16_t (*frame_script)(int pass) = nullptr;
uint16_t door_answer = 0;

struct SeatHuman : SeatRules {
  void SetUp() override {
    SeatRules::SetUp();
    plant<"ui_draw_vizar_meter">();
    plant<"ui_draw_player_icons">();
    plant<"snd_room_music_start">();
    plant<"cursor_show">();
    plant<"room_enter">();
    plant<"ui_on_left_click">();
    plant<"bitmap_copy">();
    native_plant(rt::bitmap_alloc.seg, rt::bitmap_alloc.off, [] {  // bitmap_alloc: the seat's own bitmaps in its window
      stub_run<"ww", 32>(+[](uint16_t wd, uint16_t) -> uint32_t { return 0xB1000000u | wd; });
    }, 1);
    native_plant(rt::res_cache_unpack.seg, rt::res_cache_unpack.off, [] {  // res_cache_unpack
      stub_run<"ww", 32>(+[](uint16_t, uint16_t) -> uint32_t { return 0xB2000000u; });
    }, 1);
    native_plant(rt::door_check_entry.seg, rt::door_check_entry.off, [] {  // door_check_entry
      calls.push_back("door_check_entry " + std::to_string(stub_word(4, 0)));
      stub_run<"", 16>(+[]() -> uint16_t { return door_answer; });
    }, 1);
    native_plant(rt::game_frame.seg, rt::game_frame.off, [] {  // game_frame
      static int pass = 0;
      calls.push_back("game_frame");
      stub_run<"", 16>(+[]() -> uint16_t { return frame_script(++pass); });
    }, 1);
    // The rules' door check as the engine's start installs it: it remembers, for the running seat,
    // the studio behind the door its figure was refused at.
    rules_options_install();
    prodtime_reset();
    seats_n = 2, seats_humans = 2;
    seat_station[0] = 1, seat_station[1] = 2, seat_station[2] = 0;
    // The world's cursor words and its three cursor bitmaps.
    dg_set_word(ds::cursor_show_count, 3), dg_set_word(ds::cursor_drawn_x, 7), dg_set_word(ds::cursor_drawn_y, 8);
    dg_set_far(ds::cursor_buf_old, 0x40000100);
    // The player's private state before the seat starts.
    dg_set_far(ds::credit, 5);
    *dg_host(ds::case_items) = 9;
    *dg_host(ds::msg_count) = 1;
    *dg_host(ds::player_message) = 1;
  }
  void TearDown() override {
    prodtime_reset();
    SeatRules::TearDown();
  }
};

// The recorded calls, each starting with the wanted text.
void want_starts(const std::vector<std::string>& wanted) {
  want(calls.size() == wanted.size(), "calls: " + std::to_string(calls.size()));
  for (size_t i = 0; i < calls.size() && i < wanted.size(); ++i)
    want(calls[i].rfind(wanted[i], 0) == 0, "call " + std::to_string(i) + ": " + calls[i] + ", wanted " + wanted[i]);
}

uint16_t own_fig(int at) { return dg_word(uint16_t(ds::figures.at(1) + at)); }
void set_own_fig(int at, uint16_t v) { dg_set_word(uint16_t(ds::figures.at(1) + at), v); }

TEST_F(SeatHuman, AFreshHumanWalksToTheBossAndPlaysItsOwnRoomLoop) {
  const auto scenario = [] {
    seat_cur = 1;
    frame_script = [](int pass) -> uint16_t {
      const auto at = [](const char* what) { calls.push_back(what); };
      switch (pass) {
        case 1:
          want(dg_word(ds::current_player) == 2 && dg_word(ds::own_figure) == 1 && dg_word(ds::tv_channel) == 2,
               "station 2 is not the current player");
          want(dg_far(ds::current_player_record) == (uint32_t(DGROUP_SEG) << 16 | ds::player_record.at(2)),
               "the current player's record is not station 2's");
          want(dg_far(ds::credit) == 200000 && *dg_host(ds::case_items) == 0 &&
                   *dg_host(ds::msg_count) == 0 && *dg_host(ds::player_message) == 0,
               "not a fresh private state");
          want(dg_word(ds::cursor_drawn_x) == 7 && dg_word(ds::cursor_drawn_y) == 8, "the world's cursor words were not kept");
          want(dg_word(ds::cursor_show_count) == 0, "the cursor show count is not 0");
          want(dg_word(ds::status_window_dirty) == 1 && dg_word(ds::boss_talk_state) == 1 && dg_word(ds::bld_full_redraw) == 0,
               "the start's words");
          want(dg_far(ds::rt_heap_start) == 0xB0000000u, "the seat's heap is not its window");
          // Seat 0 ends the day: before the next pass the seat goes home, taking part.
          seat_cur = 0;
          seat_request(1);
          seat_cur = 1;
          at("door 5, opens");
          door_answer = 0;
          return 5;
        case 2:
          at("door 7, locked");
          door_answer = 244;
          // Studio 5 behind the figure's door 4 on floor 0.
          set_own_fig(2, 0), set_own_fig(18, 4);
          dg_set_byte(uint16_t(ds::floors.at(0) + offsetof(ds::floor_rec, studio) + 4), 5);
          return 7;
        case 3:
          want(dg_word(ds::building_message) == 244 && own_fig(16) == 2 && own_fig(18) == 0xFFFF,
               "a locked door did not turn the figure back");
          {
            char state[64] = {};
            text_cursor t{state, state + sizeof state};
            prodtime_state(&t);
            want(std::string(state) == "door_studio 0 5 0\n", std::string("the seat's refused door: ") + state);
          }
          at("left press");
          dg_set_word(ds::frame_click, 1);
          return 0;
        case 4: at("left held"); return 0;
        case 5: dg_set_word(ds::frame_click, 0); return 0;
        case 6:
          at("right press in room 3");
          dg_set_word(ds::frame_click, 2), dg_set_word(ds::current_room, 3);
          return 0;
        case 7:
          at("paused by seat 0: door and press ignored");
          seat_paused[0] = 1;
          dg_set_word(ds::frame_click, 0);
          dg_set_word(ds::frame_click, 1);
          return 9;
        case 8:
          want(dg_word(ds::frame_click) == 0, "the pause left the click");
          seat_paused[0] = 0;
          at("at the room board's door");
          set_own_fig(14, 3), set_own_fig(18, 0xFFFE);
          return 0;
        case 9:
          at("room board, time up");
          set_own_fig(14, 0);
          dg_set_word(ds::current_room, 61), dg_set_word(ds::roomboard_entry_time, 99), dg_set_word(ds::clock_secs, 1000);
          return 0;
        case 10:
          at("room board, in time");
          dg_set_word(ds::current_room, 61), dg_set_word(ds::clock_secs, 999);
          return 0;
        case 11:
          at("fired");
          dg_set_word(ds::current_room, 0);
          seat_out[1] = 1;
          return 0;
        case 12: return 0;
        default: {
          // Each call as the start of its record (routines without arguments by name).
          const std::vector<std::string> want_calls = {
              "bitmap_copy 256 16384 24",  // old buffer to the seat's new one
              "bitmap_copy 0 0 24",
              "bitmap_copy 0 0 24",
              "ui_draw_money",
              "ui_draw_viewers",
              "snd_room_music_start 0 0 0",
              "day_start_to_boss",
              "cursor_show",
              "game_frame", "door 5, opens", "door_check_entry 1", "room_enter 5 ",
              // the day's end, taking part: home
              "tv_show_picture 220 ",
              "ui_status_text",
              "ui_draw_viewers",
              "player_walk_out",
              "game_frame", "door 7, locked", "door_check_entry 1",
              "game_frame", "left press", "ui_on_left_click",
              "game_frame", "left held",
              "game_frame",
              "game_frame", "right press in room 3", "room_escape",
              "game_frame", "paused by seat 0: door and press ignored",
              "game_frame", "at the room board's door", "room_enter 61 ",
              "game_frame", "room board, time up", "room_escape",
              "game_frame", "room board, in time",
              "game_frame", "fired",
              "game_frame",  // watching
              "game_frame"};
          want_starts(want_calls);
          finish();
        }
      }
    };
    seat_human_main();
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SeatHuman, AFiredHumanOfALoadedGameKeepsItsSavedStateAndWatches) {
  const auto scenario = [] {
    // The loaded file holds stations 1 and 2; station 2's part is all 1 bytes.
    static const mpfile::bytes f = mpfile::file(mpfile::image(), mpfile::humans(2));
    mp_load_data.assign(f.begin(), f.end());
    mp_load_size = f.size();
    mp_loaded = 1;
    mpsave_install();  // as the engine's start does: the joining seat asks it for its part
    seat_cur = 1;
    seat_out[1] = 1;
    seat_cur = 0;
    seat_request(1);  // not run: a fired human only watches
    seat_cur = 1;
    frame_script = [](int pass) -> uint16_t {
      if (pass == 1) {
        want(dg_far(ds::credit) == 0x01010101u && *dg_host(ds::case_items) == 1 &&
                 *dg_host(ds::player_message) == 1,
             "the saved private state was not applied");
        want(dg_word(ds::bld_full_redraw) == 0, "a loaded game redraws the whole building");
        dg_set_word(ds::frame_click, 1);
        return 4;  // a door and a click: a watcher does nothing with them
      }
      if (pass < 3) return 0;
      want_starts({"bitmap_copy", "bitmap_copy", "bitmap_copy", "ui_draw_money", "ui_draw_viewers",
                   "ui_draw_vizar_meter", "ui_draw_player_icons", "snd_room_music_start 0 0 0", "cursor_show",
                   "game_frame", "game_frame", "game_frame"});
      finish();
    };
    seat_human_main();
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
