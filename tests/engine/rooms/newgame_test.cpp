// The new-game setup screen: the human field, the manager's name typed anew, difficulty, load and
// quit, the start (money by difficulty and asterisks, computer slots, network games) and the
// screen's drawing.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/events.h"
#include "core/far.h"
#include "core/options.h"
#include "game/seats.h"
#include "rooms_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// The names must match the strings used below exactly, since the tests compare them with calls()
// and use them as keys into r.act. Routines such as present_frame and room_enter also appear in
// the expected lists although this table does not hold them.
constexpr rec::Routine kSetupNeighbours[] = {
    {"newgame_draw_setup", rt::newgame_draw_setup.seg, rt::newgame_draw_setup.off},        {"ui_input_text", rt::ui_input_text.seg, rt::ui_input_text.off},
    {"ui_draw_player_icons", rt::ui_draw_player_icons.seg, rt::ui_draw_player_icons.off},      {"cursor_hide", rt::cursor_hide.seg, rt::cursor_hide.off},
    {"newgame_starting_programs", rt::newgame_starting_programs.seg, rt::newgame_starting_programs.off}, {"ai_init_players", rt::ai_init_players.seg, rt::ai_init_players.off},
    {"new_day", rt::new_day.seg, rt::new_day.off},
    {"cursor_shape_push", rt::cursor_shape_push.seg, rt::cursor_shape_push.off}, {"cursor_show", rt::cursor_show.seg, rt::cursor_show.off},
};
constexpr rec::Routine kDrawNeighbours[] = {
    {"ui_tile_box", rt::ui_tile_box.seg, rt::ui_tile_box.off},
    {"text_draw", rt::text_draw.seg, rt::text_draw.off},
    {"text_draw_center", rt::text_draw_center.seg, rt::text_draw_center.off},
};

uint16_t rec_of(int p) { return ds::player_record.at(p); }
int32_t cash(int p) { return dg_s32(uint16_t(rec_of(p) + offsetof(ds::player_rec, cash))); }
int16_t image(int p) { return dg_s16(uint16_t(rec_of(p) + offsetof(ds::player_rec, image))); }
// Stations count from 1 but figures from 0, hence p - 1. After a start this reads 4 for a human's
// station and 3 for a computer's.
uint16_t control(int p) { return dg_word(uint16_t(ds::figures.at(p - 1) + offsetof(ds::figure_rec, sprite_set))); }
uint8_t slot(int n) { return dg_byte(ds::computer_stations.at(n)); }

struct NewGame : RoomClicks {
  void SetUp() override {
    RoomClicks::SetUp();
    also(kSetupNeighbours);
    for (int p = 1; p <= 3; ++p) {
      // The name field is 41 bytes: 40 letters and the zero left by mem_calloc. Each station has
      // its own letter, 'a' + p, so station 2 reads as forty c's and a mix-up of stations shows in
      // the drawing test.
      const uint32_t name = mem_calloc(41, 1);
      for (int i = 0; i < 40; ++i) far_set_byte(name, uint16_t(i), uint8_t('a' + p));
      // The record opens with the far pointer to the manager's name; the pointer to the station's
      // name follows at offset 4.
      dg_set_dword(rec_of(p), name);
      dg_set_far(uint16_t(rec_of(p) + 4), heap_text(("Station" + std::to_string(p)).c_str()));
    }
    dg_set_word(ds::current_room, 65), dg_set_word(ds::current_player, 1), dg_set_word(ds::difficulty, 1), dg_set_word(ds::cpu_money_stars, 0);
    dg_set_word(ds::game_state, 0);
  }
  void TearDown() override {
    // Tests turn network play on through these globals, so they go back to single player here and
    // do not carry over into the next test.
    seats_humans = 0, seats_n = 0;
    RoomClicks::TearDown();
  }
  // Runs one click and returns how far T moved during it. The recorded calls are cleared first, so
  // calls() and r.calls[0] refer to this click alone.
  uint64_t click(int hot) {
    dg_set_word(ds::hotspot_id, uint16_t(hot));
    r.calls.clear();
    const uint64_t t0 = T;
    room_newgame_click();
    return T - t0;
  }
};

TEST_F(NewGame, ChoicesOnTheScreen) {
  const std::vector<std::string> redraw = {"newgame_draw_setup", "present_frame"};
  // Hotspots 4 to 6 pick stations 1 to 3. Hotspot 5 gives player 2 and channel 2 but own_figure 1,
  // because figures count from 0.
  for (int h = 4; h <= 6; ++h) {
    EXPECT_EQ(click(h), 133u);
    EXPECT_EQ(dg_word(ds::current_player), h - 3);
    EXPECT_EQ(dg_word(ds::tv_channel), h - 3);
    EXPECT_EQ(dg_word(ds::own_figure), h - 4);
    EXPECT_EQ(calls(), (std::vector<std::string>{"newgame_draw_setup", "present_frame", "ui_draw_player_icons"}));
  }
  for (int h = 63; h <= 65; ++h) {
    click(h);
    EXPECT_EQ(dg_word(ds::difficulty), h - 62);
    EXPECT_EQ(calls(), redraw);
  }
  EXPECT_EQ(click(36), 133u);
  EXPECT_EQ(dg_word(ds::current_room), 1000);
  EXPECT_TRUE(calls().empty());
  // Most of these sit at the edges of the live ranges: 10 follows the name fields 7 to 9, 62 and
  // 66 frame the difficulties, 73 and 76 frame start and load. A range test that is off by one
  // would show here.
  for (int h : {0, 10, 62, 66, 73, 76}) {
    click(h);
    EXPECT_TRUE(calls().empty()) << h;
  }
  // Load: the save/load room, not in a network game.
  click(75);
  EXPECT_EQ(calls(), std::vector<std::string>{"room_enter"});
  EXPECT_EQ(r.calls[0].w[0], 58);
  seats_humans = 2;
  click(75);
  EXPECT_TRUE(calls().empty());
}

TEST_F(NewGame, TypingANameClearsTheWholeFieldFirst) {
  for (int s = 1; s <= 3; ++s) {
    const uint32_t name = dg_far(rec_of(s));
    // The marker replaces the terminating zero in the last byte, so the test can tell whether the
    // clearing reaches it.
    far_set_byte(name, 40, 'Z');
    std::string seen;
    // The buffer is read inside the hook because what counts is its content at the moment typing
    // begins. The hook is set anew on each pass since seen and name belong to that pass.
    r.act["ui_input_text"] = [&seen, name](const rec::Call&) {
      for (int i = 0; i < 41; ++i) seen += char(far_byte(name, uint16_t(i)));
      return 0u;
    };
    // Hotspots 7 to 9 are the name fields of stations 1 to 3. Clearing adds 41 passes of 13 to the
    // plain 133, 666 in all.
    EXPECT_EQ(click(6 + s), 133u + 41 * 13);
    EXPECT_EQ(seen, std::string(40, '\0') + 'Z');  // the 41st pass leaves its byte
    EXPECT_EQ(calls(), (std::vector<std::string>{"newgame_draw_setup", "ui_input_text", "newgame_draw_setup", "present_frame"}));
    // The first redraw is told which station's name is being typed and so leaves that name out;
    // the last one gets 0 and shows all three again.
    EXPECT_EQ(r.calls[0].w[0], s);
    const rec::Call* in = r.find("ui_input_text");
    // The input field starts at x 32, 128 or 224, the same columns in which the screen draws the
    // names. The far pointer is passed offset first, then segment.
    EXPECT_EQ(std::vector<uint16_t>(in->w, in->w + 5),
              (std::vector<uint16_t>{uint16_t(32 + 96 * (s - 1)), 46, 8, off_of(name), seg_of(name)}));
    EXPECT_EQ(r.calls[2].w[0], 0);
  }
}

// One start and its expected outcome. cash and control are indexed by station, so their entry 0 is
// unused; slots holds the station numbers of the computer players.
struct StartCase {
  int humans;          // 0: single player
  int seat_stations[2];
  int me, difficulty, stars;
  int32_t cash[4];     // by station
  uint16_t control[4];
  int slots[2];
};

TEST_F(NewGame, StartHandsOutMoneyControlAndComputerSlots) {
  const StartCase cases[] = {
      {0, {0, 0}, 2, 1, 0, {0, 300000, 200000, 300000}, {0, 3, 4, 3}, {1, 3}},
      {0, {0, 0}, 1, 3, 2, {0, 200000, 2250000, 2250000}, {0, 4, 3, 3}, {2, 3}},
      {0, {0, 0}, 3, 2, 10, {0, 3300000, 3300000, 200000}, {0, 3, 3, 4}, {1, 2}},
      // two humans: the one computer station takes slot 0, slot 1 is cleared
      {2, {3, 1}, 1, 1, 0, {0, 200000, 300000, 200000}, {0, 4, 3, 4}, {2, 0}},
  };
  for (const StartCase& c : cases) {
    const std::string where = std::to_string(c.humans) + "/" + std::to_string(c.me) + "/" + std::to_string(c.difficulty);
    seats_humans = c.humans, seats_n = c.humans;
    // In a network game the first seat decides who the local player is: the last case asks for
    // station 1 through me, but seat 0 holds station 3, so 3 is expected.
    seat_station[0] = c.seat_stations[0], seat_station[1] = c.seat_stations[1];
    dg_set_word(ds::current_player, uint16_t(c.me)), dg_set_word(ds::difficulty, uint16_t(c.difficulty));
    dg_set_word(ds::cpu_money_stars, uint16_t(c.stars));
    // 9 is no station number, so a slot the start fails to write stands out. In the last case slot
    // 1 must turn from 9 to 0.
    dg_set_byte(ds::computer_stations.at(0), 9), dg_set_byte(ds::computer_stations.at(1), 9);
    // clock_acc gets a recognisable value because the start must copy it into rand_base, which
    // begins at 0.
    dg_set_dword(ds::boss_credit, 0), dg_set_dword(ds::clock_acc, 0x12345678), dg_set_dword(ds::rand_base, 0);
    // Humans must drop from 50 to 34 while computer stations keep the 50, so both outcomes can be
    // told apart.
    for (int p = 1; p <= 3; ++p) dg_set_word(uint16_t(rec_of(p) + offsetof(ds::player_rec, image)), 50);
    EXPECT_EQ(click(74), 133u + 3 * 89) << where;
    // The day change runs under the busy cursor, which goes again after it.
    EXPECT_EQ(calls(), (std::vector<std::string>{"cursor_hide", "game_clock_stop", "game_clock_start",
                                                 "newgame_starting_programs", "ai_init_players", "cursor_shape_push",
                                                 "cursor_show", "new_day", "cursor_hide", "cursor_shape_push"}))
        << where;
    EXPECT_EQ(r.find("cursor_shape_push")->w[0], 3) << where;
    EXPECT_EQ(r.find("cursor_shape_push", 1)->w[0], 0) << where;
    const int me = c.humans ? c.seat_stations[0] : c.me;
    EXPECT_EQ(dg_word(ds::current_player), me) << where;
    if (c.humans) {
      EXPECT_EQ(dg_word(ds::tv_channel), me) << where;
    }
    EXPECT_EQ(dg_word(ds::own_figure), me - 1) << where;
    for (int p = 1; p <= 3; ++p) {
      EXPECT_EQ(cash(p), c.cash[p]) << where << " station " << p;
      EXPECT_EQ(control(p), c.control[p]) << where << " station " << p;
      EXPECT_EQ(image(p), c.control[p] == 4 || p == me ? 34 : 50) << where << " station " << p;
    }
    EXPECT_EQ(slot(0), c.slots[0]) << where;
    EXPECT_EQ(slot(1), c.slots[1] ? c.slots[1] : c.humans ? 0 : 9) << where;
    // dg_far serves here only to read 32 bits; the credit and the rand_base below are plain
    // numbers, not pointers.
    EXPECT_EQ(dg_far(ds::boss_credit), 200000u) << where;
    EXPECT_EQ(dg_far(ds::rand_base), 0x12345678u) << where;
    const uint8_t visits[4] = {1, 3, 0, 2};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(dg_byte(uint16_t(ds::ai_visit_goal5 + k)), visits[k]) << where;
    EXPECT_EQ(dg_word(ds::game_state), 2) << where;
    EXPECT_EQ(seat_clock_world, 0) << where;
  }
}

TEST_F(NewGame, TheScreensBoxesAndTexts) {
  also(kDrawNeighbours);
  // Each text is its own number, so the expected list shows directly which text was drawn where.
  for (int n : {330, 331, 332, 333, 366, 367, 420, 421, 422}) dg_set_far(ds::game_texts.at(n), heap_text(std::to_string(n).c_str()));
  dg_set_word(ds::current_player, 2), dg_set_word(ds::difficulty, 3);
  // The last thing drawn is a centred text, and newgame_draw_setup hands that call's result on as
  // its own.
  r.act["text_draw_center"] = [](const rec::Call&) { return 0x55u; };
  r.calls.clear();
  const uint64_t t0 = T;
  EXPECT_EQ(newgame_draw_setup(1), 0x55);
  EXPECT_EQ(T - t0, 107u + 3 * 153);
  std::vector<std::string> got;
  for (const rec::Call& c : r.calls) {
    // Each call becomes one line: a box with its four corners and style, a text with x, y and its
    // string taken from words 2 and 3. Comparing lines checks order and arguments together.
    std::string s = c.name == "ui_tile_box" ? "box" : c.name == "text_draw" ? "text" : "centre";
    const int n = c.name == "ui_tile_box" ? 5 : 2;
    for (int k = 0; k < n; ++k) s += " " + std::to_string(c.w[k]);
    if (c.name != "ui_tile_box") s += " " + far_text(c.w[2], c.w[3]);
    got.push_back(s);
  }
  // The three stations repeat one layout 96 apart: 24, 120, 216. Argument 1 leaves out station 1's
  // manager name. Style 6 marks what is chosen, here the human field of station 2 and difficulty
  // 3, where unchosen boxes have 0; the human's station also shows text 331 instead of 330.
  const std::vector<std::string> want = {
      "box 4 4 316 112 0", "box 24 8 296 20 1", "centre 160 2 366",
      // station 1: its name is being typed
      "box 24 26 104 72 1", "box 28 28 100 40 4", "box 28 44 100 56 4", "box 28 58 100 70 0", "text 32 22 Station1",
      "text 32 52 330", "box 28 76 100 88 0", "centre 64 70 420",
      // station 2: the human's
      "box 120 26 200 72 1", "box 124 28 196 40 7", "box 124 44 196 56 7", "box 124 58 196 70 6",
      "text 128 22 Station2", "text 128 52 331", "text 128 38 cccccccccccccccccccccccccccccccccccccccc",
      "box 124 76 196 88 0", "centre 160 70 421",
      // station 3: the chosen difficulty
      "box 216 26 296 72 1", "box 220 28 292 40 5", "box 220 44 292 56 5", "box 220 58 292 70 0",
      "text 224 22 Station3", "text 224 52 330", "text 224 38 dddddddddddddddddddddddddddddddddddddddd",
      "box 220 76 292 88 6", "centre 256 70 422",
      "box 24 94 104 108 4", "centre 64 89 332", "box 120 94 200 108 4", "centre 160 89 333",
      "box 216 94 296 108 5", "centre 256 89 367"};
  EXPECT_EQ(got, want);
}

}  // namespace
