// Routine addresses planted for the address check: every line marked "want" must be reported,
// no other line.
#include "stubs/game_call.h"

constexpr routine_addr kRoomEnter{0x0054, 0x0E5F};           // want
constexpr routine_addr kTwoLines{0x105E,                     // want
                                 0x0D3B};
constexpr routine_addr kNamed = rt::room_enter;
constexpr uint16_t kWipeSeg = 0x0054, kWipeOff = 0x34BD;     // want
constexpr uint16_t kLoadSeg = 0x0054, kTableOff = 0x34BD;
constexpr uint16_t kBufSeg = 0x0054, kBufOff = 0x34BE;
constexpr uint16_t kNotARoutine[] = {0x0054, 0x0E60, 0x0000, 0x0000};

void planted() {
  game_call(0x0D5E, 0x0229, 6, 0);                            // want
  native_plant(0x0D5E,0x0729, nullptr, 1);                    // want
  game_call(rt::random_n, 6, 0);
  game_call(54, 3679);
  // game_call(0x0054, 0x0E5F) in a comment
  const char* s = "0x0054, 0x0E5F";
}
