// The first evening's fill for the loaded player, the inner step of the new game's starters: no
// prologue, loop charges only; the salt is read and carried on.
#pragma once
#include <cstdint>

void start_evening_fill(uint16_t* salt);
