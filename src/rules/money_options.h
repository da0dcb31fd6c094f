// The money options: start money, credit line, bomb repair cost and award prizes. Each accessor
// gives the game's own amount while its option is unset or the differential tester runs.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t start_money_human();
uint32_t credit_haggle_max();
uint32_t terror_damage();
uint32_t rudar_prize(int category);
void rudar_pay(int station, int category);
// Rewriters of game texts in place: the bomb message's "$50.000" (a 500-byte block) and the award
// message's prize sentence (a 1000-byte block).
void terror_text(uint8_t* text);
void rudar_prize_text(uint8_t* text, uint32_t prize);
// "$" and the digits grouped by dots: 1234567 -> "$1.234.567".
void money_dotted(uint32_t v, char* out, size_t cap);
