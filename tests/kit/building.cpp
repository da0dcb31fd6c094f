// The building of the start savegame (resource 43): every floor's walls in style 1, the first
// pair of the building bank's wall pictures (a style of 0 would name the pictures before the bank),
// and the walking figures' step.
#include "kit.h"

namespace kit {

void add_building(TestGame& g) {
  Bytes& r = g.source1.res[43];
  for (size_t f = 0; f < kFloors; ++f) put_u16(r, kSaveFloors + 122 * f + 120, 1);
  // The six walking figures (30-byte records before the elevator's queue and the floors): each
  // walks 2 pixels a frame (the walk and the animation divide by it).
  constexpr size_t kSaveFigures = kSaveFloors - 2 - 12 - 6 * 30;
  for (size_t i = 0; i < 6; ++i) put_u16(r, kSaveFigures + 30 * i + 26, 2);
}

}  // namespace kit
