// New-game starters with the first evening, and the day's events.
#include "events_fixture.h"

#include "rules/events.h"
#include "rules/starters.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace rulesfix;

// After the script, the draws cycle through 1..n so that every search ends.
uint32_t cycle = 0;
// Each draw is noted as the pair of its range and salt, so a test can check both the order of the
// draws and when the salt rises. A range of 0 is treated as 1, which keeps the remainder from
// dividing by zero.
void plant_cycling_random() {
  native_plant(rt::random_n.seg, rt::random_n.off, +[] {
    stub_run<"ww", 16>(+[](uint16_t n, uint16_t salt) -> uint16_t {
      T += RANDOM_N;
      drawn.emplace_back(n, salt);
      if (next_draw < draws.size()) return draws[next_draw++];
      return uint16_t(cycle++ % (n ? n : 1) + 1);
    });
  }, 1);
}

// Clears the ground for the new-game routines: no film or series has an owner or a starter mark,
// the libraries are empty and nothing is scheduled. What a test then finds owned was handed out by
// the routine under test.
struct Starters : Events {
  void SetUp() override {
    Events::SetUp();
    cycle = 0;
    plant_cycling_random();
    // Byte 5 holds the owning station and byte 7 the flags, with 0x10 marking a starter. For a
    // series the same two are bytes 36 and 38.
    for (uint16_t f = 1; f <= g_nfilms; ++f) film(f)[5] = 0, film(f)[7] = 0, film(f)[0] = 1, film(f)[6] = 0;
    for (uint16_t s = 1; s <= g_nseries; ++s) series(s)[36] = 0, series(s)[38] = 0, series(s)[35] = 1;
    for (int p = 1; p <= 3; ++p)
      for (int g = 0; g < 12; ++g) dg_set_byte(lib_count(p, g), 0);
    clear_schedules();
  }
};

TEST_F(Starters, WithoutStarterSeriesEachStationGetsOneOfEighteenToTwenty) {
  for (uint16_t f = 80; f <= 88; ++f) film(f)[0] = 6, film(f)[6] = 0x20, film(f)[4] = 8;  // too long for the evening
  // Each station draws a series and then three films. Series draws count from eighteen: 2 gives
  // station 1 series 19. Station 2 draws the same 2, is refused and takes 1, series 18; station 3
  // gets 20 with its 3.
  draws = {2, 80, 81, 82, 2, 1, 83, 84, 85, 3, 86, 87, 88};
  newgame_starting_programs();
  EXPECT_EQ(series(19)[36], 1);
  EXPECT_EQ(series(18)[36], 2);
  EXPECT_EQ(series(20)[36], 3);
  // The films go out in threes: 80 to 82 to station 1, 83 to 85 to station 2 and 86 to 88 to
  // station 3.
  for (uint16_t f = 80; f <= 88; ++f) { EXPECT_EQ(film(f)[5], 1 + (f - 80) / 3) << f; }
  // One salt through every draw: it rises only after the one rejected draw.
  ASSERT_GE(drawn.size(), 13u);
  EXPECT_EQ(drawn[0], (std::pair<uint16_t, uint16_t>{3, 1}));
  EXPECT_EQ(drawn[1], (std::pair<uint16_t, uint16_t>{g_nfilms, 1}));
  EXPECT_EQ(drawn[4], (std::pair<uint16_t, uint16_t>{3, 1}));
  EXPECT_EQ(drawn[5], (std::pair<uint16_t, uint16_t>{3, 2}));
  EXPECT_EQ(drawn[12], (std::pair<uint16_t, uint16_t>{g_nfilms, 2}));
}

TEST_F(Starters, StarterListsAreDrawnFromWhileOneIsFree) {
  // Three starter series and nine starter films. Draws are now positions in these lists, not
  // record numbers: a 2 among the series means 31, and a 9 among the films means 98.
  for (uint16_t s : {30, 31, 32}) series(s)[38] = 0x10;
  for (uint16_t f : {90, 91, 92, 93, 94, 95, 96, 97, 98}) film(f)[7] = 0x10, film(f)[4] = 8;
  series(31)[36] = 3;  // owned: drawn again
  // Station 1 draws 2, series 31, which is taken, then 1, series 30, and films 1 to 3. Station 2
  // gets series 32 and films 4 to 6. By then no starter series is free, so station 3's 3 belongs
  // to the eighteen-to-twenty draw, and films 7 to 9 follow.
  draws = {2, 1, 1, 2, 3, 3, 4, 5, 6, 3, 7, 8, 9};
  newgame_starting_programs();
  EXPECT_EQ(series(30)[36], 1);
  EXPECT_EQ(series(32)[36], 2);
  EXPECT_EQ(film(90)[5], 1);
  EXPECT_EQ(film(91)[5], 1);
  EXPECT_EQ(film(92)[5], 1);
  EXPECT_EQ(film(98)[5], 3);
  EXPECT_EQ(drawn[0], (std::pair<uint16_t, uint16_t>{3, 1}));
  // The refused series 31 raises the salt from 1 to 2, and the first film draw, from a list of
  // nine, carries that 2 on.
  EXPECT_EQ(drawn[1], (std::pair<uint16_t, uint16_t>{3, 2}));
  EXPECT_EQ(drawn[2], (std::pair<uint16_t, uint16_t>{9, 2}));
}

TEST_F(Starters, EveningOfAThreeHourFilmAndASeries) {
  // The evening has seven blocks. After the three-hour film four are left: a two-block series fits
  // twice, a three-block one once, with a block to spare.
  for (int blocks : {2, 3}) {
    SCOPED_TRACE(blocks);
    clear_schedules();
    calls.clear();
    // The flags are cleared on each pass, because placing the film sets bit 2 in them and a placed
    // film is refused.
    film(90)[5] = 1, film(90)[4] = 3, film(90)[7] = 0;
    series(21)[36] = 1, series(21)[35] = uint8_t(blocks), series(21)[49] = 0, series(21)[50] = 0;
    // One draw covers films and series together: up to g_nfilms it is a film number, and beyond
    // that a series, so g_nfilms + 21 is series 21. The last two entries are used only by the
    // two-block case.
    draws = {90, uint16_t(g_nfilms + 21), 90, uint16_t(g_nfilms + 21)}, next_draw = 0;
    uint16_t salt = 5;
    const uint64_t spent = cost([&] { start_evening_fill(&salt); });
    // A film stands in the schedule under its own number, a series as 1000 plus its number, and
    // 9999 marks the further blocks of the same programme. In the three-block case block 7 stays
    // 0, since nothing on offer fits a single block.
    const std::vector<uint16_t> want2 = {90, 9999, 9999, 1021, 9999, 1021, 9999},
                                want3 = {90, 9999, 9999, 1021, 9999, 9999, 0};
    for (int k = 1; k <= 7; ++k) { EXPECT_EQ(dg_word(sched(1, k)), (blocks == 2 ? want2 : want3)[k - 1]) << k; }
    EXPECT_EQ(dg_word(sched_row1(1, 5)), 5);
    EXPECT_EQ(dg_word(sched_row1(1, 4)), 0);
    EXPECT_EQ(film(90)[7] & 2, 2);
    // The count is 1 in both cases, although the two-block series fills two places in the evening.
    EXPECT_EQ(series(21)[49], 1);
    if (blocks == 2) {
      // The third draw is the placed film again: refused, the salt still rises.
      EXPECT_EQ(salt, 9);
      EXPECT_EQ(spent, 4 * 150 + 2 * 13 + 2 * (25 + EPISODE_AT) + 4 * RANDOM_N);
    } else {
      // Only two draws are made, from 5 to 7: with one block left the fill stops without trying a
      // third.
      EXPECT_EQ(salt, 7);
      EXPECT_EQ(spent, 3 * 150 + 2 * 13 + 2 * (25 + EPISODE_AT) + 2 * RANDOM_N);
    }
  }
}

// ---- the day's events ----

struct DayEvents : Events {
  // Starts from a building without rooms or doors, no bomb, no destroyed room and no messages, so
  // that an event can find only what the test puts there.
  void SetUp() override {
    Events::SetUp();
    door_answers.clear();
    // The door answers from the test's list, front first, and 0, which lets the figure in, once
    // the list is empty. Tests that do not care about an occupied door therefore need no script.
    native_plant(rt::door_check_entry.seg, rt::door_check_entry.off, +[] {
      stub_run<"ww", 16>(+[](uint16_t fig, uint16_t e) -> uint16_t {
        T += 5;
        log_call("door_check_entry " + num(fig) + " " + num(e));
        if (door_answers.empty()) return 0;
        const uint16_t a = door_answers.front();
        door_answers.erase(door_answers.begin());
        return a;
      });
    }, 1);
    for (int r = 1; r <= 13; ++r)
      for (int b = 0; b < 8; ++b) dg_set_byte(uint16_t(ds::door_index.at(r) + b), 0);
    for (int f = 0; f < 14; ++f)
      for (int k = 0; k < 10; ++k) dg_set_byte(door(f, 30, k), 0);
    dg_set_word(ds::current_room, 5);
    dg_set_word(ds::bld_bomb_timer, 0);
    dg_set_word(ds::destroyed_target, 0);
    dg_set_byte(ds::msg_count, 0);
  }
  static inline std::vector<uint16_t> door_answers;
  // Address of a byte for door k on floor f. The tests use field 30 for the room number, 70 for
  // the station that has it, and 40 and 50 for two bytes that change when the room is blown up.
  static uint16_t door(int f, int field, int k) { return uint16_t(ds::floors.at(f) + field + k); }
  // Figure 5 is the one that carries out the event. Field 2 is its floor, 6 its target floor and
  // 18 its target door, with -1 for none.
  static uint16_t fig(int field) { return uint16_t(ds::figures.at(5) + field); }
  // One progress word for each event kind. For the bomber, kind 1, 0 means it is over for good, 1
  // available, 2 chosen for the day, 3 on the way, and from 4 on it counts the steps inside the
  // room.
  static uint16_t state(int k) { return uint16_t(ds::event_state_word.at(k)); }
  // Floor 3 with doors 0..2; door 2 is room 19 of station 1.
  static void building() {
    // Row 3 of the door index gets the floor and door pairs (3,0), (3,1) and (3,2).
    for (int k = 0; k < 3; ++k) dg_set_byte(uint16_t(ds::door_index.at(3) + 2 * k), 3), dg_set_byte(uint16_t(ds::door_index.at(3) + 2 * k + 1), uint8_t(k));
    dg_set_byte(door(3, 30, 0), 7), dg_set_byte(door(3, 30, 1), 1), dg_set_byte(door(3, 30, 2), 19);
    dg_set_byte(door(3, 70, 2), 1);
    dg_set_byte(door(3, 110, 2), 0);
  }
};

// Kind 1 is the bomber, 2 no event, 3 the bailiff and 4 the raid. Debt is looked at before any
// draw: the bailiff comes only below -100000, so exactly -100000 still arms the raid on day 2. A
// drawn bomber whose word is 0 gives way to the raid.
TEST_F(DayEvents, DailyChoice) {
  struct Row {
    const char* name;
    int16_t day;
    int32_t cash;
    // A draw of 0 marks a row that must settle without drawing; the expected cost then leaves out
    // RANDOM_N, so a stray draw would show in the clock.
    uint16_t draw, word1, word3;
    int16_t kind, raid, target;
    uint16_t word1_after, word3_after;
    bool news;
  } rows[] = {
      {"day 2, no debt: the raid is armed", 2, 0, 0, 1, 1, 4, 1, 8, 1, 1, false},
      {"cash -100000: no bailiff", 2, -100000, 0, 1, 1, 4, 1, 8, 1, 1, false},
      {"cash -100001: the bailiff", 2, -100001, 0, 1, 1, 3, 0, 1, 1, 2, false},
      {"draw 9, kind 3 off: no event", 5, 0, 9, 1, 0, 2, 0, 8, 1, 0, false},
      {"draw 7: a bomber", 5, 0, 7, 1, 1, 1, 0, 8, 2, 1, true},
      {"draw 7, kind 1 ended: the raid", 5, 0, 7, 0, 1, 4, 1, 8, 0, 1, false},
      {"draw 3: the raid", 5, 0, 3, 1, 1, 4, 1, 8, 1, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    calls.clear(), draws = {r.draw}, next_draw = 0;
    dg_set_word(ds::game_day, uint16_t(r.day));
    dg_set_dword(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)), uint32_t(r.cash));
    dg_set_word(state(1), r.word1), dg_set_word(state(3), r.word3);
    // The kind, door and floor start with leftovers of an earlier event, so the checks below show
    // that the daily choice overwrites the kind and clears the door.
    dg_set_word(ds::npc_event_kind, 2);
    dg_set_word(ds::event_door, 5), dg_set_word(ds::event_floor, 5);
    EXPECT_EQ(cost([] { npc_event_daily(); }), 130u + (r.draw ? RANDOM_N : 0) + (r.news ? NEWS_ADD : 0));
    EXPECT_EQ(dg_s16(ds::npc_event_kind), r.kind);
    EXPECT_EQ(dg_s16(ds::raid_state), r.raid);
    EXPECT_EQ(dg_s16(ds::raid_target), r.target);
    EXPECT_EQ(dg_word(state(1)), r.word1_after);
    EXPECT_EQ(dg_word(state(3)), r.word3_after);
    EXPECT_EQ(calls, r.news ? std::vector<std::string>{"news_add_event 166 16 1"} : std::vector<std::string>{});
    EXPECT_EQ(dg_word(ds::event_door), 0);
    // When an event is chosen the figure loses its old target door; on a day without one the field
    // is not checked.
    if (r.kind != 2) { EXPECT_EQ(dg_s16(fig(18)), -1); }
  }
}

TEST_F(DayEvents, BombInRoomNineteen) {
  building();
  dg_set_word(ds::npc_event_kind, 1);
  // 2 is what the daily choice leaves behind for a chosen bomber, so the test takes over where
  // that routine ends.
  dg_set_word(state(1), 2);
  dg_set_word(ds::game_hour, 23);  // hour index 6: the figure starts without a draw
  // 80000 less the plain terror damage of 50000 leaves the 30000 checked after the explosion.
  dg_set_dword(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)), 80000);
  npc_event_update();
  EXPECT_EQ(dg_word(state(1)), 3);
  EXPECT_EQ(dg_word(fig(6)), 3);    // target floor
  EXPECT_EQ(dg_word(fig(18)), 2);   // target door: the third door of the row
  EXPECT_EQ(dg_word(fig(4)), 153);
  EXPECT_EQ(dg_word(fig(16)), 1);
  // Arrived: the door lets it in; 29 steps inside, then the bomb is placed.
  dg_set_word(fig(16), 0), dg_set_word(fig(2), 3);
  npc_event_update();
  EXPECT_EQ(dg_word(state(1)), 4);
  // The word counts one step per call, 4 + 29 = 33. The next call makes it 34 and places the bomb.
  for (int i = 0; i < 29; ++i) npc_event_update();
  EXPECT_EQ(dg_word(state(1)), 33);
  npc_event_update();
  EXPECT_EQ(dg_word(state(1)), 34);
  EXPECT_EQ(dg_word(ds::event_door), 2);
  EXPECT_EQ(dg_word(ds::event_floor), 3);
  EXPECT_EQ(dg_word(ds::event_stage), 1);
  EXPECT_EQ(dg_word(ds::bld_bomb_timer), 2);
  // Emptied so that the list shows both the silence while the bomb ticks and the exact order of
  // calls when it goes off.
  calls.clear();
  for (int i = 1; i < 98; ++i) npc_event_update();
  EXPECT_EQ(dg_word(ds::event_stage), 1);
  EXPECT_TRUE(calls.empty());
  npc_event_update();  // the 98th call after the placing one
  EXPECT_EQ(dg_word(ds::event_stage), 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"news_add_event 167 16 1", "ledger_add 16 50000", "ui_draw_money",
                                             "msg_count_new 1", "planner_refresh"}));
  // The blown-up room gets a new room number and two new bytes and loses its station. The casts to
  // uint8_t matter because the bytes are read as signed, and 137 would come out as -119.
  EXPECT_EQ(dg_s8(door(3, 30, 2)), 54);
  EXPECT_EQ(uint8_t(dg_s8(door(3, 40, 2))), 137);
  EXPECT_EQ(uint8_t(dg_s8(door(3, 50, 2))), 138);
  EXPECT_EQ(dg_s8(door(3, 70, 2)), 0);
  EXPECT_EQ(dg_s32(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash))), 30000);
  EXPECT_EQ(dg_word(ds::player_message.at(0)), 309);
  EXPECT_EQ(dg_word(ds::destroyed_target), 72);
  // The stage after the explosion lasts 50 calls: 49 change nothing, and the fiftieth moves on and
  // clears the bomb timer.
  for (int i = 1; i < 50; ++i) npc_event_update();
  EXPECT_EQ(dg_word(ds::event_stage), 2);
  npc_event_update();
  EXPECT_EQ(dg_word(ds::event_stage), 3);
  EXPECT_EQ(dg_word(ds::bld_bomb_timer), 0);
  // Back at the exit after the explosion: kind 1 never starts again.
  dg_set_word(fig(0), 153), dg_set_word(fig(2), 1), dg_set_word(fig(22), 0), dg_set_word(fig(14), 0);
  npc_event_update();
  // With the word at 0 the daily choice no longer picks the bomber, as its row with kind 1 ended
  // shows.
  EXPECT_EQ(dg_word(state(1)), 0);
  EXPECT_EQ(dg_word(fig(16)), 0);
}

// A refused figure keeps its place in the event. The word becomes 1002, 1000 plus door 2, while
// the target door is -1; each update asks again, and the first 0 brings back both word 3 and door
// 2.
TEST_F(DayEvents, WaitAtAnOccupiedDoor) {
  building();
  dg_set_word(ds::npc_event_kind, 3);
  dg_set_word(state(3), 3);
  dg_set_word(fig(16), 0), dg_set_word(fig(18), 2);
  door_answers = {1, 1, 0};
  npc_event_update();
  EXPECT_EQ(dg_word(state(3)), 1002);
  EXPECT_EQ(dg_word(fig(16)), 2);
  EXPECT_EQ(dg_s16(fig(18)), -1);
  npc_event_update();
  EXPECT_EQ(dg_word(state(3)), 1002);
  EXPECT_EQ(dg_s16(fig(18)), -1);
  npc_event_update();
  EXPECT_EQ(dg_word(state(3)), 3);
  EXPECT_EQ(dg_word(fig(18)), 2);
  // The first question is asked for figure 5, the two repeats while waiting for 4; all three name
  // the same second value.
  EXPECT_EQ(calls, (std::vector<std::string>{"door_check_entry 5 1", "door_check_entry 4 1", "door_check_entry 4 1"}));
}

// The film stands in block 3 and in block 10, the same hour a day later. At hour index 5 the first
// showing is over and stays with its audience; at index 3 it is running, so it is cleared and its
// audience and viewers drop to 0. The later one is cleared in both cases.
TEST_F(DayEvents, MovieDestroyFromTheCurrentHour) {
  for (int16_t hour_index : {5, 3}) {
    SCOPED_TRACE(hour_index);
    calls.clear();
    dg_set_byte(ds::msg_count, 0);
    clear_schedules();
    dg_set_word(sched(1, 3), 77), dg_set_word(sched(1, 10), 77);
    dg_set_word(ds::game_hour, uint16_t(hour_index + 17));
    dg_set_word(ds::hour_audience.at(1), 40);
    dg_set_dword(uint16_t(ds::programme_viewers_day.at(1) + 4 * 3), 1234);
    dg_set_word(ds::npc_event_kind, 3);
    dg_set_dword(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)), 0);
    dg_set_word(ds::tv_channel, 2);
    // Taken before the call, so that the expected amount cannot depend on what movie_destroy
    // changes in the film.
    const int32_t half = int32_t(movie_price(77)) >> 1;
    movie_destroy(77, 312, 1);
    std::vector<std::string> want = {"program_withdraw 77"};
    if (hour_index == 3) want.push_back("sched_clear_slot 1 3");
    want.insert(want.end(), {"sched_clear_slot 1 10", "msg_count_new 1", "planner_refresh",
                             "ledger_add 11 " + num(half)});
    EXPECT_EQ(calls, want);
    EXPECT_EQ(dg_word(ds::hour_audience.at(1)), hour_index == 3 ? 0 : 40);
    EXPECT_EQ(dg_s32(uint16_t(ds::programme_viewers_day.at(1) + 12)), hour_index == 3 ? 0 : 1234);
    EXPECT_EQ(dg_s32(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash))), half);
    EXPECT_EQ(dg_word(ds::player_message.at(0)), 312);
  }
  // The raid's message names the film; no money.
  calls.clear(), dg_set_byte(ds::msg_count, 0);
  dg_set_word(ds::npc_event_kind, 4);
  dg_set_dword(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash)), 0);
  movie_destroy(77, 347, 1);
  EXPECT_EQ(dg_s32(uint16_t(ds::player_message.at(0) + 2)), 77);
  EXPECT_EQ(dg_s32(uint16_t(ds::player_record.at(1) + offsetof(ds::player_rec, cash))), 0);
}

TEST_F(DayEvents, IntruderCountWithAndWithoutTheFix) {
  for (int g = 0; g < 12; ++g) dg_set_byte(lib_count(2, g), 0);
  dg_set_byte(lib_count(2, 11), 2);  // series only
  // The byte after the twelve row counts is set to 0 as well, so the 2 expected below can come
  // only from the series row.
  dg_set_byte(lib_count(2, 12), 0);
  EXPECT_EQ(intruder_film_count(2), 2);
  fix_mask = FIX_INTRUDER;
  EXPECT_EQ(intruder_film_count(2), 0);
  // Unfixed, the bailiff in an office of series only takes nothing and the draw ends.
  fix_mask = 0;
  // Room 1 of station 2 is put at the door where the event stands, which makes that station's
  // library the one the bailiff strikes.
  dg_set_byte(door(4, 30, 0), 1), dg_set_byte(door(4, 70, 0), 2);
  dg_set_word(ds::event_floor, 4), dg_set_word(ds::event_door, 0);
  dg_set_word(ds::npc_event_kind, 3);
  npc_event_strike();
  EXPECT_TRUE(drawn.empty());
  EXPECT_TRUE(calls.empty());
}

}  // namespace
