// The rules a single-player savegame carries: the fixes and the added options as one line of
// key=value items; loading a savegame switches to its rules, one without brings the start's back.
#pragma once
#include <cstdint>

// 1 when the savegame must carry a rules text.
int saverules_needed();
// The line into dst (no terminator); its length, 0 when there are no rules or they do not fit.
uint16_t saverules_text(char* dst, uint16_t cap);
// res: 43 a new game's start state, 210..219 the slots; text null or len 0: no rules.
void saverules_apply(uint16_t res, const uint8_t* text, uint16_t len);
void saverules_after_load();
