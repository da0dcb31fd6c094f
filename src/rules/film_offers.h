// Film-dealer offers 10 to 17 (an option). The game has pictures for its ten tapes only, so seven
// more are made once per process from its own: each the first tape a pixel higher than the last,
// in the colours and with the label writing of another tape. The made tapes stand left of the
// game's row; this module places, draws and hit-tests them and gives the larger shelf strip. With
// 10 offers or fewer nothing here is made, drawn or hit.
#pragma once
#include <cstdint>

#include "core/offer_counts.h"

// A tape picture: colour indexes, 0 transparent; width and height at most 64.
struct tape_pic {
  int32_t width, height;
  uint8_t px[64][64];
};

// The label of a tape picture: the run of rows whose pixels between the middle row's first and last
// label colour (2 or 4) are all label colours. False when there is none (or the picture is not a
// valid tape picture).
bool label_box(const tape_pic& pic, int* x0, int* x1, int* y0, int* y1);
// Tape `base` grown by k pixels of height, in the colours and with the label writing of `lend`;
// `label_x` is the column left of the new label. False when it cannot be made.
bool make_tape(const tape_pic& base, const tape_pic& lend, int k, tape_pic* out, int* label_x);

// Far pointer to offer i's shelf rectangle (x0, y0, x1, y1): the game's for i <= 10 or beyond the
// offers in force, else the made tape's.
uint32_t filmshelf_rect_at(uint16_t i);
// Makes the seven tapes once (more than 10 offers in force): from the bank of resource 155 in the
// room's fourth slot. A bank that differs from the game's gives a message and no tapes ever.
void filmoffers_prepare();
// Tape k (1..7) made from the game's ten packed pictures (rows of their own widths): pixels packed
// w a row into out (64 x 64 bytes suffice). False for k outside 1..7 or when it cannot be made.
bool filmoffers_tape(const uint8_t* const pics[10], int k, uint8_t* out, int* w, int* h);
// Draws the present offers beyond 10 into the bitmap whose header is at `target`, that bitmap
// lying at (ox, oy) on the screen.
void filmoffers_draw(uint32_t target, int ox, int oy);
// The offer 11..n under the cursor; 0 none.
uint16_t filmoffer_at_cursor();
// Hotspot 24 over the grown row in the dealer's room; 0 otherwise.
uint16_t filmoffer_hotspot();
// The shelf strip saved under the tapes at y 59.
void filmoffers_shelf_bg(uint16_t* x, uint16_t* width, uint16_t* height);
// A saved offer beyond the count in force: its programme goes back to the market.
void filmoffers_return_to_market(const uint8_t* rec);

// 0 not made yet, 1 made, -1 failed; tests put it back to 0.
extern int tapes_state;
