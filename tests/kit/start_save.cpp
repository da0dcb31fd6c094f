// The start savegame's stations: the content builder lays out the records; here the state of the
// three stations at the start of a new game joins them: the station the player begins with, each
// station's cash, image and manager's name (40 bytes, code page 437), the game speed, and the game
// clock at zero.
#include <algorithm>
#include <string>

#include "kit.h"

namespace kit {

void add_start_savegame(TestGame& g) {
  Bytes& r = g.source1.res[43];
  if (r.size() < 37605) r.resize(37605, 0);
  put_u16(r, 35498, 30);  // game speed: a new game runs at the normal speed
  put_u16(r, 35510, 1);   // current station
  put_u32(r, 35512, 0);   // game clock accumulator
  // The first data-segment block of the image (0x79C6, 240 bytes from 25297) holds the start-up's
  // own settings: the elevator speed, the animation rate (the frame throttle divides by it) and 0x7A28.
  put_u16(r, 25297 + (0x7A4E - 0x79C6), 3);
  put_u16(r, 25297 + (0x7A50 - 0x79C6), 12);
  put_u16(r, 25297 + (0x7A28 - 0x79C6), 1);
  // Managers' names within the setup screen's eight letters (the board and the transmitter map
  // leave that much room beside their logos).
  const char* names[3] = {"Anna", "Boris", "Clara"};
  for (int s = 1; s <= 3; ++s) {
    put_u32(r, 25237 + 15 * size_t(s), uint32_t(400000 + 50000 * s));  // cash
    // The image (record +21) as the init data has it: the boss fires a station at 4 or below.
    put_u16(r, 25237 + 15 * size_t(s) + 13, uint16_t(s == 3 ? 34 : 33));
    std::string n = names[s - 1];
    std::fill_n(r.begin() + ptrdiff_t(37445 + 40 * s), 40, 0);
    std::copy(n.begin(), n.end(), r.begin() + ptrdiff_t(37445 + 40 * s));
  }
}

// The office safe as the game ships it: ten blank slot names (resource 209) and the game's own
// save in slot 1 (resource 210), a copy of the start savegame on day 1.
void add_save_slots(TestGame& g) {
  g.source1.res[209] = Bytes(400, 0);
  Bytes slot1 = g.source1.res[43];
  put_u16(slot1, 35508, 1);  // day
  g.source1.res[210] = slot1;
}

}  // namespace kit
