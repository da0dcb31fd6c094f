// The rooms' backgrounds (N / N - 50), slot banks 150..198, the studio's halves, the transmitter map
// and the ending's pictures where no other builder made them (room_banks.cpp); entry k of bank n in
// room_bank_colour(n, k), its last pixel room_bank_mark(n), its top-left pixel clear.
#pragma once
#include <cstdint>

#include "kit.h"

namespace kit {

uint8_t room_bank_colour(int bank, int k);
uint8_t room_bank_mark(int bank);
void add_room_banks(TestGame& g);

}  // namespace kit
