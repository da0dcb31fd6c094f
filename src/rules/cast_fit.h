// Cast fit (a display option): the production shop's actor card shows, for each of its five actors,
// how well the actor fits the role of the picked shopping-list row, as a percentage.
#pragma once
#include <cstdint>

struct text_cursor;

// The option is on and the differential tester does not run.
bool castfit_on();
// Remembers {screenplay, episode, row} of the shop's shown case item for the running seat; always.
void castfit_pick(uint16_t row);
// Entering the shop: saves the background strip below the card.
void castfit_room_enter();
// The actor card's last step: its lower part redrawn with the fit values.
void castfit_draw();
// "cast_picked" and " %u,%u,%u" per seat slot, then a line end.
void cast_fit_state(text_cursor* t);
// One pixel into the bitmap (header at the far pointer bitmap) and the 4x layer; outside: nothing.
void px_set(uint32_t bitmap, int x, int y, uint8_t c);
// A short text at row 44 from x in colour c (0: the glyphs' own colours).
void text_put(uint32_t bitmap, int x, const char* text, uint8_t c);
// The running seat's shop background was saved on entering (tests).
bool castfit_bg_saved();
// Forgets the picks and saved backgrounds (tests).
void castfit_reset();
