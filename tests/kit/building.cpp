// The building of the start savegame (resource 43): every floor's walls in style 1, the first
// pair of the building bank's wall pictures (a style of 0 would name the pictures before the bank).
#include "kit.h"

namespace kit {

void add_building(TestGame& g) {
  Bytes& r = g.source1.res[43];
  for (size_t f = 0; f < kFloors; ++f) put_u16(r, kSaveFloors + 122 * f + 120, 1);
}

}  // namespace kit
