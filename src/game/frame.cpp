// The frame module's falling-blocks game on the office computer: one step moves, turns, lands and
// scores the falling piece in the 10 x 20 well of the data segment.
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "game/natives.h"

namespace {

constexpr int WELL_W = 10, WELL_H = 20;
constexpr int16_t STATE_RUNNING = 42, STATE_OVER = 43;
constexpr int16_t NO_PREVIOUS = 999;
constexpr int16_t CMD_TURN_BACK = 1, CMD_TURN = 2, CMD_LEFT = 3, CMD_RIGHT = 4, CMD_DROP = 5;


// Shapes are stored column by column: piece, rotation, column, row.
uint8_t shape(int piece, int rot, int col, int row) {
  return dg_byte(uint16_t(ds::quaddle_shapes.at(piece) + 16 * rot + 4 * col + row));
}
bool in_well(int col, int row) { return col >= 0 && col < WELL_W && row >= 0 && row < WELL_H; }
uint16_t well_at(int col, int row) { return uint16_t(ds::quaddle_well.off + col + WELL_W * row); }
uint8_t well(int col, int row) { return dg_byte(well_at(col, row)); }
void set_well(int col, int row, uint8_t v) { dg_set_byte(well_at(col, row), v); }

// Writes the piece's colour codes (or clears its cells) where it lies inside the well.
void paint(int piece, int rot, int x, int y, bool clear, uint32_t outer, uint32_t inner) {
  for (int c = 0; c < 4; ++c) {
    loop_charge(outer);
    for (int r = 0; r < 4; ++r) {
      loop_charge(inner);
      const uint8_t b = shape(piece, rot, c, r);
      if (b && in_well(x + c, y + r)) set_well(x + c, y + r, clear ? 0 : b);
    }
  }
}

// True when a block of the piece lies on a non-empty cell inside the well.
bool overlaps(int piece, int rot, int x, int y) {
  for (int c = 0; c < 4; ++c) {
    loop_charge(51);
    for (int r = 0; r < 4; ++r) {
      loop_charge(44);
      if (shape(piece, rot, c, r) && in_well(x + c, y + r) && well(x + c, y + r)) return true;
    }
  }
  return false;
}

// True when a block of the piece lies in a column that passes the test.
template <class Outside>
bool column_outside(int piece, int rot, int x, Outside outside) {
  for (int c = 0; c < 4; ++c) {
    loop_charge(27);
    for (int r = 0; r < 4; ++r) {
      loop_charge(22);
      if (shape(piece, rot, c, r) && outside(x + c)) return true;
    }
  }
  return false;
}

bool collides(int piece, int rot, int x, int y) {
  if (x < 0 && column_outside(piece, rot, x, [](int col) { return col < 0; })) return true;
  if (x + 3 > WELL_W - 1 && column_outside(piece, rot, x, [](int col) { return col > WELL_W - 1; })) return true;
  return overlaps(piece, rot, x, y);
}

bool below_floor(int piece, int rot, int y) {
  for (int c = 0; c < 4; ++c) {
    loop_charge(40);
    for (int r = 0; r < 4; ++r) {
      loop_charge(27);
      if (shape(piece, rot, c, r) && y + r > WELL_H - 1) return true;
    }
  }
  return false;
}

bool row0_holds_block() {
  bool any = false;
  for (int c = 0; c < WELL_W; ++c) {
    loop_charge(6);
    if (well(c, 0)) any = true;
  }
  return any;
}

// Full rows vanish from the bottom up; the same row is examined again after each removal.
void clear_rows() {
  int row = WELL_H - 1;
  while (row >= 0) {
    loop_charge(79);
    int filled = 0;
    for (int c = 0; c < WELL_W; ++c) {
      loop_charge(13);
      if (well(c, row)) ++filled;
    }
    if (filled == WELL_W) {
      for (int r = row; r >= 1; --r) {
        loop_charge(27);
        for (int c = 0; c < WELL_W; ++c) {
          loop_charge(22);
          set_well(c, r, well(c, r - 1));
        }
      }
      for (int c = 0; c < WELL_W; ++c) {
        loop_charge(4);
        set_well(c, 0, 0);
      }
      const int16_t lines = int16_t(dg_s16(ds::quaddle_lines) + 1);
      dg_set_word(ds::quaddle_lines, lines);
      if (lines % 10 == 0 && dg_s16(ds::quaddle_interval) >= 2) dg_set_word(ds::quaddle_interval, dg_s16(ds::quaddle_interval) - 1);
    } else {
      --row;
    }
    if (row0_holds_block()) dg_set_word(ds::quaddle_state, STATE_OVER);
  }
}

void enter_piece() {
  const int piece = dg_s16(ds::quaddle_next);
  dg_set_word(ds::quaddle_piece, piece);
  dg_set_word(ds::quaddle_rot, 0);
  dg_set_word(ds::quaddle_next, random_n(7, 1));
  // The piece's lowest blocks enter at row 0.
  int r = 3;
  for (; r >= 0; --r) {
    loop_charge(29);
    bool found = false;
    for (int c = 0; c < 4 && !found; ++c) {
      loop_charge(21);
      found = shape(piece, 0, c, r) != 0;
    }
    if (found) break;
  }
  dg_set_word(ds::quaddle_pos_x, 3);
  dg_set_word(ds::quaddle_pos_y, -r);
  dg_set_word(ds::quaddle_prev_x, NO_PREVIOUS);
}

void land() {
  dg_set_word(ds::quaddle_cmd, 0);
  const int piece = dg_s16(ds::quaddle_piece);
  const int points = dg_byte(ds::quaddle_points.at(piece));
  int score = int16_t(dg_s16(ds::quaddle_score) + (9 - dg_s16(ds::quaddle_interval)) * points);
  if (score >= 10000) {
    dg_set_word(ds::quaddle_state, STATE_OVER);
    score = 9999;
  }
  dg_set_word(ds::quaddle_score, score);
  if (score > dg_s16(ds::quaddle_best)) dg_set_word(ds::quaddle_best, score);
  dg_set_word(ds::quaddle_piece, 0);
  // Set down where the last step drew it.
  paint(dg_s16(ds::quaddle_prev_piece), dg_s16(ds::quaddle_prev_rot), dg_s16(ds::quaddle_prev_x), dg_s16(ds::quaddle_prev_y),
        false, 54, 47);
  clear_rows();
}

}  // namespace

void quaddle_step(uint16_t a) {
  native_prologue_a("quaddle_step", 186);
  if (dg_s16(ds::quaddle_state) != STATE_RUNNING) return;
  if (dg_s16(ds::quaddle_piece) == 0) enter_piece();
  const int16_t prev_x = dg_s16(ds::quaddle_prev_x);
  if (prev_x != NO_PREVIOUS)
    paint(dg_s16(ds::quaddle_prev_piece), dg_s16(ds::quaddle_prev_rot), prev_x, dg_s16(ds::quaddle_prev_y), true, 49, 42);

  const int piece = dg_s16(ds::quaddle_piece);
  int rot = dg_s16(ds::quaddle_rot), x = dg_s16(ds::quaddle_pos_x);
  const int y = dg_s16(ds::quaddle_pos_y);
  const int16_t cmd = dg_s16(ds::quaddle_cmd);
  if (cmd >= CMD_TURN_BACK && cmd <= CMD_RIGHT) {
    int new_rot = rot, new_x = x;
    if (cmd == CMD_TURN_BACK) {
      new_rot = rot - 1;
      if (new_rot < 1) new_rot = 3;  // the game's turn back skips rotation 0
    } else if (cmd == CMD_TURN) {
      new_rot = rot + 1;
      if (new_rot > 3) new_rot = 0;
    } else {
      new_x = cmd == CMD_LEFT ? x - 1 : x + 1;
    }
    if (!collides(piece, new_rot, new_x, y)) {
      rot = new_rot, x = new_x;
      dg_set_word(ds::quaddle_rot, rot);
      dg_set_word(ds::quaddle_pos_x, x);
    }
  }
  // A drop stays in force until the piece lands.
  if (cmd != CMD_DROP) dg_set_word(ds::quaddle_cmd, 0);

  const bool landed = (y >= WELL_H - 3 && below_floor(piece, rot, y)) || overlaps(piece, rot, x, y);
  if (landed) {
    land();
    return;
  }
  paint(piece, rot, x, y, false, 54, 47);
  dg_set_word(ds::quaddle_prev_piece, piece);
  dg_set_word(ds::quaddle_prev_rot, rot);
  dg_set_word(ds::quaddle_prev_x, x);
  dg_set_word(ds::quaddle_prev_y, y);
  dg_set_word(ds::quaddle_pos_y, y + int16_t(a));
}
