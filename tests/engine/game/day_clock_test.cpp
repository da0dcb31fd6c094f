// The frame's clock step and the night, the day change and the door index, the hour tick's phases:
// their calls in order through recording stand-ins, their guards and their clock charges.
#include "day_fixture.h"

#include "core/events.h"
#include "game/seats.h"
#include "stubs/routine_addrs.h"

namespace {

using dayfix::calls;
using dayfix::Day;
using Names = std::vector<std::string>;

constexpr uint16_t kPlayer = 1;

struct HourTick : Day {
  void SetUp() override {
    Day::SetUp();
    plant_over(rt::broadcast_phase_eval.seg, rt::broadcast_phase_eval.off, "broadcast_phase_eval", 1);
    plant_over(rt::sched_end_of_hour.seg, rt::sched_end_of_hour.off, "sched_end_of_hour", 1);
    dg_set_word(ds::current_player, kPlayer);
  }
  void at(uint16_t hour, int16_t minute, int16_t last_hour, int8_t phase) {
    dg_set_word(ds::game_hour, hour);
    dg_set_word(ds::game_minute, uint16_t(minute));
    dg_set_word(ds::clock_last_hour, uint16_t(last_hour));
    dg_set_byte(ds::broadcast_phase, uint8_t(phase));
    calls.clear();
  }
};

TEST_F(HourTick, OneHourChangeAndOnePhasePerCall) {
  const Names change = {"clock_hour", "news_age(85,85)", "news_tick(1,0)", "studio_check_finished", "clock_hour"};
  struct {
    uint16_t hour;
    int16_t minute, last;
    int8_t phase;
    uint16_t result;
    int8_t phase_after;
    int16_t last_after;
    Names calls;  // after the hour change's, when it runs
    bool changes;
  } rows[] = {
      // 18:00:00: the hour change and phase 1 in one call.
      {18, 0, 0, 0, 1, 1, 1, {"broadcast_phase_eval(1)", "ui_draw_viewers"}, true},
      // Phase 2 waits for minute 5.
      {18, 3, 1, 1, 0, 1, 1, {}, false},
      {18, 5, 1, 1, 1, 2, 1, {"broadcast_phase_eval(2)", "ui_draw_viewers", "sched_end_of_hour(1)"}, false},
      // No call fell into the first minutes: phase 1 runs late, phase 2 on the next call.
      {18, 30, 1, 0, 1, 1, 1, {"broadcast_phase_eval(1)", "ui_draw_viewers"}, false},
      {18, 30, 1, 1, 1, 2, 1, {"broadcast_phase_eval(2)", "ui_draw_viewers", "sched_end_of_hour(1)"}, false},
      // Phase 3 of the last hour never ran: dropped in minutes 0 to 4, phase 1 of the new hour runs.
      {19, 2, 2, 2, 1, 1, 2, {"broadcast_phase_eval(1)", "ui_draw_viewers"}, false},
      {18, 57, 1, 3, 0, 3, 1, {}, false},
      {18, 10, 1, 2, 0, 2, 1, {}, false},
      {18, 55, 1, 2, 1, 3, 1, {"broadcast_phase_eval(3)", "sched_mark_scheduled"}, false},
      // A new hour seen at minute 54 with the byte at 3: reset, phase 1.
      {19, 54, 2, 3, 1, 1, 2, {"broadcast_phase_eval(1)", "ui_draw_viewers"}, false},
      // The byte at 2 past minute 4 of a new hour: phase 3 runs at 55, phases 1 and 2 are lost.
      {19, 55, 2, 2, 1, 3, 2, {"broadcast_phase_eval(3)", "sched_mark_scheduled"}, false},
      // 17:xx: no phase before 18:00.
      {17, 30, 0, 0, 0, 0, 0, {}, false},
      // A negative minute word runs no phase (the byte is still reset).
      {18, -1, 1, 3, 0, 0, 1, {}, false},
      // Several hours behind: one hour change per call.
      {22, 57, 2, 3, 1, 3, 3, {}, true},
  };
  for (const auto& r : rows) {
    at(r.hour, r.minute, r.last, r.phase);
    const uint64_t t0 = T;
    EXPECT_EQ(time_hour_tick(), r.result) << r.hour << ":" << r.minute << " phase " << int(r.phase);
    EXPECT_EQ(T - t0, 94u);
    EXPECT_EQ(dg_s8(ds::broadcast_phase), r.phase_after) << r.hour << ":" << r.minute;
    EXPECT_EQ(dg_s16(ds::clock_last_hour), r.last_after);
    Names want = r.changes ? change : Names{"clock_hour", "clock_hour"};
    want.insert(want.end(), r.calls.begin(), r.calls.end());
    EXPECT_EQ(dayfix::Day::strs(), want) << r.hour << ":" << r.minute << " phase " << int(r.phase);
  }
}

TEST_F(HourTick, ThreeCallsCatchUpThreeHours) {
  at(22, 57, 2, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(time_hour_tick(), 1);
  EXPECT_EQ(dg_word(ds::clock_last_hour), 5);
  EXPECT_EQ(count("news_age"), 3);
  calls.clear();
  EXPECT_EQ(time_hour_tick(), 0);
  EXPECT_EQ(count("news_age"), 0);
}

// ---- the frame's clock step ----

struct TimeTick : Day {
  std::vector<std::string> status;  // the texts the status line was given
  void SetUp() override {
    Day::SetUp();
    plant_over(rt::broadcast_phase_eval.seg, rt::broadcast_phase_eval.off, "broadcast_phase_eval", 1);
    plant_over(rt::trend_pick_new.seg, rt::trend_pick_new.off, "trend_pick_new", 0);
    act("ui_status_text", [this](const std::vector<uint16_t>& a) {
      std::string s;
      for (uint16_t i = 0; i < 40; ++i) {
        const uint8_t c = host_read8(a[1], uint16_t(a[0] + i));
        if (!c) break;
        s += char(c);
      }
      status.push_back(s + "@" + std::to_string(a[2]));
      return 0u;
    });
  }
  uint16_t tick(uint16_t force, uint32_t secs) {
    set_clock_secs(secs);
    calls.clear();
    status.clear();
    return game_time_tick(force, 0x4321);
  }
};

TEST_F(TimeTick, PauseAndPausedClockGuards) {
  struct {
    int16_t room;
    uint16_t paused, force;
    bool runs;
  } rows[] = {
      {-5, 0, 0, false}, {-5, 1, 1, true}, {-5, 0, 1, true}, {0, 1, 0, false}, {0, 1, 1, true}, {3, 0, 0, true},
  };
  for (const auto& r : rows) {
    dg_set_word(ds::current_room, uint16_t(r.room));
    dg_set_word(ds::clock_paused, r.paused);
    dg_set_word(ds::clock_secs, 7);
    dg_set_word(ds::status_minute_shown, 0xFFFF);
    seat_clock_world = 0;
    const uint64_t t0 = T;
    const uint16_t res = tick(r.force, 600);
    EXPECT_EQ(seat_clock_world, 0) << "restored on every way out";
    if (r.runs) {
      EXPECT_EQ(res, 10) << r.room << " " << r.paused << " " << r.force;
      EXPECT_EQ(status.size(), 1u);
    } else {
      EXPECT_EQ(res, 0x4321);
      EXPECT_EQ(T - t0, 253u);
      EXPECT_EQ(dg_word(ds::clock_secs), 7) << "the clock stays";
      EXPECT_TRUE(calls.empty());
    }
  }
}

TEST_F(TimeTick, StatusTimeOnMinuteChangeOrForce) {
  EXPECT_EQ(tick(0, 600), 10);  // 17:10
  EXPECT_EQ(status, std::vector<std::string>{"17:10@180"});
  EXPECT_EQ(dg_word(ds::status_minute_shown), 10);
  tick(0, 630);  // same minute
  EXPECT_TRUE(status.empty());
  tick(1, 630);  // force always rewrites
  EXPECT_EQ(status, std::vector<std::string>{"17:10@180"});
  tick(0, 11 * 60);
  EXPECT_EQ(status, std::vector<std::string>{"17:11@180"});
  EXPECT_EQ(count("tv_update_picture"), 0) << "no TV refresh without an hour change or phase";
}

TEST_F(TimeTick, TvRefreshAfterHourChangeAndEachPhase) {
  const auto tv = [](const Names& all) {
    Names v;
    for (const auto& n : all)
      if (n.rfind("tv", 0) == 0 || n == "ui_draw_money") v.push_back(n);
    return v;
  };
  dg_set_byte(ds::broadcast_phase, 0);
  tick(0, 3600);  // 18:00: hour change and phase 1
  EXPECT_EQ(tv(strs()), (Names{"tvinfo_fetch_titles", "tv_update_picture", "ui_draw_money"}));
  EXPECT_EQ(dg_word(ds::status_window_dirty), 1);
  EXPECT_EQ(dg_word(ds::tv_titles_stale), 1);
  tick(0, 3600 + 300);  // 18:05: phase 2
  EXPECT_EQ(tv(strs()), (Names{"tvinfo_fetch_titles", "tv_update_picture", "tv_family_update(0)", "ui_draw_money"}));
  tick(0, 3600 + 600);  // 18:10: nothing
  EXPECT_EQ(tv(strs()), Names{});
  dg_set_word(ds::tv_switch, 1);
  tick(0, 3600 + 55 * 60);  // 18:55: phase 3, TV off
  EXPECT_EQ(tv(strs()), (Names{"tv_family_stop", "tv_update_picture", "ui_draw_money"}));
  EXPECT_EQ(dg_word(ds::clock_paused), 0) << "paused around the refresh and resumed";
}

// The night from a room two deep: both rooms are left with a charge of 8 each, then the walk home.
struct Night : TimeTick {
  std::vector<int16_t> rooms;
  void SetUp() override {
    TimeTick::SetUp();
    act("room_escape", [this](const std::vector<uint16_t>&) {
      rooms.pop_back();
      dg_set_word(ds::current_room, uint16_t(rooms.empty() ? 0 : rooms.back()));
      return 0u;
    });
    // The own figure arrives with each frame.
    act("game_frame", [](const std::vector<uint16_t>&) {
      const uint16_t f = ds::figures.at(dg_word(ds::own_figure));
      dg_set_word(uint16_t(f + offsetof(ds::figure_rec, floor)), 1);
      dg_set_word(uint16_t(f + offsetof(ds::figure_rec, state)), 0);
      return 0u;
    });
    // The room area the night blacks out: a 320 x 200 bitmap in a free place.
    const uint16_t seg = dayfix::kBitmapSeg;
    const uint16_t hdr[4] = {40, 200, 0x10, seg};
    for (int i = 0; i < 4; ++i) host_write16(seg, uint16_t(2 * i), hdr[i]);
    dg_set_far(ds::screen_bitmap, far_make(seg, 0));
    dg_set_word(ds::own_figure, 1);
    dg_set_word(ds::game_day, 3);
  }
};

TEST_F(Night, FromARoomTwoDeep) {
  rooms = {5, 12};
  dg_set_word(ds::current_room, 12);
  dg_set_word(ds::cursor_show_count, 2);
  const uint16_t fig = ds::figures.at(1);
  dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, floor)), 6);
  dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, state)), 3);  // at the elevator: keeps its course
  dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, target_x)), 99);
  EXPECT_EQ(tick(0, 28800), 0);
  const Names want_head = {"tv_show_picture(220)", "ui_status_text", "ui_draw_viewers", "cursor_hide",
                           "room_escape", "room_escape", "game_frame", "game_frame",
                           "screen_transition(1,2,4)"};
  Names got = strs();
  ASSERT_GE(got.size(), want_head.size());
  got[1] = "ui_status_text";
  EXPECT_EQ(Names(got.begin(), got.begin() + long(want_head.size())), want_head);
  // After the day change: finished studios, the building, the morning walk.
  const Names tail = {"studio_check_finished", "bld_update_frame", "screen_transition(2,2,4)", "ui_draw_viewers",
                      "ui_draw_money", "day_start_to_boss", "cursor_show"};
  Names after;
  bool seen_ai = false;
  for (const auto& n : strs()) {
    if (n == "trend_pick_new") seen_ai = true;
    else if (seen_ai && n.rfind("ui_status_text", 0) != 0 && n != "clock_hour") after.push_back(n);
  }
  // The status time of the night's step ends the call (hour 17, minute 0).
  EXPECT_EQ(Names(after.begin(), after.begin() + long(tail.size())), tail);
  EXPECT_EQ(dg_word(ds::game_day), 4);
  EXPECT_EQ(dg_word(ds::game_hour), 17);
  EXPECT_EQ(dg_word(ds::day_end_active), 0);
  EXPECT_EQ(dg_word(ds::cursor_show_count), 0);
  EXPECT_EQ(dg_word(ds::cursor_mode), 1);
  EXPECT_EQ(status.back(), "17:00@180");
  EXPECT_EQ(dg_far(ds::clock_acc), 0u) << "the clock starts again at 17:00";
}

TEST_F(Night, SeatZeroOutWalksNeitherHomeNorToTheBoss) {
  seats_humans = 1;
  seat_out[0] = 1;
  seat_clock_world = 0;
  tick(0, 28800);
  seat_out[0] = 0;
  EXPECT_EQ(count("game_frame"), 0);
  EXPECT_EQ(count("day_start_to_boss"), 0);
  EXPECT_EQ(dg_word(ds::game_day), 4);
}

// ---- the walk out ----

TEST_F(Night, WalkOutChargesAndKeepsAnElevatorCourse) {
  struct {
    int16_t state, elevator;
    int16_t target_x_before_home;
  } rows[] = {{0, 0, 153}, {3, 0, 99}, {0, 1, 99}};
  for (const auto& r : rows) {
    const uint16_t fig = ds::figures.at(1);
    dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, floor)), 6);
    dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, state)), uint16_t(r.state));
    dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, elevator)), uint16_t(r.elevator));
    dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, target_x)), 99);
    int16_t seen_target = 0;
    act("game_frame", [&](const std::vector<uint16_t>&) {
      if (!seen_target) seen_target = dg_s16(uint16_t(fig + offsetof(ds::figure_rec, target_x)));
      dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, floor)), 1);
      dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, state)), 0);
      return 0u;
    });
    rooms = {4};
    dg_set_word(ds::current_room, 4);
    calls.clear();
    const uint64_t t0 = T;
    player_walk_out();
    // cost, one room (9), one frame to floor 1 (7), one frame home (4)
    EXPECT_EQ(T - t0, 38u + 9 + 7 + 4);
    EXPECT_EQ(seen_target, r.target_x_before_home);
    EXPECT_EQ(dg_word(uint16_t(fig + offsetof(ds::figure_rec, target_floor))), 1);
    EXPECT_EQ(dg_word(uint16_t(fig + offsetof(ds::figure_rec, target_door))), 0xFFFF);
    EXPECT_EQ(dg_word(uint16_t(fig + offsetof(ds::figure_rec, target_x))), 72);
    EXPECT_EQ(names(), (Names{"room_escape", "game_frame", "game_frame"}));
  }
}

// ---- the day change ----

TEST_F(Day, NewDayOrderOnDaysZeroOneAndLater) {
  plant_over(rt::trend_pick_new.seg, rt::trend_pick_new.off, "trend_pick_new", 0);
  plant_over(rt::sched_new_day.seg, rt::sched_new_day.off, "sched_new_day", 0);
  plant_over(rt::auction_daily.seg, rt::auction_daily.off, "auction_daily", 0);
  plant_over(rt::daily_boss_update.seg, rt::daily_boss_update.off, "daily_boss_update", 0);
  plant_over(rt::dealer_refill.seg, rt::dealer_refill.off, "dealer_refill", 0);
  plant_over(rt::adagency_refill.seg, rt::adagency_refill.off, "adagency_refill", 0);
  plant_over(rt::scriptagency_refill.seg, rt::scriptagency_refill.off, "scriptagency_refill", 0);
  const Names head = {"vizar_culture_check", "auction_daily", "rudar_daily_update"};
  const Names daily = {"news_agency_image_check", "ad_check_deadlines", "market_day_cleanup", "live_check_missed",
                       "pay_credit_interest", "rating_stats_new_day", "daily_boss_update", "sched_new_day"};
  const Names mid = {"money_ledger_new_day", "dealer_refill", "adagency_refill", "scriptagency_refill",
                     "actors_daily_offer", "npc_event_daily", "news_age(0,0)", "news_tick(5,3)",
                     "programs_recover_topicality"};
  const Names tail = {"ai_new_day", "trend_pick_new"};
  for (uint16_t day : {0, 1, 2, 7}) {
    dg_set_word(ds::game_day, day);
    dg_set_word(ds::rudar_day_counter, 10);
    dg_set_word(ds::rudar_boss_note, 5);
    dg_set_word(ds::office_paper_pile, 2);
    calls.clear();
    const uint64_t t0 = T;
    new_day();
    const uint64_t dt = T - t0;
    Names want = head;
    if (day >= 1) want.insert(want.end(), daily.begin(), daily.end());
    want.insert(want.end(), mid.begin(), mid.end());
    if (day + 1 >= 2) want.push_back("pay_daily_costs");
    want.insert(want.end(), tail.begin(), tail.end());
    Names got;
    for (const auto& s : strs())
      if (s != "clock_hour") got.push_back(s);
    EXPECT_EQ(got, want) << "day " << day;
    EXPECT_EQ(dg_word(ds::game_day), day + 1);
    EXPECT_EQ(dg_word(ds::rudar_day_counter), 11);
    EXPECT_EQ(dg_word(ds::rudar_boss_note), 0);
    EXPECT_EQ(dg_word(ds::boss_talk_state), 1);
    EXPECT_EQ(dg_word(ds::office_paper_pile), 3);
    // new_day's own cost and the three figure rounds; the callees charge their own.
    EXPECT_GE(dt, 59u + 3 * 44);
  }
}

TEST_F(Day, NewDayPutsFiguresAtTheEntranceAndResetsTheElevator) {
  dg_set_byte(uint16_t(ds::player_record.at(2) + offsetof(ds::player_rec, out_of_play)), 1);
  for (int i = 0; i < 3; ++i) dg_set_word(uint16_t(ds::figures.at(uint16_t(i)) + offsetof(ds::figure_rec, x)), 200);
  dg_set_word(ds::elevator_subfloor, 7), dg_set_word(ds::elevator_stops, 5);
  dg_set_word(ds::elevator_floor, 9);
  dg_set_word(ds::elevator_queue_count, 2);
  new_day();
  for (int i = 0; i < 3; ++i) {
    const uint16_t f = ds::figures.at(uint16_t(i));
    const auto fw = [&](size_t field) { return dg_s16(uint16_t(f + field)); };
    if (i == 1) {
      EXPECT_EQ(fw(offsetof(ds::figure_rec, x)), 200) << "out of play: stays";
      continue;
    }
    EXPECT_EQ(fw(offsetof(ds::figure_rec, x)), 72);
    EXPECT_EQ(fw(offsetof(ds::figure_rec, floor)), 1);
    EXPECT_EQ(fw(offsetof(ds::figure_rec, walking)), 1);
    EXPECT_EQ(fw(offsetof(ds::figure_rec, target_floor)), 3 * i + 5);
    EXPECT_EQ(fw(offsetof(ds::figure_rec, target_door)), 2);
    EXPECT_EQ(fw(offsetof(ds::figure_rec, target_x)), 153);
    EXPECT_EQ(fw(offsetof(ds::figure_rec, state)), 1);
    EXPECT_EQ(fw(offsetof(ds::figure_rec, elevator)), 0);
    EXPECT_EQ(fw(offsetof(ds::figure_rec, day_mark)), 1);
  }
  EXPECT_EQ(dg_word(ds::elevator_subfloor) | dg_word(ds::elevator_stops), 0u);
  EXPECT_EQ(dg_word(ds::elevator_floor), 1);
  EXPECT_EQ(dg_word(ds::elevator_queue_count), 0);
}

TEST_F(Day, DoorIndexSlotsAndCharges) {
  const auto floor_door = [&](uint16_t n, int k, uint8_t x, uint8_t kind) {
    const uint16_t f = ds::floors.at(n);
    dg_set_byte(uint16_t(f + offsetof(ds::floor_rec, door_x) + k), uint8_t(x));
    dg_set_byte(uint16_t(f + offsetof(ds::floor_rec, door_kind) + k), uint8_t(kind));
  };
  for (uint16_t n = 1; n <= 13; ++n)
    for (int k = 0; k < 10; ++k) floor_door(n, k, 0, 0);
  // Floor 1: no doors. Floor 2: two doors. Floor 3: four doors and a fifth never read.
  floor_door(2, 0, 180, 1);
  floor_door(2, 1, 80, 2);
  floor_door(3, 0, 80, 1);
  floor_door(3, 1, 116, 3);
  floor_door(3, 2, 216, 1);
  floor_door(3, 3, 180, 2);
  floor_door(3, 4, 116, 1);
  // Floor 4: two doors at one x code share a slot, the later wins; an unknown code keeps the slot.
  floor_door(4, 0, 116, 1);
  floor_door(4, 1, 116, 1);
  floor_door(4, 2, 99, 1);
  dg_set_byte(ds::door_index.at(5), 0x77);  // cleared first
  // mem_zero charges its own.
  uint64_t t0 = T;
  mem_zero(far_make(DGROUP_SEG, ds::door_index.at(1)), 104);
  const uint64_t zero_cost = T - t0;
  dg_set_byte(ds::door_index.at(5), 0x77);
  t0 = T;
  build_door_index();
  // Floors 1 and 5..13: one door charge each for the door that ends them; 2: 3; 3: 4; 4: 4.
  EXPECT_EQ(T - t0 - zero_cost, 24u + 13 * 86 + (10 + 3 + 4 + 4) * 81);
  const auto slot = [&](uint16_t n, int s) {
    return std::pair<int, int>(dg_byte(uint16_t(ds::door_index.at(n) + 2 * s)), dg_byte(uint16_t(ds::door_index.at(n) + 2 * s + 1)));
  };
  using P = std::pair<int, int>;
  EXPECT_EQ(slot(1, 0), P(0, 0));
  EXPECT_EQ(slot(2, 2), P(2, 0));
  EXPECT_EQ(slot(2, 0), P(2, 1));
  EXPECT_EQ(slot(3, 0), P(3, 0));
  EXPECT_EQ(slot(3, 1), P(3, 1));
  EXPECT_EQ(slot(3, 3), P(3, 2));
  EXPECT_EQ(slot(3, 2), P(3, 3));
  EXPECT_EQ(slot(4, 1), P(4, 2));
  EXPECT_EQ(slot(4, 0), P(0, 0));
  EXPECT_EQ(slot(5, 0), P(0, 0));
}

}  // namespace

namespace {

// The fixture's clock: the kit's driver counts the tick word at 50 Hz as emulated time passes and
// natives poll, and still hands the BIOS its own 18.2 ticks a second.
TEST_F(Day, TheDriversTimerMovesTheTickWordFiftyTimesASecond) {
  dg_set_word(ds::timer_ticks, 0);
  const uint32_t bios0 = uint32_t(rw(0x40, 0x6E)) << 16 | rw(0x40, 0x6C);
  const uint64_t end = T + uint64_t(1e6 * insns_per_us);  // one emulated second
  while (T < end) {
    native_charge(200);
    native_poll();
  }
  EXPECT_GE(dg_word(ds::timer_ticks), 49);
  EXPECT_LE(dg_word(ds::timer_ticks), 51);
  const uint32_t bios = (uint32_t(rw(0x40, 0x6E)) << 16 | rw(0x40, 0x6C)) - bios0;
  EXPECT_GE(bios, 17u);
  EXPECT_LE(bios, 19u);
}

}  // namespace
