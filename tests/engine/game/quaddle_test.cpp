// The falling-blocks game: entry, fall, turns and shifts against walls and blocks, landing,
// scoring, rows cleared one after the other, speed-ups and the game's end.
#include "data_fixture.h"

#include <algorithm>
#include <string>

namespace {

using gamefix::GameData;

struct Quaddle : GameData {
  void SetUp() override {
    GameData::SetUp();
    dg_set_word(ds::quaddle_state, 42);
    dg_set_word(ds::quaddle_interval, 8);
    dg_set_word(ds::quaddle_piece, 0);
    dg_set_word(ds::quaddle_next, 1);
    dg_set_word(ds::quaddle_prev_x, 999);
    // With ticks 0 and base 0 every draw of random_n(7, 1) is 4.
    dg_set_word(ds::timer_ticks, 0);
  }
  static uint8_t cell(int col, int row) { return dg_byte(uint16_t(ds::quaddle_well + col + 10 * row)); }
  static void put(int col, int row, uint8_t v) { dg_set_byte(uint16_t(ds::quaddle_well + col + 10 * row), v); }
  // Row r of the well as text: '.' empty, else the colour digit.
  static std::string row(int r) {
    std::string out;
    for (int c = 0; c < 10; ++c) out += cell(c, r) ? char('0' + cell(c, r)) : '.';
    return out;
  }
  static void fill_row(int r, uint8_t colour, int gap_from, int gap_to) {
    for (int c = 0; c < 10; ++c) put(c, r, c >= gap_from && c <= gap_to ? 0 : colour);
  }
  void step(uint16_t fall, int16_t cmd = 0) {
    dg_set_word(ds::quaddle_cmd, uint16_t(cmd));
    quaddle_step(fall);
  }
  // Steps with a fall until the falling piece (entering at the first step if none falls) has been
  // set down.
  int fall_until_landed() {
    int steps = 0;
    do step(1, dg_s16(ds::quaddle_cmd) == 5 ? 5 : 0), ++steps;
    while (dg_s16(ds::quaddle_piece) != 0 && steps < 100);
    return steps;
  }
};

TEST_F(Quaddle, APieceEntersFallsAndLandsOnTheFloor) {
  step(1);
  EXPECT_EQ(dg_s16(ds::quaddle_piece), 1);
  EXPECT_EQ(dg_s16(ds::quaddle_next), 4);
  EXPECT_EQ(dg_s16(ds::quaddle_pos_x), 3);
  EXPECT_EQ(dg_s16(ds::quaddle_pos_y), -1);  // entered at -2 (lowest blocks in row 0), then fell one
  EXPECT_EQ(row(0), "....11....");
  EXPECT_EQ(dg_s16(ds::quaddle_prev_y), -2);

  EXPECT_EQ(fall_until_landed(), 20);  // drawn at y -1 to 17, set down on the next step
  EXPECT_EQ(row(18), "....11....");
  EXPECT_EQ(row(19), "....11....");
  EXPECT_EQ(row(17), "..........");
  EXPECT_EQ(dg_s16(ds::quaddle_score), 10);  // (9 - interval 8) x 10 points
  EXPECT_EQ(dg_s16(ds::quaddle_best), 10);
  EXPECT_EQ(dg_s16(ds::quaddle_state), 42);

  step(0);  // the next piece (4) enters from quaddle_next
  EXPECT_EQ(dg_s16(ds::quaddle_piece), 4);
  EXPECT_EQ(dg_s16(ds::quaddle_pos_y), -2);  // its rotation 0's lowest block is in row 2
  EXPECT_EQ(dg_s16(ds::quaddle_next), 4);
}

TEST_F(Quaddle, TurnsAndShiftsAgainstWallsAndBlocks) {
  dg_set_word(ds::quaddle_next, 7);  // the bar: column 1, rows 0 to 3
  step(0);
  EXPECT_EQ(dg_s16(ds::quaddle_pos_y), -3);
  EXPECT_EQ(row(0), "....5.....");
  struct {
    int16_t cmd;
    int16_t rot, x;
  } script[] = {
      {2, 1, 3}, {2, 2, 3}, {2, 3, 3}, {2, 0, 3},  // turning on from 3 gives 0
      {1, 3, 3},                                   // turning back from 0 gives 3
      {1, 2, 3}, {1, 1, 3}, {1, 3, 3},             // and from 1 it gives 3, not 0
      {3, 3, 2}, {3, 3, 1}, {3, 3, 0},
      {3, 3, 0},  // column -1 would be outside: refused
      {4, 3, 1}, {4, 3, 2}, {4, 3, 3}, {4, 3, 4}, {4, 3, 5}, {4, 3, 6},
      {4, 3, 6},  // column 10 would be outside: refused
  };
  for (const auto& sc : script) {
    step(0, sc.cmd);
    EXPECT_EQ(dg_s16(ds::quaddle_rot), sc.rot) << "cmd " << sc.cmd;
    EXPECT_EQ(dg_s16(ds::quaddle_pos_x), sc.x) << "cmd " << sc.cmd;
    EXPECT_EQ(dg_s16(ds::quaddle_cmd), 0);
  }
  // Turned and shifted while above row 0: lying flat in row -2, nothing of it is in the well.
  for (int r = 0; r < 20; ++r) EXPECT_EQ(row(r), "..........") << r;

  // Blocks in the way stop a shift and a turn.
  dg_set_word(ds::quaddle_pos_y, 5);
  put(5, 6, 9);
  step(0, 3);  // flat in row 6 from column 5: taken
  EXPECT_EQ(dg_s16(ds::quaddle_pos_x), 6);
  EXPECT_EQ(row(6), ".....95555");
  step(0, 2);  // upright in column 7, rows 5 to 8: free
  EXPECT_EQ(dg_s16(ds::quaddle_rot), 0);
  EXPECT_EQ(row(6), ".....9.5..");
  put(9, 6, 9);
  step(0, 1);  // flat again would take (9, 6)
  EXPECT_EQ(dg_s16(ds::quaddle_rot), 0);
  step(0, 2);
  EXPECT_EQ(dg_s16(ds::quaddle_rot), 0);
}

TEST_F(Quaddle, DropStaysInForceUntilTheLanding) {
  step(0, 5);
  EXPECT_EQ(dg_s16(ds::quaddle_cmd), 5);
  const int steps = fall_until_landed();
  EXPECT_GT(steps, 0);
  EXPECT_EQ(dg_s16(ds::quaddle_cmd), 0);
  EXPECT_EQ(row(19), "....11....");
}

TEST_F(Quaddle, FullRowsVanishOneAfterTheOther) {
  fill_row(19, 9, 4, 5);
  fill_row(18, 9, 4, 5);
  put(0, 17, 8);  // beside the falling piece; moves down twice
  put(9, 17, 8);
  dg_set_word(ds::quaddle_lines, 9);
  fall_until_landed();
  EXPECT_EQ(dg_s16(ds::quaddle_lines), 11);
  EXPECT_EQ(dg_s16(ds::quaddle_interval), 7);  // ten rows reached once
  EXPECT_EQ(row(19), "8........8");
  EXPECT_EQ(row(18), "..........");
  EXPECT_EQ(dg_s16(ds::quaddle_state), 42);
}

TEST_F(Quaddle, ScoringFollowsTheIntervalAndStopsAtTheCap) {
  struct {
    int16_t interval, score_before, lines_before;
    int16_t score_after, state_after;
  } rows[] = {
      {8, 0, 0, 10, 42},        // one piece's points
      {1, 100, 0, 180, 42},     // interval 1: eight times the points
      {8, 9995, 0, 9999, 43},   // 10,000 or more ends the game at 9,999
      {2, 9980, 0, 9999, 43},
  };
  for (const auto& r : rows) {
    SetUp();
    dg_set_word(ds::quaddle_interval, uint16_t(r.interval));
    dg_set_word(ds::quaddle_score, uint16_t(r.score_before));
    dg_set_word(ds::quaddle_best, 50);
    fall_until_landed();
    EXPECT_EQ(dg_s16(ds::quaddle_score), r.score_after) << r.interval << " " << r.score_before;
    EXPECT_EQ(dg_s16(ds::quaddle_best), std::max<int16_t>(50, r.score_after));
    EXPECT_EQ(dg_s16(ds::quaddle_state), r.state_after);
  }
}

TEST_F(Quaddle, SeventyRowsBringTheIntervalToOne) {
  dg_set_word(ds::quaddle_interval, 2);
  dg_set_word(ds::quaddle_lines, 69);
  fill_row(19, 9, 4, 5);
  fall_until_landed();
  EXPECT_EQ(dg_s16(ds::quaddle_lines), 70);
  EXPECT_EQ(dg_s16(ds::quaddle_interval), 1);
  // It never goes below 1.
  dg_set_word(ds::quaddle_lines, 79);
  fill_row(19, 9, 4, 5);
  fill_row(18, 9, 4, 5);
  dg_set_word(ds::quaddle_next, 1);
  fall_until_landed();
  EXPECT_EQ(dg_s16(ds::quaddle_interval), 1);
}

TEST_F(Quaddle, APieceBlockedAtItsEntryEndsTheGame) {
  for (int r = 0; r < 20; ++r) put(4, r, 9);
  step(1);
  EXPECT_EQ(dg_s16(ds::quaddle_piece), 0);  // landed at once
  EXPECT_EQ(dg_s16(ds::quaddle_state), 43);
  EXPECT_EQ(dg_s16(ds::quaddle_score), 10);
  EXPECT_EQ(row(0), "....9.....");  // nothing drawn: there was no previous place
}

TEST_F(Quaddle, NothingHappensOutsideARunningGame) {
  for (int16_t state : {0, 41, 43, 57}) {
    dg_set_word(ds::quaddle_state, uint16_t(state));
    const uint64_t t0 = T;
    step(1, 3);
    EXPECT_EQ(T - t0, 186u);
    EXPECT_EQ(dg_s16(ds::quaddle_piece), 0);
    EXPECT_EQ(dg_s16(ds::quaddle_cmd), 3);
  }
}

}  // namespace
