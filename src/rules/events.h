// The day events' film count, a plain routine of the strike without prologue: the films of a
// station's library that a bailiff or a bomb can take.
#pragma once
#include <cstdint>

uint16_t intruder_film_count(uint16_t station);
