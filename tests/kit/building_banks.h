// The building view's and the fired sequence's banks and tables in the test game
// (building_banks.cpp).
#pragma once
#include <array>
#include <cstdint>

#include "kit.h"

namespace kit {

// Entries per building bank (6, 7): enough that no picture the screens name lies past the table.
inline constexpr int kBuildingEntries = 32;
// Door kinds 1..12: entry of bank 6, width, height (kind 12 draws from bank 13).
inline constexpr std::array<std::array<uint8_t, 3>, 12> kDoorKinds{{{9, 24, 24}, {11, 24, 24}, {13, 24, 24},
                                                                     {20, 32, 17}, {21, 16, 13}, {22, 16, 10},
                                                                     {23, 24, 11}, {24, 16, 21}, {25, 24, 15},
                                                                     {26, 32, 28}, {28, 24, 28}, {7, 8, 10}}};
// The fired manager's path per station: five {threshold x, step}.
inline constexpr uint8_t kFiredPath[3][10] = {{105, 5, 70, 4, 35, 3, 20, 2, 0, 0},
                                              {130, 5, 110, 4, 85, 3, 55, 2, 20, 1},
                                              {130, 4, 100, 3, 60, 2, 20, 1, 0, 0}};
inline constexpr int kSmallFontBank = 152;
inline constexpr uint8_t kSmallInk = 14;  // the small font's ink
// Entry k of bank n is filled with building_colour(n, k); its last pixel is building_mark(n).
uint8_t building_colour(int bank, int k);
uint8_t building_mark(int bank);
void add_building_banks(TestGame& g);

}  // namespace kit
