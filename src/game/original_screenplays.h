// The original screenplays: with the option on, every load (the new game's start state included)
// completes the 23 screenplays the game's data holds unfinished, their series and films 140 and 145
// from the built-in tables (common/origscripts.h), backing up what it changes; with it off a load
// puts back what this process changed. Plain engine functions: no clock.
#pragma once
#include <cstdint>

// The option is on and the differential tester does not run.
bool origscripts_on();
// Any of the 23 screenplays is filled.
bool origscripts_active();
// The load's hook (after the fourth-speed hook, before the save rules').
void origscripts_after_load();
// Screenplay n's text block (16 length-prefixed texts and what follows) with the built-in texts where
// the game's are empty; the length written to dst, 0 to keep the game's block (n not filled, or dst
// too small).
uint16_t origscripts_texts(uint16_t n, const uint8_t* src, uint16_t len, uint8_t* dst, uint16_t cap);
// Forgets the process's marks, backups and expected heads (tests).
void origscripts_reset();
